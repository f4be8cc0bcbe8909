// The browser of one peer's shared folder.
#include "CfrmSharedFiles.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "CUserAction.h"
#include "GUI_DialogParts.h"
#include "GUI_Text.h"
#include "HUX_CMultiCtrl.h"
#include "NEB_CFileFolder.h"
#include "frmSharedFolders_Text.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_MMS_Types.h"
#include "win32_locale.h"
#include "win32_string.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {
// Selects this window's messages in the error handler's cumulative trace mask; `trace` both tests
// this bit and passes it on with the message.
constexpr unsigned int kSharingTrace = 0x400000;
// The Put button starts 240 from the right edge and the Up button ends 234 from the left, so a
// client area narrower than 474 would make them overlap. Check `layout` before lowering the
// minimum width.
constexpr int kMinWidth = 500, kMaxWidth = 700, kMinHeight = 250, kMaxHeight = 500;
// Indexed by the COLUMN_ values. The name and date entries are used again after a listing: one
// restores a column that `showText` resized, the other is the lower bound in `fitDateColumn`.
constexpr int kColumnWidths[CfrmSharedFiles::COLUMN_COUNT] = {120, 65, 120, 65};

// Leaves at once when the mask lacks this window's bit or no error handler is set. The text
// argument is already built by then, so keep costly formatting out of frequent calls.
void trace(const char *method, const CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & kSharingTrace) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(kSharingTrace, LUM_ETraceDirection_INFO, __FILE__, __LINE__,
                                         "CfrmSharedFiles", method, static_cast<LPCTSTR>(text));
}

// Node paths are map keys and must have one spelling, so they end in a backslash: "Docs" becomes
// "Docs\", "Docs\" stays as it is, and an empty path becomes "\".
CString withTrailingBackslash(const CString &path) {
  if (path.IsEmpty() || path[path.GetLength() - 1] != TEXT('\\'))
    return path + TEXT("\\");
  return path;
}

// The caller owns the returned icon and must destroy it. A failed call leaves the zeroed structure
// alone, so the result is null.
HICON shellFolderIcon(bool open) {
  SHFILEINFO info{};
  SHGetFileInfo(TEXT("/"), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0));
  return info.hIcon;
}

// The file exists on the peer, not here. SHGFI_USEFILEATTRIBUTES makes the shell judge by the name
// and the given attribute without opening anything; the result is an index into the system's small
// image list.
int shellFileImage(const CString &name) {
  SHFILEINFO info{};
  SHGetFileInfo(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return info.iIcon;
}

// The extension that picks a file's type icon, in lower case (ASCII, as the shell folds it);
// empty for a name without one.
std::basic_string<TCHAR> typeExtension(const CString &name) {
  // The last dot counts, so "a.tar.GZ" gives ".gz". With `dot <= 0` both "readme" and ".profile"
  // give an empty result, which `fileTypeImage` takes as a sign not to cache.
  const int dot = name.ReverseFind(TEXT('.'));
  if (dot <= 0)
    return {};
  std::basic_string<TCHAR> extension(static_cast<LPCTSTR>(name) + dot);
  for (TCHAR &c : extension)
    if (c >= TEXT('A') && c <= TEXT('Z'))
      c = TCHAR(c - TEXT('A') + TEXT('a'));
  return extension;
}

// Text for display in the user's locale. The buffers start zeroed, so a time the system refuses to
// format yields empty parts. The date column is sorted by `timeKey`, since this text does not
// order by time.
CString dateText(const SYSTEMTIME &time) {
  TCHAR date[128] = {}, hour[64] = {};
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 128);
  GetTimeFormat(LOCALE_USER_DEFAULT, 0, &time, nullptr, hour, 64);
  return CString(date) + TEXT(" ") + hour;
}

// Tuples compare from the first element on, so the fields run from the year down to the
// milliseconds. The day of the week is left out because the date already determines it.
auto timeKey(const SYSTEMTIME &t) {
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// Needs only `operator<`, which lets it serve integers, booleans and the tuples of `timeKey`
// alike, and avoids the overflow that subtracting two large sizes could cause.
template <class T> int compareValues(const T &a, const T &b) { return a < b ? -1 : b < a ? 1 : 0; }
} // namespace

// The tree tells the window while a drag is over it: the drag shows its target as the selection,
// which asks for no listing.
class CfrmSharedFiles::Tree : public HUX_CMultiCtrl {
public:
  Tree() : HUX_CMultiCtrl(0) {}
  bool dragging() const { return m_bDragging; }
  DROPEFFECT onDragEnter(COleDataObject *data, DWORD keyState, CPoint point) override {
    // Set before the base class runs, so that a selection it makes on entry already counts as part
    // of the drag in `OnTreeSelChanged`.
    m_bDragging = true;
    return HUX_CMultiCtrl::onDragEnter(data, keyState, point);
  }
  BOOL onDrop(COleDataObject *data, DROPEFFECT effect, CPoint point) override {
    // The flag is cleared only after the base class has finished: selection changes it makes while
    // handling the drop must still not request a listing. `onDragLeave` keeps the same order.
    const BOOL dropped = HUX_CMultiCtrl::onDrop(data, effect, point);
    m_bDragging = false;
    return dropped;
  }
  void onDragLeave() override {
    HUX_CMultiCtrl::onDragLeave();
    m_bDragging = false;
  }

private:
  bool m_bDragging = false;
};

