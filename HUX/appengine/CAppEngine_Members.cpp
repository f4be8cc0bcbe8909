// The engine's answers about users, groups, rooms and the user filter, and the handling of a
// membership update.
#include "CAppEngine.h"
#include "CPagerManager.h"

#include "CAppEngine_Internal.h"
#include "CUIScheme.h"
#include "CfrmMain.h"
#include "GSI_Text.h"
#include "com_runtime.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "resource.h"

#include <mmsystem.h>
#include <shellapi.h>

namespace {
// Positions in a user record's serviceProfile array, read through profileRegistered. The array
// must have at least 14 entries for the second one.
constexpr int kNotesProfileEntry = 5;
constexpr int kMeetingProfileEntry = 13;

CString wide(const WCHAR *text) { return GSI_narrow(text); }
bool profileRegistered(const LUM_MMS_TUserInfo &info, int entry) { return info.serviceProfile[entry].bServiceAvailable != 0; }
} // namespace

// The single way from a user id to a record, with -1 meaning the local user. The record is cleared
// before the call, so fields that are not filled read as zero or empty. Without m_pGSI it is left
// just as the caller passed it, so the result has to be tested before any field is read.
bool CAppEngine::fetchRecord(int userId, LUM_MMS_TUserInfo &info) {
  if (m_pGSI == nullptr)
    return false;
  info = LUM_MMS_TUserInfo{};
  if (userId == -1)
    return m_pGSI->getUserInfo(info);
  UINT id = UINT(userId);
  return m_pGSI->getRemoteUserInfo(id, info);
}

// An enforced choice wins: 1 takes the Lotus name, 2 the certificate name, and 0 leaves it to the
// user's own display setting. Whenever the chosen name is empty or its service is missing, the
// friendly name is used. With 2 enforced and no security installed, for example, name stays empty
// and the friendly name is returned.
CString CAppEngine::getDisplayName(const LUM_MMS_TUserInfo &info) {
  if (m_pPreferences == nullptr || m_pGSI == nullptr)
    return CString();
  CString name;
  switch (m_pPreferences->getEnforceRemoteUserDisplayName()) {
  case 1:
    if (m_pGSI->isNORSAvailable())
      name = wide(info.wszLotusUserName);
    break;
  case 2:
    if (m_pGSI->isSecurityInstalled())
      name = wide(info.wszCertificateName);
    break;
  case 0:
    switch (m_pPreferences->getMMS_DisplaySetting()) {
    case 1:
      name = wide(info.wszWinLoginName);
      break;
    case 2:
      name = wide(info.wszComputerName);
      break;
    case 3:
      if (m_pGSI->isNORSAvailable())
        name = wide(info.wszLotusUserName);
      break;
    case 4:
      if (m_pGSI->isSecurityInstalled())
        name = wide(info.wszCertificateName);
      break;
    default:
      break;
    }
    break;
  default:
    break;
  }
  return name.IsEmpty() ? wide(info.wszFriendlyName) : name;
}

CString CAppEngine::getMyDisplayName() { return getUserDisplayName(-1); }

CString CAppEngine::getMyComputerName() {
  LUM_MMS_TUserInfo info;
  return fetchRecord(-1, info) ? wide(info.wszComputerName) : CString();
}

CString CAppEngine::getMyCertificateName() {
  LUM_MMS_TUserInfo info;
  return fetchRecord(-1, info) ? wide(info.wszCertificateName) : CString();
}

// An empty string means that no name could be found. userIdsToMembers and getGroupMembers depend
// on this to skip users whose record cannot be read.
CString CAppEngine::getUserDisplayName(int userId) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) ? getDisplayName(info) : CString();
}

CString CAppEngine::getUserCertificateName(int userId) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) ? wide(info.wszCertificateName) : CString();
}

void CAppEngine::getUserContactInfo(int userId, CString &name, CString &email, CString &phone) {
  // Emptied first, so an unreadable record leaves no text of an earlier user in the caller's
  // strings.
  name.Empty();
  email.Empty();
  phone.Empty();
  LUM_MMS_TUserInfo info;
  if (!fetchRecord(userId, info))
    return;
  name = getDisplayName(info);
  email = wide(info.wszEmailAddr);
  phone = wide(info.wszPhoneNum);
}

