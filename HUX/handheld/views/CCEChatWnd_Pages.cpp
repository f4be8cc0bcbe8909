// The chat page's pages and the user's commands: the page shown, sending, typing presence,
// inviting, leaving, the participants' list and the transcript's links.
#include "CCEChatWnd.h"

#include "CCESetChatSubjectDlg.h"
#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserDirectory.h"
#include "CEChatText.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "GUI_LinkAddress.h"
#include "NEB_CMessageBox.h"

namespace {

// Runs the chat page around one index, m_nCurrent, which is negative when no session is shown.
// OnCommand and OnNotify turn control messages into calls on the current session; the handlers
// tell the chat service through m_pCHS if there is one and update the page themselves. The draft,
// the typing timer and m_bSettingInput belong to the page on show, so selectSession settles them
// around the move of the index. Handlers that open a modal dialog for a session find its index
// again afterwards, because the list may have changed meanwhile.
const UINT_PTR kTypingTimer = 2424;
const UINT kTypingPeriod = 7000;
const COLORREF kUnauthenticatedColour = RGB(240, 0, 0);
const UINT kListDataBit = 0x20, kListImageBit = 0x4, kTrustedState = 0x10;

} // namespace

// -- pages

void CCEChatWnd::selectSession(int index) {
  // stopTyping reports IDLE for the session m_nCurrent names, so it has to run before the index
  // moves; later, the session being left would stay marked as typing.
  stopTyping();
  if (m_nCurrent >= 0 && m_nCurrent < int(m_sessions.size())) {
    CChatSession &old = *m_sessions[size_t(m_nCurrent)];
    // Unsent text stays with the session it was typed in and returns to the input when that
    // session is shown again. Without an input window the draft becomes empty.
    old.m_strDraft = CString(m_input.GetSafeHwnd() ? [&] {
      CString text;
      m_input.GetWindowText(text);
      return text;
    }()
                                                     : CString());
    if (old.m_transcript.GetSafeHwnd()) old.m_transcript.ShowWindow(SW_HIDE);
  }
  m_nCurrent = index;
  const int pageControls = index >= 0 ? SW_SHOW : SW_HIDE;
  for (CWnd *control : {static_cast<CWnd *>(&m_userList), static_cast<CWnd *>(&m_btnInvite),
                        static_cast<CWnd *>(&m_btnExit), static_cast<CWnd *>(&m_input),
                        static_cast<CWnd *>(&m_btnSend), static_cast<CWnd *>(&m_btnOperations),
                        static_cast<CWnd *>(&m_btnSave)})
    if (control->GetSafeHwnd()) control->ShowWindow(pageControls);
  if (m_noSessions.GetSafeHwnd()) m_noSessions.ShowWindow(index >= 0 ? SW_HIDE : SW_SHOW);
  // An EN_CHANGE raised by putting the draft back must not count as typing; while the flag is set,
  // onInputChange does no more than update the buttons.
  m_bSettingInput = true;
  if (m_input.GetSafeHwnd()) m_input.SetWindowText(index >= 0 ? m_sessions[size_t(index)]->m_strDraft : CString());
  m_bSettingInput = false;
  fillUserList();
  if (index >= 0) {
    CChatSession &shown = *m_sessions[size_t(index)];
    shown.m_transcript.MoveWindow(&m_rcTranscript);
    shown.m_transcript.ShowWindow(SW_SHOW);
    // The caret goes behind the restored draft, so that typing continues it.
    const int end = m_input.GetWindowTextLength();
    m_input.SetSel(end, end);
    m_input.SetFocus();
  }
  if (IsWindowVisible() && index < 0) raisePanel(false);
  updateTitle();
  updateButtons();
}

