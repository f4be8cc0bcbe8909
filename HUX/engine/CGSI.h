// The desktop client's facade over every service object: it creates each service by class id,
// advises the client's event sink on it, holds the interface pointers for the life of the
// process, switches the membership service between active and inactive, and carries every
// call the rest of the client makes to a service. Used on the user-interface thread only; it
// has no lock. Without a service every wrapper answers neutrally.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "GSI_OutsideServices.h"
#include "GSI_Records.h"
#include "CUserInfo.h"
#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "LUM_MMS_TVCardInfo.h"
#include "NEB_DBG_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "NEB_VREN_IVREN.h"
#include "NEB_WBS_IService.h"

// Only pointers and references to these types appear below, so the declarations spare each
// includer their headers.
class CResourceMgrEvents;
template <class Base> class CComObject;
class LUM_CTime;

// Life runs in a fixed order: getInstance, initialize, activateMMS, then the wrappers, and release
// at the end. The guard differs by method: some membership wrappers ask only for a service
// pointer, others for mmsAdvised, so a service whose events could not be connected still answers
// the first group. The virtual methods are those that a derived facade, put in place with
// replaceInstance, can override.
class CGSI {
public:
  // Public so that the tables in CGSI.cpp, which lie outside the class, can name it.
  struct SlotInfo;

  static CGSI *getInstance();
  // The facade while it lives; null before it is made and after release (nothing is made).
  static CGSI *existing() { return s_pInstance; }
  // Pointers borrowed from the getters below must not be used after this, since the destructor
  // gives back the facade's references.
  static void release();
  // Virtual because release and replaceInstance delete through a CGSI pointer, which may point to
  // a derived facade.
  virtual ~CGSI();

  // Call it once per facade, before activateMMS, on a thread where COM is already initialized, as
  // CoCreateInstance depends on that. Failures are not returned: they show as message boxes, null
  // pointers or unadvised slots.
  void initialize(HWND engineWindow);
  void activateMMS();
  // For coming back after deactivateMMS: it returns at once if membership is already marked
  // active.
  virtual void reactivateMMS();
  // Pass true to have the resource manager and ICS told before membership stops, as the destructor
  // does.
  virtual void deactivateMMS(bool notify);

  // These getters lend the facade's pointer without AddRef. The caller must not Release what it
  // did not AddRef, and must expect null when the service could not be created. A pointer that is
  // not null does not prove that the service's events are connected.
  virtual NEB_VREN_IVREN *getVRENService() const { return m_vren.service; }
  NEB_WBS_IService *getWBSService() const { return m_wbs.service; }
  NEB_ICS_IService *getICSService() const { return m_ics.service; }
  // Null also when the membership service is missing, because the manager is obtained from it.
  virtual LUM_MMS_IResourceMgr *getResourceManager() const { return m_pResourceMgr; }
  LUM_CHS_IService *getCHSService() const { return m_chs.service; }
  LUM_MMS_IService *getMMSService() const { return m_mms.service; }
  LUM_FTS_IService *getFTSService() const { return m_fts.service; }
  LUM_MMS_ITransactionLogger *getTransactionLogger() const { return m_pTransactionLogger; }

