// The send-files pane: opening for the chosen users or with the own vCard, the recipients and
// files with their limits, Send and Close to the frame, the directory's changes and the layout.
#include "CCESendFilesWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEPaneFiles.h"
#include "CEResource.h"
#include "CEShellCalls.h"
#include "NEB_CFileDialog.h"

#include <objbase.h>

#include <algorithm>

namespace {

// The Close and Send ids are also the wParam of WM_FILEDIALOGREPLY, by which the frame tells the
// two replies apart.
const UINT kSendCloseId = 1018;
const UINT kSendUsersId = 1000;
const UINT kSendFilesId = 1001;
const UINT kSendEditId = 1002;
const UINT kSendAddUsersId = 1019;
const UINT kSendRemoveUserId = 1020;
const UINT kSendAddFilesId = 1021;
const UINT kSendRemoveFileId = 1022;
const UINT kSendSendId = 1023;
// These go out as the wParam of WM_ALERT_MAXIMUMCOUNT and say which limit was reached.
const WPARAM kSendAlertRecipients = 4;
const WPARAM kSendAlertFiles = 5;
// Search flags for getNextItem: selected items only, or every item.
const UINT kSendSelectedItems = 1;
const UINT kSendAnyItem = UINT(-1);
const int kSendHeaderBand = 20;
const int kSendTitleIcon = 10;
const int kSendAddUsersIcon = 10;
const int kSendRemoveUserIcon = 11;
const int kSendAddFilesIcon = 12;
const int kSendRemoveFileIcon = 13;
const COLORREF kSendBody = RGB(239, 244, 11);
const COLORREF kSendHeader = RGB(128, 128, 128);
const LPARAM kSendStatusChanged = 1;

// Both limits are read from the context at each use, so a changed limit counts from the next check
// on.
int maxRecipients() { return CCEUIContext::instance().m_nMaxRecipients; }
int maxFiles() { return CCEUIContext::instance().m_nMaxFiles; }

} // namespace

