// CfrmDBPicker: each database row owns a record with its entry and its place at the last sort;
// the user list carries each user's handle. Everything the window changes reaches the engine,
// the preferences and the service only when the user saves.
#include "CfrmDBPicker.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmEditDBPrefs.h"
#include "GUIUtil.h"
#include "HUX_DroppedData.h"
#include "NEB_CListCtrl.h"

#include "LUM_MMS_Types.h"

#include <afxdlgs.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {
// Lets the user pick databases and users, then starts replication between them. getInstance keeps
// one picker at a time; its caller runs create when a new one was made. Databases come in through
// setDatabases, the file dialog or a drop, and all pass addDatabase, which checks room, duplicates
// and the engine's consent. The two list controls hold the working data, and updateButtons follows
// their contents. OnOK and OnCancel call save where wanted, then DestroyWindow, which leads
// through OnDestroy to PostNcDestroy, where the object deletes itself.
constexpr UINT kKeptFlags = 0x88;
// The limits are applied in two places, OnGetMinMaxInfo and the WM_WINDOWPOSCHANGING branch of
// DefWindowProc.
constexpr SIZE kMinSize{612, 300}, kMaxSize{640, 480};
// The database column starts one gap after the user list: 5 + 195 + 5 = 205, so a change of gap or
// list width must be carried into kDatabaseLeft.
constexpr int kGap = 5, kTop = 20, kUserListWidth = 195, kDatabaseLeft = 205;
// The limit is spelled out in words here while the code tests MAX_DATABASES, so the two have to be
// changed together.
const TCHAR kHeading[] = _T("Add up to a maximum of fifteen (15) databases you wish to replicate.");

// The function returns a reference so that getInstance can replace the pointer and the destructor
// can clear it.
CfrmDBPicker *&instance() {
  static CfrmDBPicker *picker = nullptr;
  return picker;
}

// Builds a complete row, with the user's handle as item data; onUserUpdate takes bits out of the
// mask to leave parts of an existing row alone. Flags outside kKeptFlags are dropped.
_LC_ITEMINFO userItem(const CString &name, int image, int overlay, int second, int state, int flags, UINT id) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
              NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = name;
  item.image = image;
  item.overlay = overlay;
  item.extraImage = second;
  item.stateImage = state;
  item.stateMask = kKeptFlags;
  item.state = UINT(flags) & kKeptFlags;
  item.data = id;
  return item;
}

// The value is put in by replacement and not by a format function, so a percent sign in a path
// comes through unchanged.
CString filled(const TCHAR *pattern, const CString &value) {
  CString text(pattern);
  text.Replace(_T("%1!s!"), value);
  return text;
}

// Both conversions go through local time, so a moment that is loaded and saved unchanged is read
// and written in the same zone.
COleDateTime fromStored(const LUM_CTime &moment) {
  SYSTEMTIME local{};
  moment.GetLocalTime(local);
  return COleDateTime(local);
}

LUM_CTime toStored(const COleDateTime &moment) {
  SYSTEMTIME local{};
  moment.GetAsSystemTime(local);
  LUM_CTime stored;
  stored.SetLocalTime(local);
  return stored;
}

