// The calendar session of the local user: the period asked for and the peers whose calendars
// are looked at, each with how far its query has come and the PIM identity it answered with.
// Not locked itself: the service's mutex guards it.
#pragma once

#include "LUM_CString.h"
#include "LUM_CTime.h"

#include <map>
#include <vector>

struct CPdsSessionUser {
  enum EQueryState { NOT_ASKED = 0, ASKED = 1, ANSWERED = 2 };
  unsigned int hPeer = 0;
  int nQueryState = NOT_ASKED;
  LUM_CString sOutlookID;
};

class CPdsCalendarSession {
public:
  // A handle already present keeps its record.
  void addUser(const CPdsSessionUser &user);
  void removeUser(unsigned int peer);
  // Drops every user and ends the session; the dates stay.
  void close();
  void setStatus(unsigned int peer, int state);
  void setStatusAll(int state);
  bool isUserInSession(unsigned int peer) const;
  void setOutlookID(unsigned int peer, const LUM_CString &identity);
  // True when the user is present and answered with a non-empty identity.
  bool findUserOutlookID(unsigned int peer, LUM_CString &identity) const;
  // The users in ascending handle order.
  std::vector<CPdsSessionUser> users() const;
  size_t size() const { return m_users.size(); }

  LUM_CTime m_cStartDate;
  LUM_CTime m_cEndDate;
  bool m_bSessionActive = false;

private:
  std::map<unsigned int, CPdsSessionUser> m_users;
};
