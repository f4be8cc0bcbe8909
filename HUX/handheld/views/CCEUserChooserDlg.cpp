// The user chooser: its users and exclusion rules, its layout and the process-wide list of open
// choosers that follow the user directory.
#include "CCEUserChooserDlg.h"

#include "CCEUIContext.h"
#include "CEResource.h"
#include "NEB_CTextFormat.h"

#include <algorithm>

namespace {

// Decides which users a chooser lists and which of them are greyed, and keeps existing choosers in
// step with the user directory. Construction enters the chooser in the process-wide list below and
// copies the directory's users into m_items; the notifyAll functions later walk that list to add,
// reload or re-evaluate users. List rows and m_items share one index, and users are never taken
// out singly, so an index stays valid until destruction. Setters store a rule and call refresh,
// which does nothing until the list window exists, so rules can be set before the dialog is shown.
std::vector<CCEUserChooserDlg *> &openChoosers() {
  static std::vector<CCEUserChooserDlg *> s_choosers;
  return s_choosers;
}

bool contains(const CDWordArray &handles, unsigned int hUser) {
  for (INT_PTR index = 0; index < handles.GetSize(); ++index)
    if (handles[index] == hUser) return true;
  return false;
}

CCEUserDirectory &userDirectory() { return CCEUserDirectory::instance(); }

} // namespace

BEGIN_MESSAGE_MAP(CCEUserChooserDlg, NEB_CHandheldDialog)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CCEUserChooserDlg::CCEUserChooserDlg(CWnd *parent) { construct(parent); }

CCEUserChooserDlg::CCEUserChooserDlg(LUM_MMS_IResourceMgr *resourceMgr, CWnd *parent) : m_pResourceMgr(resourceMgr) {
  construct(parent);
}

// Shared by both constructors. The chooser is registered here and not when it is shown, so
// directory changes reach it even before its window exists.
void CCEUserChooserDlg::construct(CWnd *parent) {
  m_brGrey.CreateSolidBrush(RGB(128, 128, 128));
  // If the bitmap fails to load, m_brPattern stays without a handle, and the painting code uses
  // the grey brush in its place.
  if (m_bmpPattern.LoadBitmap(IDB_CE_PANE_BACKGROUND)) m_brPattern.CreatePatternBrush(&m_bmpPattern);
  m_strOk.LoadString(IDS_CE_OK);
  createTemplate(0, nullptr, nullptr, 0, 190, 165, parent);
  openChoosers().push_back(this);
  fillUsers();
}

CCEUserChooserDlg::~CCEUserChooserDlg() {
  auto &choosers = openChoosers();
  // Leaves the process-wide list before the items are freed, so that no later notification is sent
  // to a destroyed chooser.
  choosers.erase(std::remove(choosers.begin(), choosers.end(), this), choosers.end());
  freeItems();
}

void CCEUserChooserDlg::freeItems() {
  for (Item *item : m_items) delete item;
  m_items.clear();
}

size_t CCEUserChooserDlg::openCount() { return openChoosers().size(); }

void CCEUserChooserDlg::fillUsers() {
  CDWordArray handles;
  userDirectory().getUserHandles(handles);
  for (INT_PTR index = 0; index < handles.GetSize(); ++index) addUser(handles[index]);
}

int CCEUserChooserDlg::findUser(unsigned int hUser) const {
  for (size_t index = 0; index < m_items.size(); ++index)
    if (m_items[index]->info.nId == hUser) return int(index);
  return -1;
}

// Adds a user once: a handle already listed, or one the directory has no record for, is ignored.
void CCEUserChooserDlg::addUser(unsigned int hUser) {
  if (findUser(hUser) >= 0) return;
  // Each record has its own heap block, so its address stays the same when m_items grows.
  auto *item = new Item{};
  if (!userDirectory().getUserInfo(hUser, &item->info)) {
    delete item;
    return;
  }
  m_items.push_back(item);
  // Without a list window only the record is kept; OnInitDialog makes the rows from m_items later.
  if (!::IsWindow(m_list.m_hWnd)) return;
  _LC_ITEMINFO info;
  userDirectory().fillListItem(item->info, info, TRUE);
  // Appending to both m_items and the list keeps row and item index equal.
  m_list.insertItem(m_list.getItemCount(), info);
  refreshItem(int(m_items.size()) - 1);
}

// A change for a handle not yet listed is treated as a new user.
void CCEUserChooserDlg::changeUser(unsigned int hUser) {
  const int index = findUser(hUser);
  if (index < 0) {
    addUser(hUser);
    return;
  }
  userDirectory().getUserInfo(hUser, &m_items[size_t(index)]->info);
  refreshItem(index);
}

