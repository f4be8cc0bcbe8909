// Chosen users, each with the status it had when chosen, and chosen group names: the main pane's
// current selection (held by the UI context) and each feature window's recipients.
#pragma once

#include "LUM_MMS_Types.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <vector>

class CCEUserSelection {
public:
  struct User {
    unsigned int hUser;
    LUM_MMS_EUserStatus status;
  };

  CCEUserSelection() = default;
  virtual ~CCEUserSelection() = default;

  void clear();
  // A handle already chosen keeps its place and takes the new status.
  void addUser(unsigned int hUser, LUM_MMS_EUserStatus status);
  void addGroup(const CString &name);
  int getUserCount() const { return int(m_users.size()); }
  int getGroupCount() const { return int(m_groups.GetSize()); }
  int countUsersOfKind(LUM_MMS_EUserStatus status) const;
  bool hasUser(unsigned int hUser) const;
  // The handles whose status is one of the given ones, in the order chosen; every handle when
  // there is no status list (null or a count below 1).
  void getUserHandles(CDWordArray &handles, const LUM_MMS_EUserStatus *statuses, int count) const;
  void copyGroupNames(CStringArray &names) const;
  const std::vector<User> &users() const { return m_users; }

private:
  std::vector<User> m_users;
  CStringArray m_groups;
};