bool CAppEngine::getUserStatus(int userId, LUM_MMS_EUserStatus &status) {
  LUM_MMS_TUserInfo info;
  bool found = fetchRecord(userId, info);
  // A user without a record is reported as offline. Only the return value tells that case from a
  // user who really is offline.
  status = found ? info.eStatus : LUM_MMS_EUserStatus_OFFLINE;
  return found;
}

// Each use defines one member function that reads the record and evaluates the expression, in
// which info is the record. The && makes sure that the expression is not evaluated on a failed
// read, and such a user gets false.
#define ENGINE_RECORD_TEST(name, expression)                                                                           \
  bool CAppEngine::name(int userId) {                                                                                  \
    LUM_MMS_TUserInfo info;                                                                                            \
    return fetchRecord(userId, info) && (expression);                                                                  \
  }
ENGINE_RECORD_TEST(isUserSharingFiles, info.bEnableSharedFiles == 1)
ENGINE_RECORD_TEST(isUserSharingPrinter, info.bPrinterSharingEnabled == 1)
ENGINE_RECORD_TEST(hasUserNORS, profileRegistered(info, kNotesProfileEntry))
ENGINE_RECORD_TEST(isUserSharingInternet, info.bInternetShared != 0)
ENGINE_RECORD_TEST(isUserSharingCalendar, info.bCalendarSharingEnabled != 0)
ENGINE_RECORD_TEST(hasUserNIS, profileRegistered(info, kMeetingProfileEntry))
ENGINE_RECORD_TEST(isUserEmailAvailable, info.bEmailAvailable != 0)
#undef ENGINE_RECORD_TEST

int CAppEngine::getUserSecurityLevel(int userId) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) ? securityLevelFromStatus(info.eSecurityStatus) : 0;
}

// Gives 2 for NOT_AUTHENTICATED, 1 for NONSECURE and 0 for everything else. AUTHENTICATED and "no
// security installed here" therefore share the 0 and cannot be told apart by the result.
int CAppEngine::securityLevelFromStatus(LUM_MMS_ESecurityStatuses status) {
  if (!isSecurityInstalled())
    return 0;
  if (status == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED)
    return 2;
  return status == LUM_MMS_ESecurityStatuses_NONSECURE ? 1 : 0;
}

namespace {
// The scheme's status image of a device: a handheld, a tablet, otherwise a PC.
LPCTSTR deviceImage(LUM_MMS_EDeviceType device, bool offline) {
  if (device == LUM_MMS_EDeviceType_PPC)
    return offline ? TEXT("portableoff") : TEXT("portableon");
  if (device == LUM_MMS_EDeviceType_TABLETPC)
    return offline ? TEXT("tabletoff") : TEXT("tableton");
  return offline ? TEXT("desktopoff") : TEXT("desktopon");
}
} // namespace

void CAppEngine::getUserIcons(int userId, int &status, int &overlay, int &third, int &fourth, int &flags) {
  // The id -2 marks a list entry that is a group, not a user. No record exists for it, so its icon
  // comes straight from the scheme. onlyEntryIsGroup recognises groups by the same number.
  if (userId == -2) {
    status = m_pScheme != nullptr ? m_pScheme->getStatusIndex(TEXT("group")) : -1;
    overlay = 0;
    third = fourth = -1;
    flags = 4;
    return;
  }
  // If the record cannot be read, none of the five outputs is written. Callers have to give them
  // sensible values beforehand.
  LUM_MMS_TUserInfo info;
  if (fetchRecord(userId, info))
    selectUserIcons(info.eStatus, info.eDeviceType, info.eSecurityStatus, status, overlay, third, fourth, flags);
}