// Buttons and menu items share their handlers, and a double click in the list reaches `OnGetFiles`
// too. Dropped files and the two registered messages are not mapped here; `DefWindowProc` picks
// them out.
BEGIN_MESSAGE_MAP(CfrmSharedFiles, HUX_CTransferDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_BN_CLICKED(ID_GET_FILES, &CfrmSharedFiles::OnGetFiles)
ON_BN_CLICKED(ID_PUT_FILES, &CfrmSharedFiles::OnPutFiles)
ON_BN_CLICKED(ID_CLOSE, &CfrmSharedFiles::OnCloseButton)
ON_BN_CLICKED(ID_REFRESH, &CfrmSharedFiles::OnRefresh)
ON_BN_CLICKED(ID_UP, &CfrmSharedFiles::OnUp)
ON_COMMAND(ID_MENU_REFRESH, &CfrmSharedFiles::OnRefresh)
ON_COMMAND(ID_MENU_GET_FILES, &CfrmSharedFiles::OnGetFiles)
ON_COMMAND(ID_MENU_PUT_FILES, &CfrmSharedFiles::OnPutFiles)
ON_COMMAND(ID_MENU_CLOSE, &CfrmSharedFiles::OnCloseButton)
ON_NOTIFY(NEB_MCN_SELCHANGED, ID_TREE, &CfrmSharedFiles::OnTreeSelChanged)
ON_NOTIFY(NEB_MCN_ITEMEXPANDED, ID_TREE, &CfrmSharedFiles::OnTreeExpanded)
ON_NOTIFY(LVN_ITEMCHANGED, ID_FILES, &CfrmSharedFiles::OnFilesChanged)
ON_NOTIFY(NM_DBLCLK, ID_FILES, &CfrmSharedFiles::OnFilesDoubleClick)
ON_NOTIFY(NM_SETFOCUS, ID_FILES, &CfrmSharedFiles::OnFilesFocus)
ON_NOTIFY(LVN_COLUMNCLICK, ID_FILES, &CfrmSharedFiles::OnColumnClick)
END_MESSAGE_MAP()

CfrmSharedFiles::CfrmSharedFiles(CUIScheme *scheme, CString *lastFolder)
    : m_pScheme(scheme), m_pLastFolder(lastFolder), m_pTree(new Tree), m_pFiles(new CListCtrl),
      m_uUserUpdate(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"))),
      m_uTreeDrop(HUX_CMultiCtrl::dropFilesMessage()) {
  m_menu.LoadMenu(IDR_MENU);
  // The image list must be filled before the window exists, because `OnCreate` hands it to the
  // tree.
  m_folderImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 5);
  // The order fixes the indices that `setNodeImage` uses: 0 for the closed folder, 1 for the open
  // one. The image list keeps its own copy of each icon, so the original is destroyed right after
  // it is added.
  for (bool open : {false, true})
    if (HICON icon = shellFolderIcon(open)) {
      m_folderImages.Add(icon);
      DestroyIcon(icon);
    }
  if (m_pScheme != nullptr)
    NEB_CCmdBar::setCommandIcon(ID_MENU_REFRESH, m_pScheme->getIcon(TEXT("refresh.ico"), 16));
}

CfrmSharedFiles::~CfrmSharedFiles() {
  delete m_pTree;
  delete m_pFiles;
}

BOOL CfrmSharedFiles::create(CAppEngine *engine, const CUserInfo &peer) {
  // The engine and the peer must be stored before the window is made: initialising the dialog
  // selects the root node, and that already sends the first request for this peer.
  m_pEngine = engine;
  m_strPeerName = peer.m_strName;
  m_uPeer = UINT(peer.m_nUserId);
  // the list view's and the progress bar's classes, in a program that made neither before
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  return createOnDesktop(IDD);
}

void CfrmSharedFiles::show(int command) { ShowWindow(command); }

HUX_CMultiCtrl *CfrmSharedFiles::folderTree() const { return m_pTree; }

// Binds the controls of the dialog template. Until this has run, the Get and Put buttons have no
// window handle, which `updateGetFiles` and `updatePutFiles` test for.
void CfrmSharedFiles::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_FILES, *m_pFiles);
  DDX_Control(dx, ID_PUT_FILES, m_putFiles);
  DDX_Control(dx, ID_GET_FILES, m_getFiles);
  DDX_Control(dx, ID_CLOSE, m_close);
}

CString CfrmSharedFiles::text(UINT id) const {
  CString loaded;
  loaded.LoadString(id);
  return loaded;
}

// The tree is not part of the dialog template and is made here, before the template's controls
// exist. Returning -1 makes the creation of the whole window fail.
int CfrmSharedFiles::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  // Gives the window a taskbar button of its own.
  ModifyStyleEx(0, WS_EX_APPWINDOW);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT;
  if (!m_pTree->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, ID_TREE))
    return -1;
  m_pTree->setImageList(&m_folderImages, 0);
  // Without these flags the tree would not report selection and expansion, the two events that
  // lead to a listing request.
  m_pTree->setNotifyFlags(NEB_MCNF_SELECTION | NEB_MCNF_EXPANSION);
  return 0;
}

// Builds the remaining controls, then their contents, and inserts the root last. Selecting the
// root starts the first listing, so the columns, images and buttons that an answer touches have to
// be in place by then.
BOOL CfrmSharedFiles::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.Create(IDD_PROGRESS, this);
  m_progress.ShowWindow(SW_HIDE);
  m_tips.Create(this, TTS_ALWAYSTIP);
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
  }
  m_commandBar.Create(WS_CHILD | WS_VISIBLE | 0x1, CRect(0, 0, 0, 0), this, ID_COMMAND_BAR, &m_menu);
  const DWORD iconStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON;
  m_refresh.Create(TEXT(""), iconStyle, CRect(0, 0, 24, 24), this, ID_REFRESH);
  m_up.Create(TEXT(""), iconStyle, CRect(0, 0, 24, 24), this, ID_UP);
  // The tab order of a dialog follows the Z-order of its children. These two calls put Refresh
  // directly after the file list and Up after Refresh, although both were created last.
  m_refresh.SetWindowPos(m_pFiles, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_up.SetWindowPos(&m_refresh, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (m_pScheme != nullptr) {
    m_refresh.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("refresh.ico"), 16)));
    m_up.SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(m_pScheme->getIcon(TEXT("folderup.ico"), 16)));
    if (HFONT font = m_pScheme->getFont(CUIScheme::FontNormal)) {
      SendMessage(WM_SETFONT, WPARAM(font), FALSE);
      for (CWnd *control : {static_cast<CWnd *>(&m_putFiles), static_cast<CWnd *>(&m_getFiles),
                            static_cast<CWnd *>(&m_close), static_cast<CWnd *>(&m_refresh), static_cast<CWnd *>(&m_up),
                            static_cast<CWnd *>(m_pFiles), static_cast<CWnd *>(m_pTree)})
        control->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    }
  }
  SHFILEINFO info{};
  // The handle returned is the system's shared image list, which this window must not destroy. The
  // same call yields the index of the folder image used for directory rows.
  m_hSystemImages = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfo(TEXT("/"), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  m_nSystemFolderImage = info.iIcon;
  setFileImages(true);
  const UINT headings[COLUMN_COUNT] = {IDS_SF_COLUMN_NAME, IDS_SF_COLUMN_SIZE, IDS_SF_COLUMN_DATE,
                                       IDS_SF_COLUMN_STATUS};
  for (int column = 0; column < COLUMN_COUNT; ++column)
    m_pFiles->InsertColumn(column, text(headings[column]), LVCFMT_LEFT, kColumnWidths[column]);
  // The list stays disabled until `onFolderContents` has entries to show.
  m_pFiles->EnableWindow(FALSE);
  // Registers the tree for OLE drops; it needs the tree's window, and `OnDestroy` revokes it
  // before that window goes.
  m_treeTarget.Register(m_pTree);
  updateGetFiles();
  updatePutFiles();
  // `layout` returns early while this is false, which holds off size messages that arrive before
  // the controls exist. It therefore has to be set before the call below.
  m_bInitialised = true;
  layout();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The root starts with an empty path, because the peer's folder name is not known yet;
  // `updateTreeForFolder` fills it in from the first listing that contains a folder.
  m_nRoot = insertNode(text(IDS_SF_ROOT), CString(), NODE_CONFIRMED, NEB_MCI_ROOT, NEB_MCI_LAST);
  m_nCurrent = m_nRoot;
  selectNode(m_nRoot);
  return TRUE;
}