  // ---- membership ----
  bool getUserInfo(LUM_MMS_TUserInfo &info);
  virtual bool getRemoteUserInfo(UINT &userId, LUM_MMS_TUserInfo &info);
  void setUserDetails(const CString &friendlyName, const CString &email, const CString &phone);
  // This and the similar switches that follow drop the service's result, so the caller cannot tell
  // a refused change from a missing service.
  void setUserDNDOn() { callMms(&LUM_MMS_IService::setUserDND, 1); }
  void setUserDNDOff() { callMms(&LUM_MMS_IService::setUserDND, 0); }
  void setUserAwayOn() { callMms(&LUM_MMS_IService::setUserAway, 1); }
  void setUserAwayOff() { callMms(&LUM_MMS_IService::setUserAway, 0); }
  void setUserIdleOn() { callMms(&LUM_MMS_IService::setUserIdle, 1); }
  void setUserIdleOff() { callMms(&LUM_MMS_IService::setUserIdle, 0); }
  LUM_MMS_EPublicStatus getPublicStatus();
  void setPublicStatus(LUM_MMS_EPublicStatus status);
  void setPreferredNameType(LUM_MMS_ENameType type);
  // Answers S_FALSE without an advised membership service, as do the other HRESULT wrappers around
  // that service. S_FALSE passes SUCCEEDED, so compare with S_OK before reading the outputs, which
  // the facade has then left untouched.
  virtual HRESULT getHUidFromUid(LPWSTR uid, unsigned int *huid);
  // True means that the address fitted and was handed to the service; the service's own result is
  // not reported.
  bool addPeer(const CString &address);
  bool listGroups(CList<CString, LPCTSTR> &groups);
  bool listMembers(const CString &group, CList<UINT, UINT> &members);
  void createGroup(const CString &group);
  void deleteGroup(const CString &group);
  bool modifyGroupName(const CString &oldName, const CString &newName);
  void addMember(const CString &group, UINT member);
  void deleteMember(const CString &group, UINT member);
  bool getNetworkList(CList<CString, LPCTSTR> &networks, bool withDefaultRoom);
  int getMaxNetworkNameLength();
  void setCurrentNetwork(const CString &name);
  CString getCurrentNetwork();
  void renameNetwork(const CString &oldName, const CString &newName);
  void removeNetwork(const CString &name);
  bool getEnableSharedFiles();
  void enableSharedFiles() { callMms(&LUM_MMS_IService::setEnableSharedFiles, 1); }
  void disableSharedFiles() { callMms(&LUM_MMS_IService::setEnableSharedFiles, 0); }
  virtual bool isSecurityInstalled();
  // Both outputs are set to 0 first, so 0 also stands for security not being installed.
  void getSecurityOptions(char *highSecurity, int *timeout);
  // The pointers are inputs here and must not be null; without security installed nothing is
  // stored.
  void setSecurityOptions(char *highSecurity, int *timeout);
  bool isValidCertificatePresent();
  virtual HRESULT generateLocalCertificate(LPWSTR userName, LPWSTR deviceName, int validityDays);
  virtual HRESULT startAuthentication(unsigned int user, unsigned int *transaction);
  virtual HRESULT controlAuthentication(unsigned int transaction, LUM_MMS_EAuthCodes code, int parameter);
  virtual HRESULT getLocalCertificateInfo(LUM_MMS_TCertificateInfo *info);
  virtual HRESULT exportLocalCertificate(LPWSTR fileName);
  virtual HRESULT compareToInBandCertificate(unsigned int transaction, LPWSTR fileName, char *match);
  virtual HRESULT getInBandCertificateInfo(unsigned int transaction, LUM_MMS_TCertificateInfo *info);
  // The sizes bind nothing, as array parameters are plain pointers: the caller must supply three
  // bytes for each.
  virtual HRESULT deriveDynamicFingerprints(unsigned int transaction, unsigned char mine[3], unsigned char peers[3]);
  // The pointers go straight to the service; the facade neither copies nor frees what comes back.
  // The same holds for getGroupsAndACLs.
  virtual HRESULT getTrustedCertificateInfos(int *count, LUM_MMS_TCertificateInfo **infos);
  virtual HRESULT removePeerCertificate(LPWSTR uid);
  virtual HRESULT getGroupsAndACLs(unsigned int user, int *groupCount, LPWSTR **groups, int *aclCount, LPWSTR **acls);
  virtual HRESULT removeFromGroupsAndACLs(unsigned int user);
  virtual HRESULT getLanguage(LUM_MMS_ELanguage *language);
  // The name the membership service prefers for the user; empty without one.
  virtual CString getPreferredUserName(UINT user);
  HRESULT setLanguage(LUM_MMS_ELanguage language);
  HRESULT setAppVersion(unsigned short version[4]);
  // Leaves fileName as it was on failure, so clear it beforehand if an old value would mislead.
  void getMyVCardFileName(CString &fileName);
  bool isVCardPresent();
  bool createMyVCard(LUM_MMS_TVCardInfo &info);
  void getMyVCardInfo(LUM_MMS_TVCardInfo &info);
  bool importVCard(const CString &path);
  bool exportVCard(const CString &path);
  // Resource manager.
  int getResourceList(LUM_MMS_EResourceType type, LUM_MMS_TSharedResource **resources);
  bool isPeerSharingResourceType(UINT peer, LUM_MMS_EResourceType type);
  int getPeerResourceList(UINT peer, LUM_MMS_EResourceType type, LUM_MMS_TSharedResource **resources);
  unsigned int getNewResourceHandle();
  int getPeerResourceInfo(UINT peer, UINT resource, LUM_MMS_TSharedResource *info);
  int updateResourceList(LUM_MMS_EResourceType type, int count, LUM_MMS_TSharedResource *resources);
  // Transaction history.
  void getHistoryOptions(int &stickyNotes, int &chat, int &fileTransfer, CString &folder,
                         LUM_MMS_ELogInterval &interval);
  // Without a logger this answers 0, the value of S_OK, so test getTransactionLogger first if it
  // matters whether the options were stored. The three flags are read through their pointers,
  // which must not be null.
  HRESULT setHistoryOptions(char *stickyNotes, char *chat, char *fileTransfer, const CString &folder,
                            LUM_MMS_ELogInterval interval);