// The item rebuilt from its record: the main pane's filter (without a group), then the
// chooser's own rules grey it; not-authenticated users are not exclusive here.
void CCEUserChooserDlg::refreshItem(int index) {
  if (!::IsWindow(m_list.m_hWnd) || index < 0 || index >= m_list.getItemCount()) return;
  const LUM_MMS_TUserInfo &record = m_items[size_t(index)]->info;
  _LC_ITEMINFO info;
  // With a group set, the main pane's filter is not asked for, so it cannot grey a group member.
  userDirectory().fillListItem(record, info, m_strGroup.IsEmpty() ? TRUE : FALSE);
  if (isExcluded(record)) info.state |= 0x40u;
  // fillListItem writes the whole state, so this flag has to be cleared after it on every rebuild.
  info.state &= ~NEB_LCIS_EXCLUSIVE;
  m_list.setItem(index, info);
  updateOk();
}

void CCEUserChooserDlg::refresh() {
  if (!::IsWindow(m_list.m_hWnd)) return;
  // Holds back the list's updating while all rows are rebuilt; each lock needs its matching
  // unlock.
  m_list.lockUpdate(TRUE);
  for (int index = 0; index < m_list.getItemCount(); ++index) refreshItem(index);
  m_list.lockUpdate(FALSE);
}

bool CCEUserChooserDlg::isExcluded(const LUM_MMS_TUserInfo &info) { return exclusionReason(info) != 0; }

// The rules in their order; the first that fires greys the user, and its text says why.
UINT CCEUserChooserDlg::exclusionReason(const LUM_MMS_TUserInfo &info) {
  CCEUserDirectory &users = userDirectory();
  // With a group set, membership replaces the offline and room rules: an offline member passes
  // this step, though m_excludedStatuses can still exclude it below.
  if (!m_strGroup.IsEmpty()) {
    if (!contains(m_groupMembers, info.nId)) return IDS_CE_WHY_NOT_MEMBER;
  } else if (info.eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    return IDS_CE_WHY_OFFLINE;
  } else if (m_bRoomBoxChecked && !m_bHideRoomBox && !users.isPublicRoomCurrent() && !users.isInCurrentRoom(info)) {
    return IDS_CE_WHY_OTHER_ROOM;
  }
  if (m_bNeedFolderSharing && info.bEnableSharedFiles == 0) return IDS_CE_WHY_NO_FOLDERS;
  if (m_bNeedPrinterSharing && info.bPrinterSharingEnabled == 0) return IDS_CE_WHY_NO_PRINTER;
  // Without a resource manager, as with the one-argument constructor, this rule is skipped. With
  // one, a failed query counts the same as a peer that does not share.
  if (m_bNeedWebPageSharing && m_pResourceMgr != nullptr) {
    char sharing = 0;
    if (m_pResourceMgr->isPeerSharingResourceType(info.nId, LUM_MMS_EResourceType_WEB_PAGE, &sharing) != S_OK ||
        sharing == 0)
      return IDS_CE_WHY_NO_WEB_PAGES;
  }
  // The three security rules have no effect unless security is installed.
  if (CCEUIContext::instance().m_bSecurityInstalled) {
    const bool notAuthenticated = users.isNotAuthenticatedStatus(info.eSecurityStatus);
    if (m_bExcludeUnauthenticated && notAuthenticated) return IDS_CE_WHY_NOT_AUTHENTICATED;
    if (m_bOnlyUnauthenticated && !notAuthenticated) return IDS_CE_WHY_AUTHENTICATED;
    if (m_bExcludeUntrusted && !users.isStatusTrusted(info.eSecurityStatus)) return IDS_CE_WHY_NO_SECURITY;
  }
  if (m_bNeedCalendarSharing && info.bCalendarSharingEnabled == 0) return IDS_CE_WHY_NO_CALENDAR;
  if (contains(m_excludedUsers, info.nId)) return IDS_CE_WHY_ALREADY_CHOSEN;
  if (std::find(m_excludedStatuses.begin(), m_excludedStatuses.end(), info.eStatus) == m_excludedStatuses.end())
    return 0;
  return info.eStatus == LUM_MMS_EUserStatus_DND    ? IDS_CE_WHY_DND
         : info.eStatus == LUM_MMS_EUserStatus_AWAY ? IDS_CE_WHY_AWAY
                                                    : IDS_CE_WHY_OFFLINE;
}

// Why the user of that row is greyed: the chooser's own rule, else the main pane's filter.
CString CCEUserChooserDlg::whyNotChoosable(int index) {
  if (index < 0 || size_t(index) >= m_items.size()) return CString();
  const LUM_MMS_TUserInfo &info = m_items[size_t(index)]->info;
  UINT reason = exclusionReason(info);
  // The filter is consulted only without a group, matching what refreshItem passes to
  // fillListItem. An empty result means there is nothing to explain, and OnCommand then shows no
  // message.
  if (reason == 0 && m_strGroup.IsEmpty() && !userDirectory().matchesCurrentFilter(info)) reason = IDS_CE_WHY_FILTERED;
  if (reason == 0) return CString();
  CString format, text;
  format.LoadString(reason);
  text.Format(format, static_cast<LPCTSTR>(toMarkupText(userDirectory().formatDisplayName(info), 0)));
  return text;
}

