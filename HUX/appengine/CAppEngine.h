// The desktop client's engine: one hidden window from start-up to exit that owns the service
// facade and the managers and receives, as registered window messages, every event of the
// service sinks, the user monitor, other copies of the program and the client's own windows.
// All of it runs on the user-interface thread; other threads touch only its window handle.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "CAppPreferences.h"
#include "CGSI.h"
#include "CSysTrayIcon.h"
#include "CUserInfo.h"
#include "LUM_CTime.h"
#include "LUM_MMS_IService.h"
#include "NEB_CDBInfo.h"

class CfrmMain;
class CUIScheme;
class CSecurityManager;
class CCalendarManager;
class CChatManager;
class CFileShareMgr;
class CPagerManager;
class CUserAction;
class CfrmFTS;
struct CChatInviteRecord;
struct CChatUserStatusRecord;
struct CChatMessageRecord;
struct CChatImageRecord;
struct CChatToolRecord;
struct CChatSubjectRecord;
struct CWBSEventRecord;
struct CFTSQueryRecord;
struct CFTSUpdateRecord;
struct CSharedFileListRecord;
struct CSharedFileStartRecord;
struct CSharedFileErrorRecord;
struct CSharedFolderPutRecord;
struct CPSSRequestRecord;
struct CPSSStatusRecord;
struct CPDSQueryReplyRecord;
struct CPDSMeetingRecord;
struct CPDSVCardRecord;
struct CShareRequestStatusRecord;
// Notes replication, connection sharing and meeting invitations
struct CNORSRequestRecord;
struct CNORSUpdateRecord;
struct CICSDisconnectRecord;
struct CNISEventRecord;
class CDBListStore;
class NEB_CClockSyncDlg;


// The dispatcher's rows, in the order the constructor registers their names.
enum EEngineMessage {
  EEngineMessage_LAUNCH_COMMAND,
  EEngineMessage_QUILLFEN_CHECK,
  EEngineMessage_NOTIFYTRAYICON,
  EEngineMessage_UMDLL_ACTIVITY_DETECTED,
  EEngineMessage_FILTERUPDATE,
  EEngineMessage_NETWORKSUPDATE,
  EEngineMessage_USERUPDATE,
  EEngineMessage_REMOVEUSERFROMACL,
  EEngineMessage_SHELLOPEN,
  EEngineMessage_MMS_UPDATE,
  EEngineMessage_MMS_LOCALCERTINVALID,
  EEngineMessage_MMS_SECURITYREQUEST,
  EEngineMessage_MMS_SECURITYSTATUS,
  EEngineMessage_MMS_NETWORKCHANGE,
  EEngineMessage_MMS_GENERICERROR,
  EEngineMessage_MMS_DISCOVERYACTIVE,
  EEngineMessage_MMS_DUPLICATE_UID,
  EEngineMessage_MMS_IPSEC_REQUEST_STATUS,
  EEngineMessage_IMS_UPDATE,
  EEngineMessage_CHS_INVITE,
  EEngineMessage_CHS_USERSTATUS,
  EEngineMessage_CHS_MESSAGE,
  EEngineMessage_CHS_IMAGE,
  EEngineMessage_CHS_TOOL_ADDED,
  EEngineMessage_CHS_SUBJECT_UPDATE,
  EEngineMessage_FTS_UPDATE,
  EEngineMessage_FTS_QUERY,
  EEngineMessage_FTS_SHAREDFILES_UPDATE,
  EEngineMessage_FTS_SHAREDFILES_START,
  EEngineMessage_FTS_SHAREDFILES_ERROR,
  EEngineMessage_FTS_SHAREDFILES_PUT,
  EEngineMessage_FTS_SHAREDFILELISTPROGRESS,
  EEngineMessage_PSS_REQUEST,
  EEngineMessage_PSS_STATUS,
  EEngineMessage_NORS_REQUEST,
  EEngineMessage_NORS_UPDATE,
  EEngineMessage_NORS_CLOCK_SYNC,
  EEngineMessage_ICS_REQUEST,
  EEngineMessage_ICS_REQUEST_CANCEL,
  EEngineMessage_ICS_STATUS,
  EEngineMessage_ICS_CLIENT_CONNECT,
  EEngineMessage_ICS_HOST_DISCONNECT,
  EEngineMessage_ICS_INVOKE_PAGER,
  EEngineMessage_NIS_INVITE,
  EEngineMessage_NIS_STATUS,
  EEngineMessage_PDS_START_RESULT,
  EEngineMessage_PDS_QUERY_REPLY,
  EEngineMessage_PDS_REQUEST_FAILED,
  EEngineMessage_PDS_MEETING_REQUEST,
  EEngineMessage_PDS_MEETING_REPLY,
  EEngineMessage_PDS_VCARD_TRANSFER,
  EEngineMessage_HUXMULTICTRL_DROPFILES,
  EEngineMessage_WBS_EVENT,
  EEngineMessage_VREN_CARD_CONTROL_STATUS,
  EEngineMessage_VREN_INTERNET_AVAILABILITY,
  EEngineMessage_VREN_WIRELESS_CARD_AVAILABILITY,
  EEngineMessage_REMOTE_CONNECTIONFAILED,
  EEngineMessage_CLOCKSYNC_CANCEL,
  EEngineMessage_CLOCKSYNC_PROCEED,
  EEngineMessage_SPLASHSCREEN_REMOVED,
  EEngineMessage_SHUTDOWNABORT,
  EEngineMessage_RM_EVENT,
  EEngineMessage_RM_RESOURCEUPDATE,
  EEngineMessage_RM_RESOURCE_CONNECT_STATUS,
  EEngineMessage_COUNT
};

