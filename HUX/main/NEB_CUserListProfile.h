// A summary of the users the main window's commands would act on: the selected rows of the
// focused list, or every member of the selected group. It keeps a copy of each user's record
// and, once computed, counts them by presence and records which capabilities all of them share.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "LUM_MMS_Types.h"

class CAppEngine;

class NEB_CUserListProfile {
public:
  NEB_CUserListProfile() { reset(); }
  virtual ~NEB_CUserListProfile() { reset(); }

  // The pointer is kept, not owned. The engine must still exist whenever compute() or updateUser()
  // runs, because both query it for each user.
  void setEngine(CAppEngine *engine) { m_pcEngine = engine; }
  // Makes a computed profile accept users and a group name again. The engine pointer is left
  // alone, so it need not be set again before the next compute().
  void reset() {
    m_bComputed = false;
    m_aUsers.RemoveAll();
    m_strGroupName.Empty();
    m_bFromMemberList = 0;
    m_nUsers = m_nOnline = m_nIdle = m_nAway = m_nDnd = m_nOffline = 0;
    m_bNoneUnauthenticated = m_bAllShareFiles = m_bAllSharePrinters = 0;
    m_bAllShareCalendar = m_bAllNetMeeting = m_bAllShareInternet = 0;
  }
  int addUser(const LUM_MMS_TUserInfo &info);
  int setGroupName(const CString &name);
  int setFromMemberList(int fromMemberList);
  int compute();
  int updateUser(const LUM_MMS_TUserInfo &info);

  bool isComputed() const { return m_bComputed; }
  // The user count is filled in by compute(), so users merely added do not show here yet; a group
  // name makes the profile non-empty at once.
  bool isEmpty() const { return m_nUsers == 0 && m_strGroupName.IsEmpty(); }
  int getUserCount() const { return m_nUsers; }
  // Also true for a profile without users, as is isAllAvailable(), whereas the all-share tests are
  // false in that case.
  bool hasNoOfflineUser() const { return m_nOffline == 0; }
  bool isAllAvailable() const { return m_nOffline == 0 && m_nDnd == 0 && m_nAway == 0; }
  // Idle users count as online here, so one idle user is enough.
  bool isAnyOnline() const { return m_nOnline + m_nIdle > 0; }
  // DND users are left out along with offline ones: a selection of DND users alone gives false,
  // and one away user makes it true.
  bool isAnyReachable() const { return m_nOnline + m_nIdle + m_nAway > 0; }
  bool allShareFiles() const { return m_bAllShareFiles != 0; }
  bool allSharePrinters() const { return m_bAllSharePrinters != 0; }
  bool allShareCalendar() const { return m_bAllShareCalendar != 0; }
  bool allNetMeeting() const { return m_bAllNetMeeting != 0; }
  bool allShareInternet() const { return m_bAllShareInternet != 0; }
  bool isNoneUnauthenticated() const { return m_bNoneUnauthenticated != 0; }
  bool isAnyNetMeeting(int mode) const;
  bool isAnyCalendar(int mode) const;
  bool isAnyService(int service, int mode) const;
  bool hasGroupName() const { return !m_strGroupName.IsEmpty(); }
  bool isFromMemberList() const { return m_bFromMemberList != 0; }
  int countOf(LUM_MMS_EUserStatus status) const;
  // Refers to the live array: updateUser() may remove or replace entries and reset() empties it,
  // so do not hold references to elements across those calls.
  const CArray<LUM_MMS_TUserInfo, const LUM_MMS_TUserInfo &> &users() const { return m_aUsers; }

private:
  int findUser(unsigned int id) const;
  void countUser(const LUM_MMS_TUserInfo &info);

  CAppEngine *m_pcEngine = nullptr;
  // While false, the setters and compute() are open and updateUser() is refused; once true, it is
  // the other way round.
  bool m_bComputed = false;
  CArray<LUM_MMS_TUserInfo, const LUM_MMS_TUserInfo &> m_aUsers;
  CString m_strGroupName;
  // If this is set or a group name is present, updateUser() keeps a user who goes offline instead
  // of removing the record.
  int m_bFromMemberList = 0;
  int m_nUsers = 0;
  int m_nOnline = 0;
  int m_nIdle = 0;
  int m_nAway = 0;
  int m_nDnd = 0;
  int m_nOffline = 0;
  int m_bNoneUnauthenticated = 0;
  int m_bAllShareFiles = 0;
  int m_bAllSharePrinters = 0;
  int m_bAllShareCalendar = 0;
  int m_bAllNetMeeting = 0;
  int m_bAllShareInternet = 0;
};
