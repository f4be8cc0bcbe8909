// Entries carry the user's handle, or -2 for a group named by its text. The state bits the engine
// gives go to the list under 0x8C and come back under 0x88.
#include "ppAccessList.h"

#include "AccessListEntries.h"
#include "CAppEngine.h"
#include "CUIScheme.h"
#include "NEB_CListCtrl.h"

namespace options {
namespace {
constexpr int kGroup = -2;
// Bit 0x04 is set on a row but not read back: flags of 0x8C go in whole and entryAt returns 0x88.
constexpr UINT kSetMask = 0x8C, kReadMask = 0x88;

// Groups are compared by name and users by id alone, so a renamed user is still the same entry. A
// group never equals a user.
bool sameEntry(const CUserInfo &a, const CUserInfo &b) {
  if ((a.m_nUserId == kGroup) != (b.m_nUserId == kGroup))
    return false;
  return a.m_nUserId == kGroup ? a.m_strName == b.m_strName : a.m_nUserId == b.m_nUserId;
}

// The rectangle is fetched in screen coordinates and converted as two points into the parent's
// client coordinates, which MoveWindow on a child expects.
RECT childRect(HWND parent, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(parent, id), &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}
} // namespace

CAccessList::CAccessList(CAppEngine *engine, CUIScheme *scheme) : m_pEngine(engine), m_pScheme(scheme) {}

// Only the list belongs to this object; the engine, the scheme and the page are borrowed and must
// outlive its use of them.
CAccessList::~CAccessList() { delete m_pList; }

// The window starts at 1 by 1 pixel; place must be called to give it its position, font and
// images.
bool CAccessList::create(CWnd *page, UINT id) {
  m_pPage = page;
  m_pList = new NEB_CListCtrl;
  if (!m_pList->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT | NEB_LCS_SORTTEXT,
                       CRect(0, 0, 1, 1), page, id))
    return false;
  m_pList->enableSelChangeNotify(TRUE);
  return true;
}

void CAccessList::place(int groupBox, int lastRadio, int addButton) {
  if (m_pList == nullptr || m_pPage == nullptr)
    return;
  HWND page = m_pPage->GetSafeHwnd();
  const RECT box = childRect(page, groupBox), radio = childRect(page, lastRadio), add = childRect(page, addButton);
  // Fills the gap between the last radio button and the add button. With the radio's bottom at 100
  // and the button's top at 200, the list runs from 105 to 195, leaving 5 on each side.
  m_pList->MoveWindow(box.left + 10, radio.bottom + 5, box.right - box.left - 20, add.top - radio.bottom - 10);
  if (m_pScheme != nullptr) {
    m_pList->SendMessage(WM_SETFONT, WPARAM(m_pScheme->getFont(CUIScheme::FontNormal)), TRUE);
    m_pList->setImageList(&m_pScheme->getStatusImageList());
    m_pList->setStateImageList(&m_pScheme->getSecurityImageList());
  }
}

// m_stored, m_hidden and m_dropped are parallel: index i means the same entry in all three. They
// record the list as it was read, including entries that get no row.
void CAccessList::load(const CUserInfoList &stored, bool readOk) {
  m_readOk = readOk;
  m_stored.clear();
  m_hidden.clear();
  m_dropped.clear();
  if (m_pList == nullptr)
    return;
  m_pList->deleteAllItems();
  auto &list = const_cast<CUserInfoList &>(stored);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = list.GetNext(at);
    m_hidden.push_back(!addEntry(user));
    m_dropped.push_back(false);
    m_stored.push_back(user);
  }
}

// False when the entry cannot be shown: a user the engine has no name for.
bool CAccessList::addEntry(const CUserInfo &user) {
  // A group shows its stored name, while a user shows the engine's present name and not the stored
  // one.
  CString text = user.m_strName;
  if (user.m_nUserId != kGroup)
    text = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(user.m_nUserId) : CString();
  if (text.IsEmpty())
    return false;
  int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
  if (m_pEngine != nullptr)
    m_pEngine->getUserIcons(user.m_nUserId, image, overlay, second, state, flags);
  const int row = m_pList->insertItemText(-1, text, image);
  if (row == -1)
    return true;
  // The cast through UINT keeps -2 from being sign-extended to 64 bits. removeUser searches with
  // the same cast, and entryAt turns the value back into -2.
  m_pList->setItemData(row, DWORD_PTR(UINT(user.m_nUserId)));
  m_pList->setItemOverlay(row, overlay);
  m_pList->setItemExtraImage(row, second);
  m_pList->setItemStateImage(row, state);
  m_pList->setItemState(row, kSetMask, UINT(flags) & kSetMask);
  return true;
}

