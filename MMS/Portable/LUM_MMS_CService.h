// The membership service: the one object of LUM_MMS, both the COM class of LUM_MMS_IService
// with its events and the middleware service with id 4. It holds the local user's profile
// and presence, tells the peers' membership services who the user is (INITIAL_INFO and
// UPDATE_INFO), keeps their records in the member store, owns the transaction logger and the
// presence thread, and switches the device's networking on and off.
//
// The object lock guards every member below; middleware callbacks (socket threads) and most
// interface methods (client threads) hold it while they run, events included.
#pragma once

#include "atlservice.h"

#include "LUM_CPreferences.h"
#include "LUM_MMS_CTransactionLogger.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"
#include "MMS_CBroadcastThread.h"
#include "MMS_CMemberStore.h"
#include "NEB_CCertificateInfo.h"
#include "NEB_CTextStore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Gives one object three kinds of caller: clients through the COM interface, the middleware
// through its callbacks, and the presence thread through MMS_IBroadcastOwner. FinalConstruct
// prepares the profile and stores before the middleware learns of the object; activate then starts
// networking and the presence thread, and FinalRelease ends both before the stores go. Clients and
// callbacks share the profile, the stores and the waiting lists under the object lock, while a few
// atomic flags are read without it. Work for the resource list worker is queued under that lock
// and handed over outside it, because the resource manager's own lock must be taken first.
class LUM_MMS_CResourceMgr;
class MMS_CGroupStore;
class MMS_CUserInfoReader;
class MMS_CNetworkStore;
class MMS_CVCardStore;
struct MMS_TAuthTransaction;