// The four image values are pure outputs, but flags is changed in place: only the 0x88 bits are
// touched and the caller's others are kept. It must hold a defined value on entry. Without a
// scheme the images stay at "none" and flags is not altered at all.
void CAppEngine::selectUserIcons(LUM_MMS_EUserStatus status, LUM_MMS_EDeviceType device,
                                 LUM_MMS_ESecurityStatuses security, int &statusIcon, int &overlay, int &third,
                                 int &fourth, int &flags) {
  statusIcon = -1;
  overlay = 0;
  third = -1;
  fourth = -1;
  if (m_pScheme == nullptr)
    return;
  bool offline = status == LUM_MMS_EUserStatus_OFFLINE;
  statusIcon = m_pScheme->getStatusIndex(deviceImage(device, offline));
  if (status == LUM_MMS_EUserStatus_IDLE)
    overlay = m_pScheme->getIdleOverlay();
  else if (status == LUM_MMS_EUserStatus_DND)
    overlay = m_pScheme->getDndOverlay();
  else if (status == LUM_MMS_EUserStatus_AWAY)
    overlay = m_pScheme->getAwayOverlay();
  bool secure = isSecurityInstalled();
  // Cleared before it is tested again, so a user who goes offline or gets authenticated loses the
  // mark. With 0x8C coming in for an offline user, 0x04 is left.
  flags &= ~0x88;
  if (secure && security == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED && !offline)
    flags |= 0x88;
  if (secure && security == LUM_MMS_ESecurityStatuses_NONSECURE)
    fourth = m_pScheme->getSecurityIndex(offline ? TEXT("offlinebrokenlockflag") : TEXT("brokenlockflag"));
}

void CAppEngine::userIdsFromList(const CUserInfoList &users, CList<UINT, UINT> &ids) {
  // The const is cast away only because GetNext needs a mutable list; the list itself is not
  // changed. Ids are appended to whatever the caller's list already holds.
  auto &list = const_cast<CUserInfoList &>(users);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;)
    ids.AddTail(UINT(list.GetNext(at).m_nUserId));
}

namespace {
void appendMember(CAppEngine &engine, int id, const CString &name, CUserInfoList &users) {
  CUserInfo user;
  user.m_nUserId = id;
  user.m_strName = name;
  engine.getUserIcons(id, user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage, user.m_nFourthImage,
                      user.m_nFlags);
  users.AddTail(user);
}
} // namespace

// Appends without emptying users first, and leaves out ids for which no display name is found.
void CAppEngine::userIdsToMembers(const CList<UINT, UINT> &ids, CUserInfoList &users) {
  auto &list = const_cast<CList<UINT, UINT> &>(ids);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    int id = int(list.GetNext(at));
    CString name = getUserDisplayName(id);
    if (!name.IsEmpty())
      appendMember(*this, id, name, users);
  }
}

void CAppEngine::getGroupMembers(const CString &group, CUserInfoList &users, int includeUnauthenticated) {
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  m_pGSI->listMembers(group, ids);
  for (POSITION at = ids.GetHeadPosition(); at != nullptr;) {
    int id = int(ids.GetNext(at));
    CString name = getUserDisplayName(id);
    // Unless includeUnauthenticated is exactly 1, users for whom isUserSecure holds are left out,
    // which means those still NOT_AUTHENTICATED while security is installed. Without security
    // isUserSecure is false for everyone and nobody is dropped on that ground.
    if (name.IsEmpty() || (includeUnauthenticated != 1 && isUserSecure(id)))
      continue;
    appendMember(*this, id, name, users);
  }
}

void CAppEngine::setGroupSel(const CString &group) {
  if (m_pPreferences != nullptr)
    m_pPreferences->setGroupSel(group);
}

void CAppEngine::createGroup(const CString &group) {
  if (m_pGSI != nullptr)
    m_pGSI->createGroup(group);
}

bool CAppEngine::modifyGroupName(const CString &oldName, const CString &newName) {
  return m_pGSI != nullptr && m_pGSI->modifyGroupName(oldName, newName);
}

void CAppEngine::addMember(const CString &group, UINT member) {
  if (m_pGSI != nullptr)
    m_pGSI->addMember(group, member);
}

void CAppEngine::deleteMember(const CString &group, UINT member) {
  if (m_pGSI != nullptr)
    m_pGSI->deleteMember(group, member);
}

namespace {

// Whether the list holds this group and nothing else, so that deleting the group empties it.
bool onlyEntryIsGroup(CUserInfoList &acl, const CString &group) {
  // The count test also protects GetHead, which must not be called on an empty list. Comparing the
  // id as well as the name keeps a user who happens to be called like the group from matching.
  if (acl.GetCount() != 1)
    return false;
  const CUserInfo &entry = acl.GetHead();
  return entry.m_nUserId == -2 && entry.m_strName == group;
}

} // namespace

