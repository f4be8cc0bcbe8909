// The user picker.
#include "CfrmUserSelect.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "NEB_CFilterToolbar.h"
#include "NEB_CListCtrl.h"
#include "frmDialogs_Text.h"

#include "LUM_MMS_Types.h"

namespace {
// Lets the user pick one or more users or groups from a list that follows presence changes while
// it is open. m_offered serves twice: before DoModal() it holds the candidates, addOffered()
// empties it into list rows, and OnOK() or a double click puts the chosen rows back for
// getSelectedUsers(). Registered window messages reach DefWindowProc() and add, change, delete,
// hide or show rows. The security and room tests hide rows rather than delete them, and are
// repeated on filling, on refreshing and on each update.
constexpr UINT kListId = 2014, kFilterBarId = 2079, kPromptId = 2090, kRoomCheckId = 2169;
constexpr UINT kInternetFilterCommand = 3271;
// The user id that marks a row as a group instead of a peer.
constexpr UINT kGroupEntry = UINT(-2);
// The only bits of a user's flags that go into a row's state and come back out in appendItem().
constexpr UINT kKeptFlags = 0x88;

void placeButton(CWnd &button, int x, int y) { button.MoveWindow(x, y, 75, 23); }

_LC_ITEMINFO itemOf(const CString &name, int image, int overlay, int second, int state, int flags, int id) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
              NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = name;
  item.image = image;
  item.overlay = overlay;
  item.extraImage = second;
  item.stateImage = state;
  item.stateMask = kKeptFlags;
  item.state = UINT(flags) & kKeptFlags;
  // Through UINT, so that a negative id is not sign-extended in a 64-bit build: -2 is stored as
  // 0xFFFFFFFE. findItemData() in onUserUpdate() searches for ids in this same form.
  item.data = DWORD_PTR(UINT(id));
  return item;
}

void appendAll(const CUserInfoList &from, CUserInfoList &to) {
  for (POSITION at = from.GetHeadPosition(); at != nullptr;)
    to.AddTail(const_cast<CUserInfoList &>(from).GetNext(at));
}

void setHidden(NEB_CListCtrl &list, int index, bool hidden) {
  list.setItemState(index, NEB_LCIS_HIDDEN, hidden ? NEB_LCIS_HIDDEN : 0);
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmUserSelect, CDialog)
ON_WM_ERASEBKGND()
ON_NOTIFY(NM_DBLCLK, kListId, &CfrmUserSelect::OnListDblClk)
ON_NOTIFY(NEB_LCN_SELCHANGED, kListId, &CfrmUserSelect::OnListSelChanged)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_BN_CLICKED(kRoomCheckId, &CfrmUserSelect::OnRoomCheck)
END_MESSAGE_MAP()

CfrmUserSelect::CfrmUserSelect(CWnd *parent, CAppEngine *engine, CUIScheme *scheme, int filterBar,
                               int roomRestriction, int ignoreUpdates, int multipleSelection)
    : CDialog(IDD_USER_SELECT, parent), m_pEngine(engine), m_pScheme(scheme), m_bFilterBar(BYTE(filterBar)),
      m_bRoomRestriction(BYTE(roomRestriction)), m_bIgnoreUpdates(BYTE(ignoreUpdates)),
      m_bMultipleSelection(BYTE(multipleSelection)),
      m_uFilterUpdate(RegisterWindowMessage(TEXT("WM_NEB_FILTERUPDATE"))),
      m_uShowFilterMenu(RegisterWindowMessage(TEXT("WM_NEB_FILTERSHOWMENU"))),
      m_uUserUpdate(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"))) {
  m_pFilterBar = new NEB_CFilterToolbar(engine, scheme != nullptr ? scheme->getFont(CUIScheme::FontBold) : nullptr,
                                        scheme != nullptr ? scheme->getIcon(TEXT("filter.ico"), 16) : nullptr, true);
}

