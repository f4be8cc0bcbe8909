// The membership service's COM interfaces in their virtual-table order: the service itself
// (98 methods), its events, and the transaction logger with its transactions. Method N of an
// interface is virtual slot N + 3; the numbers in the comments are the method indexes.
#pragma once

#include "com_interfaces.h"

#include "LUM_MMS_TCertificateInfo.h"
#include "LUM_MMS_TVCardInfo.h"
#include "LUM_MMS_Types.h"

// {0704EE79-E2C2-43E8-A66D-756408114D11}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_LUM_MMS_CService = {
    0x0704EE79, 0xE2C2, 0x43E8, {0xA6, 0x6D, 0x75, 0x64, 0x08, 0x11, 0x4D, 0x11}};
// {5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}
inline constexpr GUID LIBID_LUM_MMSLib = {0x5DA66DF1, 0xB2DC, 0x4EF4, {0xB8, 0xD3, 0x08, 0x69, 0x4D, 0xD9, 0xD5, 0xC1}};

// A declaration is enough for the pointer in getResourceMgr; a client that calls the manager's
// methods has to include its header as well.
struct LUM_MMS_IResourceMgr; // defined with the resource manager

// getNextAttribute takes no cursor, so the position of a walk lives in the transaction object.
// Begin with getFirstAttribute, and do not run two walks over one transaction at the same time, as
// they would share that position.
struct LUM_MMS_ITransaction : IUnknown {
  STDMETHOD(addAttribute)(LPWSTR pAttrName, LPWSTR pAttrValue) = 0;
  STDMETHOD(getFirstAttribute)(LPWSTR *pAttrName, LPWSTR *pAttrValue) = 0;
  STDMETHOD(getNextAttribute)(LPWSTR *pAttrName, LPWSTR *pAttrValue) = 0;
  STDMETHOD(findAttribute)(LPWSTR pAttrName, LPWSTR *pAttrValue) = 0;

protected:
  // Not virtual, so it takes no table entry, and protected, so clients end their use with Release,
  // not delete.
  ~LUM_MMS_ITransaction() = default;
};
COM_DECLARE_IID(LUM_MMS_ITransaction, 0xC4CE7961, 0x007B, 0x41D0, 0xB4, 0x6C, 0x0B, 0xFF, 0x79, 0xAC, 0x18, 0x1E);

// The order of use is getNewTransaction, addAttribute for each pair, then logTransaction. The
// transaction comes back as a counted reference, which the client releases when done.
struct LUM_MMS_ITransactionLogger : IUnknown {
  STDMETHOD(getNewTransaction)(LUM_MMS_ITransaction **ppTransaction) = 0;
  // The type is given at this point, not when the transaction is made; the transaction's own
  // interface has no way to ask for it.
  STDMETHOD(logTransaction)(LUM_MMS_ETransactionType eType, LUM_MMS_ITransaction *pTransaction) = 0;
  STDMETHOD(enableLogging)(LUM_MMS_ETransactionType eType, char bEnable) = 0;
  STDMETHOD(isLoggingEnabled)(LUM_MMS_ETransactionType eType, char *bEnabled) = 0;
  // Takes no type, unlike isLoggingEnabled, so it cannot answer for one kind of transaction.
  STDMETHOD(isTransactionLogEnabled)(char *pEnabled) = 0;
  STDMETHOD(setLogInterval)(LUM_MMS_ELogInterval eInterval) = 0;
  STDMETHOD(getLogInterval)(LUM_MMS_ELogInterval *pInterval) = 0;
  STDMETHOD(setHistoryDir)(LPWSTR pHistoryDir) = 0;
  // The string handed back is the caller's to free with CoTaskMemFree; the one given to
  // setHistoryDir stays the caller's own.
  STDMETHOD(getHistoryDir)(LPWSTR *ppHistoryDir) = 0;

protected:
  ~LUM_MMS_ITransactionLogger() = default;
};
COM_DECLARE_IID(LUM_MMS_ITransactionLogger, 0xF20BD744, 0x1A8A, 0x4341, 0xBC, 0xFA, 0x3C, 0x89, 0x42, 0xF3, 0xD0,
                0x05);

