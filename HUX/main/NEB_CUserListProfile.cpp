/*
 * Collects user records, then freezes them and derives presence totals and shared-capability
 * flags. Users, the group name and the member-list mark are accepted only until compute()
 * succeeds, which needs the engine to be set. After that, updateUser() is the way to change a
 * record, and it runs the whole computation again. The totals and flags come from the last
 * computation, while the isAny tests scan the stored records directly.
 */
#include "NEB_CUserListProfile.h"

#include "CAppEngine.h"

int NEB_CUserListProfile::findUser(unsigned int id) const {
  for (INT_PTR i = 0; i < m_aUsers.GetSize(); ++i)
    if (m_aUsers[i].nId == id)
      return int(i);
  return -1;
}

// A user already in the list is overwritten in place, so an id is held once and counted once.
// Returns 0 without storing anything when the profile is already computed.
int NEB_CUserListProfile::addUser(const LUM_MMS_TUserInfo &info) {
  if (m_bComputed)
    return 0;
  int found = findUser(info.nId);
  if (found >= 0)
    m_aUsers[found] = info;
  else
    m_aUsers.Add(info);
  return 1;
}

int NEB_CUserListProfile::setGroupName(const CString &name) {
  if (m_bComputed)
    return 0;
  m_strGroupName = name;
  return 1;
}

int NEB_CUserListProfile::setFromMemberList(int fromMemberList) {
  if (m_bComputed)
    return 0;
  m_bFromMemberList = fromMemberList;
  return 1;
}

// Adds one record to the totals and can only clear capability flags, never set them. It relies on
// compute() having zeroed the totals and preset the flags, so one user without a capability
// settles that flag for the whole list.
void NEB_CUserListProfile::countUser(const LUM_MMS_TUserInfo &info) {
  ++m_nUsers;
  switch (info.eStatus) {
  case LUM_MMS_EUserStatus_ONLINE: ++m_nOnline; break;
  case LUM_MMS_EUserStatus_IDLE: ++m_nIdle; break;
  case LUM_MMS_EUserStatus_AWAY: ++m_nAway; break;
  case LUM_MMS_EUserStatus_DND: ++m_nDnd; break;
  case LUM_MMS_EUserStatus_OFFLINE: ++m_nOffline; break;
  default: break; // an unknown status counts as a user only
  }
  if (m_pcEngine->isSecureLevel(info.eSecurityStatus))
    m_bNoneUnauthenticated = 0;
  if (info.bEnableSharedFiles == 0)
    m_bAllShareFiles = 0;
  if (info.bPrinterSharingEnabled == 0)
    m_bAllSharePrinters = 0;
  if (static_cast<unsigned char>(info.bCalendarSharingEnabled) == 0)
    m_bAllShareCalendar = 0;
  if (static_cast<unsigned char>(info.bNetMeetingInstalled) == 0)
    m_bAllNetMeeting = 0;
  if (info.bInternetShared == 0)
    m_bAllShareInternet = 0;
}

// Returns 0 when already computed or when there is no engine, which countUser() needs. For
// example, an online user with printer sharing and an away user without it give 2 users, 1 online,
// 1 away and a printer flag of 0.
int NEB_CUserListProfile::compute() {
  if (m_bComputed || m_pcEngine == nullptr)
    return 0;
  m_bComputed = true;
  m_nUsers = m_nOnline = m_nIdle = m_nAway = m_nDnd = m_nOffline = 0;
  // An empty list starts with the flags at 0, so having no users does not count as all of them
  // sharing something.
  const int all = m_aUsers.GetSize() > 0 ? 1 : 0;
  m_bNoneUnauthenticated = m_bAllShareFiles = m_bAllSharePrinters = all;
  m_bAllShareCalendar = m_bAllNetMeeting = m_bAllShareInternet = all;
  for (INT_PTR i = 0; i < m_aUsers.GetSize(); ++i)
    countUser(m_aUsers[i]);
  return 1;
}

// Only refreshes users already listed; an unknown id returns 0 and is not added. If the last user
// is removed, the totals become 0 and later updates are refused because the list is empty.
int NEB_CUserListProfile::updateUser(const LUM_MMS_TUserInfo &info) {
  if (!m_bComputed || m_aUsers.GetSize() == 0)
    return 0;
  int found = findUser(info.nId);
  if (found < 0)
    return 0;
  // A selection loses a user who goes offline; a whole group keeps its members.
  if (info.eStatus == LUM_MMS_EUserStatus_OFFLINE && m_strGroupName.IsEmpty() && m_bFromMemberList == 0)
    m_aUsers.RemoveAt(found);
  else
    m_aUsers[found] = info;
  // compute() refuses to run while the flag is set, so it has to be cleared first.
  m_bComputed = false;
  compute();
  return 1;
}

namespace {
bool busyOrGone(LUM_MMS_EUserStatus status) {
  return status == LUM_MMS_EUserStatus_OFFLINE || status == LUM_MMS_EUserStatus_DND ||
         status == LUM_MMS_EUserStatus_AWAY;
}
} // namespace

// Mode 1 skips users who are offline, away or on DND, though idle ones still count; with other
// modes presence is ignored.
bool NEB_CUserListProfile::isAnyNetMeeting(int mode) const {
  for (INT_PTR i = 0; i < m_aUsers.GetSize(); ++i) {
    const LUM_MMS_TUserInfo &info = m_aUsers[i];
    if (info.bNetMeetingInstalled != 0 && (mode != 1 || !busyOrGone(info.eStatus)))
      return true;
  }
  return false;
}

// Mode 1 is looser here than in the other two tests: only offline users are skipped, so an away or
// DND user still counts.
bool NEB_CUserListProfile::isAnyCalendar(int mode) const {
  for (INT_PTR i = 0; i < m_aUsers.GetSize(); ++i) {
    const LUM_MMS_TUserInfo &info = m_aUsers[i];
    if (info.bCalendarSharingEnabled != 0 && (mode != 1 || info.eStatus != LUM_MMS_EUserStatus_OFFLINE))
      return true;
  }
  return false;
}

// The service number indexes a fixed table in each record, so a number outside it is answered with
// false before any lookup.
bool NEB_CUserListProfile::isAnyService(int service, int mode) const {
  if (service < 0 || service >= LUM_VREN_SERVICE_SLOTS)
    return false;
  for (INT_PTR i = 0; i < m_aUsers.GetSize(); ++i) {
    const LUM_MMS_TUserInfo &info = m_aUsers[i];
    if (info.serviceProfile[service].bServiceAvailable != 0 && (mode != 1 || !busyOrGone(info.eStatus)))
      return true;
  }
  return false;
}

// Yields 0 for every status until compute() has run, and also for a value outside the five cases.
int NEB_CUserListProfile::countOf(LUM_MMS_EUserStatus status) const {
  switch (status) {
  case LUM_MMS_EUserStatus_ONLINE: return m_nOnline;
  case LUM_MMS_EUserStatus_IDLE: return m_nIdle;
  case LUM_MMS_EUserStatus_AWAY: return m_nAway;
  case LUM_MMS_EUserStatus_DND: return m_nDnd;
  case LUM_MMS_EUserStatus_OFFLINE: return m_nOffline;
  }
  return 0;
}