// Another session is selected while the one to remove still exists, because selectSession stores
// the draft in the old session and hides its transcript. An index out of range changes nothing.
void CCEChatWnd::removeSession(int index) {
  if (index < 0 || index >= int(m_sessions.size())) return;
  if (index == m_nCurrent) {
    const int count = int(m_sessions.size());
    // The following session is shown next, or the first after the last: of three sessions,
    // removing 1 shows 2 and removing 2 shows 0. Removing the only one gives -1.
    const int next = count == 1 ? -1 : (index + 1 < count ? index + 1 : 0);
    selectSession(next);
  }
  m_sessions[size_t(index)]->m_transcript.DestroyWindow();
  m_sessions.erase(m_sessions.begin() + index);
  // Sessions behind the erased one move down a place and the index follows. With session 1 of
  // three removed while shown, selectSession(2) made the index 2, and it becomes 1 here.
  if (m_nCurrent > index) --m_nCurrent;
  updateTitle();
  updateButtons();
}

// -- sending and typing

BOOL CCEChatWnd::isSendable() {
  // The listener test guards an index that must be valid, so the check for a negative one comes
  // first. Text made only of blanks still counts as sendable.
  if (m_nCurrent < 0 || !m_sessions[size_t(m_nCurrent)]->hasListener()) return FALSE;
  return m_input.GetSafeHwnd() && m_input.GetWindowTextLength() > 0;
}

void CCEChatWnd::onSend() {
  if (!isSendable()) return;
  CChatSession &session = *m_sessions[size_t(m_nCurrent)];
  CString text;
  m_input.GetWindowText(text);
  // Emptying the input is not typing either; without the flag it could start a new typing period
  // just as the message goes out.
  m_bSettingInput = true;
  m_input.SetWindowText(TEXT(""));
  m_bSettingInput = false;
  updateButtons();
  if (m_pCHS != nullptr) {
    // The service gets the text as escaped HTML, while the transcript line below is made from the
    // same raw text by markup, not from the escaped form. The local copy gives sendMessage a
    // writable buffer.
    CString wire = CEChatText::escapeHtml(text);
    m_pCHS->sendMessage(session.m_hSession, wire.GetBuffer());
    wire.ReleaseBuffer();
  }
  addUserLine(m_nCurrent, kLocalUser, CEChatText::markup(text));
  stopTyping();
}

void CCEChatWnd::onInputChange() {
  updateButtons();
  if (m_bSettingInput || m_nCurrent < 0) return;
  // A running timer also means that typing has been announced, so the first change of a spell
  // reports BUSY_TYPING and later ones only restart the timer. Changes at 0 and 3 seconds let it
  // run out at 10.
  if (m_nTypingTimer == 0 && m_pCHS != nullptr)
    m_pCHS->setPresence(m_sessions[size_t(m_nCurrent)]->m_hSession, LUM_CHS_EChatPresence_BUSY_TYPING);
  if (m_nTypingTimer) KillTimer(m_nTypingTimer);
  m_nTypingTimer = SetTimer(kTypingTimer, kTypingPeriod, nullptr);
}

void CCEChatWnd::stopTyping() {
  // Without a timer nothing was announced, so no IDLE is sent. Callers need not check first, and a
  // second call returns here because the id has been zeroed.
  if (m_nTypingTimer == 0) return;
  KillTimer(m_nTypingTimer);
  m_nTypingTimer = 0;
  if (m_pCHS != nullptr && m_nCurrent >= 0)
    m_pCHS->setPresence(m_sessions[size_t(m_nCurrent)]->m_hSession, LUM_CHS_EChatPresence_IDLE);
}

// -- inviting and leaving