BEGIN_MESSAGE_MAP(CCESendFilesWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCESendFilesWnd::CCESendFilesWnd() {
  // The brushes live as long as the pane object, because WindowProc hands their handles out for
  // the controls' backgrounds.
  m_brBody.CreateSolidBrush(kSendBody);
  m_brHeader.CreateSolidBrush(kSendHeader);
  m_strTitle = LoadedString(IDS_CE_SEND_FILES_TITLE);
  m_strLabel = LoadedString(IDS_CE_SEND_FILES_MESSAGE);
}

CCESendFilesWnd::~CCESendFilesWnd() {
  // The window must go while the object is still a CCESendFilesWnd; in the base destructor
  // OnDestroy of this class would no longer be reached.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCESendFilesWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // Set first, because CWnd::Create runs OnCreate before it returns.
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  // A window cannot be both popup and child, so the popup bit is dropped. Clipping the children
  // keeps the pane's own painting off the controls.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCESendFilesWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The controls must exist before layout, which does nothing while the Send button has no window.
  createControls();
  layout();
  return 0;
}

void CCESendFilesWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  // The controls start with an empty rectangle; layout gives them their places.
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnClose.Create(TEXT(""), child | 0x10, none, this, kSendCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnAddUsers.Create(LoadedString(IDS_CE_SEND_FILES_ADD_USERS), child | WS_BORDER, none, this, kSendAddUsersId);
  m_btnAddUsers.setIcon(context.m_pImageList12.get(), kSendAddUsersIcon, -1);
  m_btnRemoveUser.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kSendRemoveUserId);
  m_btnRemoveUser.setIcon(context.m_pImageList12.get(), kSendRemoveUserIcon, -1);
  m_btnAddFiles.Create(LoadedString(IDS_CE_SEND_FILES_ADD_FILES), child | WS_BORDER, none, this, kSendAddFilesId);
  m_btnAddFiles.setIcon(context.m_pImageList12.get(), kSendAddFilesIcon, -1);
  m_btnRemoveFile.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kSendRemoveFileId);
  m_btnRemoveFile.setIcon(context.m_pImageList12.get(), kSendRemoveFileIcon, -1);
  m_tips.add(m_btnRemoveUser, IDS_CE_TIP_REMOVE_USER);
  m_tips.add(m_btnRemoveFile, IDS_CE_TIP_REMOVE_FILE);
  m_users.Create(0, child | WS_BORDER, none, this, kSendUsersId);
  m_users.setImageList(context.m_pImageList12.get());
  m_users.setStateImageList(context.m_pImageList8.get());
  m_users.setEmptyText(LoadedString(IDS_CE_SEND_FILES_NO_USERS));
  m_files.Create(0, child | WS_BORDER, none, this, kSendFilesId);
  m_files.setImageList(context.m_pSystemImageList.get());
  m_files.setIconSize(12, 12);
  m_files.setEmptyText(LoadedString(IDS_CE_SEND_FILES_NO_FILES));
  for (NEB_CListCtrl *list : {&m_users, &m_files}) {
    // OnNotify depends on the notices switched on here, for clicks as well as for changes of
    // selection.
    list->enableBasicNotify(TRUE);
    list->enableSelChangeNotify(TRUE);
  }
  m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), child | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                  none, this, kSendEditId);
  // The limit holds for what the user types; text put in with SetWindowText, such as the vCard
  // message, is not cut by it.
  m_edit.LimitText(MaxMessageLength);
  m_btnSend.Create(LoadedString(IDS_CE_SEND), child | WS_BORDER | WS_DISABLED, none, this, kSendSendId);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnAddUsers), static_cast<CWnd *>(&m_btnRemoveUser),
                        static_cast<CWnd *>(&m_btnAddFiles), static_cast<CWnd *>(&m_btnRemoveFile),
                        static_cast<CWnd *>(&m_users), static_cast<CWnd *>(&m_files), static_cast<CWnd *>(&m_edit),
                        static_cast<CWnd *>(&m_btnSend)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCESendFilesWnd::OnDestroy() {
  // The files are taken out through the helper while the list window still exists; the controls
  // are destroyed after that.
  cepanefiles::removeAll(m_files);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_btnAddUsers),
                        static_cast<CWnd *>(&m_btnRemoveUser), static_cast<CWnd *>(&m_btnAddFiles),
                        static_cast<CWnd *>(&m_btnRemoveFile), static_cast<CWnd *>(&m_users),
                        static_cast<CWnd *>(&m_files), static_cast<CWnd *>(&m_edit), static_cast<CWnd *>(&m_btnSend)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- opening

void CCESendFilesWnd::openForUsers(const CDWordArray &users) {
  // The flag serves for one opening only. When it is set, the users passed in are ignored and the
  // old recipients stay.
  if (m_bKeepContents) m_bKeepContents = FALSE;
  else emptyPane(users);
  updateButtons();
}

void CCESendFilesWnd::sendVCard(const CDWordArray &users) {
  // With the contents kept, neither the users nor the card are put in.
  if (m_bKeepContents) {
    m_bKeepContents = FALSE;
  } else {
    emptyPane(users);
    addVCard();
  }
  updateButtons();
}

// Empties the pane and lists the first users up to the limit; more are told to the frame.
void CCESendFilesWnd::emptyPane(const CDWordArray &users) {
  // Clears what the last Send left for the frame as well as the controls, so no earlier
  // recipients, files or text remain in the public members.
  m_aFiles.RemoveAll();
  m_aRecipients.RemoveAll();
  m_strMessage.Empty();
  m_edit.SetWindowText(TEXT(""));
  m_users.deleteAllItems();
  cepanefiles::removeAll(m_files);
  // A negative limit counts as zero. With a limit of 5 and 7 users, count is 5: the first five are
  // listed and the frame is alerted once.
  const INT_PTR count = std::min<INT_PTR>(users.GetSize(), std::max(0, maxRecipients()));
  for (INT_PTR at = 0; at < count; ++at) fillItem(-1, unsigned(users[at]));
  if (users.GetSize() > count) postToFrame(WM_ALERT_MAXIMUMCOUNT, kSendAlertRecipients);
}

