// The handheld client's one top-level window. It owns every pane and view, creates the service
// objects through COM and connects the event sink to them, hands each view the interface
// pointers it needs, keeps the notification icon, the list of pager floaters and the frame
// timer, dispatches the client's registered messages, and runs the shutdown sequence.
// User-interface thread only; the sink posts to it from the services' threads.
#pragma once

#include "CEButtonTips.h"
#include "CCOMEvents.h"
#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "NEB_CButton.h"
#include "NEB_DBG_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "NEB_VREN_IVREN.h"

#include "afxext.h"
#include "afxwin.h"
#include "shellapi.h"

#include <memory>
#include <vector>

class CCECalendarSharingWnd;
class CCEDialogBackdrop;
class CCECertificateBrowserWnd;
class CCEPagerWnd;
class CCEPrintFilesWnd;
class CCESecurityManagerWnd;
class CCESendFilesWnd;
class CCEServiceActivityStrip;
class CCESharedFoldersWnd;
class CCESharedWebPagesWnd;
class CCEStickyNoteWnd;
class CCEUserListWnd;
class NEB_CFileDialog;
class NEB_CMessageBox;
class CCEUserCommand;
struct CEOptionsPageRow;

class CCEMainFrame : public CFrameWnd {
public:
  // The lower area's content (showView): the seven feature panes, and the activity strip.
  enum EView {
    EView_SendFiles = 0,
    EView_SharedFolders = 1,
    EView_PrintFiles = 2,
    EView_StickyNote = 3,
    EView_CertificateBrowser = 4,
    EView_CalendarSharing = 5,
    EView_SharedWebPages = 6,
    EView_ActivityStrip = 7
  };
  // The index of each service in "WM_COMPTR_NOTIFY".
  enum EServiceIndex {
    EService_VREN = 1,
    EService_MMS = 2,
    EService_FTS = 3,
    EService_CHS = 4,
    EService_IMS = 5,
    EService_PSS = 6,
    EService_PDS = 7,
    EService_RM = 8
  };

  CCEMainFrame();
  ~CCEMainFrame() override;

  // Registers the window class "WCE_" + className and creates the frame on the work area.
  BOOL Create(LPCTSTR className, CWnd *parent);
  static CRect getWorkArea();
  // The work area as it is with the input panel down.
  static CRect getWorkAreaPanelDown();
  // A flag of the preference section "General" ("1" is on).
  static bool generalFlag(LPCTSTR key, LPCTSTR fallback);

  LRESULT notifyViews(UINT message, WPARAM wParam, LPARAM lParam);
  void postToViews(UINT message, WPARAM wParam, LPARAM lParam);

  // Pager floaters.
  CCEPagerWnd *createPager(int kind, DWORD value1, DWORD value2);
  void addPager(CCEPagerWnd *pager, BOOL notify, BOOL makeCurrent);
  void removePager(CCEPagerWnd *pager);
  void cyclePager(BOOL backwards);
  CCEPagerWnd *findPager(int kind, DWORD key) const;
  static std::vector<CCEPagerWnd *> &pagers();
  CCEPagerWnd *getCurrentPager() const { return m_pCurrentPager; }

  void showActivityTab(int tab);
  CString getUserDisplayName(unsigned int hUser) const;
  BOOL isFocusInOwnWindow() const;
  void layoutPanes();

  // Notification icon; its tip is the title cut to 63 units.
  static CString trayTip(const CString &title);
  void onTrayNotify(WPARAM iconId, LPARAM mouseMessage);
  void setTrayActivityIcon(WPARAM kind);

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void followInputPanel();