void CCEChatWnd::onInvite() {
  if (m_nCurrent < 0 || m_pCHS == nullptr) return;
  // the session may end while the chooser is up: kept by its handle, looked up again after it
  const CChatSession &shown = *m_sessions[size_t(m_nCurrent)];
  const unsigned int hSession = shown.m_hSession;
  // A full session does not open the chooser at all; the limit is tested again below, since users
  // may be added while it is up.
  if (shown.userCount() >= kMaxUsers) return;
  CCEUserChooserDlg chooser(this);
  chooser.setPrompt(loadText(IDS_CE_CHAT_ADD_USERS));
  CDWordArray present;
  for (const auto &user : shown.m_users) present.Add(user->m_hUser);
  chooser.setExcludedUsers(present);
  const LUM_MMS_EUserStatus away[] = {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(away, 3);
  chooser.setMode(1);
  chooser.setExcludeUnauthenticated(TRUE);
  if (chooser.DoModal() != IDOK) return;
  // The reference taken before the dialog may no longer be valid, so only the handle is used to
  // get back to the session. If it has ended, the selection is dropped.
  const int index = findSession(hSession);
  if (index < 0) return;
  CChatSession &session = *m_sessions[size_t(index)];
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  std::vector<unsigned int> added;
  bool full = false;
  for (const CCEUserSelection::User &user : chosen.users()) {
    // Someone chosen may have joined while the chooser was up; skipping them avoids a second entry
    // and keeps them from using up a place.
    if (session.findUser(user.hUser) != nullptr) continue;
    // Tested for each new user because the ones just added count too. With one place left and two
    // new users chosen, the first is added and the second sets full and ends the loop.
    if (session.userCount() >= kMaxUsers) {
      full = true;
      break;
    }
    session.addUser(user.hUser, displayName(user.hUser));
    added.push_back(user.hUser);
  }
  if (full) postToParent(WM_ALERT_MAXIMUMCOUNT, 9, 0);
  // One call names the users actually added, also when the limit cut the selection short.
  if (!added.empty()) m_pCHS->addUsersToSession(session.m_hSession, short(added.size()), added.data());
  m_input.SetFocus();
}

void CCEChatWnd::onExit() {
  if (m_nCurrent < 0) return;
  // The service is told while the session can still supply its handle. removeSession takes the
  // index by value, so it goes on meaning this session after selectSession has moved m_nCurrent.
  if (m_pCHS != nullptr) m_pCHS->exitSession(m_sessions[size_t(m_nCurrent)]->m_hSession);
  removeSession(m_nCurrent);
  updateActiveState();
}

void CCEChatWnd::onShutdown() {
  // Only the service is told here; the sessions and their windows stay as they are.
  if (m_pCHS == nullptr) return;
  for (const auto &session : m_sessions) m_pCHS->exitSession(session->m_hSession);
}

// -- the participants' list

void CCEChatWnd::fillUserList() {
  if (!m_userList.GetSafeHwnd()) return;
  m_userList.lockUpdate(TRUE); // one layout for the whole list
  m_userList.deleteAllItems();
  if (m_nCurrent >= 0)
    for (const auto &user : m_sessions[size_t(m_nCurrent)]->m_users) setListItem(*user);
  m_userList.lockUpdate(FALSE);
}

// Serves both for filling the list and for refreshing one participant: a row that already holds
// the user's handle is overwritten, otherwise a new one is added at the end.
void CCEChatWnd::setListItem(const CChatUser &user) {
  _LC_ITEMINFO item;
  LUM_MMS_TUserInfo info{};
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  if (directory.getUserInfo(user.m_hUser, &info)) directory.fillListItem(info, item, FALSE);
  // What the directory filled in is the base. Its image bit is dropped, and the data and text bits
  // are switched on for the two fields set next.
  item.mask = (item.mask & ~kListImageBit) | kListDataBit | NEB_LCIF_TEXT;
  item.text = user.m_strName;
  item.data = user.m_hUser;
  // The mask bit is set for both outcomes, so that an update can take the state away from an
  // existing row as well as give it.
  item.stateMask |= kTrustedState;
  if (directory.needsAuthentication(user.m_hUser)) {
    item.mask |= NEB_LCIF_COLOR;
    item.color = kUnauthenticatedColour;
    item.state &= ~kTrustedState;
  } else {
    item.state |= kTrustedState;
  }
  if (user.m_eStatus == LUM_CHS_EChatUserStatuses_NEWINVITE || user.m_eStatus == LUM_CHS_EChatUserStatuses_PENDING)
    item.text += loadText(IDS_CE_CHAT_PENDING);
  else if (user.m_eStatus == LUM_CHS_EChatUserStatuses_BUSY_TYPING)
    item.text += loadText(IDS_CE_CHAT_TYPING);
  // Rows are found by handle, not by text, because the text changes with the pending and typing
  // suffixes.
  const int index = m_userList.findItemData(-1, user.m_hUser);
  if (index >= 0) m_userList.setItem(index, item);
  else m_userList.insertItem(m_userList.getItemCount(), item);
}

void CCEChatWnd::removeListItem(unsigned int hUser) {
  const int index = m_userList.findItemData(-1, hUser);
  if (index >= 0) m_userList.deleteItem(index);
}

// -- links: a picture of the session by its number, else the address by the link rule of every
// peer's text; a link the rule refuses says why it opens nothing

void CCEChatWnd::openLink(const CChatSession &session, const CString &link, const CString &shown) {
  // Zero means that the link is no picture. Its address is then read from the text shown, not from
  // the link's target, so what opens agrees with what the user read.
  const int picture = CEChatText::imageNumber(link, loadText(IDS_CE_CHAT_IMAGE));
  CString address;
  if (picture != 0) {
    // Numbers start at 1 while the array starts at 0: of three pictures, number 3 is m_images[2]
    // and number 4 opens nothing.
    if (picture < 0 || picture > session.m_images.GetSize()) return;
    address = MakeFileUrl(session.m_images[picture - 1]);
  } else if (const gui::ELinkRefusal why = gui::readLinkAddress(shown, address); why != gui::ELinkRefusal_NONE) {
    if (shown.IsEmpty()) return;
    ShowMessageBox(this, gui::linkRefusalText(shown, why, true), gui::linkRefusalCaption(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The message carries a pointer to a local string, which is valid only until this method
  // returns; it must therefore be sent and not posted.
  sendToParent(WM_GO_TO_HYPERLINK, WPARAM(&address), 0);
}

// -- commands and notifications

BOOL CCEChatWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kInputId && code == EN_CHANGE) {
    onInputChange();
    return TRUE;
  }
  // A menu choice arrives with code 0, as a button click does, so buttons and popup commands share
  // the switch.
  if (code != BN_CLICKED && code != 0) return CWnd::OnCommand(wParam, lParam);
  const int count = int(m_sessions.size());
  switch (id) {
  case kSendId: onSend(); return TRUE;
  case kInviteId: onInvite(); return TRUE;
  case kExitId: onExit(); return TRUE;
  case kOperationsId: popupFrom(m_btnOperations, kOperationsMenu, TPM_LEFTALIGN); return TRUE;
  case kSetSubjectCommand: onSetSubject(); return TRUE;
  case kSaveMenuId: popupFrom(m_btnSave, kSaveMenu, TPM_RIGHTALIGN); return TRUE;
  case kSaveTranscriptCommand: saveTranscript(); return TRUE;
  case kAuthenticateCommand: onAuthenticate(); return TRUE;
  case kPreviousId:
    // Adding count first keeps the left side from going negative: of three sessions, 0 leads to 2.
    // Going forward, 2 leads to 0.
    if (count > 1) selectSession((m_nCurrent + count - 1) % count);
    return TRUE;
  case kNextId:
    if (count > 1) selectSession((m_nCurrent + 1) % count);
    return TRUE;
  default: return CWnd::OnCommand(wParam, lParam);
  }
}

// Tap-and-hold on a participant who still needs authenticating offers "Authenticate" there.
void CCEChatWnd::onUserHold(POINT screen) {
  // Forgotten first, so that a hold which ends without a menu leaves no earlier participant for
  // onAuthenticate.
  m_hAuthenticateUser = kNoUser;
  if (!CCEUIContext::instance().m_bSecurityInstalled) return;
  POINT client = screen;
  m_userList.ScreenToClient(&client);
  const int row = m_userList.hitTest(client, NEB_LCHT_CELL | NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  if (row < 0) return;
  const auto hUser = unsigned(m_userList.getItemData(row));
  if (!CCEUserDirectory::instance().needsAuthentication(hUser)) return;
  const HMENU menus = CCEUIContext::instance().m_hAuthenticateMenu;
  const HMENU menu = menus ? ::GetSubMenu(menus, 0) : nullptr;
  if (menu == nullptr) return;
  // Stored before the menu opens, because the choice comes back through OnCommand as a bare
  // command id that does not say whom it concerns.
  m_hAuthenticateUser = hUser;
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, m_hWnd, nullptr);
}

void CCEChatWnd::onAuthenticate() {
  if (m_hAuthenticateUser == kNoUser) return;
  postToParent(WM_SEC_AUTHENTICATEUSER, m_hAuthenticateUser, 0);
  // One hold allows one request; a repeated command without a new hold finds no user.
  m_hAuthenticateUser = kNoUser;
}

BOOL CCEChatWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == kUserListId && header->code == NEB_LCN_CONTEXTMENU) {
    onUserHold(reinterpret_cast<const NEB_NMLCPOINT *>(lParam)->pt);
    *result = 0;
    return TRUE;
  }
  if (header != nullptr && header->idFrom == kTranscriptId && header->code == NEB_EN_LINKCLICK) {
    const auto *click = reinterpret_cast<const NEB_NMEDITLINK *>(lParam);
    // The control id does not tell which session's transcript was clicked, so the sender's window
    // handle picks the session whose pictures the link may number.
    for (const auto &session : m_sessions)
      if (session->m_transcript.m_hWnd == header->hwndFrom && click->url != nullptr)
        openLink(*session, click->url, session->m_transcript.textFormat().getLinkText(click->link));
    *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

// The subject the user sets goes to the service and, as the local user's, into the transcript.
void CCEChatWnd::onSetSubject() {
  if (m_nCurrent < 0) return;
  // the session may end while the dialog is up: kept by its handle, looked up again after it
  const unsigned int hSession = m_sessions[size_t(m_nCurrent)]->m_hSession;
  CCESetChatSubjectDlg dialog(CCESetChatSubjectDlg::ModeRunningChat, this);
  dialog.m_strSubject = m_sessions[size_t(m_nCurrent)]->m_strSubject;
  if (dialog.DoModal() != IDOK) return;
  const int index = findSession(hSession);
  if (index < 0) return;
  if (m_pCHS != nullptr) {
    // changeSubject gets a writable copy, which leaves the dialog's text untouched for
    // applySubject. Without a service the subject is still applied locally.
    CString subject = dialog.m_strSubject;
    m_pCHS->changeSubject(hSession, subject.GetBuffer());
    subject.ReleaseBuffer();
  }
  applySubject(index, kLocalUser, dialog.m_strSubject);
}

void CCEChatWnd::popupFrom(CWnd &button, int submenu, UINT alignment) {
  const HMENU popups = CCEUIContext::instance().m_hPopupMenus;
  const HMENU menu = popups ? ::GetSubMenu(popups, submenu) : nullptr;
  if (menu == nullptr) return;
  // The menu hangs from the button's lower edge, at its right corner when right-aligned and
  // otherwise at its left. The chosen item reaches OnCommand, since m_hWnd owns the menu.
  RECT place{};
  button.GetWindowRect(&place);
  ::TrackPopupMenu(menu, alignment | TPM_TOPALIGN, alignment & TPM_RIGHTALIGN ? place.right : place.left, place.bottom,
                   0, m_hWnd, nullptr);
}