CRect childRect(const CWnd *parent, int id) {
  CRect r;
  HWND child = ::GetDlgItem(parent->m_hWnd, id);
  // A control that does not exist is not measured; the rectangle goes back as it was constructed.
  if (child == nullptr)
    return r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Moves a control to (x, y), keeping its size.
void place(CWnd *parent, int id, int x, int y) {
  HWND child = ::GetDlgItem(parent->m_hWnd, id);
  if (child != nullptr)
    ::SetWindowPos(child, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

namespace {
// What LVN_KEYDOWN carries after its header.
struct LVKeyDown {
  // The key must directly follow the header, as in the notification the list view sends;
  // OnDatabaseKey reads no other field.
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// The row's record, kept as the row's item data.
LPARAM rowData(const CListCtrl *list, int row) {
  // Gives 0 when the row does not exist. Callers cast the result to Row and use it at once, so
  // they must pass a row number that is valid at that moment.
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return list->SendMessage(LVM_GETITEM, 0, LPARAM(&item)) ? item.lParam : 0;
}
} // namespace

// One record for each database row, allocated in addDatabase and reachable only through the row's
// item data. Whoever deletes a row must delete its record first; OnRemoveDatabase and OnDestroy do
// so.
struct CfrmDBPicker::Row {
  NEB_CDBInfo info;
  // Row number just before the latest sort, written by sort() and used by compareRows to settle
  // ties.
  int index = 0;
};

BEGIN_MESSAGE_MAP(CfrmDBPicker, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_BN_CLICKED(CfrmDBPicker::ID_ADD_USER, &CfrmDBPicker::OnAddUser)
ON_BN_CLICKED(CfrmDBPicker::ID_REMOVE_USER, &CfrmDBPicker::OnRemoveUser)
ON_BN_CLICKED(CfrmDBPicker::ID_ADD_DATABASE, &CfrmDBPicker::OnAddDatabase)
ON_BN_CLICKED(CfrmDBPicker::ID_REMOVE_DATABASE, &CfrmDBPicker::OnRemoveDatabase)
ON_BN_CLICKED(CfrmDBPicker::ID_CHANGE_SETTINGS, &CfrmDBPicker::OnChangeSettings)
ON_BN_CLICKED(CfrmDBPicker::ID_COMPRESSION, &CfrmDBPicker::OnCompression)
ON_BN_CLICKED(IDHELP, &CfrmDBPicker::OnHelp)
ON_NOTIFY(LVN_COLUMNCLICK, CfrmDBPicker::ID_DATABASES, &CfrmDBPicker::OnColumnClick)
ON_NOTIFY(LVN_ITEMCHANGED, CfrmDBPicker::ID_DATABASES, &CfrmDBPicker::OnDatabaseChanged)
ON_NOTIFY(LVN_KEYDOWN, CfrmDBPicker::ID_DATABASES, &CfrmDBPicker::OnDatabaseKey)
ON_NOTIFY(NEB_LCN_SELCHANGED, CfrmDBPicker::ID_USERS, &CfrmDBPicker::OnUsersChanged)
ON_NOTIFY(NEB_LCN_KEYDOWN, CfrmDBPicker::ID_USERS, &CfrmDBPicker::OnUsersKey)
END_MESSAGE_MAP()

CfrmDBPicker *CfrmDBPicker::getInstance(CUIScheme *scheme, bool &created) {
  CfrmDBPicker *&picker = instance();
  // A live window is brought forward and reused, and created tells the caller that create must not
  // be run again.
  if (picker != nullptr && ::IsWindow(picker->m_hWnd)) {
    created = false;
    ::SetForegroundWindow(picker->m_hWnd);
    return picker;
  }
  delete picker; // made, but its window never came
  // picker is a reference to the shared pointer, so this assignment also replaces what current()
  // returns. The destructor run by the delete above has already set it to null.
  picker = new CfrmDBPicker(scheme);
  created = true;
  return picker;
}

CfrmDBPicker *CfrmDBPicker::current() { return instance(); }

CfrmDBPicker::CfrmDBPicker(CUIScheme *scheme)
    : m_pScheme(scheme), m_pUsers(new NEB_CListCtrl), m_since(CfrmEditDBPrefs::clock()()),
      m_uUserUpdate(::RegisterWindowMessage(_T("WM_NEB_USERUPDATE"))) {}

CfrmDBPicker::~CfrmDBPicker() {
  // The shared pointer is cleared so that current() gives null, and not a dead object, once the
  // window is gone.
  if (instance() == this)
    instance() = nullptr;
  delete m_pUsers;
}

BOOL CfrmDBPicker::create(CAppEngine *engine, CAppPreferences *preferences, CGSI *gsi) {
  // The three pointers are set before the window is made because OnInitDialog runs inside Create
  // and already reads them. They are not deleted here, so their objects must outlive the window.
  m_pEngine = engine;
  m_pPreferences = preferences;
  m_pGSI = gsi;
  return CDialog::Create(IDD, CWnd::FromHandle(::GetDesktopWindow()));
}

void CfrmDBPicker::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }

int CfrmDBPicker::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT | NEB_LCS_SORTTEXT;
  // The user list is made during WM_CREATE so that it exists when OnInitDialog sets its fonts and
  // images; returning -1 stops the creation of the whole window.
  if (!m_pUsers->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, ID_USERS))
    return -1;
  m_pUsers->enableBasicNotify(TRUE);
  m_pUsers->enableSelChangeNotify(TRUE);
  m_pUsers->enableKeyNotify(TRUE);
  return 0;
}

BOOL CfrmDBPicker::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
    const HFONT font = m_pScheme->getFont(CUIScheme::FontNormal);
    SendMessage(WM_SETFONT, WPARAM(font), FALSE);
    // The font is sent to each child window separately, which also reaches the user list made in
    // OnCreate.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
      ::SendMessage(child, WM_SETFONT, WPARAM(font), TRUE);
    m_pUsers->setImageList(&m_pScheme->getStatusImageList());
    m_pUsers->setStateImageList(&m_pScheme->getSecurityImageList());
  }
  HWND databases = ::GetDlgItem(m_hWnd, ID_DATABASES);
  ::SendMessage(databases, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  LVCOLUMN column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 130;
  column.pszText = const_cast<LPTSTR>(_T("Database Title"));
  ::SendMessage(databases, LVM_INSERTCOLUMN, 0, LPARAM(&column));
  column.cx = 215;
  column.pszText = const_cast<LPTSTR>(_T("Path"));
  ::SendMessage(databases, LVM_INSERTCOLUMN, 1, LPARAM(&column));
  if (m_pPreferences != nullptr) {
    // The stored moment and mode must be in place before buildSummaries turns them into text.
    // Without preferences the moment stays at the time the picker was constructed.
    m_since = fromStored(m_pPreferences->getNorsCutoffTime());
    m_nMode = m_pPreferences->getNORS_ModeSetting();
  }
  buildSummaries();
  // From here on OnSize lays the controls out; the WM_SIZE messages that come during creation are
  // ignored.
  m_bLaidOut = true;
  layout();
  updateButtons();
  char compression = 0;
  int timeout = -1, logSize = -1;
  if (m_pGSI != nullptr)
    m_pGSI->getNORSOptions(compression, timeout, logSize);
  ::CheckDlgButton(m_hWnd, ID_COMPRESSION, compression != 0 ? BST_CHECKED : BST_UNCHECKED);
  GetDlgItem(ID_COMPRESSION)->EnableWindow(TRUE);
  m_bCompressionToggled = false;
  if (m_pPreferences != nullptr && m_pPreferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::DragAcceptFiles(m_hWnd, TRUE);
  return TRUE;
}

// ---- users ----

void CfrmDBPicker::addUsers(const CUserInfoList &users) {
  for (POSITION at = users.GetHeadPosition(); at != nullptr;)
    if (!addUser(const_cast<CUserInfoList &>(users).GetNext(at)))
      break;
}

// Returns false only for a user without a name, which ends the loop in addUsers. A user already
// listed, found by handle and not by name, counts as done and is not added twice.
bool CfrmDBPicker::addUser(const CUserInfo &user) {
  if (user.m_strName.IsEmpty())
    return false;
  if (m_pUsers->GetSafeHwnd() == nullptr || m_pUsers->findItemData(-1, DWORD_PTR(UINT(user.m_nUserId))) != -1)
    return true;
  CUserInfo shown(user);
  // Icons are asked of the engine only when the caller brought none, that is image -1 together
  // with overlay 0; otherwise the given ones are kept.
  if (shown.m_nDeviceImage == -1 && shown.m_nStatusOverlayImage == 0 && m_pEngine != nullptr)
    m_pEngine->getUserIcons(shown.m_nUserId, shown.m_nDeviceImage, shown.m_nStatusOverlayImage, shown.m_nThirdImage,
                            shown.m_nFourthImage, shown.m_nFlags);
  m_pUsers->insertItem(-1, userItem(shown.m_strName, shown.m_nDeviceImage, shown.m_nStatusOverlayImage,
                                    shown.m_nThirdImage, shown.m_nFourthImage, shown.m_nFlags,
                                    UINT(shown.m_nUserId)));
  updateButtons();
  return true;
}

// Appends to the given list without emptying it, in the order the rows are shown.
void CfrmDBPicker::getUsers(CUserInfoList &users) const {
  if (m_pUsers == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  for (int row = 0; row < m_pUsers->getItemCount(); ++row) {
    _LC_ITEMINFO item;
    item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
                NEB_LCIF_STATE | NEB_LCIF_DATA;
    item.stateMask = kKeptFlags;
    m_pUsers->getItem(row, item);
    CUserInfo user;
    user.m_strName = item.text;
    user.m_nUserId = int(UINT(item.data));
    user.m_nDeviceImage = item.image;
    user.m_nStatusOverlayImage = item.overlay;
    user.m_nThirdImage = item.extraImage;
    user.m_nFourthImage = item.stateImage;
    user.m_nFlags = int(item.state & kKeptFlags);
    users.AddTail(user);
  }
}

void CfrmDBPicker::OnAddUser() {
  if (m_pEngine == nullptr)
    return;
  CUserInfoList users;
  // The dialog starts from the users already listed. What comes back is merged by addUsers, which
  // skips known handles and removes nobody, so taking a user out needs OnRemoveUser.
  getUsers(users);
  m_pEngine->selectUsers(users, _T("Add Users..."), _T("Please select users to add:"), 0x4E, 0, 1, 1);
  if (!users.IsEmpty())
    addUsers(users);
}

// The selection is taken whole first: deleting a row changes it.
void CfrmDBPicker::OnRemoveUser() {
  // Handles are collected instead of row numbers because they stay the same while rows are deleted
  // and the others move up.
  std::vector<DWORD_PTR> handles;
  for (int row = m_pUsers->getNextItem(-1, NEB_LCIS_SELECTED); row != -1;
       row = m_pUsers->getNextItem(row, NEB_LCIS_SELECTED))
    handles.push_back(m_pUsers->getItemData(row));
  for (DWORD_PTR handle : handles) {
    const int row = m_pUsers->findItemData(-1, handle);
    if (row != -1)
      m_pUsers->deleteItem(row);
  }
  m_pUsers->deselectAllExcept(-1);
  m_pUsers->SetFocus();
  updateButtons();
}

void CfrmDBPicker::OnUsersChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

void CfrmDBPicker::OnUsersKey(NMHDR *header, LRESULT *result) {
  *result = 0;
  if (reinterpret_cast<NEB_NMLCKEY *>(header)->vk == VK_DELETE)
    OnRemoveUser();
}

// Brings one row up to date when a user's status changes. Users who are not listed are ignored,
// and one who goes offline loses the row; a later change does not bring it back.
void CfrmDBPicker::onUserUpdate(const LUM_MMS_TUserInfo *record) {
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
  const CString name = m_pEngine->getDisplayName(*record);
  int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
  m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, image, overlay, second,
                             state, flags);
  _LC_ITEMINFO item = userItem(name, image, overlay, second, state, flags, record->nId);
  // Text that has not changed is left out of the update, and so is the handle below, by which the
  // row was found.
  if (m_pUsers->getItemText(row) == name)
    item.mask &= ~NEB_LCIF_TEXT;
  item.mask &= ~NEB_LCIF_DATA;
  m_pUsers->setItem(row, item);
}

LRESULT CfrmDBPicker::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessage gives 0 when it fails, and 0 is also WM_NULL; without the first test
  // such a message would be taken for a user update.
  if (message != 0 && message == m_uUserUpdate) {
    onUserUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam));
    return 0;
  }
  if (message == WM_DROPFILES) {
    onDropFiles(wParam);
    return 0;
  }
  // Every move and resize keeps the tracking limits, a stored size too, as Windows' default
  // handling of a resizable window does.
  if (message == WM_WINDOWPOSCHANGING) {
    auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
    // With SWP_NOSIZE the size fields mean nothing and are left alone. Otherwise a request for 700
    // by 200 becomes 640 by 300.
    if ((pos->flags & SWP_NOSIZE) == 0) {
      pos->cx = std::max(kMinSize.cx, std::min(pos->cx, kMaxSize.cx));
      pos->cy = std::max(kMinSize.cy, std::min(pos->cy, kMaxSize.cy));
    }
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// ---- databases ----

CfrmDBPicker::EAdded CfrmDBPicker::addDatabase(const NEB_CDBInfo &database) {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  if (list == nullptr) // the window could not be made
    return LIST_FULL;
  const int count = list->GetItemCount();
  if (count >= MAX_DATABASES)
    return LIST_FULL;
  // Paths are compared exactly, so two spellings that differ in case count as different databases.
  for (int row = 0; row < count; ++row)
    if (reinterpret_cast<Row *>(rowData(list, row))->info.m_strPath == database.m_strPath) {
      MessageBox(filled(_T("Duplicate Database - The database located at (%1!s!) was not added."), database.m_strPath),
                 _T("Duplicate Database"), MB_OK | MB_ICONINFORMATION);
      return DUPLICATE;
    }
  // The engine is asked last, after the tests for room and duplicates have passed. A failed query
  // and a refused category both leave the database out, each with its own message; without an
  // engine there is no such test.
  if (m_pEngine != nullptr) {
    char allowed = 0;
    const int checked = m_pEngine->checkNotesDatabase(database, allowed);
    const TCHAR *refusal = nullptr;
    if (FAILED(checked))
      refusal = _T("Failed to retrieve database category for the database located at (%1!s!). Please ensure that ")
                _T("the database is not currently being used by someone else.");
    else if (allowed == 0)
      refusal = _T("Your current configuration does not allow you to replicate the database located at (%1!s!). ")
                _T("Contact your System Administrator for more information on the database category filtering ")
                _T("feature.");
    if (refusal != nullptr) {
      MessageBox(filled(refusal, database.m_strPath), _T("Category Filtering Feature"), MB_OK | MB_ICONWARNING);
      return REFUSED;
    }
  }
  // The record belongs to the row once the insertion succeeds; until then it is released here on
  // failure.
  auto *row = new Row{database, 0};
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = 0;
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(database.m_strTitle));
  item.lParam = LPARAM(row);
  const int at = int(list->SendMessage(LVM_INSERTITEM, 0, LPARAM(&item)));
  if (at < 0) {
    delete row;
    return LIST_FULL;
  }
  // The path goes to the position the control returned, which need not be the 0 that was asked for
  // if the list sorts its items.
  list->SetItemText(at, 1, database.m_strPath);
  return ADDED;
}

