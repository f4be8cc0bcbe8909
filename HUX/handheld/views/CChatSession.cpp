// A chat session's participants.
#include "CChatSession.h"

#include <algorithm>

// Participants are held by pointer in order of arrival, so a pointer or reference handed out
// survives growth of the vector and dies only with its entry. Lookups go by user handle.
CChatUser *CChatSession::findUser(unsigned int hUser) const {
  for (const auto &user : m_users)
    if (user->m_hUser == hUser) return user.get();
  return nullptr;
}

CChatUser &CChatSession::addUser(unsigned int hUser, const CString &name) {
  // A known handle returns its existing entry and the name passed is ignored.
  if (CChatUser *known = findUser(hUser)) return *known;
  m_users.push_back(std::make_unique<CChatUser>(hUser, name));
  return *m_users.back();
}

void CChatSession::removeUser(unsigned int hUser) {
  m_users.erase(std::remove_if(m_users.begin(), m_users.end(),
                               [hUser](const std::unique_ptr<CChatUser> &user) { return user->m_hUser == hUser; }),
                m_users.end());
}

// A user still at NEWINVITE does not count.
bool CChatSession::hasListener() const {
  for (const auto &user : m_users)
    if (user->m_eStatus == LUM_CHS_EChatUserStatuses_ACCEPTED ||
        user->m_eStatus == LUM_CHS_EChatUserStatuses_BUSY_TYPING || user->m_eStatus == LUM_CHS_EChatUserStatuses_IDLE)
      return true;
  return false;
}
