// The local user's profile and presence, the look-ups of peers and names, and the text
// listings for diagnosis. While the service is activated every change is announced: the
// local record is fired and UPDATE_INFO goes to each informed peer.
#include "LUM_MMS_CService.h"

#include "LUM_CUid.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <cstring>

#include <windows.h>

namespace {
const TCHAR *statusName(int status) {
  static const TCHAR *const names[] = {_T("IDLE"), _T("DND"), _T("OFFLINE"), _T("ONLINE"), _T("AWAY")};
  return status >= 0 && status <= LUM_MMS_EUserStatus_AWAY ? names[status] : _T("???");
}

const TCHAR *securityName(int status) {
  static const TCHAR *const names[] = {_T("NON_SECURE"), _T("NOT_AUTHENTICATED"), _T("AUTHENTICATED")};
  return status >= 0 && status <= LUM_MMS_ESecurityStatuses_AUTHENTICATED ? names[status] : _T("???");
}

// Shared ending of the methods that return text. The string made by taskString becomes the
// caller's, and a null from it is reported as E_OUTOFMEMORY. Methods that leave the pointer check
// to this helper do their work first and learn of a null pointer only here.
HRESULT handOut(const LUM_CString &text, LPWSTR *out) {
  if (out == nullptr)
    return E_POINTER;
  *out = mms::taskString(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Flags cross the interface as char, so true is written as exactly 1 and false as 0.
HRESULT answerFlag(char *out, bool value) {
  if (out == nullptr)
    return E_POINTER;
  *out = value ? 1 : 0;
  return S_OK;
}
} // namespace

// Before activation a setter changes only the members and preferences; nothing is sent. The
// setters call this last, after the new value is in place.
void LUM_MMS_CService::announce() {
  if (m_bActivated)
    sendUpdate();
}

// Takes no lock of its own, so the caller must hold it, as getUserInfo does; otherwise a setter
// could change the fields halfway through the copy.
void LUM_MMS_CService::fillLocalRecord(LUM_MMS_TUserInfo &record) {
  // Clearing the whole record first means that a field not assigned below reads as zero rather
  // than as leftover memory.
  std::memset(&record, 0, sizeof(record));
  record.nId = LUM_VREN_HUID_LOCAL;
  // Both status fields take the user's actual status; the one chosen for the public travels
  // separately in ePublicStatus and does not replace them.
  record.eStatus = m_eStatus;
  record.eRealStatus = m_eStatus;
  record.ePublicStatus = m_ePublicStatus;
  mms::copyToField(record.wszFriendlyName, LUM_MMS_NAME_CHARS, m_cFriendlyName);
  mms::copyToField(record.wszLotusUserName, LUM_MMS_NAME_CHARS, m_cNotesUserName);
  mms::copyToField(record.wszComputerName, LUM_MMS_NAME_CHARS, m_cComputerName);
  mms::copyToField(record.wszWinLoginName, LUM_MMS_NAME_CHARS, m_cLoginName);
  mms::copyToField(record.wszEmailAddr, LUM_MMS_NAME_CHARS, m_cEmailAddress);
  mms::copyToField(record.wszPhoneNum, LUM_MMS_NAME_CHARS, m_cPhoneNumber);
  record.bEmailAvailable = m_bEmailAvailable ? 1 : 0;
  record.eDeviceType = m_eDeviceType;
  // The length comes from the member, so the record's array must be at least as large. The same
  // holds for the version copied below.
  std::memcpy(record.serviceProfile, m_serviceProfile, sizeof(m_serviceProfile));
  record.bEnableSharedFiles = m_bSharedFilesEnabled ? 1 : 0;
  record.bInternetShared = m_bInternetShared ? 1 : 0;
  mms::copyToField(record.wszNetworkName, LUM_MMS_NAME_CHARS, m_cNetworkName);
  // The local user counts as authenticated by definition: the value is fixed and not derived from
  // the certificate.
  record.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  mms::copyToField(record.wszCertificateName, LUM_MMS_NAME_CHARS, m_cLocalCertificate.m_cSubject.m_cUserName);
  record.bUseCodeWord = m_bUseCodeWord ? 1 : 0;
  record.eLanguage = m_eLanguage;
  mms::copyToField(record.wszIPAddress, LUM_MMS_IP_CHARS, m_cIPAddress);
  std::memcpy(record.aAppVersion, m_aAppVersion, sizeof(m_aAppVersion));
  record.bNetMeetingInstalled = m_bNetMeetingInstalled ? 1 : 0;
  record.bCalendarSharingEnabled = m_bCalendarSharingEnabled ? 1 : 0;
  record.bPrinterSharingEnabled = m_bPrinterSharingEnabled ? 1 : 0;
}

STDMETHODIMP LUM_MMS_CService::getUserInfo(LUM_MMS_TUserInfo *pUserInfo) {
  if (pUserInfo == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  fillLocalRecord(*pUserInfo);
  return S_OK;
}

// Texts longer than the record's field are kept at the field's width, so what the user
// sees is what the peers get.
HRESULT LUM_MMS_CService::setProfileText(LPWSTR text, LUM_CString &member, const TCHAR *preference) {
  // A null text yields the service's own error code here, not the E_POINTER that most methods of
  // the class return.
  if (text == nullptr)
    return comServiceFailure(LUM_MMS_ERR_NULL_ARGUMENT);
  ObjectLock lock(this);
  // One character of the field is left for the terminating zero. The cut happens before storing,
  // so the member and the preference hold the same text.
  member = mms::cut(mms::fromWide(text), LUM_MMS_NAME_CHARS - 1);
  m_pMMSPrefs->setPreference(preference, member);
  announce();
  return S_OK;
}

// The literal is the key under which the preference is stored; changing it would leave a name
// saved earlier under the old key.
STDMETHODIMP LUM_MMS_CService::setUserFriendlyName(LPWSTR pName) {
  return setProfileText(pName, m_cFriendlyName, _T("Friendly Name"));
}
STDMETHODIMP LUM_MMS_CService::setUserEmailAddr(LPWSTR pAddress) {
  return setProfileText(pAddress, m_cEmailAddress, _T("Email Address"));
}
STDMETHODIMP LUM_MMS_CService::setUserPhoneNum(LPWSTR pNumber) {
  return setProfileText(pNumber, m_cPhoneNumber, _T("Telephone Number"));
}
STDMETHODIMP LUM_MMS_CService::setNotesUserName(LPWSTR) { return E_NOTIMPL; }

// This flag lives in the member alone. Unlike the profile texts it is not written to the
// preferences.
STDMETHODIMP LUM_MMS_CService::setUserEmailAvailability(char bAvailable) {
  ObjectLock lock(this);
  m_bEmailAvailable = bAvailable != 0;
  announce();
  return S_OK;
}

// The desktop shares its printers through the printer sharing service, which publishes its
// switch here; the handheld has no printing side and the flag stays false.
#ifdef MARVANE_HANDHELD
STDMETHODIMP LUM_MMS_CService::setPrinterSharingEnabled(char) { return S_OK; }
#else
STDMETHODIMP LUM_MMS_CService::setPrinterSharingEnabled(char bEnabled) {
  ObjectLock lock(this);
  m_bPrinterSharingEnabled = bEnabled != 0;
  announce();
  return S_OK;
}
#endif

STDMETHODIMP LUM_MMS_CService::setCalendarSharingEnabled(char bEnabled) {
  ObjectLock lock(this);
  m_bCalendarSharingEnabled = bEnabled != 0;
  announce();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getRemoteUserInfo(unsigned int userId, LUM_MMS_TUserInfo *pUserInfo) {
  if (pUserInfo == nullptr)
    return E_POINTER;
  // The local handle is answered from this object's own fields and never reaches the member store,
  // so it works even while there is no store.
  if (userId == LUM_VREN_HUID_LOCAL)
    return getUserInfo(pUserInfo);
  ObjectLock lock(this);
  // Without a member store every remote handle is reported as an unknown member, the caller's
  // record being left as it was.
  if (m_pMemberStore == nullptr)
    return comServiceFailure(LUM_MMS_ERR_NO_MEMBER);
  int result = m_pMemberStore->getMemberInfo(userId, *pUserInfo);
  return result == 0 ? S_OK : comServiceFailure(result);
}

// ---- presence ----

void LUM_MMS_CService::setStatus(LUM_MMS_EUserStatus status, bool persist) {
  // The callers already hold the object lock. The member is set before the announcement, and
  // persist decides whether the value also reaches the preferences.
  m_eStatus = status;
  if (persist)
    m_pMMSPrefs->setPreference(_T("Status"), LUM_CString(int(status)));
  announce();
}

STDMETHODIMP LUM_MMS_CService::isUserDND(char *pDND) {
  ObjectLock lock(this);
  return answerFlag(pDND, m_eStatus == LUM_MMS_EUserStatus_DND);
}

// Switching the flag off goes to ONLINE, not back to an earlier status: a user who was AWAY, then
// DND, ends up ONLINE. The same applies to setUserAway.
STDMETHODIMP LUM_MMS_CService::setUserDND(char bDND) {
  ObjectLock lock(this);
  setStatus(bDND ? LUM_MMS_EUserStatus_DND : LUM_MMS_EUserStatus_ONLINE, true);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setUserAway(char bAway) {
  ObjectLock lock(this);
  setStatus(bAway ? LUM_MMS_EUserStatus_AWAY : LUM_MMS_EUserStatus_ONLINE, true);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setUserIdle(char bIdle) {
  ObjectLock lock(this);
  // Idle is never stored: a restart comes back with the last status the user chose.
  setStatus(bIdle ? LUM_MMS_EUserStatus_IDLE : LUM_MMS_EUserStatus_ONLINE, !bIdle);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setPublicStatus(LUM_MMS_EPublicStatus eStatus) {
  // Peers drop a user record with a value outside the enumeration.
  if (eStatus < LUM_MMS_EPublicStatus_REAL_STATUS || eStatus > LUM_MMS_EPublicStatus_OFFLINE)
    return E_INVALIDARG;
  ObjectLock lock(this);
  // Only the public status changes here; m_eStatus keeps the actual one, and both go into the
  // local record.
  m_ePublicStatus = eStatus;
  m_pMMSPrefs->setPreference(_T("PublicStatus"), LUM_CString(int(eStatus)));
  announce();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getPublicStatus(LUM_MMS_EPublicStatus *pStatus) {
  if (pStatus == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pStatus = m_ePublicStatus;
  return S_OK;
}

// ---- profile flags ----

STDMETHODIMP LUM_MMS_CService::getEnableSharedFiles(char *pEnabled) {
  // The answer comes from the stored preference, not from m_bSharedFilesEnabled. A missing value
  // defaults to "0", and any text other than "0" counts as on: a call with 5 stores "5" and reads
  // back as 1.
  LUM_CString value = m_pMMSPrefs->getPreference(_T("Enable Shared Files"), _T("0"), true);
  return answerFlag(pEnabled, value != _T("0"));
}

STDMETHODIMP LUM_MMS_CService::setEnableSharedFiles(char bEnabled) {
  ObjectLock lock(this);
  m_bSharedFilesEnabled = bEnabled != 0;
  m_pMMSPrefs->setPreference(_T("Enable Shared Files"), LUM_CString(int(bEnabled)));
  announce();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setEnableSharedInternet(char bShared) {
  ObjectLock lock(this);
  m_bInternetShared = bShared != 0;
  sendUpdate();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getLanguage(LUM_MMS_ELanguage *pLanguage) {
  if (pLanguage == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pLanguage = m_eLanguage;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setLanguage(LUM_MMS_ELanguage eLanguage) {
  // The range test relies on English being the lowest and Spanish the highest value of the
  // enumeration, so a language added outside these bounds would be refused until the test is
  // changed.
  if (eLanguage < LUM_MMS_ELanguage_ENGLISH || eLanguage > LUM_MMS_ELanguage_SPANISH)
    return E_INVALIDARG;
  ObjectLock lock(this);
  m_eLanguage = eLanguage;
  announce();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setAppVersion(unsigned short aVersion[4]) {
  if (aVersion == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // An array parameter is really a pointer, so its sizeof would give the pointer's size; the
  // length must come from the member. The caller has to supply all four numbers. The new version
  // is stored without an announcement.
  std::memcpy(m_aAppVersion, aVersion, sizeof(m_aAppVersion));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getIPAddress(short aAddress[20]) {
  if (aAddress == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // The address leaves as WCHARs in an array of short, both two bytes wide on Windows, so the
  // bytes can be copied as they are. The whole field is copied whatever the text's length, so
  // LUM_MMS_IP_CHARS must not exceed the 20 elements of the parameter.
  WCHAR field[LUM_MMS_IP_CHARS];
  mms::copyToField(field, LUM_MMS_IP_CHARS, m_cIPAddress);
  std::memcpy(aAddress, field, sizeof(field));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setNetMeetingInstalled(char) { return S_OK; }
STDMETHODIMP LUM_MMS_CService::isNetMeetingInstalled(char *pInstalled) { return answerFlag(pInstalled, false); }
STDMETHODIMP LUM_MMS_CService::isFirstTimeRun(char *pFirstTime) { return answerFlag(pFirstTime, m_bFirstTimeRun); }
// Folder and printer sharing on this device are the file transfer and printer sharing services
// themselves: each kind is on when its service's class is registered here for use in-process.
namespace {
// Being able to open the key is the whole test; no value is read. Any failure to open it, not just
// a missing key, counts as not registered, and the handle is closed at once.
bool classRegistered(const char *classKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, classKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}
// The InprocServer32 subkey is part of the path, so a class registered only for use in another
// process counts as off.
const char kFileTransferClass[] = "CLSID\\{BEAC41BC-CF54-4440-A7B0-04DD23344265}\\InprocServer32";
const char kPrinterSharingClass[] = "CLSID\\{2B0EF7CB-063B-4709-8C84-2B9757F64EC9}\\InprocServer32";
} // namespace

// Either source is enough: the member flag is tried first, and the registry is read only when it
// is false.
STDMETHODIMP LUM_MMS_CService::isOldPrinterSharingEnabled(char *pEnabled) {
  return answerFlag(pEnabled, m_bOldPrinterSharingEnabled || classRegistered(kPrinterSharingClass));
}
STDMETHODIMP LUM_MMS_CService::isOldFolderSharingEnabled(char *pEnabled) {
  return answerFlag(pEnabled, m_bOldFolderSharingEnabled || classRegistered(kFileTransferClass));
}

void LUM_MMS_CService::refreshIPAddress() {
  ObjectLock lock(this);
  LUM_CString address;
  VREN_IMiddleware::get()->getIPAddress(address);
  // An unchanged address ends the call here, so repeated refreshes do not send updates to the
  // peers.
  if (address == m_cIPAddress)
    return;
  m_cIPAddress = address;
  announce();
}

// ---- peers and names ----

STDMETHODIMP LUM_MMS_CService::getHUidFromUid(LPWSTR pUid, unsigned int *pHUid) {
  if (pUid == nullptr || pHUid == nullptr)
    return E_POINTER;
  LUM_CString text = mms::fromWide(pUid);
  // The text is checked before a LUM_CUid is built from it. Malformed text and a uid unknown to
  // the middleware both give E_FAIL, and *pHUid is written only on success.
  if (!LUM_CUid::isValidUid(text))
    return E_FAIL;
  LUM_VREN_HUid huid = LUM_VREN_HUID_NONE;
  if (VREN_IMiddleware::get()->getHUidFromUid(LUM_CUid(text), huid) != 0)
    return E_FAIL;
  *pHUid = huid;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getUidFromHUid(unsigned int hUID, LPWSTR *ppUid) {
  if (ppUid == nullptr)
    return E_POINTER;
  LUM_CUid uid;
  if (VREN_IMiddleware::get()->getUidFromHUid(hUID, uid) != 0)
    return E_FAIL;
  // The cast selects the uid's text form, which is what handOut copies for the caller.
  return handOut(static_cast<const LUM_CString &>(uid), ppUid);
}

STDMETHODIMP LUM_MMS_CService::getOnlineUsers(int *pCount, unsigned int **ppHandles) {
  if (pCount == nullptr || ppHandles == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // With no member store the vector stays empty, and the call succeeds with a count of 0 and a
  // null list.
  std::vector<LUM_MMS_TUserInfo> online;
  if (m_pMemberStore != nullptr)
    m_pMemberStore->listOnlineMembers(online);
  *ppHandles = nullptr;
  if (!online.empty()) {
    // The caller owns this array and releases it with CoTaskMemFree. If the allocation fails,
    // *ppHandles is already null and *pCount has not been touched.
    auto *handles = static_cast<unsigned int *>(CoTaskMemAlloc(sizeof(unsigned int) * online.size()));
    if (handles == nullptr)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < online.size(); ++i)
      handles[i] = online[i].nId;
    *ppHandles = handles;
  }
  *pCount = int(online.size());
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setPreferredNameType(LUM_MMS_ENameType eNameType) {
  // The member is atomic, so it is set and read without the object lock. No range is checked: a
  // value that getPreferredUserName does not know selects the friendly name there.
  m_ePreferredNameType = eNameType;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getPreferredNameType(LUM_MMS_ENameType *pNameType) {
  if (pNameType == nullptr)
    return E_POINTER;
  *pNameType = static_cast<LUM_MMS_ENameType>(m_ePreferredNameType.load());
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getPreferredUserName(unsigned int hUser, LPWSTR *ppName) {
  if (ppName == nullptr)
    return E_POINTER;
  LUM_MMS_TUserInfo record;
  // The look-up fills a local copy and gives up its lock on return, so the choice below needs no
  // lock. The local handle works here too.
  HRESULT hr = getRemoteUserInfo(hUser, &record);
  if (FAILED(hr))
    return hr;
  const WCHAR *picked = record.wszFriendlyName;
  switch (m_ePreferredNameType.load()) {
  case LUM_MMS_ENameType_LOGIN:
    picked = record.wszWinLoginName;
    break;
  case LUM_MMS_ENameType_COMPUTER:
    picked = record.wszComputerName;
    break;
  case LUM_MMS_ENameType_NOTES:
    picked = record.wszLotusUserName;
    break;
  case LUM_MMS_ENameType_CERTIFICATE:
    picked = record.wszCertificateName;
    break;
  default:
    break;
  }
  // A preferred name that is empty falls back to the friendly name: with NOTES selected and no
  // Lotus user name in the record, the friendly name is returned. If that is empty as well, the
  // caller gets an empty string and S_OK.
  if (picked[0] == 0)
    picked = record.wszFriendlyName;
  return handOut(mms::fromWide(picked), ppName);
}

// ---- networking ----

STDMETHODIMP LUM_MMS_CService::refresh() {
  // Before activation this does nothing and still succeeds. Afterwards the broadcast goes out
  // first, and the listed remote peers are added only if remote connections are enabled.
  if (!m_bActivated)
    return S_OK;
  broadcastIAmHere();
  if (m_bRemoteConnectEnabled)
    addRemotePeersFromList();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::addPeer(short *pAddress) {
  if (pAddress == nullptr)
    return E_POINTER;
  // The shorts are read as WCHARs, so the caller's array must end with a zero element.
  const LUM_CString address = mms::fromWide(reinterpret_cast<const WCHAR *>(pAddress));
  // Without networking the middleware has no connector and would drop the address unheard:
  // it is kept until networking is up.
  {
    // The flag is tested and the address kept under one lock, so the two cannot be separated by
    // another thread holding it. The middleware is called after the block, with the lock released.
    ObjectLock lock(this);
    if (!m_bPeersReachable) {
      m_keptPeers.push_back(address);
      return S_OK;
    }
  }
  VREN_IMiddleware::get()->addRemotePeer(this, address);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setRemoteConnectEnabled(char bEnabled) {
  // Only the flag changes; enabling it contacts nobody by itself. The next refresh acts on it.
  m_bRemoteConnectEnabled = bEnabled != 0;
  return S_OK;
}

// ---- diagnosis ----

LUM_CString LUM_MMS_CService::userListing(const LUM_MMS_TUserInfo &record, NEB_CTextStoreNode *attributes) {
  // The four version numbers are joined with dots, so 1, 2, 3 and 4 appear as 1.2.3.4.
  LUM_CString version;
  version.sprintf(_T("%d.%d.%d.%d"), record.aAppVersion[0], record.aAppVersion[1], record.aAppVersion[2],
                  record.aAppVersion[3]);
  // The literal is wrapped in LUM_CString so that + joins text; on a bare literal, + with a number
  // would move the pointer instead.
  LUM_CString text = LUM_CString(_T("HUID = ")) + record.nId + _T("\r\n");
  text += LUM_CString(_T("\tStatus = ")) + statusName(record.eStatus) + _T("\r\n");
  text += LUM_CString(_T("\tFriendly Name = ")) + mms::fromWide(record.wszFriendlyName) + _T("\r\n");
  text += LUM_CString(_T("\tLotus User Name = ")) + mms::fromWide(record.wszLotusUserName) + _T("\r\n");
  text += LUM_CString(_T("\tComputer Name = ")) + mms::fromWide(record.wszComputerName) + _T("\r\n");
  text += LUM_CString(_T("\tLogin Name = ")) + mms::fromWide(record.wszWinLoginName) + _T("\r\n");
  text += LUM_CString(_T("\tEmail = ")) + mms::fromWide(record.wszEmailAddr) + _T("\r\n");
  text += LUM_CString(_T("\tPhone = ")) + mms::fromWide(record.wszPhoneNum) + _T("\r\n");
  // The listing knows two device types: every value other than PC is shown as PPC.
  text += LUM_CString(_T("\tDevice Type = ")) + (record.eDeviceType == LUM_MMS_EDeviceType_PC ? _T("PC") : _T("PPC")) +
          _T("\r\n");
  text += LUM_CString(_T("\tSecurity Status = ")) + securityName(record.eSecurityStatus) + _T("\r\n");
  text += LUM_CString(_T("\tApp Version = ")) + version + _T("\r\n");
  text += LUM_CString(_T("\tIP Address = ")) + mms::fromWide(record.wszIPAddress) + _T("\r\n");
  if (attributes != nullptr) {
    // The temporary store gets its own copy of the node. The original belongs to the member store
    // or to the local attributes and must not be handed over for the sake of a listing.
    NEB_CTextStore store(false);
    store.setTopNode(new NEB_CTextStoreNode(*attributes));
    LUM_CString tree;
    store.saveToString(tree);
    text += tree;
  }
  return text;
}

STDMETHODIMP LUM_MMS_CService::listUsersWithoutInfo(LPWSTR *ppText) {
  ObjectLock lock(this);
  LUM_CString text;
  for (LUM_VREN_HUid huid : m_remoteUserCache) {
    LUM_MMS_TUserInfo record;
    // The order of the tests matters: the record is uninitialised until getMemberInfo returns 0,
    // so its status may be read only after that. A cached user whose record says OFFLINE is listed
    // as well, and without a member store every cached handle is.
    bool online = m_pMemberStore != nullptr && m_pMemberStore->getMemberInfo(huid, record) == 0 &&
                  record.eRealStatus != LUM_MMS_EUserStatus_OFFLINE;
    if (!online)
      text += LUM_CString(huid) + _T("\r\n");
  }
  if (text.isEmpty())
    text = _T("No users without info\r\n");
  return handOut(text, ppText);
}

STDMETHODIMP LUM_MMS_CService::listUserInfos(LPWSTR *ppText) {
  ObjectLock lock(this);
  std::vector<LUM_MMS_TUserInfo> online;
  if (m_pMemberStore != nullptr)
    m_pMemberStore->listOnlineMembers(online);
  LUM_CString text = LUM_CString(_T("MMS User Info Count = ")) + int(online.size()) + _T("\r\n");
  for (const LUM_MMS_TUserInfo &record : online) {
    // Reset on each pass, so a user for whom no attributes are found does not show those of the
    // previous one. The store is not null here, since the vector could only be filled through it.
    NEB_CTextStoreNode *attributes = nullptr;
    m_pMemberStore->getAttributes(record.nId, attributes);
    text += userListing(record, attributes);
  }
  return handOut(text, ppText);
}

STDMETHODIMP LUM_MMS_CService::listUserInfo(unsigned int hUID, LPWSTR *ppText) {
  if (ppText == nullptr)
    return E_POINTER;
  LUM_MMS_TUserInfo record;
  HRESULT hr = getRemoteUserInfo(hUID, &record);
  if (FAILED(hr)) {
    // The text is handed out along with the failure code, so the caller must free it in this case
    // too. The result of handOut is dropped so that the look-up's own error is returned.
    handOut(_T("User not found\r\n"), ppText);
    return hr;
  }
  // The record is a copy, but the attributes are a pointer into shared data, so the lock is taken
  // again and held until userListing has turned them into text.
  ObjectLock lock(this);
  NEB_CTextStoreNode *attributes = nullptr;
  // The local user's attributes are kept in this object, not in the member store, hence the
  // separate branch.
  if (hUID == LUM_VREN_HUID_LOCAL)
    attributes = m_cLocalAttributes.getTopNode();
  else if (m_pMemberStore != nullptr)
    m_pMemberStore->getAttributes(hUID, attributes);
  return handOut(userListing(record, attributes), ppText);
}
