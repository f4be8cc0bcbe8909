// The main window's command table: what each menu entry, context-menu entry and button does,
// and when its entry is enabled.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "COutOfProcCommandInfo.h"
#include "CUserAction.h"
#include "CfrmShareFolder.h"
#include "CfrmSharedPrinterList.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "GUI_Utils.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "frmMain_Text.h"

#include <objbase.h>
#include <sys/stat.h>

#include <memory>

namespace {
// Shared by the whole program, not kept per window: a second call of setActionObserver replaces
// the first observer, and null means that nobody watches.
void (*g_actionObserver)(const CUserAction &) = nullptr;

// Masks of the focused-list collection (bits: 2 not DND, 4 not away, 8 not offline, 16 files,
// 32 printers, 64 replication, 128 internet, 256 authentication, 1024 trusted, 2048 meetings,
// 4096 calendar).
enum : int {
  // Each mask is a sum of the bits above, and a user must meet all of them. This one asks only
  // that the user is not offline.
  kMaskAuthenticate = 8,
  // 8 + 2: an away user still gets a sticky note, a do-not-disturb user does not.
  kMaskStickyNote = 10,
  // 8 + 4 + 2: offline, away and do-not-disturb users all drop out. Most of the larger masks below
  // build on this 14.
  kMaskReachable = 14,
  // a chat takes away and do-not-disturb users along: the engine leaves them out of the
  // invitation and the chat window says why, so that it never opens empty without a word
  kMaskChat = 8,
  // 16 + 8: the user shares files and is not offline; away and do-not-disturb users stay, as only
  // the folder is needed.
  kMaskFolders = 24,
  // 32 + 14, so unlike folders, printers also rule out away and do-not-disturb users.
  kMaskPrinters = 46,
  kMaskReplicate = 78,
  kMaskInternet = 142,
  // 256 + 14: used where users are picked or named by id for authentication, while the focused
  // lists use the weaker kMaskAuthenticate.
  kMaskUnauthenticated = 270,
  kMaskAnyStatus = 513,
  kMaskTrusted = 1025,
  kMaskMeeting = 2062,
  // 4096 + 8: calendar users who are away or do not want to be disturbed remain in the list.
  kMaskCalendar = 4104
};

// Whether the selected users allow a command of the users' context menu.
bool selectionAllows(const NEB_CUserListProfile &p, CAppEngine *engine, UINT id) {
  const bool someUnauthenticated = !p.isNoneUnauthenticated();
  const bool reachable = p.isAnyOnline();
  switch (id) {
  // One unauthenticated user in the selection is enough to switch the test from isAnyReachable to
  // isAnyOnline.
  case 3128: return p.isNoneUnauthenticated() ? p.isAnyReachable() : p.isAnyOnline();
  case 3129: case 3205: case 3130: return reachable;
  // The engine is tested first because updateCommand may pass null while the window has none.
  case 3202: return engine != nullptr && engine->isVCardPresent() && reachable;
  case 3137:
    // Folders open for one user at a time: two selected users fail here even if both share files.
    // An unauthenticated user must also pass isAnyOnline.
    return p.getUserCount() == 1 && p.hasNoOfflineUser() && p.allShareFiles() && (!someUnauthenticated || reachable);
  case 3179: return p.getUserCount() == 1 && p.isAllAvailable() && p.allSharePrinters();
  // An id without a rule here counts as allowed, so a new context-menu command needs its own case
  // to be restricted.
  default: return true;
  }
}
} // namespace

void CfrmMain::setActionObserver(void (*observer)(const CUserAction &)) { g_actionObserver = observer; }

// Takes ownership of the action on every path: the unique_ptr deletes it when there is no engine,
// otherwise release() passes it to performUserAction. Callers must not touch the action
// afterwards.
void CfrmMain::handAction(CUserAction *action) {
  std::unique_ptr<CUserAction> owned(action);
  if (m_pcEngine == nullptr || action == nullptr)
    return;
  // The observer runs before the engine gets the action, while this method still owns it. It may
  // read the action during the call but must not keep the reference.
  if (g_actionObserver != nullptr)
    g_actionObserver(*action);
  m_pcEngine->performUserAction(owned.release());
}

