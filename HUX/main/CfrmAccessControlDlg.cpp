// CfrmAccessControlDlg: list entries carry the user's handle, or -2 for a group named by its
// text. Nothing read is ever lost by pressing OK: entries of users the engine cannot name are
// kept aside and written back in their places, and after a failed read nothing is written.
#include "CfrmAccessControlDlg.h"

#include "AccessListEntries.h"
#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CUserInfo.h"
#include "GSI_Text.h"
#include "LUM_MMS_IResourceMgr.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>

namespace {
// Edits the choice between sharing with everyone and sharing with one list of users and groups.
// OnInitDialog reads the choice and, when it is the list, loadList fills the rows through addEntry
// and remembers what it read in m_stored and m_hidden. OnAdd and OnRemove change rows only, so the
// list control holds the edited state until OnOK rebuilds the entries with entriesToStore and
// writes them. A failed read sets m_bReadFailed, which OnOK checks before it writes.
constexpr int kGroupHandle = -2;
// The same mask is used when flags are put on a row and when OnAdd reads them back, so both
// directions carry the same bits.
constexpr UINT kStateMask = 0x8C;

void trace(const char *method, const char *text) { sharingTrace("CfrmAccessControlDlg", method, text); }

LUM_MMS_IResourceMgr *resourceManager() { return sharingResourceManager(); }

// Groups are compared by narrowed name because an entry rebuilt from a row has been through the
// list's narrow text, while the stored one has not. A group and a user never match, whatever their
// other fields hold.
bool sameEntry(const LUM_MMS_TACLEntry &a, const LUM_MMS_TACLEntry &b) {
  if ((a.bIsGroup != 0) != (b.bIsGroup != 0))
    return false;
  return a.bIsGroup != 0 ? GSI_narrow(a.szGroupName) == GSI_narrow(b.szGroupName) : a.hUID == b.hUID;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmAccessControlDlg, CDialog)
ON_BN_CLICKED(ID_ADD, &CfrmAccessControlDlg::OnAdd)
ON_BN_CLICKED(ID_REMOVE, &CfrmAccessControlDlg::OnRemove)
ON_BN_CLICKED(ID_EVERYONE, &CfrmAccessControlDlg::OnChoice)
ON_BN_CLICKED(ID_LISTED, &CfrmAccessControlDlg::OnChoice)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_LIST, &CfrmAccessControlDlg::OnListSelChanged)
END_MESSAGE_MAP()

CfrmAccessControlDlg::CfrmAccessControlDlg(CAppEngine *engine, CWnd *parent)
    : CDialog(IDD, parent), m_pEngine(engine), m_pList(new NEB_CListCtrl) {}

CfrmAccessControlDlg::~CfrmAccessControlDlg() { delete m_pList; }

void CfrmAccessControlDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_ADD, m_btnAdd);
  DDX_Control(dx, ID_REMOVE, m_btnRemove);
  DDX_Radio(dx, ID_EVERYONE, m_nChoice);
}

BOOL CfrmAccessControlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pList->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT | NEB_LCS_SORTTEXT,
                  CRect(0, 0, 1, 1), this, ID_LIST);
  m_pList->enableSelChangeNotify(TRUE);
  if (CUIScheme *scheme = CUIScheme::getInstance()) {
    HFONT font = scheme->getFont(CUIScheme::FontNormal);
    SendMessage(WM_SETFONT, WPARAM(font), FALSE);
    m_pList->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
    m_pList->setImageList(&scheme->getStatusImageList());
    m_pList->setStateImageList(&scheme->getSecurityImageList());
  }
  // The list fills the space between the second radio button and the Add button with 5 pixels free
  // at both ends: with the radio's bottom at 60 and the button's top at 200 it starts at 65 and is
  // 130 high, ending at 195.
  const RECT box = childRect(ID_GROUPBOX), radio = childRect(ID_LISTED), add = childRect(ID_ADD);
  m_pList->MoveWindow(box.left + 10, radio.bottom + 5, box.right - box.left - 20, add.top - radio.bottom - 10);

  LUM_MMS_IResourceMgr *manager = resourceManager();
  char everyone = 0;
  if (manager == nullptr || FAILED(manager->getCfsShareWithEveryone(&everyone))) {
    // The early return leaves m_nChoice at -1, so neither choice is presented as the stored one.
    m_bReadFailed = true;
    trace("OnInitDialog", "LUM_MMS_IResourceMgr::getCfsShareWithEveryone() failed");
    return TRUE;
  }
  // The value is the index of the radio button as DDX_Radio counts it: 0 for everyone, 1 for the
  // list.
  m_nChoice = everyone == 1 ? 0 : 1;
  if (m_nChoice == 1)
    loadList();
  updateButtons();
  UpdateData(FALSE);
  return TRUE;
}