class CAppEngine : public CWnd {
public:
  static constexpr UINT IDLE_TIMER = 4449;

  static CAppEngine *getInstance();
  // The engine when one exists, without making one (the chat tools ask at any time).
  static CAppEngine *existingInstance() { return s_pInstance; }
  static void release(CAppEngine *engine);
  // The registered name of a row.
  static const char *messageName(int row);

  virtual BOOL createEngineWindow();
  BOOL DestroyWindow() override;
  UINT getMessageId(EEngineMessage row) const { return m_uMessages[row]; }

  // ---- services, start-up flow and shutdown ----
  void createServices();
  void destroyServices();
  bool runStartupFlow();
  CfrmMain *getMainFrame() const { return m_pMainWnd; }
  BOOL loadGroups();
  void destroyOpenWindows();
  void deactivateMainWindow();
  HRESULT preShutdownCleanup();
  void destroyMainWindow();
  int onQueryEndSession();
  void handleSystemShutdown(WPARAM ending);
  void onDuplicateUid();
  void buildHelpMenu();
  void buildTrayMenu();
  void updateMyNameText();
  bool checkListenPort();
  void putMainWindowOnDisplay();
  bool promptXPFirewall();
  void checkOnlineUpdate(bool &opened);
  CGSI *getGSI() const { return m_pGSI; }
  CSecurityManager *getSecurityManager() const { return m_pSecurityManager; }
  HMENU getTrayMenu() const { return m_hTrayMenu; }
  CSysTrayIcon &getTrayIcon() { return m_trayIcon; }

  // ---- local status and idle timer ----
  void setMyStatus(const LUM_MMS_EUserStatus *status);
  LUM_MMS_EUserStatus getMyStatus() const { return m_eMyStatus; }
  void StartIdleTimer();
  void StopIdleTimer();
  UINT getIdleTimeout() const { return m_uIdleTimeout; }
  UINT_PTR getIdleTimerId() const { return m_uIdleTimerId; }
  bool isRegisteredWithUserMonitor() const { return m_bUserMonitorRegistered; }