// With security, a user who has not been authenticated stays only while online or idle.
void CfrmMain::filterAuthenticated(CUserInfoList &users) {
  if (m_pcEngine == nullptr || !m_pcEngine->isSecurityInstalled())
    return;
  // GetNext moves the position on before the element may be removed, so RemoveAt(here) does not
  // invalidate the loop's own position.
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    POSITION here = at;
    const CUserInfo &user = users.GetNext(at);
    // An idle user is kept and an away one is removed, since userReachable accepts online and idle
    // only.
    if (m_pcEngine->isUserSecure(user.m_nUserId) && !userReachable(user.m_nUserId))
      users.RemoveAt(here);
  }
}

// A missing engine or a failed status query counts as not reachable, which makes
// filterAuthenticated drop the user rather than keep him on a guess.
bool CfrmMain::userReachable(int userId) const {
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  return m_pcEngine != nullptr && m_pcEngine->getUserStatus(userId, status) &&
         (status == LUM_MMS_EUserStatus_ONLINE || status == LUM_MMS_EUserStatus_IDLE);
}

// Common path of the commands that act on users: collect them by mask, filter them if asked, then
// pass the action to handAction. A count of 0 or more means the given ids; a negative count means
// the focused list.
void CfrmMain::userAction(int type, int mask, bool authFilter, bool groupWithoutUsers, int idCount, const int *ids) {
  if (m_pcEngine == nullptr)
    return;
  auto *action = new CUserAction;
  action->m_nType = type;
  bool fromSelection = false;
  if (idCount >= 0) {
    // With a count of 0 or more fromSelection stays false, so an empty result is handed on without
    // the message below.
    getSelectedUsers(action->m_users, mask, 1, idCount, ids);
  } else {
    // With groupWithoutUsers set and the focus on the group list, the action goes out with no
    // users on purpose, and the message below must not appear.
    const bool onGroups = m_pcGroupList != nullptr && ::GetFocus() == m_pcGroupList->GetSafeHwnd();
    fromSelection = !(groupWithoutUsers && onGroups);
    if (fromSelection)
      getFocusedUsers(action->m_users, mask);
  }
  if (authFilter)
    filterAuthenticated(action->m_users);
  // Users were selected but none of them can take this now: the user is told why instead of
  // the command doing nothing.
  if (fromSelection && action->m_users.IsEmpty() && m_cProfile.getUserCount() > 0) {
    // handAction has not taken the action yet, so it has to be deleted here.
    delete action;
    CString caption;
    GetWindowText(caption);
    MessageBox(mainText(IDS_MAIN_USERS_CANNOT_TAKE), caption, MB_OK | MB_ICONINFORMATION);
    return;
  }
  handAction(action);
}

// The only one of these five shortcuts that runs filterAuthenticated on the collected users.
void CfrmMain::sendStickyNote(int idCount, const int *ids) { userAction(1, kMaskStickyNote, true, false, idCount, ids); }
void CfrmMain::sendFiles(int idCount, const int *ids) { userAction(2, kMaskReachable, false, false, idCount, ids); }
void CfrmMain::startChat(int idCount, const int *ids) { userAction(5, kMaskChat, false, false, idCount, ids); }
void CfrmMain::startWhiteboard(int idCount, const int *ids) { userAction(6, kMaskChat, false, false, idCount, ids); }
void CfrmMain::replicateNotes(int idCount, const int *ids) { userAction(10, kMaskReplicate, false, false, idCount, ids); }

// Does not go through userAction: no CUserAction is made and the list goes straight to the engine,
// even when it is empty. onAuthenticateUser is the variant that asks for a user first.
void CfrmMain::authenticateUsers(int idCount, const int *ids) {
  if (m_pcEngine == nullptr)
    return;
  CUserInfoList users;
  if (idCount >= 0)
    getSelectedUsers(users, kMaskUnauthenticated, 1, idCount, ids);
  else
    getFocusedUsers(users, kMaskAuthenticate);
  m_pcEngine->authenticateUsers(users);
}

