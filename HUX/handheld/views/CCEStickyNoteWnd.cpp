// The sticky-note pane: opening for the chosen users, the recipients with their limit, Broadcast,
// Send and Close, the directory's changes, the layout and the input panel.
#include "CCEStickyNoteWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CEShellCalls.h"

#include <algorithm>

namespace {

// Gathers recipients and a message and leaves them in members for the frame, which is told by a
// posted reply. The list control is the live record of recipients, and m_strMessage follows the
// edit box through EN_CHANGE. updateSend and updateListButtons derive the button states from
// these, so code that changes the list must call them afterwards. Broadcast swaps the chosen
// recipients for the directory's reachable users and keeps the chosen ones in m_aSavedRecipients.
// Directory messages reach the list through WindowProc.
const UINT kNoteCloseId = 1018;
const UINT kNoteListId = 1000;
const UINT kNoteEditId = 1002;
const UINT kNoteAddUsersId = 1019;
const UINT kNoteRemoveId = 1020;
const UINT kNoteBroadcastId = 1269;
const UINT kNoteSendId = 1023;
const WPARAM kNoteAlertNoteRecipients = 11;
const UINT kNoteSelectedItems = 1;
const UINT kNoteAnyItem = UINT(-1);
const int kNoteTitleBand = 20;
const int kNoteRecipientImage = 26;
const int kNoteTitleIcon = 12;
const int kNoteAddUsersIcon = 10;
const int kNoteRemoveIcon = 11;
const COLORREF kNoteBody = RGB(134, 248, 7);
const COLORREF kNoteBand = RGB(128, 128, 128);

CString noteText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CCEStickyNoteWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCEStickyNoteWnd::CCEStickyNoteWnd() {
  m_brBody.CreateSolidBrush(kNoteBody);
  m_brGrey.CreateSolidBrush(kNoteBand);
  // Loaded before any window exists, because layout already measures the label while the window is
  // being created.
  m_strTitle = noteText(IDS_CE_NOTE_TITLE);
  m_strLabel = noteText(IDS_CE_NOTE_MESSAGE);
}

CCEStickyNoteWnd::~CCEStickyNoteWnd() {
  // Has to happen in this destructor: once the base destructor runs, OnDestroy of this class can't
  // be reached.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEStickyNoteWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // Set before creation, since size and show messages can arrive during it and their handlers use
  // the frame.
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD, rect, parent, id);
}

int CCEStickyNoteWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  createControls();
  layout();
  return 0;
}

void CCEStickyNoteWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnClose.Create(TEXT(""), child | 0x10, none, this, kNoteCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_list.Create(0, child | WS_BORDER, none, this, kNoteListId);
  m_list.setImageList(context.m_pImageList12.get());
  m_list.setStateImageList(context.m_pImageList8.get());
  m_list.setEmptyText(noteText(IDS_CE_NOTE_NO_USERS));
  m_list.enableBasicNotify(TRUE);
  m_list.enableSelChangeNotify(TRUE);
  // the message box is several lines high: the text wraps at its words
  m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), child | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, none, this,
                  kNoteEditId);
  // Limits what the user types or pastes; text set by code would not be cut.
  m_edit.LimitText(MaxMessageLength);
  m_btnAddUsers.Create(noteText(IDS_CE_NOTE_ADD_USERS), child | WS_BORDER, none, this, kNoteAddUsersId);
  m_btnAddUsers.setIcon(context.m_pImageList12.get(), kNoteAddUsersIcon, -1);
  m_btnRemove.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kNoteRemoveId);
  m_btnRemove.setIcon(context.m_pImageList12.get(), kNoteRemoveIcon, -1);
  // The Remove button has an icon and no text, so the tip tells what it does.
  m_tips.add(m_btnRemove, IDS_CE_TIP_REMOVE_USER);
  // BS_CHECKBOX does not toggle by itself, so the code sets the check mark wherever m_bBroadcast
  // changes.
  m_chkBroadcast.CreateEx(0, TEXT("BUTTON"), noteText(IDS_CE_NOTE_BROADCAST), child | BS_CHECKBOX, none, this, kNoteBroadcastId);
  // Created last; layout takes this button's window as the sign that the other controls exist. It
  // starts disabled because there is neither a recipient nor a message.
  m_btnSend.Create(noteText(IDS_CE_SEND), child | WS_BORDER | WS_DISABLED, none, this, kNoteSendId);
  for (CWnd *control : {static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_edit),
                        static_cast<CWnd *>(&m_btnAddUsers), static_cast<CWnd *>(&m_btnRemove),
                        static_cast<CWnd *>(&m_chkBroadcast), static_cast<CWnd *>(&m_btnSend)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCEStickyNoteWnd::OnDestroy() {
  m_aRecipients.RemoveAll();
  m_aSavedRecipients.RemoveAll();
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_list),
                        static_cast<CWnd *>(&m_edit), static_cast<CWnd *>(&m_btnAddUsers),
                        static_cast<CWnd *>(&m_btnRemove), static_cast<CWnd *>(&m_chkBroadcast),
                        static_cast<CWnd *>(&m_btnSend)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- opening

void CCEStickyNoteWnd::openForUsers(const CDWordArray &users) {
  // The flag works once: it is cleared here, the pane keeps its recipients and text, and the given
  // users are ignored. Buttons and focus are updated either way.
  if (m_bKeepContents) {
    m_bKeepContents = FALSE;
  } else {
    emptyPane();
    addListed(users);
  }
  updateSend();
  updateListButtons();
  m_edit.SetFocus();
}

// Starts afresh even when m_bKeepContents is set, and clears the flag so that the next
// openForUsers also starts empty.
void CCEStickyNoteWnd::resetForUsers(const CDWordArray &users) {
  emptyPane();
  addListed(users);
  updateSend();
  updateListButtons();
  m_edit.SetFocus();
  m_bKeepContents = FALSE;
}

// Leaves the button states alone; both callers add users first and then update them.
void CCEStickyNoteWnd::emptyPane() {
  m_aSavedRecipients.RemoveAll();
  m_bBroadcast = FALSE;
  m_chkBroadcast.SetCheck(BST_UNCHECKED);
  // Undoes the style that Broadcast sets, so items can be selected again.
  m_list.ModifyStyle(NEB_LCS_NOSELECT, 0);
  m_aRecipients.RemoveAll();
  // Emptied separately, because a multiline edit box sends no EN_CHANGE when its text is set by
  // SetWindowText.
  m_strMessage.Empty();
  m_edit.SetWindowText(TEXT(""));
  m_list.deleteAllItems();
}

// The first fifty in the given order; more are told to the frame.
void CCEStickyNoteWnd::addListed(const CDWordArray &users) {
  // With 53 users the first 50 are listed and a single alert is posted for the other three. The
  // handles go in as given, without the status and duplicate checks of addRecipient.
  const INT_PTR count = std::min<INT_PTR>(users.GetSize(), MaxRecipients);
  for (INT_PTR at = 0; at < count; ++at) fillItem(-1, unsigned(users[at]));
  if (users.GetSize() > MaxRecipients) postReplyAlert();
}

void CCEStickyNoteWnd::postReplyAlert() {
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd))
    m_pFrame->PostMessage(WM_ALERT_MAXIMUMCOUNT, kNoteAlertNoteRecipients, 0);
}

// Fills the item at the index (-1: a new one at the end) from the directory's record; a handle
// the directory does not know gets an empty record.
void CCEStickyNoteWnd::fillItem(int index, unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  // A failed lookup may have left something in the record, so it is reset before use.
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info)) info = LUM_MMS_TUserInfo{};
  _LC_ITEMINFO item;
  CCEUserDirectory::instance().fillListItem(info, item, FALSE);
  // Added to the mask that fillListItem chose, so its other fields still count while the image and
  // data are replaced.
  item.mask |= NEB_LCIF_IMAGE | NEB_LCIF_DATA;
  item.image = kNoteRecipientImage;
  // Taken from the argument, not from the record, so findRecipient also finds a user the directory
  // doesn't know.
  item.data = hUser;
  if (index < 0) m_list.insertItem(0, item);
  else m_list.setItem(index, item);
}

int CCEStickyNoteWnd::findRecipient(unsigned int hUser) const { return m_list.findItemData(-1, hUser); }

// The list's items keep their index for life: a deleted one leaves a gap that the next new
// item fills.
CDWordArray CCEStickyNoteWnd::listedHandles() const {
  CDWordArray handles;
  // Starting at -1 includes index 0. After items 0, 1, 2 lose item 1, the next new user takes
  // index 1 and is returned second, so the order isn't always the order of adding.
  for (int index = m_list.getNextItem(-1, kNoteAnyItem); index >= 0; index = m_list.getNextItem(index, kNoteAnyItem))
    handles.Add(DWORD(m_list.getItemData(index)));
  return handles;
}

