// Facade calls to the membership service, its resource manager and its transaction logger.
#include "CGSI.h"

#include "CAppPreferences.h"
#include "GSI_Convert.h"
#include "GSI_Text.h"

#include <cstring>

// Peer addresses travel in 20 wide characters with the terminator.
static const size_t kAddressChars = 20;

// S_OK is demanded, so S_FALSE counts as failure too, and info should be read only after true.
bool CGSI::getUserInfo(LUM_MMS_TUserInfo &info) {
  return m_mms.service != nullptr && m_mms.service->getUserInfo(&info) == S_OK;
}

bool CGSI::getRemoteUserInfo(UINT &userId, LUM_MMS_TUserInfo &info) {
  return m_mms.service != nullptr && m_mms.service->getRemoteUserInfo(userId, &info) == S_OK;
}

// An empty name or address keeps the stored one; the telephone number is always set.
void CGSI::setUserDetails(const CString &friendlyName, const CString &email, const CString &phone) {
  if (m_mms.service == nullptr)
    return;
  // Each temporary wide text lives to the end of its full statement, so it outlasts the call; a
  // pointer from get() must not be kept for a later statement.
  if (!friendlyName.IsEmpty())
    m_mms.service->setUserFriendlyName(GSI_CWideText(friendlyName).get());
  if (!email.IsEmpty())
    m_mms.service->setUserEmailAddr(GSI_CWideText(email).get());
  m_mms.service->setUserPhoneNum(GSI_CWideText(phone).get());
}

LUM_MMS_EPublicStatus CGSI::getPublicStatus() {
  // OFFLINE is the answer without a service, and also when the service writes nothing.
  LUM_MMS_EPublicStatus status = LUM_MMS_EPublicStatus_OFFLINE;
  if (m_mms.service != nullptr)
    m_mms.service->getPublicStatus(&status);
  return status;
}

void CGSI::setPublicStatus(LUM_MMS_EPublicStatus status) { callMms(&LUM_MMS_IService::setPublicStatus, status); }

void CGSI::setPreferredNameType(LUM_MMS_ENameType type) { callMms(&LUM_MMS_IService::setPreferredNameType, type); }

HRESULT CGSI::getHUidFromUid(LPWSTR uid, unsigned int *huid) {
  return mmsAdvised() ? m_mms.service->getHUidFromUid(uid, huid) : S_FALSE;
}

// An address longer than the interface's buffer is refused, never cut to another address.
bool CGSI::addPeer(const CString &address) {
  if (m_mms.service == nullptr)
    return false;
  WCHAR buffer[kAddressChars];
  // The buffer sets the limit: 19 characters and the terminator fill its 20 places, so an address
  // of 20 characters is refused.
  if (!GSI_copyName(address, buffer, kAddressChars))
    return false;
  // The interface takes the text as short; WCHAR has the same 16 bits on Windows, so the cast
  // changes only the type.
  m_mms.service->addPeer(reinterpret_cast<short *>(buffer));
  return true;
}

bool CGSI::listGroups(CList<CString, LPCTSTR> &groups) {
  if (m_mms.service == nullptr)
    return false;
  int count = 0;
  LPWSTR *names = nullptr;
  // Anything but S_OK, S_FALSE included, leaves groups untouched and answers false. S_OK with a
  // count of 0 still answers true, so true means that the list was read, not that it has entries.
  if (m_mms.service->listGroups(&count, &names) != S_OK)
    return false;
  GSI_takeTexts(names, count, groups);
  return true;
}

bool CGSI::listMembers(const CString &group, CList<UINT, UINT> &members) {
  if (m_mms.service == nullptr)
    return false;
  int count = 0;
  unsigned int *handles = nullptr;
  if (m_mms.service->listMembers(GSI_CWideText(group).get(), &count, &handles) != S_OK)
    return false;
  GSI_takeHandles(handles, count, members);
  return true;
}