// Clients hold counted references, but the middleware and the presence thread get plain pointers
// to the bases LUM_VREN_CService and MMS_IBroadcastOwner, which keep nothing alive. The object
// must therefore be unregistered and its thread stopped before it is destroyed; FinalRelease sees
// to both. A base reached only by such a pointer has no entry in the COM map below, so a client
// cannot query for it.
class ATL_NO_VTABLE LUM_MMS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<LUM_MMS_CService, &CLSID_LUM_MMS_CService>,
                                       public IConnectionPointContainerImpl<LUM_MMS_CService>,
                                       public IConnectionPointImpl<LUM_MMS_CService, &IID__LUM_MMS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_LUM_MMS_IService>,
                                       public LUM_MMS_IService,
                                       public LUM_VREN_CService,
                                       public MMS_IBroadcastOwner {
public:
  // Protocol version of the membership messages.
  static const int MAJOR_VERSION = 1;
  // Passed to the middleware with MAJOR_VERSION before registration, so this service is announced
  // as 1.19.
  static const int MINOR_VERSION = 19;
  // Membership message types (the int popped first).
  enum EMsgType {
    // The numbers travel between devices inside messages. A new type needs a new number;
    // renumbering one of these would make peers misread it.
    MMS_EMsgType_INITIAL_INFO = 0,
    MMS_EMsgType_UPDATE_INFO = 1,
    MMS_EMsgType_AUTH_START = 2,
    MMS_EMsgType_MANUAL_AUTH = 3,
    MMS_EMsgType_NETWORK_INVITATION = 4,
    MMS_EMsgType_NETWORK_INVITATION_REPLY = 5,
    MMS_EMsgType_USER_ATTRIBUTES = 6,
    MMS_EMsgType_RESOURCES = 7
  };

  DECLARE_CLASSFACTORY_SERVICE(LUM_MMS_CService)
  DECLARE_SERVICE_REGISTRY("LUM_MMS", "LUM_MMS_CService", CLSID_LUM_MMS_CService, LIBID_LUM_MMSLib)

  BEGIN_COM_MAP(LUM_MMS_CService)
  COM_INTERFACE_ENTRY(LUM_MMS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(LUM_MMS_CService)
  CONNECTION_POINT_ENTRY(IID__LUM_MMS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  LUM_MMS_CService();
  // Runs after the constructor, when the object can already be used as a COM object and a failure
  // can be returned as an HRESULT. A failure here means the client gets no object.
  HRESULT FinalConstruct();
  // Runs when the last reference goes. It takes the object lock only after the middleware has been
  // unregistered, because that waits for callbacks which need the same lock.
  void FinalRelease();

  // ---- LUM_MMS_IService ----
  STDMETHOD(getResourceMgr)(LUM_MMS_IResourceMgr **ppResourceMgr) override;
  STDMETHOD(getUserInfo)(LUM_MMS_TUserInfo *pUserInfo) override;
  STDMETHOD(setUserFriendlyName)(LPWSTR pName) override;
  STDMETHOD(setNotesUserName)(LPWSTR pName) override;
  STDMETHOD(setUserEmailAddr)(LPWSTR pAddress) override;
  STDMETHOD(setUserPhoneNum)(LPWSTR pNumber) override;
  STDMETHOD(setUserEmailAvailability)(char bAvailable) override;
  STDMETHOD(setPrinterSharingEnabled)(char bEnabled) override;
  STDMETHOD(setCalendarSharingEnabled)(char bEnabled) override;
  STDMETHOD(setUserAttribute)(LPWSTR, LPWSTR, LPWSTR) override;
  STDMETHOD(getUserAttribute)(LPWSTR, LPWSTR, LPWSTR *) override;
  STDMETHOD(getRemoteUserAttribute)(unsigned int, LPWSTR, LPWSTR, LPWSTR *) override;
  STDMETHOD(getRemoteUserInfo)(unsigned int userId, LUM_MMS_TUserInfo *pUserInfo) override;
  STDMETHOD(isUserDND)(char *pDND) override;
  STDMETHOD(setUserDND)(char bDND) override;
  STDMETHOD(setUserAway)(char bAway) override;
  STDMETHOD(setUserIdle)(char bIdle) override;
  STDMETHOD(createGroup)(LPWSTR pwszGroupName) override;
  STDMETHOD(deleteGroup)(LPWSTR pwszGroupName) override;
  STDMETHOD(addMember)(LPWSTR pwszGroupName, unsigned int nMemberId) override;
  STDMETHOD(deleteMember)(LPWSTR pwszGroupName, unsigned int nMemberId) override;
  STDMETHOD(modifyGroupName)(LPWSTR pwszOldName, LPWSTR pwszNewName) override;
  STDMETHOD(refresh)() override;
  STDMETHOD(listGroups)(int *pSize, LPWSTR **ppGroupInfo) override;
  STDMETHOD(listMembers)(LPWSTR pwszGroupName, int *pSize, unsigned int **ppMemberList) override;
  // May be called on its own before activate, whose own call then does nothing. The first call
  // also hands over the peer addresses kept so far.
  STDMETHOD(activateNetworking)() override;
  // Fires the errors kept since construction, starts networking, announces the user and then
  // starts the presence thread. A second call while active returns S_OK without doing any of it.
  STDMETHOD(activate)() override;
  // Stops the presence thread first and networking second. Stores, registration and profile stay,
  // so reactivate can pick up from here.
  STDMETHOD(deactivate)() override;
  STDMETHOD(listUsersWithoutInfo)(LPWSTR *ppText) override;
  STDMETHOD(listUserInfos)(LPWSTR *ppText) override;
  // Reports a failed save by event, not by its result, which is S_OK either way.
  STDMETHOD(commitMemberChanges)() override;
  STDMETHOD(listUserInfo)(unsigned int hUID, LPWSTR *ppText) override;
  STDMETHOD(getEnableSharedFiles)(char *pEnabled) override;
  STDMETHOD(setEnableSharedFiles)(char bEnabled) override;
  STDMETHOD(setEnableSharedInternet)(char bShared) override;
  STDMETHOD(getHUidFromUid)(LPWSTR pUid, unsigned int *pHUid) override;
  STDMETHOD(getUidFromHUid)(unsigned int hUID, LPWSTR *ppUid) override;
  STDMETHOD(getNetworkList)(int *, LPWSTR **) override;
  STDMETHOD(getMaxNetworks)(int *) override;
  STDMETHOD(getMaxNetworkNameLength)(int *) override;
  STDMETHOD(setCurrentNetwork)(LPWSTR) override;
  STDMETHOD(getCurrentNetwork)(LPWSTR *) override;
  STDMETHOD(renameNetwork)(LPWSTR, LPWSTR) override;
  STDMETHOD(removeNetwork)(LPWSTR) override;
  STDMETHOD(setPublicStatus)(LUM_MMS_EPublicStatus eStatus) override;
  STDMETHOD(getPublicStatus)(LUM_MMS_EPublicStatus *pStatus) override;
  STDMETHOD(getNetworkInvitationTimeout)(int *) override;
  STDMETHOD(setNetworkInvitationTimeout)(int) override;
  STDMETHOD(inviteToNetwork)(unsigned int, LPWSTR, unsigned int *) override;
  STDMETHOD(controlNetworkInvitation)(unsigned int, unsigned int, LUM_MMS_ENetworkCodes) override;
  STDMETHOD(createACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                       LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(setACLContents)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                            LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(getACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int *nEntries,
                    LUM_MMS_TACLEntry **pEntries) override;
  STDMETHOD(checkUserInACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, unsigned int hUID,
                            char *bUserInACL) override;
  STDMETHOD(doesACLExist)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, char *bACLExists) override;
  STDMETHOD(deleteACL)(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName) override;
  STDMETHOD(isSecurityInstalled)(char *) override;
  STDMETHOD(isHighSecurityEnabled)(char *) override;
  STDMETHOD(setHighSecurityEnabled)(char) override;
  STDMETHOD(isValidCertificatePresent)(char *) override;
  STDMETHOD(generateLocalCertificate)(LPWSTR, LPWSTR, int) override;
  STDMETHOD(getLocalCertificateInfo)(LUM_MMS_TCertificateInfo *) override;
  STDMETHOD(exportLocalCertificate)(LPWSTR) override;
  STDMETHOD(setAuthenticationTimeout)(int) override;
  STDMETHOD(getAuthenticationTimeout)(int *) override;
  STDMETHOD(startAuthentication)(unsigned int, unsigned int *) override;
  STDMETHOD(controlAuthentication)(unsigned int, LUM_MMS_EAuthCodes, int) override;
  STDMETHOD(compareToInBandCertificate)(unsigned int, LPWSTR, char *) override;
  STDMETHOD(getInBandCertificateInfo)(unsigned int, LUM_MMS_TCertificateInfo *) override;
  // Array bounds in a parameter are not enforced: both arguments arrive as plain pointers, and the
  // caller must provide three bytes behind each.
  STDMETHOD(deriveDynamicFingerprints)(unsigned int, unsigned char[3], unsigned char[3]) override;
  STDMETHOD(getGroupsAndACLs)(unsigned int hUID, int *nGroups, LPWSTR **pppGroups, int *nACLs,
                              LPWSTR **pppACLs) override;
  STDMETHOD(setPeersAuthenticationsTrusted)(unsigned int, char) override;
  STDMETHOD(getTrustedCertificateInfos)(int *, LUM_MMS_TCertificateInfo **) override;
  STDMETHOD(removePeerCertificate)(LPWSTR) override;
  // Like activate but without giving the presence thread its owner, so it is meant to follow an
  // activate and a deactivate.
  STDMETHOD(reactivate)() override;
  STDMETHOD(removeFromGroupsAndACLs)(unsigned int hUID) override;
  STDMETHOD(getLanguage)(LUM_MMS_ELanguage *pLanguage) override;
  STDMETHOD(setLanguage)(LUM_MMS_ELanguage eLanguage) override;
  // The parameter is really a pointer; the caller must supply four numbers, as many as
  // m_aAppVersion holds.
  STDMETHOD(setAppVersion)(unsigned short aVersion[4]) override;
  // The bound is a promise by the caller, not a check: the parameter is a plain pointer, and room
  // for 20 elements has to stand behind it.
  STDMETHOD(getIPAddress)(short aAddress[20]) override;
  STDMETHOD(setNetMeetingInstalled)(char bInstalled) override;
  STDMETHOD(isNetMeetingInstalled)(char *pInstalled) override;
  STDMETHOD(getMyVCardInfo)(LUM_MMS_TVCardInfo *) override;
  STDMETHOD(createMyVCard)(LUM_MMS_TVCardInfo *) override;
  STDMETHOD(isVCardPresent)(char *) override;
  STDMETHOD(importVCard)(LPWSTR) override;
  STDMETHOD(exportVCard)(LPWSTR) override;
  STDMETHOD(getMyVCardFileName)(LPWSTR *) override;
  STDMETHOD(isFirstTimeRun)(char *pFirstTime) override;
  STDMETHOD(addPeer)(short *pAddress) override;
  STDMETHOD(getOnlineUsers)(int *pCount, unsigned int **ppHandles) override;
  STDMETHOD(setRemoteConnectEnabled)(char bEnabled) override;
  // Hands out a counted reference to the logger, which the caller releases; a null argument gives
  // E_POINTER.
  STDMETHOD(getTransactionLogger)(LUM_MMS_ITransactionLogger **ppLogger) override;
  STDMETHOD(setPreferredNameType)(LUM_MMS_ENameType eNameType) override;
  STDMETHOD(getPreferredNameType)(LUM_MMS_ENameType *pNameType) override;
  STDMETHOD(getPreferredUserName)(unsigned int hUser, LPWSTR *ppName) override;
  STDMETHOD(isOldPrinterSharingEnabled)(char *pEnabled) override;
  STDMETHOD(isOldFolderSharingEnabled)(char *pEnabled) override;

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid huid, LUM_VREN_EServiceIds serviceId, int errorCode) override;
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override;
  void onServiceRegistration(LUM_VREN_EServiceIds serviceId, bool registered, int majorVersion,
                             int minorVersion) override;
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId, LUM_VREN_EIpsecStatus status) override;
  // Empty on purpose of the interface only: this service takes no part in file transfers, so
  // neither a request nor a status changes anything here.
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}

  // ---- for the authentication states ----
  void authStatus(MMS_TAuthTransaction &transaction, int status);
  // Sends MANUAL_AUTH of the sub-type with the payload already pushed.
  void authSend(MMS_TAuthTransaction &transaction, unsigned char subType, LUM_CMessage &payload);
  void authAuthenticated(MMS_TAuthTransaction &transaction);
  void authRemoveImported(MMS_TAuthTransaction &transaction);
  void authEnd(MMS_TAuthTransaction &transaction);
  // A next state that cannot be made ends the transaction as a local cancel.
  void authReplace(MMS_TAuthTransaction &transaction, int kind);
  static unsigned long authRandom();
  // The state's name of the transaction with that local handle; empty when there is none.
  std::string authStateName(unsigned int handle);

  // ---- what the presence thread asks ----
  void refreshIPAddress() override;
  // Also called by activateCommon right after networking starts, so peers hear of the user before
  // the presence thread makes its first round.
  void broadcastIAmHere() override;
  // Reads an atomic, so the presence thread need not wait for the object lock.
  bool isRemoteConnectEnabled() override { return m_bRemoteConnectEnabled.load(); }
  void addRemotePeersFromList() override;
  // To be called once the middleware's networking is active; it opens the way for addresses given
  // later as well as passing on the kept ones.
  void handOverKeptPeers();
  // Nothing is lost by dropping the result, since commitMemberChanges reports a failed save as an
  // event.
  void commitMembers() override { commitMemberChanges(); }
  // readProfilePreferences fills the value during construction, before the presence thread can be
  // started.
  int getAuthenticationExpiry() override { return m_iAuthenticationExpiry; }
  // Empty both when no cleanup has been recorded and when the preferences are already released.
  LUM_CString getLastAuthCleanupTime() override;
  // The date is silently dropped once the preferences are released.
  void setLastAuthCleanupTime(const LUM_CString &date) override;
  void removeCertsAndSignatures(const LUM_CTime &cutOff) override;

  // ---- for the other parts of the service ----
  // Fires the local record and sends UPDATE_INFO to every informed peer.
  void sendUpdate();
  // Fired at once while activated, else kept for the next activation.
  void raiseDetailedError(LUM_MMS_EErrorType type, unsigned long code, const std::vector<LUM_CString> &params);
  // Sends under the membership service's id and passes the middleware's result back unchanged.
  int broadcastToPeers(const LUM_CMessage &message);

  // The events, each fired to every advised sink in turn.
  void Fire_onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate);
  void Fire_onError(LUM_MMS_EErrorCode code);
  // The sinks receive pointers into temporary copies of the parameters; a sink that wants to keep
  // a text must copy it during the call.
  void Fire_onDetailedError(LUM_MMS_EErrorType type, unsigned long code, const std::vector<LUM_CString> &params);

