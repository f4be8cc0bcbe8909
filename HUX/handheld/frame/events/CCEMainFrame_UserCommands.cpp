// The one path of every action the user starts against other users: the authentication gate,
// then the action (a pane opened or a service called), the menu commands that build commands
// from the chosen users, and the compose panes' replies.
#include "CCEMainFrame.h"

#include "CCECalendarSharingWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESetChatSubjectDlg.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "CCEUserDirectory.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

#include <memory>
#include <vector>

namespace {

// Carries commands from the user's choice to a pane or a service. A menu row plus the current
// selection, or the fields of a compose pane, fill a CCEUserCommand; dispatchUserCommand checks
// its users and processUserCommand picks the handler by code. Ownership travels with the raw
// pointer, and whichever function holds it last frees it. Services get plain arrays that live just
// for the call. For chats, transfers and print jobs the activity strip is then told the new
// session or transaction through pointers to local data, so those messages have to be sent, not
// posted.
const int kMaxChatUsers = 1000;

// The arrays of one service call, freed however the call ends.
class CommandArrays {
public:
  // The three output members have to be initialised before makeCommandArrays fills them, which
  // their place ahead of m_nUsers in the class ensures.
  explicit CommandArrays(const CCEUserCommand &command)
      : m_nUsers(CCEMainFrame::makeCommandArrays(command, &m_pUsers, &m_nFiles, &m_pFiles)) {}
  ~CommandArrays() { CCEMainFrame::freeCommandArrays(m_pUsers, m_nFiles, m_pFiles); }
  // A copy would hold the same pointers, and the second destructor would free them again.
  CommandArrays(const CommandArrays &) = delete;
  CommandArrays &operator=(const CommandArrays &) = delete;
  short userCount() const { return m_nUsers; }
  unsigned int *users() const { return m_pUsers; }
  short fileCount() const { return m_nFiles; }
  LPWSTR *files() const { return m_pFiles; }

private:
  unsigned int *m_pUsers = nullptr;
  short m_nFiles = 0;
  LPWSTR *m_pFiles = nullptr;
  // Stays the last member: members are initialised in declaration order, so if this came first,
  // the null and zero initialisers above would wipe out what makeCommandArrays had just stored.
  short m_nUsers;
};

// Lends the string's own buffer without copying, for service parameters that are not const. The
// pointer holds only while the string lives and is not changed.
LPWSTR wide(const CString &text) { return const_cast<LPWSTR>(static_cast<LPCWSTR>(text)); }

// The strip's transfer record points to standard vectors, while commands carry MFC arrays, hence
// this conversion and the one for files.
std::vector<unsigned int> usersOf(const CDWordArray &users) {
  std::vector<unsigned int> list;
  for (INT_PTR i = 0; i < users.GetSize(); ++i) list.push_back(unsigned(users[i]));
  return list;
}

std::vector<CString> filesOf(const CStringArray &files) {
  std::vector<CString> list;
  for (INT_PTR i = 0; i < files.GetSize(); ++i) list.push_back(files[i]);
  return list;
}

// Online and idle users pass; away, do-not-disturb, offline and unknown ones are refused.
// startChat reports them to the strip instead of dropping them silently.
bool refusedForChat(unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  // A user the directory cannot supply is as unreachable as an offline one.
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info)) return true;
  const int status = int(info.eStatus);
  return status == LUM_MMS_EUserStatus_AWAY || status == LUM_MMS_EUserStatus_DND ||
         status == LUM_MMS_EUserStatus_OFFLINE;
}

// Filter A: a known user who needs authentication and is neither online nor idle.
bool removedByFilterA(unsigned int hUser) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  LUM_MMS_TUserInfo info{};
  // An unknown user is kept, as is one who needs no authentication, whatever the status.
  if (!directory.getUserInfo(hUser, &info) || !directory.needsAuthentication(hUser)) return false;
  return info.eStatus != LUM_MMS_EUserStatus_ONLINE && info.eStatus != LUM_MMS_EUserStatus_IDLE;
}

