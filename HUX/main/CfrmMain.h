// The main window: the user list, groups, rooms, filters and status bar.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "NEB_CCmdBar.h"
#include "NEB_CDropTarget.h"
#include "NEB_CHeaderCtrl.h"
#include "NEB_CNetworksToolbar.h"
#include "NEB_CStatusBar.h"
#include "NEB_CUserListProfile.h"

#include <unordered_map>

class CAppEngine;
class CUserAction;
class CUIScheme;
class COutOfProcCommandInfo;
class CLUMToolTips;
class HUX_CMultiCtrl;
class HUX_CListCtrl;
class NEB_CWindowMenu;
struct ToolBarItem;
struct LUM_MMS_TUserInfo;
struct LUM_MMS_TSharedResource;
struct _LC_DROPFILES;
struct _MC_DROPFILES;
struct NEB_MCItemInfo;
struct NEB_NMLCLABELEDIT;

// One custom tool button's command: what it opens, with which arguments, from which folder.
struct TBCommand {
  int nCommand = 0;
  CString strProgram;
  CString strArguments;
  CString strFolder;
};

class CfrmMain : public CDialog {
public:
  // Control ids of the children, and the window's own commands.
  enum {
    IDD = 1001,
    ID_USER_TREE = 2010,
    ID_GROUP_LIST = 2011,
    ID_MEMBER_LIST = 2012,
    ID_ROOM_SELECTOR = 2164,
    ID_STATUS_BAR = 2270,
    ID_USER_HEADER = 2271,
    ID_GROUP_HEADER = 2272,
    ID_MENU_BAR = 2381,
    ID_BUTTON_BAR = 2382,
    ID_NAME_BUTTON = 2384,
    ID_TOOL_BAR = 2386,
    ID_TOGGLE_USERS = 2002,
    ID_TOGGLE_GROUPS = 2003,
    ID_FIRST_TOOL = 2400,
    ID_LAST_TOOL = 2499,
    ID_FIRST_ROOM = 3146,
    ID_LAST_ROOM = 3156,
    ID_CREATE_ROOM = 3157,
    ID_ORGANIZE_ROOMS = 3159,
    ID_FIRST_FILTER = 3266,
    ID_LAST_FILTER = 3271,
    MAX_GROUPS = 20,
    MAX_MEMBERS = 20,
    MAX_GROUP_NAME = 24
  };

  static CfrmMain *getInstance();
  static void release();