// The extension is looked for in the file's own name: a '.' in a folder's name says nothing.
CfrmDBPicker::EAdded CfrmDBPicker::addDatabaseFile(const CString &path) {
  const int slash = std::max(path.ReverseFind(_T('/')), path.ReverseFind(_T('\\')));
  const int dot = path.ReverseFind(_T('.'));
  // For C:\data.old\mail the last dot is at 7 and the last slash at 11, so the file has no
  // extension and is accepted. A name ending in .txt is skipped, while .NSF passes because case is
  // ignored.
  if (dot > slash && path.Mid(dot).CompareNoCase(_T(".nsf")) != 0)
    return SKIPPED;
  NEB_CDBInfo database;
  database.m_strPath = path;
  if (m_pEngine != nullptr)
    m_pEngine->getNotesUserName(path, database.m_strTitle);
  return addDatabase(database);
}

// Returns false when no further file should be tried. Duplicates, refusals and skipped files let
// the loop go on and do not mark the window as changed.
bool CfrmDBPicker::takeAddedFile(EAdded result) {
  if (result == LIST_FULL) {
    CString text;
    text.Format(_T("(%d) databases limit has been reached. Some databases will not be added."), int(MAX_DATABASES));
    MessageBox(text, _T("Maximum Databases Reached"), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (result == ADDED)
    m_bChanged = true;
  return true;
}

void CfrmDBPicker::setDatabases(const NEB_CDBInfoList &databases) {
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;)
    if (addDatabase(const_cast<NEB_CDBInfoList &>(databases).GetNext(at)) != ADDED)
      m_bChanged = true;
  // The first click on the title header keeps this order; the second reverses it.
  m_nSortColumn = 0;
  m_bAscending = true;
  m_bNextAscending = true;
  sort();
  updateButtons();
}

void CfrmDBPicker::getDatabases(NEB_CDBInfoList &databases) const {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  if (list == nullptr)
    return;
  // The records are copied into the given list in the order shown, so the rows keep their own.
  for (int row = 0; row < list->GetItemCount(); ++row)
    databases.AddTail(reinterpret_cast<Row *>(rowData(list, row))->info);
}

void CfrmDBPicker::OnAddDatabase() {
  CString folder;
  if (m_pGSI != nullptr)
    m_pGSI->getNotesIdFile(folder);
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER,
                     _T("Groupware Databases (*.nsf)|*.nsf||"), this);
  // With multiple selection the folder and all chosen names share this one buffer. It starts
  // zeroed so that the dialog opens without a file name, and it must live until GetNextPathName
  // has read the last path.
  std::vector<TCHAR> names(10000, 0);
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = DWORD(names.size());
  dialog.m_ofn.lpstrTitle = _T("Add Databases");
  dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(folder);
  if (dialog.DoModal() != IDOK)
    return;
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (POSITION at = dialog.GetStartPosition(); at != nullptr;)
    if (!takeAddedFile(addDatabaseFile(dialog.GetNextPathName(at))))
      break;
  sort();
  updateButtons();
}