// Deleting a group can leave a shared printer or folder with nobody allowed to use it: the user
// is told, since nothing else shows it.
void CAppEngine::deleteGroup(const CString &group) {
  if (m_pGSI == nullptr)
    return;
  // Both lists are read before the group is deleted, because the test afterwards looks for the
  // group's own entry in them.
  CUserInfoList printerAcl, folderAcl;
  m_pGSI->getPrinterACL(printerAcl);
  m_pGSI->getSharedFolderACL(folderAcl);
  m_pGSI->deleteGroup(group);
  const bool printerEmptied = onlyEntryIsGroup(printerAcl, group);
  const bool folderEmptied = onlyEntryIsGroup(folderAcl, group);
  if (m_pPagerManager == nullptr || !(printerEmptied || folderEmptied))
    return;
  // With both lists emptied the user gets one combined message instead of two; otherwise the text
  // names the one concerned.
  const UINT text = printerEmptied && folderEmptied ? IDS_ACL_BOTH_EMPTY
                    : printerEmptied                ? IDS_ACL_PRINTER_EMPTY
                                                    : IDS_ACL_FOLDER_EMPTY;
  m_pPagerManager->showError(engineString(IDS_ACL_EMPTY_CAPTION), engineString(text));
}

bool CAppEngine::getNetworkList(CList<CString, LPCTSTR> &rooms, bool withDefaultRoom) {
  return m_pGSI != nullptr && m_pGSI->getNetworkList(rooms, withDefaultRoom);
}

CString CAppEngine::getCurrentNetwork() { return m_pGSI != nullptr ? m_pGSI->getCurrentNetwork() : CString(); }

void CAppEngine::setCurrentNetwork(const CString &room) {
  if (m_pGSI == nullptr)
    return;
  CString trimmed = room;
  trimmed.Trim();
  m_pGSI->setCurrentNetwork(trimmed);
}

void CAppEngine::renameNetwork(const CString &oldName, const CString &newName) {
  if (m_pGSI != nullptr)
    m_pGSI->renameNetwork(oldName, newName);
}

void CAppEngine::removeNetwork(const CString &room) {
  if (m_pGSI != nullptr)
    m_pGSI->removeNetwork(room);
}

int CAppEngine::getMaxNetworkNameLength() { return m_pGSI != nullptr ? m_pGSI->getMaxNetworkNameLength() : -1; }

// Everybody counts as a member of the default room, whatever room their record names. For any
// other room a record without a room name is taken as being in the default one, so it does not
// match "Lab". Upper and lower case make no difference.
bool CAppEngine::isMemberInNetwork(const LUM_MMS_TUserInfo &info, const CString &room) {
  if (room.CompareNoCase(m_strDefaultRoom) == 0)
    return true;
  CString memberRoom = wide(info.wszNetworkName);
  if (memberRoom.IsEmpty())
    memberRoom = m_strDefaultRoom;
  return memberRoom.CompareNoCase(room) == 0;
}

bool CAppEngine::isMemberInCurrentNetwork(const LUM_MMS_TUserInfo &info) {
  return isMemberInNetwork(info, getCurrentNetwork());
}

bool CAppEngine::isUserInNetwork(int userId, const CString &room) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) && isMemberInNetwork(info, room);
}

bool CAppEngine::isUserInCurrentNetwork(int userId) { return isUserInNetwork(userId, getCurrentNetwork()); }

void CAppEngine::setNetworksEnabled(bool enabled) {
  // Returns when nothing changes, so setting the same value again neither touches the toolbar nor
  // moves the user to another room.
  if (m_pPreferences == nullptr || m_pPreferences->getMMS_EnableNetworks() == enabled)
    return;
  m_pPreferences->setMMS_EnableNetworks(enabled);
  if (m_pMainWnd != nullptr)
    m_pMainWnd->setToolbarShown(enabled);
  // With rooms switched off the user goes back to the default room instead of staying in the one
  // last chosen.
  if (!enabled)
    setCurrentNetwork(m_strDefaultRoom);
}