  // ---- sticky notes, chat, middleware facade ----
  // Answers the service's more-messages flag; `obtained` tells whether a note came out.
  bool getNextInstantMessage(UINT &sender, bool &senderAuthenticated, CString &text, CString &image,
                             CString &thumbnail, bool *obtained = nullptr);
  void sendInstantMsg(const CUIntArray &recipients, const CString &text, const CString &image,
                      const CString &thumbnail);
  bool userCanViewEnhancedMsgs(UINT peer);
  bool createNewChatSession(const CList<UINT, UINT> &users, const CString &subject, UINT &session);
  virtual void respondToChatInvitation(UINT &session, LUM_CHS_EChatResponses response);
  void addUsersToChatSession(UINT &session, const CList<UINT, UINT> &users);
  void sendChatMessage(UINT &session, const CString &text);
  void sendChatStatusMsg(UINT &session, const CString &text);
  bool sendChatImage(UINT &session, const CString &imagePath, const CString &text);
  void setChatPresence(UINT &session, int typing);
  HRESULT exitChatSession(UINT &session);
  void getChatInviteTimeout(UINT &seconds);
  void setChatInviteTimeout(int seconds);
  void setNonImagePostfix(LPWSTR postfix);
  void changeChatSubject(UINT &session, const CString &subject);
  bool getSessionImages(UINT &session, int *count, LPWSTR **images);
  void addChatTool(UINT &session, _LUM_CHS_EToolIds tool);
  HRESULT switchIntoInstantNetwork(int network);
  virtual HRESULT generateWepKeyFromPhrase(LPWSTR phrase, NEB_VREN_EKeyLength length, WCHAR key[65]);
  HRESULT getInstantNetworksState(NEB_VREN_TInstantNetworksState *state);
  HRESULT loadNetworksFromFile(LPWSTR fileName);
  virtual HRESULT getNextNetwork(NEB_VREN_ENetworkStatus status, int current, int *next);
  virtual HRESULT getNetworkInfo(int network, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *results);
  HRESULT setNetworkInfo(NEB_VREN_TNetworkInfo *info, int *network, NEB_VREN_TParseResults *results);
  HRESULT deleteNetwork(int network);
  HRESULT commitNetworksToStore();
  HRESULT checkInternetAvailability();
  HRESULT switchOutOfInstantNetwork();
  HRESULT processCardEvent(NEB_VREN_ECardEvent event);