// Dropped paths are taken whole, however long.
void CfrmDBPicker::onDropFiles(WPARAM dropped) {
  const HDROP drop = reinterpret_cast<HDROP>(dropped);
  CStringArray names;
  huxdrop::readPaths(drop, names);
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    struct stat attributes {};
    // Folders and paths that cannot be examined are passed over without a message, and the
    // remaining names are still tried.
    if (::stat(static_cast<LPCTSTR>(names[i]), &attributes) != 0 || S_ISDIR(attributes.st_mode))
      continue;
    if (!takeAddedFile(addDatabaseFile(names[i])))
      break;
  }
  ::DragFinish(drop);
  sort();
  updateButtons();
}

void CfrmDBPicker::OnRemoveDatabase() {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  std::vector<int> rows;
  for (int row = int(list->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row != -1;
       row = int(list->SendMessage(LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)))
    rows.push_back(row);
  // Rows are removed from the highest down so that the collected numbers stay valid, and each
  // record is deleted while its row can still give the pointer.
  for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
    delete reinterpret_cast<Row *>(rowData(list, *at));
    list->SendMessage(LVM_DELETEITEM, WPARAM(*at));
    m_bChanged = true;
  }
  updateButtons();
}

void CfrmDBPicker::OnDatabaseChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

void CfrmDBPicker::OnDatabaseKey(NMHDR *header, LRESULT *result) {
  *result = 0;
  if (reinterpret_cast<LVKeyDown *>(header)->wVKey == VK_DELETE)
    OnRemoveDatabase();
}

