// The calendar window.
#include "CfrmCalendar.h"

#include "CAppEngine.h"
#include "CCalendarManager.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CalendarText.h"
#include "CfrmFreeBusyView.h"
#include "CfrmNewAppointment.h"
#include "GUI_Utils.h"
#include "NEB_CDialogBase.h"
#include "NEB_CEdit.h"
#include "NEB_CListCtrl.h"

#include "LUM_MMS_Types.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {
// Runs the calendar window, a modeless dialog with a user list beside tabs that switch between a
// free/busy view and an appointment editor. m_received holds, for the own calendar and each peer,
// whether a reply has come; each list row owns a UserItem with the plain name and the pending
// mark. A started session shows the tabs, replies feed the view and clear the marks, and a peer
// that fails, leaves or is removed goes from list, map and view. Closing is only requested from
// the manager by a posted command; onDestroy then frees the rows' records.
constexpr UINT kKeptFlags = 0x88;
constexpr int kCommandClose = CCalendarManager::COMMAND_CLOSE;
} // namespace

// RegisterWindowMessage gives the same number for the same string across the desktop session, so
// sender and receiver agree through the text alone.
CfrmCalendar::CfrmCalendar(CCalendarManager *manager, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi)
    : m_pManager(manager), m_pScheme(scheme), m_pEngine(engine), m_pGSI(gsi),
      m_uUserUpdate(::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"))),
      m_uCommandMessage(::RegisterWindowMessage(TEXT("WM_CALVIEWER_COMMAND"))) {}

CfrmCalendar::~CfrmCalendar() {
  // The window must go before the child objects: DestroyWindow leads to onDestroy, which still
  // uses the list, the editor and the view. In the base destructor this class's DefWindowProc
  // would no longer be reached.
  if (GetSafeHwnd() != nullptr)
    DestroyWindow();
  delete m_pView;
  delete m_pEditor;
  delete m_pStatus;
  delete m_pUsers;
}

BOOL CfrmCalendar::create() {
  // The tab control and the time pickers of the templates are common controls.
  InitCommonControls();
  // With a null parent MFC would take the application's main window; the desktop keeps this window
  // apart from it. OnInitDialog runs inside this call.
  return CDialog::Create(IDD, CWnd::FromHandle(::GetDesktopWindow()));
}

BOOL CfrmCalendar::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
  }
  m_tabs.SubclassDlgItem(ID_TABS, this);
  // The tab control must be subclassed by now, since the editor and the view are created as its
  // children.
  createChildren();
  // Each tab is appended, so the order here fixes positions 0, 1 and 2, which onTabChanged
  // compares with the TAB_ constants.
  for (UINT id : {IDS_CAL_TAB_FREE_SLOTS, IDS_CAL_TAB_CALENDAR, IDS_CAL_TAB_NEW_APPOINTMENT})
    m_tabs.InsertItem(m_tabs.GetItemCount(), calendarText(id));
  m_tabs.SetCurSel(TAB_FREE_SLOTS);
  // Hidden until onStartSessionResult reports success; layout and updateRemoveButton read this
  // visibility as the sign of a running session.
  m_tabs.ShowWindow(SW_HIDE);
  showStatus(IDS_CAL_INITIALISING, IDI_INFORMATION, false);
  GetDlgItem(ID_ADD_USERS)->EnableWindow(FALSE);
  GetDlgItem(ID_REMOVE_USERS)->EnableWindow(FALSE);
  // Set only after the children exist, because layout returns until then and a WM_SIZE during
  // creation would find them missing.
  m_bInitialised = true;
  layout();
  updateRemoveButton();
  updateCounters();
  return TRUE;
}

