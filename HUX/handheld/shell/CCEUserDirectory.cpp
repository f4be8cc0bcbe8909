// The user directory's users: the cache fed by the frame, the notices it posts to the frame,
// display names, list items and authentication answers.
#include "CCEUserDirectory.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "LUM_CPeerText.h"


namespace {

// A peer's name field as it may be shown: no control characters, at most 64 characters.
CString shownName(const WCHAR *field) {
  const LUM_CString plain = LUM_CPeerText::plainText(LUM_CString(field));
  return CString(static_cast<const TCHAR *>(plain));
}

// Compares exactly, case included. Both fields have to be null-terminated, as no length limits the
// loop.
bool sameText(const WCHAR *a, const WCHAR *b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of both. For "Ann" and "Anna" it stops at
  // index 3, where null differs from 'a', so they are not the same.
  return *a == *b;
}

// The change bits of two records of one user; 0x200 is in every mask, so that every update of a
// known user reaches the windows that watch the fields without a bit of their own.
LPARAM changeMask(const LUM_MMS_TUserInfo &a, const LUM_MMS_TUserInfo &b) {
  // A user who changes status and phone number, for example, gives 0x200 | 0x1 | 0x40 = 0x241.
  LPARAM mask = 0x200;
  if (a.eStatus != b.eStatus) mask |= 0x1;
  if (a.eDeviceType != b.eDeviceType) mask |= 0x2;
  if (!sameText(a.wszComputerName, b.wszComputerName)) mask |= 0x4;
  if (!sameText(a.wszEmailAddr, b.wszEmailAddr)) mask |= 0x8;
  if (!sameText(a.wszFriendlyName, b.wszFriendlyName)) mask |= 0x10;
  if (!sameText(a.wszLotusUserName, b.wszLotusUserName)) mask |= 0x20;
  if (!sameText(a.wszPhoneNum, b.wszPhoneNum)) mask |= 0x40;
  if (!sameText(a.wszWinLoginName, b.wszWinLoginName)) mask |= 0x80;
  if (a.bEmailAvailable != b.bEmailAvailable) mask |= 0x100;
  if (a.bEnableSharedFiles != b.bEnableSharedFiles) mask |= 0x400;
  if (a.eSecurityStatus != b.eSecurityStatus) mask |= 0x1000;
  if (!sameText(a.wszCertificateName, b.wszCertificateName)) mask |= 0x2000;
  return mask;
}

// The first of two parts of an image index, 0 to 4; a status not named here gets 0. fillListItem
// adds the device's offset.
int statusImage(LUM_MMS_EUserStatus status) {
  switch (status) {
  case LUM_MMS_EUserStatus_IDLE: return 1;
  case LUM_MMS_EUserStatus_AWAY: return 2;
  case LUM_MMS_EUserStatus_DND: return 3;
  case LUM_MMS_EUserStatus_OFFLINE: return 4;
  default: return 0;
  }
}

// Each device has a run of five images in status order: 0 to 4 by default, 5 to 9 for PPC and 19
// to 23 for TABLETPC. A new status image would need room in all three runs.
int deviceImageOffset(LUM_MMS_EDeviceType device) {
  if (device == LUM_MMS_EDeviceType_PPC) return 5;
  if (device == LUM_MMS_EDeviceType_TABLETPC) return 19;
  return 0;
}

} // namespace

CCEUserDirectory &CCEUserDirectory::instance() { return CCEUIContext::instance().m_userDirectory; }

void CCEUserDirectory::setOwnerWindow(CWnd *owner) { m_pOwner = owner; }

HWND CCEUserDirectory::ownerWindow() const { return m_pOwner != nullptr ? m_pOwner->GetSafeHwnd() : nullptr; }

// Without an owner window the notice is dropped. It is handled later, so it should carry plain
// values, not pointers to data that may change by then.
void CCEUserDirectory::postToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  if (HWND owner = ownerWindow()) ::PostMessage(owner, message, wParam, lParam);
}

bool CCEUserDirectory::isSecurityInstalled() const { return CCEUIContext::instance().m_bSecurityInstalled; }

// Returns 1 for every message, handled or not, so the result tells the caller nothing.
LRESULT CCEUserDirectory::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 0) return 1;
  if (message == WM_COMPTR_NOTIFY && wParam == 2) {
    // Stored before the steps below, so that whatever they ask of the directory can already reach
    // the service.
    m_pMMS = reinterpret_cast<LUM_MMS_IService *>(lParam);
    initFilters();
    rebuildFilterMenus();
    m_strPublicRoom.LoadString(IDS_CE_PUBLIC_ROOM);
    setCurrentRoom();
  } else if (message == WM_COMPTR_NOTIFY && wParam == 8) {
    m_pResourceMgr = reinterpret_cast<LUM_MMS_IResourceMgr *>(lParam);
  } else if (message == WM_PREFERENCESCHANGE) {
    refreshDisplayNames();
  } else if (message == WM_MMS_EVENT && wParam != 0) {
    // The record stays the frame's: it goes on to the user list, which frees it.
    onRemoteUserUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam), FALSE);
  }
  return 1;
}