void CfrmDBPicker::OnColumnClick(NMHDR *header, LRESULT *result) {
  *result = 0;
  const int column = reinterpret_cast<NMLISTVIEW *>(header)->iSubItem;
  if (column == m_nSortColumn) {
    // After setDatabases both flags are true, so the first click on the title sorts ascending and
    // sets the next to descending; the second click then reverses. A click on the other column
    // starts ascending again.
    m_bAscending = m_bNextAscending;
  } else {
    m_nSortColumn = column;
    m_bAscending = true;
  }
  m_bNextAscending = !m_bAscending;
  sort();
}

int CfrmDBPicker::compareRows(LPARAM a, LPARAM b, LPARAM picker) {
  const auto *self = reinterpret_cast<const CfrmDBPicker *>(picker);
  const Row *left = reinterpret_cast<const Row *>(a), *right = reinterpret_cast<const Row *>(b);
  const CString &l = self->m_nSortColumn == 0 ? left->info.m_strTitle : left->info.m_strPath;
  const CString &r = self->m_nSortColumn == 0 ? right->info.m_strTitle : right->info.m_strPath;
  int order = l.CompareNoCase(r);
  // Equal texts fall back to the earlier positions: for rows 1 and 4 the result is 1 - 4 = -3, so
  // row 1 comes first, and descending turns it into 3, so row 4 does.
  if (order == 0)
    order = left->index - right->index;
  return self->m_bAscending ? order : -order;
}