  // ---- member queries, groups, rooms and filters ----
  CString getDisplayName(const LUM_MMS_TUserInfo &info);
  CString getMyDisplayName();
  CString getMyComputerName();
  CString getMyCertificateName();
  CString getUserDisplayName(int userId);
  CString getUserCertificateName(int userId);
  void getUserContactInfo(int userId, CString &name, CString &email, CString &phone);
  bool getUserStatus(int userId, LUM_MMS_EUserStatus &status);
  bool isUserSharingFiles(int userId);
  bool isUserSharingPrinter(int userId);
  bool hasUserNORS(int userId);
  bool isUserSharingInternet(int userId);
  bool isUserSharingCalendar(int userId);
  bool hasUserNIS(int userId);
  bool isUserEmailAvailable(int userId);
  int getUserSecurityLevel(int userId);
  int securityLevelFromStatus(LUM_MMS_ESecurityStatuses status);
  void getUserIcons(int userId, int &status, int &overlay, int &third, int &fourth, int &flags);
  void selectUserIcons(LUM_MMS_EUserStatus status, LUM_MMS_EDeviceType device, LUM_MMS_ESecurityStatuses security,
                       int &statusIcon, int &overlay, int &third, int &fourth, int &flags);
  void userIdsFromList(const CUserInfoList &users, CList<UINT, UINT> &ids);
  void userIdsToMembers(const CList<UINT, UINT> &ids, CUserInfoList &users);
  void getGroupMembers(const CString &group, CUserInfoList &users, int includeUnauthenticated);
  void setGroupSel(const CString &group);
  void createGroup(const CString &group);
  bool modifyGroupName(const CString &oldName, const CString &newName);
  void deleteGroup(const CString &group);
  void addMember(const CString &group, UINT member);
  void deleteMember(const CString &group, UINT member);
  bool getNetworkList(CList<CString, LPCTSTR> &rooms, bool withDefaultRoom);
  CString getCurrentNetwork();
  void setCurrentNetwork(const CString &room);
  void renameNetwork(const CString &oldName, const CString &newName);
  void removeNetwork(const CString &room);
  int getMaxNetworkNameLength();
  bool isMemberInNetwork(const LUM_MMS_TUserInfo &info, const CString &room);
  bool isMemberInCurrentNetwork(const LUM_MMS_TUserInfo &info);
  bool isUserInNetwork(int userId, const CString &room);
  bool isUserInCurrentNetwork(int userId);
  void setNetworksEnabled(bool enabled);
  bool chooseNetwork(CWnd *parent, const CString &room);
  // The room dialogs: 1 after OK with the name entered.
  bool runCreateNetworkDialog(CWnd *parent, CString &room, int switchAtOnce);
  bool runEditNetworkDialog(CWnd *parent, const CString &room, CString &newName);
  void showNetworksManager();
  // The properties window of a peer, kept as the open one while it runs.
  int showUserProperties(int userId);
  int getCurrentFilter(CString &label);
  void setFilter(int filter);
  void applyFilter(UINT command);
  bool checkUserAgainstCurrentFilter(const LUM_MMS_TUserInfo &info);
  bool checkUserAgainstFilter(int userId);
  bool checkUserCapabilities(int userId, int mask);
  BOOL addOpenWindow(const CString &title, HWND window);
  void removeOpenWindow(HWND window);
  const CList<HWND, HWND> &getOpenWindows() const { return m_openWindows; }
  void checkFreeDiskSpace(unsigned long long tempNeeded, unsigned long long receivedNeeded, bool &enoughTemp,
                          CString &tempFolder, bool &enoughReceived, CString &receivedFolder);
  void playNotificationSound();
  // The user left the groups and access lists: the views that show them follow.
  void onUserRemovedFromGroups(int userId);
  void openSharedFolder();
  void openReceivedFilesFolder();
  void openHistoryFolder();
  bool getFTS_InkMode();
  bool getCHS_InkMode();
  void setCHS_InkMode(bool on);
  bool getIMS_InkMode();
  void onMMSUpdate(LUM_MMS_TUserInfo *info, LPARAM value);

  // ---- membership, security and start-up events ----
  void onLocalCertInvalid();
  void onNetworkChange(CString *room);
  void onGenericError(CGenericErrorRecord *record);
  void onRemoteConnectionFailed();
  void onTrayIconNotify(WPARAM wParam, LPARAM mouseMessage);
  bool isSecurityInstalled();
  bool isUserSecure(int userId);
  bool isSecureLevel(LUM_MMS_ESecurityStatuses status);
  bool isUserTrusted(int userId);
  void generateNewCertificate(CWnd *parent);
  bool isVCardPresent();
  bool createMyVCard(LUM_MMS_TVCardInfo &info);
  void getMyVCardInfo(LUM_MMS_TVCardInfo &info);
  bool importVCard(const CString &path);
  bool exportVCard(const CString &path);
  void getMyVCardFileName(CString &fileName);
  int isInstantNetworkSupportEnabled();
  int isInstantNetworkSupported();
  HRESULT switchIntoInstantNetwork(int network);
  HRESULT switchOutOfInstantNetwork();
  bool isTabletPC() const { return m_bTablet != 0; }
  bool runFirstTimeDialog(CWnd *parent, bool &shown);
  bool ensureLocalCertificate(CWnd *parent);

  // ---- utilities ----
  void applyGeneralOptions();
  void updateStatusDisplay();
  void setLaunchAtStartup(BYTE launch);
  void setLogging(bool on);
  void closeAllWindows();
  void exitApplication();
  void showHelp();
  void getHelpPagePath(CString &address, UINT pattern);
  void buildTutorialPageUrl(CString &address);
  // A path of the web site ("/online/support") as a whole address; empty without a web host.
  void buildWebPageAddress(CString &address);
  void buildTellAFriendPageUrl(CString &address);