// Filter B: first a known user who does not share a calendar, then filter A.
bool removedByFilterB(unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  // A user the directory does not know passes this test and filter A as well, so stays in the
  // list.
  if (CCEUserDirectory::instance().getUserInfo(hUser, &info) && info.bCalendarSharingEnabled == 0) return true;
  return removedByFilterA(hUser);
}

void removeUsers(CDWordArray &users, bool (*removed)(unsigned int)) {
  // Runs from the end because RemoveAt shifts later entries down. With 5, 7, 9 and 7 removed at
  // index 1, the 9 moves to index 1 but has already been tested; a forward loop would skip it.
  for (INT_PTR i = users.GetSize(); i-- > 0;)
    if (removed(unsigned(users[i]))) users.RemoveAt(i);
}

} // namespace

// Allocates what freeCommandArrays releases; the two must be used as a pair with the same file
// count. An empty list gives a null array and a count of zero, so callers that read users()[0]
// check for an empty list first.
short CCEMainFrame::makeCommandArrays(const CCEUserCommand &command, unsigned int **users, short *fileCount,
                                      LPWSTR **files) {
  const short userCount = short(command.m_aUsers.GetSize());
  *users = nullptr;
  if (userCount > 0) {
    *users = new unsigned int[size_t(userCount)];
    for (short i = 0; i < userCount; ++i) (*users)[i] = unsigned(command.m_aUsers[i]);
  }
  *fileCount = short(command.m_aFiles.GetSize());
  *files = nullptr;
  if (*fileCount > 0) {
    *files = new LPWSTR[size_t(*fileCount)];
    for (short i = 0; i < *fileCount; ++i) {
      const CString &path = command.m_aFiles[i];
      (*files)[i] = new WCHAR[size_t(path.GetLength()) + 1];
      std::copy(static_cast<LPCWSTR>(path), static_cast<LPCWSTR>(path) + path.GetLength() + 1, (*files)[i]);
    }
  }
  return userCount;
}

void CCEMainFrame::freeCommandArrays(unsigned int *users, short fileCount, LPWSTR *files) {
  // Guards the loop only; delete[] accepts null, so the two calls below need no test.
  if (files != nullptr)
    for (short i = 0; i < fileCount; ++i) delete[] files[i];
  delete[] files;
  delete[] users;
}

// Takes ownership, whether the command runs or is dropped. Code that builds a command should enter
// here, since processUserCommand makes no authentication check of its own.
void CCEMainFrame::dispatchUserCommand(CCEUserCommand *command) {
  std::unique_ptr<CCEUserCommand> owned(command);
  if (!owned) return;
  if (CCEUIContext::instance().m_bSecurityInstalled) {
    // A command for anyone not yet authenticated is dropped whole; the user starts it again.
    for (INT_PTR i = 0; i < owned->m_aUsers.GetSize(); ++i) {
      const unsigned int hUser = unsigned(owned->m_aUsers[i]);
      // The first user found decides. With A authenticated and B and C not, only B is asked about
      // and the command is dropped; C comes up when the user tries again after B is done.
      if (!CCEUserDirectory::instance().needsAuthentication(hUser)) continue;
      if (m_pSecurityManager != nullptr) m_pSecurityManager->askToAuthenticate(hUser);
      return;
    }
  }
  // Ownership moves on with release(); passing get() would free the command twice.
  processUserCommand(owned.release());
}