  void init(CAppEngine *engine, CUIScheme *scheme);
  virtual BOOL create();
  // Shared with the conversation windows; the main window takes every user and does nothing.
  virtual bool addUser(const CUserInfo &user);
  void setMyNameText(const CString &name);
  void showMyStatus(int status);
  void setListOptions(bool online, bool groups);
  void getListOptions(bool &online, bool &groups);
  void setSplitterPositions(int x, int y, int width, int height, int online, int groups, int groupWidth);
  void getSplitterPositions(int &online, int &groups, int &groupWidth);
  void setAlwaysOnTop(bool onTop);
  void showAndActivate();
  void addGroup(const CString &name);
  void selectGroup(const CString &name);
  void OnLaunchCommand(COutOfProcCommandInfo *command);
  void OnDiscoveryActive(WPARAM active);
  void OnICSStatus(int *status);
  void OnICSHostDisconnect();
  void applyRoomFilter(const CString &room);
  void updateStatusBar(const CString &room);
  void rebuildRoomsMenu();
  void refreshRoomsMenu();
  void refreshUserNames();
  void setToolbarShown(bool shown);
  void showGroupMembers();
  void updateReplicationButton();
  // The status bar's internet-sharing icon: using a host's connection, sharing ours, or none.
  void updateICSStatus();
  bool isInInstantNetwork();
  // The instant-network button and notices that follow a switch of the wireless card.
  void resetInstantNetworkButton();
  // 1 flips the entered state (a switch completed), 0 keeps it.
  void setInstantNetworkButton(int completed);
  // The button (command 3000, menu 3225, launch command 6): leave the entered network or choose one.
  void onConnectNeighbours();
  HRESULT enterInstantNetwork(int network);
  HRESULT leaveInstantNetwork();
  void setInstantNetworkState(bool entered);
  const CString &instantNetworkName() const { return m_strInstantNetworkName; }
  int instantNetworkId() const { return m_nInstantNetworkId; }
  int lastInstantNetworkId() const { return m_nLastInstantNetworkId; }
  // "Create Support File": the diagnostic program beside this one writes it and reports back.
  void createSupportFile();
  bool isDiagnosticToolPresent();
  CString diagnosticToolPath();
  // Tests look for the diagnostic program in a folder of their own.
  static void setProgramFolderForTests(const CString &folder);
  // The web pages of the Help menu (3219, 3221, 3222), opened once the internet can be reached.
  void openWebPage(UINT command);
  void showAddressWarning(UINT status);
  void showLeftInstantNetworkMessage(bool staticAddress);
  void askRejoinInstantNetwork();
  BOOL addWindowMenuItem(const CString &title, HWND window);
  void removeWindowMenuItem(HWND window);
  void getSelectedUsers(CUserInfoList &users, int capabilities, int allItems, int idCount, const int *ids);
  // The group side: every member of the current group (the group list has the focus) or the
  // selected member rows.
  void getListUsers(CUserInfoList &users, int capabilities, bool wholeGroup);
  // The users of the list that has the keyboard focus; none when no list has it.
  void getFocusedUsers(CUserInfoList &users, int capabilities);

  // ---- the user tree: one top-level row per user, the user's shares as children ----
  int findUserRow(int userId) const;
  void updateUser(const LUM_MMS_TUserInfo &info);
  void removeUser(const LUM_MMS_TUserInfo &info);
  int addSharedFolderRow(int user);
  int addSharedPrinterRow(int user);
  int addSharedInternetRow(int user);
  int findSharedFolderRow(int user) const;
  int findSharedPrinterRow(int user) const;
  int findSharedInternetRow(int user) const;
  // What a child row of a user stands for: one of the user's sharing flags, or none (a peer's
  // resource). Told by the row, never by its text, which a peer's resource may copy.
  enum EFlagRow { FLAG_ROW_NONE, FLAG_ROW_FOLDER, FLAG_ROW_PRINTER, FLAG_ROW_INTERNET };
  EFlagRow flagKindOf(int row) const;
  void addResourceRows(int count, const LUM_MMS_TSharedResource *resources, int user);

  // ---- groups and the current group's members ----
  void createGroup(const CString &name, bool edit);
  void setCurrentGroup(int index);
  // The bold group row, -1 when none.
  int currentGroup() const;
  void renameCurrentGroup();
  void deleteCurrentGroup();
  bool addMember(const CUserInfo &user);
  void removeMembers(const CUserInfoList &users, const CString &group);
  void updateMemberRow(int index, const CString &name);
  void updateMemberName(int userId, const CString &name);
  int findMemberRow(int userId) const;
  int findGroupRow(const CString &name) const;
  const CString &editedGroup() const { return m_strEditedGroup; }

  // ---- rooms and the user filter ----
  void refreshRoomFilter();
  void rebuildRoomsMenu(const CString &current);
  void onNetworkChange(CString *room);
  void onNetworkCommand(CString *command);
  HMENU roomsMenu() const { return m_ahManageMenus[1]; }
  void stopDiscoveryTimer();
  // The discovery question, at most once a day; the discovery timer asks it when it runs out.
  void askDiscoveryTroubleshooting();
  UINT_PTR discoveryTimer() const { return m_nDiscoveryTimer; }
  // Submenu 3 of the user-list pane's menu: the Help menu the engine fills.
  HMENU getHelpMenu();
  CMenu &getMainMenu() { return m_cMainMenu; }