CfrmUserSelect::~CfrmUserSelect() {
  // OnDestroy() sets both pointers to null, so after a normal run these deletes do nothing.
  delete m_pList; // only when the window never came to be destroyed
  delete m_pFilterBar;
}

// Appends, so repeated calls add up; it has to be called before DoModal(), since addOffered()
// reads the candidates only once.
void CfrmUserSelect::setUsers(const CUserInfoList &candidates) { appendAll(candidates, m_offered); }
void CfrmUserSelect::setPreselectedUsers(const CUserInfoList &users) {
  // These users are not selected in the list. They are only remembered, so that an update does not
  // add a row for them.
  appendAll(users, m_excluded);
}
void CfrmUserSelect::setCapabilityFilter(int mask) { m_nCapabilities = mask; }
INT_PTR CfrmUserSelect::DoModal() { return CDialog::DoModal(); }

// After a cancelled dialog this adds nothing, because addOffered() has emptied the list and no row
// was put back.
void CfrmUserSelect::getSelectedUsers(CUserInfoList &users) { appendAll(m_offered, users); }

void CfrmUserSelect::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kRoomCheckId, m_check);
  DDX_Control(dx, kPromptId, m_prompt);
  DDX_Control(dx, IDCANCEL, m_cancel);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Check(dx, kRoomCheckId, m_nRoomCheck);
}

bool CfrmUserSelect::forceRoom() const {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // When true, the room test applies whatever the check box says, and layout() hides the box.
  return preferences != nullptr && preferences->getForceRoomMembership();
}

int CfrmUserSelect::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  // Made during WM_CREATE, before the template's own controls and before OnInitDialog() uses it.
  // The 1 by 1 size is provisional; layout() sets the real one. Returning -1 below abandons the
  // whole dialog.
  m_pList = new NEB_CListCtrl;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_SORTTEXT | NEB_LCS_DBLCLKS;
  if (m_bMultipleSelection == 1)
    style |= NEB_LCS_MULTISELECT;
  if (!m_pList->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, kListId))
    return -1;
  m_pList->enableSelChangeNotify(TRUE);
  // A double click chooses its user: the list reports it only with its basic notifications.
  m_pList->enableBasicNotify(TRUE);
  return 0;
}

BOOL CfrmUserSelect::OnInitDialog() {
  CDialog::OnInitDialog();
  HFONT normal = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : nullptr;
  SendMessage(WM_SETFONT, WPARAM(normal), FALSE);
  m_pList->SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  if (m_pScheme != nullptr) {
    m_pList->setImageList(&m_pScheme->getStatusImageList());
    m_pList->setStateImageList(&m_pScheme->getSecurityImageList());
  }
  m_ok.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  m_cancel.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  SetWindowText(m_strCaption);
  m_prompt.SetWindowText(m_strPrompt);
  m_prompt.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  // In the public room the restriction is dropped. This must precede layout() and addOffered(),
  // which both read the flag; a forced room membership still applies.
  if (m_pEngine != nullptr && m_pEngine->getCurrentNetwork().CompareNoCase(mainText(IDS_MAIN_PUBLIC_ROOM)) == 0)
    m_bRoomRestriction = 0;
  layout();
  addOffered();
  // Nothing is selected yet; OnListSelChanged() enables OK.
  m_ok.EnableWindow(FALSE);
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

// A mask that asks about authentication (0x100 or 0x200) shows unauthenticated peers; the same
// test holds when the list is filled, refreshed and updated.
bool CfrmUserSelect::unauthenticatedHidden() const { return (m_nCapabilities & 0x300) == 0; }

void CfrmUserSelect::layout() {
  CRect client;
  GetClientRect(&client);
  // The 75 pixel button ends 17 pixels from the right edge, matching the 17 on the left of OK.
  placeButton(m_cancel, client.right - 92, client.bottom - 28);
  placeButton(m_ok, client.left + 17, client.bottom - 28);
  // The lower limit for the list, raised when the check box is shown. For a client height of 400
  // it is 372; a box 16 high moves it to 351, and the list under a filter bar runs from 31 to 346.
  int lower = client.bottom - 28;
  if (m_bRoomRestriction != 1 || forceRoom()) {
    m_check.ShowWindow(SW_HIDE);
  } else {
    CRect box;
    m_check.GetWindowRect(&box);
    const int height = box.Height();
    lower = lower - 5 - height;
    m_check.MoveWindow(5, lower, client.Width() - 10, height);
    m_check.ShowWindow(SW_SHOW);
  }
  if (m_bFilterBar != 1) {
    m_prompt.MoveWindow(5, 2, client.Width() - 10, 16);
    m_pList->MoveWindow(5, 20, client.Width() - 10, lower - 5 - 20);
    return;
  }
  // The bar's window exists only in this mode, so code that can run without it tests its handle or
  // m_bFilterBar first.
  m_pFilterBar->Create(0, WS_CHILD | WS_VISIBLE, CRect(client.right - 85, 2, client.right - 5, 26), this, kFilterBarId);
  fitPrompt();
  m_pList->MoveWindow(5, 31, client.Width() - 10, lower - 5 - 31);
}

// The prompt ends 5 pixels left of the filter bar.
void CfrmUserSelect::fitPrompt() {
  CRect bar;
  m_pFilterBar->GetWindowRect(&bar);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&bar), 2);
  // A bar starting at 215 gives a width of 205, so the prompt runs from 5 to 210.
  m_prompt.MoveWindow(5, 2, bar.left - 5 - 5, 27);
}

