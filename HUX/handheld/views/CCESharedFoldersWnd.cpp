// The shared-folders pane: the peer, the listings and their answers, the selection rules, Open
// and Get with the free-space check and the file limit, Put through the file dialog, Up and the
// details tip.
#include "CCESharedFoldersWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEEventRecords.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "GUI_Text.h"
#include "LUM_CError.h"
#include "NEB_CFileDialog.h"
#include "NEB_CertificateText.h"
#include "shellapi.h"

#include <memory>

namespace {

// Shows one folder of a peer's shared files and turns the selection into requests for the frame.
// showPeer, Open, Up and Refresh ask the transfer service for a listing; the answer arrives later
// as a message, and onListing fills the list and sets the buttons. Each list item owns a heap copy
// of its entry, which the selection, path and details code reads through the item data. Get and
// Put leave their result in members, post the frame a reply with the button's id and then forget
// the peer.
const UINT kFoldersCloseId = 1018;
const UINT kFoldersUserId = 1040;
const UINT kFoldersListId = 1001;
const UINT kFoldersDetailsId = 1044;
const UINT kFoldersRefreshId = 1041;
const UINT kFoldersUpId = 1043;
const UINT kFoldersPutId = 1182;
const UINT kFoldersGetId = 1042;
const UINT kFoldersTipId = 1045;
const UINT kFoldersSelected = 1;
const int kFoldersTitleBand = 20;
const int kFoldersTitleIcon = 14;
const COLORREF kFoldersBody = RGB(134, 248, 7);
const COLORREF kFoldersBand = RGB(128, 128, 128);
const TCHAR kFoldersBackslash = TEXT('\\');

// Without a global error handler the note is dropped; the caller leaves the entry out either way.
void traceFolderEntryDropped(const TCHAR *text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->trace(0x20, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__, TEXT("CCESharedFoldersWnd"),
                                           TEXT("onListing"), text);
}

// The empty test comes first, since the index would otherwise be -1.
bool folderEndsWithBackslash(const CString &text) { return !text.IsEmpty() && text[text.GetLength() - 1] == kFoldersBackslash; }

// The system's small icon for a folder or for a file of that name (which need not exist here).
int folderEntryIcon(const CString &name, bool folder) {
  SHFILEINFO info{};
  // Folders all ask with the same path, so the peer's folder name has no part in the icon. For a
  // file the extension decides, because SHGFI_USEFILEATTRIBUTES keeps the shell from looking for
  // it on disk.
  const CString path = folder ? CString(TEXT("\\")) : name;
  SHGetFileInfo(path, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return info.iIcon;
}

// The peer's name as given: the entry field is 1025 units, perhaps without its terminator.
CString folderEntryName(const LUM_FTS_TFileShareInfo &entry) {
  int length = 0;
  while (length < LUM_FTS_NAME_CHARS && entry.wszFileName[length] != 0) ++length;
  return CString(entry.wszFileName, length);
}

// The file dialog of Put: OK reads "&Put".
CFileDialogLabels putDialogLabels() {
  // Starts from the built-in set, so a label not replaced below still has a text.
  CFileDialogLabels labels = CFileDialogLabels::builtIn(false);
  labels.m_strFolder = LoadedString(IDS_CE_LOOK_IN);
  labels.m_strName = LoadedString(IDS_CE_FILE_NAME);
  labels.m_strType = LoadedString(IDS_CE_FILE_TYPE);
  labels.m_strOpen = LoadedString(IDS_CE_FILE_PUT);
  labels.m_strOpenFolder = LoadedString(IDS_CE_FOLDER_OPEN);
  labels.m_strSave = LoadedString(IDS_CE_FILE_SAVE);
  labels.m_strCancel = LoadedString(IDS_CE_FILE_CANCEL);
  labels.m_strReplace = LoadedString(IDS_CE_FILE_REPLACE);
  labels.m_strNotFound = LoadedString(IDS_CE_FILE_NOT_FOUND);
  labels.m_strInvalidCaption = LoadedString(IDS_CE_INVALID_CHARACTERS_CAPTION);
  labels.m_strInvalidText = LoadedString(IDS_CE_INVALID_CHARACTERS);
  return labels;
}

} // namespace

// Only plain window messages are mapped. Button clicks come through OnCommand, list notices
// through OnNotify, and the frame's messages and the control colours through WindowProc.
BEGIN_MESSAGE_MAP(CCESharedFoldersWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCESharedFoldersWnd::CCESharedFoldersWnd() {
  m_brBody.CreateSolidBrush(kFoldersBody);
  m_brGrey.CreateSolidBrush(kFoldersBand);
}

CCESharedFoldersWnd::~CCESharedFoldersWnd() {
  // The window has to go while this class is still whole: by the time the CWnd destructor runs,
  // OnDestroy of this class is no longer reached and the entry copies would leak.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCESharedFoldersWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  // WS_POPUP is taken out because it cannot be combined with WS_CHILD. WS_CLIPCHILDREN keeps the
  // pane's own painting off its controls.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCESharedFoldersWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The controls come first, as layout does nothing until the Get button has a window.
  createControls();
  layout();
  return 0;
}

void CCESharedFoldersWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnClose.Create(TEXT(""), child | 0x10, none, this, kFoldersCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnUser.Create(LoadedString(IDS_CE_FOLDERS_USER), child | WS_BORDER, none, this, kFoldersUserId);
  m_list.Create(0, child | WS_BORDER | NEB_LCS_MULTISELECT | NEB_LCS_TOGGLESELECT, none, this, kFoldersListId);
  // folderEntryIcon returns indexes into the system image list, so the items can only be drawn
  // from that one.
  m_list.setImageList(context.m_pSystemImageList.get());
  m_list.enableBasicNotify(TRUE);
  m_list.enableSelChangeNotify(TRUE);
  // Details, Up, Put and Get start disabled: updateButtons, updateUp and showListing enable them
  // once there is something to act on.
  m_btnDetails.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kFoldersDetailsId);
  m_btnDetails.setIcons(12, 12, IDI_CE_VIEW, IDI_CE_VIEW);
  m_btnRefresh.Create(TEXT(""), child | WS_BORDER, none, this, kFoldersRefreshId);
  m_btnRefresh.setIcons(12, 12, IDI_CE_REFRESH, IDI_CE_REFRESH);
  m_btnUp.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kFoldersUpId);
  m_btnUp.setIcons(12, 12, IDI_CE_FOLDER_UP, IDI_CE_FOLDER_UP);
  m_tips.add(m_btnDetails, IDS_CE_TIP_DETAILS);
  m_tips.add(m_btnRefresh, IDS_CE_TIP_REFRESH);
  m_tips.add(m_btnUp, IDS_CE_TIP_UP_ONE_FOLDER);
  m_btnPut.Create(LoadedString(IDS_CE_FOLDERS_PUT), child | WS_BORDER | WS_DISABLED, none, this, kFoldersPutId);
  m_btnGet.Create(LoadedString(IDS_CE_FOLDERS_GET), child | WS_BORDER | WS_DISABLED, none, this, kFoldersGetId);
  m_tip.Create(0, WS_POPUP, this, kFoldersTipId);
  m_tip.setFont(context.m_hFontText);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnUser), static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_btnPut),
                        static_cast<CWnd *>(&m_btnGet)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCESharedFoldersWnd::OnDestroy() {
  // Must come before the list is destroyed, since the entry copies can be reached only through its
  // items.
  emptyList();
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_btnUser), static_cast<CWnd *>(&m_list),
                        static_cast<CWnd *>(&m_btnDetails), static_cast<CWnd *>(&m_btnRefresh),
                        static_cast<CWnd *>(&m_btnUp), static_cast<CWnd *>(&m_btnPut), static_cast<CWnd *>(&m_btnGet),
                        static_cast<CWnd *>(&m_tip)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- the peer and the state