  // ---- layout and size limits ----
  void recalcLayout();
  void computeSizeLimits();
  static void getWorkArea(RECT &area);
  void refreshNameButton();
  void updateHeaderIcons();
  void updateProfileFromSelection();

  // ---- the custom tool bar's commands ----
  void clearToolCommands();
  TBCommand *parseToolCommand(const CString &text);
  TBCommand *findToolCommand(int command) const;
  // Opens a tool command's program or document; never through a shell.
  BOOL launchToolCommand(int command);

  // ---- menus and their commands ----
  enum EList { LIST_TREE = 0, LIST_GROUPS = 1, LIST_MEMBERS = 2 };
  void rebuildManageMenu();
  void initContextMenus();
  // The list's context menu at the mouse position, when the point allows one.
  void showContextMenu(EList list);
  void trackContextMenu(HMENU menu, POINT screen);
  // Every entry that is neither separator nor submenu: disabled, then given to its update handler.
  void updateMenuItems(HMENU menu);
  void onExit();
  void onAddUsersToGroup();
  void onRemoveUsersFromGroup();
  void onRemoveMembers();
  void onAuthenticateUser();
  void onSendMyVCard();
  void onProperties();
  void onViewConnectedUsers();
  void onDisconnectSharedInternet();
  // The users of the focused list, or (idCount >= 0) the tree's users with these ids.
  void sendStickyNote(int idCount = -1, const int *ids = nullptr);
  void sendFiles(int idCount = -1, const int *ids = nullptr);
  void startChat(int idCount = -1, const int *ids = nullptr);
  void startWhiteboard(int idCount = -1, const int *ids = nullptr);
  void replicateNotes(int idCount = -1, const int *ids = nullptr);
  void authenticateUsers(int idCount = -1, const int *ids = nullptr);
  // A tool program's request: the listed users of the tree (all for a negative count).
  void launchAction(int type, int mask, bool authFilter, int count, const int *ids);
  void launchAuthentication(int count, const int *ids);
  HMENU userMenu() const { return m_hUserMenu; }
  HMENU groupMenu() const { return m_hGroupMenu; }
  HMENU memberMenu() const { return m_hMemberMenu; }
  HMENU shareInternetMenu() const { return m_hShareInternetMenu; }
  HMENU manageSubmenu(int index) const { return index >= 0 && index < 5 ? m_ahManageMenus[index] : nullptr; }
  // Every action the window hands to the engine is shown here first (tests watch it).
  static void setActionObserver(void (*observer)(const CUserAction &action));

  // ---- list notifications, tips and dragging users ----
  void clearListTips();
  void updateToolTips();
  void beginUserDrag(HWND list, POINT screen);
  bool draggingUsers() const { return m_bDraggingUsers; }
  int draggedUserCount() const { return int(m_cDraggedUsers.GetCount()); }
  CLUMToolTips *listTips() const { return m_pcListTips; }
  CToolTipCtrl &toolTip() { return m_cToolTip; }

