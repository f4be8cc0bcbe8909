// Every method of the eight service interfaces and the resource manager, answered E_NOTIMPL
// and recorded as "<service> <method>": the base of the recording fakes (CeFakeServices.cpp),
// which answer the methods the client's frame calls. Kept in the interfaces' order.
#pragma once

#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "NEB_DBG_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "NEB_VREN_IVREN.h"

#include <string>

// The fakes' record of calls (CeFakeServices.cpp).
void ceFakeRecord(const std::string &call);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Stands in for the whole membership interface so that a fake deriving from it writes out just the
// methods it needs to answer. A call that no derived class overrides lands here, passes its own
// name to stub, is logged through ceFakeRecord and fails. The arguments are neither read nor
// written, which is why unused-parameter warnings are off around these classes. The methods are
// marked override, so a signature that drifts from the interface stops the build instead of
// quietly adding a new function. QueryInterface, AddRef and Release are not defined here; they and
// the object's lifetime are left to the derived class.
class CeStub_LUM_MMS_IService : public LUM_MMS_IService {
public:
  // Leaves *ppResourceMgr as the caller set it. A fake that hands out a resource manager has to
  // override this, and by COM's rules must add a reference to the pointer it returns, since the
  // caller will release it.
  STDMETHODIMP getResourceMgr(LUM_MMS_IResourceMgr **ppResourceMgr) override { return stub("getResourceMgr"); }
  STDMETHODIMP getUserInfo(LUM_MMS_TUserInfo *pUserInfo) override { return stub("getUserInfo"); }
  // The setters store nothing: after setUserFriendlyName a getUserInfo still fails and fills in
  // nothing. A fake whose getters should reflect earlier setters needs its own state and overrides
  // for both sides.
  STDMETHODIMP setUserFriendlyName(LPWSTR pName) override { return stub("setUserFriendlyName"); }
  STDMETHODIMP setNotesUserName(LPWSTR pName) override { return stub("setNotesUserName"); }
  STDMETHODIMP setUserEmailAddr(LPWSTR pAddress) override { return stub("setUserEmailAddr"); }
  STDMETHODIMP setUserPhoneNum(LPWSTR pNumber) override { return stub("setUserPhoneNum"); }
  STDMETHODIMP setUserEmailAvailability(char bAvailable) override { return stub("setUserEmailAvailability"); }
  STDMETHODIMP setPrinterSharingEnabled(char bEnabled) override { return stub("setPrinterSharingEnabled"); }
  STDMETHODIMP setCalendarSharingEnabled(char bEnabled) override { return stub("setCalendarSharingEnabled"); }
  STDMETHODIMP setUserAttribute(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR pAttributeValue) override { return stub("setUserAttribute"); }
  STDMETHODIMP getUserAttribute(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR *ppAttributeValue) override { return stub("getUserAttribute"); }
  STDMETHODIMP getRemoteUserAttribute(unsigned int hUser, LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR *ppAttributeValue) override { return stub("getRemoteUserAttribute"); }
  // The control's remoteUser and remoteUserKnown have no effect on this body; they matter only to
  // an override that reads them.
  STDMETHODIMP getRemoteUserInfo(unsigned int userId, LUM_MMS_TUserInfo *pUserInfo) override { return stub("getRemoteUserInfo"); }
  STDMETHODIMP isUserDND(char *pDND) override { return stub("isUserDND"); }
  // setUserDND(1) and setUserDND(0) both log "MMS setUserDND", so the log shows that the flag was
  // set but not to what. A test that cares about the value needs an override that logs the
  // argument.
  STDMETHODIMP setUserDND(char bDND) override { return stub("setUserDND"); }
  STDMETHODIMP setUserAway(char bAway) override { return stub("setUserAway"); }
  STDMETHODIMP setUserIdle(char bIdle) override { return stub("setUserIdle"); }
  STDMETHODIMP createGroup(LPWSTR pwszGroupName) override { return stub("createGroup"); }
  STDMETHODIMP deleteGroup(LPWSTR pwszGroupName) override { return stub("deleteGroup"); }
  STDMETHODIMP addMember(LPWSTR pwszGroupName, unsigned int nMemberId) override { return stub("addMember"); }
  STDMETHODIMP deleteMember(LPWSTR pwszGroupName, unsigned int nMemberId) override { return stub("deleteMember"); }
  STDMETHODIMP modifyGroupName(LPWSTR pwszOldName, LPWSTR pwszNewName) override { return stub("modifyGroupName"); }
  STDMETHODIMP refresh() override { return stub("refresh"); }
  // Neither the count nor the array pointer is written. Callers must check the result before
  // looping to *pSize or freeing *ppGroupInfo, as both still hold whatever they held before the
  // call.
  STDMETHODIMP listGroups(int *pSize, LPWSTR **ppGroupInfo) override { return stub("listGroups"); }
  STDMETHODIMP listMembers(LPWSTR pwszGroupName, int *pSize, unsigned int **ppMemberList) override { return stub("listMembers"); }
  // Logged as "MMS activateNetworking", which begins with the text of the activate entry, "MMS
  // activate". Looking for a call in the log therefore needs a comparison of the whole string, not
  // of its start.
  STDMETHODIMP activateNetworking() override { return stub("activateNetworking"); }
  // Fails with E_NOTIMPL whatever activateResult says in the control; a scripted activation, even
  // one that should succeed, needs an override that returns that field.
  STDMETHODIMP activate() override { return stub("activate"); }
  STDMETHODIMP deactivate() override { return stub("deactivate"); }
  STDMETHODIMP listUsersWithoutInfo(LPWSTR *ppText) override { return stub("listUsersWithoutInfo"); }
  STDMETHODIMP listUserInfos(LPWSTR *ppText) override { return stub("listUserInfos"); }
  STDMETHODIMP commitMemberChanges() override { return stub("commitMemberChanges"); }
  STDMETHODIMP listUserInfo(unsigned int hUID, LPWSTR *ppText) override { return stub("listUserInfo"); }
  STDMETHODIMP getEnableSharedFiles(char *pEnabled) override { return stub("getEnableSharedFiles"); }
  STDMETHODIMP setEnableSharedFiles(char bEnabled) override { return stub("setEnableSharedFiles"); }
  STDMETHODIMP setEnableSharedInternet(char bShared) override { return stub("setEnableSharedInternet"); }
  STDMETHODIMP getHUidFromUid(LPWSTR pUid, unsigned int *pHUid) override { return stub("getHUidFromUid"); }
  STDMETHODIMP getUidFromHUid(unsigned int hUID, LPWSTR *ppUid) override { return stub("getUidFromHUid"); }
  STDMETHODIMP getNetworkList(int *pSize, LPWSTR **ppNetworks) override { return stub("getNetworkList"); }
  STDMETHODIMP getMaxNetworks(int *pNumNetworks) override { return stub("getMaxNetworks"); }
  STDMETHODIMP getMaxNetworkNameLength(int *pNetworkNameLength) override { return stub("getMaxNetworkNameLength"); }
  STDMETHODIMP setCurrentNetwork(LPWSTR pNetworkName) override { return stub("setCurrentNetwork"); }
  // This is the answer the control means by an empty currentRoom: E_NOTIMPL with *pNetworkName
  // untouched. An override that serves a room name can fall back to this method by calling it
  // explicitly through the base class, which also logs the call, so the override must not log it a
  // second time.
  STDMETHODIMP getCurrentNetwork(LPWSTR *pNetworkName) override { return stub("getCurrentNetwork"); }
  STDMETHODIMP renameNetwork(LPWSTR pOldNetworkName, LPWSTR pNewNetworkName) override { return stub("renameNetwork"); }
  STDMETHODIMP removeNetwork(LPWSTR pNetworkName) override { return stub("removeNetwork"); }
  STDMETHODIMP setPublicStatus(LUM_MMS_EPublicStatus eStatus) override { return stub("setPublicStatus"); }
  STDMETHODIMP getPublicStatus(LUM_MMS_EPublicStatus *pStatus) override { return stub("getPublicStatus"); }
  STDMETHODIMP getNetworkInvitationTimeout(int *nTimeoutSeconds) override { return stub("getNetworkInvitationTimeout"); }
  STDMETHODIMP setNetworkInvitationTimeout(int nTimeoutSeconds) override { return stub("setNetworkInvitationTimeout"); }
  // No invitation handle is produced, so *hInvitation stays as it was and there is nothing valid
  // to pass on to controlNetworkInvitation. To exercise that pair, a fake has to override at least
  // this one with a handle of its own.
  STDMETHODIMP inviteToNetwork(unsigned int hUID, LPWSTR pNetworkName, unsigned int *hInvitation) override { return stub("inviteToNetwork"); }
  STDMETHODIMP controlNetworkInvitation(unsigned int hUID, unsigned int hInvitation, LUM_MMS_ENetworkCodes eCode) override { return stub("controlNetworkInvitation"); }
  STDMETHODIMP createACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("createACL"); }
  STDMETHODIMP setACLContents(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("setACLContents"); }
  STDMETHODIMP getACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int *nEntries, LUM_MMS_TACLEntry **pEntries) override { return stub("getACL"); }
  STDMETHODIMP checkUserInACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, unsigned int hUID, char *bUserInACL) override { return stub("checkUserInACL"); }
  STDMETHODIMP doesACLExist(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, char *bACLExists) override { return stub("doesACLExist"); }
  STDMETHODIMP deleteACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName) override { return stub("deleteACL"); }
  STDMETHODIMP isSecurityInstalled(char *pSecurityInstalled) override { return stub("isSecurityInstalled"); }
  STDMETHODIMP isHighSecurityEnabled(char *pSecurityEnabled) override { return stub("isHighSecurityEnabled"); }
  STDMETHODIMP setHighSecurityEnabled(char bSecurityEnabled) override { return stub("setHighSecurityEnabled"); }
  STDMETHODIMP isValidCertificatePresent(char *pValidCertificatePresent) override { return stub("isValidCertificatePresent"); }
  STDMETHODIMP generateLocalCertificate(LPWSTR wszUserName, LPWSTR wszDeviceName, int nValidityPeriodInDays) override { return stub("generateLocalCertificate"); }
  STDMETHODIMP getLocalCertificateInfo(LUM_MMS_TCertificateInfo *pCertificateInfo) override { return stub("getLocalCertificateInfo"); }
  STDMETHODIMP exportLocalCertificate(LPWSTR wszFileName) override { return stub("exportLocalCertificate"); }
  STDMETHODIMP setAuthenticationTimeout(int nAuthTimeout) override { return stub("setAuthenticationTimeout"); }
  STDMETHODIMP getAuthenticationTimeout(int *nTimeoutSeconds) override { return stub("getAuthenticationTimeout"); }
  STDMETHODIMP startAuthentication(unsigned int hUID, unsigned int *pTransactionHandle) override { return stub("startAuthentication"); }
  // Neither eControlCode nor nParam is logged, so calls that steer the same transaction in
  // different ways look alike in the record.
  STDMETHODIMP controlAuthentication(unsigned int hTransaction, LUM_MMS_EAuthCodes eControlCode, int nParam) override { return stub("controlAuthentication"); }
  STDMETHODIMP compareToInBandCertificate(unsigned int hAuthTransaction, LPWSTR wszFileName, char *pCertificatesMatch) override { return stub("compareToInBandCertificate"); }
  STDMETHODIMP getInBandCertificateInfo(unsigned int hAuthTransaction, LUM_MMS_TCertificateInfo *pCertificateInfo) override { return stub("getInBandCertificateInfo"); }
  // The [3] on both parameters is not enforced by the compiler: they are plain unsigned char
  // pointers, and an override that fills them must itself keep to three bytes each. The same holds
  // for the extents of aVersion[4] and aAddress[20] below.
  STDMETHODIMP deriveDynamicFingerprints(unsigned int hAuthTransaction, unsigned char aMyFingerprint[3], unsigned char aPeersFingerprint[3]) override { return stub("deriveDynamicFingerprints"); }
  STDMETHODIMP getGroupsAndACLs(unsigned int hUID, int *nGroups, LPWSTR **pppGroups, int *nACLs, LPWSTR **pppACLs) override { return stub("getGroupsAndACLs"); }
  STDMETHODIMP setPeersAuthenticationsTrusted(unsigned int hUID, char bTrusted) override { return stub("setPeersAuthenticationsTrusted"); }
  STDMETHODIMP getTrustedCertificateInfos(int *pCertificateCount, LUM_MMS_TCertificateInfo **ppCertificateInfos) override { return stub("getTrustedCertificateInfos"); }
  STDMETHODIMP removePeerCertificate(LPWSTR szUID) override { return stub("removePeerCertificate"); }
  STDMETHODIMP reactivate() override { return stub("reactivate"); }
  STDMETHODIMP removeFromGroupsAndACLs(unsigned int hUID) override { return stub("removeFromGroupsAndACLs"); }
  STDMETHODIMP getLanguage(LUM_MMS_ELanguage *pLanguage) override { return stub("getLanguage"); }
  STDMETHODIMP setLanguage(LUM_MMS_ELanguage eLanguage) override { return stub("setLanguage"); }
  STDMETHODIMP setAppVersion(unsigned short aVersion[4]) override { return stub("setAppVersion"); }
  // The address goes into a caller's buffer of short, unlike the LPWSTR * outputs elsewhere.
  // Nothing is written here, not even a terminator; a caller that prints the buffer after the
  // failure prints its former contents.
  STDMETHODIMP getIPAddress(short aAddress[20]) override { return stub("getIPAddress"); }
  STDMETHODIMP setNetMeetingInstalled(char bInstalled) override { return stub("setNetMeetingInstalled"); }
  STDMETHODIMP isNetMeetingInstalled(char *pInstalled) override { return stub("isNetMeetingInstalled"); }
  STDMETHODIMP getMyVCardInfo(LUM_MMS_TVCardInfo *pMyInfo) override { return stub("getMyVCardInfo"); }
  STDMETHODIMP createMyVCard(LUM_MMS_TVCardInfo *pMyInfo) override { return stub("createMyVCard"); }
  // The control's vCardPresent defaults to 1, yet this body reports neither presence nor absence;
  // an override has to copy the field into *pVCardPresent and return S_OK.
  STDMETHODIMP isVCardPresent(char *pVCardPresent) override { return stub("isVCardPresent"); }
  STDMETHODIMP importVCard(LPWSTR pSource) override { return stub("importVCard"); }
  STDMETHODIMP exportVCard(LPWSTR pDestination) override { return stub("exportVCard"); }
  STDMETHODIMP getMyVCardFileName(LPWSTR *ppwszFileName) override { return stub("getMyVCardFileName"); }
  STDMETHODIMP isFirstTimeRun(char *pFirstTime) override { return stub("isFirstTimeRun"); }
  STDMETHODIMP addPeer(short *pAddress) override { return stub("addPeer"); }
  STDMETHODIMP getOnlineUsers(int *pCount, unsigned int **ppHandles) override { return stub("getOnlineUsers"); }
  STDMETHODIMP setRemoteConnectEnabled(char bEnabled) override { return stub("setRemoteConnectEnabled"); }
  STDMETHODIMP getTransactionLogger(LUM_MMS_ITransactionLogger **ppLogger) override { return stub("getTransactionLogger"); }
  STDMETHODIMP setPreferredNameType(LUM_MMS_ENameType eNameType) override { return stub("setPreferredNameType"); }
  STDMETHODIMP getPreferredNameType(LUM_MMS_ENameType *pNameType) override { return stub("getPreferredNameType"); }
  STDMETHODIMP getPreferredUserName(unsigned int hUser, LPWSTR *ppName) override { return stub("getPreferredUserName"); }
  STDMETHODIMP isOldPrinterSharingEnabled(char *pEnabled) override { return stub("isOldPrinterSharingEnabled"); }
  STDMETHODIMP isOldFolderSharingEnabled(char *pEnabled) override { return stub("isOldFolderSharingEnabled"); }