  // ---- user actions ----
  // Takes the record; runs it unless a named user still needs authentication.
  LRESULT performUserAction(CUserAction *action);
  LRESULT dispatchUserAction(CUserAction *action);
  LRESULT openUserWebPage(const CUserInfoList &users, const CString &address);

  // ---- sticky notes, chat and whiteboard ----
  CPagerManager *getPagerManager() const { return m_pPagerManager; }
  CChatManager *getChatManager() const { return m_pChatManager; }
  CFileShareMgr *getFileShareManager() const { return m_pFileShareMgr; }
  CCalendarManager *getCalendarManager() const { return m_pCalendarMgr; }
  void notifyPagerManager(int kind, UINT id);
  void onIMSUpdate();
  void showIncomingInstantMessage(UINT sender, const CString &text, const CString &image, const CString &thumbnail);
  void onChatInvite(CChatInviteRecord *record);
  void onChatUserStatus(CChatUserStatusRecord *record);
  void onChatMessage(CChatMessageRecord *record);
  void onChatImage(CChatImageRecord *record);
  void onChatToolAdded(CChatToolRecord *record);
  void onChatSubjectUpdate(CChatSubjectRecord *record);
  void onWBSEvent(CWBSEventRecord *record);
  CWnd *openInstantMessageWindow(const CUserInfoList &users, const CString &text, int number);
  void startChat(const CUserInfoList &users, int number, CString text, BYTE flag, int showTools);
  void closeIMWindow(HWND window, int x, int y, int width, int height);
  void sendInstantMsg(const CUIntArray &users, const CString &text, const CString &image, const CString &thumbnail);
  bool userCanViewEnhancedMsgs(UINT user);
  void addUsersToChatSession(UINT session, const CUserInfoList &users);
  HWND openChatWindow(UINT session, const CString &subject);
  int closeChatWindow(HWND window, UINT session, int x, int y, int width, int height, int maximized, int splitter);
  void sendChatMessage(UINT session, const CString &text);
  void sendChatStatusMsg(UINT session, const CString &text);
  void sendChatImage(UINT session, const CString &image, const CString &text);
  void setChatPresence(UINT session, int presence);
  void addChatTool(UINT session, int tool);
  void changeChatSubject(UINT session, const CString &subject);
  BYTE getSessionImages(UINT session, int *count, LPWSTR **images);

  // ---- file transfer, shared folders and printing ----
  void onFTSQuery(CFTSQueryRecord *record);
  void onFTSUpdate(CFTSUpdateRecord *record);
  void onSharedFilesUpdate(CSharedFileListRecord *record);
  void onSharedFilesStart(CSharedFileStartRecord *record);
  void onSharedFilesError(CSharedFileErrorRecord *record);
  void onSharedFilesPut(CSharedFolderPutRecord *record);
  void onSharedFileListProgress(UINT peer, LPARAM progress);
  void onPSSRequest(CPSSRequestRecord *record);
  void onPSSStatus(CPSSStatusRecord *record);
  CWnd *openFileTransferWindow(const CUserInfoList &users);
  CWnd *sendMyVCard(const CUserInfoList &users);
  void openSharedFilesWindows(CUserInfoList &users);
  void openSharedPrinterWindows(CUserInfoList &users);
  void sendFiles(const CUserInfoList &users, const CStringArray &files, const CString &message);
  void putFilesInSharedFolder(const CUserInfoList &users, const CStringArray &files, const CString &folder);
  void printFiles(const CUserInfoList &users, const CStringArray &files);
  void closeFileTransferWindow(HWND window, int x, int y, int width, int height);
  void closeSharedFilesWindow(HWND window, UINT peer, int x, int y, int width, int height);
  void getSharedFileList(UINT peer, const CString &folder, int foldersOnly);
  void getSharedFiles(UINT peer, const CList<CString, LPCTSTR> &files);
  void closePrinterSharingWindow(HWND window, int x, int y, int width, int height);
  void getPrintableFileTypes(CList<CString, LPCTSTR> &types);
  // The user picker, owned by the window the user asked from (the main window when none of ours
  // is active): it opens over that window and hands the activation back to it. The candidates
  // are the main window's users; the chosen ones are appended to `users`.
  virtual void selectUsers(CUserInfoList &users, const CString &caption, const CString &prompt, int filter, int a,
                           int b, int c);
  // The picker, owned by `parent`, over the main window's users and every group (user id -2, by
  // name); `users` in: the entries already chosen, out: the new choice (empty when cancelled).
  void selectUsersWithGroups(CWnd *parent, const CString &caption, const CString &prompt, int filter,
                             CUserInfoList &users);