// Owns the command for the length of the call. The handlers get a reference and must not keep it,
// as the command is gone on return. An unknown code does nothing.
void CCEMainFrame::processUserCommand(CCEUserCommand *command) {
  std::unique_ptr<CCEUserCommand> owned(command);
  if (!owned) return;
  switch (owned->m_nCode) {
  case CCEUserCommand::OpenStickyNote:
  case CCEUserCommand::ResetStickyNote:
  case CCEUserCommand::OpenSendFiles:
  case CCEUserCommand::OpenSharedFolders:
  case CCEUserCommand::OpenPrintFiles:
  case CCEUserCommand::OpenCalendarSharing:
  case CCEUserCommand::SendVCard:
  case CCEUserCommand::OpenSharedWebPages: openPaneFor(*owned); break;
  case CCEUserCommand::CheckedChat: startChat(*owned, true); break;
  case CCEUserCommand::Chat: startChat(*owned, false); break;
  case CCEUserCommand::SendFiles: sendFiles(*owned); break;
  case CCEUserCommand::SendStickyNote: sendStickyNote(*owned); break;
  case CCEUserCommand::PutSharedFiles: putSharedFiles(*owned); break;
  case CCEUserCommand::GetSharedFiles: getSharedFiles(*owned); break;
  case CCEUserCommand::PrintFiles: printFiles(*owned); break;
  default: break;
  }
}

// Without a strip window the message is dropped quietly and the action itself stands. SendMessage
// returns after the handler has run, so callers may pass addresses of their locals, but a handler
// that wants the data later has to copy it.
void CCEMainFrame::sendToStrip(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pActivityStrip != nullptr && m_pActivityStrip->GetSafeHwnd() != nullptr)
    m_pActivityStrip->SendMessage(message, wParam, lParam);
}

void CCEMainFrame::openPaneFor(CCEUserCommand &command) {
  // Tested before any pane is touched, so a command arriving while a view is shown cannot replace
  // the users or text in it.
  if (m_bViewShown) return;
  const CDWordArray &users = command.m_aUsers;
  int view = EView_ActivityStrip;
  switch (command.m_nCode) {
  // The comma ties each pane call to the view it belongs to; showView runs after the switch, when
  // the pane already has its users.
  case CCEUserCommand::OpenStickyNote: m_pStickyNote->openForUsers(users), view = EView_StickyNote; break;
  case CCEUserCommand::ResetStickyNote: m_pStickyNote->resetForUsers(users), view = EView_StickyNote; break;
  case CCEUserCommand::OpenSendFiles: m_pSendFiles->openForUsers(users), view = EView_SendFiles; break;
  case CCEUserCommand::SendVCard: m_pSendFiles->sendVCard(users), view = EView_SendFiles; break;
  case CCEUserCommand::OpenSharedFolders: m_pSharedFolders->openForUsers(users), view = EView_SharedFolders; break;
  case CCEUserCommand::OpenPrintFiles: m_pPrintFiles->openForPrinterHost(users), view = EView_PrintFiles; break;
  case CCEUserCommand::OpenCalendarSharing: m_pCalendar->openForUsers(users, 1), view = EView_CalendarSharing; break;
  case CCEUserCommand::OpenSharedWebPages: m_pSharedWebPages->openForUsers(users), view = EView_SharedWebPages; break;
  default: return;
  }
  showView(view);
}

