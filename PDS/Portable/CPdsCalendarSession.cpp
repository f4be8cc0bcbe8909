/*
 * Holds the session's peers in a map keyed by handle, so a peer has one record and lookups,
 * updates and removals go by that handle. Setting a state or an identity for a handle not in the
 * map does nothing, so a late answer cannot bring back a removed peer.
 */
#include "CPdsCalendarSession.h"

void CPdsCalendarSession::addUser(const CPdsSessionUser &user) { m_users.emplace(user.hPeer, user); }

void CPdsCalendarSession::removeUser(unsigned int peer) { m_users.erase(peer); }

void CPdsCalendarSession::close() {
  m_users.clear();
  m_bSessionActive = false;
}

void CPdsCalendarSession::setStatus(unsigned int peer, int state) {
  auto found = m_users.find(peer);
  if (found != m_users.end())
    found->second.nQueryState = state;
}

void CPdsCalendarSession::setStatusAll(int state) {
  for (auto &entry : m_users)
    entry.second.nQueryState = state;
}

bool CPdsCalendarSession::isUserInSession(unsigned int peer) const { return m_users.count(peer) != 0; }

void CPdsCalendarSession::setOutlookID(unsigned int peer, const LUM_CString &identity) {
  auto found = m_users.find(peer);
  if (found != m_users.end())
    found->second.sOutlookID = identity;
}

bool CPdsCalendarSession::findUserOutlookID(unsigned int peer, LUM_CString &identity) const {
  auto found = m_users.find(peer);
  if (found == m_users.end() || found->second.sOutlookID.isEmpty())
    return false;
  identity = found->second.sOutlookID;
  return true;
}

// Returns copies of the records, so the list stays valid while the session changes.
std::vector<CPdsSessionUser> CPdsCalendarSession::users() const {
  std::vector<CPdsSessionUser> list;
  for (const auto &entry : m_users)
    list.push_back(entry.second);
  return list;
}