void CCESharedFoldersWnd::openForUsers(const CDWordArray &users) {
  m_hUser = 0;
  m_aSelectedFiles.RemoveAll();
  m_aPutFiles.RemoveAll();
  m_strDestination.Empty();
  // The pane shows one peer: the first of the array, or none when the array is empty.
  showPeer(users.GetSize() > 0 ? unsigned(users[0]) : NoPeer);
}

// The peer's root, asked for once: updateState asks when browsing has just become possible.
void CCESharedFoldersWnd::showPeer(unsigned int hPeer) {
  m_hPeer = hPeer;
  m_strFolder.Empty();
  // Read before updateState changes it. Going from one online peer to another, it is true,
  // updateState sees no change and the request is made below. Coming from no peer it is false,
  // updateState asks, and a second request is avoided.
  const bool was = m_bCanBrowse;
  updateState();
  if (was) requestListing();
}

void CCESharedFoldersWnd::readPeer() {
  // Cleared first, so that without a peer nothing of the previous one is left for the painting
  // code.
  m_peerInfo = LUM_MMS_TUserInfo{};
  m_peerItem = _LC_ITEMINFO{};
  if (m_hPeer == NoPeer) return;
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  // A failed lookup may have filled part of the record, so it is cleared again before the id is
  // put in.
  if (!directory.getUserInfo(m_hPeer, &m_peerInfo)) m_peerInfo = LUM_MMS_TUserInfo{};
  m_peerInfo.nId = m_hPeer;
  directory.fillListItem(m_peerInfo, m_peerItem, FALSE);
}