// Everything comes from the row itself, so the name returned for a user is the one displayed,
// which may differ from the stored one.
CUserInfo CAccessList::entryAt(int row) const {
  CUserInfo user;
  user.m_nUserId = int(UINT(m_pList->getItemData(row)));
  user.m_strName = m_pList->getItemText(row);
  user.m_nDeviceImage = m_pList->getItemImage(row);
  user.m_nStatusOverlayImage = m_pList->getItemOverlay(row);
  user.m_nThirdImage = m_pList->getItemExtraImage(row);
  user.m_nFourthImage = m_pList->getItemStateImage(row);
  user.m_nFlags = int(m_pList->getItemState(row, kReadMask));
  return user;
}

void CAccessList::enable(bool on, int addButton, int removeButton) {
  if (m_pList == nullptr || m_pPage == nullptr)
    return;
  // A list that could not be read stays disabled whatever the page asks for, so nobody edits an
  // incomplete list.
  on = on && m_readOk;
  ::EnableWindow(::GetDlgItem(m_pPage->GetSafeHwnd(), addButton), on);
  // The list must get its state before updateRemove runs, since that looks at IsWindowEnabled.
  m_pList->EnableWindow(on);
  if (on)
    updateRemove(removeButton);
  else
    ::EnableWindow(::GetDlgItem(m_pPage->GetSafeHwnd(), removeButton), FALSE);
}

void CAccessList::updateRemove(int removeButton) {
  if (m_pList == nullptr || m_pPage == nullptr)
    return;
  const bool on = m_readOk && m_pList->IsWindowEnabled() && m_pList->getSelectedCount() > 0;
  ::EnableWindow(::GetDlgItem(m_pPage->GetSafeHwnd(), removeButton), on);
}

void CAccessList::addUsers(CWnd *parent) {
  if (m_pEngine == nullptr || m_pList == nullptr)
    return;
  CUserInfoList users;
  // The rows already shown are handed to the selection as its starting list. Whatever the list
  // holds on return is added as it stands, without comparing it to the rows here.
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0))
    users.AddTail(entryAt(row));
  m_pEngine->selectUsersWithGroups(parent, TEXT("Add User or Group"), TEXT("Select users or groups to add."), 0x401,
                                   users);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;)
    addEntry(users.GetNext(at));
}

// The selection is taken whole first: deleting a row renumbers the rows after it.
void CAccessList::removeSelected() {
  if (m_pList == nullptr)
    return;
  // m_dropped is not touched: entries without a row cannot be selected, and entriesOver recognises
  // a removed row by its absence from the page.
  CUIntArray rows;
  m_pList->getSelectedItems(rows);
  for (INT_PTR i = rows.GetSize() - 1; i >= 0; --i)
    m_pList->deleteItem(int(rows[i]));
  m_pList->deselectAllExcept(-1);
  m_pList->SetFocus();
}

// Only an existing row is refreshed, and false means there is none. An entry kept aside for want
// of a name does not become a row here.
bool CAccessList::updateUser(LUM_MMS_TUserInfo *record, const CString &name) {
  if (m_pList == nullptr || m_pEngine == nullptr || record == nullptr)
    return false;
  const int row = m_pList->findItemData(-1, DWORD_PTR(record->nId));
  if (row == -1)
    return false;
  if (m_pList->getItemText(row) != name)
    m_pList->setItemText(row, name);
  int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
  m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, image, overlay, second,
                             state, flags);
  m_pList->setItemImage(row, image);
  m_pList->setItemOverlay(row, overlay);
  m_pList->setItemExtraImage(row, second);
  m_pList->setItemStateImage(row, state);
  m_pList->setItemState(row, kSetMask, UINT(flags) & kSetMask);
  return true;
}

