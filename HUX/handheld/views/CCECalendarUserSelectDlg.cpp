// The calendar user selection page: its list of users, the pending marks, Add Users through the
// user chooser, Remove, and the peers' changes the pane passes on.
#include "CCECalendarUserSelectDlg.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserDirectory.h"
#include "CEMessages.h"
#include "CEResource.h"

#include <algorithm>

namespace {

// Keeps the selected users in the list control itself: an item's data is the user's handle, and
// its colour tells whether the user's answer is pending. Users added or removed on the page are
// posted to the pane, which brings its session and query into line; setUsers and setPending post
// nothing. The pane in turn sets the marks and passes on user changes. showUser is the one place
// where an item's contents are composed, both for new items and for updates.
const UINT kSelectList = 1000, kSelectAddButton = 1019, kSelectRemoveButton = 1020;
const int kSelectAddImage = 10, kSelectRemoveImage = 11;
// This colour is also the record of the pending state: isPending compares an item's colour with
// it, so no other state may use it.
const COLORREF kSelectPendingColour = RGB(0, 0, 220);
const int kSelectMargin = 4;
const int kSelectPromptHeight = 16;
const int kSelectButtonHeight = 20;

CString selectText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

CCECalendarUserSelectDlg::CCECalendarUserSelectDlg()
    : m_strPrompt(selectText(IDS_CE_CAL_SELECT_USERS)), m_strPending(selectText(IDS_CE_CAL_PENDING)) {}

CCECalendarUserSelectDlg::~CCECalendarUserSelectDlg() = default;

// The id is set after creation because the dialog is made from a template. OnInitDialog has
// already run by then, so the controls exist when this returns.
BOOL CCECalendarUserSelectDlg::create(CWnd *pane, UINT id) {
  if (!CDialog::Create(IDD_CE_CALENDAR_USER_SELECT, pane)) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWLP_ID, LONG_PTR(id));
  return TRUE;
}

BOOL CCECalendarUserSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  createControls();
  layout();
  // FALSE keeps the dialog manager from moving the focus to the page's first control.
  return FALSE;
}

void CCECalendarUserSelectDlg::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  m_list.Create(0, WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, kSelectList);
  // The image lists belong to the UI context and are only lent to the list and the buttons.
  m_list.setImageList(context.m_pImageList16.get());
  m_list.setStateImageList(context.m_pImageList8.get());
  m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  // These notifications reach OnNotify, which enables or disables Remove as the selection changes.
  m_list.enableSelChangeNotify(TRUE);
  m_btnAdd.Create(selectText(IDS_CE_CAL_ADD_USERS_BUTTON), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                  kSelectAddButton);
  m_btnRemove.Create(selectText(IDS_CE_CAL_REMOVE_BUTTON), WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, none,
                     this, kSelectRemoveButton);
  m_btnAdd.setIcon(context.m_pImageList12.get(), kSelectAddImage, -1);
  m_btnRemove.setIcon(context.m_pImageList12.get(), kSelectRemoveImage, -1);
  for (NEB_CButton *button : {&m_btnAdd, &m_btnRemove}) button->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

// The prompt on top, the list below it, the two buttons side by side at the bottom.
void CCECalendarUserSelectDlg::layout() {
  // A dialog can get WM_SIZE before OnInitDialog has created the list; there is nothing to place
  // yet.
  if (m_list.m_hWnd == nullptr) return;
  RECT client{};
  GetClientRect(&client);
  // For a client height of 200 the buttons start at 176, the list starts at 20 and is 176 - 4 - 20
  // = 152 high. At a height of 40 that sum is -8, and the list gets 0.
  const int buttonsTop = client.bottom - kSelectMargin - kSelectButtonHeight;
  const int listTop = kSelectMargin + kSelectPromptHeight;
  m_list.MoveWindow(kSelectMargin, listTop, client.right - 2 * kSelectMargin, std::max(0, buttonsTop - kSelectMargin - listTop));
  const int addWidth = int(m_btnAdd.getPreferredSize().cx) + 10;
  const int removeWidth = int(m_btnRemove.getPreferredSize().cx) + 10;
  m_btnAdd.MoveWindow(kSelectMargin, buttonsTop, addWidth, kSelectButtonHeight);
  m_btnRemove.MoveWindow(kSelectMargin * 2 + addWidth, buttonsTop, removeWidth, kSelectButtonHeight);
}