protected:
  // The common exit of the methods above. For getUserInfo it joins "MMS " and "getUserInfo", hands
  // "MMS getUserInfo" to ceFakeRecord and returns E_NOTIMPL. It is static because it uses no
  // object state, and protected so that a derived fake can call it for a method it overrides but
  // chooses not to answer.
  static HRESULT stub(const char *method) {
    // The left operand must be a std::string, as two C strings cannot be joined with +. The space
    // after the service name is part of the documented entry format, so changing it changes each
    // membership entry.
    ceFakeRecord(std::string("MMS ") + method);
    // E_NOTIMPL has the failure bit set, so FAILED() is true for it. With S_OK here callers would
    // go on to use outputs that nothing filled in.
    return E_NOTIMPL;
  }
};

// Base for the object that an overridden getResourceMgr of the membership service can hand out. It
// has its own log prefix, "RM", so its calls can be told from those made on the service itself.
class CeStub_LUM_MMS_IResourceMgr : public LUM_MMS_IResourceMgr {
public:
  STDMETHODIMP getResourceInfo(unsigned int hResource, LUM_MMS_TSharedResource *pResource) override { return stub("getResourceInfo"); }
  STDMETHODIMP getPeerResourceInfo(unsigned int hPeer, unsigned int hResource, LUM_MMS_TSharedResource *pResource) override { return stub("getPeerResourceInfo"); }
  STDMETHODIMP getConnectedResourceInfo(unsigned int hPeer, unsigned int hResource, LUM_MMS_TConnectedResource *pInfo) override { return stub("getConnectedResourceInfo"); }
  // eType selects the kind of resource but does not reach the log, so listings of different types
  // leave identical entries.
  STDMETHODIMP getResourceList(LUM_MMS_EResourceType eType, int *pResourceCount, LUM_MMS_TSharedResource **pResourceList) override { return stub("getResourceList"); }
  STDMETHODIMP updateResourceList(LUM_MMS_EResourceType eType, int nResourceCount, LUM_MMS_TSharedResource *pResourceList) override { return stub("updateResourceList"); }
  STDMETHODIMP shareFolder(LPWSTR pShareName, LPWSTR pFolderPath, LUM_MMS_EResourcePermissions ePermissions, LPWSTR pDefaultDrive, unsigned int *pTransactionHandle) override { return stub("shareFolder"); }
  STDMETHODIMP sharePrinter(LPWSTR pShareName, LPWSTR pPrinterPath, unsigned int *pTransactionHandle) override { return stub("sharePrinter"); }
  // Two results besides the HRESULT: the flag and the transaction handle. connectToResource has
  // the same shape. Neither is written, so a caller must not wait for a transaction named by
  // *pTransaction after this failure.
  STDMETHODIMP unshareResource(unsigned int hResource, char *pUnshared, unsigned int *pTransaction) override { return stub("unshareResource"); }
  STDMETHODIMP modifySharedFolder(unsigned int hResource, LUM_MMS_EResourcePermissions ePermissions, LPWSTR pDefaultDrive, unsigned int *pTransaction) override { return stub("modifySharedFolder"); }
  STDMETHODIMP getCfsShareWithEveryone(char *pValue) override { return stub("getCfsShareWithEveryone"); }
  STDMETHODIMP setCfsShareWithEveryone(char bValue) override { return stub("setCfsShareWithEveryone"); }
  // Spelled getCfsAcl, with a lower-case "cl", where the service interfaces write ACL. Log entries
  // are case-sensitive strings, so a test expecting "RM getCfsACL" would not find this call.
  STDMETHODIMP getCfsAcl(int *nEntries, LUM_MMS_TACLEntry **pEntries) override { return stub("getCfsAcl"); }
  STDMETHODIMP setCfsAcl(int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("setCfsAcl"); }
  STDMETHODIMP getLocalPrinters(int *pEntries, LUM_MMS_TPrinterInfo **pPrinters) override { return stub("getLocalPrinters"); }
  STDMETHODIMP getPeerResourceList(unsigned int hPeer, LUM_MMS_EResourceType eType, int *pResourceCount, LUM_MMS_TSharedResource **pResourceList) override { return stub("getPeerResourceList"); }
  STDMETHODIMP getPeerNetShareList(unsigned int hPeer, LUM_MMS_ENetworkShareType eType, int *pResourceCount, LUM_MMS_TSharedResource **pResourceList) override { return stub("getPeerNetShareList"); }
  STDMETHODIMP isPeerSharingResourceType(unsigned int hPeer, LUM_MMS_EResourceType eType, char *pSharing) override { return stub("isPeerSharingResourceType"); }
  STDMETHODIMP isPeerSharingNetshareType(unsigned int hPeer, LUM_MMS_ENetworkShareType eShareType, char *pSharing) override { return stub("isPeerSharingNetshareType"); }
  // The listener is neither stored nor referenced, so it gets no events from here and its lifetime
  // is unaffected. A fake that keeps it has to add a reference and give it back in removeListener.
  STDMETHODIMP addListener(LUM_MMS_IResourceMgrListener *pListener) override { return stub("addListener"); }
  STDMETHODIMP removeListener(LUM_MMS_IResourceMgrListener *pListener) override { return stub("removeListener"); }
  STDMETHODIMP getNewResourceHandle(unsigned int *pResourceHandle) override { return stub("getNewResourceHandle"); }
  STDMETHODIMP connectToResource(unsigned int hPeer, unsigned int hResource, char *pConnected, unsigned int *pTransactionHandle) override { return stub("connectToResource"); }
  STDMETHODIMP notifyShuttingDown() override { return stub("notifyShuttingDown"); }
  STDMETHODIMP isFolderSharingEnabled(char *pEnabled) override { return stub("isFolderSharingEnabled"); }
  STDMETHODIMP isPrinterSharingEnabled(char *pEnabled) override { return stub("isPrinterSharingEnabled"); }
  STDMETHODIMP getDriveNames(LPWSTR *ppDriveNames) override { return stub("getDriveNames"); }
  STDMETHODIMP getNextDriveMapping(LPWSTR *ppMapping) override { return stub("getNextDriveMapping"); }
  STDMETHODIMP checkNetShareNameInUse(LPWSTR pNetShareName, LPWSTR pNetSharePath, char *pInUse) override { return stub("checkNetShareNameInUse"); }

protected:
  // Same steps as in the service's stub, with "RM " in front: shareFolder becomes "RM
  // shareFolder". Each class has its own copy because the prefix is fixed in the body and is the
  // one thing that differs.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("RM ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "VREN". It answers shutdown and preShutdownCleanup with a failure
// too, so a caller that stops its closing sequence on the first error would not reach the later
// steps unless a fake overrides them.
class CeStub_NEB_VREN_IVREN : public NEB_VREN_IVREN {
public:
  STDMETHODIMP getTTL(int *nTTL) override { return stub("getTTL"); }
  STDMETHODIMP setTTL(int nTTL) override { return stub("setTTL"); }
  STDMETHODIMP shutdown() override { return stub("shutdown"); }
  STDMETHODIMP preShutdownCleanup() override { return stub("preShutdownCleanup"); }
  STDMETHODIMP getIPAddressList(int *nEntries, NEB_VREN_IPAddressInfo **pEntries) override { return stub("getIPAddressList"); }
  STDMETHODIMP getIPAddress(WCHAR *aIPAddrStr) override { return stub("getIPAddress"); }
  STDMETHODIMP addRemotePeersFromList() override { return stub("addRemotePeersFromList"); }
  // Four outputs in one call; all keep the caller's values here. Initialise them before the call
  // if they are to be shown or logged whatever the result.
  STDMETHODIMP getTCPListenInfo(char *bListenResult, int *pRequestedPort, int *pMaxPort, int *pResultingPort) override { return stub("getTCPListenInfo"); }
  STDMETHODIMP checkInternetAvailability() override { return stub("checkInternetAvailability"); }
  STDMETHODIMP generateWepKeyFromPhrase(LPWSTR pwszPassPhrase, NEB_VREN_EKeyLength eKeyLength, WCHAR *key) override { return stub("generateWepKeyFromPhrase"); }
  STDMETHODIMP getInstantNetworksState(NEB_VREN_TInstantNetworksState *pNetworkInfo) override { return stub("getInstantNetworksState"); }
  STDMETHODIMP loadNetworksFromFile(LPWSTR pwszFilename) override { return stub("loadNetworksFromFile"); }
  // A step of an enumeration: the caller passes the current handle and receives the next. As
  // *phNextNetwork is not written, a loop that tests the handle instead of the HRESULT would see
  // the same value again, for instance 5 after 5, and might not end.
  STDMETHODIMP getNextNetwork(NEB_VREN_ENetworkStatus status, int hCurrNetwork, int *phNextNetwork) override { return stub("getNextNetwork"); }
  STDMETHODIMP getNetworkInfo(int hNetwork, NEB_VREN_TNetworkInfo *pNetworkInfo, NEB_VREN_TParseResults *pParseResults) override { return stub("getNetworkInfo"); }
  STDMETHODIMP setNetworkInfo(NEB_VREN_TNetworkInfo *pNetworkInfo, int *phNetwork, NEB_VREN_TParseResults *pParseResults) override { return stub("setNetworkInfo"); }
  STDMETHODIMP deleteNetwork(int hNetwork) override { return stub("deleteNetwork"); }
  STDMETHODIMP switchIntoInstantNetwork(int hNetwork) override { return stub("switchIntoInstantNetwork"); }
  STDMETHODIMP switchOutOfInstantNetwork() override { return stub("switchOutOfInstantNetwork"); }
  STDMETHODIMP IsInstantNetworkSupported(int *pnSupported) override { return stub("IsInstantNetworkSupported"); }
  STDMETHODIMP IsInstantNetworkSupportEnabled(int *pnEnabled) override { return stub("IsInstantNetworkSupportEnabled"); }
  STDMETHODIMP IsInstantNetworkUsingStaticIpMethod(char *pbUsingStaticIpMethod) override { return stub("IsInstantNetworkUsingStaticIpMethod"); }
  STDMETHODIMP commitNetworksToStore() override { return stub("commitNetworksToStore"); }
  STDMETHODIMP processCardEvent(NEB_VREN_ECardEvent eCardEvent) override { return stub("processCardEvent"); }
  STDMETHODIMP getAutoEnterAHN(char *pIsAutoEnter, LPWSTR *pAutoEnterAHN) override { return stub("getAutoEnterAHN"); }
  STDMETHODIMP switchIntoNetworkByName(LPWSTR pNetworkName) override { return stub("switchIntoNetworkByName"); }
  STDMETHODIMP isXPFirewallEnabled(char *pEnabled) override { return stub("isXPFirewallEnabled"); }
  STDMETHODIMP checkNeedToConfigureXPFirewall(char *pConfigure) override { return stub("checkNeedToConfigureXPFirewall"); }
  STDMETHODIMP configureXPFirewall(char *pRebootRequired) override { return stub("configureXPFirewall"); }
  STDMETHODIMP isIpsecActive(char *pIpsecActive) override { return stub("isIpsecActive"); }

protected:
  // Forms entries such as "VREN getTTL". The method name is passed by hand, so a line copied for a
  // new method must have its literal changed too, or the log would name the wrong call with no
  // complaint from the compiler.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("VREN ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "FTS". A derived fake overrides what the client needs, such as
// getReceiveFolder, and the rest stay failing but visible in the log, so that a new call made by
// the client shows up by name.
class CeStub_LUM_FTS_IService : public LUM_FTS_IService {
public:
  STDMETHODIMP startTransaction(short nUsers, unsigned int *pUsers, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage, unsigned int *hTransaction) override { return stub("startTransaction"); }
  STDMETHODIMP cancelTransaction(unsigned int hTransaction) override { return stub("cancelTransaction"); }
  STDMETHODIMP cancelTransactionWith(unsigned int hTransaction, unsigned int hUser) override { return stub("cancelTransactionWith"); }
  // The path goes into a buffer the caller sizes with nMaxSize. An override must fit path and
  // terminator within that bound; this body writes nothing, and ignores the control's
  // receiveFolder.
  STDMETHODIMP getReceiveFolder(short nMaxSize, short *pFolderPath) override { return stub("getReceiveFolder"); }
  STDMETHODIMP setReceiveFolder(LPWSTR pFolderPath) override { return stub("setReceiveFolder"); }
  STDMETHODIMP getCompression(char *pbActive) override { return stub("getCompression"); }
  STDMETHODIMP setCompression(char bActive) override { return stub("setCompression"); }
  STDMETHODIMP getQueryTimeout(unsigned int *pnSeconds) override { return stub("getQueryTimeout"); }
  STDMETHODIMP setQueryTimeout(unsigned int nSeconds) override { return stub("setQueryTimeout"); }
  STDMETHODIMP replyTransaction(unsigned int hTransaction, LUM_FTS_EUserReply eReply, LPWSTR pwszReceiveFolder) override { return stub("replyTransaction"); }
  STDMETHODIMP handleFileOverwrite(unsigned int hTransaction, LUM_FTS_EFileOverwriteOptions eOption) override { return stub("handleFileOverwrite"); }
  STDMETHODIMP handleFileSaveAs(unsigned int hTransaction, LPWSTR pwszNewFileName) override { return stub("handleFileSaveAs"); }
  STDMETHODIMP getSharedFolder(short nMaxSize, short *pFolderPath) override { return stub("getSharedFolder"); }
  STDMETHODIMP setSharedFolder(LPWSTR pFolderPath) override { return stub("setSharedFolder"); }
  STDMETHODIMP getSharedFileList(unsigned int hUser, LPWSTR pSharedFolderName, char bFolderOnly) override { return stub("getSharedFileList"); }
  STDMETHODIMP getSharedFiles(unsigned int nMemberId, short nFiles, short **ppFiles) override { return stub("getSharedFiles"); }
  STDMETHODIMP isFolderSharingEnabled(char *pFolderSharingEnabled) override { return stub("isFolderSharingEnabled"); }
  STDMETHODIMP setFolderSharingEnabled(char bFolderSharingEnabled) override { return stub("setFolderSharingEnabled"); }
  STDMETHODIMP isFolderSharedWithEveryone(char *pbValue) override { return stub("isFolderSharedWithEveryone"); }
  STDMETHODIMP setFolderSharedWithEveryone(char bValue) override { return stub("setFolderSharedWithEveryone"); }
  STDMETHODIMP isSharedFolderWriteable(char *pbValue) override { return stub("isSharedFolderWriteable"); }
  STDMETHODIMP setSharedFolderWriteable(char bValue) override { return stub("setSharedFolderWriteable"); }
  STDMETHODIMP getSharedFolderACL(int *nEntries, LUM_MMS_TACLEntry **pEntries) override { return stub("getSharedFolderACL"); }
  STDMETHODIMP setSharedFolderACL(int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("setSharedFolderACL"); }
  STDMETHODIMP checkTransferInProgress(char *pbValue) override { return stub("checkTransferInProgress"); }
  STDMETHODIMP startSharedFolderPut(unsigned int hUID, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage, LPWSTR destination, unsigned int *hTransaction) override { return stub("startSharedFolderPut"); }
  STDMETHODIMP getActiveTransactions(int *nEntries, LUM_FTS_TActiveTransaction **pEntries) override { return stub("getActiveTransactions"); }
  STDMETHODIMP getEmailOptionEnabled(char *pbEmailOptionEnabled) override { return stub("getEmailOptionEnabled"); }
  STDMETHODIMP setEmailOptionEnabled(char bValue) override { return stub("setEmailOptionEnabled"); }
  STDMETHODIMP isEmailAvailable(char *bAvailable) override { return stub("isEmailAvailable"); }

protected:
  // Gives "FTS " plus the name. The record is made before the failure is returned, so a rejected
  // call still takes its place in the order of calls.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("FTS ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "CHS". The bodies here log the method name alone; entries with
// arguments, such as "CHS respondToInvitation 7 0", come from overrides that build them.
class CeStub_LUM_CHS_IService : public LUM_CHS_IService {
public:
  // Listing "CHS createNewSession" in the control's failing calls changes nothing here, because
  // that list is consulted by CeFakeControl::answer and this body does not call it. The result is
  // E_NOTIMPL in either case, where answer would give E_FAIL.
  STDMETHODIMP createNewSession(short nUsers, unsigned int *aUsers, LPWSTR pwszSubject, unsigned int *hSession) override { return stub("createNewSession"); }
  STDMETHODIMP respondToInvitation(unsigned int hSession, LUM_CHS_EChatResponses eResponse) override { return stub("respondToInvitation"); }
  STDMETHODIMP addUsersToSession(unsigned int hSession, short nUsers, unsigned int *aUsers) override { return stub("addUsersToSession"); }
  STDMETHODIMP sendMessage(unsigned int hSession, LPWSTR pwszMessage) override { return stub("sendMessage"); }
  STDMETHODIMP sendStatusMsg(unsigned int hSession, LPWSTR pwszStatusMsg) override { return stub("sendStatusMsg"); }
  STDMETHODIMP sendImage(unsigned int hSession, LPWSTR pwszImageFile, LPWSTR pwszTextMessage) override { return stub("sendImage"); }
  STDMETHODIMP setChatInviteTimeout(unsigned int nSeconds) override { return stub("setChatInviteTimeout"); }
  STDMETHODIMP getChatInviteTimeout(unsigned int *pnSeconds) override { return stub("getChatInviteTimeout"); }
  STDMETHODIMP exitSession(unsigned int hSession) override { return stub("exitSession"); }
  STDMETHODIMP setPresence(unsigned int hSession, LUM_CHS_EChatPresence ePresence) override { return stub("setPresence"); }
  STDMETHODIMP setNonImagePostfix(LPWSTR pwszNonImagePostfix) override { return stub("setNonImagePostfix"); }
  STDMETHODIMP getSessionImages(unsigned int hSession, int *nImageFiles, LPWSTR **pppImageFiles) override { return stub("getSessionImages"); }
  STDMETHODIMP getUserList(unsigned int hSession, int *pUserCount, LUM_CHS_TPublicUserInfo **pUserInfos) override { return stub("getUserList"); }
  STDMETHODIMP addTool(unsigned int hSession, _LUM_CHS_EToolIds eToolId) override { return stub("addTool"); }
  STDMETHODIMP getSessionHandle(LPWSTR pSessionId, unsigned int *pHandle) override { return stub("getSessionHandle"); }
  STDMETHODIMP getSessionId(unsigned int hSession, LPWSTR *pSessionId) override { return stub("getSessionId"); }
  STDMETHODIMP changeSubject(unsigned int hSession, LPWSTR pwszSubject) override { return stub("changeSubject"); }
  STDMETHODIMP getSessionDir(unsigned int hSession, LPWSTR *pSessionDir) override { return stub("getSessionDir"); }

protected:
  // Yields "CHS sendMessage" with no trailing space. CeFakeControl::answer puts a space between
  // name and arguments, so the same call moved to an override that passes empty arguments would be
  // logged with a space at the end, and a test comparing whole strings would notice.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("CHS ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "IMS". Sticky notes put in the control are not seen by these bodies;
// delivering them is left to overrides.
class CeStub_LUM_IMS_IService : public LUM_IMS_IService {
public:
  STDMETHODIMP isMessageInQueue(char *bMessageInQueue) override { return stub("isMessageInQueue"); }
  // *bMoreMessages keeps its old value. A loop that reads while there is more, starts with the
  // flag at 1 and ignores the HRESULT would not end here, so callers have to stop on failure.
  STDMETHODIMP getNextMessage(LUM_IMS_TMessage *pMessage, unsigned int *hSender, char *bMoreMessages) override { return stub("getNextMessage"); }
  STDMETHODIMP peekNextMessage(LUM_IMS_TMessage *pMessage, unsigned int *hSender) override { return stub("peekNextMessage"); }
  STDMETHODIMP sendInstantMsg(short nUsers, unsigned int *pUsers, LPWSTR pwszText, LPWSTR pwszImage, LPWSTR pwszThumbnail) override { return stub("sendInstantMsg"); }
  STDMETHODIMP userCanViewEnhancedMsgs(unsigned int hRemoteUser, char *pbEnhancedMsgs) override { return stub("userCanViewEnhancedMsgs"); }

protected:
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("IMS ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "PSS". Its ACL methods use LUM_MMS_TACLEntry from the membership
// interfaces, so a change to that struct reaches this class as well.
class CeStub_NEB_PSS_IService : public NEB_PSS_IService {
public:
  STDMETHODIMP enableWith(LPWSTR pwszDefaultPrinter) override { return stub("enableWith"); }
  STDMETHODIMP disableSharing() override { return stub("disableSharing"); }
  // A failed isEnabled does not mean disabled: *pbEnabled is left unset, also straight after
  // enableWith, since no state is kept.
  STDMETHODIMP isEnabled(char *pbEnabled) override { return stub("isEnabled"); }
  STDMETHODIMP setDefaultPrinter(LPWSTR pwszPrinter) override { return stub("setDefaultPrinter"); }
  STDMETHODIMP getDefaultPrinter(LPWSTR *ppwszPrinter) override { return stub("getDefaultPrinter"); }
  STDMETHODIMP getPrinters(int *pSize, NEB_PSS_TPrinter **ppPrinters) override { return stub("getPrinters"); }
  STDMETHODIMP getTimeoutValue(int *pnValue) override { return stub("getTimeoutValue"); }
  STDMETHODIMP setTimeoutValue(int nValue) override { return stub("setTimeoutValue"); }
  STDMETHODIMP getShareWithEveryone(char *pbValue) override { return stub("getShareWithEveryone"); }
  STDMETHODIMP setShareWithEveryone(char bValue) override { return stub("setShareWithEveryone"); }
  STDMETHODIMP getACL(int *nEntries, LUM_MMS_TACLEntry **pEntries) override { return stub("getACL"); }
  STDMETHODIMP setACL(int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("setACL"); }
  STDMETHODIMP getSupportedFileTypes(int *pNumOfFileTypes, LPWSTR **pppwszFileTypes) override { return stub("getSupportedFileTypes"); }
  // No request id is assigned to *pnTransactionId, so replyRequest and cancel can be driven only
  // with ids that a test or an override makes up.
  STDMETHODIMP sendRequest(unsigned int nPeer, int nNumOfFiles, LPWSTR *ppwszFiles, unsigned int *pnTransactionId) override { return stub("sendRequest"); }
  STDMETHODIMP replyRequest(unsigned int nTransactionId, NEB_PSS_EUserReply eReply) override { return stub("replyRequest"); }
  STDMETHODIMP cancel(unsigned int nTransactionId) override { return stub("cancel"); }

protected:
  // Produces names such as "PSS getACL", distinct from "MMS getACL" although the bare method names
  // are the same.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("PSS ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "DBG". The methods take plain values and have no output parameters,
// so the HRESULT is the caller's whole answer and there is no data for a fake to fill in.
class CeStub_NEB_DBG_IService : public NEB_DBG_IService {
public:
  STDMETHODIMP listMmsUserInfos(unsigned int hUser) override { return stub("listMmsUserInfos"); }
  STDMETHODIMP listMmsUsersWithoutInfo(unsigned int hUser) override { return stub("listMmsUsersWithoutInfo"); }
  STDMETHODIMP listOnlineUsers(unsigned int hUser) override { return stub("listOnlineUsers"); }
  STDMETHODIMP dumpConnectionTable(unsigned int hUid) override { return stub("dumpConnectionTable"); }
  STDMETHODIMP setTraceMask(unsigned int hUid, unsigned int uTraceMask) override { return stub("setTraceMask"); }
  STDMETHODIMP listUserInfo(unsigned int hUid1, unsigned int hUid2) override { return stub("listUserInfo"); }

protected:
  // Logs for instance "DBG setTraceMask"; the user and the mask are dropped, so two calls with
  // different masks give equal entries.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("DBG ") + method);
    return E_NOTIMPL;
  }
};

// Base for the fake logged as "PDS". Sharing and session calls keep no state here, so any order of
// them, even closeCalendarSession without a session, gets the same answer.
class CeStub_NEB_PDS_IService : public NEB_PDS_IService {
public:
  STDMETHODIMP enableCalendarSharing() override { return stub("enableCalendarSharing"); }
  STDMETHODIMP disableCalendarSharing() override { return stub("disableCalendarSharing"); }
  STDMETHODIMP isCalendarEnabled(char *pbEnabled) override { return stub("isCalendarEnabled"); }
  STDMETHODIMP isCalendarInstalled(char *pbInstalled) override { return stub("isCalendarInstalled"); }
  STDMETHODIMP getCalendarShareWithEveryone(char *pbValue) override { return stub("getCalendarShareWithEveryone"); }
  STDMETHODIMP setCalendarShareWithEveryone(char bValue) override { return stub("setCalendarShareWithEveryone"); }
  STDMETHODIMP getCalendarACL(int *nEntries, LUM_MMS_TACLEntry **ppEntries) override { return stub("getCalendarACL"); }
  STDMETHODIMP setCalendarACL(int nEntries, LUM_MMS_TACLEntry *pEntries) override { return stub("setCalendarACL"); }
  STDMETHODIMP getCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek *peFirstDay) override { return stub("getCalendarFirstDayOfWeek"); }
  STDMETHODIMP setCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek eFirstDay) override { return stub("setCalendarFirstDayOfWeek"); }
  STDMETHODIMP startNewCalendarSession(short nUsers, unsigned int *aUsers) override { return stub("startNewCalendarSession"); }
  STDMETHODIMP addUsersToCalendarSession(short nUsers, unsigned int *aUsers) override { return stub("addUsersToCalendarSession"); }
  STDMETHODIMP removeUsersFromCalendarSession(short nUsers, unsigned int *aUsers) override { return stub("removeUsersFromCalendarSession"); }
  STDMETHODIMP closeCalendarSession() override { return stub("closeCalendarSession"); }
  // Both dates are passed by value, so SYSTEMTIME must be a complete type wherever this header is
  // included, and an override works on copies.
  STDMETHODIMP requestFreeBusyTime(SYSTEMTIME startDate, SYSTEMTIME endDate) override { return stub("requestFreeBusyTime"); }
  STDMETHODIMP sendMeetingRequest(NEB_PDS_TMeetingRequest *pRequest, short *pnDNDUsers, unsigned int **ppDNDUsers) override { return stub("sendMeetingRequest"); }
  STDMETHODIMP replyMeetingRequest(unsigned int hAppID, NEB_PDS_EMeetingRequestReply eReply) override { return stub("replyMeetingRequest"); }
  // pFileTransferStruct is declared as an unsigned int in spite of its prefix, so an override
  // receives a number, not something to dereference. contactData is not read here; null with
  // dataLen 0 gets the same answer as real data.
  STDMETHODIMP createAndTransferVCardFromContact(unsigned char *contactData, unsigned int dataLen, unsigned int pFileTransferStruct) override { return stub("createAndTransferVCardFromContact"); }

protected:
  // Sends "PDS closeCalendarSession" and the like to the same ceFakeRecord as the other classes,
  // so the order of calls can be checked across services, not just within one.
  static HRESULT stub(const char *method) {
    ceFakeRecord(std::string("PDS ") + method);
    return E_NOTIMPL;
  }
};

#pragma GCC diagnostic pop