// Asks for confirmation and then removes the given room. The result is true only if the removal
// was carried out; a refusal by the rules and a "no" from the user both give false.
bool CAppEngine::chooseNetwork(CWnd *parent, const CString &room) {
  CList<CString, LPCTSTR> rooms;
  getNetworkList(rooms, false);
  bool force = m_pPreferences != nullptr && m_pPreferences->getForceRoomMembership();
  // The list was fetched without the default room. If membership is forced and at most one room is
  // left, removing it would leave the user with no room to be in, so the question is not even
  // asked.
  if (force && rooms.GetCount() <= 1)
    return false;
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  if (showEngineBox(parent, engineFormat(IDS_DELETE_ROOM, {room}), static_cast<const TCHAR *>(application), MB_YESNO) !=
      IDYES)
    return false;
  // Where membership is forced, the current room has to be left before it is removed. The count
  // test above is what provides another one to move to.
  if (force && room.CompareNoCase(getCurrentNetwork()) == 0) {
    for (POSITION at = rooms.GetHeadPosition(); at != nullptr;) {
      CString other = rooms.GetNext(at);
      if (other.CompareNoCase(room) != 0)
        setCurrentNetwork(other);
    }
  }
  removeNetwork(room);
  if (m_pMainWnd != nullptr)
    m_pMainWnd->refreshRoomsMenu();
  return true;
}

// Returns the stored filter and its label, but reading can also change the preference. If filter 4
// is stored and security is missing, this call resets the preference to 0 and still returns 4 with
// an empty label; the next call returns 0. Filter 5 is handled the same way when internet sharing
// is not available. Without preferences the result is -1.
int CAppEngine::getCurrentFilter(CString &label) {
  label.Empty();
  if (m_pPreferences == nullptr)
    return -1;
  int stored = m_pPreferences->getFilterPref();
  bool noSecurity = stored == 4 && !isSecurityInstalled();
  bool noSharing = stored == 5 && (m_pGSI == nullptr || !m_pGSI->isICSAvailable());
  if (noSecurity || noSharing) {
    m_pPreferences->setFilterPref(0);
    if (noSharing && m_pMainWnd != nullptr)
      m_pMainWnd->updateStatusBar(getCurrentNetwork());
    return stored;
  }
  // Filter 0 has no entry, so showing everybody leaves the label empty.
  static const struct {
    int value;
    UINT text;
  } labels[] = {{2, IDS_FILTER_FOLDERS}, {3, IDS_FILTER_PRINTER}, {4, IDS_FILTER_AUTHENTICATED},
                {5, IDS_FILTER_INTERNET}, {6, IDS_FILTER_WEB_PAGES}};
  for (const auto &entry : labels)
    if (entry.value == stored)
      label = engineString(entry.text);
  return stored;
}

void CAppEngine::setFilter(int filter) {
  if (m_pPreferences != nullptr)
    m_pPreferences->setFilterPref(filter);
}

// Translates a menu command into a filter value. The two commands that depend on a service fall
// back to 0 when it is missing, so applyFilter does not store a value that getCurrentFilter would
// reset at once. The numbers do not run in parallel: 3270 gives 6 and 3271 gives 5. Unknown
// commands give -1.
int CAppEngine::runFilterValue(UINT command) {
  switch (command) {
  case 3266:
    return 0;
  case 3267:
    return 2;
  case 3268:
    return 3;
  case 3269:
    return isSecurityInstalled() ? 4 : 0;
  case 3270:
    return 6;
  case 3271:
    return m_pGSI != nullptr && m_pGSI->isICSAvailable() ? 5 : 0;
  default:
    return -1;
  }
}

void CAppEngine::applyFilter(UINT command) {
  int value = runFilterValue(command);
  if (value < 0)
    return;
  // Stored before the windows are told, because they have to find the new value when they handle
  // the message. The messages are posted, so this returns without waiting for them to redraw.
  setFilter(value);
  UINT update = m_uMessages[EEngineMessage_FILTERUPDATE];
  if (m_pMainWnd != nullptr)
    m_pMainWnd->PostMessage(update, 0, 0);
  if (m_pUserSelectDlg != nullptr)
    m_pUserSelectDlg->PostMessage(update, 0, 0);
}