RECT CfrmAccessControlDlg::childRect(int id) const {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

void CfrmAccessControlDlg::loadList() {
  m_pList->deleteAllItems();
  // m_stored and m_hidden run in parallel, one flag for each entry, so they are cleared and
  // extended together.
  m_stored.clear();
  m_hidden.clear();
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  if (FAILED(resourceManager()->getCfsAcl(&count, &entries))) {
    m_bReadFailed = true;
    trace("loadList", "LUM_MMS_IResourceMgr::getCfsAcl() failed");
    // The count is reset so that the loop and the release below do not touch an array that a
    // failed call may not have set.
    count = 0;
  }
  for (int i = 0; i < count; ++i) {
    const LUM_MMS_TACLEntry &entry = entries[i];
    const bool shown = entry.bIsGroup != 0 ? addEntry(GSI_narrow(entry.szGroupName), kGroupHandle)
                                           : addEntry(CString(), int(entry.hUID));
    m_stored.push_back(entry);
    m_hidden.push_back(!shown);
  }
  // The service allocated the array for its caller, who must release it with the COM allocator
  // once the entries are copied.
  if (count > 0)
    CoTaskMemFree(entries);
}

// Returns false when there is no text to show, which is how loadList learns that an entry must be
// kept aside. A user's name is asked of the engine and the name passed in is ignored; a group's
// name is used as given.
bool CfrmAccessControlDlg::addEntry(const CString &name, int handle) {
  CString text = name;
  if (handle != kGroupHandle)
    text = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(handle) : CString();
  if (text.IsEmpty())
    return false;
  int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
  if (m_pEngine != nullptr)
    m_pEngine->getUserIcons(handle, image, overlay, second, state, flags);
  const int row = m_pList->insertItemText(-1, text, image);
  if (row == -1)
    return true;
  // Going through UINT keeps the upper half of a 64-bit item value zero: -2 is stored as
  // 0xFFFFFFFE, and the cast back to int gives -2 again.
  m_pList->setItemData(row, DWORD_PTR(UINT(handle)));
  m_pList->setItemOverlay(row, overlay);
  m_pList->setItemExtraImage(row, second);
  m_pList->setItemStateImage(row, state);
  m_pList->setItemState(row, kStateMask, UINT(flags) & kStateMask);
  return true;
}

void CfrmAccessControlDlg::updateButtons() {
  const bool listed = m_nChoice == 1;
  m_btnAdd.EnableWindow(listed);
  m_pList->EnableWindow(listed);
  m_btnRemove.EnableWindow(listed && m_pList->getSelectedCount() > 0);
}

// UpdateData must come first, since updateButtons decides from m_nChoice and not from the radio
// buttons.
void CfrmAccessControlDlg::OnChoice() {
  UpdateData(TRUE);
  updateButtons();
}

void CfrmAccessControlDlg::OnListSelChanged(NMHDR *, LRESULT *result) {
  m_btnRemove.EnableWindow(m_nChoice == 1 && m_pList->getSelectedCount() > 0);
  *result = 0;
}

void CfrmAccessControlDlg::OnAdd() {
  if (m_pEngine != nullptr) {
    CUserInfoList users;
    // The present rows are handed to the selection dialog as its starting list, with the icons and
    // flags they already show.
    for (int row = 0; row < m_pList->getItemCount(); ++row) {
      CUserInfo user;
      user.m_strName = m_pList->getItemText(row);
      user.m_nUserId = int(UINT(m_pList->getItemData(row)));
      user.m_nDeviceImage = m_pList->getItemImage(row);
      user.m_nStatusOverlayImage = m_pList->getItemOverlay(row);
      user.m_nThirdImage = m_pList->getItemExtraImage(row);
      user.m_nFourthImage = m_pList->getItemStateImage(row);
      user.m_nFlags = int(m_pList->getItemState(row, kStateMask));
      users.AddTail(user);
    }
    m_pEngine->selectUsersWithGroups(this, TEXT("Add User or Group"), TEXT("Select users or groups to add."), 0x401,
                                     users);
    for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
      const CUserInfo &user = users.GetNext(at);
      addEntry(user.m_strName, user.m_nUserId);
    }
  }
  m_btnRemove.EnableWindow(m_nChoice == 1 && m_pList->getSelectedCount() > 0);
  UpdateData(FALSE);
}