void CfrmDBPicker::sort() {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  // Nothing is sorted until setDatabases or a click on a header has chosen a column.
  if (list == nullptr || m_nSortColumn < 0)
    return;
  for (int row = 0; row < list->GetItemCount(); ++row)
    reinterpret_cast<Row *>(rowData(list, row))->index = row;
  // The control hands its WPARAM to compareRows as the third argument, which is how the static
  // function reaches the sort column and direction.
  list->SendMessage(LVM_SORTITEMS, WPARAM(this), reinterpret_cast<LPARAM>(&CfrmDBPicker::compareRows));
}

// ---- settings, saving and closing ----

void CfrmDBPicker::buildSummaries() {
  CString moment;
  if (m_pEngine != nullptr) {
    m_pEngine->formatReplicationSummary(moment, double(m_since), double(m_since), FALSE);
    m_pEngine->getNORSModeText(m_strMode, m_nMode);
  }
  m_strSince = moment + _T(" ") + CfrmEditDBPrefs::elapsedText(m_since, CfrmEditDBPrefs::clock()());
}

void CfrmDBPicker::OnChangeSettings() {
  CfrmEditDBPrefs dialog(this, m_pScheme);
  dialog.setSince(m_since, m_since);
  dialog.setMode(m_nMode);
  if (dialog.DoModal() != IDOK)
    return;
  COleDateTime date, time;
  dialog.getSince(date, time);
  m_since = date;
  m_nMode = dialog.getMode();
  // Closing the dialog with OK counts as a change even when the values are the same as before.
  m_bChanged = true;
  buildSummaries();
  // The summaries are painted on the window itself and not held by controls, so a repaint is
  // needed to show them.
  Invalidate();
}

// Two clicks cancel out, and save() then leaves the stored option alone.
void CfrmDBPicker::OnCompression() { m_bCompressionToggled = !m_bCompressionToggled; }

void CfrmDBPicker::OnHelp() { showHelpTopic(_T("#PickingDatabases")); }