void CfrmCalendar::createChildren() {
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  m_pUsers = new NEB_CListCtrl;
  m_pUsers->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT, CRect(0, 0, 1, 1),
                   this, ID_USERS);
  m_pUsers->enableSelChangeNotify(TRUE);
  if (font != nullptr)
    m_pUsers->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  if (m_pScheme != nullptr) {
    m_pUsers->setImageList(&m_pScheme->getStatusImageList());
    m_pUsers->setStateImageList(&m_pScheme->getSecurityImageList());
  }
  m_pEditor = new CfrmNewAppointment(this, m_pScheme, m_pEngine, m_pGSI);
  m_pEditor->create(&m_tabs);
  m_pView = new CfrmFreeBusyView(this, m_pScheme, m_pEngine, m_pGSI);
  m_pView->create(&m_tabs);
  // The status text takes the place of the template's static.
  CRect place(0, 0, 1, 1);
  // The static's rectangle is turned into client coordinates before it is destroyed. It goes
  // before the new control is made, so that ID_STATUS_TEXT names one child only.
  if (CWnd *placeholder = GetDlgItem(ID_STATUS_TEXT)) {
    placeholder->GetWindowRect(&place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(static_cast<RECT *>(&place)), 2);
    placeholder->DestroyWindow();
  }
  m_pStatus = new NEB_CEdit;
  m_pStatus->Create(0, WS_CHILD | WS_VISIBLE | NEB_ES_TRANSPARENT | NEB_ES_PASSTHROUGH, place, this, ID_STATUS_TEXT);
  if (font != nullptr)
    m_pStatus->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
}

// ---- the status panel ----

void CfrmCalendar::showStatus(UINT textId, LPCTSTR icon, bool failed) {
  if (m_pStatus == nullptr)
    return;
  m_strStatus = calendarText(textId);
  m_pStatus->setText(m_strStatus, FALSE);
  m_pStatus->SetWindowText(m_strStatus);
  SendDlgItemMessage(ID_STATUS_ICON, STM_SETICON, WPARAM(::LoadIcon(nullptr, icon)));
  m_pStatus->ShowWindow(SW_SHOW);
  GetDlgItem(ID_STATUS_ICON)->ShowWindow(SW_SHOW);
  // The two buttons belong to a failure; a progress text shows without them.
  GetDlgItem(ID_STATUS_OK)->ShowWindow(failed ? SW_SHOW : SW_HIDE);
  GetDlgItem(ID_STATUS_HELP)->ShowWindow(failed ? SW_SHOW : SW_HIDE);
  layoutStatusPanel();
}

// Centres icon and text as one block in the area right of the user list, with the buttons below.
// In a client area 500 wide that area starts at 195 and is 300 wide. An ideal text size of 200 by
// 26 gives a text box of 215 by 31 and a block of 252 by 32 at x 219, y 100. The text then starts
// at x 256, and two buttons 75 wide stand at 265 and 350, at y 142.
void CfrmCalendar::layoutStatusPanel() {
  if (m_pStatus == nullptr || !m_pStatus->IsWindowVisible())
    return;
  CRect c;
  GetClientRect(&c);
  const int left = c.left + 195, width = c.right - 5 - left;
  // The control first gets the width left beside the icon (32 and a gap of 5), so that its ideal
  // size is asked for at the width available.
  m_pStatus->MoveWindow(0, 0, std::max(1, width - 37), 10, FALSE);
  const CSize ideal = m_pStatus->getIdealSize();
  const int textWidth = ideal.cx + 15, textHeight = ideal.cy + 5;
  const int blockWidth = ideal.cx + 52, blockHeight = std::max(32, textHeight);
  const int blockLeft = left + (width - blockWidth) / 2, blockTop = c.top + 100;
  // Below 32 the block is as high as the icon, which sits at its top; for a taller text the icon
  // goes 5 pixels down.
  const int iconTop = textHeight < 32 ? blockTop + (blockHeight - 32) / 2 : blockTop + 5;
  GetDlgItem(ID_STATUS_ICON)->MoveWindow(blockLeft, iconTop, 32, 32, FALSE);
  m_pStatus->MoveWindow(blockLeft + 37, blockTop + (blockHeight - textHeight) / 2, textWidth, textHeight, FALSE);
  CRect ok;
  GetDlgItem(ID_STATUS_OK)->GetWindowRect(&ok);
  const int buttonsLeft = blockLeft + (blockWidth - (2 * ok.Width() + 10)) / 2;
  const int buttonsTop = blockTop + blockHeight + 10;
  GetDlgItem(ID_STATUS_OK)->MoveWindow(buttonsLeft, buttonsTop, ok.Width(), ok.Height(), FALSE);
  GetDlgItem(ID_STATUS_HELP)->MoveWindow(buttonsLeft + ok.Width() + 10, buttonsTop, ok.Width(), ok.Height(), FALSE);
}