  // -- settings, Manage menu and log file
  void loadPreferences();
  void savePreferences();
  void loadSecurityPreferences();
  void openLogFile();
  void closeLogFile();
  void createCommandBar();
  void stopNoDiscoveryTimer();
  void destroyManageMenus();
  void onDiscoveryActive(WPARAM active);
  void onVisibleUserActivity();
  void showNoDiscoveryMessage();
  void onMembershipError(WPARAM code);
  // The start-up shortcut: deleted, then made again when "LaunchAtStartup" is on.
  void updateStartupShortcut();
  // Keeps the labels and submenus of the command bar's Manage menu, then rebuilds it.
  void keepManageMenu();
  // The Manage menu anew from the kept parts: only the submenus that the settings allow.
  void rebuildManageMenu();
  void checkNoDiscoveryWarning();
  // The frame's timers other than the pagers'.
  void onFrameTimer(UINT_PTR id);

  // -- service events
  void OnFTSStatus(WPARAM wParam, LPARAM lParam);
  void OnFTSQuery(WPARAM wParam, LPARAM lParam);
  void OnFTSSharedFileError(WPARAM wParam, LPARAM lParam);
  void OnCHSInvitation(WPARAM wParam, LPARAM lParam);
  void OnCHSUserStatus(WPARAM wParam, LPARAM lParam);
  void OnCHSSubjectUpdate(WPARAM wParam, LPARAM lParam);
  void OnIMSMessageArrived(WPARAM wParam, LPARAM lParam);
  void OnFTSOverwriteQuery(WPARAM wParam, LPARAM lParam);
  void OnFTSGetFilesNoSpace(WPARAM wParam, LPARAM lParam);
  void OnSECAuthRequest(WPARAM wParam, LPARAM lParam);
  // 1 when the security manager window takes the record on.
  int OnSECAuthStatus(WPARAM wParam, LPARAM lParam);
  void OnPDSRequestFailed(WPARAM wParam, LPARAM lParam);
  void OnPDSMeetingRequest(WPARAM wParam, LPARAM lParam);
  void OnPDSMeetingRequestReply(WPARAM wParam, LPARAM lParam);
  void closeGroupPagers();
  void OnUserInfoChange(WPARAM wParam, LPARAM lParam);
  // A user's first record reached the directory (wParam the user).
  void OnUserNew(WPARAM wParam, LPARAM lParam);
  void OnQueryGroupDelete(WPARAM wParam, LPARAM lParam);
  void OnGroupAlreadyExists(WPARAM wParam, LPARAM lParam);
  void OnFTSMaximumFiles(WPARAM wParam, LPARAM lParam);
  void OnAlertMaximumCount(WPARAM wParam, LPARAM lParam);
  void OnPSSNotSharingPrinter(WPARAM wParam, LPARAM lParam);
  void OnPagerCommand(WPARAM wParam, LPARAM lParam);
  // Closes every pager of the kind about that request.
  void closePagers(int kind, DWORD request);
  void showStickyNote(unsigned int hSender, const CString &text, const CString &image);
  // The reply buttons of the user's sticky-note pagers.
  void enableNoteReplies(unsigned int hUser, BOOL enable);
  // The free bytes of the folder that received files go to (all bytes when it cannot be asked).
  unsigned long long freeReceiveBytes() const;
  // The next opening of the send files, print files or sticky note pane keeps its contents.
  void keepPaneContents(int view);
  void OnPagerTimeout(WPARAM wParam, LPARAM lParam);

  // -- user commands: the gate, then the action; each deletes the command
  void dispatchUserCommand(CCEUserCommand *command);
  void processUserCommand(CCEUserCommand *command);
  // Plain arrays for the service calls: a new array of the handles and a new array of new copies
  // of the paths (null when empty); freeCommandArrays frees each copy, then both arrays.
  static short makeCommandArrays(const CCEUserCommand &command, unsigned int **users, short *fileCount,
                                 LPWSTR **files);
  static void freeCommandArrays(unsigned int *users, short fileCount, LPWSTR *files);
  // The menu commands that act on the chosen users.
  void runMenuCommand(UINT id);