  // ---- file transfer, printer sharing, calendar ----
  // failure, when given, takes the service's result (LUM_FTS_E_OFFER_TOO_LARGE: too many items
  // for one offer; nothing was sent).
  bool startFileTransaction(const CList<UINT, UINT> &recipients, const CStringArray &files, const CString &message,
                            UINT &transaction, HRESULT *failure = nullptr);
  void cancelFileTransaction(UINT &transaction);
  void replyFileTransaction(UINT &transaction, LUM_FTS_EUserReply reply, const CString &folder, int unused);
  bool handleFileSaveAs(UINT &transaction, const CString &newName);
  void setFileTransferOptions(const CString &folder, int compression, int timeout, int emailOption);
  bool getSharedFileList(UINT &peer, const CString &folder, int foldersOnly);
  bool getSharedFiles(UINT &peer, const CList<CString, LPCTSTR> &files);
  bool checkTransferInProgress();
  void cancelFileTransactionWith(UINT &transaction, UINT &user);
  void handleFileOverwrite(UINT &transaction, LUM_FTS_EFileOverwriteOptions option);
  void getFileTransferOptions(CString &folder, char &compression, unsigned int &timeout, char &emailOption);
  bool startSharedFolderPut(const CUserInfoList &users, const CStringArray &files, const CString &destination,
                            UINT &transaction);
  bool isSharedFolderWriteable();
  void setSharedFolderReadOnly();
  void setSharedFolderWriteable();
  void getSharedFolder(CString &path, char &everyone);
  void setSharedFolder(const CString &path, int everyone);
  void enablePrinterSharing(const CString &defaultPrinter);
  void disablePrinterSharing();
  void getPrinterSharingOptions(char &everyone, int &timeout);
  void setPrinterRequestTimeout(int timeout);
  void setPrinterShareWithEveryone(int everyone);
  void setDefaultPrinter(const CString &printer);
  CString getDefaultPrinter();
  bool getPrinterACL(CUserInfoList &acl); // false: the list could not be read
  void setPrinterACL(const CUserInfoList &acl);
  void getPrintableFileTypes(CList<CString, LPCTSTR> &types);
  void replyPrintRequest(UINT transaction, NEB_PSS_EUserReply reply);
  void cancelPrintRequest(UINT transaction);
  void enableCalendarSharing();
  void disableCalendarSharing();
  void getCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek &day);
  void getCalendarOptions(char &everyone, NEB_PDS_EFirstDayOfWeek &day);
  void setCalendarOptions(int everyone, NEB_PDS_EFirstDayOfWeek day);
  bool getCalendarACL(CUserInfoList &acl); // false: the list could not be read
  void setCalendarACL(const CUserInfoList &acl);
  void startNewCalendarSession(const CList<UINT, UINT> &users);
  void addUsersToCalendarSession(const CList<UINT, UINT> &users);
  void removeUsersFromCalendarSession(const CList<UINT, UINT> &users);
  void closeCalendarSession();
  HRESULT requestFreeBusyTime(SYSTEMTIME start, SYSTEMTIME end);
  void replyMeetingRequest(UINT appointment, NEB_PDS_EMeetingRequestReply reply);
  void transferVCardFromContact(unsigned char *data, unsigned int length, unsigned int transfer);
  bool isPrinterSharingEnabled();
  void getPrinters(CList<CString, LPCTSTR> &printers);
  int sendPrintRequest(UINT peer, const CStringArray &files, UINT &transaction);
  bool getSharedFolderACL(CUserInfoList &acl); // false: the list could not be read
  void setSharedFolderACL(const CUserInfoList &acl);
  bool isCalendarEnabled();
  // The calendar service's sink is advised and the service reports a calendar program.
  bool isCalendarInstalled();
  bool sendMeetingRequest(NEB_PDS_TMeetingRequest &request, CList<UINT, UINT> &dndUsers);

  // ---- the three outside services ----
  bool isNORSAvailable() const { return m_nors.advised && m_nors.service != nullptr; }
  void getNotesDatabaseTitle(const CString &path, CString &title);
  int startReplication(const CList<UINT, UINT> &users, const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases,
                       int mode, const LUM_CTime &since, CList<CString, LPCTSTR> &missing,
                       CList<CString, LPCTSTR> &duplicates);
  void cancelNORSTransaction();
  void getNORSOptions(char &compression, int &timeout, int &maxLogSize);
  void setNORSOptions(int compression, int timeout, int maxLogSize);
  void getNotesIdFile(CString &folder);
  void setNotesIdFile(const CString &folder);
  HRESULT checkNotesDatabase(const NEB_CDBInfo &database, char &found);
  void replyNORSRequest(int answer);
  void proceedNORSClockSync();
  bool isNORSTransactionRunning();
  void startICSHosting(const CString &publicNetwork, const CString &privateNetwork);
  void disconnectFromICSHost();
  void sendICSRequest(UINT peer, const CString &privateNetwork);
  void replyICSRequest(int &request, int answer);
  void stopICSHosting();
  void cancelICSRequest();
  void getICSAddressList(CList<UINT, UINT> &users);
  void getICSClients(CList<UINT, UINT> &clients);
  void disconnectICSClient(UINT user);
  bool getICSHostUser(UINT &host);
  bool isICSHosting();
  bool getNetMeetingParticipants(UINT invitation, CList<UINT, UINT> &users);
  void replyNetMeetingRequest(UINT &invitation, int answer);
  void cancelNetMeetingRequest(UINT &invitation);
  // Asks for the advised sink as well as the service: the ICS events must be connected, not just
  // the calls possible.
  bool isICSAvailable() const { return m_ics.advised && m_ics.service != nullptr; }
  bool isICSClientConnected();
  int getICSStatus();
  int getICSError();
  // false: the service is missing or did not answer (the defaults stay, the list is not known)
  bool getICSOptions(int &timeout, int &maxUsers, bool &autoAccept, bool &everyone, CUserInfoList &acl);
  bool setICSOptions(int timeout, int maxUsers, int autoAccept, int everyone, const CUserInfoList &acl);
  bool getICSState(int privateNetworks, CList<CString, LPCTSTR> &names);
  bool isNetMeetingAvailable();
  bool isNetMeetingInstalled();
  bool sendNetMeetingRequest(const CList<UINT, UINT> &users, UINT &invitation);
  HRESULT getNetMeetingOptions(char &autoAccept, int &timeout);
  void setNetMeetingOptions(int timeout, int autoAccept);