// A negative result means the user is not listed; the callers test for it.
int CCECalendarUserSelectDlg::findUser(unsigned int hUser) const { return m_list.findItemData(-1, DWORD_PTR(hUser)); }

bool CCECalendarUserSelectDlg::isPending(unsigned int hUser) const {
  const int index = findUser(hUser);
  return index >= 0 && m_list.getItemColor(index) == kSelectPendingColour;
}

// The item shows the user as the directory lists them, with the pending mark or without it.
void CCECalendarUserSelectDlg::showUser(int index, unsigned int hUser, bool pending) {
  LUM_MMS_TUserInfo info{};
  // A user the directory does not know is still listed: the record stays zeroed except for the
  // handle.
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info)) info.nId = hUser;
  _LC_ITEMINFO item;
  CCEUserDirectory::instance().fillListItem(info, item, FALSE);
  item.data = DWORD_PTR(hUser);
  if (pending) {
    // The text was filled afresh from the directory above, so the mark is not appended twice
    // however often the item is shown.
    item.text += m_strPending;
    item.color = kSelectPendingColour;
  } else {
    // The default colour is set outright, so that an update also clears an earlier pending colour.
    item.color = NEB_LC_DEFAULTCOLOR;
  }
  // A negative index asks for a new item at the end of the list.
  if (index < 0) {
    m_list.insertItem(m_list.getItemCount(), item);
    return;
  }
  // the selection stays as it is
  item.stateMask &= ~UINT(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
  m_list.setItem(index, item);
}

void CCECalendarUserSelectDlg::addItem(unsigned int hUser) { showUser(-1, hUser, false); }

// The handle is read before the item goes, since the item holds it. The message is posted, not
// sent, so the pane drops the user from the view, the session and the query only after the current
// call has finished.
void CCECalendarUserSelectDlg::deleteUserItem(int index) {
  const unsigned int hUser = unsigned(m_list.getItemData(index));
  m_list.deleteItem(index);
  pane()->PostMessage(WM_CAL_USERREMOVED, WPARAM(hUser), 0);
}

// Nothing is posted for these users: the pane supplies the list itself and reads it back with
// getUsers when it starts a session.
void CCECalendarUserSelectDlg::setUsers(const CDWordArray &handles) {
  m_list.deleteAllItems();
  for (INT_PTR i = 0; i < handles.GetSize(); ++i) addItem(unsigned(handles[i]));
  updateButtons();
}

void CCECalendarUserSelectDlg::getUsers(CDWordArray &handles) const {
  handles.RemoveAll();
  for (int index = m_list.getNextItem(-1, UINT(-1)); index >= 0; index = m_list.getNextItem(index, UINT(-1)))
    handles.Add(DWORD(m_list.getItemData(index)));
}

void CCECalendarUserSelectDlg::setPending(unsigned int hUser, int state) {
  const int index = findUser(hUser);
  // A user who is not listed is passed over. The pane also calls this for the local calendar's
  // answer, which need not have an item here.
  if (index < 0 || (state != PendingSet && state != PendingCleared)) return;
  showUser(index, hUser, state == PendingSet);
}

// Used for a refused user and for one who went offline. The pane learns of it through the posted
// message, as with Remove; an unlisted user causes no message.
void CCECalendarUserSelectDlg::removeUser(unsigned int hUser) {
  const int index = findUser(hUser);
  if (index < 0) return;
  deleteUserItem(index);
  updateButtons();
}

// Has to run after every change to the list or the selection, since both buttons depend on them.
void CCECalendarUserSelectDlg::updateButtons() {
  m_btnAdd.EnableWindow(listedCount() < kMaxUsers);
  m_btnRemove.EnableWindow(m_list.getSelectedCount() > 0);
}