void CfrmMain::onExit() {
  // A disabled main window means that a modal dialog is open above it. Exit is then refused and
  // the user is led to that dialog.
  if (!IsWindowEnabled()) {
    HWND owned = nullptr;
    // Walks the top-level windows from the front of the Z order, so the first match is the
    // frontmost window owned by this one.
    for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = ::GetWindow(window, GW_HWNDNEXT)) {
      // Only a window the user can see and answer: the window's own tooltips are owned too.
      if ((::GetWindowLong(window, GWL_STYLE) & WS_CHILD) == 0 && ::GetWindow(window, GW_OWNER) == m_hWnd &&
          ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
        owned = window;
        break;
      }
    }
    // Nothing to answer was found: the main window is only brought forward and the program keeps
    // running.
    if (owned == nullptr) {
      ::SetActiveWindow(m_hWnd);
      return;
    }
    ::SetActiveWindow(owned);
    ::MessageBeep(MB_ICONEXCLAMATION);
    // Flashes the dialog's caption three times, 150 milliseconds apart, to show what has to be
    // closed before the exit.
    FLASHWINFO flash{sizeof(FLASHWINFO), owned, FLASHW_CAPTION, 3, 150};
    ::FlashWindowEx(&flash);
    return;
  }
  // An open discovery dialog is cancelled first, so that its loop can end before the engine shuts
  // the application down.
  if (m_pcDiscoveryDialog != nullptr && m_pcDiscoveryDialog->GetSafeHwnd() != nullptr)
    m_pcDiscoveryDialog->EndDialog(IDCANCEL);
  if (m_pcEngine != nullptr)
    m_pcEngine->exitApplication();
  else
    ::PostQuitMessage(1);
}

void CfrmMain::onAddUsersToGroup() {
  if (m_pcEngine == nullptr || m_pcGroupList == nullptr)
    return;
  // Uses the selected row of the group list, while onRemoveUsersFromGroup works on currentGroup().
  // The two can differ, for example after a drop on a group, which selects a row without making it
  // current.
  const int row = m_pcGroupList->getNextItem(-1, NEB_LCIS_SELECTED);
  if (row == -1)
    return;
  const CString group = m_pcGroupList->getItemText(row);
  CUserInfoList users;
  // The present members are loaded into the list that selectUsers then works on.
  m_pcEngine->getGroupMembers(group, users, 1);
  // Several users at once: a group is filled, or emptied, in one go.
  m_pcEngine->selectUsers(users, mainText(IDS_MAIN_ADD_USERS), mainText(IDS_MAIN_ADD_USERS_PROMPT), kMaskTrusted, 0,
                          0, 1);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = users.GetNext(at);
    // The window's addMember is asked first. When it refuses a user the loop stops, and the engine
    // hears neither of that user nor of the ones after him.
    if (!addMember(user))
      break;
    m_pcEngine->addMember(group, UINT(user.m_nUserId));
  }
}

void CfrmMain::onRemoveUsersFromGroup() {
  const int current = currentGroup();
  if (m_pcEngine == nullptr || current == -1)
    return;
  const CString group = m_pcGroupList->getItemText(current);
  CUserInfoList members, chosen;
  m_pcEngine->getGroupMembers(group, members, 1);
  // The dialog offers the group's members and fills the second list; that one starts empty, so
  // only the users chosen there are removed.
  m_pcEngine->runUserSelectDialog(this, mainText(IDS_MAIN_REMOVE_USERS), mainText(IDS_MAIN_REMOVE_USERS_PROMPT),
                                  kMaskAnyStatus, members, chosen, 0, 0, 1, 0);
  removeMembers(chosen, group);
}

// Removes without a dialog, unlike onRemoveUsersFromGroup: the users taken from the list leave the
// current group at once. Without a current group nothing happens.
void CfrmMain::onRemoveMembers() {
  CUserInfoList users;
  getListUsers(users, kMaskAnyStatus, false);
  const int current = currentGroup();
  if (current != -1)
    removeMembers(users, m_pcGroupList->getItemText(current));
}

void CfrmMain::onAuthenticateUser() {
  if (m_pcEngine == nullptr)
    return;
  CUserInfoList users;
  getFocusedUsers(users, kMaskUnauthenticated);
  // The picker opens only when the focused list yields nobody. If the list is still empty after
  // it, nothing is sent to the engine.
  if (users.IsEmpty())
    m_pcEngine->selectUsers(users, mainText(IDS_MAIN_AUTHENTICATE_USER), mainText(IDS_MAIN_AUTHENTICATE_PROMPT),
                            kMaskUnauthenticated, 0, 0, 0);
  if (!users.IsEmpty())
    m_pcEngine->authenticateUsers(users);
}

