// A facade whose membership calls the test answers and records, in place of the process's
// facade: each call is one line "<method> <values>", and each result comes from a field the
// test sets. The resource manager is a fake of the membership service's one, with one shared
// folder and one shared printer per peer.
#pragma once

#include "CGSI.h"
#include "GSI_Text.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_TACLEntry.h"

#include "com_runtime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace huxtest {

// The text is copied into the returned string within the same expression, so the result stays
// valid after the temporary made by GSI_narrow is gone.
inline std::string narrow(const WCHAR *text) { return static_cast<LPCTSTR>(GSI_narrow(text)); }
// Fills a fixed-size record field. chars counts the terminator and must be at least 1, or chars -
// 1 wraps round. Longer text is cut rather than refused: with chars 4, "Laser" is stored as "Las"
// and a zero. Units after the terminator keep what they held, so callers clear the record first.
inline void copyWide(WCHAR *field, size_t chars, const std::string &text) {
  std::u16string wide = GSI_wide(CString(text.c_str()));
  size_t length = std::min(wide.size(), chars - 1);
  std::memcpy(field, wide.data(), length * sizeof(WCHAR));
  field[length] = 0;
}
// Returns text in memory from CoTaskMemAlloc, because callers of these interfaces release returned
// strings with CoTaskMemFree. The extra unit carries the terminator, so empty text gives a
// one-unit block and not a null pointer.
inline LPWSTR taskString(const std::string &text) {
  std::u16string wide = GSI_wide(CString(text.c_str()));
  auto *copy = static_cast<WCHAR *>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return copy;
}

// Each method plays one service call from the public fields: a test sets them up, runs the code
// under test, then reads calls and the stored state. Some methods leave no line in calls, such as
// getResourceInfo, getLocalPrinters and the drive queries, so a test can't use the log to tell
// whether they were called. Returned lists and strings are fresh CoTaskMemAlloc blocks that pass
// to the caller.
class FakeResourceManager : public LUM_MMS_IResourceMgr {
public:
  // Separate from the facade's own list, so the order of calls between the two objects can't be
  // read from them.
  std::vector<std::string> calls;
  HRESULT infoResult = S_OK, connectResult = S_OK, connectedResult = S_OK;
  // Shared by request and connectToResource and advanced only when a call succeeds, so successful
  // calls get 500, 501, 502 without gaps.
  unsigned int nextTransaction = 500;
  std::string localPath = "/tmp";

  // IUnknown: the test owns the object.
  STDMETHOD(QueryInterface)(REFIID, void **object) override {
    *object = this;
    // Any interface id is answered with this same object, and no reference is counted.
    return S_OK;
  }
  // The counts are constants and Release never deletes, so the object may live on the stack or in
  // a fixture and must outlive the code that uses it.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }

  // The local user's shares as the service lists them (records read by handle), and the
  // answers of the requests: each call takes the next scripted result (S_OK when none is left)
  // and returns the next transaction handle.
  std::vector<LUM_MMS_TSharedResource> shares;
  std::vector<HRESULT> requestResults;
  HRESULT listResult = S_OK;
  std::string driveNames = "F: G: H:", nextDrive = "G:";
  std::vector<std::string> namesInUse;
  // Adds a record to what getResourceInfo and getResourceList return. The reference lets a test
  // change more fields, but it points into the vector: use it before the next share call, which
  // may move the records.
  LUM_MMS_TSharedResource &share(unsigned int handle, LUM_MMS_ENetworkShareType type, const std::string &name,
                                 const std::string &url, bool removable = true) {
    LUM_MMS_TSharedResource record;
    // Clears the whole record, so fields not set below read as zero and the copied bytes are the
    // same from run to run.
    std::memset(&record, 0, sizeof record);
    record.hResource = handle;
    record.eType = LUM_MMS_EResourceType_NETWORK_SHARE;
    record.eShareType = type;
    copyWide(record.wszDisplayName, LUM_MMS_RESOURCE_NAME_MAX + 1, name);
    copyWide(record.wszURL, LUM_MMS_RESOURCE_URL_MAX + 1, url);
    copyWide(record.wszDefaultDrive, LUM_MMS_RESOURCE_DRIVE_MAX + 1, "F:");
    record.bEnabled = 1;
    record.bCanBeRemoved = removable ? 1 : 0;
    shares.push_back(record);
    return shares.back();
  }
  // Searches by handle and returns the first match, so a second record with the same handle would
  // never be seen here. When nothing matches, info is left untouched.
  STDMETHOD(getResourceInfo)(unsigned int resource, LUM_MMS_TSharedResource *info) override {
    for (const LUM_MMS_TSharedResource &record : shares)
      if (record.hResource == resource) {
        *info = record;
        return S_OK;
      }
    // The service's error number is placed in the low bits of a failing HRESULT: 0x80040000 has
    // the severity bit set, so FAILED is true and callers can still compare the exact code.
    return HRESULT(0x80040000u | LUM_MMS_ERR_NO_RESOURCE);
  }
  // Doesn't look in shares: the answer depends on the handle alone, 1 being the folder and any
  // other value the printer. The peer is only recorded. The call is logged before infoResult is
  // checked, so failed attempts appear in calls too.
  STDMETHOD(getPeerResourceInfo)(unsigned int peer, unsigned int resource, LUM_MMS_TSharedResource *info) override {
    calls.push_back("getPeerResourceInfo " + std::to_string(peer) + " " + std::to_string(resource));
    if (FAILED(infoResult))
      return infoResult;
    *info = {};
    info->hResource = resource;
    // The printer's name holds a caret and spaces, so a test can see how such characters come
    // through to the user.
    copyWide(info->wszDisplayName, LUM_MMS_RESOURCE_NAME_MAX + 1, resource == 1 ? "Documents" : "Laser ^B Printer");
    return S_OK;
  }
  STDMETHOD(getConnectedResourceInfo)(unsigned int peer, unsigned int resource,
                                      LUM_MMS_TConnectedResource *info) override {
    calls.push_back("getConnectedResourceInfo " + std::to_string(peer) + " " + std::to_string(resource));
    if (FAILED(connectedResult))
      return connectedResult;
    *info = {};
    info->hPeer = peer;
    info->hResource = resource;
    // localPath is cut to LUM_MMS_RESOURCE_DRIVE_MAX characters, so a longer path set by a test
    // would come back shortened.
    copyWide(info->wszDrive, LUM_MMS_RESOURCE_DRIVE_MAX + 1, localPath);
    return S_OK;
  }
  // The type is logged but doesn't filter: every record in shares is returned. The outputs are
  // cleared first, so a failing listResult or an empty list leaves a count of 0 and a null
  // pointer.
  STDMETHOD(getResourceList)(LUM_MMS_EResourceType type, int *count, LUM_MMS_TSharedResource **list) override {
    calls.push_back("getResourceList " + std::to_string(int(type)));
    *count = 0;
    *list = nullptr;
    if (FAILED(listResult))
      return listResult;
    if (!shares.empty()) {
      *list = static_cast<LUM_MMS_TSharedResource *>(CoTaskMemAlloc(shares.size() * sizeof(LUM_MMS_TSharedResource)));
      // The records are copied as raw bytes into one block, which the caller frees with a single
      // CoTaskMemFree. Later changes to shares don't reach a list already handed out.
      std::memcpy(*list, shares.data(), shares.size() * sizeof(LUM_MMS_TSharedResource));
      *count = int(shares.size());
    }
    return S_OK;
  }
  // Common path of the share, unshare and modify calls. It logs the call, takes the front of
  // requestResults, and gives out a transaction only on success. With requestResults holding one
  // E_FAIL, the first call fails and leaves *transaction alone, and the second returns S_OK with
  // 500. The shares vector isn't changed, so a test that wants the list to reflect a request must
  // edit it.
  HRESULT request(const std::string &call, unsigned int *transaction) {
    calls.push_back(call);
    HRESULT result = S_OK;
    if (!requestResults.empty()) {
      result = requestResults.front();
      requestResults.erase(requestResults.begin());
    }
    if (SUCCEEDED(result))
      *transaction = nextTransaction++;
    return result;
  }
  STDMETHOD(updateResourceList)(LUM_MMS_EResourceType, int, LUM_MMS_TSharedResource *) override { return E_NOTIMPL; }
  // The values are joined with "|" because names and paths may contain spaces.
  STDMETHOD(shareFolder)(LPWSTR name, LPWSTR path, LUM_MMS_EResourcePermissions permissions, LPWSTR drive,
                         unsigned int *transaction) override {
    return request("shareFolder " + narrow(name) + "|" + narrow(path) + "|" + std::to_string(int(permissions)) + "|" +
                       narrow(drive),
                   transaction);
  }
  STDMETHOD(sharePrinter)(LPWSTR name, LPWSTR printer, unsigned int *transaction) override {
    return request("sharePrinter " + narrow(name) + "|" + narrow(printer), transaction);
  }
  // The flag is set to 0 even when the scripted result is a failure. On success the caller has a
  // transaction to follow, not a finished removal.
  STDMETHOD(unshareResource)(unsigned int resource, char *unshared, unsigned int *transaction) override {
    *unshared = 0;
    return request("unshareResource " + std::to_string(resource), transaction);
  }
  STDMETHOD(modifySharedFolder)(unsigned int resource, LUM_MMS_EResourcePermissions permissions, LPWSTR drive,
                                unsigned int *transaction) override {
    return request("modifySharedFolder " + std::to_string(resource) + "|" + std::to_string(int(permissions)) + "|" +
                       narrow(drive),
                   transaction);
  }
  // The access setting of the shared folders and printers: the flag and the list as stored, the
  // answers of each call, and the entries of every write as they came (bytes and all).
  char everyone = 0;
  std::vector<LUM_MMS_TACLEntry> acl;
  HRESULT getEveryoneResult = S_OK, getAclResult = S_OK, setEveryoneResult = S_OK, setAclResult = S_OK;
  std::vector<std::vector<LUM_MMS_TACLEntry>> aclWrites;
  STDMETHOD(getCfsShareWithEveryone)(char *value) override {
    calls.push_back("getCfsShareWithEveryone");
    if (FAILED(getEveryoneResult))
      return getEveryoneResult;
    *value = everyone;
    return S_OK;
  }
  // The stored flag changes only on success, so after a failing setEveryoneResult the getter still
  // returns the old value.
  STDMETHOD(setCfsShareWithEveryone)(char value) override {
    calls.push_back("setCfsShareWithEveryone " + std::to_string(int(value)));
    if (FAILED(setEveryoneResult))
      return setEveryoneResult;
    everyone = value;
    return S_OK;
  }
  STDMETHOD(getCfsAcl)(int *count, LUM_MMS_TACLEntry **entries) override {
    calls.push_back("getCfsAcl");
    *count = 0;
    *entries = nullptr;
    if (FAILED(getAclResult))
      return getAclResult;
    if (!acl.empty()) {
      *entries = static_cast<LUM_MMS_TACLEntry *>(CoTaskMemAlloc(acl.size() * sizeof(LUM_MMS_TACLEntry)));
      std::memcpy(*entries, acl.data(), acl.size() * sizeof(LUM_MMS_TACLEntry));
      *count = int(acl.size());
    }
    return S_OK;
  }
  // A write is kept in aclWrites before its result is decided, so refused writes can be checked
  // too, while acl changes only on success. A null pointer is marked in the log: count 0 with no
  // entries gives "setCfsAcl 0 none".
  STDMETHOD(setCfsAcl)(int count, LUM_MMS_TACLEntry *entries) override {
    calls.push_back("setCfsAcl " + std::to_string(count) + (entries == nullptr ? " none" : ""));
    // A null pointer or a count of zero or less gives an empty range, so nothing is read through
    // entries and an empty write is still recorded.
    aclWrites.emplace_back(entries, entries + (entries != nullptr && count > 0 ? count : 0));
    if (FAILED(setAclResult))
      return setAclResult;
    acl = aclWrites.back();
    return S_OK;
  }
  // The local printers in the service's order.
  std::vector<LUM_MMS_TPrinterInfo> printers;
  // An empty systemShare means the printer isn't shared by the system, so bShared follows from it.
  // sharedHere is independent, and a printer may have either, both or neither. Nothing stops a
  // test from marking several printers as default.
  void printer(const std::string &name, const std::string &systemShare = "", bool sharedHere = false,
               bool isDefault = false) {
    LUM_MMS_TPrinterInfo info;
    std::memset(&info, 0, sizeof info);
    copyWide(info.wszPrinterName, LUM_MMS_RESOURCE_NAME_MAX + 1, name);
    info.bShared = systemShare.empty() ? 0 : 1;
    copyWide(info.wszShareName, LUM_MMS_RESOURCE_NAME_MAX + 1, systemShare);
    info.bSharedToMarvane = sharedHere ? 1 : 0;
    info.bIsDefault = isDefault ? 1 : 0;
    printers.push_back(info);
  }
  STDMETHOD(getLocalPrinters)(int *count, LUM_MMS_TPrinterInfo **list) override {
    *count = 0;
    *list = nullptr;
    if (!printers.empty()) {
      *list = static_cast<LUM_MMS_TPrinterInfo *>(CoTaskMemAlloc(printers.size() * sizeof(LUM_MMS_TPrinterInfo)));
      std::memcpy(*list, printers.data(), printers.size() * sizeof(LUM_MMS_TPrinterInfo));
      *count = int(printers.size());
    }
    return S_OK;
  }
  // This and the other calls that return E_NOTIMPL leave their outputs untouched and aren't
  // logged.
  STDMETHOD(getPeerResourceList)(unsigned int, LUM_MMS_EResourceType, int *, LUM_MMS_TSharedResource **) override {
    return E_NOTIMPL;
  }
  STDMETHOD(getPeerNetShareList)(unsigned int, LUM_MMS_ENetworkShareType, int *, LUM_MMS_TSharedResource **) override {
    return E_NOTIMPL;
  }
  STDMETHOD(isPeerSharingResourceType)(unsigned int, LUM_MMS_EResourceType, char *) override { return E_NOTIMPL; }
  STDMETHOD(isPeerSharingNetshareType)(unsigned int, LUM_MMS_ENetworkShareType, char *) override { return E_NOTIMPL; }
  STDMETHOD(addListener)(LUM_MMS_IResourceMgrListener *) override { return E_NOTIMPL; }
  STDMETHOD(removeListener)(LUM_MMS_IResourceMgrListener *) override { return E_NOTIMPL; }
  STDMETHOD(getNewResourceHandle)(unsigned int *) override { return E_NOTIMPL; }
  // A successful call reports "not connected yet" with a transaction. The outcome is taken from
  // connectResult, not from the requestResults queue, so a test can script the two separately.
  STDMETHOD(connectToResource)(unsigned int peer, unsigned int resource, char *connected,
                               unsigned int *transaction) override {
    calls.push_back("connectToResource " + std::to_string(peer) + " " + std::to_string(resource));
    if (FAILED(connectResult))
      return connectResult;
    *connected = 0;
    *transaction = nextTransaction++;
    return S_OK;
  }
  STDMETHOD(notifyShuttingDown)() override { return S_OK; }
  STDMETHOD(isFolderSharingEnabled)(char *) override { return E_NOTIMPL; }
  STDMETHOD(isPrinterSharingEnabled)(char *) override { return E_NOTIMPL; }
  STDMETHOD(getDriveNames)(LPWSTR *names) override {
    *names = taskString(driveNames);
    return S_OK;
  }
  STDMETHOD(getNextDriveMapping)(LPWSTR *mapping) override {
    *mapping = taskString(nextDrive);
    return S_OK;
  }
  // Only the name decides, by exact, case-sensitive comparison with namesInUse. The path is just
  // logged.
  STDMETHOD(checkNetShareNameInUse)(LPWSTR name, LPWSTR path, char *inUse) override {
    calls.push_back("checkNetShareNameInUse " + narrow(name) + "|" + narrow(path));
    *inUse = std::find(namesInUse.begin(), namesInUse.end(), narrow(name)) != namesInUse.end() ? 1 : 0;
    return S_OK;
  }
};