bool CCEStickyNoteWnd::qualifies(const LUM_MMS_TUserInfo &info, bool excludeDnd) const {
  if (CCEUserDirectory::instance().isNotAuthenticatedStatus(info.eSecurityStatus)) return false;
  if (info.eStatus == LUM_MMS_EUserStatus_OFFLINE) return false;
  // Do Not Disturb is the one status whose effect depends on the caller: it bars a user from
  // Broadcast but not from a list chosen by hand.
  return !excludeDnd || info.eStatus != LUM_MMS_EUserStatus_DND;
}

// A user the directory knows, online and authenticated (and, when asked, not DND), joins the
// list; no limit of fifty applies here.
bool CCEStickyNoteWnd::addRecipient(unsigned int hUser, bool excludeDnd) {
  LUM_MMS_TUserInfo info{};
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info) || !qualifies(info, excludeDnd)) return false;
  // A user already listed counts as not added, so the result is true only when the list has grown.
  if (findRecipient(hUser) >= 0) return false;
  fillItem(-1, hUser);
  return true;
}

// -- the directory's changes

void CCEStickyNoteWnd::onUserChange(unsigned int hUser) {
  const int index = findRecipient(hUser);
  LUM_MMS_TUserInfo info{};
  const bool known = CCEUserDirectory::instance().getUserInfo(hUser, &info);
  if (index < 0) {
    // An unlisted user can join only under Broadcast. The Add and Remove buttons need no update
    // here, as Broadcast disables both.
    if (m_bBroadcast && known && qualifies(info, true)) {
      fillItem(-1, hUser);
      updateSend();
    }
    return;
  }
  // A listed user who turns DND leaves a Broadcast list but stays in a chosen one. A user the
  // directory no longer knows isn't removed: fillItem writes an empty record that keeps the
  // handle.
  if (known && !qualifies(info, m_bBroadcast != FALSE)) {
    m_list.deleteItem(index);
    updateSend();
    // The removed item may have been the selected one, or the fiftieth, so both list buttons can
    // change.
    updateListButtons();
    return;
  }
  fillItem(index, hUser);
}

void CCEStickyNoteWnd::onUserNew(unsigned int hUser) {
  // Without Broadcast the recipients are the user's own choice, so a newcomer doesn't join them.
  if (!m_bBroadcast || findRecipient(hUser) >= 0) return;
  if (addRecipient(hUser, true)) updateSend();
}

// -- commands

void CCEStickyNoteWnd::postReply(UINT id) {
  // The message carries just the control id. What the frame needs must be in the members before
  // this call, because the post is handled later.
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(WM_MESSAGEDIALOGREPLY, id, 0);
}

void CCEStickyNoteWnd::OnSend() {
  // Copies the list as it stands now, including users that directory messages have added or
  // removed.
  m_aRecipients.Copy(listedHandles());
  m_edit.GetWindowText(m_strMessage);
  postReply(kNoteSendId);
  // Resets the flag and the box without setBroadcast, which would rebuild the list from the saved
  // recipients.
  m_bBroadcast = FALSE;
  m_chkBroadcast.SetCheck(BST_UNCHECKED);
}

// Unlike OnSend, this does not refresh m_aRecipients, so the array isn't the current list when the
// frame gets this reply.
void CCEStickyNoteWnd::OnClose() {
  postReply(kNoteCloseId);
  m_bBroadcast = FALSE;
  m_chkBroadcast.SetCheck(BST_UNCHECKED);
}

