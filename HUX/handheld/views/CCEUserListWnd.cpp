// The user list: its window, header, layout, painting and commands.
#include "CCEUserListWnd.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

// The top band's height: layout puts both lists directly below it and OnEraseBkgnd starts the
// pattern there, so both follow a change here.
const int kHeaderHeight = 24;
const int kGroupListWidth = 80;
const int kMaxFilterButtonWidth = 100;
const UINT kStatusButton = 1038;
const UINT kGroupModeButton = 1039;
const UINT kPaneFilterButton = 1063;
const UINT kGroupList = 1032;
const UINT kPaneUserList = 1000;
const DWORD kUserListStyle = 0x1 | 0x2 | 0x4 | 0x8 | 0x100;
const DWORD kGroupListStyle = 0x2 | 0x8 | 0x100;
const DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
const int kStatusMenu = 0;
const int kGroupModeIcon = 15;
const int kInGroupModeIcon = 20;

} // namespace

BEGIN_MESSAGE_MAP(CCEUserListWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCEUserListWnd::CCEUserListWnd() {
  m_brGrey.CreateSolidBrush(RGB(128, 128, 128));
  // The pattern brush exists only when its bitmap loads. OnEraseBkgnd and WindowProc test its
  // handle and use the grey brush instead.
  if (m_bmpPattern.LoadBitmap(IDB_CE_PANE_BACKGROUND)) m_brPattern.CreatePatternBrush(&m_bmpPattern);
  m_strNoGroups.LoadString(IDS_CE_NO_GROUPS);
  m_strNoUsers.LoadString(IDS_CE_NO_USERS);
}

CCEUserListWnd::~CCEUserListWnd() = default;

// The mask clears the two top style bits, WS_POPUP and WS_CHILD, before WS_CHILD is set, because a
// window cannot be both. WS_POPUP | WS_VISIBLE, 0x90000000, becomes 0x10000000 and ends as
// 0x52000000 with WS_CHILD and WS_CLIPCHILDREN.
BOOL CCEUserListWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const CString windowClass = AfxRegisterWndClass(0);
  // The pane fills its whole client area with its bands; clipped to its own area, that never
  // covers a list that drew itself first (a list moved in place repaints at once).
  return CWnd::Create(windowClass, nullptr, (style & 0x3FFFFFFFu) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCEUserListWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The controls come before refresh, which sets the filter button and walks the user list. A
  // result of -1 above makes the creation of the window fail.
  createControls();
  refresh();
  return 0;
}

void CCEUserListWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  // The controls are created with no size; layout places them, first through the refresh that
  // follows in OnCreate.
  const RECT none{0, 0, 0, 0};
  m_btnStatus.Create(TEXT(""), kChildStyle, none, this, kStatusButton);
  m_btnGroupMode.Create(TEXT(""), kChildStyle, none, this, kGroupModeButton);
  m_btnGroupMode.setIcon(context.m_pImageList12.get(), kGroupModeIcon, -1);
  m_tips.add(m_btnStatus, IDS_CE_TIP_MY_STATUS);
  m_tips.add(m_btnGroupMode, IDS_CE_TIP_GROUP_MODE);
  m_btnFilter.Create(kChildStyle, none, this, kPaneFilterButton);
  // Created without WS_VISIBLE: the pane starts outside group mode, and layout shows or hides this
  // list by the mode.
  m_groupList.Create(0, WS_CHILD | kGroupListStyle, none, this, kGroupList);
  m_userList.Create(0, kChildStyle | kUserListStyle, none, this, kPaneUserList);
  m_userList.setImageList(context.m_pImageList16.get());
  m_userList.setStateImageList(context.m_pImageList8.get());
  if (context.m_bmpListBand.GetSafeHandle()) m_userList.setBackgroundBand(&context.m_bmpListBand);
  COLORREF colours[NEB_LCC_COUNT];
  // The present scheme is read first so that the entries after the first five keep their values
  // when the whole array is set again.
  m_groupList.getColorScheme(colours);
  colours[0] = RGB(255, 255, 255);
  colours[1] = colours[2] = colours[3] = NEB_LC_DEFAULTCOLOR;
  colours[4] = RGB(128, 128, 128);
  m_groupList.setColorScheme(colours);
  m_groupList.setImageList(context.m_pImageList12.get());
  m_groupList.setEmptyText(m_strNoGroups);
  for (NEB_CListCtrl *list : {&m_groupList, &m_userList}) {
    list->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
    list->enableSelChangeNotify(TRUE);
    list->enableBasicNotify(TRUE);
  }
  updateStatusIcon();
}