void CfrmDBPicker::save() {
  if (m_bCompressionToggled && m_pGSI != nullptr) {
    char compression = 0;
    int timeout = -1, logSize = -1;
    // The current timeout and log size are read first because the setter takes all three values;
    // they go back as they were read.
    m_pGSI->getNORSOptions(compression, timeout, logSize);
    m_pGSI->setNORSOptions(::IsDlgButtonChecked(m_hWnd, ID_COMPRESSION) == BST_CHECKED ? 1 : 0, timeout, logSize);
  }
  if (m_pPreferences != nullptr) {
    // Moment and mode are written at each save, whether or not they were changed.
    m_pPreferences->setNorsCutoffTime(toStored(m_since));
    m_pPreferences->setNORS_ModeSetting(m_nMode);
  }
  NEB_CDBInfoList databases;
  getDatabases(databases);
  if (m_pEngine != nullptr)
    m_pEngine->notifyCalendarViewer(databases);
}

// Return reaches here as well: it replicates only when the button could.
void CfrmDBPicker::OnOK() {
  // updateButtons enables this button when there is at least one database and one user, so neither
  // list is empty past this point.
  if (!GetDlgItem(IDOK)->IsWindowEnabled())
    return;
  save();
  // The users must be collected before DestroyWindow, since OnDestroy takes the user list's window
  // away. Saving comes first so that the settings are stored when replication starts.
  CUserInfoList users;
  getUsers(users);
  if (m_pEngine != nullptr)
    m_pEngine->startReplication(users);
  // The window is modeless, so it is destroyed and not ended with EndDialog. PostNcDestroy deletes
  // the object during this call, so no member may be used afterwards.
  DestroyWindow();
}

void CfrmDBPicker::OnCancel() {
  if (isChanged()) {
    CString caption;
    GetWindowText(caption);
    const int answer = MessageBox(_T("You have made changes.  Would you like to save your changes?"), caption,
                                  MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel keeps the window open, No closes it without saving, and Yes saves and closes without
    // starting replication.
    if (answer == IDCANCEL)
      return;
    if (answer == IDYES)
      save();
  }
  DestroyWindow();
}

void CfrmDBPicker::OnDestroy() {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  if (list != nullptr) {
    // The list view does not know that its item data are pointers, so the records are freed here
    // before the rows go.
    for (int row = 0; row < list->GetItemCount(); ++row)
      delete reinterpret_cast<Row *>(rowData(list, row));
    list->DeleteAllItems();
  }
  if (m_pUsers->GetSafeHwnd() != nullptr)
    m_pUsers->DestroyWindow();
  CRect r;
  // Position and size are taken while the window still exists and handed to the engine with its
  // handle.
  GetWindowRect(&r);
  if (m_pEngine != nullptr)
    m_pEngine->closeDBPicker(m_hWnd, r.left, r.top, r.Width(), r.Height());
  CDialog::OnDestroy();
}

// This is the last message the window gets, so the object, which getInstance made with new, can go
// now.
void CfrmDBPicker::PostNcDestroy() { delete this; }

// ---- layout and painting ----

void CfrmDBPicker::updateButtons() {
  CListCtrl *list = static_cast<CListCtrl *>(GetDlgItem(ID_DATABASES));
  // Notifications can arrive while one of the lists does not exist, and then there is nothing to
  // count.
  if (list == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  const int databases = list->GetItemCount();
  GetDlgItem(ID_ADD_DATABASE)->EnableWindow(databases < MAX_DATABASES);
  GetDlgItem(ID_REMOVE_DATABASE)->EnableWindow(list->SendMessage(LVM_GETSELECTEDCOUNT) > 0);
  GetDlgItem(ID_REMOVE_USER)->EnableWindow(m_pUsers->getSelectedCount() > 0);
  GetDlgItem(IDOK)->EnableWindow(databases > 0 && m_pUsers->getItemCount() > 0);
}

// Works from the bottom edge upwards, taking sizes from the controls themselves. With a client
// height of 300 and buttons 23 high, Help goes to 272, the settings button to 244 and the user
// buttons to 216, which leaves the user list 216 - 5 - 20 = 191.
void CfrmDBPicker::layout() {
  if (GetDlgItem(IDHELP) == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  CRect client;
  GetClientRect(&client);
  const CRect help = childRect(this, IDHELP), close = childRect(this, IDCANCEL), replicate = childRect(this, IDOK);
  const int buttonsTop = client.bottom - kGap - help.Height();
  const int helpLeft = client.right - kGap - help.Width();
  const int closeLeft = helpLeft - kGap - close.Width();
  place(this, IDHELP, helpLeft, buttonsTop);
  place(this, IDCANCEL, closeLeft, client.bottom - kGap - close.Height());
  place(this, IDOK, closeLeft - kGap - replicate.Width(), client.bottom - kGap - replicate.Height());
  const CRect change = childRect(this, ID_CHANGE_SETTINGS);
  const int changeTop = buttonsTop - kGap - change.Height();
  place(this, ID_CHANGE_SETTINGS, client.right - kGap - change.Width(), changeTop);
  const CRect addUser = childRect(this, ID_ADD_USER);
  const int addUserTop = changeTop - kGap - addUser.Height();
  place(this, ID_ADD_USER, kGap, addUserTop);
  place(this, ID_REMOVE_USER, kGap + addUser.Width() + kGap, addUserTop);
  m_pUsers->MoveWindow(kGap, kTop, kUserListWidth, addUserTop - kGap - kTop);
  const CRect addDatabase = childRect(this, ID_ADD_DATABASE);
  const int addDatabaseTop = changeTop - kGap - addDatabase.Height();
  place(this, ID_ADD_DATABASE, kDatabaseLeft, addDatabaseTop);
  place(this, ID_REMOVE_DATABASE, kDatabaseLeft + addDatabase.Width() + kGap, addDatabaseTop);
  GetDlgItem(ID_DATABASES)
      ->MoveWindow(kDatabaseLeft, kTop, client.right - kGap - kDatabaseLeft, addDatabaseTop - kGap - kTop);
  const CRect check = childRect(this, ID_COMPRESSION);
  place(this, ID_COMPRESSION, kGap, client.bottom - kGap - check.Height());
  // The headings and summaries are painted relative to the controls, so they have to be drawn
  // again after a move.
  Invalidate();
}

void CfrmDBPicker::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bLaidOut)
    layout();
}

void CfrmDBPicker::OnGetMinMaxInfo(MINMAXINFO *info) {
  CDialog::OnGetMinMaxInfo(info);
  info->ptMinTrackSize = POINT{kMinSize.cx, kMinSize.cy};
  info->ptMaxTrackSize = POINT{kMaxSize.cx, kMaxSize.cy};
}

BOOL CfrmDBPicker::OnEraseBkgnd(CDC *dc) {
  // The visible children are cut out of the area to be erased so that they do not flicker when the
  // window is resized. Hidden ones are not cut out, or their place would keep old pixels.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child))
      continue;
    CRect r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    ::ExcludeClipRect(dc->GetSafeHdc(), r.left, r.top, r.right, r.bottom);
  }
  return CDialog::OnEraseBkgnd(dc);
}