void CCEStickyNoteWnd::OnAddUsers() {
  if (m_bBroadcast || m_list.getItemCount() >= MaxRecipients) return;
  CCEUserChooserDlg chooser(GetParent());
  chooser.setPrompt(noteText(IDS_CE_NOTE_ADD_USERS_PROMPT));
  // Users already listed aren't offered, so a choice normally brings new ones.
  chooser.setExcludedUsers(listedHandles());
  const LUM_MMS_EUserStatus away[] = {LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(away, 2);
  chooser.setMode(1);
  chooser.setExcludeUnauthenticated(TRUE);
  // Cancelling leaves the recipients as they were.
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  bool leftOut = false;
  for (const CCEUserSelection::User &user : chosen.users()) {
    // The duplicate test comes before the limit test, so a user already listed doesn't set off the
    // alert.
    if (findRecipient(user.hUser) >= 0) continue;
    // With 48 listed and four new users chosen, two join; the third finds 50, sets leftOut and
    // ends the loop. One alert follows, however many were left out.
    if (m_list.getItemCount() >= MaxRecipients) {
      leftOut = true;
      break;
    }
    fillItem(-1, user.hUser);
  }
  if (leftOut) postReplyAlert();
  updateSend();
  updateListButtons();
}

void CCEStickyNoteWnd::OnRemoveUser() {
  // Under Broadcast the list follows the directory, so nothing is removed by hand.
  if (m_bBroadcast) return;
  const int selected = m_list.getNextItem(-1, kNoteSelectedItems);
  // A negative index means nothing is selected. The remaining items keep their indexes.
  if (selected >= 0) m_list.deleteItem(selected);
  updateSend();
  updateListButtons();
}

void CCEStickyNoteWnd::OnBroadcast() {
  // Comes first, since both updates read the new flag and the rebuilt list.
  setBroadcast(!m_bBroadcast);
  updateListButtons();
  updateSend();
}

// On: the chosen recipients are put aside and every reachable user who is not DND is listed.
// Off: the chosen ones come back, those gone offline or unauthenticated meanwhile left out.
void CCEStickyNoteWnd::setBroadcast(BOOL on) {
  m_bBroadcast = on;
  m_chkBroadcast.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  if (on) {
    // Must come before deleteAllItems, because the list is the only record of the chosen
    // recipients.
    m_aSavedRecipients.Copy(listedHandles());
    m_list.deleteAllItems();
    m_list.ModifyStyle(0, NEB_LCS_NOSELECT);
    CDWordArray everyone;
    CCEUserDirectory::instance().getUserHandles(everyone);
    // Holds back redrawing while the directory's users are added one by one.
    m_list.lockUpdate(TRUE);
    for (INT_PTR at = 0; at < everyone.GetSize(); ++at) addRecipient(unsigned(everyone[at]), true);
    m_list.lockUpdate(FALSE);
    return;
  }
  m_list.lockUpdate(TRUE);
  m_list.deleteAllItems();
  // FALSE lets DND users return. If 4, 7 and 9 were chosen, 7 has gone offline and 9 is now DND,
  // then 4 and 9 come back.
  for (INT_PTR at = 0; at < m_aSavedRecipients.GetSize(); ++at) addRecipient(unsigned(m_aSavedRecipients[at]), false);
  m_list.lockUpdate(FALSE);
  m_list.ModifyStyle(NEB_LCS_NOSELECT, 0);
}

void CCEStickyNoteWnd::updateSend() {
  // Tests m_strMessage, not the edit box, so the member must be current. A single space counts as
  // a message.
  m_btnSend.EnableWindow(m_list.getItemCount() > 0 && !m_strMessage.IsEmpty());
}

void CCEStickyNoteWnd::updateListButtons() {
  // At 49 recipients Add is still enabled, at 50 it is not. A Broadcast list may be longer, but
  // there the flag already disables both buttons.
  m_btnAddUsers.EnableWindow(!m_bBroadcast && m_list.getItemCount() < MaxRecipients);
  m_btnRemove.EnableWindow(!m_bBroadcast && m_list.getSelectedCount() > 0);
}

BOOL CCEStickyNoteWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Keeps m_strMessage equal to the box after each edit, which updateSend and the Return key rely
  // on.
  if (id == kNoteEditId && HIWORD(wParam) == EN_CHANGE) {
    m_edit.GetWindowText(m_strMessage);
    updateSend();
    return TRUE;
  }
  if (lParam == 0) return CWnd::OnCommand(wParam, lParam);
  if (id == kNoteCloseId) OnClose();
  else if (id == kNoteAddUsersId) OnAddUsers();
  else if (id == kNoteRemoveId) OnRemoveUser();
  else if (id == kNoteSendId) OnSend();
  else if (id == kNoteBroadcastId) OnBroadcast();
  else return CWnd::OnCommand(wParam, lParam);
  return TRUE;
}