void CfrmUserSelect::addOffered() {
  // The candidates move to a local list so that m_offered is empty and ready for the result.
  CUserInfoList offered;
  appendAll(m_offered, offered);
  m_offered.RemoveAll();
  const bool force = forceRoom();
  while (!offered.IsEmpty()) {
    CUserInfo user = offered.RemoveHead();
    // A group is no peer: the capability and presence tests would drop every group offered.
    const bool group = UINT(user.m_nUserId) == kGroupEntry;
    // Without an engine no candidate can be checked, and groups are dropped too.
    if (m_pEngine == nullptr || (!group && !m_pEngine->checkUserCapabilities(user.m_nUserId, m_nCapabilities)))
      continue;
    const int index =
        m_pList->insertItem(-1, itemOf(user.m_strName, user.m_nDeviceImage, user.m_nStatusOverlayImage,
                                       user.m_nThirdImage, user.m_nFourthImage, user.m_nFlags, user.m_nUserId));
    if (index < 0)
      continue;
    if (group) {
      m_pList->setItemState(index, NEB_LCIS_BOLD, NEB_LCIS_BOLD);
      continue;
    }
    const bool unauthenticated = unauthenticatedHidden() && m_pEngine->isUserSecure(user.m_nUserId);
    // The room counts when the restriction is on and the box is ticked, or when membership is
    // forced.
    const bool outside = ((m_bRoomRestriction == 1 && m_nRoomCheck == 1) || force) &&
                         !m_pEngine->isUserInCurrentNetwork(user.m_nUserId);
    // Hidden, not left out, so that refreshHidden() can show the row again when the box or the
    // filter changes.
    if (unauthenticated || outside)
      setHidden(*m_pList, index, true);
  }
}

// The check box's refresh: who is hidden for security and for the room, again.
void CfrmUserSelect::refreshHidden() {
  const bool force = forceRoom();
  if (m_bFilterBar == 1 && m_pFilterBar->GetSafeHwnd() != nullptr)
    fitPrompt();
  if (m_pEngine == nullptr)
    return;
  for (int index = m_pList->getNextItem(-1, 0); index != -1; index = m_pList->getNextItem(index, 0)) {
    const int id = int(m_pList->getItemData(index));
    if (UINT(id) == kGroupEntry) // groups are in no room and need no authentication
      continue;
    bool hidden = unauthenticatedHidden() && m_pEngine->isUserSecure(id);
    if (((m_bRoomRestriction == 1 && m_nRoomCheck == 1) || force) && !m_pEngine->isUserInCurrentNetwork(id))
      hidden = true;
    // Written for both outcomes, because a row hidden earlier may have to reappear.
    setHidden(*m_pList, index, hidden);
  }
}

