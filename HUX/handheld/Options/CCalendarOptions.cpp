// CCalendarOptions: the access list in its list control, the enabling rules, the user chooser,
// and the settings written to the calendar service when the page is left.
#include "CCalendarOptions.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserDirectory.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"
#include "NEB_PDS_IService.h"
#include "sipapi.h"

#include <objbase.h>

namespace {

// Shows the calendar's access list, lets the user edit it, and stores it when the page is left.
// loadList keeps the entries as read in m_readEntries and shows only the users; entriesToStore
// later merges the rows with the groups kept there. The rows themselves are the working copy of
// the user list, with the user handle as item data. Check boxes and radio buttons hold the other
// settings until apply reads them, and updateControls derives from them what is enabled.
// m_pCalendar may be null, in which case the page still runs but reads and stores nothing.
const UINT kAnyItem = UINT(-1), kSelectedItems = 1;

} // namespace

CCalendarOptions::CCalendarOptions() : CCEScrollingPage(IDD_CE_CALENDAR_OPTIONS, IDS_CE_CALENDAR_PAGE) {}

CCalendarOptions::~CCalendarOptions() = default;

// The list takes the place and size of the template's placeholder.
void CCalendarOptions::createList() {
  CRect place(0, 0, 0, 0);
  if (CWnd *placeholder = GetDlgItem(IDC_CE_CALENDAR_USERS)) {
    // The rectangle comes in screen coordinates and is mapped to the page's own, as two points.
    // Without a placeholder it stays empty.
    placeholder->GetWindowRect(&place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(static_cast<LPRECT>(&place)), 2);
    // Removed before the list is created, because the list takes over the same control id, by
    // which OnNotify knows it.
    placeholder->DestroyWindow();
  }
  CCEUIContext &context = CCEUIContext::instance();
  m_list.Create(0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | NEB_LCS_MULTISELECT, place, this,
                IDC_CE_CALENDAR_USERS);
  m_list.setImageList(context.m_pImageList16.get());
  if (context.m_hFontText != nullptr) m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  // Without these notifications OnNotify would not hear of a changed selection, and the Remove
  // button would not follow it.
  m_list.enableSelChangeNotify(TRUE);
}

BOOL CCalendarOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  if (HFONT bold = CCEUIContext::instance().m_hFontBold)
    SendDlgItemMessage(IDC_CE_CALENDAR_ACCESS_LABEL, WM_SETFONT, WPARAM(bold), FALSE);
  // The list window must exist before loadList fills it, and the buttons must be set before
  // updateControls reads them.
  createList();
  // Both start at 0, so without a calendar service the page shows sharing off and the listed users
  // chosen.
  char enabled = 0, everyone = 0;
  if (m_pCalendar != nullptr) {
    m_pCalendar->isCalendarEnabled(&enabled);
    m_pCalendar->getCalendarShareWithEveryone(&everyone);
  }
  ::CheckDlgButton(m_hWnd, IDC_CE_CALENDAR_ENABLE, enabled ? BST_CHECKED : BST_UNCHECKED);
  loadList();
  ::CheckRadioButton(m_hWnd, IDC_CE_CALENDAR_EVERYONE, IDC_CE_CALENDAR_LISTED,
                     everyone == 1 ? IDC_CE_CALENDAR_EVERYONE : IDC_CE_CALENDAR_LISTED);
  updateControls();
  return TRUE;
}

void CCalendarOptions::addItem(unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  // A failed lookup may not leave half-filled data behind; the user still gets a row, with the
  // name from getDisplayName.
  if (!directory.getUserInfo(hUser, &info)) info = LUM_MMS_TUserInfo{};
  _LC_ITEMINFO item;
  directory.fillListItem(info, item, FALSE);
  item.mask |= NEB_LCIF_TEXT | NEB_LCIF_DATA;
  item.text = directory.getDisplayName(hUser);
  // The handle is the row's key: listedUsers, addUsers and the name update in WindowProc all go by
  // it.
  item.data = hUser;
  m_list.insertItem(0, item);
}