// The result is dropped here and in deleteGroup, addMember and deleteMember; of the group changes,
// only modifyGroupName reports success.
void CGSI::createGroup(const CString &group) {
  if (m_mms.service != nullptr)
    m_mms.service->createGroup(GSI_CWideText(group).get());
}

void CGSI::deleteGroup(const CString &group) {
  if (m_mms.service != nullptr)
    m_mms.service->deleteGroup(GSI_CWideText(group).get());
}

bool CGSI::modifyGroupName(const CString &oldName, const CString &newName) {
  return m_mms.service != nullptr &&
         m_mms.service->modifyGroupName(GSI_CWideText(oldName).get(), GSI_CWideText(newName).get()) == S_OK;
}

void CGSI::addMember(const CString &group, UINT member) {
  if (m_mms.service != nullptr)
    m_mms.service->addMember(GSI_CWideText(group).get(), member);
}

void CGSI::deleteMember(const CString &group, UINT member) {
  if (m_mms.service != nullptr)
    m_mms.service->deleteMember(GSI_CWideText(group).get(), member);
}

// The service names the default room with an empty name; the client shows it as "Public".
bool CGSI::getNetworkList(CList<CString, LPCTSTR> &networks, bool withDefaultRoom) {
  if (m_mms.service == nullptr)
    return false;
  int count = 0;
  LPWSTR *names = nullptr;
  // FAILED lets S_FALSE through as a success, unlike the S_OK test in listGroups.
  if (FAILED(m_mms.service->getNetworkList(&count, &names)))
    return false;
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Missing preferences count as membership not being forced. When it is forced, the default room
  // is left out even if the caller asks for it.
  if (withDefaultRoom && (preferences == nullptr || !preferences->getForceRoomMembership()))
    networks.AddTail(m_strDefaultRoom);
  GSI_takeTexts(names, count, networks);
  return true;
}

int CGSI::getMaxNetworkNameLength() {
  // Stays 0 without a service, so 0 means unknown and is no usable limit.
  int length = 0;
  if (m_mms.service != nullptr)
    m_mms.service->getMaxNetworkNameLength(&length);
  return length;
}

void CGSI::setCurrentNetwork(const CString &name) {
  if (m_mms.service == nullptr)
    return;
  // Translates the shown name back to the service's empty one, ignoring case: with the default
  // room shown as "Public", both "Public" and "PUBLIC" send an empty name, while "Lab" goes out
  // unchanged. An empty name from the caller stays empty and so selects the default room as well.
  CString sent = name.CompareNoCase(m_strDefaultRoom) == 0 ? CString() : name;
  m_mms.service->setCurrentNetwork(GSI_CWideText(sent).get());
}

CString CGSI::getCurrentNetwork() {
  CString name;
  LPWSTR answer = nullptr;
  if (m_mms.service == nullptr || FAILED(m_mms.service->getCurrentNetwork(&answer)))
    return name;
  name = GSI_narrow(answer);
  // The reverse of setCurrentNetwork: an empty answer from the service becomes the shown name. The
  // early return above leaves name empty, so an empty result tells the caller that the question
  // failed.
  if (name.IsEmpty())
    name = m_strDefaultRoom;
  // The answer is a COM allocation that the facade must free, and only after its text has been
  // copied into name.
  CoTaskMemFree(answer);
  return name;
}

void CGSI::renameNetwork(const CString &oldName, const CString &newName) {
  if (m_mms.service != nullptr)
    m_mms.service->renameNetwork(GSI_CWideText(oldName).get(), GSI_CWideText(newName).get());
}

void CGSI::removeNetwork(const CString &name) {
  if (m_mms.service != nullptr)
    m_mms.service->removeNetwork(GSI_CWideText(name).get());
}

bool CGSI::getEnableSharedFiles() {
  char enabled = 0;
  // The flag is read only after S_OK, and any value other than 1 counts as off.
  return m_mms.service != nullptr && m_mms.service->getEnableSharedFiles(&enabled) == S_OK && enabled == 1;
}