  // -- replies of the compose panes
  void OnFileDialogReply(WPARAM wParam, LPARAM lParam);
  void OnPrintFileDialogReply(WPARAM wParam, LPARAM lParam);
  void OnSharedFileDialogReply(WPARAM wParam, LPARAM lParam);
  void OnMessageDialogReply(WPARAM wParam, LPARAM lParam);
  void OnCalendarDialogReply(WPARAM wParam, LPARAM lParam);
  void OnSharedWebPageDialogReply(WPARAM wParam, LPARAM lParam);

  // -- frame commands
  void showView(int index);
  void bringToFront();
  void showHelpTopic(const CString &topic);
  // The box that says the program of that name (a string id) could not open what it was given.
  static void showOpenerFailed(CWnd *owner, UINT companion);
  void notifyUser();
  void updateTitle();
  void requestExit();
  void playAlertSound();
  void setRoomsEnabled(BOOL enabled);
  // Command 10007: the Options sheet of the page table, applied on OK.
  void OnOptions();
  void runOptionsSheet(const std::vector<CEOptionsPageRow> &rows);
  NEB_VREN_IVREN *getFacade() const { return m_pVREN; }
  // The help viewer on the help file, whether or not it is installed (the help key).
  void onHelpKey();
  // Commands and their states: the frame's own map first, then the frame's command table, then
  // the user list (its group commands work from the Manage menu and the popups).
  BOOL OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) override;
  // The frame's command table (FALSE when the id is not one of its commands).
  BOOL runFrameCommand(UINT id, int code, void *extra, void *handlerInfo);

  // Service objects, each holding one reference (null when absent).
  NEB_VREN_IVREN *m_pVREN = nullptr;
  LUM_MMS_IService *m_pMMS = nullptr;
  LUM_FTS_IService *m_pFTS = nullptr;
  LUM_CHS_IService *m_pCHS = nullptr;
  LUM_IMS_IService *m_pIMS = nullptr;
  NEB_PSS_IService *m_pPSS = nullptr;
  NEB_DBG_IService *m_pDBG = nullptr;
  NEB_PDS_IService *m_pPDS = nullptr;
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr;
  CComObject<CCOMEvents> *m_pEvents = nullptr;
  // The sink's connections on membership, file transfer, chat, sticky notes, printer sharing
  // and calendar; 0 = not connected.
  DWORD m_dwCookies[6] = {};

  BOOL m_bActivateAtIdle = FALSE;
  BOOL m_bMembershipActivated = FALSE;

  CCeCommandBar m_wndCommandBar;
  NOTIFYICONDATA m_nid{};
  NEB_CButton m_btnPrevPager, m_btnNextPager;
  CEButtonTips m_tips;

  std::unique_ptr<CCEDialogBackdrop> m_pBackdrop;
  std::unique_ptr<CCEUserListWnd> m_pUserList;
  std::unique_ptr<CCEServiceActivityStrip> m_pActivityStrip;
  std::unique_ptr<CCESendFilesWnd> m_pSendFiles;
  std::unique_ptr<CCEPrintFilesWnd> m_pPrintFiles;
  std::unique_ptr<CCESharedFoldersWnd> m_pSharedFolders;
  std::unique_ptr<CCEStickyNoteWnd> m_pStickyNote;
  std::unique_ptr<CCECalendarSharingWnd> m_pCalendar;
  std::unique_ptr<CCECertificateBrowserWnd> m_pCertificateBrowser;
  std::unique_ptr<CCESharedWebPagesWnd> m_pSharedWebPages;
  std::unique_ptr<CCESecurityManagerWnd> m_pSecurityManager;

  CCEPagerWnd *m_pCurrentPager = nullptr;
  // The Save As dialog of an overwrite question while it runs, and its transaction.
  NEB_CFileDialog *m_pSaveAsDialog = nullptr;
  unsigned int m_hSaveAsTransaction = 0;
  CWnd *m_pOptionsSheet = nullptr;
  BOOL m_bViewShown = FALSE;
  int m_nCurrentView = EView_ActivityStrip;

  WORD m_wFileVersion[4] = {};
  WORD m_wProductVersion[4] = {};
  unsigned short m_aAppVersion[4] = {};

  static UINT_PTR s_frameTimerId;

  // The Manage menu (the popup of the command bar's third button) and what it is rebuilt from:
  // the labels of positions 0 to 4 and 6, the submenus Groups, Security and Remote Connect
  // (Rooms and Filters live in the UI context), and the command of position 6.
  HMENU m_hManageMenu = nullptr;
  CString m_strManageLabels[6];
  HMENU m_hGroupsMenu = nullptr;
  HMENU m_hSecurityMenu = nullptr;
  HMENU m_hRemoteMenu = nullptr;
  UINT m_nOptionsCommand = 0;
  UINT_PTR m_nNoDiscoveryTimer = 0;
  // The no-discovery question while it is shown.
  NEB_CMessageBox *m_pNoDiscoveryBox = nullptr;
  BOOL m_bModalDialogOpen = FALSE;
  BOOL m_bCertificateError = FALSE;
  // Set once the window exists: from then on the frame is deleted with its window.
  BOOL m_bCreated = FALSE;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnInitMenuPopup(CMenu *popup, UINT index, BOOL sysMenu);
  afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
  afx_msg void OnChat() { runMenuCommand(10009); }
  afx_msg void OnSendFiles() { runMenuCommand(10010); }
  afx_msg void OnViewSharedFolders() { runMenuCommand(10034); }
  afx_msg void OnViewWebPages() { runMenuCommand(10098); }
  afx_msg void OnSendStickyNote() { runMenuCommand(10011); }
  afx_msg void OnPrintFiles() { runMenuCommand(10045); }
  afx_msg void OnShareCalendar() { runMenuCommand(10079); }
  afx_msg void OnSendMyVCard() { runMenuCommand(10080); }
  afx_msg void OnSendVCardToUsers() { runMenuCommand(10090); }
  DECLARE_MESSAGE_MAP()