// A tool program's request: the command's action for the listed users of the tree (every user
// for a negative count, nobody for 0). Each action reaches the engine also when nobody was found.
void CfrmMain::OnLaunchCommand(COutOfProcCommandInfo *command) {
  if (command == nullptr)
    return;
  // The count and the id array belong together: a negative count or 0 means that the array holds
  // nothing to look up.
  const int count = command->m_nValues;
  const int *ids = command->m_pValues;
  // These command numbers are not the action types: command 2 starts a chat as type 5, and command
  // 4 sends files as type 2.
  switch (command->m_nCommand) {
  case 0: launchAuthentication(count, ids); break;
  case 1: launchAction(1, kMaskStickyNote, true, count, ids); break;
  // Chat and whiteboard use 14 here and not the menu's 8, so away and do-not-disturb users are
  // already left out before the engine sees the list.
  case 2: launchAction(5, kMaskReachable, false, count, ids); break;
  case 3: launchAction(6, kMaskReachable, false, count, ids); break;
  case 4: launchAction(2, kMaskReachable, false, count, ids); break;
  case 5: launchAction(10, kMaskReplicate, false, count, ids); break;
  case 6: onConnectNeighbours(); break;
  case 7: if (m_pcEngine != nullptr) m_pcEngine->showOptionsDialog(0); break;
  default: break;
  }
}

// Unlike the menu's commands, a negative count means every user of the tree, not the focused list.
void CfrmMain::launchAction(int type, int mask, bool authFilter, int count, const int *ids) {
  if (m_pcEngine == nullptr)
    return;
  auto *action = new CUserAction;
  action->m_nType = type;
  // There is no message for an empty result as in userAction, because no selection in the window
  // is involved.
  getSelectedUsers(action->m_users, mask, 1, count, ids);
  if (authFilter)
    filterAuthenticated(action->m_users);
  handAction(action);
}

// With nobody of the list left, the picker asks as "Authenticate User..." does.
void CfrmMain::launchAuthentication(int count, const int *ids) {
  if (m_pcEngine == nullptr)
    return;
  CUserInfoList users;
  getSelectedUsers(users, kMaskUnauthenticated, 1, count, ids);
  if (users.IsEmpty())
    m_pcEngine->selectUsers(users, mainText(IDS_MAIN_AUTHENTICATE_USER), mainText(IDS_MAIN_AUTHENTICATE_PROMPT),
                            kMaskUnauthenticated, 0, 0, 0);
  if (!users.IsEmpty())
    m_pcEngine->authenticateUsers(users);
}

void CfrmMain::onSendMyVCard() {
  // The Actions menu's entry is enabled with nobody selected even when no card is present, so the
  // card has to be tested again here. A missing engine ends in the same message.
  if (m_pcEngine != nullptr && m_pcEngine->isVCardPresent()) {
    userAction(14, kMaskReachable, false, false);
    return;
  }
  MessageBox(mainText(IDS_MAIN_VCARD_INCOMPLETE), mainText(IDS_MAIN_VCARD_CAPTION), MB_ICONINFORMATION);
}

void CfrmMain::onProperties() {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr || m_pcMemberList == nullptr)
    return;
  // The tree reports "no row" as 0 and the member list as -1, hence the two different comparisons
  // below.
  const int treeRow = m_pcUserTree->getNextWithState(0, NEB_MCIS_SELECTED);
  const int memberRow = m_pcMemberList->getNextItem(-1, NEB_LCIS_SELECTED);
  // Exactly one of the two lists must have a selection. With both or neither it is unclear whose
  // properties are meant, and nothing is shown.
  if (treeRow != 0 && memberRow == -1) {
    NEB_MCItemInfo item;
    item.mask = NEB_MCIF_DATA;
    if (m_pcUserTree->getItem(treeRow, item))
      m_pcEngine->showUserProperties(int(item.data));
  } else if (treeRow == 0 && memberRow != -1) {
    m_pcEngine->showUserProperties(int(m_pcMemberList->getItemData(memberRow)));
  }
}

void CfrmMain::onViewConnectedUsers() {
  if (m_pcEngine != nullptr)
    m_pcEngine->showICSViewer();
}

void CfrmMain::onDisconnectSharedInternet() {
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  UINT host = 0;
  // Without a host user there is no connection to end, so the question is not asked.
  if (gsi == nullptr || !gsi->getICSHostUser(host))
    return;
  CString name = m_pcEngine->getUserDisplayName(int(host));
  if (MessageBox(mainFormat(IDS_MAIN_DISCONNECT_INTERNET, name), mainText(IDS_MAIN_SHARED_INTERNET),
                 MB_YESNO | MB_ICONQUESTION) == IDYES)
    m_pcEngine->stopICSHosting();
}