// Implemented by the client and called by the service. Under COM's rules the pointers passed in
// belong to the service and hold for the length of the call, so a handler copies whatever it wants
// to keep.
struct _LUM_MMS_IServiceEvents : IUnknown {
  STDMETHOD(onRemoteUserUpdate)(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) = 0;
  STDMETHOD(onUserAttributeUpdate)(unsigned int hUser, LPWSTR serviceName, LPWSTR attributeName,
                                   LPWSTR attributeValue) = 0;
  STDMETHOD(onError)(LUM_MMS_EErrorCode eErrorCode) = 0;
  // hTransaction is the handle to give to controlAuthentication when answering the request.
  STDMETHOD(onAuthenticationRequest)(unsigned int hUser, unsigned int hTransaction, int nTimeoutSeconds) = 0;
  // Both sides of an authentication report through this method; bRoleIsInitiator tells the client
  // which side it is on.
  STDMETHOD(onAuthenticationStatus)(unsigned int hUser, unsigned int hTransaction, char bRoleIsInitiator,
                                    LUM_MMS_EAuthStatuses eAuthStatus) = 0;
  STDMETHOD(onNetworkInvitation)(unsigned int hUser, unsigned int hInvitation, LPWSTR networkName,
                                 int nTimeoutSeconds) = 0;
  STDMETHOD(onNetworkInvitationStatus)(unsigned int hUser, unsigned int hInvitation, char bRoleIsInitiator,
                                       LUM_MMS_ENetworkStatuses eStatus) = 0;
  STDMETHOD(onNetworkChanged)(LPWSTR newNetworkName) = 0;
  // pParamList is an array of nParamCount strings; read no further than the count, as no end
  // marker is promised.
  STDMETHOD(onDetailedError)(LUM_MMS_EErrorType eErrorType, unsigned long uErrorCode, int nParamCount,
                             LPWSTR *pParamList) = 0;

protected:
  ~_LUM_MMS_IServiceEvents() = default;
};
COM_DECLARE_IID(_LUM_MMS_IServiceEvents, 0xF0DB1F7B, 0x9CEA, 0x4F07, 0x9D, 0x22, 0xE9, 0x1C, 0x70, 0x9D, 0x4C, 0x3F);