private:
  void readVersion();
  void createPagerButtons();
  void createViewWindows();
  void addTrayIcon();
  void CreateCOMClients();
  void ReleaseCOMClients();
  void adviseSink();
  void destroyChildWindows();
  static void frameTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
  // Starts or stops the pagers' countdown timer: it wakes the program only while a pager is up.
  void runFrameTimer(bool run);
  void PostNcDestroy() override;
  void dispatchAppMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool dispatchServiceEvent(UINT message, WPARAM wParam, LPARAM lParam);
  bool dispatchUserMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool dispatchReply(UINT message, WPARAM wParam, LPARAM lParam);

  // The nine views in notification order.
  std::vector<CWnd *> views() const;
  // The view that the lower area shows.
  CWnd *shownView() const;
  void placePagerButtons(const CRect &floater, bool show);
  // -- answering pagers (false: the pager stays open)
  bool hasServiceOf(int pagerKind) const;
  bool answerPager(CCEPagerWnd *pager, int kind, UINT id);
  void acceptChat(CCEPagerWnd *pager);
  bool replyToNote(CCEPagerWnd *pager, UINT id);
  bool saveAs(CCEPagerWnd *pager);
  void bringToFrontIfBehind();
  // -- carrying out user commands
  void startChat(CCEUserCommand &command, bool checked);
  void openPaneFor(CCEUserCommand &command);
  void sendFiles(CCEUserCommand &command);
  void sendStickyNote(CCEUserCommand &command);
  void putSharedFiles(CCEUserCommand &command);
  void getSharedFiles(CCEUserCommand &command);
  void printFiles(CCEUserCommand &command);
  void sendToStrip(UINT message, WPARAM wParam, LPARAM lParam);
  // A transfer the services took: its row in the activity strip, which comes to the front.
  void showNewTransfer(unsigned int transaction, const CCEUserCommand &command);
};
