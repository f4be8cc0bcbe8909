// The Printer Sharing window.
#include "CfrmSharedPrinter.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "CUserAction.h"
#include "GUI_DialogParts.h"
#include "NEB_CListCtrl.h"
#include "frmSharedFolders_Text.h"

#include "LUM_CApp.h"
#include "win32_string.h"

#include <afxdlgs.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <vector>

namespace {
// Pixel sizes that sizeLimits reports as the smallest and largest window. The fixed offsets in
// layout leave the list 227 pixels high when the client area is 300 high.
constexpr int kMinWidth = 400, kMaxWidth = 640, kMinHeight = 300, kMaxHeight = 480;
// Counted in characters, not bytes. The whole selection of the file dialog, folder and names
// together, has to fit in it.
constexpr DWORD kNameBuffer = 10000;

// The name a file shows: the part after the last '/'.
CString fileName(const CString &path) {
  // ReverseFind gives -1 when there is no slash, and then the path itself is the name.
  // "/home/a/b.txt" gives "b.txt".
  const int slash = path.ReverseFind(TEXT('/'));
  return slash < 0 ? path : path.Mid(slash + 1);
}

bool isFolder(const CString &path) {
  // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
  // read answers false and is therefore treated as a file.
  struct stat st {};
  return ::stat(static_cast<LPCTSTR>(path), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmSharedPrinter, HUX_CTransferDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_BN_CLICKED(ID_ADD_FILES, &CfrmSharedPrinter::OnAddFiles)
ON_BN_CLICKED(ID_REMOVE_FILES, &CfrmSharedPrinter::OnRemoveFiles)
ON_BN_CLICKED(ID_PRINT, &CfrmSharedPrinter::OnPrint)
ON_BN_CLICKED(ID_CANCEL, &CfrmSharedPrinter::OnCancelButton)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_FILES, &CfrmSharedPrinter::OnListSelChanged)
END_MESSAGE_MAP()

CfrmSharedPrinter::CfrmSharedPrinter(CAppEngine *engine, CUIScheme *scheme, CString *lastFolder)
    : m_pEngine(engine), m_pScheme(scheme), m_pLastFolder(lastFolder) {}

CfrmSharedPrinter::~CfrmSharedPrinter() {
  // After a normal close OnDestroy has already freed the rows, and this call returns at once
  // because the list has no window any more. The list object outlives its window and is deleted
  // here.
  deleteFileItems();
  delete m_pFiles;
}

BOOL CfrmSharedPrinter::create(const CUserInfo &owner) {
  // The owner is stored before the window exists, because OnPaint and OnPrint read these members
  // rather than the caller's object.
  m_strOwnerName = owner.m_strName;
  m_nOwner = owner.m_nUserId;
  return createOnDesktop(IDD);
}

CString CfrmSharedPrinter::text(UINT id) const {
  CString loaded;
  // A string that cannot be loaded leaves the result empty, so callers get empty text and no
  // error.
  loaded.LoadString(id);
  return loaded;
}

void CfrmSharedPrinter::DoDataExchange(CDataExchange *dx) {
  // CDialog::OnInitDialog triggers this exchange. Before that the four buttons have no window
  // handle, which is what layout and updateButtons test for.
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_ADD_FILES, m_addFiles);
  DDX_Control(dx, ID_REMOVE_FILES, m_removeFiles);
  DDX_Control(dx, ID_PRINT, m_print);
  DDX_Control(dx, ID_CANCEL, m_cancel);
}

int CfrmSharedPrinter::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  // The list is created in code, early enough for OnInitDialog to give it a font and images. Its 1
  // by 1 size is a placeholder until layout runs. If creation fails, the object stays in m_pFiles
  // for the destructor to delete.
  m_pFiles = new NEB_CListCtrl;
  if (!m_pFiles->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT, CRect(0, 0, 1, 1),
                        this, ID_FILES))
    return -1;
  // OnListSelChanged depends on this notification to keep the Remove button in step with the
  // selection.
  m_pFiles->enableSelChangeNotify(TRUE);
  return 0;
}