// The user leaves the list whether the list could show the entry or kept it aside.
bool CAccessList::removeUser(int user) {
  if (m_pList == nullptr || m_pEngine == nullptr)
    return false;
  bool removed = false;
  for (size_t i = 0; i < m_stored.size(); ++i)
    if (m_hidden[i] && !m_dropped[i] && user != kGroup && m_stored[i].m_nUserId == user) {
      // The entry is marked and not erased, because entriesOver still needs m_stored exactly as it
      // was read.
      m_dropped[i] = true;
      removed = true;
    }
  const int row = m_pList->findItemData(-1, DWORD_PTR(UINT(user)));
  // deleteItem stands on the left of the || so that it runs even when an entry kept aside was
  // already dropped.
  return (row != -1 && m_pList->deleteItem(row)) || removed;
}

// Entries that could not be shown still count until removeUser drops them, so a list with no
// visible rows need not be empty.
bool CAccessList::empty() const {
  if (m_pList != nullptr && m_pList->getItemCount() > 0)
    return false;
  for (size_t i = 0; i < m_hidden.size(); ++i)
    if (m_hidden[i] && !m_dropped[i])
      return false;
  return true;
}

// Starts from the visible rows in their displayed order, then passes the stored entries along so
// that the ones without a row are not lost on saving.
CUserInfoList CAccessList::entries() const {
  std::vector<CUserInfo> out;
  if (m_pList != nullptr)
    for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0))
      out.push_back(entryAt(row));
  std::vector<CUserInfo> stored;
  std::vector<bool> hidden;
  // Dropped entries are skipped in both copies at once, which keeps stored and hidden in step by
  // index.
  for (size_t i = 0; i < m_stored.size(); ++i)
    if (!m_dropped[i]) {
      stored.push_back(m_stored[i]);
      hidden.push_back(m_hidden[i]);
    }
  putBackHiddenEntries(out, stored, hidden, sameEntry);
  CUserInfoList result;
  for (const CUserInfo &user : out)
    result.AddTail(user);
  return result;
}

// Merges the page's edits into a list that may have changed since load. With A, B read, A, B, C
// stored now and A, D on the page, the result is A, C, D: B was removed here, C was added
// elsewhere and D was added here.
CUserInfoList CAccessList::entriesOver(const CUserInfoList &storedNow) const {
  std::vector<CUserInfo> now;
  auto &list = const_cast<CUserInfoList &>(storedNow);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;)
    now.push_back(list.GetNext(at));
  const auto holds = [](const std::vector<CUserInfo> &in, const CUserInfo &user) {
    for (const CUserInfo &entry : in)
      if (sameEntry(entry, user))
        return true;
    return false;
  };
  const CUserInfoList pageList = entries();
  std::vector<CUserInfo> page;
  for (POSITION at = const_cast<CUserInfoList &>(pageList).GetHeadPosition(); at != nullptr;)
    page.push_back(const_cast<CUserInfoList &>(pageList).GetNext(at));
  // m_stored is the list as the page read it
  bool unchanged = now.size() == m_stored.size();
  // The comparison goes position by position, so the same entries in another order count as a
  // change.
  for (size_t i = 0; unchanged && i < now.size(); ++i)
    unchanged = sameEntry(now[i], m_stored[i]);
  // With no change elsewhere the page's list is returned as it is, in the page's order. Otherwise
  // the order of storedNow leads and the page's additions follow.
  if (unchanged)
    return pageList;
  CUserInfoList result;
  for (const CUserInfo &entry : now)
    if (holds(page, entry) || !holds(m_stored, entry)) // kept on the page, or put in elsewhere
      result.AddTail(entry);
  // An entry that was read but is gone from storedNow fails the first test, so a removal made
  // elsewhere is kept even while the page still shows the entry.
  for (const CUserInfo &entry : page)
    if (!holds(m_stored, entry) && !holds(now, entry)) // put in on the page
      result.AddTail(entry);
  return result;
}

} // namespace options