protected:
  // Protected, so that objects come from getInstance or from a derived class.
  CGSI();
  // A facade of the caller's making in place of the process's one (tests' stand-ins); the
  // previous one is deleted.
  static void replaceInstance(CGSI *facade);

private:
  // The state of one service connection, with service and sink as owned references. A default slot
  // is empty, and clearSlots relies on that to reset it.
  template <class Service> struct Slot {
    // True only once Advise succeeded, so it implies that service, sink and cookie are all set.
    bool advised = false;
    IUnknown *sink = nullptr;
    // Given by Advise and needed by Unadvise; while advised is false its value means nothing.
    DWORD cookie = 0;
    Service *service = nullptr;
  };
  // Calls one method of the membership service if the pointer is held, advised or not, and drops
  // the result. The arguments are taken by value, so setUserDNDOn passes the int 1, which converts
  // to the parameter's own type in the call.
  template <class Method, class... Args> void callMms(Method method, Args... args) {
    if (m_mms.service != nullptr)
      (m_mms.service->*method)(args...);
  }
  // The stricter guard: activation, security and certificate calls go through it, while the plain
  // wrappers test only the pointer.
  bool mmsAdvised() const { return m_mms.advised && m_mms.service != nullptr; }

  void clearSlots();
  void initializeServices();
  // The caller names Sink, and Service is deduced from the slot. The bodies of this template and
  // of releaseService stand in CGSI.cpp, so other source files cannot instantiate them.
  template <class Sink, class Service> void setupService(Slot<Service> &slot, const SlotInfo &info);
  template <class Service> void releaseService(Slot<Service> &slot, const SlotInfo &info);
  void setupMMS();
  void setupResourceManager();
  void setupDBG();
  void releaseMMS();
  void releaseVREN();
  void releaseWBS();
  void releaseDBG();
  void releaseResourceManager();
  // The result matters only for a slot with a null prefix, where it selects the explanation.
  void reportSetupFailure(const SlotInfo &info, UINT text, HRESULT result);
  void showBox(const CString &text, const CString &caption, UINT type);
  void unadvise(IUnknown *service, const SlotInfo &info, DWORD cookie);
  static CString appName();

  // Receives the posted activation messages, is the owner window of the message boxes and is
  // passed to each sink. A null window suppresses the posts.
  HWND m_hEngineWindow = nullptr;
  Slot<NEB_VREN_IVREN> m_vren;
  Slot<LUM_MMS_IService> m_mms;
  // The facade's own record, set or cleared just before the service is called. It does not tell
  // whether the service's activate succeeded.
  bool m_bMMSActivated = false;
  LUM_MMS_ITransactionLogger *m_pTransactionLogger = nullptr;
  // The shown name of the default room, loaded from the resources in initialize. It is never sent
  // to the service by setCurrentNetwork, which replaces it with an empty name.
  CString m_strDefaultRoom;
  Slot<LUM_IMS_IService> m_ims;
  Slot<LUM_CHS_IService> m_chs;
  Slot<LUM_FTS_IService> m_fts;
  // True exactly while m_pDBG is held. DBG has no sink, so it is kept outside the slots.
  bool m_bDBGCreated = false;
  NEB_DBG_IService *m_pDBG = nullptr;
  Slot<NEB_PSS_IService> m_pss;
  Slot<NEB_PDS_IService> m_pds;
  Slot<LUM_NORS_IService> m_nors;
  Slot<NEB_ICS_IService> m_ics;
  Slot<NEB_NIS_IService> m_nis;
  Slot<NEB_WBS_IService> m_wbs;
  UINT m_uDiscoveryMessage = 0;
  // An owned reference. The listener is given this pointer too, so the listener is removed and
  // released before the manager is.
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr;
  CComObject<CResourceMgrEvents> *m_pResourceMgrListener = nullptr;
  // True only while both pointers above are set, which lets releaseResourceManager call through
  // them directly.
  bool m_bListenerRegistered = false;

  // Owns the facade. It is changed only by getInstance, release and replaceInstance.
  static CGSI *s_pInstance;
};