bool CAppEngine::checkUserAgainstCurrentFilter(const LUM_MMS_TUserInfo &info) {
  CString label;
  LUM_MMS_IResourceMgr *resources = m_pGSI != nullptr ? m_pGSI->getResourceManager() : nullptr;
  // A flag of 1 in the record settles it. Otherwise the resource manager is asked, first whether
  // this kind of sharing is enabled at all and only then about the peer. Flag 0 with enabled 1 and
  // sharing 1 gives true; with enabled 0 the peer is not asked about. Both values start at 0, so a
  // call that writes nothing counts as "no".
  auto sharesNetwork = [&](char flag, bool printer) {
    if (flag == 1)
      return true;
    char enabled = 0, sharing = 0;
    if (resources == nullptr)
      return false;
    if (printer)
      resources->isPrinterSharingEnabled(&enabled);
    else
      resources->isFolderSharingEnabled(&enabled);
    if (enabled == 0)
      return false;
    resources->isPeerSharingNetshareType(info.nId, printer ? LUM_MMS_ENetworkShareType(1) : LUM_MMS_ENetworkShareType(0),
                                         &sharing);
    return sharing != 0;
  };
  // getCurrentFilter is called for each user checked, so its reset of an unavailable filter can
  // happen here. The label it fills is not used.
  switch (getCurrentFilter(label)) {
  case 0:
    return true;
  case 2:
    return sharesNetwork(info.bEnableSharedFiles, false);
  case 3:
    return sharesNetwork(info.bPrinterSharingEnabled, true);
  case 4:
    return info.eSecurityStatus == LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  case 5:
    return info.bInternetShared != 0;
  case 6: {
    bool sharing = m_pGSI != nullptr && m_pGSI->isPeerSharingResourceType(info.nId, LUM_MMS_EResourceType(0));
    CString text = CString(sharing ? "Web Sharing Update = TRUE: " : "Web Sharing Update = FALSE: ") +
                   wide(info.wszFriendlyName);
    engineTrace("checkUserAgainstCurrentFilter", text, 0x40000);
    return sharing;
  }
  // Takes in -1, the answer without preferences, and stored values with no case, such as 1. No
  // user passes then.
  default:
    return false;
  }
}

bool CAppEngine::checkUserAgainstFilter(int userId) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) && checkUserAgainstCurrentFilter(info);
}

// Every capability bit set in the mask must hold, and after that the status bits can still rule
// the user out. A mask of 0x18 asks for shared files and "not offline", so an offline user who
// shares files passes the table and fails on 0x8. An empty mask accepts anyone, even without a
// record.
bool CAppEngine::checkUserCapabilities(int userId, int mask) {
  LUM_MMS_TUserInfo info;
  bool found = fetchRecord(userId, info);
  bool secure = isSecurityInstalled();
  // Each row pairs a mask bit with its condition, and found comes first so that an unread record
  // is never looked into. 0x200 has no row of its own: it only makes the 0x100 test pass
  // regardless of the user's status, even for a user without a record.
  struct Test {
    int bit;
    bool holds;
  } tests[] = {
      {0x10, found && info.bEnableSharedFiles == 1},
      {0x20, found && info.bPrinterSharingEnabled == 1},
      {0x40, found && profileRegistered(info, kNotesProfileEntry)},
      {0x80, found && info.bInternetShared != 0},
      {0x1000, found && info.bCalendarSharingEnabled != 0},
      {0x800, found && profileRegistered(info, kMeetingProfileEntry)},
      // "needs authentication": a peer with security that has not been authenticated yet
      {0x100, (mask & 0x200) != 0 || (found && info.eSecurityStatus == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED)},
      {0x400, found && !(secure && info.eSecurityStatus == LUM_MMS_ESecurityStatuses_NONSECURE)},
  };
  for (const Test &test : tests)
    if ((mask & test.bit) != 0 && !test.holds)
      return false;
  // Skips the status tests below but not the table above. Mask 0x19 therefore accepts an offline
  // user who shares files, where 0x18 does not.
  if ((mask & 0x1) != 0)
    return true;
  // A user without a record counts as offline, so 0x8 rejects them while 0x2 and 0x4 do not.
  LUM_MMS_EUserStatus status = found ? info.eStatus : LUM_MMS_EUserStatus_OFFLINE;
  if ((mask & 0x8) != 0 && status == LUM_MMS_EUserStatus_OFFLINE)
    return false;
  if ((mask & 0x2) != 0 && status == LUM_MMS_EUserStatus_DND)
    return false;
  if ((mask & 0x4) != 0 && status == LUM_MMS_EUserStatus_AWAY)
    return false;
  return true;
}