void CCalendarOptions::loadList() {
  m_list.deleteAllItems();
  // Cleared together with the rows, since entriesToStore matches the two against each other.
  m_readEntries.clear();
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  if (m_pCalendar == nullptr || FAILED(m_pCalendar->getCalendarACL(&count, &entries))) return;
  for (int i = 0; i < count && entries != nullptr; ++i) {
    m_readEntries.push_back(entries[i]);
    // Groups are remembered in m_readEntries but get no row.
    if (entries[i].bIsGroup == 0) addItem(entries[i].hUID);
  }
  // The service's array is the caller's to free; both the entries and the rows hold their own
  // copies by now.
  CoTaskMemFree(entries);
}

std::vector<unsigned int> CCalendarOptions::listedUsers() const {
  std::vector<unsigned int> users;
  for (int i = m_list.getNextItem(-1, kAnyItem); i >= 0; i = m_list.getNextItem(i, kAnyItem))
    users.push_back(unsigned(m_list.getItemData(i)));
  return users;
}

// The listed users in list order, with each group entry read from the service where it stood
// among them; users added since come after the last of those read.
std::vector<LUM_MMS_TACLEntry> CCalendarOptions::entriesToStore() const {
  // Places are matched by position, not by handle. With user, group, user read and rows A, B, C
  // now, the result is A, group, B, C; with only A left it is A, group.
  const std::vector<unsigned int> users = listedUsers();
  std::vector<LUM_MMS_TACLEntry> entries;
  size_t next = 0;
  auto userEntry = [](unsigned int hUser) {
    // Zeroed first, so bIsGroup is 0 and marks the entry as a user.
    LUM_MMS_TACLEntry entry{};
    entry.hUID = hUser;
    return entry;
  };
  for (const LUM_MMS_TACLEntry &read : m_readEntries) {
    if (read.bIsGroup != 0) entries.push_back(read);
    else if (next < users.size()) entries.push_back(userEntry(users[next++]));
  }
  for (; next < users.size(); ++next) entries.push_back(userEntry(users[next]));
  return entries;
}

void CCalendarOptions::updateRemove() {
  const bool on = ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_ENABLE) == BST_CHECKED;
  // Needs sharing on as well as a selection; called after each change of either.
  GetDlgItem(IDC_CE_CALENDAR_REMOVE)->EnableWindow(on && m_list.getSelectedCount() > 0);
}

void CCalendarOptions::updateControls() {
  const bool on = ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_ENABLE) == BST_CHECKED;
  const bool listed = on && ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_LISTED) == BST_CHECKED;
  GetDlgItem(IDC_CE_CALENDAR_EVERYONE)->EnableWindow(on);
  GetDlgItem(IDC_CE_CALENDAR_LISTED)->EnableWindow(on);
  // Comes before updateRemove, which counts the selected rows: a list that is not in use must not
  // leave Remove enabled.
  if (!listed) m_list.deselectAllExcept(-1);
  GetDlgItem(IDC_CE_CALENDAR_ADD)->EnableWindow(listed);
  m_list.EnableWindow(listed);
  updateRemove();
}

BOOL CCalendarOptions::OnSetActive() {
  ceoptions::raisePanelFor(*this);
  return CCEScrollingPage::OnSetActive();
}