// With checked set, the subject prompt and the status test run first; otherwise the command's
// users and subject go to the service as they are.
void CCEMainFrame::startChat(CCEUserCommand &command, bool checked) {
  if (m_pCHS == nullptr) return;
  CDWordArray refused;
  if (checked) {
    if (CCEUIContext::instance().isPromptForChatSubject()) {
      CCESetChatSubjectDlg prompt(CCESetChatSubjectDlg::ModeNewChat, this);
      // Cancelling ends the action before a session exists, so there is nothing to undo.
      if (prompt.DoModal() == IDCANCEL) return;
      command.m_strSubject = prompt.m_strSubject;
    }
    CDWordArray accepted;
    for (INT_PTR i = 0; i < command.m_aUsers.GetSize(); ++i) {
      const unsigned int hUser = unsigned(command.m_aUsers[i]);
      // The limit is tested first: with 1001 reachable users the last one is refused without a
      // status lookup. Refused users do not count towards the limit.
      if (accepted.GetSize() >= kMaxChatUsers || refusedForChat(hUser)) refused.Add(hUser);
      else accepted.Add(hUser);
    }
    // Written back into the command so that the service and the strip work from the same accepted
    // list. This must precede the arrays below, which are built from it.
    command.m_aUsers.Copy(accepted);
  }
  CommandArrays arrays(command);
  unsigned int session = 0;
  if (FAILED(m_pCHS->createNewSession(arrays.userCount(), arrays.users(), wide(command.m_strSubject), &session)))
    return;
  // The strip hears of the session before the messages that refer to it by number: subject,
  // refused users, first line.
  sendToStrip(WM_NEWCHATSESSION, session, LPARAM(&command.m_aUsers));
  sendToStrip(WM_NEWCHATSUBJECT, session, LPARAM(&command.m_strSubject));
  for (INT_PTR i = 0; i < refused.GetSize(); ++i) sendToStrip(WM_NEWCHATINVALIDUSERS, session, LPARAM(refused[i]));
  // An opening line is shown only when the command has both a sender and some text.
  if (command.m_hLineSender != CCEUserCommand::kNoLineSender && !command.m_strMessage.IsEmpty()) {
    CEChatLineRecord line{command.m_hLineSender, command.m_strMessage};
    sendToStrip(WM_NEWCHATUSERLINE, session, LPARAM(&line));
  }
  showActivityTab(2);
}

void CCEMainFrame::sendFiles(CCEUserCommand &command) {
  if (m_pFTS == nullptr) return;
  // Lives to the end of the function, so the lists stay valid throughout startTransaction.
  CommandArrays arrays(command);
  unsigned int transaction = 0;
  if (FAILED(m_pFTS->startTransaction(arrays.userCount(), arrays.users(), arrays.fileCount(), arrays.files(),
                                      wide(command.m_strMessage), &transaction)))
    return;
  showNewTransfer(transaction, command);
}

// Shared by sendFiles and putSharedFiles, and called only after the service has accepted the
// transfer. The record points to the two local vectors, which outlive the synchronous send.
void CCEMainFrame::showNewTransfer(unsigned int transaction, const CCEUserCommand &command) {
  const std::vector<unsigned int> users = usersOf(command.m_aUsers);
  const std::vector<CString> files = filesOf(command.m_aFiles);
  CETransferRecord transfer{&users, &files, 1};
  sendToStrip(WM_NEWFILETRANSFER, transaction, LPARAM(&transfer));
  showActivityTab(1);
}

void CCEMainFrame::sendStickyNote(CCEUserCommand &command) {
  // Without the messaging service the note is dropped. Nothing is announced to the strip, and no
  // tab is changed.
  if (m_pIMS == nullptr) return;
  CommandArrays arrays(command);
  m_pIMS->sendInstantMsg(arrays.userCount(), arrays.users(), wide(command.m_strMessage), nullptr, nullptr);
}

void CCEMainFrame::putSharedFiles(CCEUserCommand &command) {
  // The user test is needed because the array is null for an empty list and the call reads its
  // first element. Only that first user is addressed.
  if (m_pFTS == nullptr || command.m_aUsers.GetSize() == 0) return;
  CommandArrays arrays(command);
  unsigned int transaction = 0;
  CString noMessage;
  if (FAILED(m_pFTS->startSharedFolderPut(arrays.users()[0], arrays.fileCount(), arrays.files(), wide(noMessage),
                                          wide(command.m_strDestination), &transaction)))
    return;
  showNewTransfer(transaction, command);
}

void CCEMainFrame::getSharedFiles(CCEUserCommand &command) {
  if (m_pFTS == nullptr || command.m_aUsers.GetSize() == 0) return;
  {
    // The inner block frees the arrays as soon as the service returns, before the tab is changed.
    CommandArrays arrays(command);
    // The parameter is declared as short **, so the cast hands over the same path pointers
    // unchanged. No transaction number comes back, so no transfer record is sent.
    m_pFTS->getSharedFiles(arrays.users()[0], arrays.fileCount(), reinterpret_cast<short **>(arrays.files()));
  }
  showActivityTab(1);
}