// The numbers here count from 0, unlike the resource manager's: getResourceMgr is 0 and sits in
// slot 3, after QueryInterface, AddRef and Release at 0 to 2. Clients call by slot, so the order
// of declarations is the contract and must not be tidied.
struct LUM_MMS_IService : IUnknown {
  // Gives back a counted reference; the client releases it when done.
  STDMETHOD(getResourceMgr)(LUM_MMS_IResourceMgr **ppResourceMgr) = 0; // 0
  STDMETHOD(getUserInfo)(LUM_MMS_TUserInfo *pUserInfo) = 0;
  STDMETHOD(setUserFriendlyName)(LPWSTR pName) = 0;
  STDMETHOD(setNotesUserName)(LPWSTR pName) = 0;
  STDMETHOD(setUserEmailAddr)(LPWSTR pAddress) = 0;
  STDMETHOD(setUserPhoneNum)(LPWSTR pNumber) = 0; // 5
  // Flags cross as a char, one byte. In the getters, passing the address of a 4-byte BOOL through
  // a cast would leave its other three bytes unset.
  STDMETHOD(setUserEmailAvailability)(char bAvailable) = 0;
  STDMETHOD(setPrinterSharingEnabled)(char bEnabled) = 0;
  STDMETHOD(setCalendarSharingEnabled)(char bEnabled) = 0;
  // An attribute is addressed by service name and attribute name together, the same pair that
  // onUserAttributeUpdate reports.
  STDMETHOD(setUserAttribute)(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR pAttributeValue) = 0;
  STDMETHOD(getUserAttribute)(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR *ppAttributeValue) = 0; // 10
  STDMETHOD(getRemoteUserAttribute)(unsigned int hUser, LPWSTR pServiceName, LPWSTR pAttributeName,
                                    LPWSTR *ppAttributeValue) = 0;
  STDMETHOD(getRemoteUserInfo)(unsigned int userId, LUM_MMS_TUserInfo *pUserInfo) = 0;
  STDMETHOD(isUserDND)(char *pDND) = 0;
  STDMETHOD(setUserDND)(char bDND) = 0;
  STDMETHOD(setUserAway)(char bAway) = 0; // 15
  STDMETHOD(setUserIdle)(char bIdle) = 0;
  STDMETHOD(createGroup)(LPWSTR pwszGroupName) = 0;
  STDMETHOD(deleteGroup)(LPWSTR pwszGroupName) = 0;
  STDMETHOD(addMember)(LPWSTR pwszGroupName, unsigned int nMemberId) = 0;
  STDMETHOD(deleteMember)(LPWSTR pwszGroupName, unsigned int nMemberId) = 0; // 20
  STDMETHOD(modifyGroupName)(LPWSTR pwszOldName, LPWSTR pwszNewName) = 0;
  STDMETHOD(refresh)() = 0;
  // The list is an array of string pointers, the shape taskStringArray builds: the client frees
  // each string, then the array. With no names the count is 0 and the array null.
  STDMETHOD(listGroups)(int *pSize, LPWSTR **ppGroupInfo) = 0;
  // The elements are plain handles, so there is a single block to free and nothing per entry.
  STDMETHOD(listMembers)(LPWSTR pwszGroupName, int *pSize, unsigned int **ppMemberList) = 0;
  STDMETHOD(activateNetworking)() = 0; // 25
  STDMETHOD(activate)() = 0;
  STDMETHOD(deactivate)() = 0;
  STDMETHOD(listUsersWithoutInfo)(LPWSTR *ppText) = 0;
  STDMETHOD(listUserInfos)(LPWSTR *ppText) = 0;
  STDMETHOD(commitMemberChanges)() = 0; // 30
  STDMETHOD(listUserInfo)(unsigned int hUID, LPWSTR *ppText) = 0;
  STDMETHOD(getEnableSharedFiles)(char *pEnabled) = 0;
  STDMETHOD(setEnableSharedFiles)(char bEnabled) = 0;
  STDMETHOD(setEnableSharedInternet)(char bShared) = 0;
  // Users have a text id and an integer handle; this method and getUidFromHUid convert between
  // them. Most calls take the handle, so check the parameter type before passing either on.
  STDMETHOD(getHUidFromUid)(LPWSTR pUid, unsigned int *pHUid) = 0; // 35
  STDMETHOD(getUidFromHUid)(unsigned int hUID, LPWSTR *ppUid) = 0;
  STDMETHOD(getNetworkList)(int *pSize, LPWSTR **ppNetworks) = 0;
  STDMETHOD(getMaxNetworks)(int *pNumNetworks) = 0;
  STDMETHOD(getMaxNetworkNameLength)(int *pNetworkNameLength) = 0;
  STDMETHOD(setCurrentNetwork)(LPWSTR pNetworkName) = 0; // 40
  STDMETHOD(getCurrentNetwork)(LPWSTR *pNetworkName) = 0;
  STDMETHOD(renameNetwork)(LPWSTR pOldNetworkName, LPWSTR pNewNetworkName) = 0;
  STDMETHOD(removeNetwork)(LPWSTR pNetworkName) = 0;
  STDMETHOD(setPublicStatus)(LUM_MMS_EPublicStatus eStatus) = 0;
  STDMETHOD(getPublicStatus)(LUM_MMS_EPublicStatus *pStatus) = 0; // 45
  STDMETHOD(getNetworkInvitationTimeout)(int *nTimeoutSeconds) = 0;
  STDMETHOD(setNetworkInvitationTimeout)(int nTimeoutSeconds) = 0;
  STDMETHOD(inviteToNetwork)(unsigned int hUID, LPWSTR pNetworkName, unsigned int *hInvitation) = 0;
  // Needs the user's handle as well as the invitation's, whereas controlAuthentication below gets
  // by with the transaction handle alone.
  STDMETHOD(controlNetworkInvitation)(unsigned int hUID, unsigned int hInvitation, LUM_MMS_ENetworkCodes eCode) = 0;
  // A list is named by service id and name together, so every later call on it has to repeat both.
  STDMETHOD(createACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                       LUM_MMS_TACLEntry *pEntries) = 0; // 50
  STDMETHOD(setACLContents)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                            LUM_MMS_TACLEntry *pEntries) = 0;
  // nEntries is a pointer here because the count comes back with the entries; in createACL and
  // setACLContents it is a plain input.
  STDMETHOD(getACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int *nEntries, LUM_MMS_TACLEntry **pEntries) = 0;
  // The answer is in bUserInACL; look at it only after the HRESULT shows success.
  STDMETHOD(checkUserInACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, unsigned int hUID,
                            char *bUserInACL) = 0;
  STDMETHOD(doesACLExist)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, char *bACLExists) = 0;
  STDMETHOD(deleteACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName) = 0; // 55
  STDMETHOD(isSecurityInstalled)(char *pSecurityInstalled) = 0;
  STDMETHOD(isHighSecurityEnabled)(char *pSecurityEnabled) = 0;
  STDMETHOD(setHighSecurityEnabled)(char bSecurityEnabled) = 0;
  STDMETHOD(isValidCertificatePresent)(char *pValidCertificatePresent) = 0;
  STDMETHOD(generateLocalCertificate)(LPWSTR wszUserName, LPWSTR wszDeviceName, int nValidityPeriodInDays) = 0; // 60
  STDMETHOD(getLocalCertificateInfo)(LUM_MMS_TCertificateInfo *pCertificateInfo) = 0;
  STDMETHOD(exportLocalCertificate)(LPWSTR wszFileName) = 0;
  STDMETHOD(setAuthenticationTimeout)(int nAuthTimeout) = 0;
  STDMETHOD(getAuthenticationTimeout)(int *nTimeoutSeconds) = 0;
  // Begins an authentication and gives back its handle, which controlAuthentication,
  // compareToInBandCertificate, getInBandCertificateInfo and deriveDynamicFingerprints take.
  // Progress reaches the client through onAuthenticationStatus, so the handle has to be kept until
  // the transaction ends.
  STDMETHOD(startAuthentication)(unsigned int hUID, unsigned int *pTransactionHandle) = 0; // 65
  STDMETHOD(controlAuthentication)(unsigned int hTransaction, LUM_MMS_EAuthCodes eControlCode, int nParam) = 0;
  STDMETHOD(compareToInBandCertificate)(unsigned int hAuthTransaction, LPWSTR wszFileName,
                                        char *pCertificatesMatch) = 0;
  STDMETHOD(getInBandCertificateInfo)(unsigned int hAuthTransaction, LUM_MMS_TCertificateInfo *pCertificateInfo) = 0;
  // Array parameters are pointers in C++, so the 3 is not enforced: the caller must supply two
  // buffers of at least 3 bytes each.
  STDMETHOD(deriveDynamicFingerprints)(unsigned int hAuthTransaction, unsigned char aMyFingerprint[3],
                                       unsigned char aPeersFingerprint[3]) = 0;
  // Two separate lists come back, each with its own count, so the client has two arrays of strings
  // to free.
  STDMETHOD(getGroupsAndACLs)(unsigned int hUID, int *nGroups, LPWSTR **pppGroups, int *nACLs,
                              LPWSTR **pppACLs) = 0; // 70
  STDMETHOD(setPeersAuthenticationsTrusted)(unsigned int hUID, char bTrusted) = 0;
  STDMETHOD(getTrustedCertificateInfos)(int *pCertificateCount, LUM_MMS_TCertificateInfo **ppCertificateInfos) = 0;
  // Takes the text id, while its neighbours take the handle; convert with getUidFromHUid first.
  STDMETHOD(removePeerCertificate)(LPWSTR szUID) = 0;
  STDMETHOD(reactivate)() = 0;
  STDMETHOD(removeFromGroupsAndACLs)(unsigned int hUID) = 0; // 75
  STDMETHOD(getLanguage)(LUM_MMS_ELanguage *pLanguage) = 0;
  STDMETHOD(setLanguage)(LUM_MMS_ELanguage eLanguage) = 0;
  // Four 16-bit parts are expected, but a shorter array compiles just as well.
  STDMETHOD(setAppVersion)(unsigned short aVersion[4]) = 0;
  // The caller's buffer must hold 20 shorts, 40 bytes; the compiler does not check this.
  STDMETHOD(getIPAddress)(short aAddress[20]) = 0;
  STDMETHOD(setNetMeetingInstalled)(char bInstalled) = 0; // 80
  STDMETHOD(isNetMeetingInstalled)(char *pInstalled) = 0;
  // The record is an output here and an input in createMyVCard, although both parameters have the
  // same type.
  STDMETHOD(getMyVCardInfo)(LUM_MMS_TVCardInfo *pMyInfo) = 0;
  STDMETHOD(createMyVCard)(LUM_MMS_TVCardInfo *pMyInfo) = 0;
  STDMETHOD(isVCardPresent)(char *pVCardPresent) = 0;
  STDMETHOD(importVCard)(LPWSTR pSource) = 0; // 85
  STDMETHOD(exportVCard)(LPWSTR pDestination) = 0;
  STDMETHOD(getMyVCardFileName)(LPWSTR *ppwszFileName) = 0;
  STDMETHOD(isFirstTimeRun)(char *pFirstTime) = 0;
  // No length comes with the pointer, so the callee has to rely on the caller for the size of the
  // address.
  STDMETHOD(addPeer)(short *pAddress) = 0;
  STDMETHOD(getOnlineUsers)(int *pCount, unsigned int **ppHandles) = 0; // 90
  STDMETHOD(setRemoteConnectEnabled)(char bEnabled) = 0;
  STDMETHOD(getTransactionLogger)(LUM_MMS_ITransactionLogger **ppLogger) = 0;
  STDMETHOD(setPreferredNameType)(LUM_MMS_ENameType eNameType) = 0;
  STDMETHOD(getPreferredNameType)(LUM_MMS_ENameType *pNameType) = 0;
  STDMETHOD(getPreferredUserName)(unsigned int hUser, LPWSTR *ppName) = 0; // 95
  STDMETHOD(isOldPrinterSharingEnabled)(char *pEnabled) = 0;
  // Index 97, slot 100, the end of the table. A method added after it leaves the existing slots
  // alone, but a client that calls it on an older implementation would run past that table, so a
  // longer interface needs an id of its own.
  STDMETHOD(isOldFolderSharingEnabled)(char *pEnabled) = 0;

protected:
  ~LUM_MMS_IService() = default;
};
COM_DECLARE_IID(LUM_MMS_IService, 0x17006FF4, 0xFFDE, 0x4E88, 0x82, 0xF4, 0x44, 0xE7, 0x57, 0xCC, 0x89, 0x10);