// Also proves that the engine exists: conditions in updateCommand that start with this call may
// use the engine without a null check of their own.
bool CfrmMain::icsAvailable() { return m_pcEngine != nullptr && m_pcEngine->isICSAvailable(); }

void CfrmMain::OnCommandTable(UINT id) { runCommand(id); }

// Carries out a command by its id without looking at its enabled state, so each case has to cope
// with a missing engine itself.
void CfrmMain::runCommand(UINT id) {
  CAppEngine *engine = m_pcEngine;
  // True only with an engine, so the cases that test it can call the engine directly.
  const bool remote = engine != nullptr && CAppPreferences::getInstance()->getRemoteConnect();
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
  switch (id) {
  case 3101: onExit(); break;
  case 3108: ShowWindow(SW_HIDE); break;
  case 3122: case 3123: case 3124:
    status = id == 3122 ? LUM_MMS_EUserStatus_ONLINE : id == 3123 ? LUM_MMS_EUserStatus_AWAY : LUM_MMS_EUserStatus_DND;
    if (engine != nullptr)
      engine->setMyStatus(&status);
    break;
  case 3107:
    if (engine != nullptr && engine->getGSI() != nullptr) {
      CString folder;
      char compression = 0, email = 0;
      unsigned int timeout = 0;
      engine->getGSI()->getFileTransferOptions(folder, compression, timeout, email);
      openLocalFolder(folder);
    }
    break;
  case 3139:
    if (engine != nullptr && engine->getGSI() != nullptr) {
      CString folder;
      char everyone = 0;
      engine->getGSI()->getSharedFolder(folder, everyone);
      openLocalFolder(folder);
    }
    break;
  case 3282:
    if (LUM_MMS_ITransactionLogger *logger = engine != nullptr && engine->getGSI() != nullptr
                                                 ? engine->getGSI()->getTransactionLogger()
                                                 : nullptr) {
      LPWSTR folder = nullptr;
      if (logger->getHistoryDir(&folder) == S_OK && folder != nullptr)
        openLocalFolder(GSI_narrow(folder));
      // The logger hands over a string from the COM allocator. It is freed also when the call
      // failed, as CoTaskMemFree accepts null.
      CoTaskMemFree(folder);
    }
    break;
  // Paired ids are the same command in two menus. They share the handler but not the enabling
  // rule: updateCommand lets the Actions menu's entry through with nobody selected.
  case 3112: case 3128: sendStickyNote(); break;
  case 3114: case 3129: startChat(); break;
  case 3204: case 3205: startWhiteboard(); break;
  case 3113: case 3130: sendFiles(); break;
  case 3201: case 3202: onSendMyVCard(); break;
  // The last argument lets folders and printers open without users while the group list has the
  // focus.
  case 3121: case 3137: userAction(3, kMaskFolders, true, true); break;
  case 3178: case 3179: userAction(4, kMaskPrinters, false, true); break;
  case 3284:
    if (CfrmShareFolder *manager = CfrmShareFolder::getInstance()) {
      manager->ShowWindow(SW_RESTORE);
      ::SetForegroundWindow(manager->GetSafeHwnd());
    }
    break;
  case 3285:
    if (CfrmSharedPrinterList *manager = CfrmSharedPrinterList::getInstance()) {
      manager->ShowWindow(SW_RESTORE);
      ::SetForegroundWindow(manager->GetSafeHwnd());
    }
    break;
  case 3102: case 3132: onAddUsersToGroup(); break;
  case 3103: case 3133: onRemoveUsersFromGroup(); break;
  case 3104: case 3134: createGroup(CString(), true); break;
  case 3105: case 3135: renameCurrentGroup(); break;
  case 3106: case 3136: deleteCurrentGroup(); break;
  case 3120: onRemoveMembers(); break;
  case 3157:
    if (engine != nullptr) {
      CString name;
      engine->runCreateNetworkDialog(this, name, 1);
    }
    break;
  case 3159: if (engine != nullptr) engine->showNetworksManager(); break;
  // 3176 may ask for a user, so it is also enabled with an empty selection; 3174 works on the
  // selection alone and needs exactly one user.
  case 3176: onAuthenticateUser(); break;
  case 3174: authenticateUsers(); break;
  case 3170: if (engine != nullptr) engine->exportCertificate(this); break;
  case 3171: if (engine != nullptr) engine->showMyCertificate(this); break;
  case 3172: if (engine != nullptr) engine->generateNewCertificate(this); break;
  case 3175: if (engine != nullptr) engine->showCertificateViewer(); break;
  case 3207: if (remote) engine->addRemoteUser(); break;
  case 3208:
    // The service may be absent even with remote connections turned on, so each step to it is
    // tested.
    if (remote && engine->getGSI() != nullptr && engine->getGSI()->getVRENService() != nullptr)
      engine->getGSI()->getVRENService()->addRemotePeersFromList();
    break;
  case 3209: if (remote) engine->showIPAddresses(); break;
  case 3110: if (engine != nullptr) engine->showOptionsDialog(0); break;
  case 3109: case 3131: onProperties(); break;
  case 3167: case 2136: case 3211: replicateNotes(); break;
  case 3191: case 3212: userAction(12, kMaskMeeting, false, false); break;
  case 3196: case 3210: userAction(13, kMaskCalendar, true, false); break;
  case 3182: if (engine != nullptr) engine->connectToICSHost(); break;
  case 3183: if (engine != nullptr) engine->disconnectFromICSHost(); break;
  case 3184: onViewConnectedUsers(); break;
  case 3185: userAction(11, kMaskInternet, false, false); break;
  case 3186: onDisconnectSharedInternet(); break;
  case 3000: case 3225: onConnectNeighbours(); break;
  case 3281: openLocalFolder(getLogFolder()); break;
  case 3116: showHelpContents(); break;
  // The local pages open without an internet check; a missing page is reported by the opener.
  case 3218: showPrivacyPolicy(TEXT("")); break;
  case 3223: showQuickReference(TEXT("")); break;
  case 3219: case 3221: case 3222: openWebPage(id); break;
  case 3228: createSupportFile(); break;
  case 3117: if (engine != nullptr) engine->showAboutBox(); break;
  default: break; // 2137, 3158, 3166 and ids of other steps do nothing here
  }
}