// One replaceable time source shared by all windows of this class: assigning to the returned
// reference changes the time that `onFolderContents` shows for a listing.
std::function<void(SYSTEMTIME &)> &CfrmSharedFiles::clock() {
  static std::function<void(SYSTEMTIME &)> now = [](SYSTEMTIME &time) { GetLocalTime(&time); };
  return now;
}

bool CfrmSharedFiles::isAcceptableName(const CString &name) { return gui::isAcceptableEntryName(name); }

// ---- the folder tree ----

int CfrmSharedFiles::insertNode(const CString &name, const CString &path, ENodeState state, int parent, int after) {
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_TEXT | NEB_MCIF_KEYTEXT | NEB_MCIF_IMAGE | NEB_MCIF_DATA;
  info.text = name;
  info.keyText = path;
  info.image = info.selectedImage = 0;
  info.data = UINT(state);
  const int node = m_pTree->insertItem(info, parent, after);
  if (node != 0 && !path.IsEmpty())
    m_nodes[static_cast<LPCTSTR>(path)] = node;
  return node;
}

// The node goes with its subtree; their paths are forgotten first.
void CfrmSharedFiles::deleteNode(int node) {
  if (node == 0 || m_pTree->item(node) == nullptr)
    return;
  // The vector serves as a work queue: each node's children are appended while it is walked, so it
  // ends up holding the whole subtree. Indexing is needed because `push_back` may move the
  // elements.
  std::vector<int> gone{node};
  for (size_t i = 0; i < gone.size(); ++i)
    for (int child = m_pTree->getNextItem(2, gone[i]); child != 0; child = m_pTree->getNextItem(0, child))
      gone.push_back(child);
  for (int each : gone) {
    const CString path = nodePath(each);
    auto found = m_nodes.find(static_cast<LPCTSTR>(path));
    // The entry is erased only if it still refers to this node; another node may have been
    // registered under the same path.
    if (found != m_nodes.end() && found->second == each)
      m_nodes.erase(found);
    // The current node must always exist in the tree, so losing it falls back to the root, which
    // callers never pass in for deletion.
    if (each == m_nCurrent)
      m_nCurrent = m_nRoot;
  }
  m_pTree->deleteItem(node);
}

CString CfrmSharedFiles::nodePath(int node) const {
  const _MC_ITEM *item = node != 0 ? m_pTree->item(node) : nullptr;
  return item != nullptr ? item->keyText : CString();
}

// Expects the stored spelling with its trailing backslash. Returns 0 for an unknown path, a value
// the other tree methods treat as no node.
int CfrmSharedFiles::findNode(const CString &path) const {
  auto found = m_nodes.find(static_cast<LPCTSTR>(path));
  return found != m_nodes.end() ? found->second : 0;
}

void CfrmSharedFiles::setNodeState(int node, ENodeState state) {
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_DATA;
  info.data = UINT(state);
  m_pTree->setItem(node, info);
}

CfrmSharedFiles::ENodeState CfrmSharedFiles::nodeState(int node) const {
  return ENodeState(m_pTree->getItemData(node));
}

void CfrmSharedFiles::setNodeImage(int node, bool open) {
  if (m_pTree->item(node) == nullptr)
    return;
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_IMAGE;
  info.image = info.selectedImage = open ? 1 : 0;
  m_pTree->setItem(node, info);
}

// A folder entry E of the listing of F: its node (path F + E + '\') is confirmed or made.
void CfrmSharedFiles::updateTreeForFolder(const CString &folder, const CFileAttributes &entry) {
  const CString parentPath = withTrailingBackslash(folder);
  const CString childPath = parentPath + entry.m_strName + TEXT("\\");
  int parent = findNode(parentPath);
  const int child = findNode(childPath);
  if (parent == 0) {
    // The first listing names the root's folder. Any other folder that has no node is not
    // shown in the tree: renaming the root after it would send later requests elsewhere.
    if (child != 0 || !nodePath(m_nRoot).IsEmpty())
      return;
    NEB_MCItemInfo info;
    info.mask = NEB_MCIF_KEYTEXT;
    info.keyText = parentPath;
    m_pTree->setItem(m_nRoot, info);
    m_nodes[static_cast<LPCTSTR>(parentPath)] = m_nRoot;
    parent = m_nRoot;
  }
  // The node survived from an earlier listing. Confirming it instead of making it anew keeps its
  // subtree and its expansion.
  if (child != 0) {
    setNodeState(child, NODE_CONFIRMED);
    return;
  }
  // A first child that is not confirmed is a placeholder or a leftover, and the new node takes its
  // place. With children A and B, both unconfirmed, a listing of B and C confirms B, then deletes
  // A and puts C first. If A is listed later, it is simply made again.
  int after = NEB_MCI_LAST;
  const int first = m_pTree->getNextItem(2, parent);
  if (first != 0 && nodeState(first) != NODE_CONFIRMED) {
    deleteNode(first);
    after = NEB_MCI_FIRST;
  }
  const int made = insertNode(entry.m_strName, childPath, NODE_CONFIRMED, parent, after);
  // An empty child makes the folder expandable before its contents are known. Expanding it
  // requests the listing whose answer replaces the placeholder.
  if (made != 0 && entry.m_bHasSubFolder)
    insertNode(CString(), CString(), NODE_PLACEHOLDER, made, NEB_MCI_LAST);
}

void CfrmSharedFiles::deleteUnconfirmedNodes() {
  // The nodes are collected first because deleting during the walk would invalidate the node it
  // continues from. If one stale node lies below another, it is already gone at its turn and
  // `deleteNode` returns.
  std::vector<int> stale;
  for (int node = m_pTree->getNextItem(4, 0); node != 0; node = m_pTree->getNextItem(6, node))
    if (nodeState(node) == NODE_UNCONFIRMED)
      stale.push_back(node);
  for (int node : stale)
    deleteNode(node);
}