CCEUserDirectoryEntry *CCEUserDirectory::findEntry(unsigned int hUser) const {
  const auto found = m_index.find(hUser);
  return found != m_index.end() ? found->second : nullptr;
}

// The caller first checks that the user is unknown; a second entry for a handle would take over
// the index while the old one stayed in the list. Entries are allocated singly so that their
// addresses hold when the vector grows: the index and the items' data pointers depend on it.
CCEUserDirectoryEntry *CCEUserDirectory::addEntry(unsigned int hUser) {
  m_entries.push_back(std::make_unique<CCEUserDirectoryEntry>());
  CCEUserDirectoryEntry *entry = m_entries.back().get();
  entry->hUser = hUser;
  m_index[hUser] = entry;
  return entry;
}

// The first record of a user makes an entry and posts WM_USER_NEW; later ones are compared with
// the stored record. The local user is never stored.
void CCEUserDirectory::onRemoteUserUpdate(const LUM_MMS_TUserInfo *info, BOOL) {
  if (info == nullptr || info->nId == kLocalUser) return;
  CCEUserDirectoryEntry *entry = findEntry(info->nId);
  if (entry == nullptr) {
    entry = addEntry(info->nId);
    // Copied before the item is filled, because the item keeps a pointer to the record it was
    // filled from. It has to be this copy, as the frame's record is freed later.
    entry->info = *info;
    fillListItem(entry->info, entry->item, FALSE);
    postToOwner(WM_USER_NEW, info->nId, 0);
    return;
  }
  // The old name and record are saved before the entry is overwritten; both notices below need
  // them for comparison.
  const CString oldName = entry->item.text;
  const LUM_MMS_TUserInfo oldInfo = entry->info;
  entry->info = *info;
  fillListItem(entry->info, entry->item, FALSE);
  notifyDisplayNameChange(info->nId, oldName, *entry);
  notifyInfoChange(oldInfo, entry->info);
}

// Sent, not posted, because the message carries a pointer to the entry's text. The owner therefore
// handles it before this returns, and ahead of the posted WM_USER_INFOCHANGE.
void CCEUserDirectory::notifyDisplayNameChange(unsigned int hUser, const CString &oldName,
                                               const CCEUserDirectoryEntry &entry) {
  HWND owner = ownerWindow();
  if (owner == nullptr || oldName == entry.item.text) return;
  ::SendMessage(owner, WM_DISPLAYNAMECHANGE, hUser, reinterpret_cast<LPARAM>(&entry.item.text));
}

// Posted even when the two records are equal; the mask is then just 0x200.
void CCEUserDirectory::notifyInfoChange(const LUM_MMS_TUserInfo &oldInfo, const LUM_MMS_TUserInfo &newInfo) {
  postToOwner(WM_USER_INFOCHANGE, newInfo.nId, changeMask(oldInfo, newInfo));
}

void CCEUserDirectory::refreshDisplayNames() {
  // The name notice is sent from inside this loop, so its handler must not add users: growing the
  // vector would invalidate the iteration.
  for (const auto &entry : m_entries) {
    const CString oldName = entry->item.text;
    fillListItem(entry->info, entry->item, FALSE);
    notifyDisplayNameChange(entry->hUser, oldName, *entry);
  }
}

// The stored record wins; the service is asked only for users whose record has not arrived, and
// its answer is not stored. False when neither knows the user.
bool CCEUserDirectory::getUserInfo(unsigned int hUser, LUM_MMS_TUserInfo *info) {
  if (info == nullptr) return false;
  if (const CCEUserDirectoryEntry *entry = findEntry(hUser)) {
    *info = entry->info;
    return true;
  }
  return m_pMMS != nullptr && m_pMMS->getRemoteUserInfo(hUser, info) == S_OK;
}

CString CCEUserDirectory::getDisplayName(unsigned int hUser) {
  // The local user has no entry, so that name is asked from the service each time, through a call
  // of its own.
  if (hUser != kLocalUser) {
    if (const CCEUserDirectoryEntry *entry = findEntry(hUser)) return entry->item.text;
  }
  if (m_pMMS == nullptr) return CString();
  LUM_MMS_TUserInfo info{};
  const HRESULT result = hUser == kLocalUser ? m_pMMS->getUserInfo(&info) : m_pMMS->getRemoteUserInfo(hUser, &info);
  return result == S_OK ? formatDisplayName(info) : CString();
}