void CfrmUserSelect::OnRoomCheck() {
  if (forceRoom())
    return;
  // Brings the box's new state into m_nRoomCheck, which refreshHidden() reads.
  UpdateData(TRUE);
  refreshHidden();
}

LRESULT CfrmUserSelect::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered numbers are known only at run time, hence no message map entry. A failed
  // registration gives 0, which is also WM_NULL, so 0 must not match.
  if (message == m_uUserUpdate && message != 0)
    return onUserUpdate(wParam);
  if (message == m_uFilterUpdate && message != 0) {
    // The bar gets the message before the rows are tested again and the window is redrawn.
    if (m_pFilterBar->GetSafeHwnd() != nullptr)
      m_pFilterBar->SendMessage(message, wParam, lParam);
    refreshHidden();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return 0;
  }
  if (message == m_uShowFilterMenu && message != 0)
    return onShowFilterMenu(wParam);
  return CDialog::DefWindowProc(message, wParam, lParam);
}

LRESULT CfrmUserSelect::onShowFilterMenu(WPARAM wParam) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_PICKER_FILTER_MENU))
    return LRESULT(wParam);
  HMENU popup = ::GetSubMenu(menu.m_hMenu, 0);
  // "Internet Sharing" only while a sharing host is named.
  UINT host = 0;
  if (m_pEngine != nullptr && m_pEngine->isICSAvailable() && m_pEngine->getICSHostUserId(host))
    ::AppendMenu(popup, MF_STRING, kInternetFilterCommand, mainText(IDS_PICKER_INTERNET_SHARING));
  CRect bar;
  m_pFilterBar->GetWindowRect(&bar);
  // TPM_RETURNCMD returns the choice here instead of sending WM_COMMAND; 0 means that the menu was
  // dismissed or failed. The popup belongs to the loaded menu and goes with it.
  const UINT command =
      UINT(::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, bar.left, bar.bottom, 0, m_hWnd, nullptr));
  if (command != 0 && m_pEngine != nullptr)
    m_pEngine->applyFilter(command);
  menu.DestroyMenu();
  return LRESULT(wParam);
}

LRESULT CfrmUserSelect::onUserUpdate(WPARAM wParam) {
  const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
  if (m_bIgnoreUpdates != 0 || record == nullptr || m_pEngine == nullptr || m_pList == nullptr)
    return 0;
  const int index = m_pList->findItemData(-1, DWORD_PTR(record->nId));
  if (record->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
    if (index != -1)
      m_pList->deleteItem(index);
    return 0;
  }
  // The room test below needs the box's present state.
  UpdateData(TRUE);
  const bool answer = m_pEngine->checkUserCapabilities(int(record->nId), m_nCapabilities);
  // A listed user who no longer passes the capability test loses the row; an unlisted one is
  // simply ignored.
  if (index != -1 && !answer) {
    m_pList->deleteItem(index);
    return 0;
  }
  if (!answer)
    return 0;
  // Exclusion only stops a new row; a user already listed is still updated.
  if (index == -1)
    for (POSITION at = m_excluded.GetHeadPosition(); at != nullptr;)
      if (UINT(m_excluded.GetNext(at).m_nUserId) == record->nId)
        return 0;
  const CString name = m_pEngine->getDisplayName(*record);
  int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
  m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, image, overlay, second,
                             state, flags);
  _LC_ITEMINFO item = itemOf(name, image, overlay, second, state, flags, int(record->nId));
  int row = index;
  if (row == -1) {
    row = m_pList->insertItem(-1, item);
  } else {
    // An unchanged name is left out of the mask, so the text-sorted list is not given it again.
    if (m_pList->getItemText(row) == name)
      item.mask &= ~NEB_LCIF_TEXT;
    m_pList->setItem(row, item);
  }
  if (row == -1)
    return 0;
  // Updates keep a forced member's outside users hidden, as adding and the check box do.
  const bool hidden = (unauthenticatedHidden() && m_pEngine->isSecureLevel(record->eSecurityStatus)) ||
                      (((m_bRoomRestriction == 1 && m_nRoomCheck == 1) || forceRoom()) &&
                       !m_pEngine->isMemberInCurrentNetwork(*record));
  // Also shows a row again, for example when its user has joined the current network.
  setHidden(*m_pList, row, hidden);
  return 0;
}