// The one place that asks the engine for a listing. It makes the node the current folder, moves
// the open-folder image to it and marks its children; the rows change only when the answer reaches
// `onFolderContents`.
void CfrmSharedFiles::requestListing(int node) {
  if (node == 0 || m_pTree->item(node) == nullptr || nodeState(node) == NODE_PLACEHOLDER)
    return;
  if (m_nCurrent != 0 && m_nCurrent != node)
    setNodeImage(m_nCurrent, false);
  m_nCurrent = node;
  setNodeImage(node, true);
  // The answer confirms the children it names, and those still marked afterwards are removed. A
  // placeholder is marked as well, so it disappears even when the folder turns out to have no
  // subfolders.
  for (int child = m_pTree->getNextItem(2, node); child != 0; child = m_pTree->getNextItem(0, child))
    setNodeState(child, NODE_UNCONFIRMED);
  // Has to follow the change of `m_nCurrent`, because the Up button depends on whether the current
  // node has a parent.
  updateGetFiles();
  if (m_pEngine != nullptr)
    m_pEngine->getSharedFileList(m_uPeer, nodePath(node), 0);
}

// Selecting a node asks for its listing (through the tree's notification); one selected already
// is asked for again.
void CfrmSharedFiles::selectNode(int node) {
  const _MC_ITEM *item = node != 0 ? m_pTree->item(node) : nullptr;
  if (item == nullptr)
    return;
  if (item->state & NEB_MCIS_SELECTED) {
    requestListing(node);
    return;
  }
  NEB_MCItemInfo info;
  // Only the state is written; the request follows from the selection notification, so it is not
  // sent here as well.
  info.mask = NEB_MCIF_STATE;
  info.stateMask = info.state = NEB_MCIS_SELECTED;
  m_pTree->setItem(node, info);
}

void CfrmSharedFiles::OnTreeSelChanged(NMHDR *header, LRESULT *result) {
  *result = 0;
  const auto *change = reinterpret_cast<NEB_NMMCSELCHANGED *>(header);
  // Three cases send nothing: the node losing the selection, changes this code makes itself under
  // `m_bQuietTree`, and the drop target highlighted during a drag.
  if (change->selected && !m_bQuietTree && !m_pTree->dragging())
    requestListing(change->item);
}

void CfrmSharedFiles::OnTreeExpanded(NMHDR *header, LRESULT *result) {
  *result = 0;
  // Expanding a node makes it the current folder, whether or not it is the selected one.
  if (!m_bQuietTree)
    requestListing(reinterpret_cast<NEB_NMMCEXPAND *>(header)->item);
}

CString CfrmSharedFiles::currentPath() const {
  const CString path = nodePath(m_nCurrent);
  // Before the root has been given a path, the current folder is "\". Otherwise the result ends in
  // one backslash, so a file name can be appended directly.
  return path.IsEmpty() ? CString(TEXT("\\")) : withTrailingBackslash(path);
}

// ---- answers of the peer ----

void CfrmSharedFiles::onFolderContents(const CString &folder,
                                       const CList<CFileAttributes, const CFileAttributes &> &entries,
                                       BYTE writeable) {
  if (m_bProgressShown)
    static_cast<CProgressCtrl *>(m_progress.GetDlgItem(ID_PROGRESS_BAR))->SetPos(100);
  // The tree and the list stop redrawing while they are rebuilt; both are released near the end,
  // and an early return in between would leave them frozen.
  m_pTree->lockUpdate(TRUE);
  m_pFiles->SendMessage(WM_SETREDRAW, FALSE);
  SYSTEMTIME now{};
  clock()(now);
  TCHAR shown[64] = {};
  GetTimeFormat(LOCALE_USER_DEFAULT, 0, &now, nullptr, shown, 64);
  m_strListingTime = shown;
  // The icon cache lasts for one listing, so a changed file association shows after a refresh.
  m_typeImages.clear();
  deleteRows();
  // `showText` may have detached the image list for its single text row, so it is attached again
  // before rows with icons are added.
  setFileImages(true);
  m_bQuietTree = true;
  for (POSITION at = entries.GetHeadPosition(); at != nullptr;) {
    const CFileAttributes &entry = const_cast<CList<CFileAttributes, const CFileAttributes &> &>(entries).GetNext(at);
    // Names become part of node keys and request paths, so a refused one gets neither a node nor a
    // row, while the rest of the listing is still shown.
    if (!isAcceptableName(entry.m_strName)) {
      trace("onFolderContents", TEXT("an entry name that is not one path component is left out"));
      continue;
    }
    if (entry.m_bIsDir)
      updateTreeForFolder(folder, entry);
    addRow(entry);
  }
  // Each listing starts sorted by name in ascending order, whatever column was chosen for the
  // previous one.
  m_nSortColumn = COLUMN_NAME;
  m_bAscending = true;
  sortRows();
  // Must come after the loop, when every folder still present has been confirmed. With children A
  // and B and an answer naming only A, B is removed here.
  deleteUnconfirmedNodes();
  m_bQuietTree = false;
  if (m_pFiles->GetItemCount() > 0) {
    m_pFiles->SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_NAME, kColumnWidths[COLUMN_NAME]);
    fitDateColumn();
    m_pFiles->EnableWindow(TRUE);
    m_pTree->EnableWindow(TRUE);
  } else {
    // The tree stays enabled for an empty folder, so the user can move on to another one.
    showText(IDS_SF_NO_FILES, true);
  }
  m_bWriteable = writeable != 0;
  updateGetFiles();
  updatePutFiles();
  m_pTree->lockUpdate(FALSE);
  m_pFiles->SendMessage(WM_SETREDRAW, TRUE);
  Invalidate();
  showProgress(false);
}

void CfrmSharedFiles::onListProgress(LPARAM progress) {
  // The first report shows the progress window and disables the browser; later ones only move the
  // bar. Each answer that ends a listing must therefore call `showProgress(false)`, or the browser
  // would stay disabled.
  if (!m_bProgressShown) {
    CString message = text(IDS_SF_RETRIEVING);
    message.Replace(TEXT("%1!s!"), m_strPeerName);
    m_progress.SetDlgItemText(ID_PROGRESS_TEXT, message);
    auto *bar = static_cast<CProgressCtrl *>(m_progress.GetDlgItem(ID_PROGRESS_BAR));
    bar->SetRange32(0, 100);
    m_progress.CenterWindow(this);
    m_progress.ShowWindow(SW_SHOW);
    EnableWindow(FALSE);
    m_bProgressShown = true;
  }
  static_cast<CProgressCtrl *>(m_progress.GetDlgItem(ID_PROGRESS_BAR))->SetPos(int(progress));
}

