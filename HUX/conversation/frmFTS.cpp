// The File Transfer window.
#include "CfrmFTS.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "CUserAction.h"
#include "GUI_DialogParts.h"
#include "NEB_CFileFolder.h"
#include "NEB_CInkTextInput.h"
#include "NEB_CListCtrl.h"
#include "frmFTS_Text.h"

#include "LUM_MMS_Types.h"
#include "win32_string.h"

#include <shellapi.h>

#include <utility>
#include <vector>

namespace {
// The flag bits a row keeps. userItem writes them and userAt reads them back with the same mask,
// so other bits of m_nFlags are lost on the way: 0x8C comes back as 0x88.
constexpr UINT kKeptFlags = 0x88;
// Pixels the window gains in height when ink is turned on and loses when it is turned off. It
// equals the difference between the two pane tops in layout (135 - 45), so the lists keep their
// height when the mode changes.
constexpr int kInkGrowth = 90;

CString ftsText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// "%1!d!" or "%1!s!" replaced by the value.
CString ftsFormat(UINT id, const CString &value) {
  // The value arrives as text, so both placeholder forms are simply tried; a string with neither
  // comes back unchanged.
  CString text = ftsText(id);
  text.Replace(TEXT("%1!d!"), value);
  text.Replace(TEXT("%1!s!"), value);
  return text;
}

// The name an item shows: the part after the last '/', a folder's trailing '/' left out.
CString itemName(const CString &path) {
  std::string text = static_cast<LPCTSTR>(path);
  // Stopping at one character keeps the root: "/" stays "/", while "/a/b/" becomes "/a/b" and then
  // shows as "b". A path without a slash is shown whole.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  const size_t slash = text.rfind('/');
  return CString(slash == std::string::npos || text.size() == 1 ? text.c_str() : text.c_str() + slash + 1);
}

// Builds the row for a user, both for a new row and for an update. The mask names the fields the
// list is to take over, so a caller can clear bits to leave parts of an existing row alone.
_LC_ITEMINFO userItem(const CUserInfo &user) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
              NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = user.m_strName;
  item.image = user.m_nDeviceImage;
  item.overlay = user.m_nStatusOverlayImage;
  item.extraImage = user.m_nThirdImage;
  item.stateImage = user.m_nFourthImage;
  item.stateMask = kKeptFlags;
  item.state = UINT(user.m_nFlags) & kKeptFlags;
  // Going through UINT widens a negative id with zero bits instead of sign bits; userAt casts it
  // back to int and gets the same id.
  item.data = DWORD_PTR(UINT(user.m_nUserId));
  return item;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmFTS, HUX_CTransferDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_BN_CLICKED(ID_ADD_USERS, &CfrmFTS::OnAddUsers)
ON_BN_CLICKED(ID_REMOVE_USERS, &CfrmFTS::OnRemoveUsers)
ON_BN_CLICKED(ID_ADD_FILES, &CfrmFTS::OnAddFiles)
ON_BN_CLICKED(ID_REMOVE_FILES, &CfrmFTS::OnRemoveFiles)
ON_BN_CLICKED(ID_SEND, &CfrmFTS::OnSend)
ON_BN_CLICKED(ID_CANCEL, &CfrmFTS::OnCancelButton)
ON_BN_CLICKED(ID_INK_TOGGLE, &CfrmFTS::OnInkToggle)
ON_BN_CLICKED(ID_ERASE_INK, &CfrmFTS::OnEraseInk)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_USERS_LIST, &CfrmFTS::OnListSelChanged)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_FILES_LIST, &CfrmFTS::OnListSelChanged)
END_MESSAGE_MAP()