  // ---- calendar ----
  void OnNotifyPDSQueryReply(CPDSQueryReplyRecord *record);
  void OnNotifyPDSRequestFailed(UINT peer, int reason);
  void OnNotifyPDSMeetingRequest(CPDSMeetingRecord *record);
  void OnNotifyPDSMeetingReply(CPDSMeetingRecord *record);
  void onVCardTransfer(CPDSVCardRecord *record);
  void openCalendar(const CUserInfoList &users);
  bool isCalendarInstalled();
  void closeCalendarWindow(HWND window, int x, int y, int width, int height);
  void addUsersToCalendarSession(const CUserInfoList &users);
  void showFreeBusy(const SYSTEMTIME &start, const SYSTEMTIME &end, int flag);
  // The drop of a contact on users: their ids stay in the engine; the service carries only the
  // number under which they are kept.
  void transferVCardFromContact(unsigned char *data, unsigned int length, const CUIntArray &userIds);

  // ---- Notes replication, connection sharing and meeting invitations ----
  bool isNORSAvailable();
  bool isReplicationInProgress() const { return m_bReplicationInProgress != 0; }
  void getNORSModeText(CString &text, int mode);
  // The date of the first value and the time of the second in the user's locale; with `since`
  // inside "Since: ...".
  void formatReplicationSummary(CString &text, double dateValue, double timeValue, BOOL since);
  int checkNotesDatabase(const NEB_CDBInfo &database, char &found);
  void notifyCalendarViewer(const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases);
  void closeDBPicker(HWND window, int x, int y, int width, int height);
  void getNotesUserName(const CString &path, CString &title);
  int openDBPicker(const CUserInfoList &users);
  void startReplication(const CUserInfoList &users);
  void onNORSRequest(CNORSRequestRecord *record);
  void onNORSUpdate(CNORSUpdateRecord *record);
  void updateNorsCutoffTime(int force);
  int getNorsCutoffUpdate() const { return m_nNorsCutoffUpdate; }
  bool isICSAvailable();
  bool isICSIdle();
  bool queryICSHostUser(UINT &user);
  bool getICSHostUser();
  bool getICSHostUserId(UINT &user);
  bool showICSStatus();
  bool isICSClientIdle();
  bool isICSHosting();
  CString getICSStatusText(int code);
  void connectToICSHost();
  void stopICSHosting();
  void disconnectFromICSHost();
  void useSharedInternet(CUserInfoList &users);
  bool confirmFirewallShutdown();
  virtual bool selectPrivateNetwork(const CList<CString, LPCTSTR> &networks, CString &name);
  virtual bool selectSharingNetworks(const CList<CString, LPCTSTR> &privateNetworks,
                                     const CList<CString, LPCTSTR> &publicNetworks, CString &privateName,
                                     CString &publicName);
  void showICSViewer();
  void closeICSViewer();
  void setICSClients(CUserInfoList &clients);
  void disconnectICSClient(UINT user);
  void onICSRequest(UINT user, int request);
  void onICSRequestCancel(int request);
  void onICSStatus(int code);
  void onICSHostDisconnect(CICSDisconnectRecord *record);
  bool isNetMeetingInstalled();
  void inviteToNetMeeting(CUserInfoList &users);
  void sendNetMeetingInvitation(const CUserInfoList &users, int user, const CString &text);
  void onNISInvite(CNISEventRecord *record);
  void onNISStatus(CNISEventRecord *record);

  // ---- what the main window's commands open ----
  void authenticateUsers(const CUserInfoList &users);
  void exportCertificate(CWnd *parent);
  void showMyCertificate(CWnd *parent);
  bool showCertificateViewer();
  void runUserSelectDialog(CWnd *parent, const CString &caption, const CString &prompt, int filter,
                           const CUserInfoList &candidates, CUserInfoList &users, int a, int b, int c, int groups);
  void addRemoteUser();
  void showIPAddresses();
  void showOptionsDialog(int page);
  void showAboutBox();