// The handle is recorded even when there is no main window, so sendToOpenWindows still reaches it.
// FALSE then only says that no menu item was added. Each call needs a matching removeOpenWindow,
// which takes out one entry.
BOOL CAppEngine::addOpenWindow(const CString &title, HWND window) {
  m_openWindows.AddTail(window);
  return m_pMainWnd != nullptr ? m_pMainWnd->addWindowMenuItem(title, window) : FALSE;
}

void CAppEngine::removeOpenWindow(HWND window) {
  if (m_pMainWnd != nullptr)
    m_pMainWnd->removeWindowMenuItem(window);
  POSITION at = m_openWindows.Find(window);
  if (at != nullptr)
    m_openWindows.RemoveAt(at);
}

// Both answers stay false unless the space was really measured, so a failed query reads as "not
// enough". The two folder names are handed back in either case. An exact fit is enough, since the
// comparison is >=.
void CAppEngine::checkFreeDiskSpace(unsigned long long tempNeeded, unsigned long long receivedNeeded, bool &enoughTemp,
                                    CString &tempFolder, bool &enoughReceived, CString &receivedFolder) {
  enoughTemp = enoughReceived = false;
  LUM_CString temp;
  LUM_CApp::getInstance()->getAppTempDir(temp);
  tempFolder = static_cast<const TCHAR *>(temp);
  char compression = 0, email = 0;
  unsigned int timeout = 0;
  if (m_pGSI != nullptr)
    m_pGSI->getFileTransferOptions(receivedFolder, compression, timeout, email);
  // The folder has to exist before the query below, because GetDiskFreeSpaceExA fails for a
  // directory that is not there.
  if (!receivedFolder.IsEmpty())
    ensureFolderExists(receivedFolder);
  // Receives the bytes available to the calling user, which can be less than the free space of the
  // disk when quotas are in force.
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExA(tempFolder, &available, nullptr, nullptr))
    enoughTemp = available.QuadPart >= tempNeeded;
  available.QuadPart = 0;
  if (!receivedFolder.IsEmpty() && GetDiskFreeSpaceExA(receivedFolder, &available, nullptr, nullptr))
    enoughReceived = available.QuadPart >= receivedNeeded;
}