CfrmFTS::CfrmFTS(CUIScheme *scheme, CString *lastFolder)
    : m_pScheme(scheme), m_pLastFolder(lastFolder), m_uUserUpdate(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"))) {}

// The path strings hang on the rows of the file list, so they are freed before the list itself.
// The pointers may still be null if the window was not created, which delete accepts.
CfrmFTS::~CfrmFTS() {
  deleteFileItems();
  delete m_pUsers;
  delete m_pFiles;
  delete m_pMessage;
}

// The engine is stored before the window is created because OnInitDialog already reads the ink
// setting from it.
BOOL CfrmFTS::create(CAppEngine *engine) {
  m_pEngine = engine;
  return createOnDesktop(IDD);
}

// Only the template's own buttons are bound here; the lists, the message pane and the two ink
// buttons are created in code.
void CfrmFTS::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_ADD_USERS, m_addUsers);
  DDX_Control(dx, ID_REMOVE_USERS, m_removeUsers);
  DDX_Control(dx, ID_ADD_FILES, m_addFiles);
  DDX_Control(dx, ID_REMOVE_FILES, m_removeFiles);
  DDX_Control(dx, ID_SEND, m_send);
  DDX_Control(dx, ID_CANCEL, m_cancel);
}

// The lists are made here so that they exist by the time OnInitDialog sets their fonts and images.
// Their 1 by 1 size is a placeholder until layout runs. Returning -1 makes the window creation
// fail, and the destructor then deletes the lists.
int CfrmFTS::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  m_pUsers = new NEB_CListCtrl;
  m_pFiles = new NEB_CListCtrl;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT;
  if (!m_pUsers->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, ID_USERS_LIST) ||
      !m_pFiles->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, ID_FILES_LIST))
    return -1;
  // The Remove buttons follow the selection, so both lists must report changes; OnListSelChanged
  // passes them on to updateButtons.
  m_pUsers->enableSelChangeNotify(TRUE);
  m_pFiles->enableSelChangeNotify(TRUE);
  return 0;
}

// The base call comes first because it runs DoDataExchange, which attaches the button members used
// below. The rest creates the remaining controls, then sets the ink mode, and only then allows
// layout.
BOOL CfrmFTS::OnInitDialog() {
  CDialog::OnInitDialog();
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
  }
  m_inkToggle.Create(TEXT(""), WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON, CRect(0, 0, 24, 24),
                     this, ID_INK_TOGGLE);
  m_eraseInk.Create(TEXT(""), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, CRect(0, 0, 24, 24), this,
                    ID_ERASE_INK);
  if (font != nullptr) {
    SendMessage(WM_SETFONT, WPARAM(font), FALSE);
    for (CWnd *button : {static_cast<CWnd *>(&m_addUsers), static_cast<CWnd *>(&m_removeUsers),
                         static_cast<CWnd *>(&m_addFiles), static_cast<CWnd *>(&m_removeFiles),
                         static_cast<CWnd *>(&m_send), static_cast<CWnd *>(&m_cancel)})
      button->SendMessage(WM_SETFONT, WPARAM(font), FALSE);
    m_pUsers->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    m_pFiles->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  }
  if (m_pScheme != nullptr) {
    m_pUsers->setImageList(&m_pScheme->getStatusImageList());
    m_pUsers->setStateImageList(&m_pScheme->getSecurityImageList());
    m_pFiles->setImageList(&m_pScheme->getFileTypeImageList());
  }
  // The message pane takes the place of the template's edit box.
  CRect paneRect(0, 0, 1, 1);
  // The rectangle is turned from screen into client coordinates, as a child's position is given in
  // those. The edit box is destroyed before the pane takes over its ID. If the template has no
  // such box, the pane starts at 1 by 1 and gets its place from layout.
  if (CWnd *edit = GetDlgItem(ID_MESSAGE)) {
    edit->GetWindowRect(&paneRect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&paneRect), 2);
    edit->DestroyWindow();
  }
  m_pMessage = new NEB_CInkTextInput;
  m_pMessage->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, paneRect, this, ID_MESSAGE);
  m_pMessage->setLimitText(300);
  if (font != nullptr)
    m_pMessage->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  // SetWindowPos puts a window behind the one named, which also sets the tab order: message pane,
  // ink toggle, erase button.
  m_inkToggle.SetWindowPos(m_pMessage, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_eraseInk.SetWindowPos(&m_inkToggle, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (m_pScheme != nullptr) {
    m_inkToggle.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("draw.ico"))));
    m_eraseInk.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("erase.ico"))));
  }
  // The saved ink mode is applied only where ink is available. It must be set before the check
  // mark and the layout, since both ask inkMode.
  if (m_pMessage->isInkAvailable()) {
    m_pMessage->setInkMode(m_pEngine != nullptr && m_pEngine->getFTS_InkMode() ? 1 : 0);
    m_pMessage->setAutoRecognize(1);
  }
  m_inkToggle.EnableWindow(m_pMessage->isInkAvailable());
  m_inkToggle.SetCheck(inkMode() ? BST_CHECKED : BST_UNCHECKED);
  // Size messages that arrive during creation are ignored until this flag is set, because the
  // controls are not all there yet. It has to be set before the call to layout, which tests it
  // too.
  m_bInitialised = true;
  layout();
  updateButtons();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