void CfrmSharedFiles::showProgress(bool shown) {
  // This method only ever hides: a call with true does nothing, since `onListProgress` does the
  // showing. Repeated calls are harmless because of the flag.
  if (shown || !m_bProgressShown)
    return;
  m_progress.ShowWindow(SW_HIDE);
  EnableWindow(TRUE);
  m_bProgressShown = false;
}

void CfrmSharedFiles::onFolderMissing(const CString &folder) {
  showProgress(false);
  // A missing top folder means there is nothing to browse, so the text replaces the list and the
  // tree is disabled. Any other missing folder loses its node and the browser returns to the root.
  if (folder.IsEmpty() || folder == TEXT("\\")) {
    showText(IDS_SF_NO_SHARED_FILES, false);
    return;
  }
  const int node = findNode(withTrailingBackslash(folder));
  // An unknown folder yields node 0, which `deleteNode` ignores. The root itself is kept, since
  // the current node falls back to it.
  if (node != m_nRoot)
    deleteNode(node);
  MessageBox(text(IDS_SF_FOLDER_GONE), text(IDS_SF_FOLDER_GONE_CAPTION), MB_OK | MB_ICONEXCLAMATION);
  if (::IsWindow(m_hWnd))
    selectNode(m_nRoot);
}

void CfrmSharedFiles::onNoPermission() {
  showProgress(false);
  // Stays set until the user presses Refresh and keeps Put disabled meanwhile, whatever the peer's
  // status.
  m_bNoPermission = true;
  updatePutFiles();
  showText(IDS_SF_NO_PERMISSION, false);
}

void CfrmSharedFiles::onListReset() { showProgress(false); }

void CfrmSharedFiles::onUserOffline() {
  showProgress(false);
  if (m_bOfflineShown)
    return;
  updatePutFiles();
  showText(IDS_SF_USER_OFFLINE, false);
  // Keeps repeated offline updates from rebuilding the text row; `onUserUpdate` also reads it to
  // notice that the peer has come back.
  m_bOfflineShown = true;
}

// ---- the file list ----

void CfrmSharedFiles::setFileImages(bool shown) {
  m_pFiles->SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(shown ? m_hSystemImages : nullptr));
}

// The record keeps the raw values for sorting and for requests, while the list shows text. Sizes
// have to compare as numbers: as text, "10" would come before "9".
void CfrmSharedFiles::addRow(const CFileAttributes &entry) {
  auto *row = new Row;
  row->isFile = entry.m_bIsDir ? 0 : 1;
  row->size = entry.m_uSize;
  row->time = entry.m_lastAccess;
  row->name = entry.m_strName;
  row->status = entry.m_strStatus;
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = m_pFiles->GetItemCount();
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(entry.m_strName));
  item.iImage = entry.m_bIsDir ? m_nSystemFolderImage : fileTypeImage(entry.m_strName);
  item.lParam = reinterpret_cast<LPARAM>(row);
  // Once inserted, the item holds the only pointer to the record and `deleteRows` frees it. If the
  // insertion fails, it is freed here.
  const int at = int(m_pFiles->SendMessage(LVM_INSERTITEM, 0, LPARAM(&item)));
  if (at < 0) {
    delete row;
    return;
  }
  m_pFiles->SetItemText(at, COLUMN_SIZE, CString(std::to_string(entry.m_uSize).c_str()));
  m_pFiles->SetItemText(at, COLUMN_DATE, dateText(entry.m_lastAccess));
  m_pFiles->SetItemText(at, COLUMN_STATUS, entry.m_strStatus);
}

// The shell is asked once per extension in a listing: its answer depends on the extension
// alone, and asking it reads the registry, which a listing of thousands of files felt.
int CfrmSharedFiles::fileTypeImage(const CString &name) {
  std::basic_string<TCHAR> extension = typeExtension(name);
  if (extension.empty())
    return shellFileImage(name);
  auto known = m_typeImages.find(extension);
  if (known != m_typeImages.end())
    return known->second;
  const int image = shellFileImage(name);
  m_typeImages.emplace(std::move(extension), image);
  return image;
}

// Null for a row that cannot be read and also for the text row of `showText`, which carries no
// record. Callers must check for it.
CfrmSharedFiles::Row *CfrmSharedFiles::rowAt(int row) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return m_pFiles->SendMessage(LVM_GETITEM, 0, LPARAM(&item)) ? reinterpret_cast<Row *>(item.lParam) : nullptr;
}

// The list control does not free the records, so they are deleted while its items can still be
// asked for them.
void CfrmSharedFiles::deleteRows() {
  const int count = m_pFiles->GetItemCount();
  for (int row = 0; row < count; ++row)
    delete rowAt(row);
  m_pFiles->DeleteAllItems();
}

void CfrmSharedFiles::sortRows() {
  const int count = m_pFiles->GetItemCount();
  // Numbers the rows in their present order so that ties keep it. If A, B and C have sizes 5, 3
  // and 5, sorting by size gives B, A, C, because A was number 0 and C number 2.
  for (int row = 0; row < count; ++row)
    if (Row *record = rowAt(row))
      record->number = row;
  // The control passes the two items' stored pointers to `compareRows`, with this window as the
  // third argument.
  m_pFiles->SendMessage(LVM_SORTITEMS, WPARAM(this), reinterpret_cast<LPARAM>(&CfrmSharedFiles::compareRows));
}

// Folders before files, then by the column's value; a descending order reverses all of it.
int CfrmSharedFiles::compareRows(LPARAM left, LPARAM right, LPARAM window) {
  const auto *self = reinterpret_cast<const CfrmSharedFiles *>(window);
  const auto *a = reinterpret_cast<const Row *>(left), *b = reinterpret_cast<const Row *>(right);
  if (a == nullptr || b == nullptr)
    return compareValues(a != nullptr, b != nullptr);
  int order = compareValues(a->isFile, b->isFile);
  if (order == 0) {
    switch (self->m_nSortColumn) {
    case COLUMN_SIZE: order = compareValues(a->size, b->size); break;
    case COLUMN_DATE: order = compareValues(timeKey(a->time), timeKey(b->time)); break;
    case COLUMN_STATUS: order = a->status.CompareNoCase(b->status); break;
    default: order = a->name.CompareNoCase(b->name); break;
    }
  }
  // The row number settles ties, so two different rows never compare equal. Negating the result
  // below also reverses tied rows and puts files before folders in descending order.
  if (order == 0)
    order = compareValues(a->number, b->number);
  return self->m_bAscending ? order : -order;
}