void CfrmCalendar::onStartSessionResult(NEB_PDS_EStartSessionResult result) {
  if (result != NEB_PDS_EStartSessionResult_SUCCESS) {
    showStatus(IDS_CAL_NOT_ACCESSIBLE, IDI_ERROR, true);
    ::MessageBeep(MB_ICONHAND);
    m_received.clear();
    removeAllItems();
    updateCounters();
    return;
  }
  // The own calendar enters the map unanswered and waits for its reply like a peer's. Alone it
  // makes one entry, which updateCounters still treats as a single user.
  m_received[OWN_CALENDAR] = false;
  updateCounters();
  if (m_pStatus != nullptr)
    m_pStatus->ShowWindow(SW_HIDE);
  for (int id : {ID_STATUS_ICON, ID_STATUS_OK, ID_STATUS_HELP})
    GetDlgItem(id)->ShowWindow(SW_HIDE);
  // Shown before layout, which decides by the tabs' visibility whether the view or the editor
  // appears.
  m_tabs.ShowWindow(SW_SHOW);
  GetDlgItem(ID_ADD_USERS)->EnableWindow(TRUE);
  layout();
  if (m_pView != nullptr)
    m_pView->refresh();
}

// ---- the users ----

int CfrmCalendar::findItem(UINT peer) const {
  if (m_pUsers == nullptr)
    return -1;
  // getNextItem continues after the row it is given; -1 both starts and ends the walk, as in the
  // other loops over the list.
  for (int row = m_pUsers->getNextItem(-1, UINT(-1)); row != -1; row = m_pUsers->getNextItem(row, UINT(-1)))
    if (const UserItem *item = itemRecord(row); item != nullptr && item->peer == peer)
      return row;
  return -1;
}

// The row's data is a raw pointer to a record that this class allocates and frees; null stands for
// a row without one.
CfrmCalendar::UserItem *CfrmCalendar::itemRecord(int row) const {
  return reinterpret_cast<UserItem *>(m_pUsers->getItemData(row));
}

// The pointer is cleared before the row goes, so that whatever runs inside deleteItem meets null
// and not a freed record.
void CfrmCalendar::removeItem(int row) {
  delete itemRecord(row);
  m_pUsers->setItemData(row, 0);
  m_pUsers->deleteItem(row);
}

void CfrmCalendar::removeAllItems() {
  if (m_pUsers == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  for (int row = m_pUsers->getNextItem(-1, UINT(-1)); row != -1; row = m_pUsers->getNextItem(row, UINT(-1))) {
    delete itemRecord(row);
    m_pUsers->setItemData(row, 0);
  }
  m_pUsers->deleteAllItems();
}

// The text is rebuilt from the plain name in the record, which never holds the pending suffix, so
// marking a row twice does not double it.
void CfrmCalendar::setItemPending(int row, bool pending) {
  UserItem *item = itemRecord(row);
  if (item == nullptr)
    return;
  item->pending = pending ? 1 : 0;
  m_pUsers->setItemText(row, pending ? item->name + calendarText(IDS_CAL_PENDING) : item->name);
  m_pUsers->setItemColor(row, pending ? PENDING_COLOUR : NEB_LC_DEFAULTCOLOR);
}

void CfrmCalendar::addUsers(const CUserInfoList &users) {
  if (m_pUsers == nullptr)
    return;
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    // A copy, so that the icons looked up below do not change the caller's list, which onAddUsers
    // hands to the engine afterwards.
    CUserInfo user = const_cast<CUserInfoList &>(users).GetNext(at);
    if (user.m_strName.IsEmpty())
      break;
    // Only a user that brings neither a device image nor an overlay gets its icons looked up.
    if (user.m_nDeviceImage == -1 && user.m_nStatusOverlayImage == 0 && m_pEngine != nullptr)
      m_pEngine->getUserIcons(user.m_nUserId, user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage,
                              user.m_nFourthImage, user.m_nFlags);
    _LC_ITEMINFO item;
    item.mask = NEB_LCIF_TEXT | NEB_LCIF_COLOR | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE |
                NEB_LCIF_STATEIMAGE | NEB_LCIF_STATE | NEB_LCIF_DATA;
    item.text = user.m_strName + calendarText(IDS_CAL_PENDING);
    item.color = PENDING_COLOUR;
    item.image = user.m_nDeviceImage;
    item.overlay = user.m_nStatusOverlayImage;
    item.extraImage = user.m_nThirdImage;
    item.stateImage = user.m_nFourthImage;
    // Limits the state to the bits of kKeptFlags: flags of 0x9A give 0x88, flags of 0x1A give
    // 0x08.
    item.stateMask = kKeptFlags;
    item.state = UINT(user.m_nFlags) & kKeptFlags;
    // The row takes over the record; when the insertion fails nothing else holds it, so it is
    // deleted below.
    item.data = reinterpret_cast<DWORD_PTR>(new UserItem{UINT(user.m_nUserId), 1, user.m_strName});
    if (m_pUsers->insertItem(m_pUsers->getItemCount(), item) == -1)
      delete reinterpret_cast<UserItem *>(item.data);
    m_received[UINT(user.m_nUserId)] = false;
    updateRemoveButton();
  }
  updateCounters();
}