// Browsing needs a peer that is not offline; when it has just become possible the listing is
// asked for.
void CCESharedFoldersWnd::updateState() {
  readPeer();
  // Kept to tell a change from a repeat: a further notice about a peer who can already be browsed
  // must not throw away the listing and the selection.
  const bool was = m_bCanBrowse;
  m_bCanBrowse = m_hPeer != NoPeer && m_peerInfo.eStatus != LUM_MMS_EUserStatus_OFFLINE;
  if (!m_bCanBrowse) {
    // Locked, so that emptying the list and clearing its text show as one change.
    m_list.lockUpdate(TRUE);
    emptyList();
    setEmptyText(CString());
    m_list.lockUpdate(FALSE);
    // updateButtons does not touch Put, which only showListing enables, so it has to be switched
    // off here.
    m_btnPut.EnableWindow(FALSE);
  }
  m_list.EnableWindow(m_bCanBrowse);
  m_btnRefresh.EnableWindow(m_bCanBrowse);
  updateButtons();
  updateUp();
  Invalidate(FALSE);
  // Comes last, after the controls have their new state, because requestListing changes some of
  // them again.
  if (m_bCanBrowse && !was) requestListing();
}

// -- listings

void CCESharedFoldersWnd::requestListing() {
  if (!m_bCanBrowse || m_hPeer == NoPeer) return;
  setEmptyText(LoadedString(IDS_CE_FOLDERS_AWAITING));
  emptyList();
  if (m_pFTS != nullptr) {
    // GetBuffer hands out a writable pointer, so the call gets a local copy and m_strFolder cannot
    // be altered through it. An empty folder goes as null.
    CString folder = m_strFolder;
    m_pFTS->getSharedFileList(m_hPeer, folder.IsEmpty() ? nullptr : reinterpret_cast<LPWSTR>(folder.GetBuffer()), 0);
  }
  updateButtons();
  updateUp();
  // Whether the folder can be written to is known only from the answer, so Put stays off until
  // then.
  m_btnPut.EnableWindow(FALSE);
}

// Every record ends here: a listing of another peer, or one that arrives while the pane shows no
// peer, is only freed.
void CCESharedFoldersWnd::onListing(CEFtsSharedFileListRecord *record) {
  // Ownership is taken before any test, so each return below frees the record.
  std::unique_ptr<CEFtsSharedFileListRecord> owned(record);
  if (record == nullptr || m_hPeer == NoPeer || record->hUID != m_hPeer || !m_bCanBrowse) return;
  m_list.lockUpdate(TRUE);
  showListing(*record);
  m_list.lockUpdate(FALSE);
  Invalidate(FALSE);
  updateButtons();
  updateUp();
}

void CCESharedFoldersWnd::showListing(const CEFtsSharedFileListRecord &record) {
  if (record.eFileShareStatus == LUM_FTS_EFileShareStatus_USER_OFFLINE) {
    // The peer left before it answered: Refresh asks for the same folder again.
    setEmptyText(LoadedString(IDS_CE_FOLDERS_OFFLINE));
    emptyList();
    return;
  }
  if (record.eFileShareStatus != LUM_FTS_EFileShareStatus_FOLDER_OK) {
    const bool denied = record.eFileShareStatus == LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
    setEmptyText(LoadedString(denied ? IDS_CE_FOLDERS_NO_PERMISSION : IDS_CE_FOLDERS_GONE));
    // A refused or vanished folder is forgotten, so Refresh then asks with no folder. The offline
    // case above keeps the folder.
    m_strFolder.Empty();
    emptyList();
    return;
  }
  // Taken from the record, not from the request, so the path shown always belongs to the entries
  // shown.
  m_strFolder = CString(record.pSharedFolderPath.get());
  emptyList();
  // The smaller of the two counts, with a negative one taken as 0: 5 entries with nSize 3 give 3,
  // 3 entries with nSize 9 give 3, and nSize -1 gives none.
  const size_t count = std::min(record.fileShareInfo.size(), size_t(std::max(record.nSize, 0)));
  for (size_t at = 0; at < count; ++at) insertEntry(record.fileShareInfo[at]);
  // Replaces the awaiting text, so an empty folder does not look like one still loading.
  setEmptyText(LoadedString(IDS_CE_FOLDERS_NO_FILES));
  m_bWritable = record.bIsWriteable != 0;
  // Stricter than browsing: a peer in some other status that is not offline can still be listed,
  // but not given files.
  const bool reachable =
      m_peerInfo.eStatus == LUM_MMS_EUserStatus_ONLINE || m_peerInfo.eStatus == LUM_MMS_EUserStatus_IDLE;
  m_btnPut.EnableWindow(m_bWritable && reachable);
}