bool CGSI::isSecurityInstalled() {
  char installed = 0;
  // Needs an advised sink, so getSecurityOptions and setSecurityOptions, which ask this first,
  // make no check of the service pointer themselves.
  return mmsAdvised() && m_mms.service->isSecurityInstalled(&installed) == S_OK && installed == 1;
}

void CGSI::getSecurityOptions(char *highSecurity, int *timeout) {
  *highSecurity = 0;
  *timeout = 0;
  if (!isSecurityInstalled())
    return;
  m_mms.service->isHighSecurityEnabled(highSecurity);
  m_mms.service->getAuthenticationTimeout(timeout);
}

void CGSI::setSecurityOptions(char *highSecurity, int *timeout) {
  if (!isSecurityInstalled())
    return;
  // The two settings are stored by separate calls, and neither result is tested.
  m_mms.service->setHighSecurityEnabled(*highSecurity);
  m_mms.service->setAuthenticationTimeout(*timeout);
}

// Only a successful answer with the flag set counts: a failed call reports no certificate.
bool CGSI::isValidCertificatePresent() {
  char present = 0;
  return mmsAdvised() && m_mms.service->isValidCertificatePresent(&present) == S_OK && present == 1;
}

HRESULT CGSI::generateLocalCertificate(LPWSTR userName, LPWSTR deviceName, int validityDays) {
  return mmsAdvised() ? m_mms.service->generateLocalCertificate(userName, deviceName, validityDays) : S_FALSE;
}

HRESULT CGSI::startAuthentication(unsigned int user, unsigned int *transaction) {
  return mmsAdvised() ? m_mms.service->startAuthentication(user, transaction) : S_FALSE;
}

HRESULT CGSI::controlAuthentication(unsigned int transaction, LUM_MMS_EAuthCodes code, int parameter) {
  return mmsAdvised() ? m_mms.service->controlAuthentication(transaction, code, parameter) : S_FALSE;
}

HRESULT CGSI::getLanguage(LUM_MMS_ELanguage *language) {
  return mmsAdvised() ? m_mms.service->getLanguage(language) : S_FALSE;
}

CString CGSI::getPreferredUserName(UINT user) {
  LPWSTR name = nullptr;
  // Evaluated from left to right: name is tested last, after the call has had its chance to set
  // it. A successful call that leaves it null also gives an empty text.
  if (m_mms.service == nullptr || FAILED(m_mms.service->getPreferredUserName(user, &name)) || name == nullptr)
    return CString();
  CString text = GSI_narrow(name);
  CoTaskMemFree(name);
  return text;
}

HRESULT CGSI::setLanguage(LUM_MMS_ELanguage language) {
  return mmsAdvised() ? m_mms.service->setLanguage(language) : S_FALSE;
}

HRESULT CGSI::setAppVersion(unsigned short version[4]) {
  return mmsAdvised() ? m_mms.service->setAppVersion(version) : S_FALSE;
}

void CGSI::getMyVCardFileName(CString &fileName) {
  LPWSTR name = nullptr;
  if (m_mms.service == nullptr || FAILED(m_mms.service->getMyVCardFileName(&name)))
    return;
  fileName = GSI_narrow(name);
  CoTaskMemFree(name);
}

bool CGSI::isVCardPresent() {
  char present = 0;
  // Any value but 0 means present here, while isValidCertificatePresent wants exactly 1.
  return m_mms.service != nullptr && m_mms.service->isVCardPresent(&present) == S_OK && present != 0;
}

bool CGSI::createMyVCard(LUM_MMS_TVCardInfo &info) {
  return m_mms.service != nullptr && m_mms.service->createMyVCard(&info) == S_OK;
}