void CCalendarOptions::addUsers() {
  CCEUserChooserDlg chooser(GetSheet());
  chooser.setPrompt(LoadedString(IDS_CE_ADD_USERS_TITLE));
  CDWordArray listed;
  for (unsigned int hUser : listedUsers()) listed.Add(DWORD(hUser));
  // Users already listed are kept out of the chooser; the test before addItem also stops a handle
  // from being listed twice.
  chooser.setExcludedUsers(listed);
  chooser.setMode(1);
  chooser.setExcludeUnauthenticated(TRUE);
  chooser.setExcludeUntrusted(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  for (const CCEUserSelection::User &user : chosen.users())
    if (m_list.findItemData(-1, user.hUser) < 0) addItem(user.hUser);
  updateRemove();
}

void CCalendarOptions::removeUsers() {
  // Each search starts again from -1, because deleting a row shifts the indexes of those after it.
  for (int i = m_list.getNextItem(-1, kSelectedItems); i >= 0; i = m_list.getNextItem(-1, kSelectedItems))
    m_list.deleteItem(i);
  updateRemove();
}

bool CCalendarOptions::apply() {
  const bool on = ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_ENABLE) == BST_CHECKED;
  const bool everyone = ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_EVERYONE) == BST_CHECKED;
  // Checked before anything is written, so a refused page leaves the service untouched. Only rows
  // count here, not the group entries kept aside.
  if (on && !everyone && m_list.getItemCount() == 0) {
    ShowMessageBox(this, LoadedString(IDS_CE_CALENDAR_NO_USERS), LoadedString(IDS_CE_CALENDAR_PAGE),
                   MB_ICONEXCLAMATION);
    return false;
  }
  // With no service there is nothing to store, and true lets the user leave the page.
  if (m_pCalendar == nullptr) return true;
  if (on) m_pCalendar->enableCalendarSharing();
  else m_pCalendar->disableCalendarSharing();
  m_pCalendar->setCalendarShareWithEveryone(everyone ? 1 : 0);
  // stored also while sharing is off or open to everyone, for when the list is used again
  std::vector<LUM_MMS_TACLEntry> entries = entriesToStore();
  m_pCalendar->setCalendarACL(int(entries.size()), entries.empty() ? nullptr : entries.data());
  return true;
}

BOOL CCalendarOptions::OnKillActive() {
  // FALSE keeps the user on the page; the input panel is put away only once the settings have been
  // accepted.
  if (!apply()) return FALSE;
  SipShowIM(SIPF_OFF);
  return CCEScrollingPage::OnKillActive();
}

BOOL CCalendarOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED) return CCEScrollingPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  // The check mark is flipped by hand, so the template's button must not be an automatic check
  // box, or each click would flip it twice. The flip has to precede updateControls, which reads
  // the new state.
  case IDC_CE_CALENDAR_ENABLE:
    ::CheckDlgButton(m_hWnd, IDC_CE_CALENDAR_ENABLE,
                   ::IsDlgButtonChecked(m_hWnd, IDC_CE_CALENDAR_ENABLE) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    updateControls();
    return TRUE;
  case IDC_CE_CALENDAR_EVERYONE:
  case IDC_CE_CALENDAR_LISTED:
    ::CheckRadioButton(m_hWnd, IDC_CE_CALENDAR_EVERYONE, IDC_CE_CALENDAR_LISTED, LOWORD(wParam));
    updateControls();
    return TRUE;
  case IDC_CE_CALENDAR_ADD: addUsers(); return TRUE;
  case IDC_CE_CALENDAR_REMOVE: removeUsers(); return TRUE;
  default: return CCEScrollingPage::OnCommand(wParam, lParam);
  }
}

BOOL CCalendarOptions::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == IDC_CE_CALENDAR_USERS && header->code == NEB_LCN_SELCHANGED) {
    updateRemove();
    return TRUE;
  }
  return CCEScrollingPage::OnNotify(wParam, lParam, result);
}

LRESULT CCalendarOptions::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The test against 0 keeps WM_NULL from matching should the message variable hold 0; the same
  // goes for the group message below.
  if (message == WM_USER_INFOCHANGE && message != 0) {
    const int index = m_list.findItemData(-1, DWORD_PTR(wParam));
    // wParam is the user's handle. Only the text changes, so the row keeps its place and
    // selection.
    if (index >= 0) m_list.setItemText(index, CCEUserDirectory::instance().getDisplayName(unsigned(wParam)));
    return 0;
  }
  if (message == WM_SEC_REFRESHCURRENTGROUP && message != 0) {
    loadList();
    // Reloading drops the selection along with the old rows, so the buttons are worked out anew.
    updateControls();
    return 0;
  }
  return CCEScrollingPage::WindowProc(message, wParam, lParam);
}