// Users already listed stay in the chooser, greyed; the chosen ones fill the list up to the
// limit and the rest are dropped.
void CCECalendarUserSelectDlg::addUsers() {
  if (listedCount() >= kMaxUsers) return;
  CCEUserChooserDlg chooser(pane());
  chooser.setPrompt(selectText(IDS_CE_CAL_ADD_USERS_PROMPT));
  chooser.clearExcludedUsers();
  CDWordArray listed;
  getUsers(listed);
  chooser.setExcludedUsers(listed);
  const LUM_MMS_EUserStatus offline[] = {LUM_MMS_EUserStatus_OFFLINE};
  // Offline users are not offered, in keeping with onUserInfoChange, which takes a listed user off
  // the page on going offline.
  chooser.setExcludedStatuses(offline, 1);
  chooser.setMode(1);
  chooser.setExcludeUnauthenticated(TRUE);
  chooser.setNeedCalendarSharing(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  for (const CCEUserSelection::User &user : chosen.users()) {
    // Limit and duplicates are tested against the list as it is now, not against the earlier copy:
    // messages are still handled while the chooser is open, so the list may have changed. With
    // room for two and three new users chosen, the first two are added.
    if (listedCount() >= kMaxUsers) break;
    if (findUser(user.hUser) >= 0) continue;
    addItem(user.hUser);
    // Posted for each user actually added, so the pane can add them to its session and mark them
    // pending if a query is running.
    pane()->PostMessage(WM_CAL_USERADDED, WPARAM(user.hUser), 0);
  }
  updateButtons();
}

void CCECalendarUserSelectDlg::removeSelected() {
  // The ids are gathered before anything is deleted, so the walk never has to go on from an item
  // that is gone.
  CUIntArray selected;
  for (int index = m_list.getNextItem(-1, NEB_LCIS_SELECTED); index >= 0;
       index = m_list.getNextItem(index, NEB_LCIS_SELECTED))
    selected.Add(UINT(index));
  // the ids of the items after a deleted one stay as they are
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) deleteUserItem(int(selected[i]));
  updateButtons();
}

// A listed user who went offline leaves the page (and with it the pane's session); any other
// change is shown, with the mark the pane says the user has.
void CCECalendarUserSelectDlg::onUserInfoChange(unsigned int hUser) {
  const int index = findUser(hUser);
  if (index < 0) return;
  LUM_MMS_TUserInfo info{};
  // Only a user known to be offline is removed; if the lookup fails, the user stays listed.
  if (CCEUserDirectory::instance().getUserInfo(hUser, &info) && info.eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    removeUser(hUser);
    return;
  }
  // Sent, not posted, because the answer is needed at once. showUser rebuilds the whole item, so
  // without it a pending user would lose the mark on any change.
  const bool pending = pane()->SendMessage(WM_CAL_USERSTATUS, WPARAM(hUser), 0) == PendingSet;
  showUser(index, hUser, pending);
}

BOOL CCECalendarUserSelectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kSelectAddButton && code == BN_CLICKED) {
    addUsers();
    return TRUE;
  }
  if (id == kSelectRemoveButton && code == BN_CLICKED) {
    removeSelected();
    return TRUE;
  }
  // a page has no OK or Cancel of its own: Enter and Escape leave it open
  if (id == IDOK || id == IDCANCEL) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CCECalendarUserSelectDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  // The notification only updates the buttons and still goes on to the base class.
  if (header != nullptr && header->idFrom == kSelectList && header->code == NEB_LCN_SELCHANGED) updateButtons();
  return CDialog::OnNotify(wParam, lParam, result);
}

void CCECalendarUserSelectDlg::eraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  // The page asks with its own handle, for which the pane returns its body brush, so page and pane
  // share one background. The button face is used if no brush comes back.
  HBRUSH brush = HBRUSH(pane()->SendMessage(WM_CTLCOLORDLG, WPARAM(dc), LPARAM(m_hWnd)));
  ::FillRect(dc, &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
}

// The prompt is drawn straight onto the page, in the 16-pixel strip that layout leaves free above
// the list. BeginPaint and EndPaint must stay paired, or the area stays invalid and WM_PAINT keeps
// coming.
void CCECalendarUserSelectDlg::paint() {
  PAINTSTRUCT ps{};
  const HDC dc = ::BeginPaint(m_hWnd, &ps);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = ::SelectObject(dc, CCEUIContext::instance().m_hFontText);
  ::TextOut(dc, kSelectMargin, 2, m_strPrompt, m_strPrompt.GetLength());
  ::SelectObject(dc, old);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CCECalendarUserSelectDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER_INFOCHANGE) {
    onUserInfoChange(unsigned(wParam));
    return 0;
  }
  if (message == WM_DISPLAYNAMECHANGE) return 0;
  switch (message) {
  case WM_PAINT: paint(); return 0;
  case WM_ERASEBKGND: eraseBackground(HDC(wParam)); return TRUE;
  case WM_SIZE:
    // The size still goes on to the dialog's own handling after the controls are placed.
    layout();
    break;
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
    // Colour requests from the page's controls are passed up, so the pane decides the background
    // for them too. Without a pane the dialog's default answer applies.
    if (CWnd *owner = pane()) return owner->SendMessage(message, wParam, lParam);
    break;
  default: break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