  // ---- read by tests and the engine ----
  CAppEngine *engine() const { return m_pcEngine; }
  CUIScheme *scheme() const { return m_pcScheme; }
  NEB_CUserListProfile &profile() { return m_cProfile; }
  NEB_CCmdBar &menuBar() { return m_cMenuBar; }
  NEB_CCmdBar &buttonBar() { return m_cButtonBar; }
  NEB_CCmdBar &toolBar() { return m_cToolBar; }
  NEB_CStatusBar &statusBar() { return m_cStatusBar; }
  NEB_CHeaderCtrl &userHeader() { return m_cUserHeader; }
  NEB_CHeaderCtrl &groupHeader() { return m_cGroupHeader; }
  NEB_CNetworksToolbar &roomSelector() { return m_cRoomSelector; }
  HUX_CMultiCtrl *userTree() const { return m_pcUserTree; }
  HUX_CListCtrl *groupList() const { return m_pcGroupList; }
  HUX_CListCtrl *memberList() const { return m_pcMemberList; }
  const RECT &groupListRect() const { return m_rcGroupList; }
  const RECT &memberListRect() const { return m_rcMemberList; }
  const RECT &userTreeRect() const { return m_rcUserTree; }
  const RECT &workArea() const { return m_rcWorkArea; }
  bool roomsShown() const { return m_bRoomsShown; }
  bool splitterDragging() const { return m_bSplitterDrag; }
  void getSizeLimits(int &minWidth, int &minHeight, int &maxWidth, int &maxHeight) const;
  int statusButtonId() const { return m_nStatusButtonId; }
  int nameButtonId() const { return m_nNameButtonId; }
  int replicateButtonId() const { return m_nReplicateButtonId; }
  int instantNetworkButtonId() const { return m_nInstantNetworkButtonId; }
  int filterButtonId() const { return m_nFilterButtonId; }
  int printButtonId() const { return m_nPrintButtonId; }
  const CString &myStatusText() const { return m_strMyStatus; }
  int toolCommandCount() const { return int(m_aToolCommands.GetSize()); }

protected:
  CfrmMain();
  ~CfrmMain() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;
  void OnOK() override;
  void OnCancel() override;

  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg void OnClose();
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnContextMenu(CWnd *wnd, CPoint point);
  afx_msg void OnToggleUsers();
  afx_msg void OnToggleGroups();
  afx_msg void OnNameButton();
  afx_msg void OnRoomCommand(UINT id);
  afx_msg void OnUpdateRoomCommand(CCmdUI *ui);
  afx_msg void OnFilterCommand(UINT id);
  afx_msg void OnUpdateFilterCommand(CCmdUI *ui);
  afx_msg void OnCommandTable(UINT id);
  afx_msg void OnUpdateCommandTable(CCmdUI *ui);
  afx_msg void OnCaptureChanged(CWnd *window);
  DECLARE_MESSAGE_MAP()

private:
  void registerMessages();
  void createBars();
  void setMenuIcons();
  void createLists();
  void setupLists();
  void initButtonBar();
  void initToolBar();
  void initHeaders();
  void initStatusBar();
  void initListTips();
  void addToolButton(const ToolBarItem &item, const CString &schemeFolder);
  bool printSharingOffered() const;
  void updateFilterPane();
  void trace(const TCHAR *text);
  void destroyMenu(HMENU &menu);
  void detachManageMenu(HMENU menu);
  void initMenus();
  int sectionsHeight(int barHeights) const;
  void shareOutHeight(int height, int barHeights);
  void placeBars(const RECT &client);
  int placeUserSection(const RECT &client, int top);
  void placeGroupSection(const RECT &client, int top);
  void toggleSection(bool users);
  bool onSplitter(CPoint point) const;
  void moveSplitter(int x);
  int insertSeparator(NEB_CCmdBar &bar, int index);
  // user tree
  int findFlagRow(int user, EFlagRow kind) const;
  int addFlagRow(int user, EFlagRow kind, UINT text, LPCTSTR icon, int after);
  void syncFlagRow(int user, bool wanted, int (CfrmMain::*find)(int) const, int (CfrmMain::*add)(int));
  void fillResourceRow(const LUM_MMS_TSharedResource &resource, NEB_MCItemInfo &info) const;
  void appendPeerResources(int user, UINT peer);
  void repaintTree();
  void forgetUserRows();
  bool userFromTreeRow(int row, CUserInfo &user) const;
  int schemeImage(LPCTSTR icon) const;
  // groups
  int insertGroupRow(const CString &name);
  void focusFirstRow(HUX_CListCtrl *list);
  // menus and commands
  void deleteCommand(HMENU menu, UINT command);
  int findCommand(HMENU menu, UINT command) const;
  int findSubmenu(HMENU menu, const CString &text) const;
  void insertBefore(HMENU menu, UINT before, UINT command, const CString &text);
  void insertSeparatorBefore(HMENU menu, UINT before);
  void oldSharing(bool &folders, bool &printers) const;
  void newSharing(bool &folders, bool &printers) const;
  bool updateCommand(UINT id, CCmdUI *ui);
  void runCommand(UINT id);
  void userAction(int type, int mask, bool authFilter, bool groupWithoutUsers, int idCount = -1,
                  const int *ids = nullptr);
  void handAction(CUserAction *action);
  void filterAuthenticated(CUserInfoList &users);
  void openLocalFolder(const CString &folder);
  void onOpenerEnded(UINT id);
  void showOpenerRefused(const CString &folder, DWORD error);
  static UINT openerEndedMessage();
  static bool openersDeciding();
  void onShareCommand(UINT id);
  bool icsAvailable();
  // list notifications
  bool onListNotify(const NMHDR *header, LPARAM lParam, LRESULT *result);
  void onSelectionChanged(UINT list, int row, bool selected);
  void onListFocus(UINT list);
  void clearOtherSelections(UINT keep);
  void onTreeDoubleClick();
  void onGroupDoubleClick();
  void onMemberDoubleClick();
  void onResourceClick(int row, bool doubleClick);
  LRESULT onRenameGroup(const NEB_NMLCLABELEDIT *edit);
  void onListHover(UINT list, int item, bool shown);
  bool onToolTipText(NMHDR *header);
  bool userReachable(int userId) const;
  // dragging users
  int hitTestLists(POINT screen, CString &group, bool &hasGroup) const;
  void onDragMove(POINT screen);
  void endUserDrag(bool drop, POINT screen);
  void addDraggedUsers(const CString &group);
  // registered messages
  bool dispatchRegistered(UINT message, WPARAM wParam, LPARAM lParam);
  void onShutdownAbort();
  void onListDropFiles(const _LC_DROPFILES *drop);
  void onTreeDropFiles(const _MC_DROPFILES *drop);
  void onDropVCard(void *record);
  void onFilterUpdate();
  void onUserUpdate(const LUM_MMS_TUserInfo *info);
  void onDiagInfo(WPARAM success);
  // instant networks
  void askLeaveInstantNetwork();
  void chooseInstantNetwork();
  void enableInstantNetworkButton(bool enabled);
  void onResourceUpdate(UINT peer);
  bool userAvailable(int userId) const;