BOOL CfrmSharedPrinter::OnInitDialog() {
  // The base call must come first: it binds the button members that the font loop and layout use.
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
    if (HFONT font = m_pScheme->getFont(CUIScheme::FontNormal)) {
      SendMessage(WM_SETFONT, WPARAM(font), FALSE);
      for (CWnd *control : {static_cast<CWnd *>(&m_addFiles), static_cast<CWnd *>(&m_removeFiles),
                            static_cast<CWnd *>(&m_print), static_cast<CWnd *>(&m_cancel),
                            static_cast<CWnd *>(m_pFiles)})
        control->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    }
    m_pFiles->setImageList(&m_pScheme->getFileTypeImageList());
  }
  // Must be set before layout is called, since layout returns without doing anything while it is
  // false.
  m_bInitialised = true;
  layout();
  updateButtons();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

// ---- the files ----

// The printable check comes first, so a duplicate that is not printable is reported as such.
bool CfrmSharedPrinter::addFile(const CString &path) {
  // The result tells addFiles whether to go on, not whether the file was added. A duplicate or
  // unprintable file returns true, so the next one is tried; an empty path, a full list or a
  // failed insertion returns false and ends the batch.
  if (path.IsEmpty() || m_pFiles == nullptr)
    return false;
  // Returning false here also means the message appears once per batch. With room for two more and
  // five acceptable files given, two are added, the third brings up the message and the last two
  // are not tried.
  if (m_pFiles->getItemCount() >= MAX_FILES) {
    CString message = text(IDS_PS_MAX_ITEMS);
    message.Replace(TEXT("%1!d!"), CString(std::to_string(int(MAX_FILES)).c_str()));
    MessageBox(message, text(IDS_PS_MAX_ITEMS_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const bool printable = isPrintableFile(m_pEngine, this, path);
  const CString name = fileName(path);
  // Duplicates are judged by the shown name, not the path: once "/a/x.txt" is listed, "/b/x.txt"
  // is refused.
  const std::string key = static_cast<LPCTSTR>(name);
  if (m_names.count(key) != 0) {
    CString message = text(IDS_PS_DUPLICATE_NAME);
    message.Replace(TEXT("%1!s!"), name);
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return true;
  }
  if (!printable)
    return true;
  const int image = m_pScheme != nullptr ? m_pScheme->getFileIconIndex(path) : -1;
  const int row = m_pFiles->insertItemText(m_pFiles->getItemCount(), name, image);
  if (row == -1)
    return false;
  // The row shows only the name, so the full path travels as a heap CString in the item data,
  // owned by the row. The name enters m_names only after the insertion succeeded, so a failed row
  // does not block a later attempt.
  m_pFiles->setItemData(row, reinterpret_cast<DWORD_PTR>(new CString(path)));
  m_names.insert(key);
  return true;
}

void CfrmSharedPrinter::addFiles(const CStringArray &paths) {
  // Both the file dialog and dropped files come through here; the buttons are refreshed once,
  // after the whole batch, even if it stopped early.
  for (INT_PTR i = 0; i < paths.GetSize(); ++i)
    if (!addFile(paths[i]))
      break;
  updateButtons();
}

void CfrmSharedPrinter::getFilePaths(CStringArray &paths) const {
  paths.RemoveAll();
  if (m_pFiles != nullptr)
    listedPaths(*m_pFiles, paths);
}

void CfrmSharedPrinter::deleteFileItems() {
  // The paths are reachable only through the list's rows, so this has to run while the list window
  // still exists.
  if (m_pFiles == nullptr || m_pFiles->GetSafeHwnd() == nullptr)
    return;
  freeListedPaths(*m_pFiles);
  m_names.clear();
}

void CfrmSharedPrinter::updateButtons() {
  if (m_pFiles == nullptr || m_print.GetSafeHwnd() == nullptr)
    return;
  const int files = m_pFiles->getItemCount();
  // The enabled state is also a guard: OnPrint and OnAddFiles return when their button is
  // disabled, so these conditions decide whether the commands run at all.
  m_print.EnableWindow(files > 0);
  m_addFiles.EnableWindow(files < MAX_FILES);
  m_removeFiles.EnableWindow(m_pFiles->getSelectedCount() > 0);
}

void CfrmSharedPrinter::OnListSelChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

// "<application> Printable (*.a;*.b;)|*.a;*.b;|" and one "*.a(*.a)|*.a|" entry per type.
CString CfrmSharedPrinter::fileFilter(const CList<CString, LPCTSTR> &types, const CString &application) {
  CString filter;
  if (types.IsEmpty()) {
    filter.LoadString(IDS_PS_ALL_FILES_FILTER);
    return filter;
  }
  // For the types ".doc" and ".txt" this builds "*.doc;*.txt;". Replace fills every "%1!s!", so
  // the same text serves as label and as pattern; the loop below then adds "*.doc(*.doc)|*.doc|"
  // and its ".txt" counterpart, and the last "|" closes the list.
  CString all;
  for (POSITION at = types.GetHeadPosition(); at != nullptr;)
    all += TEXT("*") + const_cast<CList<CString, LPCTSTR> &>(types).GetNext(at) + TEXT(";");
  filter.LoadString(IDS_PS_PRINTABLE_FILTER);
  filter.Replace(TEXT("%1!s!"), all);
  filter.Replace(TEXT("%2!s!"), application);
  for (POSITION at = types.GetHeadPosition(); at != nullptr;) {
    const CString type = const_cast<CList<CString, LPCTSTR> &>(types).GetNext(at);
    filter += TEXT("*") + type + TEXT("(*") + type + TEXT(")|*") + type + TEXT("|");
  }
  return filter + TEXT("|");
}

void CfrmSharedPrinter::OnAddFiles() {
  if (!m_addFiles.IsWindowEnabled())
    return;
  CList<CString, LPCTSTR> types;
  if (m_pEngine != nullptr)
    m_pEngine->getPrintableFileTypes(types);
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                     fileFilter(types, CString(static_cast<const TCHAR *>(application))), this);
  // The dialog gets bare pointers to this buffer and to title, so both must live through DoModal.
  // The buffer is needed longer still, because GetNextPathName takes the chosen paths from it.
  std::vector<TCHAR> names(kNameBuffer, 0);
  const CString title = text(IDS_PS_DIALOG_TITLE);
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = kNameBuffer;
  dialog.m_ofn.lpstrTitle = title;
  if (m_pLastFolder != nullptr && !m_pLastFolder->IsEmpty())
    dialog.m_ofn.lpstrInitialDir = *m_pLastFolder;
  // Messages are still dispatched while the dialog is open, so this window may be gone when it
  // returns; the choice is then dropped.
  if (dialog.DoModal() != IDOK || !::IsWindow(m_hWnd))
    return;
  CStringArray paths;
  for (POSITION at = dialog.GetStartPosition(); at != nullptr;)
    paths.Add(dialog.GetNextPathName(at));
  if (m_pLastFolder != nullptr && paths.GetSize() > 0) {
    // The first path stands for the whole selection. "/home/a/b.txt" stores "/home/a" in the
    // caller's string, while "/b.txt", with its slash at 0, leaves the remembered folder
    // unchanged.
    const int slash = paths[0].ReverseFind(TEXT('/'));
    if (slash > 0)
      *m_pLastFolder = paths[0].Left(slash);
  }
  addFiles(paths);
}

// Folders are passed over without a word; the paths are read whole.
void CfrmSharedPrinter::onDropFiles(HDROP drop) {
  std::vector<std::u16string> dropped;
  // The names must be copied out before DragFinish, which releases the drop handle.
  shell::dropFiles(drop, dropped);
  DragFinish(drop);
  CStringArray paths;
  for (const std::u16string &path : dropped) {
    const CString local(win32::toUtf8(path).c_str());
    if (!isFolder(local))
      paths.Add(local);
  }
  addFiles(paths);
}

void CfrmSharedPrinter::OnRemoveFiles() {
  std::vector<int> rows;
  for (int row = m_pFiles->getNextItem(-1, NEB_LCIS_SELECTED); row != -1;
       row = m_pFiles->getNextItem(row, NEB_LCIS_SELECTED))
    rows.push_back(row);
  m_pFiles->deselectAllExcept(-1);
  for (int row : rows) {
    m_names.erase(std::string(static_cast<LPCTSTR>(m_pFiles->getItemText(row))));
    delete reinterpret_cast<CString *>(m_pFiles->getItemData(row));
    m_pFiles->setItemData(row, 0);
    m_pFiles->deleteItem(row);
  }
  m_pFiles->SetFocus();
  updateButtons();
}

// An owner still to be authenticated makes the engine drop the request and ask for the
// authentication: the window stays open with its files, to print once that is done.
void CfrmSharedPrinter::OnPrint() {
  if (!m_print.IsWindowEnabled())
    return;
  if (m_pEngine == nullptr) {
    DestroyWindow();
    return;
  }
  auto *action = new CUserAction;
  action->m_nType = 9;
  getFilePaths(action->m_files);
  CUserInfo owner;
  // The owner is rebuilt from the stored id and name, and getUserIcons is called before AddTail so
  // that the entry is complete when it joins the action.
  owner.m_nUserId = m_nOwner;
  owner.m_strName = m_strOwnerName;
  m_pEngine->getUserIcons(owner.m_nUserId, owner.m_nDeviceImage, owner.m_nStatusOverlayImage, owner.m_nThirdImage,
                          owner.m_nFourthImage, owner.m_nFlags);
  action->m_users.AddTail(owner);
  // Asked before the action runs, so the answer reflects the owner's state at the click. The
  // window is checked again afterwards because the call into the engine may have closed it.
  const bool waits = m_pEngine->isUserSecure(m_nOwner);
  m_pEngine->performUserAction(action);
  if (!waits && ::IsWindow(m_hWnd))
    DestroyWindow();
}

LRESULT CfrmSharedPrinter::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_DROPFILES has no entry in the message map, so it arrives here. Returning 0 keeps the base
  // class from handling a drop handle that is already released.
  if (message == WM_DROPFILES) {
    onDropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  return HUX_CTransferDialog::DefWindowProc(message, wParam, lParam);
}

// ---- closing ----

void CfrmSharedPrinter::OnCancelButton() { DestroyWindow(); }

void CfrmSharedPrinter::OnDestroy() {
  // The order matters: the paths are freed through the list, then the list window goes, and the
  // engine is told the position and size while this window still has a rectangle to read.
  deleteFileItems();
  if (m_pFiles != nullptr && m_pFiles->GetSafeHwnd() != nullptr)
    m_pFiles->DestroyWindow();
  if (m_pEngine != nullptr) {
    CRect window;
    GetWindowRect(&window);
    m_pEngine->closePrinterSharingWindow(m_hWnd, window.left, window.top, window.Width(), window.Height());
  }
  CDialog::OnDestroy();
}

// ---- size, layout and painting ----

void CfrmSharedPrinter::sizeLimits(POINT &minimum, POINT &maximum) const {
  minimum = POINT{kMinWidth, kMinHeight};
  maximum = POINT{kMaxWidth, kMaxHeight};
}

void CfrmSharedPrinter::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Size messages can arrive during creation, before the buttons are bound; OnInitDialog does the
  // first layout itself.
  if (m_bInitialised)
    layout();
}

void CfrmSharedPrinter::layout() {
  if (!m_bInitialised || m_pFiles == nullptr || m_cancel.GetSafeHwnd() == nullptr)
    return;
  CRect c;
  GetClientRect(&c);
  // Buttons are 75 wide, placed every 80 pixels from the right edge, which leaves gaps of 5. In a
  // client area 640 wide they start at 560, 480, 400 and 320.
  m_cancel.MoveWindow(c.right - 80, c.bottom - 28, 75, 23);
  m_print.MoveWindow(c.right - 160, c.bottom - 28, 75, 23);
  m_removeFiles.MoveWindow(c.right - 240, c.bottom - 28, 75, 23);
  m_addFiles.MoveWindow(c.right - 320, c.bottom - 28, 75, 23);
  // The top 40 pixels are left for the labels OnPaint draws. In a client area 300 high the list
  // runs from 40 to 267, 5 pixels above the buttons at 272.
  m_pFiles->MoveWindow(c.left + 5, c.top + 40, c.Width() - 10, c.bottom - 33 - (c.top + 40));
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// "Files" 2 pixels above the list and the owner's name, as it is, 5 pixels above that.
void CfrmSharedPrinter::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  // Without a scheme the device context keeps its own font, and the null oldFont then skips the
  // restore at the end.
  HGDIOBJ oldFont = m_pScheme != nullptr ? ::SelectObject(hdc, m_pScheme->getFont(CUIScheme::FontNormal)) : nullptr;
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  CString owner = text(IDS_PS_OWNER_LABEL);
  owner.Replace(TEXT("%1!s!"), m_strOwnerName);
  drawLabelAbove(m_hWnd, hdc, m_pFiles, text(IDS_PS_FILES_LABEL), owner);
  if (oldFont != nullptr)
    ::SelectObject(hdc, oldFont);
}
