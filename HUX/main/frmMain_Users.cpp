// The user tree: a row per user the membership service knows, with the user's shares as its
// children; rows are found by user id through an index kept beside the tree.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "GSI_Text.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_MMS_IResourceMgr.h"
#include "frmMain_Text.h"

#include <objbase.h>

namespace {
// Every row that is not a user carries this as its data.
constexpr UINT kNoUser = UINT(-2);
// The data field is left out on purpose: an update must not touch the user id a row carries, so
// inserting and reading code adds NEB_MCIF_DATA itself.
constexpr UINT kRowFields = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_OVERLAY | NEB_MCIF_EXTRAIMAGE |
                            NEB_MCIF_STATEIMAGE | NEB_MCIF_STATE;
constexpr UINT kNewRowStates = NEB_MCIS_HIDDEN | NEB_MCIS_ITALIC | NEB_MCIS_EXCLUSIVE;
// An update also lets go of the keep-children-sorted bit: a user's shares keep their order.
constexpr UINT kUpdatedRowStates = kNewRowStates | NEB_MCIS_SORTCHILDREN;

// A display name "Docs" with local drive "Z:" reads "Docs (Z:)"; without a drive only the name is
// shown.
CString resourceText(const LUM_MMS_TSharedResource &resource) {
  CString text = GSI_narrow(resource.wszDisplayName);
  if (resource.wszLocalDrive[0] != 0)
    text += TEXT(" (") + GSI_narrow(resource.wszLocalDrive) + TEXT(")");
  return text;
}
} // namespace

// Without a scheme the index is -1, so rows can still be built.
int CfrmMain::schemeImage(LPCTSTR icon) const {
  return m_pcScheme != nullptr ? m_pcScheme->getStatusIndex(icon) : -1;
}

// Returns 0 when there is no row. An id missing from the index ends the search at once; the slow
// walk runs only for an id whose remembered handle no longer fits.
int CfrmMain::findUserRow(int userId) const {
  if (m_pcUserTree == nullptr)
    return 0;
  auto found = m_userRows.find(UINT(userId));
  if (found == m_userRows.end())
    return 0;
  // A remembered handle counts only while it still names a top-level row carrying this very id; a
  // dead handle, or one now used by another row, fails one of the three tests.
  const _MC_ITEM *row = m_pcUserTree->item(found->second);
  if (row != nullptr && row->parent == nullptr && row->data == UINT(userId))
    return found->second;
  // The index lost track (a row deleted behind its back): the tree's own first-row walk.
  for (int handle = m_pcUserTree->getNextItem(4, 0); handle != 0; handle = m_pcUserTree->getNextItem(0, handle))
    if (m_pcUserTree->getItemData(handle) == UINT(userId))
      return handle;
  return 0;
}

// Only the two indexes are emptied; the rows in the tree stay, so this belongs together with
// emptying the tree.
void CfrmMain::forgetUserRows() {
  m_userRows.clear();
  m_flagRows.clear();
}