// The own card, when there is one, is the one file, with its message.
void CCESendFilesWnd::addVCard() {
  // The service comes by WM_COMPTR_NOTIFY. Without it, or when it gives no path, the pane opens
  // with neither file nor message.
  if (m_pMMS == nullptr) return;
  LPWSTR name = nullptr;
  if (FAILED(m_pMMS->getMyVCardFileName(&name)) || name == nullptr) return;
  // The name is copied first, because the service's string is COM memory that is freed here on the
  // next line.
  const CString path(name);
  ::CoTaskMemFree(name);
  if (path.IsEmpty()) return;
  // The message is set only once there is a path, so it does not appear without its card.
  m_edit.SetWindowText(LoadedString(IDS_CE_VCARD_MESSAGE));
  cepanefiles::addFile(m_files, path);
}

// Fills the item at the index (-1: a new one at the end) from the directory's record; a handle
// the directory does not know gets an empty record.
void CCESendFilesWnd::fillItem(int index, unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  // The record is cleared again after a failed lookup, so nothing the call may have written into
  // it gets shown.
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info)) info = LUM_MMS_TUserInfo{};
  _LC_ITEMINFO item;
  CCEUserDirectory::instance().fillListItem(info, item, FALSE);
  // The data bit is added after fillListItem, keeping the bits that it set. The handle stored here
  // is what findRecipient and listedHandles read back, so a row without it could not be found or
  // sent.
  item.mask |= NEB_LCIF_DATA;
  item.data = hUser;
  if (index < 0) m_users.insertItem(0, item);
  else m_users.setItem(index, item);
}

// A negative result means that the user is not listed.
int CCESendFilesWnd::findRecipient(unsigned int hUser) const { return m_users.findItemData(-1, hUser); }

CDWordArray CCESendFilesWnd::listedHandles() const {
  CDWordArray handles;
  // The search starts before the first item at -1 and goes on from the last hit until the index
  // turns negative, so an empty list gives an empty array.
  for (int index = m_users.getNextItem(-1, kSendAnyItem); index >= 0; index = m_users.getNextItem(index, kSendAnyItem))
    handles.Add(DWORD(m_users.getItemData(index)));
  return handles;
}

// The returned pointer is the address of the caller's own array, not a new one.
CStringArray *CCESendFilesWnd::listedPaths(CStringArray &out) const {
  cepanefiles::listedPaths(m_files, out);
  return &out;
}

// -- the directory's changes

void CCESendFilesWnd::onUserChange(unsigned int hUser, LPARAM mask) {
  const int index = findRecipient(hUser);
  // Changes of users who are not listed are ignored.
  if (index < 0) return;
  LUM_MMS_TUserInfo info{};
  const bool known = CCEUserDirectory::instance().getUserInfo(hUser, &info);
  // A row goes only when the user is known, the status bit is set in the mask and the new status
  // is offline. A mask of 3 passes, as 3 & 1 is 1; a mask of 2 only refreshes the row. A user no
  // longer known keeps a row, filled from an empty record.
  if (known && (mask & kSendStatusChanged) != 0 && info.eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    m_users.deleteItem(index);
    // The last recipient may have gone, which must disable Send, and a full list has room again
    // for Add.
    updateButtons();
    return;
  }
  fillItem(index, hUser);
}

// -- commands

void CCESendFilesWnd::postToFrame(UINT message, WPARAM wParam) {
  // Posted rather than sent, so the handler that calls this has returned before the frame acts on
  // the message.
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(message, wParam, 0);
}

void CCESendFilesWnd::OnSend() {
  // The members are filled before the message is posted, because the frame reads them later. They
  // are copies: changes to the lists after this do not reach them until the next Send.
  m_aRecipients.Copy(listedHandles());
  cepanefiles::listedPaths(m_files, m_aFiles);
  m_edit.GetWindowText(m_strMessage);
  postToFrame(WM_FILEDIALOGREPLY, kSendSendId);
}