void CfrmSharedFiles::OnColumnClick(NMHDR *header, LRESULT *result) {
  *result = 0;
  const int column = reinterpret_cast<NMLISTVIEW *>(header)->iSubItem;
  if (column < 0 || column >= COLUMN_COUNT)
    return;
  // A second click on the same column flips the direction; another column starts ascending.
  if (column == m_nSortColumn) {
    m_bAscending = !m_bAscending;
  } else {
    m_nSortColumn = column;
    m_bAscending = true;
  }
  sortRows();
}

// The dates with their times are wider than the column in most locales: it grows to the
// widest of them, and never below its own width.
void CfrmSharedFiles::fitDateColumn() {
  m_pFiles->SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_DATE, LVSCW_AUTOSIZE_USEHEADER);
  // A measured width of 96 is raised to 120, while one of 150 is kept.
  if (int(m_pFiles->SendMessage(LVM_GETCOLUMNWIDTH, COLUMN_DATE)) < kColumnWidths[COLUMN_DATE])
    m_pFiles->SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_DATE, kColumnWidths[COLUMN_DATE]);
}

void CfrmSharedFiles::setNameColumnWidth(const CString &shown) {
  CClientDC dc(m_pFiles);
  HGDIOBJ old = nullptr;
  // A new device context starts with the system font, so the list's own font must be selected for
  // the measurement to match what is drawn. The old one is put back before the context is
  // released.
  if (HFONT font = reinterpret_cast<HFONT>(m_pFiles->SendMessage(WM_GETFONT)))
    old = ::SelectObject(dc.GetSafeHdc(), font);
  SIZE extent{};
  ::GetTextExtentPoint32(dc.GetSafeHdc(), shown, shown.GetLength(), &extent);
  if (old != nullptr)
    ::SelectObject(dc.GetSafeHdc(), old);
  m_pFiles->SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_NAME, extent.cx + 12);
}

// The list holds one text row instead of entries; with the tree disabled too, the browser
// waits for the peer or Refresh.
void CfrmSharedFiles::showText(UINT textId, bool treeEnabled) {
  const CString shown = text(textId);
  // The records of the old rows have to be freed before the text row goes in. That row has no
  // record, so `updateGetFiles` counts it neither as a file nor as a folder.
  deleteRows();
  setFileImages(false);
  m_pFiles->InsertItem(0, shown);
  setNameColumnWidth(shown);
  m_pFiles->EnableWindow(FALSE);
  m_pTree->EnableWindow(treeEnabled);
  if (treeEnabled)
    return;
  m_up.EnableWindow(FALSE);
  m_getFiles.EnableWindow(FALSE);
  setMenuItem(ID_MENU_GET_FILES, false);
}

void CfrmSharedFiles::OnFilesChanged(NMHDR *header, LRESULT *result) {
  *result = 0;
  if (reinterpret_cast<NMLISTVIEW *>(header)->uChanged & LVIF_STATE)
    updateGetFiles();
}

void CfrmSharedFiles::OnFilesDoubleClick(NMHDR *, LRESULT *result) {
  *result = 0;
  OnGetFiles();
}

void CfrmSharedFiles::OnFilesFocus(NMHDR *, LRESULT *result) {
  *result = 0;
  // When the list gets the focus with nothing selected or focused, the top visible row receives
  // the focus mark, which gives the arrow keys a starting point without selecting anything.
  if (m_pFiles->GetItemCount() == 0 ||
      m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED) != -1 ||
      m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED) != -1)
    return;
  LVITEM item{};
  item.stateMask = item.state = LVIS_FOCUSED;
  m_pFiles->SendMessage(LVM_SETITEMSTATE, m_pFiles->SendMessage(LVM_GETTOPINDEX), LPARAM(&item));
}

// ---- commands ----