int CfrmCalendar::answeredCount() const {
  return int(std::count_if(m_received.begin(), m_received.end(), [](const auto &entry) { return entry.second; }));
}

// False covers both a pending peer and an unknown one. The lookup uses find because operator[]
// would add the peer to the map and so to the users awaited.
bool CfrmCalendar::isAnswered(UINT peer) const {
  auto found = m_received.find(peer);
  return found != m_received.end() && found->second;
}

// Has to follow a change to m_received, as it pushes the counts and the single-user state to the
// child windows. Two entries, such as the own calendar and one peer, end the single-user state.
void CfrmCalendar::updateCounters() {
  const bool single = m_received.size() <= 1;
  if (m_pView != nullptr && m_pView->GetSafeHwnd() != nullptr) {
    m_pView->setReceivedCount(answeredCount(), totalCount());
    m_pView->setTitles(single);
  }
  if (m_pEditor != nullptr && m_pEditor->GetSafeHwnd() != nullptr)
    m_pEditor->setSingleUser(single);
}

void CfrmCalendar::updateRemoveButton() {
  CWnd *remove = GetDlgItem(ID_REMOVE_USERS);
  // A selected row is not enough: without visible tabs no session is running and the button stays
  // off.
  if (remove != nullptr && m_pUsers != nullptr)
    remove->EnableWindow(m_pUsers->getSelectedCount() > 0 && m_tabs.IsWindowVisible());
}

void CfrmCalendar::onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments) {
  // Recorded before updateCounters reads the map. A reply for which the list has no row still
  // counts and reaches the view.
  m_received[peer] = true;
  const int row = findItem(peer);
  if (row != -1)
    setItemPending(row, false);
  updateCounters();
  if (m_pView != nullptr)
    m_pView->addBusyTimes(peer, appointments);
}

// Starts a new wait for the same users, the own calendar included. Rows already pending are passed
// over, as their text and colour are right.
void CfrmCalendar::markAllPending() {
  for (auto &entry : m_received)
    entry.second = false;
  if (m_pView != nullptr && m_pView->GetSafeHwnd() != nullptr)
    m_pView->setReceivedCount(0, totalCount());
  if (m_pUsers == nullptr)
    return;
  for (int row = m_pUsers->getNextItem(-1, UINT(-1)); row != -1; row = m_pUsers->getNextItem(row, UINT(-1)))
    if (const UserItem *item = itemRecord(row); item != nullptr && item->pending == 0)
      setItemPending(row, true);
}

void CfrmCalendar::showOwnCalendarFailure() {
  NEB_DialogContent content;
  content.fontFace = TEXT("Tahoma");
  content.fontHeight = 13;
  content.width = 300;
  content.icon = ::LoadIcon(nullptr, IDI_ERROR);
  content.title = calendarText(IDS_CAL_NOT_ACCESSIBLE_TITLE);
  content.text = calendarText(IDS_CAL_NOT_ACCESSIBLE);
  content.buttonCaptions = {calendarText(IDS_CAL_NOT_ACCESSIBLE_OK), calendarText(IDS_CAL_NOT_ACCESSIBLE_HELP)};
  // Ids pair with captions by position: the first button returns 2 and the second 1, so a result
  // of 1 opens the help topic.
  content.buttonIds = {2, 1};
  content.defaultButton = 2;
  ::MessageBeep(MB_ICONHAND);
  NEB_CDialog dialog(content, this);
  if (dialog.DoModal() == 1)
    showHelpTopic(CString(TEXT("#CalendarNotAccessible")));
}