// ---- the lists ----

void CfrmFTS::addUsers(const CUserInfoList &users) {
  // The first refusal ends the loop, so a long list that passes the limit brings up one message
  // and not one for each user left over.
  for (POSITION at = users.GetHeadPosition(); at != nullptr;)
    if (!addUser(const_cast<CUserInfoList &>(users).GetNext(at)))
      return;
}

// Appends one recipient and returns false if nothing was added: an empty name, no list yet, or a
// full list. Unlike addFile it refreshes the buttons itself.
bool CfrmFTS::addUser(const CUserInfo &given) {
  if (given.m_strName.IsEmpty() || m_pUsers == nullptr)
    return false;
  if (m_pUsers->getItemCount() >= MAX_USERS) {
    MessageBox(ftsFormat(IDS_FTS_MAX_USERS, CString(std::to_string(int(MAX_USERS)).c_str())),
               ftsText(IDS_FTS_MAX_USERS_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    updateButtons();
    return false;
  }
  CUserInfo user = given;
  // Device image -1 together with overlay 0 is taken to mean that the icons have not been looked
  // up yet. The work is done on a copy because the caller's record is const.
  if (user.m_nDeviceImage == -1 && user.m_nStatusOverlayImage == 0 && m_pEngine != nullptr)
    m_pEngine->getUserIcons(user.m_nUserId, user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage,
                            user.m_nFourthImage, user.m_nFlags);
  m_pUsers->insertItem(m_pUsers->getItemCount(), userItem(user));
  updateButtons();
  return true;
}

// Adds one file or folder. The result tells addFiles whether to go on, not whether a row was
// added: a duplicate name is reported and returns true, while an empty path, a full list or a
// failed insert returns false. The callers refresh the buttons.
bool CfrmFTS::addFile(const CString &path) {
  if (path.IsEmpty() || m_pFiles == nullptr)
    return false;
  if (m_pFiles->getItemCount() >= MAX_ITEMS) {
    MessageBox(ftsFormat(IDS_FTS_MAX_ITEMS, CString(std::to_string(int(MAX_ITEMS)).c_str())),
               ftsText(IDS_FTS_MAX_ITEMS_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const CString name = itemName(path);
  // Uniqueness goes by the shown name and not the path: after "/a/x.txt", adding "/b/x.txt" is
  // refused because both are "x.txt".
  const std::string key = static_cast<LPCTSTR>(name);
  if (m_names.count(key) != 0) {
    AfxMessageBox(ftsFormat(IDS_FTS_DUPLICATE_NAME, name), MB_OK | MB_ICONEXCLAMATION);
    return true;
  }
  const int image = m_pScheme != nullptr ? m_pScheme->getFileIconIndex(path) : -1;
  const int row = m_pFiles->insertItemText(m_nextFileSlot, name, image);
  if (row == -1)
    return false;
  // The row owns this heap copy of the full path, since the list shows only the name. Whoever
  // removes the row must delete the string as well.
  m_pFiles->setItemData(row, reinterpret_cast<DWORD_PTR>(new CString(path)));
  m_names.emplace(key, row);
  // The next file is asked to go right after this one: a row returned as 4 makes the next slot 5.
  m_nextFileSlot = row + 1;
  return true;
}

// The list is redrawn once, after the last path.
void CfrmFTS::addFiles(const CStringArray &paths) {
  if (m_pFiles == nullptr)
    return;
  m_pFiles->lockUpdate(TRUE);
  // A refusal leaves only the loop, so the list is still unlocked and the buttons are updated for
  // the files that did get in.
  for (INT_PTR i = 0; i < paths.GetSize(); ++i)
    if (!addFile(paths[i]))
      break;
  m_pFiles->lockUpdate(FALSE);
  updateButtons();
}

// Offers the user's own card like any other file and replaces whatever is in the message pane with
// the card text. The message is set even if the card was not added.
void CfrmFTS::addMyVCard() {
  if (m_pEngine == nullptr)
    return;
  CString card;
  m_pEngine->getMyVCardFileName(card);
  addFile(card);
  if (m_pMessage != nullptr)
    m_pMessage->setWindowText(ftsText(IDS_FTS_MY_VCARD));
  updateButtons();
}

// The array is emptied first, so the caller gets just the listed paths, or none if there is no
// list.
void CfrmFTS::getFilePaths(CStringArray &paths) const {
  paths.RemoveAll();
  if (m_pFiles != nullptr)
    listedPaths(*m_pFiles, paths);
}

// Frees the path strings and forgets the names together; a name left in m_names would make a later
// file of that name look like a duplicate.
void CfrmFTS::deleteFileItems() {
  if (m_pFiles == nullptr)
    return;
  freeListedPaths(*m_pFiles);
  m_names.clear();
}

// Sets the five buttons from the current counts and selections. The guard covers calls made before
// the lists exist or the buttons are attached. The limits match those in addUser and addFile: at
// exactly MAX_ITEMS files, Add Files is off. OnSend relies on the Send state set here.
void CfrmFTS::updateButtons() {
  if (m_pUsers == nullptr || m_pFiles == nullptr || m_send.GetSafeHwnd() == nullptr)
    return;
  const int users = m_pUsers->getItemCount(), files = m_pFiles->getItemCount();
  m_send.EnableWindow(users > 0 && files > 0);
  m_addFiles.EnableWindow(files < MAX_ITEMS);
  m_removeFiles.EnableWindow(m_pFiles->getSelectedCount() > 0);
  m_addUsers.EnableWindow(users < MAX_USERS);
  m_removeUsers.EnableWindow(m_pUsers->getSelectedCount() > 0);
}

void CfrmFTS::OnListSelChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

// The selection is taken whole first: deleting an item changes it.
void CfrmFTS::removeSelected(NEB_CListCtrl *list, bool files) {
  std::vector<int> rows;
  for (int row = list->getNextItem(-1, NEB_LCIS_SELECTED); row != -1; row = list->getNextItem(row, NEB_LCIS_SELECTED))
    rows.push_back(row);
  list->deselectAllExcept(-1);
  for (int row : rows) {
    if (files) {
      // The path pointer and the name are read while the row still exists. The name is dropped so
      // that the file can be added again, and the item data is zeroed so that the row does not
      // hold a deleted pointer.
      auto *path = reinterpret_cast<CString *>(list->getItemData(row));
      m_names.erase(std::string(static_cast<LPCTSTR>(list->getItemText(row))));
      delete path;
      list->setItemData(row, 0);
    }
    list->deleteItem(row);
  }
  list->SetFocus();
  updateButtons();
}

// A recipient as its row shows it.
CUserInfo CfrmFTS::userAt(int row) const {
  // The reverse of userItem: the record is rebuilt from the row alone, so the list is the one
  // place where recipients are kept. Flags outside kKeptFlags come back as zero.
  CUserInfo user;
  user.m_strName = m_pUsers->getItemText(row);
  user.m_nUserId = int(m_pUsers->getItemData(row));
  user.m_nDeviceImage = m_pUsers->getItemImage(row);
  user.m_nStatusOverlayImage = m_pUsers->getItemOverlay(row);
  user.m_nThirdImage = m_pUsers->getItemExtraImage(row);
  user.m_nFourthImage = m_pUsers->getItemStateImage(row);
  user.m_nFlags = int(m_pUsers->getItemState(row, kKeptFlags));
  return user;
}

void CfrmFTS::OnRemoveUsers() { removeSelected(m_pUsers, false); }
void CfrmFTS::OnRemoveFiles() { removeSelected(m_pFiles, true); }

// The engine gets the present recipients in the order shown, and what it leaves in the list is
// then added.
void CfrmFTS::OnAddUsers() {
  if (m_pEngine == nullptr)
    return;
  CUserInfoList users;
  for (int row : rowsInOrder(*m_pUsers))
    users.AddTail(userAt(row));
  m_pEngine->selectUsers(users, ftsText(IDS_FTS_ADD_USERS_CAPTION), ftsText(IDS_FTS_ADD_USERS_PROMPT), 14, 1, 1, 1);
  // The window may have been closed during the call, so its handle is tested before the lists are
  // touched.
  if (::IsWindow(m_hWnd))
    addUsers(users);
}

void CfrmFTS::OnAddFiles() {
  NEB_CFileFolder chooser(nullptr, nullptr,
                          OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                          ftsText(IDS_FTS_FILTER), this);
  // The folder string belongs to the creator of the window and is changed only after a choice was
  // confirmed, so Cancel keeps the old folder.
  if (m_pLastFolder != nullptr)
    chooser.setInitialFolder(*m_pLastFolder);
  chooser.setTitle(ftsText(IDS_FTS_CHOOSER_TITLE));
  // The chooser runs its own message loop, in which this window can be destroyed; OK alone is
  // therefore not enough to go on.
  if (chooser.DoModal() != IDOK || !::IsWindow(m_hWnd))
    return;
  CStringArray paths;
  chooser.getSelectedFiles(paths);
  addFiles(paths);
  if (m_pLastFolder != nullptr)
    *m_pLastFolder = chooser.getFolderPath();
}

// The paths are read in one pass and taken whole, however long: a path cut short names another
// file, and asking for them one by one reads the whole drop again for each.
void CfrmFTS::onDropFiles(HDROP drop) {
  std::vector<std::u16string> dropped;
  // The paths are copied out before DragFinish, which releases the memory behind the drop handle.
  shell::dropFiles(drop, dropped);
  DragFinish(drop);
  CStringArray paths;
  // Size 0 with a growth step as large as the drop: the array stays empty but can take all the
  // paths with one allocation.
  paths.SetSize(0, INT_PTR(dropped.size()));
  for (const std::u16string &path : dropped)
    paths.Add(CString(win32::toUtf8(path).c_str()));
  addFiles(paths);
}

// ---- ink ----

bool CfrmFTS::inkMode() const { return m_pMessage != nullptr && m_pMessage->getInkMode() != 0; }

void CfrmFTS::OnInkToggle() {
  if (m_pMessage == nullptr || !m_pMessage->isInkAvailable())
    return;
  // The new mode is set before anything is resized, because sizeLimits and layout both ask
  // inkMode. The choice is also written to the preferences.
  const bool on = !inkMode();
  m_pMessage->setInkMode(on ? 1 : 0);
  if (CAppPreferences *preferences = CAppPreferences::getInstance())
    preferences->setFTS_InkMode(on);
  m_inkToggle.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  CRect window;
  GetWindowRect(&window);
  // The width stays and the height changes by kInkGrowth: 300 becomes 390 and goes back to 300.
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + (on ? kInkGrowth : -kInkGrowth),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The pane's place depends on the mode as well as on the size, so the layout is done even if the
  // resize had no effect.
  layout();
}

void CfrmFTS::OnEraseInk() {
  if (m_pMessage != nullptr)
    m_pMessage->clearInk();
}

// ---- user updates ----

void CfrmFTS::onUserUpdate(WPARAM wParam) {
  const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
  if (record == nullptr || m_pUsers == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  const int row = m_pUsers->findItemData(-1, DWORD_PTR(record->nId));
  if (row == -1)
    return;
  if (record->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    m_pUsers->deleteItem(row);
    updateButtons();
    return;
  }
  if (m_pEngine == nullptr)
    return;
  CUserInfo user;
  user.m_strName = m_pEngine->getDisplayName(*record);
  user.m_nUserId = int(record->nId);
  m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, user.m_nDeviceImage,
                             user.m_nStatusOverlayImage, user.m_nThirdImage, user.m_nFourthImage, user.m_nFlags);
  _LC_ITEMINFO item = userItem(user);
  // The row was found by its id, so the data stays as it is; the text is left out as well when the
  // name has not changed.
  item.mask &= ~NEB_LCIF_DATA;
  if (m_pUsers->getItemText(row) == user.m_strName)
    item.mask &= ~NEB_LCIF_TEXT;
  m_pUsers->setItem(row, item);
}

LRESULT CfrmFTS::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DROPFILES) {
    onDropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  // The number of this message is registered at run time. Registration returns 0 on failure, and
  // the test for 0 keeps WM_NULL from being taken for an update then.
  if (message != 0 && message == m_uUserUpdate) {
    onUserUpdate(wParam);
    return 0;
  }
  return HUX_CTransferDialog::DefWindowProc(message, wParam, lParam);
}

// ---- sending and closing ----

// A recipient still to be authenticated makes the engine drop the action and ask for the
// authentication: the window stays open so that the user can send once that is done.
void CfrmFTS::OnSend() {
  // The button state stands for "at least one recipient and one file", so a click message that
  // arrives while it is disabled sends nothing.
  if (!m_send.IsWindowEnabled())
    return;
  auto *action = new CUserAction;
  action->m_nType = 7;
  getFilePaths(action->m_files);
  // The action is deleted here only when there is no engine to hand it to; otherwise the pointer
  // goes to performUserAction and is not touched again.
  if (m_pEngine == nullptr) {
    delete action;
    DestroyWindow();
    return;
  }
  bool waits = false;
  for (int row : rowsInOrder(*m_pUsers)) {
    const CUserInfo user = userAt(row);
    // One such recipient is enough to keep the window open. After the first the engine is no
    // longer asked, but the remaining users are still added to the action.
    waits = waits || m_pEngine->isUserSecure(user.m_nUserId);
    action->m_users.AddTail(user);
  }
  // Recognition comes before the text is read, so that handwriting can be part of the message.
  if (inkMode())
    m_pMessage->recognizeInk();
  m_pMessage->getWindowText(action->m_strSecondText);
  m_pEngine->performUserAction(action);
  if (!waits && ::IsWindow(m_hWnd))
    DestroyWindow();
}

void CfrmFTS::OnCancelButton() { DestroyWindow(); }

// Taken apart in order: the path strings are freed while the file list still has its window, then
// the children go. The engine gets the position and size while the handle is still valid, before
// the base class runs.
void CfrmFTS::OnDestroy() {
  if (m_inkToggle.GetSafeHwnd() != nullptr)
    m_inkToggle.DestroyWindow();
  if (m_eraseInk.GetSafeHwnd() != nullptr)
    m_eraseInk.DestroyWindow();
  deleteFileItems();
  for (CWnd *child : {static_cast<CWnd *>(m_pMessage), static_cast<CWnd *>(m_pUsers), static_cast<CWnd *>(m_pFiles)})
    if (child != nullptr && child->GetSafeHwnd() != nullptr)
      child->DestroyWindow();
  if (m_pEngine != nullptr) {
    CRect window;
    GetWindowRect(&window);
    m_pEngine->closeFileTransferWindow(m_hWnd, window.left, window.top, window.Width(), window.Height());
  }
  CDialog::OnDestroy();
}

// ---- size, layout and painting ----

void CfrmFTS::sizeLimits(POINT &minimum, POINT &maximum) const {
  if (inkMode()) {
    minimum = POINT{500, 390};
    maximum = POINT{740, 570};
  } else {
    minimum = POINT{400, 300};
    maximum = POINT{640, 480};
  }
}

void CfrmFTS::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bInitialised)
    layout();
}

// Places everything from the bottom up: the pane's top sets the button row, and that row sets
// where the lists end. With a client height of 300 and no ink, the pane starts at 255, the buttons
// at 207, and the lists run from 20 to 202.
void CfrmFTS::layout() {
  if (!m_bInitialised || m_pMessage == nullptr || m_send.GetSafeHwnd() == nullptr)
    return;
  CRect c;
  GetClientRect(&c);
  m_cancel.MoveWindow(c.right - 80, c.bottom - 28, 75, 23);
  m_send.MoveWindow(c.right - 160, c.bottom - 28, 75, 23);
  const bool ink = inkMode();
  const int iconTop = c.bottom - 57, iconHeight = 24;
  // The ink pane is 90 pixels taller. In a window that has grown from 300 to 390 its top is again
  // at 255, so the controls above it do not move.
  const int paneTop = ink ? c.bottom - 135 : c.bottom - 45;
  m_eraseInk.MoveWindow(c.right - 149, iconTop, 24, iconHeight);
  m_eraseInk.ShowWindow(ink ? SW_SHOW : SW_HIDE);
  // With the erase button hidden, the toggle moves 15 pixels left into the free space.
  m_inkToggle.MoveWindow(ink ? c.right - 120 : c.right - 135, iconTop, 24, iconHeight);
  m_inkToggle.ShowWindow(m_pMessage->isInkAvailable() ? SW_SHOW : SW_HIDE);
  m_pMessage->MoveWindow(c.left + 5, paneTop, c.right - c.left - 175, c.bottom - 5 - paneTop);
  const int buttonTop = paneTop - 48;
  m_addUsers.MoveWindow(c.left + 5, buttonTop, 75, 23);
  m_removeUsers.MoveWindow(c.left + 85, buttonTop, 80, 23);
  m_addFiles.MoveWindow(c.left + 190, buttonTop, 75, 23);
  m_removeFiles.MoveWindow(c.left + 270, buttonTop, 75, 23);
  const int listBottom = paneTop - 53;
  m_pUsers->MoveWindow(c.left + 5, c.top + 20, 175, listBottom - (c.top + 20));
  // The user list has a fixed width of 175 and the file list takes the rest: 205 pixels in a
  // client area 400 wide.
  m_pFiles->MoveWindow(c.left + 190, c.top + 20, c.right - 5 - (c.left + 190), listBottom - (c.top + 20));
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The labels above the two lists and the pane, in the scheme's font, ending 2 pixels above each.
void CfrmFTS::OnPaint() {
  // The device context must come from CPaintDC, since that marks the window as painted; otherwise
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  HGDIOBJ oldFont =
      m_pScheme != nullptr ? ::SelectObject(hdc, m_pScheme->getFont(CUIScheme::FontNormal)) : nullptr;
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  const std::pair<CWnd *, UINT> labels[] = {
      {m_pUsers, IDS_FTS_USERS_LABEL}, {m_pFiles, IDS_FTS_FILES_LABEL}, {m_pMessage, IDS_FTS_MESSAGE_LABEL}};
  for (const auto &label : labels)
    drawLabelAbove(m_hWnd, hdc, label.first, ftsText(label.second));
  // The scheme's font is taken out again before the context ends, as it is only borrowed.
  if (oldFont != nullptr)
    ::SelectObject(hdc, oldFont);
}