void CCEUserListWnd::OnDestroy() {
  // Must run while the user list still has its window, since each row's item data points to a
  // record from the heap. WM_DESTROY reaches the pane before its children, so the list is still
  // there.
  emptyUsers();
  for (CWnd *child : {static_cast<CWnd *>(&m_btnStatus), static_cast<CWnd *>(&m_btnGroupMode),
                      static_cast<CWnd *>(&m_btnFilter), static_cast<CWnd *>(&m_groupList),
                      static_cast<CWnd *>(&m_userList)})
    child->DestroyWindow();
  CWnd::OnDestroy();
}

void CCEUserListWnd::refresh() {
  // Does nothing before the window exists, so it may be called at any time.
  if (!::IsWindow(m_hWnd)) return;
  m_btnFilter.showFilter(CCEUserDirectory::instance().getCurrentFilter());
  m_btnFilter.ShowWindow(m_bGroupMode ? SW_HIDE : SW_SHOW);
  layout();
  m_userList.lockUpdate(TRUE);
  // Item ids can have gaps, so the rows are walked with nextItem and not counted from 0.
  for (int index = nextItem(m_userList, -1); index >= 0; index = nextItem(m_userList, index)) {
    const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(m_userList.getItemData(index));
    // In group mode every member is enabled, and so is a row without a record; only the list of
    // peers is judged by isShownEnabled.
    const bool enabled = m_bGroupMode || record == nullptr || isShownEnabled(*record);
    // The mask holds just this one bit, so a row's selection and its other states stay as they
    // are.
    m_userList.setItemState(index, 0x40u, enabled ? 0 : 0x40u);
  }
  m_userList.lockUpdate(FALSE);
}

// -- layout and painting

void CCEUserListWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

int CCEUserListWnd::nextItem(const NEB_CListCtrl &list, int after) { return list.getNextItem(after, UINT(-1)); }

void CCEUserListWnd::layout() {
  // A WM_SIZE can arrive while the window is being created, before the controls. The user list is
  // the last control that createControls makes, so when its window exists the others have been
  // through creation too.
  if (!::IsWindow(m_hWnd) || !::IsWindow(m_userList.m_hWnd)) return;
  RECT client{};
  GetClientRect(&client);
  m_rcHeader = RECT{0, 0, client.right, kHeaderHeight};
  m_btnStatus.MoveWindow(2, 2, 35 - 4, kHeaderHeight - 4);
  // The header is filled from the right. In a client width of 240 the mode button takes 219 to
  // 237. A filter button that wants 120 gets 100 and takes 116 to 216, so the caption runs from 39
  // to 115. In group mode there is no filter button and the caption runs to 218.
  int right = client.right - 3;
  m_btnGroupMode.MoveWindow(right - 18, 3, 18, 18);
  right -= 18;
  if (!m_bGroupMode) {
    m_btnFilter.layoutContents();
    const int width = std::min<int>(int(m_btnFilter.getPreferredSize().cx), kMaxFilterButtonWidth);
    m_btnFilter.MoveWindow(right - 3 - width, 3, width, 18);
    right -= 3 + width;
  }
  m_rcCaption = RECT{35 + 4, 0, right - 1, kHeaderHeight};
  // In group mode the group list takes the left 80 and the user list the rest: 160 of a width of
  // 240. Otherwise the width of 0 gives the user list the whole width.
  const int groupWidth = m_bGroupMode ? kGroupListWidth : 0;
  m_groupList.ShowWindow(m_bGroupMode ? SW_SHOW : SW_HIDE);
  if (m_bGroupMode) m_groupList.MoveWindow(0, kHeaderHeight, groupWidth, client.bottom - kHeaderHeight);
  m_userList.MoveWindow(groupWidth, kHeaderHeight, client.right - groupWidth, client.bottom - kHeaderHeight);
  // No erase is asked for, because OnPaint fills the band itself.
  InvalidateRect(&m_rcHeader, FALSE);
}

BOOL CCEUserListWnd::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  ::FillRect(dc->GetSafeHdc(), &m_rcHeader, m_brGrey);
  RECT rest = client;
  rest.top = kHeaderHeight;
  ::FillRect(dc->GetSafeHdc(), &rest, m_brPattern.GetSafeHandle() ? HBRUSH(m_brPattern) : HBRUSH(m_brGrey));
  // TRUE tells Windows that the background is done, so it does not erase again with a class brush.
  return TRUE;
}

void CCEUserListWnd::OnPaint() {
  // The band is filled here as well as in OnEraseBkgnd: the header is invalidated without an
  // erase, so without this fill a new caption would be drawn over the old one.
  CPaintDC dc(this);
  ::FillRect(dc.GetSafeHdc(), &m_rcHeader, m_brGrey);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontBold);
  // A copy is cut, so that m_strCaption stays whole for a later layout with more room. DT_NOPREFIX
  // below keeps an "&" in a name from being drawn as an underline.
  CString shown = m_strCaption;
  FitTextWithEllipsis(shown, &dc, m_rcCaption.right - m_rcCaption.left, TRUE);
  ::SetBkMode(dc.GetSafeHdc(), TRANSPARENT);
  ::SetTextColor(dc.GetSafeHdc(), RGB(255, 255, 255));
  RECT caption = m_rcCaption;
  ::DrawText(dc.GetSafeHdc(), shown, shown.GetLength(), &caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  ::SelectObject(dc.GetSafeHdc(), old);
}