// Nothing is copied here, so the public members keep what the last Send or emptying left in them.
void CCESendFilesWnd::OnClose() { postToFrame(WM_FILEDIALOGREPLY, kSendCloseId); }

void CCESendFilesWnd::OnAddUsers() {
  // Checked here too, since a click on the empty list also leads here and not just the button.
  if (m_users.getItemCount() >= maxRecipients()) return;
  CCEUserChooserDlg chooser(GetParent());
  chooser.setPrompt(LoadedString(IDS_CE_SEND_FILES_ADD_USERS_PROMPT));
  chooser.clearExcludedUsers();
  // Users already listed are kept out of the choice, together with those who are away, not to be
  // disturbed, offline or unauthenticated.
  chooser.setExcludedUsers(listedHandles());
  const LUM_MMS_EUserStatus away[] = {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE};
  // The count must match the length of the array above.
  chooser.setExcludedStatuses(away, 3);
  chooser.setMode(1);
  chooser.setExcludeUnauthenticated(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  const auto &users = chosen.users();
  size_t at = 0;
  // A user already listed is passed over without taking a place. With a limit of 5, three listed
  // and four new ones chosen, two are added and the loop stops at 2; as 2 < 4, the frame is
  // alerted. Had only two been chosen, the loop would end at 2 of 2 with no alert.
  for (; at < users.size() && m_users.getItemCount() < maxRecipients(); ++at)
    if (findRecipient(users[at].hUser) < 0) fillItem(-1, users[at].hUser);
  if (at < users.size()) postToFrame(WM_ALERT_MAXIMUMCOUNT, kSendAlertRecipients);
  updateButtons();
}

// Chosen files join in order up to the limit, a listed one skipped; a path the services cannot
// carry is refused by name rather than cut to another file's name.
void CCESendFilesWnd::OnAddFiles() {
  if (m_files.getItemCount() >= maxFiles()) return;
  CCEUIContext &context = CCEUIContext::instance();
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeOpen;
  request.m_bMultiple = TRUE;
  request.m_bAnywhere = TRUE;
  // The dialog starts in the folder of the last accepted choice, which is kept in the shared
  // context and so outlives the pane.
  request.m_strFolder = context.m_strLastFolder;
  request.m_strFilter = LoadedString(IDS_CE_SEND_FILES_FILTER);
  request.m_strTitle = LoadedString(IDS_CE_ADD_FILES_TITLE);
  NEB_CFileDialog dialog(request, GetParent());
  dialog.setLabels(cepanefiles::dialogLabels());
  if (dialog.DoModal() != IDOK) return;
  // Stored on OK only; a cancelled dialog leaves the remembered folder as it was.
  context.m_strLastFolder = dialog.getFolderPath();
  int at = 0;
  for (; at < dialog.getFileCount() && m_files.getItemCount() < maxFiles(); ++at) {
    const CString path = dialog.getPathName(at);
    // The length is checked before the path is compared or added. A refused or already listed path
    // takes no place, and the loop goes on with the next one.
    if (!cepanefiles::fits(path)) cepanefiles::refuseLongPath(this, path, IDS_CE_SEND_FILES_PATH_TOO_LONG, IDS_CE_SEND_FILES_TITLE);
    else if (!cepanefiles::isListed(m_files, path)) cepanefiles::addFile(m_files, path);
  }
  // Paths left over mean that the limit ended the loop; they are not looked at, so even one
  // already listed raises the alert.
  if (at < dialog.getFileCount()) postToFrame(WM_ALERT_MAXIMUMCOUNT, kSendAlertFiles);
  updateButtons();
}

void CCESendFilesWnd::OnRemoveUser() {
  // Takes the first selected row only; a negative index means that nothing is selected.
  const int selected = m_users.getNextItem(-1, kSendSelectedItems);
  if (selected >= 0) m_users.deleteItem(selected);
  updateButtons();
}

void CCESendFilesWnd::OnRemoveFile() {
  cepanefiles::removeSelected(m_files);
  updateButtons();
}

// A selection in one list clears the other's.
void CCESendFilesWnd::onSelectionChange(UINT listId) {
  NEB_CListCtrl &other = listId == kSendUsersId ? m_files : m_users;
  // No item has the index -1, so nothing is excepted and the whole selection goes.
  if (other.getSelectedCount() > 0) other.deselectAllExcept(-1);
  updateButtons();
}

// Every state is worked out afresh from the lists, so this has to run after each change to their
// items or selection. Send needs at least one recipient and one file; the message may be empty.
void CCESendFilesWnd::updateButtons() {
  m_btnAddUsers.EnableWindow(m_users.getItemCount() < maxRecipients());
  m_btnAddFiles.EnableWindow(m_files.getItemCount() < maxFiles());
  m_btnRemoveUser.EnableWindow(m_users.getSelectedCount() > 0);
  m_btnRemoveFile.EnableWindow(m_files.getSelectedCount() > 0);
  m_btnSend.EnableWindow(m_users.getItemCount() > 0 && m_files.getItemCount() > 0);
}

BOOL CCESendFilesWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Focus in the message field asks for the on-screen keyboard, and losing it puts the keyboard
  // away. Both cases come before the button commands.
  if (id == kSendEditId && HIWORD(wParam) == EN_SETFOCUS) {
    if (m_pFrame != nullptr) ceshell::sipPreference(m_pFrame->m_hWnd, SIP_UP);
    return TRUE;
  }
  if (id == kSendEditId && HIWORD(wParam) == EN_KILLFOCUS) {
    if (m_pFrame != nullptr) ceshell::sipPreference(m_pFrame->m_hWnd, SIP_FORCEDOWN);
    return TRUE;
  }
  // lParam is the control's window; zero means a menu or accelerator command, which goes to the
  // base class even if its id matches a button.
  if (lParam == 0) return CWnd::OnCommand(wParam, lParam);
  if (id == kSendCloseId) OnClose();
  else if (id == kSendAddUsersId) OnAddUsers();
  else if (id == kSendRemoveUserId) OnRemoveUser();
  else if (id == kSendAddFilesId) OnAddFiles();
  else if (id == kSendRemoveFileId) OnRemoveFile();
  else if (id == kSendSendId) OnSend();
  else return CWnd::OnCommand(wParam, lParam);
  return TRUE;
}