void CGSI::getMyVCardInfo(LUM_MMS_TVCardInfo &info) {
  if (m_mms.service == nullptr)
    return;
  // The service fills a local record, so a failed call cannot leave info half written. The copy is
  // byte for byte, so a pointer inside the record would be shared, not duplicated; sizeof on the
  // reference gives the size of the record, not of a pointer.
  LUM_MMS_TVCardInfo own{};
  if (m_mms.service->getMyVCardInfo(&own) == S_OK)
    std::memcpy(static_cast<void *>(&info), &own, sizeof(info));
}

bool CGSI::importVCard(const CString &path) {
  return m_mms.service != nullptr && m_mms.service->importVCard(GSI_CWideText(path).get()) == S_OK;
}

bool CGSI::exportVCard(const CString &path) {
  return m_mms.service != nullptr && m_mms.service->exportVCard(GSI_CWideText(path).get()) == S_OK;
}

// ---- resource manager ----

int CGSI::getResourceList(LUM_MMS_EResourceType type, LUM_MMS_TSharedResource **resources) {
  if (m_pResourceMgr == nullptr)
    return 0;
  int count = 0;
  // A failed query gives -1, so callers must test for it before using the answer as a length. 0
  // means no resource manager or no resources.
  if (FAILED(m_pResourceMgr->getResourceList(type, &count, resources)))
    return -1;
  return count;
}

bool CGSI::isPeerSharingResourceType(UINT peer, LUM_MMS_EResourceType type) {
  char sharing = 0;
  // A failed query counts as not sharing.
  return m_pResourceMgr != nullptr && SUCCEEDED(m_pResourceMgr->isPeerSharingResourceType(peer, type, &sharing)) &&
         sharing != 0;
}

int CGSI::getPeerResourceList(UINT peer, LUM_MMS_EResourceType type, LUM_MMS_TSharedResource **resources) {
  int count = 0;
  // Unlike in getResourceList, a failure here gives 0, the same as an empty list.
  if (m_pResourceMgr == nullptr || FAILED(m_pResourceMgr->getPeerResourceList(peer, type, &count, resources)))
    return 0;
  return count;
}

unsigned int CGSI::getNewResourceHandle() {
  // Stays 0 without a resource manager, so the caller has to check for 0.
  unsigned int handle = 0;
  if (m_pResourceMgr != nullptr)
    m_pResourceMgr->getNewResourceHandle(&handle);
  return handle;
}

// ---- transaction history ----

void CGSI::getHistoryOptions(int &stickyNotes, int &chat, int &fileTransfer, CString &folder,
                             LUM_MMS_ELogInterval &interval) {
  // Without a logger all five outputs keep the caller's values, so the caller should set defaults
  // first.
  if (m_pTransactionLogger == nullptr)
    return;
  LPWSTR dir = nullptr;
  if (SUCCEEDED(m_pTransactionLogger->getHistoryDir(&dir))) {
    folder = GSI_narrow(dir);
    CoTaskMemFree(dir);
  }
  // Pairs each output with its kind by position: both arrays must keep the same order and length,
  // and the loop bound of 3 must follow them.
  int *flags[] = {&stickyNotes, &chat, &fileTransfer};
  const LUM_MMS_ETransactionType kinds[] = {LUM_MMS_ETransactionType_STICKY_NOTE, LUM_MMS_ETransactionType_CHAT,
                                            LUM_MMS_ETransactionType_FILE_TRANSFER};
  for (int i = 0; i < 3; ++i) {
    char enabled = 0;
    *flags[i] = 1;
    // The result is not tested. enabled starts at 0, so a call that writes nothing reads as
    // logging off, and any other value gives 1. If only chat is enabled, the three outputs end as
    // 0, 1, 0.
    m_pTransactionLogger->isLoggingEnabled(kinds[i], &enabled);
    if (enabled == 0)
      *flags[i] = 0;
  }
  m_pTransactionLogger->getLogInterval(&interval);
}