void CfrmSharedFiles::setMenuItem(UINT command, bool enabled, const CString *label) {
  // The label comes first: `ModifyMenu` replaces the item's flags and would undo a greyed state
  // set before it.
  if (label != nullptr)
    m_menu.ModifyMenu(command, MF_BYCOMMAND | MF_STRING, command, *label);
  m_menu.EnableMenuItem(command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  if (m_commandBar.GetSafeHwnd() != nullptr)
    m_commandBar.updateMenu();
}

void CfrmSharedFiles::updateGetFiles() {
  if (m_getFiles.GetSafeHwnd() == nullptr)
    return;
  int files = 0, folders = 0;
  for (int row = int(m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row != -1;
       row = int(m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)))
    if (const Row *record = rowAt(row))
      ++(record->isFile ? files : folders);
  // Three files enable Get, a single folder turns the button into Open, and two folders or a
  // mixture disable it. The button, the menu item and `m_bOpenFolderMode` change together, so
  // `OnGetFiles` does what the label says.
  const bool getFiles = files > 0 && folders == 0, openFolder = folders == 1 && files == 0;
  m_bOpenFolderMode = openFolder;
  m_getFiles.SetWindowText(text(openFolder ? IDS_SF_OPEN_FOLDER : IDS_SF_GET_FILES));
  m_getFiles.EnableWindow(getFiles || openFolder);
  const CString label = text(openFolder ? IDS_SF_OPEN_FOLDER_ITEM : IDS_SF_GET_FILES_ITEM);
  setMenuItem(ID_MENU_GET_FILES, getFiles || openFolder, &label);
  m_up.EnableWindow(m_nCurrent != 0 && m_pTree->getNextItem(3, m_nCurrent) != 0);
}

void CfrmSharedFiles::updatePutFiles() {
  bool can = false;
  if (m_pEngine != nullptr) {
    LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
    if (!m_pEngine->getUserStatus(int(m_uPeer), status))
      status = LUM_MMS_EUserStatus_OFFLINE;
    // Put requires all of these at once: the peer is idle or online, shares files, reported the
    // listed folder as writeable, and has not denied permission. A status the engine cannot supply
    // counts as offline.
    can = (status == LUM_MMS_EUserStatus_IDLE || status == LUM_MMS_EUserStatus_ONLINE) &&
          m_pEngine->isUserSharingFiles(int(m_uPeer)) && m_bWriteable && !m_bNoPermission;
  }
  if (m_putFiles.GetSafeHwnd() != nullptr)
    m_putFiles.EnableWindow(can);
  setMenuItem(ID_MENU_PUT_FILES, can);
}

void CfrmSharedFiles::OnGetFiles() {
  // A double click arrives whatever is selected, so the button's state decides for every way in.
  if (!m_getFiles.IsWindowEnabled())
    return;
  if (m_bOpenFolderMode)
    openSelectedFolder();
  else
    getSelectedFiles();
}

void CfrmSharedFiles::openSelectedFolder() {
  const int row = int(m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  const Row *record = row != -1 ? rowAt(row) : nullptr;
  if (record == nullptr || record->isFile)
    return;
  // Expanding the current node would report back and request its listing again. The flag
  // suppresses that; it is cleared before `selectNode`, whose notification has to get through.
  m_bQuietTree = true;
  m_pTree->expand(m_nCurrent, 0);
  m_bQuietTree = false;
  for (int child = m_pTree->getNextItem(2, m_nCurrent); child != 0; child = m_pTree->getNextItem(0, child)) {
    const _MC_ITEM *item = m_pTree->item(child);
    if (item != nullptr && nodeState(child) != NODE_PLACEHOLDER && item->text == record->name) {
      selectNode(child);
      m_pTree->SetFocus();
      return;
    }
  }
}

// The selected files of the current folder, fetched when both folders on this side can take
// them: the temporary one twice the largest, the receive folder all of them.
void CfrmSharedFiles::getSelectedFiles() {
  const CString folder = currentPath();
  CList<CString, LPCTSTR> paths;
  unsigned long long total = 0, largest = 0;
  for (int row = int(m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); row != -1;
       row = int(m_pFiles->SendMessage(LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) {
    const Row *record = rowAt(row);
    if (record == nullptr || !record->isFile)
      continue;
    paths.AddTail(folder + record->name);
    total += record->size;
    largest = std::max(largest, record->size);
  }
  if (paths.IsEmpty() || m_pEngine == nullptr)
    return;
  bool enoughTemp = false, enoughReceived = false;
  CString tempFolder, receiveFolder;
  // With files of 10, 30 and 5 bytes the temporary folder needs 60 and the receive folder 45. The
  // request goes out only if both have room; otherwise nothing is fetched, not even the files that
  // would fit.
  m_pEngine->checkFreeDiskSpace(2 * largest, total, enoughTemp, tempFolder, enoughReceived, receiveFolder);
  if (enoughTemp && enoughReceived) {
    m_pEngine->getSharedFiles(m_uPeer, paths);
    return;
  }
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  MessageBox(text(IDS_SF_NO_DISK_SPACE), static_cast<const TCHAR *>(application), MB_OK | MB_ICONEXCLAMATION);
}

void CfrmSharedFiles::OnPutFiles() {
  if (!m_putFiles.IsWindowEnabled())
    return;
  NEB_CFileFolder chooser(nullptr, nullptr,
                          OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                          text(IDS_SF_PUT_FILTER), this);
  if (m_pLastFolder != nullptr)
    chooser.setInitialFolder(*m_pLastFolder);
  if (chooser.DoModal() != IDOK || !::IsWindow(m_hWnd))
    return;
  if (m_pLastFolder != nullptr)
    *m_pLastFolder = chooser.getFolderPath();
  CStringArray paths;
  chooser.getSelectedFiles(paths);
  putPaths(paths, currentPath());
}

// Files and folders go to the peer's folder as a shared-folder put; nothing while the peer
// cannot take them.
void CfrmSharedFiles::putPaths(const CStringArray &paths, const CString &destination) {
  if (paths.GetSize() == 0 || m_pEngine == nullptr)
    return;
  CUserInfo peer;
  peer.m_nUserId = int(m_uPeer);
  m_pEngine->getUserIcons(peer.m_nUserId, peer.m_nDeviceImage, peer.m_nStatusOverlayImage, peer.m_nThirdImage,
                          peer.m_nFourthImage, peer.m_nFlags);
  peer.m_strName = m_pEngine->getUserDisplayName(peer.m_nUserId);
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  // The status is read afresh because it can change while a file dialog is open or a drag is under
  // way. An unknown status stops the put as well.
  if (!m_pEngine->getUserStatus(peer.m_nUserId, status) || status == LUM_MMS_EUserStatus_DND ||
      status == LUM_MMS_EUserStatus_OFFLINE || status == LUM_MMS_EUserStatus_AWAY)
    return;
  auto *action = new CUserAction;
  action->m_nType = 8;
  action->m_users.AddTail(peer);
  action->m_files.Copy(paths);
  action->m_strText = destination;
  m_pEngine->performUserAction(action);
}

// The paths are read whole, however long: a path cut short names another file.
void CfrmSharedFiles::onDropFiles(HDROP drop) {
  std::vector<std::u16string> dropped;
  shell::dropFiles(drop, dropped);
  // The drop handle is released only after its paths have been copied out; it must not be used
  // afterwards.
  DragFinish(drop);
  CStringArray paths;
  for (const std::u16string &path : dropped)
    paths.Add(CString(win32::toUtf8(path).c_str()));
  putPaths(paths, currentPath());
}

void CfrmSharedFiles::onTreeDrop(WPARAM wParam) {
  const auto *record = reinterpret_cast<const _MC_DROPFILES *>(wParam);
  if (record == nullptr || record->targets.GetSize() == 0)
    return;
  // Only the first target of the drop is used. A node without a path, such as a placeholder or the
  // root before it is named, takes no files.
  const CString path = nodePath(int(record->targets[0]));
  if (!path.IsEmpty())
    putPaths(record->files, withTrailingBackslash(path));
}

void CfrmSharedFiles::OnRefresh() {
  // Gives the peer a new chance to answer: a permission refused earlier no longer holds Put back
  // once the next listing arrives.
  m_bNoPermission = false;
  requestListing(m_nCurrent);
}

void CfrmSharedFiles::OnUp() {
  const int parent = m_nCurrent != 0 ? m_pTree->getNextItem(3, m_nCurrent) : 0;
  if (parent != 0)
    selectNode(parent);
}

// ---- the peer's state ----

void CfrmSharedFiles::onUserUpdate(const LUM_MMS_TUserInfo *info) {
  // The message reports on users in general, so updates about anyone but this window's peer are
  // dropped.
  if (info == nullptr || info->nId != m_uPeer)
    return;
  if (info->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    onUserOffline();
  } else if (m_bOfflineShown) {
    if (m_pEngine != nullptr && m_pEngine->isSecurityInstalled() && m_pEngine->isUserSecure(int(m_uPeer))) {
      showText(IDS_SF_NOT_SECURE, false);
    } else {
      // The flag is cleared and the controls are enabled before the current folder is requested
      // again, since the rows shown before the peer went offline are gone.
      m_bOfflineShown = false;
      m_pTree->EnableWindow(TRUE);
      m_pFiles->EnableWindow(TRUE);
      updatePutFiles();
      requestListing(m_nCurrent);
    }
  }
  if (info->bEnableSharedFiles == 1) {
    // Sharing is tracked apart from the online state. When it is switched on again, browsing
    // restarts at the root instead of the folder last shown.
    if (m_bSharingDisabledShown) {
      m_bSharingDisabledShown = false;
      m_pTree->EnableWindow(TRUE);
      m_pFiles->EnableWindow(TRUE);
      updatePutFiles();
      selectNode(m_nRoot);
    }
  } else if (!m_bSharingDisabledShown) {
    updatePutFiles();
    showText(IDS_SF_SHARING_DISABLED, false);
    m_bSharingDisabledShown = true;
  }
  showProgress(false);
  updatePutFiles();
}

LRESULT CfrmSharedFiles::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DROPFILES) {
    onDropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  // Registered messages get their numbers at run time, so they are compared here. A failed
  // registration gives 0, which is also the number of WM_NULL; the test for 0 keeps the two apart.
  if (message != 0 && message == m_uUserUpdate) {
    onUserUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam));
    return 0;
  }
  if (message != 0 && message == m_uTreeDrop) {
    onTreeDrop(wParam);
    return 0;
  }
  return HUX_CTransferDialog::DefWindowProc(message, wParam, lParam);
}

BOOL CfrmSharedFiles::PreTranslateMessage(MSG *msg) {
  if (m_tips.GetSafeHwnd() != nullptr)
    m_tips.SendMessage(TTM_RELAYEVENT, 0, LPARAM(msg));
  return CDialog::PreTranslateMessage(msg);
}

// ---- closing ----

void CfrmSharedFiles::OnCloseButton() { DestroyWindow(); }

void CfrmSharedFiles::OnDestroy() {
  // Teardown runs while the child windows still exist: the drop target is revoked before the tree
  // is destroyed, and the rows are freed while the list can still return their records.
  showProgress(false);
  if (m_progress.GetSafeHwnd() != nullptr)
    m_progress.DestroyWindow();
  m_treeTarget.Revoke();
  for (CWnd *child : {static_cast<CWnd *>(&m_refresh), static_cast<CWnd *>(&m_up), static_cast<CWnd *>(m_pTree),
                      static_cast<CWnd *>(&m_commandBar)})
    if (child->GetSafeHwnd() != nullptr)
      child->DestroyWindow();
  deleteRows();
  m_nodes.clear();
  if (m_pEngine != nullptr) {
    CRect window;
    // The position is read and passed on while the window handle is still valid; the base class is
    // called last.
    GetWindowRect(&window);
    m_pEngine->closeSharedFilesWindow(m_hWnd, m_uPeer, window.left, window.top, window.Width(), window.Height());
  }
  CDialog::OnDestroy();
}

// ---- size, layout and painting ----

void CfrmSharedFiles::sizeLimits(POINT &minimum, POINT &maximum) const {
  minimum = POINT{kMinWidth, kMinHeight};
  maximum = POINT{kMaxWidth, kMaxHeight};
}

void CfrmSharedFiles::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bInitialised)
    layout();
}

