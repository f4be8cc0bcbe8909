// The frame's command table: for each command id (or range) what it runs and how its menu item
// is enabled and checked when a popup opens. Commands without a state handler stay enabled.
#include "CCEMainFrame.h"

#include "CCESecurityManagerWnd.h"
#include "CCEUserListWnd.h"
#include "CEFrameCommandsInternal.h"
#include "CEResource.h"
#include "wince.h"

using namespace cecommands;

namespace {

// Routes the frame's command messages through one table of id ranges. runFrameCommand takes the
// first row whose range holds the id, then either lets the row's update function set the menu
// item's state or calls its run function. The state functions read the shared user selection in
// CCEUIContext, look users up in CCEUserDirectory and combine the answers with which of the
// frame's service pointers are set. Nothing is cached here, so a state is worked out afresh
// whenever it is asked for.
constexpr int kMaxStickyNoteUsers = 50;
constexpr UINT kRefreshCommand = 10004;
constexpr UINT kHelpCommand = 10046;

using Statuses = std::initializer_list<LUM_MMS_EUserStatus>;
constexpr LUM_MMS_EUserStatus kOnline = LUM_MMS_EUserStatus_ONLINE, kIdle = LUM_MMS_EUserStatus_IDLE,
                              kAway = LUM_MMS_EUserStatus_AWAY, kDnd = LUM_MMS_EUserStatus_DND,
                              kOffline = LUM_MMS_EUserStatus_OFFLINE;

const CCEUserSelection &selection() { return CCEUIContext::instance().m_userSelection; }

// The chosen users whose status is one of the given ones.
std::vector<CCEUserSelection::User> chosen(Statuses statuses) {
  // Keeps the selection's order and copies a user once per matching entry of the list, so a list
  // must not name a status twice: the size tests of the callers would count that user double.
  std::vector<CCEUserSelection::User> users;
  for (const CCEUserSelection::User &user : selection().users())
    for (LUM_MMS_EUserStatus status : statuses)
      if (user.status == status) users.push_back(user);
  return users;
}

// Groups count as well, so one chosen group without users is not an empty selection. Several state
// functions fall back on this when no user fits, which keeps their commands enabled while nothing
// at all is chosen.
bool emptySelection() { return selection().getUserCount() == 0 && selection().getGroupCount() == 0; }
bool reachable(LUM_MMS_EUserStatus status) { return status == kOnline || status == kIdle; }

// A false result means the directory gave no data, and the callers then leave info unread.
bool known(unsigned int hUser, LUM_MMS_TUserInfo &info) { return CCEUserDirectory::instance().getUserInfo(hUser, &info); }
bool needsAuthentication(unsigned int hUser) { return CCEUserDirectory::instance().needsAuthentication(hUser); }

// -- the user commands' states

bool reachableOrNone() { return !chosen({kOnline, kIdle}).empty() || emptySelection(); }

bool sharedFoldersEnabled() {
  const auto users = chosen({kOnline, kIdle, kAway, kDnd});
  // No match and several matches both end here, and then nothing but an empty selection enables
  // the command. Two online users give false; one online and one offline user give a single match,
  // because offline is not in the list, and go on.
  if (users.size() != 1) return emptySelection();
  LUM_MMS_TUserInfo info{};
  // An away or do-not-disturb user passes if no authentication is needed; a reachable one passes
  // either way, as long as file sharing is on.
  return known(users[0].hUser, info) && info.bEnableSharedFiles == 1 &&
         (reachable(users[0].status) || !needsAuthentication(users[0].hUser));
}

// The caller must have checked m_pResourceMgr, which is dereferenced here for a reachable user.
bool webPagesEnabled(const CCEMainFrame &frame) {
  const auto users = chosen({kOnline, kIdle, kAway, kDnd});
  if (users.size() != 1) return emptySelection();
  LUM_MMS_TUserInfo info{};
  if (!known(users[0].hUser, info)) return false;
  // A user who is away or on do-not-disturb is judged by the security status in the directory,
  // without asking the resource manager.
  if (!reachable(users[0].status)) return info.eSecurityStatus == LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  char sharing = 0;
  // The call has to succeed and also set the flag to 1; a failed call counts as not sharing.
  return frame.m_pResourceMgr->isPeerSharingResourceType(users[0].hUser, LUM_MMS_EResourceType(0), &sharing) == S_OK &&
         sharing == 1;
}

bool stickyNoteEnabled() {
  const auto users = chosen({kOnline, kIdle, kAway});
  if (users.empty()) return emptySelection();
  // The limit applies to the online, idle and away users together: 50 of them are accepted, 51
  // disable the command.
  if (users.size() > size_t(kMaxStickyNoteUsers)) return false;
  for (const CCEUserSelection::User &user : users) {
    LUM_MMS_TUserInfo info{};
    // One suitable user is enough for the whole selection. A user the directory does not know also
    // counts as suitable, so false is reached only when all of them are known, away and in need of
    // authentication.
    if (!known(user.hUser, info) || !needsAuthentication(user.hUser) || reachable(user.status)) return true;
  }
  return false;
}

bool printFilesEnabled() {
  // All five statuses are listed so that an unreachable user still counts towards the size. One
  // online and one offline user make two and disable printing, where the shared folders test would
  // see just one.
  const auto users = chosen({kOnline, kIdle, kAway, kDnd, kOffline});
  if (users.size() != 1) return emptySelection();
  LUM_MMS_TUserInfo info{};
  return known(users[0].hUser, info) && reachable(users[0].status) && info.bPrinterSharingEnabled == 1;
}

bool calendarEnabled(const CCEMainFrame &frame) {
  char installed = 0;
  // Asked before the selection is looked at, so without an installed calendar the command is off
  // even when nothing is chosen. The caller has already checked m_pPDS.
  if (frame.m_pPDS->isCalendarInstalled(&installed) != S_OK || installed != 1) return false;
  const auto users = chosen({kOnline, kIdle, kAway, kDnd});
  if (users.empty()) return emptySelection();
  for (const CCEUserSelection::User &user : users) {
    LUM_MMS_TUserInfo info{};
    // The first user who shares a calendar and is either reachable or free of authentication
    // settles it; the others in the selection may fail the test.
    if (known(user.hUser, info) && info.bCalendarSharingEnabled == 1 &&
        (reachable(user.status) || !needsAuthentication(user.hUser)))
      return true;
  }
  return false;
}

bool vCardPresent(const CCEMainFrame &frame) {
  char present = 0;
  return frame.m_pMMS != nullptr && frame.m_pMMS->isVCardPresent(&present) == S_OK && present == 1;
}

void updateUserCommand(CCEMainFrame &frame, CCmdUI &state) {
  // While a view is shown every command handled below is disabled. The && chains also keep the
  // order safe for null pointers: a service pointer is tested before the helper that dereferences
  // it is called.
  bool on = !frame.m_bViewShown;
  switch (state.m_nID) {
  case ID_CE_CHAT: on = on && frame.m_pCHS != nullptr && reachableOrNone(); break;
  case ID_CE_SEND_FILES:
  case ID_CE_SEND_MY_VCARD: on = on && frame.m_pFTS != nullptr && reachableOrNone(); break;
  case ID_CE_SEND_VCARD: on = on && vCardPresent(frame) && reachableOrNone(); break;
  case ID_CE_VIEW_SHARED_FOLDERS: on = on && frame.m_pFTS != nullptr && sharedFoldersEnabled(); break;
  case ID_CE_VIEW_WEB_PAGES: on = on && frame.m_pResourceMgr != nullptr && webPagesEnabled(frame); break;
  case ID_CE_SEND_STICKY_NOTE: on = on && frame.m_pIMS != nullptr && stickyNoteEnabled(); break;
  case ID_CE_PRINT_FILES: on = on && frame.m_pPSS != nullptr && printFilesEnabled(); break;
  case ID_CE_SHARE_CALENDAR: on = on && frame.m_pPDS != nullptr && calendarEnabled(frame); break;
  // A row's range may hold ids without a case here. Their item is left untouched, though
  // runFrameCommand still reports the query as handled.
  default: return;
  }
  state.Enable(on);
}

// -- security states

bool securityAvailable(const CCEMainFrame &frame) {
  return frame.m_pSecurityManager != nullptr && frame.m_pSecurityManager->isAvailable();
}

// One reachable, known user who needs authentication, and no group.
bool oneToAuthenticate() {
  // Offline and away users are listed so that they count: one online user chosen together with an
  // offline one makes two, and the answer is false.
  const auto users = chosen({kOnline, kIdle, kAway, kDnd, kOffline});
  if (users.size() != 1 || selection().getGroupCount() != 0) return false;
  LUM_MMS_TUserInfo info{};
  return known(users[0].hUser, info) && reachable(users[0].status) && needsAuthentication(users[0].hUser);
}

void updateSecurity(CCEMainFrame &frame, CCmdUI &state) {
  // Availability includes the null test of m_pSecurityManager, so the cases below may dereference
  // it after "on &&". An id without a case depends on availability alone.
  bool on = securityAvailable(frame);
  switch (state.m_nID) {
  case ID_CE_AUTHENTICATE: on = on && oneToAuthenticate(); break;
  // Unlike the command above, this one also works with nothing chosen, because authenticateUser
  // then opens a chooser.
  case ID_CE_AUTHENTICATE_USER: on = on && (emptySelection() || oneToAuthenticate()); break;
  case ID_CE_EXPORT_CERTIFICATE:
  case ID_CE_VIEW_CERTIFICATE: on = on && frame.m_pSecurityManager->hasValidCertificate(); break;
  case ID_CE_CERTIFICATE_BROWSER: on = on && !frame.m_bViewShown; break;
  default: break;
  }
  state.Enable(on);
}

// -- the others

void updateStatus(CCEMainFrame &frame, CCmdUI &state) {
  const bool service = frame.m_pMMS != nullptr && frame.m_pUserList != nullptr;
  state.Enable(service);
  // Any id other than the first two is taken as do-not-disturb, which relies on the table row
  // sending nothing but the status ids here.
  const LUM_MMS_EUserStatus wanted = state.m_nID == ID_CE_STATUS_AVAILABLE ? kOnline
                                     : state.m_nID == ID_CE_STATUS_AWAY    ? kAway
                                                                           : kDnd;
  // Testing service first keeps localStatus from being called on a null user list; the item is
  // then disabled and unchecked.
  state.SetCheck(service && frame.m_pUserList->localStatus() == wanted);
}

void enableWithMembership(CCEMainFrame &frame, CCmdUI &state) { state.Enable(frame.m_pMMS != nullptr); }

void updateCompanion(CCEMainFrame &frame, CCmdUI &state) {
  const CCEUIContext &context = CCEUIContext::instance();
  switch (state.m_nID) {
  case kHelpCommand: state.Enable(context.isHelpFileInstalled()); break;
  case ID_CE_QUICK_REFERENCE: state.Enable(context.isQuickReferenceInstalled()); break;
  case ID_CE_CREATE_SUPPORT_FILE: state.Enable(context.isDiagnosticToolInstalled()); break;
  case ID_CE_OPEN_RECEIVED_FILES: state.Enable(frame.m_pFTS != nullptr); break;
  // The folder is looked up on disk at each query, so the item follows a folder that appears or
  // goes while the program runs.
  case ID_CE_OPEN_LOG_FOLDER: state.Enable(::GetFileAttributesW(context.getLogFolder()) != INVALID_FILE_ATTRIBUTES); break;
  default: break;
  }
}

void updateFilterCommand(CCEMainFrame &frame, CCmdUI &state) {
  // The three commands that open a dialog depend on the number of named filters; the remaining ids
  // pick a filter and carry a check mark, so they need the other handler.
  if (state.m_nID == ID_CE_CREATE_FILTER || state.m_nID == ID_CE_MODIFY_FILTER || state.m_nID == ID_CE_REMOVE_FILTER)
    updateFilterDialogs(frame, state);
  else
    updateFilter(frame, state);
}

void runFilterCommand(CCEMainFrame &frame, UINT id) {
  if (id == ID_CE_CREATE_FILTER) createFilter(frame);
  else if (id == ID_CE_MODIFY_FILTER) modifyFilter(frame);
  else if (id == ID_CE_REMOVE_FILTER) removeFilter(frame);
  else chooseFilter(frame, id);
}

void updateRoomCommand(CCEMainFrame &frame, CCmdUI &state) { updateRoom(frame, state); }

// The group commands belong to the user list, which takes them as its own commands.
void toUserList(CCEMainFrame &frame, UINT id) {
  // SendMessage returns after the list has handled the command. The window test covers a list
  // object whose window is not created yet or is already gone.
  if (frame.m_pUserList != nullptr && frame.m_pUserList->GetSafeHwnd() != nullptr)
    frame.m_pUserList->SendMessage(WM_COMMAND, id, 0);
}
void updateGroupCommand(CCEMainFrame &frame, CCmdUI &state) {
  state.Enable(frame.m_pUserList != nullptr && frame.m_pUserList->isCommandEnabled(state.m_nID));
}

// Both ends of the range are inclusive, and a single command has first equal to last. With a null
// run the command itself is refused here and left to the caller; with a null update the state
// query is.
struct Command {
  UINT first, last;
  void (*run)(CCEMainFrame &, UINT);
  void (*update)(CCEMainFrame &, CCmdUI &);
};

// Adapts a function that takes only the frame to the table's signature. The function is a template
// argument, so each use yields a plain function pointer without storing anything.
template <void (*action)(CCEMainFrame &)> void plain(CCEMainFrame &frame, UINT) { action(frame); }
void exitProgram(CCEMainFrame &frame, UINT) { frame.requestExit(); }
void openFrame(CCEMainFrame &frame, UINT) { frame.bringToFront(); }
// 1061 passes true and 1062, the other id in the row, passes false.
void cyclePagers(CCEMainFrame &frame, UINT id) { frame.cyclePager(id == 1061); }
void showHelp(CCEMainFrame &frame, UINT) { frame.showHelpTopic(CString()); }
void runSecurity(CCEMainFrame &frame, UINT id) { securityCommand(frame, id); }
void runStatus(CCEMainFrame &frame, UINT id) { setStatus(frame, id); }
void runRoom(CCEMainFrame &frame, UINT id) { enterRoom(frame, id); }
void openOptions(CCEMainFrame &frame, UINT) { frame.OnOptions(); }

// Order matters where ranges meet, since the first match ends the search. Ranges written with two
// names need those resource ids to stay in sequence with no unrelated id between them. The numeric
// ranges 1067 to 1166 and 1198 to 1209 must agree with the filter and room constants of the Manage
// menu code.
const Command kCommands[] = {
    {ID_CE_EXIT, ID_CE_EXIT, exitProgram, nullptr},
    {ID_CE_CLOSE_WINDOW, ID_CE_CLOSE_WINDOW, plain<closeWindow>, nullptr},
    {ID_CE_OPEN, ID_CE_OPEN, openFrame, nullptr},
    {1061, 1062, cyclePagers, nullptr},
    {ID_CE_ABOUT, ID_CE_ABOUT, plain<showAbout>, nullptr},
    {kHelpCommand, kHelpCommand, showHelp, updateCompanion},
    {ID_CE_QUICK_REFERENCE, ID_CE_QUICK_REFERENCE, plain<openQuickReference>, updateCompanion},
    {ID_CE_OPEN_RECEIVED_FILES, ID_CE_OPEN_RECEIVED_FILES, plain<openReceivedFiles>, updateCompanion},
    {ID_CE_OPEN_LOG_FOLDER, ID_CE_OPEN_LOG_FOLDER, plain<openLogFolder>, updateCompanion},
    {ID_CE_CREATE_SUPPORT_FILE, ID_CE_CREATE_SUPPORT_FILE, plain<createSupportFile>, updateCompanion},
    {ID_CE_STATUS_AVAILABLE, ID_CE_STATUS_DND, runStatus, updateStatus},
    {ID_CE_AUTHENTICATE, ID_CE_AUTHENTICATE, plain<authenticate>, updateSecurity},
    {ID_CE_AUTHENTICATE_USER, ID_CE_AUTHENTICATE_USER, plain<authenticateUser>, updateSecurity},
    {ID_CE_EXPORT_CERTIFICATE, ID_CE_CERTIFICATE_BROWSER, runSecurity, updateSecurity},
    {ID_CE_CREATE_ROOM, ID_CE_CREATE_ROOM, plain<createRoom>, enableWithMembership},
    {ID_CE_ORGANIZE_ROOMS, ID_CE_ORGANIZE_ROOMS, plain<organizeRooms>, enableWithMembership},
    {ID_CE_ADD_REMOTE_DEVICE, ID_CE_ADD_REMOTE_DEVICE, plain<addRemoteDevice>, nullptr},
    {ID_CE_DISCOVERY_REFRESH, ID_CE_DISCOVERY_REFRESH, plain<refreshDiscovery>, nullptr},
    {ID_CE_DISPLAY_IP_ADDRESS, ID_CE_DISPLAY_IP_ADDRESS, plain<showLocalAddresses>, nullptr},
    {kRefreshCommand, kRefreshCommand, plain<refreshMembership>, enableWithMembership},
    {ID_CE_CREATE_FILTER, ID_CE_CREATE_FILTER, runFilterCommand, updateFilterCommand},
    {ID_CE_REMOVE_FILTER, ID_CE_REMOVE_FILTER, runFilterCommand, updateFilterCommand},
    {ID_CE_MODIFY_FILTER, ID_CE_MODIFY_FILTER, runFilterCommand, updateFilterCommand},
    {ID_CE_NO_FILTER, ID_CE_NO_FILTER, runFilterCommand, updateFilterCommand},
    {ID_CE_FILTER_FOLDERS, ID_CE_FILTER_FOLDERS, runFilterCommand, updateFilterCommand},
    {ID_CE_FILTER_PRINTERS, ID_CE_FILTER_PRINTERS, runFilterCommand, updateFilterCommand},
    {ID_CE_FILTER_WEB_PAGES, ID_CE_FILTER_WEB_PAGES, runFilterCommand, updateFilterCommand},
    {ID_CE_FILTER_AUTHENTICATED, ID_CE_FILTER_AUTHENTICATED, runFilterCommand, updateFilterCommand},
    {1067, 1166, runFilterCommand, updateFilterCommand},
    {1198, 1209, runRoom, updateRoomCommand},
    {ID_CE_OPTIONS, ID_CE_OPTIONS, openOptions, nullptr},
    {ID_CE_ADD_USERS, ID_CE_REMOVE_USERS, toUserList, updateGroupCommand},
    {ID_CE_CREATE_GROUP, ID_CE_DELETE_GROUP, toUserList, updateGroupCommand},
    {ID_CE_RENAME_GROUP, ID_CE_RENAME_GROUP, toUserList, updateGroupCommand},
    // the user commands run from the frame's message map; their states are here
    {ID_CE_CHAT, ID_CE_SEND_STICKY_NOTE, nullptr, updateUserCommand},
    {ID_CE_VIEW_SHARED_FOLDERS, ID_CE_VIEW_SHARED_FOLDERS, nullptr, updateUserCommand},
    {ID_CE_PRINT_FILES, ID_CE_PRINT_FILES, nullptr, updateUserCommand},
    {ID_CE_SHARE_CALENDAR, ID_CE_SHARE_CALENDAR, nullptr, updateUserCommand},
    {ID_CE_SEND_MY_VCARD, ID_CE_SEND_MY_VCARD, nullptr, updateUserCommand},
    {ID_CE_SEND_VCARD, ID_CE_SEND_VCARD, nullptr, updateUserCommand},
    {ID_CE_VIEW_WEB_PAGES, ID_CE_VIEW_WEB_PAGES, nullptr, updateUserCommand},
};

} // namespace

BOOL CCEMainFrame::runFrameCommand(UINT id, int code, void *extra, void *handlerInfo) {
  for (const Command &command : kCommands) {
    if (id < command.first || id > command.last) continue;
    // CN_UPDATE_COMMAND_UI is an unsigned -1 in MFC, hence the cast of the signed code.
    if (UINT(code) == CN_UPDATE_COMMAND_UI) {
      // FALSE tells MFC that no state handler exists. It then asks again with CN_COMMAND and
      // handlerInfo set, and the answer below keeps a runnable command enabled.
      if (command.update == nullptr || extra == nullptr) return FALSE;
      command.update(*this, *static_cast<CCmdUI *>(extra));
      return TRUE;
    }
    if (code != CN_COMMAND || command.run == nullptr) return FALSE;
    // A non-null handlerInfo is MFC's question whether a handler exists. It must get TRUE without
    // the command being run, or opening a menu would carry out its commands.
    if (handlerInfo == nullptr) command.run(*this, id);
    return TRUE;
  }
  return FALSE;
}