HRESULT CGSI::setHistoryOptions(char *stickyNotes, char *chat, char *fileTransfer, const CString &folder,
                                LUM_MMS_ELogInterval interval) {
  if (m_pTransactionLogger == nullptr)
    return 0;
  // An empty folder means no change, so the stored folder cannot be cleared this way.
  if (!folder.IsEmpty())
    m_pTransactionLogger->setHistoryDir(GSI_CWideText(folder).get());
  m_pTransactionLogger->enableLogging(LUM_MMS_ETransactionType_STICKY_NOTE, *stickyNotes);
  m_pTransactionLogger->enableLogging(LUM_MMS_ETransactionType_CHAT, *chat);
  m_pTransactionLogger->enableLogging(LUM_MMS_ETransactionType_FILE_TRANSFER, *fileTransfer);
  // Only this last result reaches the caller; those of the calls above are dropped.
  return m_pTransactionLogger->setLogInterval(interval);
}

// ---- certificates and authentication, passed through ----

HRESULT CGSI::getLocalCertificateInfo(LUM_MMS_TCertificateInfo *info) {
  // In these calls the facade tests no argument, so the pointers must be ones that the service
  // accepts.
  return mmsAdvised() ? m_mms.service->getLocalCertificateInfo(info) : S_FALSE;
}

HRESULT CGSI::exportLocalCertificate(LPWSTR fileName) {
  return mmsAdvised() ? m_mms.service->exportLocalCertificate(fileName) : S_FALSE;
}

HRESULT CGSI::compareToInBandCertificate(unsigned int transaction, LPWSTR fileName, char *match) {
  return mmsAdvised() ? m_mms.service->compareToInBandCertificate(transaction, fileName, match) : S_FALSE;
}

HRESULT CGSI::getInBandCertificateInfo(unsigned int transaction, LUM_MMS_TCertificateInfo *info) {
  return mmsAdvised() ? m_mms.service->getInBandCertificateInfo(transaction, info) : S_FALSE;
}

HRESULT CGSI::deriveDynamicFingerprints(unsigned int transaction, unsigned char mine[3], unsigned char peers[3]) {
  return mmsAdvised() ? m_mms.service->deriveDynamicFingerprints(transaction, mine, peers) : S_FALSE;
}

HRESULT CGSI::getTrustedCertificateInfos(int *count, LUM_MMS_TCertificateInfo **infos) {
  return mmsAdvised() ? m_mms.service->getTrustedCertificateInfos(count, infos) : S_FALSE;
}

HRESULT CGSI::removePeerCertificate(LPWSTR uid) {
  return mmsAdvised() ? m_mms.service->removePeerCertificate(uid) : S_FALSE;
}

HRESULT CGSI::getGroupsAndACLs(unsigned int user, int *groupCount, LPWSTR **groups, int *aclCount, LPWSTR **acls) {
  return mmsAdvised() ? m_mms.service->getGroupsAndACLs(user, groupCount, groups, aclCount, acls) : S_FALSE;
}

HRESULT CGSI::removeFromGroupsAndACLs(unsigned int user) {
  return mmsAdvised() ? m_mms.service->removeFromGroupsAndACLs(user) : S_FALSE;
}

// Returns 0 on both paths, so the caller must judge by info, which stays as it was without a
// resource manager.
int CGSI::getPeerResourceInfo(UINT peer, UINT resource, LUM_MMS_TSharedResource *info) {
  if (m_pResourceMgr != nullptr)
    m_pResourceMgr->getPeerResourceInfo(peer, resource, info);
  return 0;
}

// Without a resource manager the list goes nowhere, and the answer is 0 in that case too.
int CGSI::updateResourceList(LUM_MMS_EResourceType type, int count, LUM_MMS_TSharedResource *resources) {
  if (m_pResourceMgr != nullptr)
    m_pResourceMgr->updateResourceList(type, count, resources);
  return 0;
}