void CfrmSharedFiles::layout() {
  if (!m_bInitialised || m_close.GetSafeHwnd() == nullptr)
    return;
  // In a client area of 600 by 400 with a bar 24 high, the tree and the list run from 64 to 361,
  // the list is 385 wide, and the buttons start at 366. The 40 above the tree and list hold the
  // labels drawn in `OnPaint`.
  CRect c;
  GetClientRect(&c);
  const int bar = m_commandBar.getBarSize().cy;
  m_commandBar.MoveWindow(c.left, c.top, c.Width(), bar);
  m_close.MoveWindow(c.right - 80, c.bottom - 34, 75, 24);
  m_getFiles.MoveWindow(c.right - 160, c.bottom - 34, 75, 24);
  m_putFiles.MoveWindow(c.right - 240, c.bottom - 34, 75, 24);
  m_refresh.MoveWindow(c.left + 5, c.bottom - 34, 24, 24);
  m_up.MoveWindow(c.left + 210, c.bottom - 34, 24, 24);
  const int top = c.top + bar + 40, bottom = c.bottom - 39;
  m_pTree->MoveWindow(c.left + 5, top, 200, bottom - top);
  m_pFiles->MoveWindow(c.left + 210, top, c.right - 5 - (c.left + 210), bottom - top);
  registerTips();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CfrmSharedFiles::registerTips() {
  if (m_tips.GetSafeHwnd() == nullptr)
    return;
  const std::pair<CWnd *, UINT> tools[] = {{&m_refresh, IDS_SF_REFRESH_TIP}, {&m_up, IDS_SF_UP_TIP}};
  for (const auto &tool : tools) {
    const CString tip = text(tool.second);
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(tool.first->GetSafeHwnd());
    info.lpszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(tip));
    // `layout` calls this on every resize. Deleting the tool before adding it keeps one entry per
    // button; on the first run there is nothing to delete.
    m_tips.SendMessage(TTM_DELTOOL, 0, LPARAM(&info));
    m_tips.SendMessage(TTM_ADDTOOL, 0, LPARAM(&info));
  }
}

// A line under the command bar and two labels above each of the tree and the list; the peer's
// name is drawn as it is.
void CfrmSharedFiles::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  HGDIOBJ oldFont = m_pScheme != nullptr ? ::SelectObject(hdc, m_pScheme->getFont(CUIScheme::FontNormal)) : nullptr;
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  CRect client;
  GetClientRect(&client);
  // Painting can happen before the command bar has a window, in which case the line is drawn at
  // the top edge.
  const int bar = m_commandBar.GetSafeHwnd() != nullptr ? m_commandBar.getBarSize().cy : 0;
  RECT line{client.left, client.top + bar, client.right, client.top + bar + 2};
  ::FillRect(hdc, &line, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  CString user = text(IDS_SF_USER_LABEL), time = text(IDS_SF_TIME_LABEL);
  // The placeholder is replaced as plain text, not through a formatting call, so percent signs in
  // the peer's name are not interpreted.
  user.Replace(TEXT("%1!s!"), m_strPeerName);
  time.Replace(TEXT("%1!s!"), m_strListingTime);
  drawLabelAbove(m_hWnd, hdc, m_pTree, text(IDS_SF_TREE_LABEL), user);
  drawLabelAbove(m_hWnd, hdc, m_pFiles, text(IDS_SF_LIST_LABEL), time);
  if (oldFont != nullptr)
    ::SelectObject(hdc, oldFont);
}