// The selection is taken whole first: deleting a row renumbers the rows after it.
void CfrmAccessControlDlg::OnRemove() {
  CUIntArray rows;
  m_pList->getSelectedItems(rows);
  // Going from the end keeps the remaining numbers valid: with 1 and 3 in the array, row 3 goes
  // first and row 1 is still row 1.
  for (INT_PTR i = rows.GetSize() - 1; i >= 0; --i)
    m_pList->deleteItem(int(rows[i]));
  m_pList->deselectAllExcept(-1);
  m_pList->SetFocus();
  m_btnRemove.EnableWindow(m_nChoice == 1 && m_pList->getSelectedCount() > 0);
  UpdateData(FALSE);
}

// The list's entries in list order, each entry kept aside put back right after the nearest entry
// that preceded it in the stored list and is still there (at the front when none is).
std::vector<LUM_MMS_TACLEntry> CfrmAccessControlDlg::entriesToStore() const {
  std::vector<LUM_MMS_TACLEntry> out;
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    LUM_MMS_TACLEntry entry;
    // Zeroing leaves the unused half of the entry defined: a group has handle 0 and a user an
    // empty group name.
    std::memset(&entry, 0, sizeof entry);
    const int handle = int(UINT(m_pList->getItemData(row)));
    if (handle == kGroupHandle) {
      entry.bIsGroup = 1;
      GSI_copyShown(GSI_wide(m_pList->getItemText(row)).c_str(), entry.szGroupName, LUM_MMS_ACL_GROUP_NAME_MAX + 1);
    } else {
      entry.hUID = UINT(handle);
    }
    out.push_back(entry);
  }
  putBackHiddenEntries(out, m_stored, m_hidden, sameEntry);
  return out;
}

void CfrmAccessControlDlg::OnOK() {
  UpdateData(TRUE);
  LUM_MMS_IResourceMgr *manager = resourceManager();
  // The members still hold defaults after a failed read, so storing them would overwrite settings
  // the user never saw.
  if (m_bReadFailed || manager == nullptr) {
    trace("OnOK", "the stored access settings could not be read; nothing written");
    EndDialog(IDOK);
    return;
  }
  if (m_nChoice != 0) {
    // A failure here is traced and the list is still written; the dialog closes with IDOK in
    // either case.
    if (FAILED(manager->setCfsShareWithEveryone(0)))
      trace("OnOK", "LUM_MMS_IResourceMgr::setCfsShareWithEveryone() failed");
    std::vector<LUM_MMS_TACLEntry> entries = entriesToStore();
    if (FAILED(manager->setCfsAcl(int(entries.size()), entries.empty() ? nullptr : entries.data())))
      trace("OnOK", "LUM_MMS_IResourceMgr::setCfsAcl() failed");
  } else if (FAILED(manager->setCfsShareWithEveryone(1))) {
    // Choosing everyone writes the flag alone and leaves the stored list as it is.
    trace("OnOK", "LUM_MMS_IResourceMgr::setCfsShareWithEveryone() failed");
  }
  EndDialog(IDOK);
}