BOOL CCEStickyNoteWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->idFrom != kNoteListId) return CWnd::OnNotify(wParam, lParam, result);
  // Besides selection changes, a click on the empty list opens the user chooser, just as the Add
  // button does, unless Broadcast is on.
  if (header->code == NEB_LCN_SELCHANGED) updateListButtons();
  else if (header->code == UINT(NM_CLICK) && m_list.getItemCount() == 0 && !m_bBroadcast) OnAddUsers();
  *result = 0;
  return TRUE;
}

LRESULT CCEStickyNoteWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER_INFOCHANGE) {
    onUserChange(unsigned(wParam));
    return 0;
  }
  if (message == WM_USER_NEW) {
    onUserNew(unsigned(wParam));
    return 0;
  }
  if (message == WM_DISPLAYNAMECHANGE) {
    const int index = findRecipient(unsigned(wParam));
    // lParam points to the sender's string, which is read before this returns. A null pointer or
    // an unlisted user changes nothing.
    if (index >= 0 && lParam != 0) m_list.setItemText(index, *reinterpret_cast<const CString *>(lParam));
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // Repeats the test of updateSend, because the key doesn't pass through the Send button and its
    // disabled state. Return is swallowed even when nothing can be sent.
    if (m_list.getItemCount() > 0 && !m_strMessage.IsEmpty()) OnSend();
    return 0;
  }
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    // Close stands on the grey band, so its background brush differs from that of the controls on
    // the body.
    const bool close = HWND(lParam) == m_btnClose.m_hWnd;
    return LRESULT((close ? m_brGrey : m_brBody).GetSafeHandle());
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout, painting and the input panel

void CCEStickyNoteWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
  // A minimized pane has no use for the input panel, so it is forced down.
  if (type == SIZE_MINIMIZED && m_pFrame != nullptr) ceshell::sipPreference(m_pFrame->m_hWnd, SIP_FORCEDOWN);
}

void CCEStickyNoteWnd::layout() {
  if (!::IsWindow(m_btnSend.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  CClientDC dc(this);
  // The label must be measured in the font OnPaint draws it with, as its height sets where the
  // controls below begin.
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(CCEUIContext::instance().m_hFontText));
  const int h = dc.GetTextExtent(m_strLabel).cy;
  dc.SelectObject(oldFont);
  const int bottom = client.bottom;
  m_btnClose.MoveWindow(client.right - 17, client.top + 2, 16, 16);
  m_chkBroadcast.MoveWindow(5, h + 10, 100, 16);
  // With a label 13 high and a bottom of 268, the list runs from 40 to 240 and the button row
  // starts at 245. The lower bound of 0 covers a pane too short for that.
  m_list.MoveWindow(5, h + 27, 100, std::max(0, bottom - 28 - (h + 27)));
  m_edit.MoveWindow(110, h + 27, std::max(0, int(client.right) - 5 - 110), std::max(0, bottom - 28 - (h + 27)));
  const int row = bottom - 23;
  const CSize add = m_btnAddUsers.getPreferredSize();
  m_btnAddUsers.MoveWindow(5, row, add.cx, 18);
  // Follows the Add button, whose width depends on its text, with a gap of 5.
  m_btnRemove.MoveWindow(5 + add.cx + 5, row, 18, 18);
  const int sendWidth = int(m_btnSend.getPreferredSize().cx) + 25;
  m_btnSend.MoveWindow(client.right - 5 - sendWidth, row, sendWidth, 18);
  Invalidate(FALSE);
}

BOOL CCEStickyNoteWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCEStickyNoteWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const HGDIOBJ oldFont =
      paintPaneHeader(dc, client, {kNoteTitleBand, m_brGrey, m_brBody, kNoteTitleIcon, m_strTitle, 17, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS});
  CCEUIContext &context = CCEUIContext::instance();
  dc.SelectObject(HGDIOBJ(context.m_hFontText));
  dc.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  // Lines up with the left edge of the edit box at 110. The box starts at the label's height plus
  // 27, so 3 pixels stay free below the text; a change here must be matched in layout.
  dc.TextOut(110, 24, m_strLabel);
  dc.SelectObject(oldFont);
}

// Showing the pane raises the input panel; hiding it forces the panel down.
void CCEStickyNoteWnd::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  if (m_pFrame != nullptr) ceshell::sipPreference(m_pFrame->m_hWnd, show ? SIP_UP : SIP_FORCEDOWN);
}

// Taps on the pane's own background do nothing.
void CCEStickyNoteWnd::OnLButtonDown(UINT, CPoint) {}
