// The chosen users and groups.
#include "CCEUserSelection.h"

#include <algorithm>

void CCEUserSelection::clear() {
  m_users.clear();
  m_groups.RemoveAll();
}

// Handles stay unique, so getUserCount counts distinct users. Adding 7 as online and then 7 as
// away leaves one user, away.
void CCEUserSelection::addUser(unsigned int hUser, LUM_MMS_EUserStatus status) {
  for (User &user : m_users)
    if (user.hUser == hUser) {
      user.status = status;
      return;
    }
  m_users.push_back(User{hUser, status});
}

// Unlike users, group names are not checked for duplicates.
void CCEUserSelection::addGroup(const CString &name) { m_groups.Add(name); }

int CCEUserSelection::countUsersOfKind(LUM_MMS_EUserStatus status) const {
  return int(std::count_if(m_users.begin(), m_users.end(), [&](const User &user) { return user.status == status; }));
}

bool CCEUserSelection::hasUser(unsigned int hUser) const {
  return std::any_of(m_users.begin(), m_users.end(), [&](const User &user) { return user.hUser == hUser; });
}

void CCEUserSelection::getUserHandles(CDWordArray &handles, const LUM_MMS_EUserStatus *statuses, int count) const {
  handles.RemoveAll();
  const bool all = statuses == nullptr || count < 1;
  // Testing all first keeps std::find away from a null list. With users 7 online, 8 offline and 9
  // online, a list holding only online gives 7 and 9.
  for (const User &user : m_users)
    if (all || std::find(statuses, statuses + count, user.status) != statuses + count) handles.Add(user.hUser);
}

void CCEUserSelection::copyGroupNames(CStringArray &names) const {
  names.RemoveAll();
  for (INT_PTR index = 0; index < m_groups.GetSize(); ++index) names.Add(m_groups[index]);
}