BOOL CCESendFilesWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  const UINT id = UINT(header->idFrom);
  // Notices from anything but the two lists are left to the base class.
  if (id != kSendUsersId && id != kSendFilesId) return CWnd::OnNotify(wParam, lParam, result);
  if (header->code == NEB_LCN_SELCHANGED) {
    onSelectionChange(id);
  } else if (header->code == UINT(NM_CLICK)) {
    // A click on an empty list works as its Add button, as long as the limit allows one entry.
    if (id == kSendUsersId && m_users.getItemCount() == 0 && maxRecipients() >= 1) OnAddUsers();
    else if (id == kSendFilesId && m_files.getItemCount() == 0 && maxFiles() >= 1) OnAddFiles();
  }
  *result = 0;
  return TRUE;
}

LRESULT CCESendFilesWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMPTR_NOTIFY && wParam == 2) {
    // The pointer is stored without taking a reference, so the service must stay alive while the
    // pane holds it. A null pointer turns the vCard off again.
    m_pMMS = reinterpret_cast<LUM_MMS_IService *>(lParam);
    return 0;
  }
  if (message == WM_USER_INFOCHANGE) {
    onUserChange(unsigned(wParam), lParam);
    return 0;
  }
  if (message == WM_DISPLAYNAMECHANGE) {
    const int index = findRecipient(unsigned(wParam));
    // lParam points to the caller's string, so this message has to be sent, not posted, for the
    // string to be alive here. Only the text changes; the rest of the row stays.
    if (index >= 0 && lParam != 0) m_users.setItemText(index, *reinterpret_cast<const CString *>(lParam));
    return 0;
  }
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    // The Close button lies on the header band and the others on the body, so each gets the brush
    // of what is behind it. The pane keeps ownership of both.
    const bool close = HWND(lParam) == m_btnClose.m_hWnd;
    return LRESULT((close ? m_brHeader : m_brBody).GetSafeHandle());
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

void CCESendFilesWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

void CCESendFilesWnd::layout() {
  // Send is the last control to be created, so its window stands for all of them; a size message
  // that comes earlier is ignored.
  if (!::IsWindow(m_btnSend.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  const int margin = 5;
  const int row = 25;
  const int rowHeight = 18;
  const int userColumn = 105;
  m_btnClose.MoveWindow(client.right - 18, client.top + 2, 16, 16);
  const int addUsers = int(m_btnAddUsers.getPreferredSize().cx);
  m_btnAddUsers.MoveWindow(margin, row, addUsers, rowHeight);
  m_btnRemoveUser.MoveWindow(margin + addUsers + 2, row, 18, 18);
  // The file column begins at 5 + 105 + 5 = 115. In a client area 240 wide the file list is 240 -
  // 5 - 115 = 120 wide.
  const int fileLeft = margin + userColumn + margin;
  const int addFiles = int(m_btnAddFiles.getPreferredSize().cx);
  m_btnAddFiles.MoveWindow(fileLeft, row, addFiles, rowHeight);
  m_btnRemoveFile.MoveWindow(fileLeft + addFiles + 2, row, 18, 18);
  const int bottomRow = client.bottom - margin - rowHeight;
  const int listTop = row + 23;
  // With a height of 200 the bottom row is at 200 - 5 - 18 = 177 and the lists start at 25 + 23 =
  // 48, which leaves 177 - 5 - 48 = 124. A very low pane gives zero, not a negative height.
  const int listHeight = std::max(0, bottomRow - 5 - listTop);
  m_users.MoveWindow(margin, listTop, userColumn, listHeight);
  m_files.MoveWindow(fileLeft, listTop, std::max(0, int(client.right) - margin - fileLeft), listHeight);
  CClientDC dc(this);
  // Measured in the font that OnPaint draws the label with; with another font the edit field could
  // overlap the label.
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(CCEUIContext::instance().m_hFontText));
  const int labelWidth = dc.GetTextExtent(m_strLabel).cx;
  dc.SelectObject(oldFont);
  const int sendWidth = int(m_btnSend.getPreferredSize().cx);
  const int sendLeft = client.right - margin - sendWidth;
  m_btnSend.MoveWindow(sendLeft, bottomRow, sendWidth, rowHeight);
  const int editLeft = margin + labelWidth + 7;
  // The field takes what is left between label and Send. With a width of 240, a label of 50 and a
  // button of 40, Send starts at 195 and the field at 62, so it is 195 - 5 - 62 = 128 wide.
  m_edit.MoveWindow(editLeft, bottomRow, std::max(0, sendLeft - margin - editLeft), rowHeight);
  // The label is painted, not a control, so it has to be redrawn when the bottom row moves.
  Invalidate(FALSE);
}

// Reports the background as erased, which avoids a flicker before OnPaint draws it.
BOOL CCESendFilesWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCESendFilesWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The font returned here is selected back at the end, before the paint DC is released.
  const HGDIOBJ oldFont =
      paintPaneHeader(dc, client, {kSendHeaderBand, m_brHeader, m_brBody, kSendTitleIcon, m_strTitle, 18, DT_LEFT | DT_VCENTER | DT_SINGLELINE});
  CCEUIContext &context = CCEUIContext::instance();
  dc.SelectObject(HGDIOBJ(context.m_hFontText));
  dc.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  CRect edit;
  m_edit.GetWindowRect(&edit);
  // The label takes its height from the edit field's real position, converted from screen to
  // client coordinates, so it follows layout without repeating its sums.
  CPoint topLeft = edit.TopLeft();
  ScreenToClient(&topLeft);
  dc.TextOut(5, topLeft.y + 1, m_strLabel);
  dc.SelectObject(oldFont);
}