void CfrmMain::repaintTree() {
  if (m_pcUserTree != nullptr && m_pcUserTree->GetSafeHwnd() != nullptr)
    ::RedrawWindow(m_pcUserTree->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Inserts or refreshes the one row of this user, with the id as the key. Both paths share the
// text, images and states prepared first and differ only in the masks and in how the child rows
// are brought up to date.
void CfrmMain::updateUser(const LUM_MMS_TUserInfo &info) {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  const CString name = m_pcEngine->getDisplayName(info);
  int row = findUserRow(int(info.nId));
  NEB_MCItemInfo item;
  item.mask = kRowFields;
  item.text = name;
  int flags = 0;
  m_pcEngine->selectUserIcons(info.eStatus, info.eDeviceType, info.eSecurityStatus, item.image, item.overlay,
                              item.extraImage, item.stateImage, flags);
  // A user the filter or the current network excludes still gets a row, only a hidden one, so a
  // later update finds it and can show it again.
  const bool hidden = !m_pcEngine->checkUserAgainstCurrentFilter(info) || !m_pcEngine->isMemberInCurrentNetwork(info);
  if (hidden)
    item.state |= NEB_MCIS_HIDDEN;
  // The two bits are set as a pair; userFromTreeRow turns the same pair back into flags.
  if (m_pcEngine->isUserSecure(int(info.nId)))
    item.state |= NEB_MCIS_ITALIC | NEB_MCIS_EXCLUSIVE;
  if (row != 0) {
    // The mask names the bits even when item.state lacks them, which is how an update clears
    // hidden or italic from an earlier call.
    item.stateMask = kUpdatedRowStates;
    m_pcUserTree->setItem(row, item);
    // The order of these three calls does not matter, since each add looks up its own neighbours.
    // The internet flag counts for any non-zero value, the other two only for exactly 1.
    syncFlagRow(row, info.bInternetShared != 0, &CfrmMain::findSharedInternetRow, &CfrmMain::addSharedInternetRow);
    syncFlagRow(row, info.bPrinterSharingEnabled == 1, &CfrmMain::findSharedPrinterRow,
                &CfrmMain::addSharedPrinterRow);
    syncFlagRow(row, info.bEnableSharedFiles == 1, &CfrmMain::findSharedFolderRow, &CfrmMain::addSharedFolderRow);
  } else {
    item.mask |= NEB_MCIF_DATA;
    item.data = UINT(info.nId);
    item.stateMask = kNewRowStates;
    row = m_pcUserTree->insertItem(item, NEB_MCI_ROOT, NEB_MCI_LAST);
    // After a failed insert row is 0; nothing is indexed then, and the add calls below turn a zero
    // user away themselves.
    if (row != 0)
      m_userRows[UINT(info.nId)] = row;
    if (info.bInternetShared != 0)
      addSharedInternetRow(row);
    if (info.bPrinterSharingEnabled == 1)
      addSharedPrinterRow(row);
    if (info.bEnableSharedFiles == 1)
      addSharedFolderRow(row);
    // Shares are read only for a new row and land below the flag rows added just before. An update
    // does not fetch them again.
    if (row != 0)
      appendPeerResources(row, UINT(info.nId));
  }
  // One visible user is enough to call off the wait that ends in the discovery question.
  if (!hidden)
    stopDiscoveryTimer();
  updateMemberName(int(info.nId), name);
  repaintTree();
}

// A flag row comes and goes with the record's flag; its place is kept by the add operation.
void CfrmMain::syncFlagRow(int user, bool wanted, int (CfrmMain::*find)(int) const, int (CfrmMain::*add)(int)) {
  // Acts only where the flag and the row disagree, so repeated updates neither double a row nor
  // touch one that is already right.
  const int row = (this->*find)(user);
  if (wanted && row == 0)
    (this->*add)(user);
  else if (!wanted && row != 0) {
    m_pcUserTree->deleteItem(row);
    // The entry must go with the row, or a later row given the same handle would pass for a flag
    // row.
    m_flagRows.erase(row);
  }
}

void CfrmMain::removeUser(const LUM_MMS_TUserInfo &info) {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  const int row = findUserRow(int(info.nId));
  if (row != 0) {
    m_pcUserTree->deleteItem(row);
    // Flag rows under the user keep their m_flagRows entries for now; addFlagRow drops those whose
    // handle is dead before it inserts.
    m_userRows.erase(UINT(info.nId));
  }
  repaintTree();
  updateMemberName(int(info.nId), m_pcEngine->getUserDisplayName(int(info.nId)));
}

void CfrmMain::refreshUserNames() {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  // Handles first: each new text moves its row in the sorted top level.
  CUIntArray rows;
  for (int handle = m_pcUserTree->getNextItem(4, 0); handle != 0; handle = m_pcUserTree->getNextItem(0, handle))
    rows.Add(UINT(handle));
  for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
    const UINT id = m_pcUserTree->getItemData(int(rows[i]));
    if (id == kNoUser)
      continue;
    NEB_MCItemInfo item;
    // With text as the only field in the mask, images, states and the user id stay as they are.
    item.mask = NEB_MCIF_TEXT;
    item.text = m_pcEngine->getUserDisplayName(int(id));
    m_pcUserTree->setItem(int(rows[i]), item);
  }
  repaintTree();
  if (m_pcMemberList == nullptr)
    return;
  // The member list starts and ends its walk at -1, while the tree's walk ends at 0.
  for (int i = m_pcMemberList->getNextItem(-1, 0); i != -1; i = m_pcMemberList->getNextItem(i, 0))
    updateMemberRow(i, m_pcEngine->getUserDisplayName(int(m_pcMemberList->getItemData(i))));
}

// Resource rows carry the same kNoUser data as flag rows, so only this index tells them apart; a
// handle it does not know is FLAG_ROW_NONE.
CfrmMain::EFlagRow CfrmMain::flagKindOf(int row) const {
  const auto found = m_flagRows.find(row);
  return found != m_flagRows.end() ? found->second : FLAG_ROW_NONE;
}

int CfrmMain::findFlagRow(int user, EFlagRow kind) const {
  if (m_pcUserTree == nullptr || user == 0)
    return 0;
  for (int child = m_pcUserTree->getNextItem(2, user); child != 0; child = m_pcUserTree->getNextItem(0, child))
    if (flagKindOf(child) == kind)
      return child;
  return 0;
}

int CfrmMain::findSharedFolderRow(int user) const { return findFlagRow(user, FLAG_ROW_FOLDER); }
int CfrmMain::findSharedPrinterRow(int user) const { return findFlagRow(user, FLAG_ROW_PRINTER); }
int CfrmMain::findSharedInternetRow(int user) const { return findFlagRow(user, FLAG_ROW_INTERNET); }

// `after` is the sibling to follow, and 0 puts the row at the top of the user's children. Returns
// the new handle, or 0 on failure.
int CfrmMain::addFlagRow(int user, EFlagRow kind, UINT text, LPCTSTR icon, int after) {
  if (m_pcUserTree == nullptr || user == 0)
    return 0;
  NEB_MCItemInfo item;
  item.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_DATA | NEB_MCIF_EXTRADATA;
  item.text = mainText(text);
  item.image = schemeImage(icon);
  item.data = kNoUser;
  item.extraData = kNoUser;
  // the rows of users gone meanwhile are forgotten first
  for (auto at = m_flagRows.begin(); at != m_flagRows.end();)
    at = m_pcUserTree->item(at->first) == nullptr ? m_flagRows.erase(at) : std::next(at);
  const int row = m_pcUserTree->insertItem(item, user, after != 0 ? after : NEB_MCI_FIRST);
  if (row != 0)
    m_flagRows[row] = kind;
  return row;
}

// The flag rows read "Shared Folder", "Shared Printer", "Shared Internet" from the top,
// whichever of them are present.
int CfrmMain::addSharedFolderRow(int user) {
  return addFlagRow(user, FLAG_ROW_FOLDER, IDS_MAIN_SHARED_FOLDER, TEXT("folder"), 0);
}

int CfrmMain::addSharedPrinterRow(int user) {
  // Without a folder row the result is 0 and the printer goes to the top, above an internet row
  // that is already there.
  return addFlagRow(user, FLAG_ROW_PRINTER, IDS_MAIN_SHARED_PRINTER, TEXT("printer"), findSharedFolderRow(user));
}

int CfrmMain::addSharedInternetRow(int user) {
  // The nearest present predecessor wins: printer, else folder, else the top. With only a folder
  // row present, the internet row follows the folder.
  int after = findSharedPrinterRow(user);
  if (after == 0)
    after = findSharedFolderRow(user);
  return addFlagRow(user, FLAG_ROW_INTERNET, IDS_MAIN_SHARED_INTERNET, TEXT("ics"), after);
}

void CfrmMain::fillResourceRow(const LUM_MMS_TSharedResource &resource, NEB_MCItemInfo &info) const {
  info.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_STATE | NEB_MCIF_DATA | NEB_MCIF_EXTRADATA;
  info.text = resourceText(resource);
  info.data = kNoUser;
  // The resource's handle travels in the extra data, because the data field must say that the row
  // is no user.
  info.extraData = resource.hResource;
  info.stateMask = NEB_MCIS_LINK;
  if (resource.eType == LUM_MMS_EResourceType_WEB_PAGE) {
    info.image = schemeImage(TEXT("hyperlink"));
    info.state = NEB_MCIS_LINK;
  } else {
    // Any share type other than FOLDER gets the printer picture.
    const bool folder = resource.eShareType == LUM_MMS_ENetworkShareType_FOLDER;
    info.image = schemeImage(folder ? TEXT("sharedfolder") : TEXT("sharedprinter"));
    info.state = 0;
  }
}

// The array is only read here; freeing it stays with the caller.
void CfrmMain::addResourceRows(int count, const LUM_MMS_TSharedResource *resources, int user) {
  if (m_pcUserTree == nullptr || resources == nullptr || user == 0)
    return;
  for (int i = 0; i < count; ++i) {
    NEB_MCItemInfo item;
    fillResourceRow(resources[i], item);
    m_pcUserTree->insertItem(item, user, NEB_MCI_LAST);
  }
}

// A new user's web pages, then shared folders, then shared printers.
void CfrmMain::appendPeerResources(int user, UINT peer) {
  // The engine pointer is used unchecked, so a caller must have tested it, as updateUser does.
  CGSI *services = m_pcEngine->getGSI();
  if (services == nullptr)
    return;
  LUM_MMS_TSharedResource *list = nullptr;
  int count = services->getPeerResourceList(peer, LUM_MMS_EResourceType_WEB_PAGE, &list);
  if (list != nullptr) {
    addResourceRows(count, list, user);
    CoTaskMemFree(list);
  }
  LUM_MMS_IResourceMgr *manager = services->getResourceManager();
  if (manager == nullptr)
    return;
  for (LUM_MMS_ENetworkShareType type : {LUM_MMS_ENetworkShareType_FOLDER, LUM_MMS_ENetworkShareType_PRINTER}) {
    // Reset on each round: the pointer from the round before is already freed, and a call that
    // fails without setting it would otherwise lead to a second free.
    list = nullptr;
    count = 0;
    if (SUCCEEDED(manager->getPeerNetShareList(peer, type, &count, &list)) && list != nullptr)
      addResourceRows(count, list, user);
    if (list != nullptr)
      CoTaskMemFree(list);
  }
}

// A user row as the commands see it; a child row stands for no user (-2).
bool CfrmMain::userFromTreeRow(int row, CUserInfo &user) const {
  NEB_MCItemInfo item;
  item.mask = kRowFields | NEB_MCIF_DATA;
  item.stateMask = kNewRowStates;
  if (m_pcUserTree == nullptr || !m_pcUserTree->getItem(row, item))
    return false;
  user.m_strName = item.text;
  user.m_nUserId = int(item.data);
  user.m_nDeviceImage = item.image;
  user.m_nStatusOverlayImage = item.overlay;
  user.m_nThirdImage = item.extraImage;
  user.m_nFourthImage = item.stateImage;
  const UINT unauthenticated = NEB_MCIS_ITALIC | NEB_MCIS_EXCLUSIVE;
  // Both bits are needed: a row with only the italic bit gives 0, a row with both gives 0x88.
  user.m_nFlags = (item.state & unauthenticated) == unauthenticated ? 0x88 : 0;
  return true;
}