void CAppEngine::playNotificationSound() {
  if (m_pPreferences == nullptr || !m_pPreferences->getSoundFlag())
    return;
  engineTrace("playNotificationSound", "playing the notification sound");
  // SND_ASYNC returns at once instead of holding up the caller for the length of the sound.
  // SND_NODEFAULT keeps Windows from playing its default sound when the chosen one cannot be
  // found.
  if (m_pPreferences->getCustomSoundFlag())
    PlaySoundA(m_pPreferences->getCustomSound(), nullptr, SND_ASYNC | SND_NODEFAULT);
  else
    PlaySoundA(MAKEINTRESOURCEA(IDR_NOTIFY_SOUND), AfxGetResourceHandle(), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
}

void CAppEngine::openSharedFolder() {
  if (m_pGSI == nullptr)
    return;
  CString folder;
  char everyone = 0;
  m_pGSI->getSharedFolder(folder, everyone);
  shellOpen(folder);
}

void CAppEngine::openReceivedFilesFolder() {
  if (m_pGSI == nullptr)
    return;
  CString folder;
  char compression = 0, email = 0;
  unsigned int timeout = 0;
  m_pGSI->getFileTransferOptions(folder, compression, timeout, email);
  shellOpen(folder);
}

// The logger allocates the path and this method frees it with CoTaskMemFree. That comes last,
// after shellOpen has used the converted text; freeing a null pointer does nothing.
void CAppEngine::openHistoryFolder() {
  LUM_MMS_ITransactionLogger *logger = m_pGSI != nullptr ? m_pGSI->getTransactionLogger() : nullptr;
  if (logger == nullptr)
    return;
  LPWSTR folder = nullptr;
  logger->getHistoryDir(&folder);
  shellOpen(wide(folder));
  CoTaskMemFree(folder);
}

bool CAppEngine::getFTS_InkMode() { return m_pPreferences != nullptr && m_pPreferences->getFTS_InkMode(); }
bool CAppEngine::getCHS_InkMode() { return m_pPreferences != nullptr && m_pPreferences->getCHS_InkMode(); }
void CAppEngine::setCHS_InkMode(bool on) {
  if (m_pPreferences != nullptr)
    m_pPreferences->setCHS_InkMode(on);
}
bool CAppEngine::getIMS_InkMode() { return m_pPreferences != nullptr && m_pPreferences->getIMS_InkMode(); }

void CAppEngine::sendToOpenWindows(UINT message, WPARAM wParam, LPARAM lParam) {
  for (POSITION at = m_openWindows.GetHeadPosition(); at != nullptr;) {
    // GetNext moves on to the following entry before the message is sent. A window that closes
    // while handling it and takes itself off the list through removeOpenWindow therefore does not
    // invalidate the loop's position.
    HWND window = m_openWindows.GetNext(at);
    // Handles of windows already destroyed can still be in the list and are passed over.
    if (::IsWindow(window))
      ::SendMessageA(window, message, wParam, lParam);
  }
}

// Takes ownership of the record and shows it to every interested window before freeing it. The
// windows get the bare pointer in wParam, so it must be sent and not posted, and a receiver that
// needs the data later has to copy it. Only the main window also gets value; the others get 0.
void CAppEngine::onMMSUpdate(LUM_MMS_TUserInfo *info, LPARAM value) {
  if (info == nullptr)
    return;
  UINT update = m_uMessages[EEngineMessage_USERUPDATE];
  WPARAM record = reinterpret_cast<WPARAM>(info);
  if (m_pMainWnd != nullptr && ::IsWindow(m_pMainWnd->GetSafeHwnd()))
    m_pMainWnd->SendMessage(update, record, value);
  for (CWnd *window : {m_pUserSelectDlg, m_pPropertiesDlg, m_pOptionsSheet})
    if (window != nullptr && ::IsWindow(window->GetSafeHwnd()))
      window->SendMessage(update, record, 0);
  // A note's Reply and Chat stay usable only while its sender is online.
  if (m_pPagerManager != nullptr)
    m_pPagerManager->updateSenderReply(int(info->nId), info->eStatus != LUM_MMS_EUserStatus_OFFLINE);
  if (m_pPagerManager != nullptr)
    m_pPagerManager->onUserUpdate(int(info->nId), getDisplayName(*info));
  sendToOpenWindows(update, record, 0);
  // flags has to start at 0, since selectUserIcons changes only its 0x88 bits and would otherwise
  // pass on undefined ones.
  int status = -1, overlay = 0, third = -1, fourth = -1, flags = 0;
  selectUserIcons(info->eStatus, info->eDeviceType, info->eSecurityStatus, status, overlay, third, fourth, flags);
  // Brings existing CUserInfo entries up to date with the same name and icons that a freshly built
  // list would show.
  CUserInfo::updateAll(int(info->nId), getDisplayName(*info), status, overlay, third, fourth, flags);
  // Must stay last: the sends above are finished by now, so no handler is still reading the
  // record.
  delete info;
}

// The main window's group view is refreshed; an open options sheet takes the user out of its
// access lists.
void CAppEngine::onUserRemovedFromGroups(int userId) {
  engineTrace("onUserRemovedFromGroups", CString("user ") + engineNumber(userId));
  // The handle is tested as well as the pointer, because a CWnd object can outlive its window.
  if (m_pMainWnd != nullptr && ::IsWindow(m_pMainWnd->GetSafeHwnd()))
    m_pMainWnd->showGroupMembers();
  // Here wParam carries the user's id, unlike the update message, where it is a pointer to the
  // record.
  if (m_pOptionsSheet != nullptr && ::IsWindow(m_pOptionsSheet->GetSafeHwnd()))
    m_pOptionsSheet->SendMessage(m_uMessages[EEngineMessage_REMOVEUSERFROMACL], WPARAM(userId), 0);
}