void CCEMainFrame::printFiles(CCEUserCommand &command) {
  if (m_pPSS == nullptr || command.m_aUsers.GetSize() == 0) return;
  CommandArrays arrays(command);
  unsigned int transaction = 0;
  if (FAILED(m_pPSS->sendRequest(arrays.users()[0], arrays.fileCount(), arrays.files(), &transaction))) return;
  const std::vector<CString> files = filesOf(command.m_aFiles);
  // The record names the first user as the host, the same one the request went to.
  CEPrintJobRecord job{unsigned(command.m_aUsers[0]), &files};
  sendToStrip(WM_NEWPRINTJOB, transaction, LPARAM(&job));
  showActivityTab(1);
}

// Finds the row for the id, checks that the action can start now, gathers the selected users in
// the row's states, filters them and dispatches. An id without a row is ignored.
void CCEMainFrame::runMenuCommand(UINT id) {
  static const LUM_MMS_EUserStatus kOnlineIdle[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE};
  static const LUM_MMS_EUserStatus kNotOffline[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE,
                                                    LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND};
  static const LUM_MMS_EUserStatus kNotDnd[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE,
                                                LUM_MMS_EUserStatus_AWAY};
  // One menu command: the code it produces, the statuses a selected user may have, and an optional
  // second filter. stateCount must equal the length of the array states points to, as nothing else
  // marks its end.
  struct Row {
    UINT id;
    int code;
    const LUM_MMS_EUserStatus *states;
    int stateCount;
    bool (*filter)(unsigned int);
  };
  // Sticky notes, for example, take online, idle and away users, then filter A removes the away
  // ones who need authentication. Otherwise one such user, who is not there to answer, could make
  // dispatchUserCommand drop the command for everyone.
  static const Row kRows[] = {
      {ID_CE_CHAT, CCEUserCommand::CheckedChat, kOnlineIdle, 2, nullptr},
      {ID_CE_SEND_FILES, CCEUserCommand::OpenSendFiles, kOnlineIdle, 2, nullptr},
      {ID_CE_VIEW_SHARED_FOLDERS, CCEUserCommand::OpenSharedFolders, kNotOffline, 4, removedByFilterA},
      {ID_CE_VIEW_WEB_PAGES, CCEUserCommand::OpenSharedWebPages, kNotOffline, 4, removedByFilterA},
      {ID_CE_SEND_STICKY_NOTE, CCEUserCommand::OpenStickyNote, kNotDnd, 3, removedByFilterA},
      {ID_CE_PRINT_FILES, CCEUserCommand::OpenPrintFiles, kOnlineIdle, 2, nullptr},
      {ID_CE_SHARE_CALENDAR, CCEUserCommand::OpenCalendarSharing, kNotOffline, 4, removedByFilterB},
      {ID_CE_SEND_MY_VCARD, CCEUserCommand::SendVCard, kOnlineIdle, 2, nullptr},
      {ID_CE_SEND_VCARD, CCEUserCommand::SendVCard, kOnlineIdle, 2, nullptr},
  };
  const Row *row = nullptr;
  for (const Row &candidate : kRows)
    if (candidate.id == id) row = &candidate;
  if (row == nullptr) return;
  // Chat needs its service but may start while a view is shown, since it opens no pane here. The
  // other commands end in openPaneFor, which would refuse them, so they stop early.
  if (id == ID_CE_CHAT ? m_pCHS == nullptr : m_bViewShown) return;
  if (id == ID_CE_SEND_MY_VCARD) {
    char present = 0;
    // A failed query ends the command without a word; the box appears only when the service
    // answers that there is no card.
    if (m_pMMS == nullptr || FAILED(m_pMMS->isVCardPresent(&present))) return;
    if (!present) {
      CString text, caption;
      text.LoadString(IDS_CE_VCARD_INCOMPLETE);
      caption.LoadString(IDS_CE_VCARD_CAPTION);
      ShowMessageBox(this, text, caption, MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
      return;
    }
  }
  auto command = std::make_unique<CCEUserCommand>();
  command->m_nCode = row->code;
  // The selection may leave no users. The command is dispatched all the same, with an empty list.
  CCEUIContext::instance().m_userSelection.getUserHandles(command->m_aUsers, row->states, row->stateCount);
  if (row->filter != nullptr) removeUsers(command->m_aUsers, row->filter);
  dispatchUserCommand(command.release());
}

// -- the compose panes' replies: each ends by showing the activity strip again

void CCEMainFrame::OnFileDialogReply(WPARAM wParam, LPARAM) {
  // Another code, or a missing pane, skips the command and just goes back to the strip.
  if (wParam == 1023 && m_pSendFiles != nullptr) {
    auto command = std::make_unique<CCEUserCommand>();
    command->m_nCode = CCEUserCommand::SendFiles;
    // The lists are copied, so the command does not depend on the pane keeping its contents.
    command->m_aUsers.Copy(m_pSendFiles->m_aRecipients);
    command->m_aFiles.Copy(m_pSendFiles->m_aFiles);
    command->m_strMessage = m_pSendFiles->m_strMessage;
    dispatchUserCommand(command.release());
  }
  showView(EView_ActivityStrip);
}

void CCEMainFrame::OnPrintFileDialogReply(WPARAM wParam, LPARAM) {
  if (wParam == 1180 && m_pPSS != nullptr && m_pPrintFiles != nullptr) {
    auto command = std::make_unique<CCEUserCommand>();
    command->m_nCode = CCEUserCommand::PrintFiles;
    // Printing has a single target, so the list is built from the one host and printFiles finds it
    // at index 0.
    command->m_aUsers.Add(m_pPrintFiles->m_hHost);
    command->m_aFiles.Copy(m_pPrintFiles->m_aFiles);
    dispatchUserCommand(command.release());
  }
  showView(EView_ActivityStrip);
}

// Two codes start a transfer with the one user whose folders are shown: 1042 fetches the selected
// files, 1182 puts files into the chosen destination. Other codes only return to the strip.
void CCEMainFrame::OnSharedFileDialogReply(WPARAM wParam, LPARAM) {
  if ((wParam == 1042 || wParam == 1182) && m_pSharedFolders != nullptr) {
    auto command = std::make_unique<CCEUserCommand>();
    command->m_aUsers.Add(m_pSharedFolders->m_hUser);
    if (wParam == 1042) {
      command->m_nCode = CCEUserCommand::GetSharedFiles;
      command->m_aFiles.Copy(m_pSharedFolders->m_aSelectedFiles);
    } else {
      command->m_nCode = CCEUserCommand::PutSharedFiles;
      command->m_aFiles.Copy(m_pSharedFolders->m_aPutFiles);
      command->m_strDestination = m_pSharedFolders->m_strDestination;
    }
    dispatchUserCommand(command.release());
    // Selects the tab even where the handler returned early, as putSharedFiles does when the
    // service refuses.
    showActivityTab(1);
  }
  showView(EView_ActivityStrip);
}

// An accepted note passes the same authentication gate as a menu command, so a user who came to
// need authentication while it was being written still holds it back.
void CCEMainFrame::OnMessageDialogReply(WPARAM wParam, LPARAM) {
  if (wParam == 1023 && m_pStickyNote != nullptr) {
    auto command = std::make_unique<CCEUserCommand>();
    command->m_nCode = CCEUserCommand::SendStickyNote;
    command->m_aUsers.Copy(m_pStickyNote->m_aRecipients);
    command->m_strMessage = m_pStickyNote->m_strMessage;
    dispatchUserCommand(command.release());
  }
  showView(EView_ActivityStrip);
}

// This reply and the next build no command; closing the pane is all they do.
void CCEMainFrame::OnCalendarDialogReply(WPARAM, LPARAM) { showView(EView_ActivityStrip); }

void CCEMainFrame::OnSharedWebPageDialogReply(WPARAM, LPARAM) { showView(EView_ActivityStrip); }