// A name that is not one path component could make a get or a put name another folder: such an
// entry is left out.
void CCESharedFoldersWnd::insertEntry(const LUM_FTS_TFileShareInfo &entry) {
  const CString name = folderEntryName(entry);
  if (!gui::isAcceptableEntryName(name)) {
    traceFolderEntryDropped(TEXT("an entry name that is not one path component is left out"));
    return;
  }
  // The item outlives the record, which onListing frees on return, so it needs its own copy.
  // Zeroing the last unit makes sure the copied name ends.
  auto copy = std::make_unique<LUM_FTS_TFileShareInfo>(entry);
  copy->wszFileName[LUM_FTS_NAME_CHARS - 1] = 0;
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_DATA;
  item.text = name;
  item.image = folderEntryIcon(name, entry.isDir != 0);
  item.data = reinterpret_cast<DWORD_PTR>(copy.get());
  // The item owns the copy only if the insert worked; otherwise the unique_ptr frees it. From then
  // on emptyList is what deletes it.
  if (m_list.insertItem(m_list.getItemCount(), item) >= 0) copy.release();
}

void CCESharedFoldersWnd::emptyList() {
  // The pointers are collected first and freed only after the items are gone. A notice sent by the
  // list while it deletes can then never lead entryAt to freed memory.
  std::vector<LUM_FTS_TFileShareInfo *> copies;
  for (int index = m_list.getNextItem(-1, UINT(-1)); index >= 0; index = m_list.getNextItem(index, UINT(-1)))
    copies.push_back(reinterpret_cast<LUM_FTS_TFileShareInfo *>(m_list.getItemData(index)));
  m_list.deleteAllItems();
  for (LUM_FTS_TFileShareInfo *copy : copies) delete copy;
  m_bFolderSelected = false;
}

void CCESharedFoldersWnd::setEmptyText(const CString &text) {
  m_strEmptyText = text;
  m_list.setEmptyText(text);
}

const LUM_FTS_TFileShareInfo *CCESharedFoldersWnd::entryAt(int index) const {
  // The entry belongs to the item: the pointer ends with the next emptyList, and so with any
  // requestListing.
  return reinterpret_cast<const LUM_FTS_TFileShareInfo *>(m_list.getItemData(index));
}

bool CCESharedFoldersWnd::isFolderItem(int index) const {
  const LUM_FTS_TFileShareInfo *entry = entryAt(index);
  return entry != nullptr && entry->isDir != 0;
}

void CCESharedFoldersWnd::selectedItems(CUIntArray &out) const {
  out.RemoveAll();
  for (int index = m_list.getNextItem(-1, kFoldersSelected); index >= 0; index = m_list.getNextItem(index, kFoldersSelected))
    out.Add(UINT(index));
}

// -- selection rules and the buttons

// A tapped folder stands alone; a tapped file lets go of the selected folders.
void CCESharedFoldersWnd::onItemTapped(int index) {
  // A negative index names no item, so the selection stays as it is.
  if (index < 0) return;
  const bool folder = isFolderItem(index);
  CUIntArray selected;
  // Collected before the loop, because setItemState changes the very selection being walked.
  selectedItems(selected);
  for (INT_PTR at = 0; at < selected.GetSize(); ++at) {
    const int other = int(selected[at]);
    // With folder 2 selected, tapping file 4 lets go of 2; tapping file 5 then keeps 4, as neither
    // is a folder; tapping folder 2 again drops both files. The tapped item itself is left to the
    // list.
    if (other != index && (folder || isFolderItem(other))) m_list.setItemState(other, NEB_LCIS_SELECTED, 0);
  }
}

void CCESharedFoldersWnd::updateButtons() {
  CUIntArray selected;
  selectedItems(selected);
  int folders = 0;
  for (INT_PTR at = 0; at < selected.GetSize(); ++at) folders += isFolderItem(int(selected[at])) ? 1 : 0;
  const bool oneFolder = selected.GetSize() == 1 && folders == 1;
  if (oneFolder != m_bFolderSelected || m_btnGet.displayText().IsEmpty()) {
    m_bFolderSelected = oneFolder;
    m_btnGet.SetWindowText(LoadedString(oneFolder ? IDS_CE_FOLDERS_OPEN : IDS_CE_FOLDERS_GET));
  }
  m_btnGet.EnableWindow(selected.GetSize() > 0);
  // The tip describes a single file, so a folder or a second selected item turns Details off.
  // OnDetails tests the same again.
  m_btnDetails.EnableWindow(selected.GetSize() == 1 && folders == 0);
}