  CAppEngine *m_pcEngine = nullptr;
  UINT m_nWmHuxLstDropFiles = 0;
  UINT m_nWmHuxMultiCtrlDropFiles = 0;
  UINT m_nWmHuxDropVCard = 0;
  UINT m_nWmFilterUpdate = 0;
  UINT m_nWmUserUpdate = 0;
  UINT m_nWmNetworkChange = 0;
  UINT m_nWmNetworkCommand = 0;
  UINT m_nWmMaxNetworkLength = 0;
  UINT m_nWmDiagInfoSuccess = 0;
  UINT m_nWmResourceUpdate = 0;
  UINT m_nWmShutdownAbort = 0;
  CMenu m_cMainMenu;
  NEB_CCmdBar m_cMenuBar;
  NEB_CCmdBar m_cButtonBar;
  NEB_CCmdBar m_cToolBar;
  HUX_CMultiCtrl *m_pcUserTree = nullptr;
  HUX_CListCtrl *m_pcGroupList = nullptr;
  HUX_CListCtrl *m_pcMemberList = nullptr;
  NEB_CDropTarget m_cUserTreeDropTarget;
  NEB_CDropTarget m_cMemberListDropTarget;
  NEB_CDropTarget m_cGroupListDropTarget;
  CLUMToolTips *m_pcListTips = nullptr;
  CToolTipCtrl m_cToolTip;
  bool m_bSplitterDrag = false;
  int m_nSplitterGrab = -1;
  int m_nUserTreeHeight = 0;
  int m_nGroupPaneHeight = 0;
  int m_nGroupListWidth = 0;
  int m_nMinTrackWidth = 0;
  int m_nMinTrackHeight = 0;
  int m_nMaxTrackWidth = 0;
  int m_nMaxTrackHeight = 0;
  RECT m_rcWorkArea{};
  RECT m_rcMemberList{};
  RECT m_rcUserTree{};
  RECT m_rcGroupList{};
  HCURSOR m_hCurArrow = nullptr;
  HCURSOR m_hCurSplitter = nullptr;
  HCURSOR m_hCurDropAllowed = nullptr;
  HCURSOR m_hCurDropRefused = nullptr;
  CUIScheme *m_pcScheme = nullptr;
  int m_nStatusButtonId = -1;
  int m_nNameButtonId = -1;
  int m_nReplicateButtonId = -1;
  int m_nInstantNetworkButtonId = -1;
  int m_nFilterButtonId = -1;
  int m_nPrintButtonId = -1;
  CString m_strRoomLabel;
  SIZE m_sizeRoomLabel{0, 0};
  POINT m_ptRoomLabel{0, 0};
  NEB_CNetworksToolbar m_cRoomSelector;
  NEB_CHeaderCtrl m_cUserHeader;
  NEB_CHeaderCtrl m_cGroupHeader;
  NEB_CStatusBar m_cStatusBar;
  RECT m_rcMenuBar{};
  RECT m_rcButtonBar{};
  RECT m_rcToolBar{};
  SIZE m_sizeMenuBar{0, 0};
  SIZE m_sizeButtonBar{0, 0};
  SIZE m_sizeToolBar{0, 0};
  HMENU m_hUserMenu = nullptr;
  HMENU m_hGroupMenu = nullptr;
  HMENU m_hMemberMenu = nullptr;
  HMENU m_hStatusMenu = nullptr;
  HMENU m_hShareInternetMenu = nullptr;
  HMENU m_ahManageMenus[5] = {};
  int m_nOptionsCommand = 0;
  CString m_astrManageMenuText[5];
  CString m_strOptionsText;
  CString m_strSharedFoldersText;
  CString m_strSharedPrintersText;
  int m_nSharedFoldersCommand = 0;
  int m_nSharedPrintersCommand = 0;
  NEB_CWindowMenu *m_pcWindowMenu = nullptr;
  CString m_strEditedGroup;
  bool m_bCreated = false;
  bool m_bSyncingSelection = false;
  bool m_bDraggingUsers = false;
  CList<UINT, UINT> m_cDraggedUsers;
  CImageList *m_pcDragImage = nullptr;
  bool m_bShowUsers = true;
  bool m_bShowGroups = false;
  CString m_strMyName;
  CString m_strMyStatus;
  bool m_bNotesAvailable = false;
  bool m_bNetMeetingInstalled = false;
  bool m_bCalendarInstalled = false;
  NEB_CUserListProfile m_cProfile;
  bool m_bInInstantNetwork = false;
  bool m_bLeaveRequested = false;
  int m_nInstantNetworkId = -1;
  CString m_strInstantNetworkName;
  int m_nLastInstantNetworkId = -1;
  CString m_strLastInstantNetworkName;
  bool m_bLogoffBoxShown = false;
  bool m_bRoomsShown = false;
  UINT_PTR m_nDiscoveryTimer = 0;
  CDialog *m_pcDiscoveryDialog = nullptr;
  CImageList m_cToolImages;
  CArray<TBCommand *, TBCommand *> m_aToolCommands;
  // Each user's top-level row by user id, beside the tree.
  std::unordered_map<UINT, int> m_userRows;
  // the flag rows by their handle (the tree never hands a handle out twice)
  std::unordered_map<int, EFlagRow> m_flagRows;
  // The rooms of the last rebuild, in menu order: the menu's room commands name them by place.
  CStringArray m_astrRooms;
  int m_nNextToolCommand = ID_FIRST_TOOL;
};