// Taps on the pane's own background do nothing.
void CCEUserListWnd::OnLButtonDown(UINT, CPoint) {}

void CCEUserListWnd::updateLocalUserCaption() {
  LUM_MMS_TUserInfo local{};
  // When there is no service or it does not answer, the caption stays as it was.
  if (m_pMMS == nullptr || m_pMMS->getUserInfo(&local) != S_OK) return;
  m_strCaption = CCEUserDirectory::instance().formatDisplayName(local);
  InvalidateRect(&m_rcHeader, FALSE);
}

void CCEUserListWnd::updateStatusIcon() {
  // The icon for online, and for any status without a case below.
  int icon = 5;
  switch (m_localStatus) {
  case LUM_MMS_EUserStatus_IDLE: icon = 6; break;
  case LUM_MMS_EUserStatus_AWAY: icon = 7; break;
  case LUM_MMS_EUserStatus_DND: icon = 8; break;
  case LUM_MMS_EUserStatus_OFFLINE: icon = 9; break;
  default: break;
  }
  m_btnStatus.setIcon(CCEUIContext::instance().m_pImageList16.get(), icon, -1);
  m_btnStatus.redraw();
}

void CCEUserListWnd::setLocalStatus(LUM_MMS_EUserStatus status) {
  // Choosing the present status again sends nothing to the service.
  if (status == m_localStatus || m_pMMS == nullptr) return;
  // The service has a separate switch for each state, so the old one is cleared before the new one
  // is set: from away to do-not-disturb it is setUserAway(0), then setUserDND(1). Going online
  // only clears.
  if (m_localStatus == LUM_MMS_EUserStatus_IDLE) m_pMMS->setUserIdle(0);
  else if (m_localStatus == LUM_MMS_EUserStatus_DND) m_pMMS->setUserDND(0);
  else if (m_localStatus == LUM_MMS_EUserStatus_AWAY) m_pMMS->setUserAway(0);
  if (status == LUM_MMS_EUserStatus_IDLE) m_pMMS->setUserIdle(1);
  else if (status == LUM_MMS_EUserStatus_DND) m_pMMS->setUserDND(1);
  else if (status == LUM_MMS_EUserStatus_AWAY) m_pMMS->setUserAway(1);
  m_localStatus = status;
  updateStatusIcon();
}

// -- commands

void CCEUserListWnd::popupUnder(CWnd &button, HMENU menu, UINT alignment) {
  if (menu == nullptr) return;
  RECT place{};
  button.GetWindowRect(&place);
  // TrackPopupMenu takes x as the edge named by the alignment, so a right-aligned menu needs the
  // button's right edge to end level with it.
  const int x = alignment & TPM_RIGHTALIGN ? place.right : place.left;
  // The menu belongs to the parent, which therefore gets the WM_COMMAND of the chosen item; the
  // pane itself is used only when it has no parent.
  CWnd *parent = GetParent();
  ::TrackPopupMenu(menu, alignment | TPM_TOPALIGN, x, place.bottom, 0, parent ? parent->m_hWnd : m_hWnd, nullptr);
}

// Create Group switches into group mode itself, so it is offered in either mode; the others act
// on the groups shown.
bool CCEUserListWnd::commandEnabled(UINT id) {
  if (m_pMMS == nullptr || !IsWindowVisible()) return false;
  // The limits of 10 groups and 20 members are the kMaxGroups and kMaxMembers of
  // CCEUserListWnd_Groups.cpp and have to change together with them.
  if (id == ID_CE_CREATE_GROUP) return m_groupList.getItemCount() < 10;
  if (!m_bGroupMode) return false;
  CCEUserSelection &selection = CCEUIContext::instance().m_userSelection;
  const int members = m_userList.getItemCount();
  switch (id) {
  case ID_CE_ADD_USERS: return selection.getGroupCount() == 1 && members < 20;
  case ID_CE_REMOVE_USERS:
    // Two ways to remove: members selected in the user list, or one selected group that has
    // members, for which removeUsers lets the user choose.
    return m_userList.getSelectedCount() > 0 || (selectedGroupCount() == 1 && members > 0);
  case ID_CE_RENAME_GROUP:
  case ID_CE_DELETE_GROUP: return selection.getGroupCount() == 1;
  default: return false;
  }
}