void CCESharedFoldersWnd::updateUp() { m_btnUp.EnableWindow(m_bCanBrowse && !parentFolder().IsEmpty()); }

// The folder without its trailing backslash, cut after the backslash before the last name:
// "\Docs\" gives "\"; a folder with no backslash left gives nothing.
CString CCESharedFoldersWnd::parentFolder() const {
  CString folder = m_strFolder;
  // For the root "\" nothing is left after this cut, ReverseFind gives -1 and the result is empty,
  // which is how updateUp and OnUp know there is no way up.
  if (folderEndsWithBackslash(folder)) folder = folder.Left(folder.GetLength() - 1);
  const int last = folder.ReverseFind(kFoldersBackslash);
  return last < 0 ? CString() : folder.Left(last + 1);
}

CString CCESharedFoldersWnd::remotePath(const CString &name) const {
  // Both "\Docs\" and "\Docs" with "a.txt" give "\Docs\a.txt", with no doubled backslash.
  return folderEndsWithBackslash(m_strFolder) ? m_strFolder + name : m_strFolder + kFoldersBackslash + name;
}

// -- commands

void CCESharedFoldersWnd::OnGet() {
  CUIntArray selected;
  selectedItems(selected);
  if (selected.GetSize() == 1 && isFolderItem(int(selected[0]))) {
    // The path is built before requestListing, which deletes the entry it is read from. The
    // closing backslash marks the result as a folder, the form parentFolder cuts back.
    m_strFolder = remotePath(folderEntryName(*entryAt(int(selected[0])))) + kFoldersBackslash;
    requestListing();
    return;
  }
  if (selected.GetSize() > 0 && m_pFTS != nullptr) getFiles();
}

// The sizes are summed in 64 bits: a 32-bit sum of large files could pass the check.
void CCESharedFoldersWnd::getFiles() {
  CUIntArray selected;
  selectedItems(selected);
  unsigned long long wanted = 0;
  for (INT_PTR at = 0; at < selected.GetSize(); ++at)
    if (!isFolderItem(int(selected[at]))) wanted += entryAt(int(selected[at]))->lFileSize;
  if (wanted > freeBytes()) {
    // Too little room ends the get with the peer, listing and selection untouched, so a smaller
    // selection can be tried at once.
    if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(WM_FTS_GETFILESNOSPACE, 0, 0);
    return;
  }
  // Copied because forgetPeer clears m_hPeer, while the frame handles the posted reply only later.
  m_hUser = m_hPeer;
  m_aSelectedFiles.RemoveAll();
  // A get has no remote destination; one kept from an earlier put must not go along with it.
  m_strDestination.Empty();
  CStringArray leftOut;
  const int limit = CCEUIContext::instance().m_nMaxFiles;
  for (INT_PTR at = 0; at < selected.GetSize(); ++at) {
    if (isFolderItem(int(selected[at]))) continue;
    const CString path = remotePath(folderEntryName(*entryAt(int(selected[at]))));
    // The limit fills in the order of the selection: with a limit of 10 and 12 files, the first 10
    // are requested and the last 2 are reported.
    if (m_aSelectedFiles.GetSize() < limit) m_aSelectedFiles.Add(path);
    else leftOut.Add(path);
  }
  // The order matters: the frame deals with the left-out names during this call, and only then is
  // the reply posted that makes it pick up the files.
  sendLeftOut(leftOut, TRUE);
  postReply(kFoldersGetId);
  forgetPeer();
}

// Free storage where received files go; a folder that cannot be asked does not stop a get.
unsigned long long CCESharedFoldersWnd::freeBytes() const {
  short folder[MAX_PATH] = {};
  // The largest 64-bit value is returned, so the caller's test for too little room can never be
  // true.
  if (m_pFTS == nullptr || FAILED(m_pFTS->getReceiveFolder(MAX_PATH, folder))) return ~0ull;
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(folder), &available, nullptr, nullptr)) return ~0ull;
  return available.QuadPart;
}