void CfrmCalendar::onRequestFailed(UINT peer, int reason) {
  const bool own = peer == OWN_CALENDAR;
  CString name;
  if (own) {
    name = m_pEngine != nullptr ? m_pEngine->getMyDisplayName() : CString();
  } else if (const int row = findItem(peer); row != -1) {
    // Copied first, because removeItem frees the record. findItem matches only rows that have one,
    // so the pointer is not null here.
    name = itemRecord(row)->name;
    removeItem(row);
  }
  CString message;
  switch (reason) {
  case NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS:
    message = calendarFormat(IDS_CAL_NO_PERMISSION, {name});
    break;
  case NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED:
    message = calendarFormat(IDS_CAL_SHARING_DISABLED, {name});
    break;
  case NEB_PDS_ERequestFailedReason_PIM_FAILED:
    // The own calendar's failure has its own dialog with a help button; message stays empty, so
    // the message box below is skipped.
    if (own)
      showOwnCalendarFailure();
    else
      message = calendarFormat(IDS_CAL_PEER_PIM_FAILED, {name});
    break;
  default:
    message = calendarFormat(IDS_CAL_REQUEST_ERROR, {name});
    break;
  }
  if (!message.IsEmpty() && ::IsWindow(m_hWnd))
    MessageBox(message, calendarText(IDS_CAL_CAPTION), MB_OK | MB_ICONEXCLAMATION);
  // The own calendar keeps its entry in m_received even after a failure; only a peer is dropped.
  if (!own)
    m_received.erase(peer);
  if (m_pView != nullptr)
    m_pView->removeUser(peer);
  updateRemoveButton();
  updateCounters();
}

void CfrmCalendar::onAddUsers() {
  if (m_pEngine == nullptr || m_pUsers == nullptr)
    return;
  CUserInfoList users;
  // Hands the picker the users already listed, with the names taken from the records, since the
  // row texts may carry the pending suffix.
  for (int row = m_pUsers->getNextItem(-1, UINT(-1)); row != -1; row = m_pUsers->getNextItem(row, UINT(-1))) {
    const UserItem *item = itemRecord(row);
    if (item == nullptr)
      continue;
    CUserInfo user;
    user.m_nUserId = int(item->peer);
    user.m_strName = item->name;
    user.m_nDeviceImage = m_pUsers->getItemImage(row);
    user.m_nStatusOverlayImage = m_pUsers->getItemOverlay(row);
    user.m_nThirdImage = m_pUsers->getItemExtraImage(row);
    user.m_nFourthImage = m_pUsers->getItemStateImage(row);
    user.m_nFlags = int(m_pUsers->getItemState(row, kKeptFlags));
    users.AddTail(user);
  }
  m_pEngine->selectUsers(users, calendarText(IDS_CAL_ADD_USERS_CAPTION), calendarText(IDS_CAL_ADD_USERS_PROMPT), 4104,
                         1, 1, 1);
  // An empty list, or a window destroyed in the meantime, ends the command before rows are added
  // or the session is extended.
  if (users.IsEmpty() || !::IsWindow(m_hWnd))
    return;
  addUsers(users);
  m_pEngine->addUsersToCalendarSession(users);
}

void CfrmCalendar::onRemoveUsers() {
  if (m_pUsers == nullptr)
    return;
  std::vector<int> rows;
  for (int row = m_pUsers->getNextItem(-1, NEB_LCIS_SELECTED); row != -1;
       row = m_pUsers->getNextItem(row, NEB_LCIS_SELECTED))
    rows.push_back(row);
  CList<UINT, UINT> removed;
  for (int row : rows) {
    const UINT peer = itemRecord(row) != nullptr ? itemRecord(row)->peer : 0;
    removeItem(row);
    m_received.erase(peer);
    if (m_pView != nullptr)
      m_pView->removeUser(peer);
    removed.AddTail(peer);
  }
  // The service hears of the removed peers in one call, and of nothing when no row was selected.
  if (m_pGSI != nullptr && !removed.IsEmpty())
    m_pGSI->removeUsersFromCalendarSession(removed);
  m_pUsers->deselectAllExcept(-1);
  m_pUsers->SetFocus();
  updateRemoveButton();
  updateCounters();
}