void CfrmDBPicker::OnPaint() {
  CPaintDC dc(this);
  const HFONT normal = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : HFONT(SendMessage(WM_GETFONT));
  const HFONT bold = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontBold) : normal;
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF colour = dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bold);
  // The texts take their places from the controls as they stand now, so layout needs no positions
  // for them. With the list at 20 and text 13 high, the heading starts at 20 - 2 - 13 = 5.
  const CRect databases = childRect(this, ID_DATABASES);
  const CString headingText(kHeading);
  const CSize heading = dc.GetTextExtent(headingText);
  dc.TextOut(databases.left, databases.top - 2 - heading.cy, headingText);
  const CRect addUser = childRect(this, ID_ADD_USER), change = childRect(this, ID_CHANGE_SETTINGS);
  const CString sinceLabel(_T("Replicate Since:")), modeLabel(_T("Replication Mode:"));
  // The labels are measured while the bold font is selected, because the values in the normal font
  // start 6 pixels after the bold text ends.
  const CSize sinceSize = dc.GetTextExtent(sinceLabel);
  const CSize modeSize = dc.GetTextExtent(modeLabel);
  const int modeTop = change.top + sinceSize.cy + 2;
  dc.TextOut(addUser.left, change.top, sinceLabel);
  dc.TextOut(addUser.left, modeTop, modeLabel);
  ::SelectObject(dc.GetSafeHdc(), normal);
  dc.TextOut(addUser.left + sinceSize.cx + 6, change.top, m_strSince);
  dc.TextOut(addUser.left + modeSize.cx + 6, modeTop, m_strMode);
  ::SelectObject(dc.GetSafeHdc(), old);
  dc.SetTextColor(colour);
  dc.SetBkMode(mode);
}