void CCESharedFoldersWnd::OnPut() {
  if (m_pFTS == nullptr) return;
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeOpen;
  request.m_bMultiple = TRUE;
  request.m_strFilter = LoadedString(IDS_CE_ALL_FILES_FILTER);
  request.m_strTitle = LoadedString(IDS_CE_PUT_FILES_TITLE);
  NEB_CFileDialog dialog(request, GetParent());
  dialog.setLabels(putDialogLabels());
  // Cancelling changes nothing: the members of an earlier request, the peer and the listing stay.
  if (dialog.DoModal() != IDOK || dialog.getFileCount() == 0) return;
  m_hUser = m_hPeer;
  m_aPutFiles.RemoveAll();
  // The files go to the folder shown; it is copied here because forgetPeer empties m_strFolder.
  m_strDestination = m_strFolder;
  CStringArray leftOut;
  const int limit = CCEUIContext::instance().m_nMaxFiles;
  for (int at = 0; at < dialog.getFileCount(); ++at) {
    if (m_aPutFiles.GetSize() < limit) m_aPutFiles.Add(dialog.getPathName(at));
    else leftOut.Add(dialog.getFileName(at));
  }
  sendLeftOut(leftOut, FALSE);
  postReply(kFoldersPutId);
  forgetPeer();
}

// The frame shows the left-out names while the pane waits: the array lives for the call.
void CCESharedFoldersWnd::sendLeftOut(CStringArray &leftOut, BOOL getting) {
  if (leftOut.GetSize() == 0 || m_pFrame == nullptr || !::IsWindow(m_pFrame->m_hWnd)) return;
  m_pFrame->SendMessage(WM_FTS_MAXIMUMFILES, WPARAM(&leftOut), getting ? 1 : 0);
}

void CCESharedFoldersWnd::OnUp() {
  const CString parent = parentFolder();
  // At the root there is nothing to do; going on with an empty folder would only ask for another
  // listing.
  if (parent.IsEmpty()) return;
  m_strFolder = parent;
  requestListing();
}

void CCESharedFoldersWnd::OnDetails() {
  CUIntArray selected;
  selectedItems(selected);
  if (selected.GetSize() != 1 || isFolderItem(int(selected[0]))) return;
  const LUM_FTS_TFileShareInfo &entry = *entryAt(int(selected[0]));
  const CString name = folderEntryName(entry);
  SYSTEMTIME local = entry.sLastAccessTime;
  const CString when = FormatDateTime(local);
  // Date and time are split at the first blank: "3/14/2005 1:59 PM" has it at 9, giving
  // "3/14/2005" and "1:59 PM". With no blank Find gives -1, so the date is empty and Mid(0) puts
  // the whole text in the time's place.
  const int blank = when.Find(TEXT(' '));
  CString size;
  // Thousands of bytes, rounded down: 2500 shows 2 and 999 shows 0.
  size.Format(TEXT("%u"), unsigned(entry.lFileSize / 1000));
  CString &text = m_strDetails;
  text.Format(LoadedString(IDS_CE_FOLDERS_DETAILS), static_cast<LPCTSTR>(peerMarkupText(name)),
              static_cast<LPCTSTR>(size), static_cast<LPCTSTR>(when.Left(std::max(blank, 0))),
              static_cast<LPCTSTR>(when.Mid(blank + 1)));
  SHFILEINFO info{};
  SHGetFileInfo(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON);
  m_tip.setContent(text, info.hIcon, CSize(16, 16));
  CRect button;
  // The tip is a popup window, so it is placed in screen coordinates, which GetWindowRect gives.
  m_btnDetails.GetWindowRect(&button);
  m_tip.showAt(TRUE, CPoint(button.left, button.top));
}

void CCESharedFoldersWnd::OnChooseUser() {
  CCEUserChooserDlg chooser(GetParent());
  chooser.setPrompt(LoadedString(IDS_CE_FOLDERS_CHOOSE_USER));
  CDWordArray present;
  // The peer already shown is not offered again.
  if (m_hPeer != NoPeer) present.Add(m_hPeer);
  chooser.setExcludedUsers(present);
  // An offline user could be chosen but not browsed, as updateState would refuse the listing.
  const LUM_MMS_EUserStatus offline[] = {LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(offline, 1);
  chooser.setNeedFolderSharing(TRUE);
  chooser.setMode(0);
  chooser.setExcludeUnauthenticated(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  // OK without a choice keeps the present peer; of several only the first is used.
  if (chosen.users().empty()) return;
  showPeer(chosen.users().front().hUser);
}

void CCESharedFoldersWnd::OnClose() {
  // The pane does not hide itself; it only tells the frame.
  postReply(kFoldersCloseId);
  forgetPeer();
}

void CCESharedFoldersWnd::forgetPeer() {
  // The list and m_bCanBrowse stay as they are. A listing that arrives now is dropped because
  // there is no peer, and the next showPeer still asks for its own, since it looks at the old
  // m_bCanBrowse.
  m_hPeer = NoPeer;
  m_strFolder.Empty();
}

void CCESharedFoldersWnd::postReply(UINT id) {
  // The button's id in wParam tells the frame whether Close, Put or Get was pressed.
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(WM_SHAREDFILEDIALOGREPLY, id, 0);
}

BOOL CCESharedFoldersWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Controls pass their window in lParam; zero means a menu or an accelerator, which is not
  // handled here.
  if (lParam == 0) return CWnd::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  case kFoldersCloseId: OnClose(); break;
  case kFoldersUserId: OnChooseUser(); break;
  case kFoldersRefreshId: requestListing(); break;
  case kFoldersUpId: OnUp(); break;
  case kFoldersDetailsId: OnDetails(); break;
  case kFoldersPutId: OnPut(); break;
  case kFoldersGetId: OnGet(); break;
  default: return CWnd::OnCommand(wParam, lParam);
  }
  return TRUE;
}