// A user gone offline leaves the list quietly (the service drops them itself); any other change
// refreshes the row's name and icons.
void CfrmCalendar::onUserUpdate(WPARAM wParam) {
  const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
  if (record == nullptr || m_pUsers == nullptr || m_pUsers->GetSafeHwnd() == nullptr)
    return;
  const int row = findItem(UINT(record->nId));
  if (row == -1)
    return;
  if (record->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    removeItem(row);
    m_received.erase(UINT(record->nId));
    if (m_pView != nullptr)
      m_pView->removeUser(UINT(record->nId));
    updateRemoveButton();
    updateCounters();
    return;
  }
  if (m_pEngine == nullptr)
    return;
  UserItem *item = itemRecord(row);
  item->name = m_pEngine->getDisplayName(*record);
  // Writes the new name with the row's present mark, so a pending row keeps its suffix and colour.
  setItemPending(row, item->pending != 0);
  CUserInfo icons;
  m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, icons.m_nDeviceImage,
                             icons.m_nStatusOverlayImage, icons.m_nThirdImage, icons.m_nFourthImage, icons.m_nFlags);
  _LC_ITEMINFO info;
  // Text and colour are left out because setItemPending has just set them, and the data because
  // the record pointer must stay.
  info.mask = NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE | NEB_LCIF_STATE;
  info.image = icons.m_nDeviceImage;
  info.overlay = icons.m_nStatusOverlayImage;
  info.extraImage = icons.m_nThirdImage;
  info.stateImage = icons.m_nFourthImage;
  info.stateMask = kKeptFlags;
  info.state = UINT(icons.m_nFlags) & kKeptFlags;
  m_pUsers->setItem(row, info);
}

// ---- the views ----

void CfrmCalendar::addOwnAppointment(const SYSTEMTIME &start, const SYSTEMTIME &end,
                                     NEB_PDS_EAppointmentStatus status) {
  if (m_pView != nullptr)
    m_pView->addBlock(OWN_CALENDAR, start, end, status);
}

void CfrmCalendar::addMeetingToViews(const SYSTEMTIME &start, const SYSTEMTIME &end,
                                     NEB_PDS_EAppointmentStatus status, bool includeOwn) {
  if (m_pView == nullptr)
    return;
  // The given status applies to the own calendar alone; a peer's block is tentative. A peer known
  // to be offline or on do-not-disturb gets none, while one whose status the engine cannot tell
  // does.
  for (const auto &entry : m_received) {
    if (entry.first == OWN_CALENDAR) {
      if (includeOwn)
        m_pView->addBlock(OWN_CALENDAR, start, end, status);
      continue;
    }
    LUM_MMS_EUserStatus peerStatus = LUM_MMS_EUserStatus_ONLINE;
    if (m_pEngine != nullptr && m_pEngine->getUserStatus(int(entry.first), peerStatus) &&
        (peerStatus == LUM_MMS_EUserStatus_DND || peerStatus == LUM_MMS_EUserStatus_OFFLINE))
      continue;
    m_pView->addBlock(entry.first, start, end, NEB_PDS_EAppointmentStatus_TENTATIVE);
  }
}

// SetCurSel sends no tab notifications, so the steps of a tab click are done here by hand: pass on
// the selected times, hide the view, show the editor.
void CfrmCalendar::showNewAppointment() {
  if (m_pView == nullptr || m_pEditor == nullptr)
    return;
  SYSTEMTIME start{}, end{};
  if (m_pView->getSelection(start, end))
    m_pEditor->setTimes(start, end);
  m_tabs.SetCurSel(TAB_NEW_APPOINTMENT);
  m_pView->ShowWindow(SW_HIDE);
  onTabChanged();
}

void CfrmCalendar::selectTab(int tab) {
  // Must come before SetCurSel, while GetCurSel still names the tab being left.
  onTabChanging();
  m_tabs.SetCurSel(tab);
  onTabChanged();
}