void CfrmMain::OnUpdateCommandTable(CCmdUI *ui) {
  if (ui != nullptr)
    updateCommand(ui->m_nID, ui);
}

// The entry's state; false when the id has no update handler (its entry then stays disabled).
bool CfrmMain::updateCommand(UINT id, CCmdUI *ui) {
  const NEB_CUserListProfile &p = m_cProfile;
  CAppEngine *engine = m_pcEngine;
  const bool security = engine != nullptr && engine->isSecurityInstalled();
  const bool someUnauthenticated = !p.isNoneUnauthenticated();
  const bool reachable = p.isAnyOnline();
  bool enable = true;
  switch (id) {
  case 3101: case 57601: case 3108: case 3107: case 3139: case 3282:
  case 3284: case 3285: case 3157: case 3159: case 3207: case 3208: case 3209:
  case 3110: case 3116: case 3117: case 3218: case 3219: case 3221: case 3222: case 3223:
    break;
  case 3122: case 3123: case 3124: {
    const LUM_MMS_EUserStatus wanted =
        id == 3122 ? LUM_MMS_EUserStatus_ONLINE : id == 3123 ? LUM_MMS_EUserStatus_AWAY : LUM_MMS_EUserStatus_DND;
    // At most one of the three status entries is checked; without an engine none is.
    ui->SetCheck(engine != nullptr && engine->getMyStatus() == wanted ? 1 : 0);
    break;
  }
  // The Actions menu's entries follow the context menu's rules for the selected users; with
  // nobody selected they stay available and ask whom.
  case 3112: enable = p.isEmpty() || selectionAllows(p, engine, 3128); break;
  case 3114: enable = p.isEmpty() || selectionAllows(p, engine, 3129); break;
  case 3113: enable = p.isEmpty() || selectionAllows(p, engine, 3130); break;
  case 3201: enable = p.isEmpty() || selectionAllows(p, engine, 3202); break;
  case 3121: enable = p.isEmpty() || selectionAllows(p, engine, 3137); break;
  case 3178: enable = p.isEmpty() || selectionAllows(p, engine, 3179); break;
  case 3204: enable = p.isEmpty() || selectionAllows(p, engine, 3205); break;
  case 3128: case 3129: case 3205: case 3130: case 3202: case 3137: case 3179: enable = selectionAllows(p, engine, id); break;
  // A full group stops the entry: the count has to be below MAX_MEMBERS, so that at least one more
  // user fits.
  case 3102: case 3132: enable = p.hasGroupName() && p.getUserCount() < MAX_MEMBERS; break;
  case 3103: case 3133: enable = p.getUserCount() >= 1 && (p.hasGroupName() || p.isFromMemberList()); break;
  case 3104: case 3134: enable = m_pcGroupList != nullptr && m_pcGroupList->getItemCount() < MAX_GROUPS; break;
  case 3105: case 3135: case 3106: case 3136: enable = p.hasGroupName(); break;
  case 3120: enable = p.isFromMemberList() && p.getUserCount() >= 1; break;
  case 3176:
    // Either nobody is selected, and the picker asks, or exactly one available and still
    // unauthenticated user is.
    enable = security && (p.isEmpty() || (p.getUserCount() == 1 && p.isAllAvailable() && someUnauthenticated));
    break;
  case 3174: enable = security && p.getUserCount() == 1 && p.isAllAvailable() && someUnauthenticated; break;
  // security is true only with an engine, so getGSI() can be called without another test.
  case 3170: case 3171: enable = security && engine->getGSI() != nullptr && engine->getGSI()->isValidCertificatePresent(); break;
  case 3172: case 3175: enable = security; break;
  case 3109: case 3131: enable = p.getUserCount() == 1 && !p.hasGroupName(); break;
  case 3167: enable = m_bNotesAvailable && engine != nullptr && !engine->isReplicationInProgress(); break;
  case 3211:
    enable = m_bNotesAvailable && engine != nullptr && !engine->isReplicationInProgress() && p.isAnyService(5, 1);
    break;
  case 3191: enable = m_bNetMeetingInstalled && (p.isEmpty() || p.isAnyNetMeeting(1)); break;
  case 3212: enable = m_bNetMeetingInstalled && p.isAnyNetMeeting(1); break;
  case 3196:
    enable = m_bCalendarInstalled && (p.isEmpty() || (p.isAnyCalendar(1) && (!someUnauthenticated || reachable)));
    break;
  case 3210: enable = m_bCalendarInstalled && p.isAnyCalendar(1) && (!someUnauthenticated || reachable); break;
  case 3182:
    // Tests showICSStatus() and isICSHosting() the opposite way to 3185 and 3183, so this entry is
    // not offered together with either of them.
    enable = icsAvailable() && engine->showICSStatus() && !engine->isICSHosting() && !engine->isICSClientIdle();
    break;
  case 3183: enable = icsAvailable() && engine->isICSHosting() && !engine->isICSClientIdle(); break;
  case 3184: enable = icsAvailable() && engine->isICSHosting(); break;
  case 3185: {
    UINT host = UINT(-1);
    // UINT(-1) stands for "no host". A successful query that leaves this value still counts as no
    // host, and the entry can be enabled.
    enable = icsAvailable() && !(engine->getICSHostUserId(host) && host != UINT(-1)) && !engine->showICSStatus() &&
             !engine->isICSClientIdle();
    break;
  }
  case 3186: {
    UINT host = UINT(-1);
    // The reverse of 3185 as to the host: here a real host id is required, since there must be a
    // connection to end.
    enable = icsAvailable() && !engine->isICSIdle() && engine->queryICSHostUser(host) && host != UINT(-1) &&
             !engine->isICSClientIdle();
    break;
  }
  case 3225:
    ui->SetCheck(m_bInInstantNetwork ? 1 : 0);
    // A negative button id leaves the entry disabled, though its check mark still follows the
    // network state.
    enable = m_nInstantNetworkButtonId >= 0;
    break;
  case 3228: enable = isDiagnosticToolPresent(); break;
  case 3281: {
    struct stat info{};
    CString folder = getLogFolder();
    // The folder is looked up on disk each time the state is asked for, so the entry follows a log
    // folder that appears or goes. A plain file of that name does not count.
    enable = !folder.IsEmpty() && ::stat(static_cast<LPCTSTR>(folder), &info) == 0 && S_ISDIR(info.st_mode);
    break;
  }
  default:
    return false; // 2137, 3158, 3166 and the rest: no update handler
  }
  ui->Enable(enable ? TRUE : FALSE);
  return true;
}