BOOL CCESharedFoldersWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->idFrom != kFoldersListId) return CWnd::OnNotify(wParam, lParam, result);
  // The rules run on the changing notice, the buttons on the changed one, so updateButtons counts
  // the selection after onItemTapped has thinned it.
  if (header->code == NEB_LCN_SELCHANGING) onItemTapped(reinterpret_cast<const NEB_NMLCITEM *>(lParam)->item);
  else if (header->code == NEB_LCN_SELCHANGED) updateButtons();
  *result = 0;
  return TRUE;
}

LRESULT CCESharedFoldersWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FTS_SHAREDFILE_LIST) {
    // The message hands the record over: onListing frees it even when it does not show it.
    onListing(reinterpret_cast<CEFtsSharedFileListRecord *>(wParam));
    return 0;
  }
  if (message == WM_USER_INFOCHANGE) {
    // Changes of other users do not matter here. For this peer, updateState may empty the pane
    // when they go offline or ask for a listing when they come back.
    if (m_hPeer != NoPeer && unsigned(wParam) == m_hPeer) updateState();
    return 0;
  }
  if (message == WM_PREFERENCESCHANGE) {
    // Only the peer's display data is read again; the listing and the selection stay.
    readPeer();
    Invalidate(FALSE);
    return 0;
  }
  if (message == WM_APP_CANCELALLFLOATERS) {
    if (m_tip.isShown()) m_tip.showAt(FALSE, CPoint(0, 0));
    return 0;
  }
  if (message == WM_COMPTR_NOTIFY) {
    // The service can come and go while the pane lives, so the code that calls it tests the
    // pointer for null first.
    if (wParam == 3) m_pFTS = reinterpret_cast<LUM_FTS_IService *>(lParam);
    return 0;
  }
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    // The close button lies on the grey title band, the other controls on the body, and each gets
    // the brush of what is behind it.
    const bool close = HWND(lParam) == m_btnClose.m_hWnd;
    return LRESULT((close ? m_brGrey : m_brBody).GetSafeHandle());
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

void CCESharedFoldersWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

void CCESharedFoldersWnd::layout() {
  // Get is the last button created, so once it has a window all the controls placed below have
  // theirs.
  if (!::IsWindow(m_btnGet.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  m_btnClose.MoveWindow(client.right - 17, client.top + 2, 16, 16);
  // The close button was placed against the full client area; everything below keeps the margin of
  // 5.
  client.DeflateRect(5, 5);
  const CSize user = m_btnUser.getPreferredSize();
  m_btnUser.MoveWindow(client.left, kFoldersTitleBand + 2, user.cx + 10, 18);
  const int row = client.bottom - 18;
  // The list ends 5 above the button row: a client 320 high gives row 297 and a list 297 - 5 - 60
  // = 232 high. A very low window gives 0, not a negative height.
  m_list.MoveWindow(client.left, 60, client.Width(), std::max(0, row - 5 - 60));
  m_btnDetails.MoveWindow(client.left, row, 19, 18);
  m_btnRefresh.MoveWindow(client.left + 24, row, 19, 18);
  m_btnUp.MoveWindow(client.left + 48, row, 19, 18);
  CClientDC dc(this);
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(CCEUIContext::instance().m_hFontText));
  auto captionWidth = [&dc](UINT id) {
    CString caption = LoadedString(id);
    // The ampersand marks the access key and is not drawn, so it must not be measured.
    caption.Remove(TEXT('&'));
    return int(dc.GetTextExtent(caption).cx);
  };
  // The button changes between Get and Open, so it is made wide enough for both and need not be
  // laid out again.
  const int getWidth = std::max(captionWidth(IDS_CE_FOLDERS_GET), captionWidth(IDS_CE_FOLDERS_OPEN)) + 10;
  const int putWidth = captionWidth(IDS_CE_FOLDERS_PUT) + 10;
  dc.SelectObject(oldFont);
  m_btnGet.MoveWindow(client.right - getWidth, row, getWidth, 18);
  // Placed from the right edge: with client.right 235, Get 40 wide and Put 35 wide, Get starts at
  // 195 and Put at 155, which leaves a gap of 5.
  m_btnPut.MoveWindow(client.right - getWidth - 5 - putWidth, row, putWidth, 18);
  Invalidate(FALSE);
}

// Reports the background as erased, since OnPaint draws it; erasing first would flicker.
BOOL CCESharedFoldersWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCESharedFoldersWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  paintHeader(dc, client);
}