void CCEUserDirectory::getUserHandles(CDWordArray &handles) const {
  handles.RemoveAll();
  // Follows the order in which the users were first seen, offline ones included.
  for (const auto &entry : m_entries) handles.Add(entry->hUser);
}

// The preferred name, or the first name the peer gave; each as it may be shown, so that a name
// made only of control characters falls through to the next (no blank row).
CString CCEUserDirectory::formatDisplayName(const LUM_MMS_TUserInfo &info) const {
  int setting = CCEUIContext::instance().m_nDisplayNameSetting;
  // Certificate names are shown only while security runs; otherwise the friendly name takes their
  // place.
  if (setting == 3 && !isSecurityInstalled()) setting = 0;
  const WCHAR *preferred = setting == 1   ? info.wszWinLoginName
                           : setting == 2 ? info.wszComputerName
                           : setting == 3 ? info.wszCertificateName
                                          : info.wszFriendlyName;
  // With setting 2, an empty computer name and the friendly name "Ann", this is empty and the
  // first turn of the loop gives "Ann". If all fields are empty, so is the result.
  CString name = shownName(preferred);
  for (const WCHAR *field : {info.wszFriendlyName, info.wszWinLoginName, info.wszLotusUserName, info.wszComputerName,
                             info.wszCertificateName}) {
    if (!name.IsEmpty()) break;
    name = shownName(field);
  }
  return name;
}

// Fills each part named in the mask anew, so an item can be reused without keeping old marks.
void CCEUserDirectory::fillListItem(const LUM_MMS_TUserInfo &info, _LC_ITEMINFO &item, BOOL applyFilter) {
  const bool offline = info.eStatus == LUM_MMS_EUserStatus_OFFLINE;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_COLOR | NEB_LCIF_IMAGE | NEB_LCIF_STATEIMAGE | NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = formatDisplayName(info);
  item.color = offline ? RGB(128, 128, 128) : NEB_LC_DEFAULTCOLOR;
  // An AWAY user on a PPC gets 2 + 5 = 7.
  item.image = statusImage(info.eStatus) + deviceImageOffset(info.eDeviceType);
  // -1 stands for no state image. NONSECURE users get one while security runs: 1, or 3 when
  // offline.
  item.stateImage = -1;
  if (isSecurityInstalled() && info.eSecurityStatus == LUM_MMS_ESecurityStatuses_NONSECURE)
    item.stateImage = offline ? 3 : 1;
  // The mask names the bits this item decides, so a bit left at 0 in the state below is cleared,
  // not left as it was.
  item.stateMask = NEB_LCIS_ITALIC | 0x40u | NEB_LCIS_EXCLUSIVE;
  item.state = 0;
  // This bit marks a user the current filter leaves out. The directory's own items are filled with
  // FALSE and never carry it.
  if (applyFilter && !matchesCurrentFilter(info)) item.state |= 0x40u;
  // Offline users are left unmarked even when not authenticated.
  if (isNotAuthenticatedStatus(info.eSecurityStatus) && !offline) item.state |= NEB_LCIS_ITALIC | NEB_LCIS_EXCLUSIVE;
  // A pointer, not a copy: the record passed in has to outlive the item.
  item.data = reinterpret_cast<DWORD_PTR>(&info);
}

// A user whose record cannot be found counts as needing authentication. The local user never does,
// nor does anyone while security is not running.
bool CCEUserDirectory::needsAuthentication(unsigned int hUser) {
  if (!isSecurityInstalled() || hUser == kLocalUser) return false;
  LUM_MMS_TUserInfo info{};
  if (!getUserInfo(hUser, &info)) return true;
  return isNotAuthenticatedStatus(info.eSecurityStatus);
}

bool CCEUserDirectory::isNotAuthenticatedStatus(LUM_MMS_ESecurityStatuses status) const {
  return isSecurityInstalled() && status == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
}

// Rejects NONSECURE alone, so a user who is not yet authenticated passes here; needsAuthentication
// answers that question. Without security every status passes.
bool CCEUserDirectory::isStatusTrusted(LUM_MMS_ESecurityStatuses status) const {
  return !(isSecurityInstalled() && status == LUM_MMS_ESecurityStatuses_NONSECURE);
}

// 0 means nothing to report, 1 NONSECURE and 2 not authenticated. These are labels for cases, not
// a rising scale of security.
int CCEUserDirectory::securityLevelFromStatus(LUM_MMS_ESecurityStatuses status) const {
  if (!isSecurityInstalled()) return 0;
  if (status == LUM_MMS_ESecurityStatuses_NONSECURE) return 1;
  if (status == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED) return 2;
  return 0;
}

int CCEUserDirectory::getSecurityLevel(unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  // An unknown user gives 0 here, although needsAuthentication answers true for the same user
  // while security runs.
  if (!getUserInfo(hUser, &info)) return 0;
  return securityLevelFromStatus(info.eSecurityStatus);
}