// Stands in for the CGSI singleton once install has run. Tests set the result fields and maps,
// then check calls. Lookups such as getRemoteUserInfo, getPreferredUserName and getHUidFromUid
// aren't logged, nor are getLanguage and getLocalCertificateInfo.
class FakeFacade : public CGSI {
public:
  std::vector<std::string> calls;
  bool security = true;
  HRESULT startResult = S_OK, controlResult = S_OK, inBandResult = S_OK, localResult = S_OK, exportResult = S_OK,
          generateResult = S_OK, trustedResult = S_OK, removeResult = S_OK, huidResult = S_OK, groupsResult = S_OK;
  // Not advanced by startAuthentication, so each start returns 70 until the test sets another
  // value.
  unsigned int nextTransaction = 70;
  unsigned char mine[3] = {0, 1, 2}, peers[3] = {61, 62, 63};
  LUM_MMS_ELanguage language = LUM_MMS_ELanguage_ENGLISH;
  char match = 0;
  std::map<std::string, unsigned int> huids; // certificate UID -> user handle
  std::vector<std::string> groups, acls, trusted;
  std::map<UINT, std::string> preferredNames;
  // Null until a test supplies a manager. The facade only passes the pointer on and never deletes
  // it.
  LUM_MMS_IResourceMgr *resources = nullptr;
  std::map<UINT, LUM_MMS_TUserInfo> members;