// The title band and body, the user row and, while a folder below the root is shown, the folder row.
void CCESharedFoldersWnd::paintHeader(CDC &dc, const CRect &client) {
  const HGDIOBJ oldFont = paintPaneHeader(dc, client,
                                          {kFoldersTitleBand, m_brGrey, m_brBody, kFoldersTitleIcon,
                                           LoadedString(IDS_CE_FOLDERS_TITLE), 17, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS});
  CCEUIContext &context = CCEUIContext::instance();
  CRect userButton;
  // GetWindowRect gives screen coordinates, so both corners are mapped to the client area before
  // the name is placed beside the button.
  m_btnUser.GetWindowRect(&userButton);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&userButton), 2);
  int x = userButton.right + 5;
  const int y = kFoldersTitleBand + 2;
  const bool authenticated = !CCEUserDirectory::instance().isNotAuthenticatedStatus(m_peerInfo.eSecurityStatus);
  // A peer who is not authenticated is written in italics; the text for no peer is not.
  dc.SelectObject(HGDIOBJ(m_hPeer != NoPeer && !authenticated ? context.m_hFontItalic : context.m_hFontText));
  if (m_hPeer == NoPeer) {
    dc.SetTextColor(RGB(128, 128, 128));
    dc.TextOut(x, y + 2, LoadedString(IDS_CE_FOLDERS_NO_USER));
  } else {
    if (context.m_pImageList16 != nullptr && m_peerItem.image >= 0)
      context.m_pImageList16->Draw(&dc, m_peerItem.image, CPoint(x, y + 1), ILD_TRANSPARENT);
    x += 18;
    const int stateRoom = 12;
    CRect name(x, y, client.right - 5 - stateRoom, y + 18);
    dc.SetTextColor(m_peerItem.color == NEB_LC_DEFAULTCOLOR ? RGB(0, 0, 0) : m_peerItem.color);
    // This pass only measures: DT_CALCRECT shrinks the rectangle to the text, so the state icon
    // can follow a short name directly.
    dc.DrawText(m_peerItem.text, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT);
    // With client.right 240 the limit is 223. A name from 100 that measures 60 ends at 160 and its
    // icon stands at 162; one that measures 200 is held at 223, with the icon at 225.
    name.right = std::min(name.right, LONG(client.right - 5 - stateRoom));
    // Measuring also changed the height; the full row of 18 is needed again for centring.
    name.bottom = y + 18;
    dc.DrawText(m_peerItem.text, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (context.m_pImageList8 != nullptr && m_peerItem.stateImage >= 0)
      context.m_pImageList8->Draw(&dc, m_peerItem.stateImage, CPoint(name.right + 2, y + 5), ILD_TRANSPARENT);
  }
  if (m_bCanBrowse && !m_strFolder.IsEmpty()) {
    CRect row(5, 43, client.right - 5, 61);
    ::DrawFrameControl(dc.m_hDC, &row, DFC_BUTTON, DFCS_BUTTONPUSH);
    if (context.m_pImageList16 != nullptr) context.m_pImageList16->Draw(&dc, 15, CPoint(row.left + 2, row.top + 1), ILD_TRANSPARENT);
    dc.SelectObject(HGDIOBJ(context.m_hFontText));
    dc.SetTextColor(RGB(0, 0, 0));
    CRect text(row.left + 20, row.top, row.right - 2, row.bottom);
    // DT_PATH_ELLIPSIS shortens a long path in the middle, so the last folder name stays readable,
    // and DT_NOPREFIX draws an ampersand in a name as it is.
    dc.DrawText(m_strFolder, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX);
  }
  // Puts back the font paintPaneHeader returned, so no shared font is still selected when the
  // device context is released.
  dc.SelectObject(oldFont);
}