BOOL CCEUserListWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  CCEUIContext &context = CCEUIContext::instance();
  switch (id) {
  case kStatusButton:
    popupUnder(m_btnStatus, context.m_hPopupMenus ? ::GetSubMenu(context.m_hPopupMenus, kStatusMenu) : nullptr,
               TPM_LEFTALIGN);
    return TRUE;
  case kPaneFilterButton: popupUnder(m_btnFilter, context.m_hFilterButtonMenu, TPM_RIGHTALIGN); return TRUE;
  case kGroupModeButton: toggleGroupMode(); return TRUE;
  default: break;
  }
  if (id == ID_CE_ADD_USERS || id == ID_CE_REMOVE_USERS || id == ID_CE_CREATE_GROUP || id == ID_CE_RENAME_GROUP ||
      id == ID_CE_DELETE_GROUP) {
    // Checked again when the command arrives, whatever the menu showed. A command that cannot run
    // counts as handled and goes no further.
    if (!commandEnabled(id)) return TRUE;
    if (id == ID_CE_ADD_USERS) addUsers();
    else if (id == ID_CE_REMOVE_USERS) removeUsers();
    else if (id == ID_CE_CREATE_GROUP) createGroup();
    else if (id == ID_CE_RENAME_GROUP) startRename();
    else {
      // The parent is asked before anything is deleted. It gets a pointer to this local string,
      // which is valid only while the message is being sent, so the message must not be posted.
      CString group = currentGroup();
      sendToParent(WM_QUERYGROUPDELETE, reinterpret_cast<WPARAM>(&group), 0);
    }
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CCEUserListWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  NEB_CListCtrl *list = header->hwndFrom == m_userList.m_hWnd    ? &m_userList
                        : header->hwndFrom == m_groupList.m_hWnd ? &m_groupList
                                                                 : nullptr;
  if (list == nullptr) return CWnd::OnNotify(wParam, lParam, result);
  *result = 0;
  if (header->code == NEB_LCN_SELCHANGED) {
    // A change of several rows comes as a series of notices; only the last one, with nothing to
    // follow, is acted on.
    if (!reinterpret_cast<const NEB_NMLCSELCHANGED *>(header)->moreToFollow) onSelectionChanged(*list);
  } else if (header->code == UINT(NM_SETFOCUS)) {
    deselectOther(*list);
  } else if (header->code == NEB_LCN_CONTEXTMENU) {
    showContextMenu(*list, reinterpret_cast<const NEB_NMLCPOINT *>(header)->pt);
  } else if (header->code == NEB_LCN_CLICKNOITEM && m_bGroupMode && !m_bEditing) {
    // A tap beside the rows is a shortcut: in an empty group list it creates a group, in the user
    // list it adds users to the current group. It is off while a name is being edited.
    if (list == &m_groupList && m_groupList.getItemCount() == 0) createGroup();
    else if (list == &m_userList && currentGroupIndex() >= 0 && commandEnabled(ID_CE_ADD_USERS)) addUsers();
  } else if (header->code == NEB_LCN_ENDLABELEDIT && list == &m_groupList) {
    *result = onEndLabelEdit(*reinterpret_cast<const NEB_NMLCLABELEDIT *>(header));
  } else if (header->code == NEB_LCN_LABELEDITCLOSED && list == &m_groupList) {
    onLabelEditClosed();
  }
  return TRUE;
}

void CCEUserListWnd::sendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns only after the parent has handled the message, so callers may pass pointers to their
  // local strings.
  if (CWnd *parent = GetParent()) ::SendMessage(parent->m_hWnd, message, wParam, lParam);
}

void CCEUserListWnd::postToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns at once, before the parent sees the message, so a pointer to a local must not be
  // passed; the callers pass plain numbers.
  if (CWnd *parent = GetParent()) ::PostMessage(parent->m_hWnd, message, wParam, lParam);
}

LRESULT CCEUserListWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A control asks for the brush behind it, with its own handle in lParam: grey for the three
  // buttons in the header, the pattern for the others. The brushes stay the pane's, so the control
  // must not delete them.
  if (message == WM_CTLCOLORDLG) {
    const HWND control = reinterpret_cast<HWND>(lParam);
    const bool header = control == m_btnStatus.m_hWnd || control == m_btnGroupMode.m_hWnd ||
                        control == m_btnFilter.m_hWnd;
    return reinterpret_cast<LRESULT>(header || !m_brPattern.GetSafeHandle() ? HBRUSH(m_brGrey) : HBRUSH(m_brPattern));
  }
  // Messages from 0xC000 up are those registered by name at run time. One that handleAppMessage
  // does not take goes on to the base class.
  if (message >= 0xC000 && handleAppMessage(message, wParam, lParam)) return 0;
  return CWnd::WindowProc(message, wParam, lParam);
}