void CfrmUserSelect::OnListSelChanged(NMHDR *, LRESULT *result) {
  m_ok.EnableWindow(m_pList->getSelectedCount() > 0);
  *result = 0;
}

void CfrmUserSelect::appendItem(int index, CUserInfoList &to) const {
  // The reverse of itemOf(): the user is rebuilt from the row, so the result carries the name and
  // icons of the latest update, not those first offered.
  CUserInfo user;
  user.m_strName = m_pList->getItemText(index);
  user.m_nUserId = int(m_pList->getItemData(index));
  user.m_nDeviceImage = m_pList->getItemImage(index);
  user.m_nStatusOverlayImage = m_pList->getItemOverlay(index);
  user.m_nThirdImage = m_pList->getItemExtraImage(index);
  user.m_nFourthImage = m_pList->getItemStateImage(index);
  user.m_nFlags = int(m_pList->getItemState(index, kKeptFlags));
  to.AddTail(user);
}

void CfrmUserSelect::OnListDblClk(NMHDR *, LRESULT *result) {
  *result = 0;
  // Takes just the first selected row, even when several may be selected. It ends the dialog
  // without OnOK(), which would append the row a second time.
  const int index = m_pList->getNextItem(-1, NEB_LCIS_SELECTED);
  if (index == -1)
    return;
  appendItem(index, m_offered);
  EndDialog(IDOK);
}

void CfrmUserSelect::OnOK() {
  CUIntArray chosen;
  // The rows must be read while the list exists; OnDestroy() deletes it before DoModal() returns.
  m_pList->getSelectedItems(chosen);
  for (INT_PTR i = 0; i < chosen.GetSize(); ++i)
    appendItem(int(chosen[i]), m_offered);
  CDialog::OnOK();
}

BOOL CfrmUserSelect::OnEraseBkgnd(CDC *dc) {
  // True only for a window's DC, not a memory DC. Cutting the list and the bar out of the
  // background keeps them from flickering when it is erased.
  if (::WindowFromDC(dc->GetSafeHdc()) != nullptr) {
    for (CWnd *child : {static_cast<CWnd *>(m_pList), static_cast<CWnd *>(m_pFilterBar)}) {
      if (child == m_pFilterBar && m_bFilterBar != 1)
        continue;
      if (child == nullptr || child->GetSafeHwnd() == nullptr)
        continue;
      CRect r;
      child->GetWindowRect(&r);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
      ::ExcludeClipRect(dc->GetSafeHdc(), r.left, r.top, r.right, r.bottom);
    }
  }
  return CDialog::OnEraseBkgnd(dc);
}

void CfrmUserSelect::OnDestroy() {
  CDialog::OnDestroy();
  if (m_pList != nullptr) {
    m_pList->deleteAllItems();
    m_pList->DestroyWindow();
    delete m_pList;
    m_pList = nullptr;
  }
  // The bar is made only in the constructor, so an object that shows one serves a single
  // DoModal().
  delete m_pFilterBar;
  m_pFilterBar = nullptr;
}