  // A peer's member record as the membership service keeps it.
  LUM_MMS_TUserInfo &member(UINT user, const std::string &name, LUM_MMS_EUserStatus status,
                            LUM_MMS_ESecurityStatuses security) {
    LUM_MMS_TUserInfo &info = members[user];
    info = {};
    info.nId = user;
    info.eStatus = status;
    info.eSecurityStatus = security;
    copyWide(info.wszFriendlyName, LUM_MMS_NAME_CHARS, name);
    copyWide(info.wszCertificateName, LUM_MMS_NAME_CHARS, name + " Cert");
    return info;
  }

  // Puts a new fake in the facade's place; the engine and managers find it through getInstance.
  static FakeFacade *install() {
    auto *fake = new FakeFacade();
    // Has to happen before the code under test asks for the instance, or that code would reach the
    // earlier facade. The returned pointer is for scripting and reading the fake.
    replaceInstance(fake);
    return fake;
  }

  LUM_MMS_IResourceMgr *getResourceManager() const override { return resources; }
  // For an unknown user it returns false and info keeps its old contents.
  bool getRemoteUserInfo(UINT &user, LUM_MMS_TUserInfo &info) override {
    auto found = members.find(user);
    if (found == members.end())
      return false;
    info = found->second;
    return true;
  }
  // A user with no entry gets an empty string.
  CString getPreferredUserName(UINT user) override {
    auto found = preferredNames.find(user);
    return found == preferredNames.end() ? CString() : CString(found->second.c_str());
  }
  bool isSecurityInstalled() override { return security; }
  void respondToChatInvitation(UINT &session, LUM_CHS_EChatResponses response) override {
    calls.push_back("respondToChatInvitation " + std::to_string(session) + " " + std::to_string(int(response)));
  }
  // The flag is written as a number, so the line reads "deactivateMMS 1" or "deactivateMMS 0".
  void deactivateMMS(bool notify) override { calls.push_back("deactivateMMS " + std::to_string(notify)); }
  void reactivateMMS() override { calls.push_back("reactivateMMS"); }
  // The transaction is written even when startResult is a failure, so the caller has to go by the
  // result.
  HRESULT startAuthentication(unsigned int user, unsigned int *transaction) override {
    calls.push_back("startAuthentication " + std::to_string(user));
    *transaction = nextTransaction;
    return startResult;
  }
  HRESULT controlAuthentication(unsigned int transaction, LUM_MMS_EAuthCodes code, int parameter) override {
    calls.push_back("controlAuthentication " + std::to_string(transaction) + " " + std::to_string(int(code)) + " " +
                    std::to_string(parameter));
    return controlResult;
  }
  HRESULT getInBandCertificateInfo(unsigned int transaction, LUM_MMS_TCertificateInfo *info) override {
    calls.push_back("getInBandCertificateInfo " + std::to_string(transaction));
    *info = {};
    copyWide(info->m_szUserName, LUM_MMS_CERTIFICATE_CHARS, "Peer Cert");
    return inBandResult;
  }
  // Copies exactly three bytes to each side. The two default sets share no value, so a mix-up of
  // own and peer shows in a test.
  HRESULT deriveDynamicFingerprints(unsigned int transaction, unsigned char own[3], unsigned char other[3]) override {
    calls.push_back("deriveDynamicFingerprints " + std::to_string(transaction));
    std::memcpy(own, mine, 3);
    std::memcpy(other, peers, 3);
    return S_OK;
  }
  HRESULT getLanguage(LUM_MMS_ELanguage *value) override {
    *value = language;
    return S_OK;
  }
  HRESULT getLocalCertificateInfo(LUM_MMS_TCertificateInfo *info) override {
    *info = {};
    copyWide(info->m_szUserName, LUM_MMS_CERTIFICATE_CHARS, "Anna");
    copyWide(info->m_szDeviceName, LUM_MMS_CERTIFICATE_CHARS, "desk");
    // Gives sixteen distinct bytes with doubled hex digits: 0 is 00, 1 is 11 (17), and 15 is FF
    // (255), the largest that fits. A wrong order or a lost leading zero is easy to spot in the
    // formatted fingerprint.
    for (int i = 0; i < 16; ++i)
      info->m_aFingerprint[i] = static_cast<unsigned char>(i * 17);
    info->m_tExpiryDate.wYear = 2027;
    info->m_tExpiryDate.wMonth = 3;
    info->m_tExpiryDate.wDay = 9;
    // The record is filled whatever the result, so a failing localResult comes with complete data
    // that the caller should ignore.
    return localResult;
  }
  HRESULT exportLocalCertificate(LPWSTR path) override {
    calls.push_back("exportLocalCertificate " + narrow(path));
    return exportResult;
  }
  HRESULT generateLocalCertificate(LPWSTR user, LPWSTR device, int days) override {
    calls.push_back("generateLocalCertificate " + narrow(user) + " " + narrow(device) + " " + std::to_string(days));
    return generateResult;
  }
  HRESULT compareToInBandCertificate(unsigned int transaction, LPWSTR path, char *matched) override {
    calls.push_back("compareToInBandCertificate " + std::to_string(transaction) + " " + narrow(path));
    *matched = match;
    return S_OK;
  }
  // Each entry carries only its UID, with the other fields zero. On failure the outputs aren't
  // touched. The block has room for one more entry than needed, so an empty list still asks for a
  // non-zero size, with a count of 0.
  HRESULT getTrustedCertificateInfos(int *count, LUM_MMS_TCertificateInfo **infos) override {
    calls.push_back("getTrustedCertificateInfos");
    if (FAILED(trustedResult))
      return trustedResult;
    *count = int(trusted.size());
    *infos = static_cast<LUM_MMS_TCertificateInfo *>(CoTaskMemAlloc(sizeof(LUM_MMS_TCertificateInfo) * (trusted.size() + 1)));
    for (size_t i = 0; i < trusted.size(); ++i) {
      (*infos)[i] = {};
      copyWide((*infos)[i].m_szUID, LUM_MMS_CERTIFICATE_CHARS, trusted[i]);
    }
    return S_OK;
  }
  HRESULT removePeerCertificate(LPWSTR uid) override {
    calls.push_back("removePeerCertificate " + narrow(uid));
    return removeResult;
  }
  // A UID missing from huids fails like a scripted failure. Any failing huidResult is returned as
  // E_FAIL, so its exact code doesn't reach the caller.
  HRESULT getHUidFromUid(LPWSTR uid, unsigned int *huid) override {
    auto found = huids.find(narrow(uid));
    if (FAILED(huidResult) || found == huids.end())
      return E_FAIL;
    *huid = found->second;
    return S_OK;
  }
  // The same two lists are returned for every user. On failure the four outputs keep their old
  // values.
  HRESULT getGroupsAndACLs(unsigned int user, int *groupCount, LPWSTR **groupNames, int *aclCount,
                           LPWSTR **aclNames) override {
    calls.push_back("getGroupsAndACLs " + std::to_string(user));
    if (FAILED(groupsResult))
      return groupsResult;
    *groupCount = int(groups.size());
    *aclCount = int(acls.size());
    *groupNames = names(groups);
    *aclNames = names(acls);
    return S_OK;
  }
  HRESULT removeFromGroupsAndACLs(unsigned int user) override {
    calls.push_back("removeFromGroupsAndACLs " + std::to_string(user));
    return S_OK;
  }

private:
  // Builds an array whose strings are separate allocations: the caller frees each string and then
  // the array. An empty list gives null, to be read together with its count of 0.
  static LPWSTR *names(const std::vector<std::string> &list) {
    if (list.empty())
      return nullptr;
    auto *array = static_cast<LPWSTR *>(CoTaskMemAlloc(sizeof(LPWSTR) * list.size()));
    for (size_t i = 0; i < list.size(); ++i)
      array[i] = taskString(list[i]);
    return array;
  }
};

} // namespace huxtest