// -- configuration

void CCEUserChooserDlg::setPrompt(const CString &prompt) {
  if (prompt == m_strPrompt) return;
  m_strPrompt = prompt;
  if (::IsWindow(m_hWnd)) Invalidate();
}

// Must be called before the dialog is shown, because createControls reads the flag once to pick
// the list's style.
void CCEUserChooserDlg::setMode(int multiple) { m_bMultiple = multiple ? TRUE : FALSE; }

void CCEUserChooserDlg::setExcludedStatuses(const LUM_MMS_EUserStatus *statuses, int count) {
  // Replaces the earlier statuses, unlike setExcludedUsers, which adds to them. A negative count
  // is taken as 0 and empties the list.
  m_excludedStatuses.assign(statuses, statuses + std::max(count, 0));
  refresh();
}

void CCEUserChooserDlg::setExcludedUsers(const CDWordArray &handles) {
  // Handles accumulate over calls: {3} and then {5} excludes both, until clearExcludedUsers is
  // called.
  for (INT_PTR index = 0; index < handles.GetSize(); ++index) m_excludedUsers.Add(handles[index]);
  refresh();
}

void CCEUserChooserDlg::clearExcludedUsers() {
  m_excludedUsers.RemoveAll();
  refresh();
}

void CCEUserChooserDlg::setGroupRestriction(const CString &group) {
  m_strGroup = group;
  m_groupMembers.RemoveAll();
  userDirectory().getGroupMembers(group, m_groupMembers);
  // members the directory learnt of just now are offered too
  for (INT_PTR index = 0; index < m_groupMembers.GetSize(); ++index) addUser(m_groupMembers[index]);
  refresh();
  // The room box depends on the group, so the list may gain or lose the space the box takes.
  layout();
}

void CCEUserChooserDlg::setNeedFolderSharing(BOOL need) {
  m_bNeedFolderSharing = need;
  refresh();
}

void CCEUserChooserDlg::setNeedPrinterSharing(BOOL need) {
  m_bNeedPrinterSharing = need;
  refresh();
}

void CCEUserChooserDlg::setNeedCalendarSharing(BOOL need) {
  m_bNeedCalendarSharing = need;
  refresh();
}

void CCEUserChooserDlg::setNeedWebPageSharing(BOOL need) {
  m_bNeedWebPageSharing = need;
  refresh();
}

void CCEUserChooserDlg::setExcludeUnauthenticated(BOOL exclude) {
  m_bExcludeUnauthenticated = exclude;
  // The two authentication rules together would exclude everybody, so switching one on switches
  // the other off. Switching one off leaves the other as it was.
  if (exclude) m_bOnlyUnauthenticated = FALSE;
  refresh();
}

void CCEUserChooserDlg::setOnlyUnauthenticated(BOOL only) {
  m_bOnlyUnauthenticated = only;
  if (only) m_bExcludeUnauthenticated = FALSE;
  refresh();
}

void CCEUserChooserDlg::setExcludeUntrusted(BOOL exclude) {
  m_bExcludeUntrusted = exclude;
  refresh();
}

void CCEUserChooserDlg::getSelection(CCEUserSelection &selection) const {
  selection.clear();
  // Works from the indices saved at OK, not from the list window, which is gone by then. The
  // status reported is the record's present one, not the one at the tap.
  for (const unsigned int index : m_chosen) {
    if (index >= m_items.size()) continue;
    selection.addUser(m_items[index]->info.nId, m_items[index]->info.eStatus);
  }
}

// -- the open choosers

void CCEUserChooserDlg::notifyAllUserNew(unsigned int hUser) {
  // Walks a copy, so a chooser that registers or leaves during the calls does not invalidate the
  // loop's iterators.
  for (CCEUserChooserDlg *chooser : std::vector<CCEUserChooserDlg *>(openChoosers())) chooser->addUser(hUser);
}

void CCEUserChooserDlg::notifyAllUserChange(unsigned int hUser) {
  for (CCEUserChooserDlg *chooser : std::vector<CCEUserChooserDlg *>(openChoosers())) chooser->changeUser(hUser);
}

void CCEUserChooserDlg::notifyAllRefresh() {
  for (CCEUserChooserDlg *chooser : std::vector<CCEUserChooserDlg *>(openChoosers())) {
    // The current room can decide whether the room box is shown, so the layout is redone along
    // with the rules.
    chooser->layout();
    chooser->refresh();
  }
}