void CfrmCalendar::onTabChanging() {
  const int leaving = m_tabs.GetCurSel();
  if (leaving == TAB_NEW_APPOINTMENT) {
    m_pEditor->ShowWindow(SW_HIDE);
    return;
  }
  // The other two tabs share this view, so leaving either hides it, and a time range selected
  // there becomes the editor's start and end.
  m_pView->ShowWindow(SW_HIDE);
  SYSTEMTIME start{}, end{};
  if (m_pView->getSelection(start, end))
    m_pEditor->setTimes(start, end);
}

void CfrmCalendar::onTabChanged() {
  switch (m_tabs.GetCurSel()) {
  case TAB_FREE_SLOTS:
    m_pView->setMode(FBS_WEEKGRID, FBS_FREESLOTS);
    m_pView->ShowWindow(SW_SHOW);
    break;
  case TAB_CALENDAR:
    m_pView->setMode(FBS_FREESLOTS, FBS_WEEKGRID);
    m_pView->ShowWindow(SW_SHOW);
    break;
  default:
    m_pEditor->ShowWindow(SW_SHOW);
    break;
  }
}

// ---- layout, painting, dragging ----

void CfrmCalendar::layout() {
  if (!m_bInitialised || m_pUsers == nullptr)
    return;
  CRect c;
  GetClientRect(&c);
  // The moves pass FALSE and paint nothing; the RedrawWindow at the end paints everything once.
  GetDlgItem(ID_ADD_USERS)->MoveWindow(c.left + 5, c.bottom - 28, 75, 23, FALSE);
  GetDlgItem(ID_REMOVE_USERS)->MoveWindow(c.left + 85, c.bottom - 28, 80, 23, FALSE);
  // In a client area 400 high the list runs from 20 to 367 and the buttons start at 372; the strip
  // above is for the label from onPaint.
  m_pUsers->MoveWindow(c.left + 5, c.top + 20, 175, c.Height() - 53, FALSE);
  m_tabs.MoveWindow(c.left + 185, c.top + 5, c.right - 5 - (c.left + 185), c.bottom - 5 - (c.top + 5), FALSE);
  CRect display;
  m_tabs.GetClientRect(&display);
  // With FALSE the message turns the control's rectangle into the area inside the tabs. The view
  // and the editor are its children, so the result needs no mapping.
  m_tabs.SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(static_cast<RECT *>(&display)));
  display.bottom -= 2;
  m_pView->MoveWindow(&display, FALSE);
  m_pEditor->MoveWindow(&display, FALSE);
  if (m_tabs.IsWindowVisible()) {
    onTabChanged();
  } else {
    m_pView->ShowWindow(SW_HIDE);
    m_pEditor->ShowWindow(SW_HIDE);
  }
  layoutStatusPanel();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CfrmCalendar::holdSizeLimits(WINDOWPOS *pos) const {
  // With SWP_NOSIZE the size fields are not in use, and a minimised window must not be stretched.
  // Otherwise 700 by 400 becomes 640 by 425.
  if (pos == nullptr || (pos->flags & SWP_NOSIZE) || ::IsIconic(m_hWnd))
    return;
  pos->cx = std::max(500, std::min(pos->cx, 640));
  pos->cy = std::max(425, std::min(pos->cy, 880));
}

void CfrmCalendar::onPaint() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  HGDIOBJ oldFont = m_pScheme != nullptr ? ::SelectObject(dc, m_pScheme->getFont(CUIScheme::FontNormal)) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  if (m_pUsers != nullptr && m_pUsers->GetSafeHwnd() != nullptr) {
    CRect list;
    m_pUsers->GetWindowRect(&list);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(static_cast<RECT *>(&list)), 2);
    // The label is drawn, not a control, and ends 2 pixels above the list: with the list at 20 and
    // a text 13 high it starts at 5.
    const CString label = calendarText(IDS_CAL_USERS_LABEL);
    SIZE extent{};
    ::GetTextExtentPoint32(dc, label, label.GetLength(), &extent);
    ::TextOut(dc, list.left, list.top - 2 - extent.cy, label, label.GetLength());
  }
  // The scheme's font must not stay selected when the device context is given back.
  if (oldFont != nullptr)
    ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &paint);
}

// Posted and not sent, so that the click or WM_CLOSE being handled returns before the manager
// acts. Without a manager window the request is dropped and this window stays open.
void CfrmCalendar::postClose() {
  if (m_pManager != nullptr && m_pManager->GetSafeHwnd() != nullptr)
    ::PostMessage(m_pManager->GetSafeHwnd(), m_uCommandMessage, kCommandClose, 0);
}