  bool getNetworkChangePending() const { return m_bNetworkChangePending != 0; }
  void setNetworkChangePending(bool pending) { m_bNetworkChangePending = pending ? 1 : 0; }
  bool isShuttingDown() const { return m_bShuttingDown != 0; }

protected:
  CAppEngine();
  ~CAppEngine() override;

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  // The folder the user shared, handed to the file transfer service again (it keeps none).
  void restoreSharedFolder();
  // A file transfer window for the users, placed where the last one was, not shown yet.
  CfrmFTS *createFileTransferWindow(const CUserInfoList &users);
  bool dispatch(int row, WPARAM wParam, LPARAM lParam, LRESULT &result);
  void onShellOpen(CString *target);
  void onActivity();
  int runFilterValue(UINT command);
  bool fetchRecord(int userId, LUM_MMS_TUserInfo &info);
  void sendToOpenWindows(UINT message, WPARAM wParam, LPARAM lParam);
  int showEngineBox(CWnd *owner, const CString &text, const CString &caption, UINT type);
  bool appIsQuillfen();
  bool dispatchConversation(int row, WPARAM wParam, LPARAM lParam);
  bool knownSender(UINT sender, CString &name);
  void onSettingChange(WPARAM action);
  void onShareRequestStatus(CShareRequestStatusRecord *record);
  void closeApplicationAfterShutdown();
  bool dispatchOutside(int row, WPARAM wParam, LPARAM lParam);
  void showReplicationStartError(int result, const CList<CString, LPCTSTR> &missing,
                                 const CList<CString, LPCTSTR> &duplicates);
  void onClockSyncPrompt(WPARAM countdown);
  void endClockSync(bool proceed);
  void destroyReplicationState();
  void showSharingBox(UINT text, UINT caption, UINT type);

  UINT m_uMessages[EEngineMessage_COUNT] = {};
  DWORD m_trayIcons[2] = {5, 2};
  CAppPreferences *m_pPreferences = nullptr;
  CGSI *m_pGSI = nullptr;
  CUIScheme *m_pScheme = nullptr;
  CfrmMain *m_pMainWnd = nullptr;
  CWnd *m_pUserSelectDlg = nullptr;
  CWnd *m_pPropertiesDlg = nullptr;
  CWnd *m_pOptionsSheet = nullptr;
  CWnd *m_pInternetSharingDlg = nullptr;
  CSysTrayIcon m_trayIcon;
  HMENU m_hTrayMenu = nullptr;
  CString m_strDocumentsFolder;
  CSecurityManager *m_pSecurityManager = nullptr;
  CList<HWND, HWND> m_openWindows;
  CString m_strDefaultRoom;
  CString m_strMyName;
  LUM_MMS_EUserStatus m_eMyStatus = LUM_MMS_EUserStatus_ONLINE;
  BYTE m_bTablet = 0;
  BYTE m_bReplicationInProgress = 0;
  BYTE m_bCertificateQuestion = 0;
  UINT m_uIdleTimeout = 120000;
  UINT_PTR m_uIdleTimerId = 0;
  bool m_bUserMonitorRegistered = false;
  BYTE m_bNetworkChangePending = 0;
  BYTE m_bShuttingDown = 0;
  // The end of the session was handled: a second notice of it does nothing.
  bool m_bSessionEnded = false;
  CPagerManager *m_pPagerManager = nullptr;
  CChatManager *m_pChatManager = nullptr;
  CFileShareMgr *m_pFileShareMgr = nullptr;
  CCalendarManager *m_pCalendarMgr = nullptr;
  // The user ids of contact drops on their way through the calendar service, by the number
  // the service carries.
  CMap<UINT, UINT, CUIntArray *, CUIntArray *> m_vcardDrops;
  UINT m_uNextVCardDrop = 1;
  // The running replication: whether its end stores a new cutoff time, when it started, and
  // with whom and which databases it runs.
  int m_nNorsCutoffUpdate = 0;
  LUM_CTime m_replicationStart;
  CUserInfoList m_replicationUsers;
  CList<NEB_CDBInfo, const NEB_CDBInfo &> m_replicationDatabases;
  CDBListStore *m_pDBListStore = nullptr;
  NEB_CClockSyncDlg *m_pClockSyncDlg = nullptr;
  HWND m_hClockSyncDlg = nullptr; // the dialog deletes itself: its window tells whether it is still there

  static CAppEngine *s_pInstance;
};

// Whether a path's extension is one the printer sharing prints; otherwise a box over the parent
// says so.
bool isPrintableFile(CAppEngine *engine, CWnd *parent, const CString &path);

// Moves a window so that its corner is on the desktop and not on another window's corner;
// 1 when it moved.
int keepWindowOnScreen(CWnd *window);