private:
  // Holds its own copy of the parameters, since it may wait until the next activation, long after
  // the caller's vector is gone.
  struct PendingError {
    LUM_MMS_EErrorType type;
    unsigned long code;
    std::vector<LUM_CString> params;
  };

  // Construction steps.
  HRESULT openPreferences();
  // Needs openPreferences to have succeeded, as it uses both preference objects without a test.
  void readProfilePreferences();
  // Loads access lists, groups and members in that order, then the service's own stores.
  void initializeStores();
  // Has to run before FinalConstruct looks for a friendly name, because the login name found here
  // is the fallback.
  void readDeviceNames();
  // Last step of construction; its result becomes that of FinalConstruct.
  HRESULT createLogger();
  // Does not test whether the service is active already; activate and reactivate do so before they
  // call it.
  HRESULT activateCommon();

  // The messages of user information.
  void buildUserInfo(LUM_CMessage &message, EMsgType type, LUM_VREN_HUid receiver);
  void pushCommonA(LUM_CMessage &message);
  void pushCommonB(LUM_CMessage &message, EMsgType type);
  void sendInitialInfo(LUM_VREN_HUid huid);
  void readUserInfo(LUM_VREN_HUid huid, LUM_CMessage &message, EMsgType type, bool peerAuthenticated);
  void applyIncomingSecurity(LUM_VREN_HUid huid, bool trustFlag, LUM_MMS_TUserInfo &record);
  void applyPublicStatus(LUM_MMS_TUserInfo &record);
  void peerArrived(LUM_VREN_HUid huid);
  void peerGone(LUM_VREN_HUid huid);
  bool isInCache(LUM_VREN_HUid huid) const;

  // Local profile helpers.
  void fillLocalRecord(LUM_MMS_TUserInfo &record);
  void announce();
  HRESULT setProfileText(LPWSTR text, LUM_CString &member, const TCHAR *preference);
  void setStatus(LUM_MMS_EUserStatus status, bool persist);
  LUM_CString userListing(const LUM_MMS_TUserInfo &record, NEB_CTextStoreNode *attributes);

  // Groups and access lists (LUM_MMS_CService_groups.cpp, LUM_MMS_CService_acl.cpp).
  void removeFromGroupsAndLists(LUM_VREN_HUid huid);
  // The member store's keeping rule: a user entry of an access list or a group membership.
  static bool isMemberReferenced(LUM_VREN_HUid huid);
  // Called with the object lock held, after the member store has been shut down, because that
  // store's reference check looks into groups and access lists.
  void releaseGroupsAndACLs();
  MMS_CGroupStore *m_pGroupStore = nullptr;

  // Resource lists (LUM_MMS_CService_resources.cpp). Commands for the list worker are
  // queued under the object lock and handed over after it is left, in the order queued.
  void handOverResourceList(LUM_VREN_HUid huid, bool peerAuthenticated, const LUM_CString &text,
                            const NEB_CBuffer *block);
  void publishedResourceList(NEB_CBuffer &block, LUM_CString &text);
  // Runs after registration with the middleware; a failure makes FinalConstruct fail.
  HRESULT createResourceMgr();
  // Must be called without the object lock, since the manager's lock has to be taken before it.
  void releaseResourceMgr();
  void queueResourceCommand(LUM_CMessage *command);
  void queuePeerCommand(int command, LUM_VREN_HUid huid);
  void flushResourceCommands();
  void receiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated);
  void changeUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status);
  // Carries the counted reference. A client may hold another, so releasing this one does not
  // necessarily end the manager.
  CComPtr<LUM_MMS_IResourceMgr> m_pResourceMgr;
  LUM_MMS_CResourceMgr *m_pResourceMgrObject = nullptr;
  // The vector does not own what its pointers refer to: clearing it frees no command, so each has
  // to be handed over or deleted first.
  std::vector<LUM_CMessage *> m_resourceCommands;
  // Separate from the object lock, because handing over happens after that one is left. With no
  // lock at all at that point, two threads could deliver their commands in the wrong order. A
  // std::mutex is not recursive, so a thread holding it must not take it again.
  std::mutex m_resourceFlushLock;

  // Saved networks, user attributes, the own vCard and peer authentication.
  void initializeOwnStores();
  // Called under the object lock after groups and access lists are released, while the preferences
  // still exist.
  void releaseOwnStores();
  void receiveOtherMessage(LUM_VREN_HUid huid, int type, LUM_CMessage &body, bool peerAuthenticated);
  void receiveNetworkInvitation(LUM_VREN_HUid huid, LUM_CMessage &body);
  void receiveNetworkInvitationReply(LUM_VREN_HUid huid, LUM_CMessage &body);
  void sendInvitationReply(LUM_VREN_HUid huid, unsigned int invitation, unsigned char code);
  void recomputeShownStatus(const LUM_CString &oldNetwork, const LUM_CString &newNetwork);
  void Fire_onNetworkChanged(const LUM_CString &network);
  void storePeerAttributes(LUM_VREN_HUid huid, NEB_CTextStoreNode *top);
  void receiveUserAttributes(LUM_VREN_HUid huid, LUM_CMessage &body);
  MMS_CNetworkStore *m_pNetworkStore = nullptr;
  MMS_CVCardStore *m_pVCardStore = nullptr;
  MMS_TAuthTransaction *findAuthTransaction(unsigned int handle);
  unsigned int peerMembershipVersion(LUM_VREN_HUid huid);
  bool trustsInBandCertificate(LUM_VREN_HUid huid, const NEB_CCertificateInfo &inBand);
  void receiveAuthStart(LUM_VREN_HUid huid, LUM_CMessage &body);
  void receiveManualAuth(LUM_VREN_HUid huid, LUM_CMessage &body);
  void settleAuthTransaction(MMS_TAuthTransaction *transaction);
  void endAuthenticationsWith(LUM_VREN_HUid huid);
  void releaseAuthTransactions();
  // The type is only declared in this header, so a transaction must be deleted where its full
  // definition is known. Removing a pointer from the vector does not delete the transaction.
  std::vector<MMS_TAuthTransaction *> m_authTransactions;
  unsigned int m_uNextAuthHandle = 0;

  IUnknown *m_pUnkMarshaler = nullptr;
  // Set and reset together with m_pSecurityPrefs. Both are null after a failed registration and
  // after FinalRelease, so code that can run that late has to test them.
  std::unique_ptr<LUM_CPreferences> m_pMMSPrefs;
  std::unique_ptr<LUM_CPreferences> m_pSecurityPrefs;
  // A shared instance obtained from getInstance, not owned through this pointer. Null before
  // initializeStores and after FinalRelease, which commitMemberChanges takes as nothing to save.
  MMS_CMemberStore *m_pMemberStore = nullptr;
  // Atomic, so it can be read or changed without the object lock; as an int it holds a
  // LUM_MMS_ENameType value.
  std::atomic<int> m_ePreferredNameType{LUM_MMS_ENameType_FRIENDLY};
  CComPtr<LUM_MMS_ITransactionLogger> m_pLogger;
  // Valid only while m_pLogger holds its reference; FinalRelease clears the two together.
  LUM_MMS_CTransactionLogger *m_pLoggerObject = nullptr;
  // Filled by raiseDetailedError while the service is inactive and emptied by activateCommon,
  // which fires the errors in the order they were raised.
  std::vector<PendingError> m_pendingErrors;
  // The registry's name if there is one, else the system's; empty if neither can be read.
  LUM_CString m_cComputerName;
  LUM_CString m_cLoginName;
  // On a first run this is a copy of the login name, held in memory by FinalConstruct without
  // being stored.
  LUM_CString m_cFriendlyName;
  // Emptied at construction and not read from the preferences, so it has to be set anew in each
  // run.
  LUM_CString m_cNotesUserName;
  LUM_CString m_cEmailAddress;
  LUM_CString m_cPhoneNumber;
  // This flag and the three after it are not among the values readProfilePreferences reads; they
  // begin as false.
  bool m_bEmailAvailable = false;
  bool m_bPrinterSharingEnabled = false;
  bool m_bCalendarSharingEnabled = false;
  bool m_bNetMeetingInstalled = false;
  // Has no default here, so the constructor must set it; the choice between handheld and PC is
  // made when the program is compiled.
  LUM_MMS_EDeviceType m_eDeviceType;
  // Read back at start as do-not-disturb or away if that was stored; any other stored number gives
  // online.
  LUM_MMS_EUserStatus m_eStatus = LUM_MMS_EUserStatus_ONLINE;
  // Indexed by service id, so the membership service's own entry is at 4. FinalConstruct copies
  // the middleware's profile here before it registers this service.
  LUM_MMS_TServiceInfo m_serviceProfile[LUM_VREN_SERVICE_SLOTS] = {};
  bool m_bSharedFilesEnabled = false;
  bool m_bInternetShared = false;
  LUM_CString m_cNetworkName;
  // Atomic because the presence thread reads it without the object lock.
  std::atomic<bool> m_bRemoteConnectEnabled{false};
  // Set when no friendly name was stored at construction.
  bool m_bFirstTimeRun = false;
  bool m_bOldPrinterSharingEnabled = false;
  bool m_bOldFolderSharingEnabled = false;
  NEB_CTextStore m_cLocalAttributes{false};
  LUM_CString m_cIPAddress;
  unsigned short m_aAppVersion[4] = {0, 0, 0, 0};
  LUM_MMS_ELanguage m_eLanguage = LUM_MMS_ELanguage_ENGLISH;
  // False only until the preferences are read; a profile without a stored value then turns it on.
  bool m_bUseCodeWord = false;
  // Kept within the enum's range at load, with REAL_STATUS for a stored number outside it.
  LUM_MMS_EPublicStatus m_ePublicStatus = LUM_MMS_EPublicStatus_REAL_STATUS;
  NEB_CCertificateInfo m_cLocalCertificate;
  std::vector<LUM_VREN_HUid> m_remoteUserCache;
  // The same 30 is the default when the preference is missing.
  int m_iAuthenticationTimeout = 30;
  // Part of the object itself, so it must be stopped before the service is destroyed. It gets its
  // clock at construction and its owner in activate.
  MMS_CBroadcastThread m_cBroadcastThread;
  // Decides whether an error is fired at once or kept. Atomic, so deactivate can claim the change
  // from true to false in one step.
  std::atomic<bool> m_bActivated{false};
  // Separate from m_bActivated because networking can be started before the service is activated.
  std::atomic<bool> m_bNetworkingActivated{false};
  // Remote addresses go to the middleware only while networking is up; until then they wait here.
  bool m_bPeersReachable = false;
  // Holds addresses in the order given. It is emptied in the same locked step that sets
  // m_bPeersReachable, so an address is not stranded between the two.
  std::vector<LUM_CString> m_keptPeers;
  // Keeps FinalRelease from unregistering a service whose registration failed.
  bool m_bRegistered = false;
  int m_iAuthenticationExpiry = 0;
};