void CfrmCalendar::onDestroy() {
  // A parent gets WM_DESTROY before its children are destroyed, so the rows can still be read and
  // their records freed.
  removeAllItems();
  for (CWnd *child : {static_cast<CWnd *>(m_pEditor), static_cast<CWnd *>(m_pView)})
    if (child != nullptr && child->GetSafeHwnd() != nullptr) {
      child->ShowWindow(SW_HIDE);
      child->DestroyWindow();
    }
  if (m_pEngine != nullptr) {
    CRect window;
    GetWindowRect(&window);
    m_pEngine->closeCalendarWindow(m_hWnd, window.left, window.top, window.Width(), window.Height());
  }
}

// Enter would otherwise reach CDialog::OnOK, whose EndDialog merely hides a modeless dialog.
void CfrmCalendar::OnOK() {}
void CfrmCalendar::OnCancel() {} // Escape does not close the window

BOOL CfrmCalendar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
    case ID_STATUS_OK:
      postClose();
      return TRUE;
    case ID_STATUS_HELP:
      showHelpTopic(CString(TEXT("#CalendarNotAccessible")));
      return TRUE;
    case ID_ADD_USERS:
      onAddUsers();
      return TRUE;
    case ID_REMOVE_USERS:
      onRemoveUsers();
      return TRUE;
    default:
      break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CfrmCalendar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == ID_TABS) {
    // The control still reports the old tab at this point, which onTabChanging relies on; FALSE as
    // the result lets the change go on.
    if (header->code == TCN_SELCHANGING) {
      onTabChanging();
      *result = FALSE;
      return TRUE;
    }
    if (header->code == TCN_SELCHANGE) {
      onTabChanged();
      return TRUE;
    }
  }
  if (header != nullptr && header->idFrom == ID_USERS && header->code == NEB_LCN_SELCHANGED) {
    updateRemoveButton();
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CfrmCalendar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered number is known only at run time and cannot be a case label. The test for 0 keeps
  // a failed registration from matching WM_NULL.
  if (message != 0 && message == m_uUserUpdate) {
    onUserUpdate(wParam);
    return 0;
  }
  switch (message) {
  case WM_CLOSE:
    postClose();
    return 0;
  case WM_SIZE: {
    LRESULT done = CDialog::DefWindowProc(message, wParam, lParam);
    if (m_bInitialised)
      layout();
    return done;
  }
  case WM_WINDOWPOSCHANGING:
    // Also limits sizes set by code; WM_GETMINMAXINFO below gives the limits for dragging the
    // border.
    holdSizeLimits(reinterpret_cast<WINDOWPOS *>(lParam));
    break;
  case WM_GETMINMAXINFO: {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    info->ptMinTrackSize = POINT{500, 425};
    info->ptMaxTrackSize = POINT{640, 880};
    return 0;
  }
  case WM_PAINT:
    onPaint();
    return 0;
  case WM_ERASEBKGND:
    excludeVisibleChildren(m_hWnd, reinterpret_cast<HDC>(wParam));
    break;
  case WM_LBUTTONDOWN:
    // Pressing on the window's free area moves the window; the capture keeps mouse messages coming
    // when the pointer runs ahead of it.
    m_bDragging = true;
    m_dragOrigin = CPoint(short(LOWORD(lParam)), short(HIWORD(lParam)));
    ::SetCapture(m_hWnd);
    break;
  case WM_MOUSEMOVE:
    // The flag can outlast a capture that another window took, so both are tested.
    if (m_bDragging && ::GetCapture() == m_hWnd) {
      CRect window;
      GetWindowRect(&window);
      // Moves by the pointer's distance from the origin: origin (40, 30) and pointer (45, 28) take
      // a window at (100, 200) to (105, 198). The short casts keep positions left of or above the
      // client area negative.
      SetWindowPos(nullptr, window.left + short(LOWORD(lParam)) - m_dragOrigin.x,
                   window.top + short(HIWORD(lParam)) - m_dragOrigin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    break;
  case WM_LBUTTONUP:
    if (m_bDragging) {
      m_bDragging = false;
      ::ReleaseCapture();
    }
    break;
  case WM_DESTROY:
    onDestroy();
    break;
  default:
    break;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}
