// The Info page: its controls, the selection it shows and the directory's changes.
#include "CCEUserInfoWnd.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

// Shows details of whatever is selected in the user list: a hint when nothing is, a header for one
// user, or a sorted list of names and phone numbers for a group or several users. showSelection
// reads the shared selection in CCEUIContext, sets m_nMode and the header fields and refills the
// list; layout then places the controls for that mode. Later changes arrive as application
// messages through WindowProc and update just the header or row concerned, with the user handle
// stored in each row as the key.
const int kInfoGroupIcon = 13;
const int kInfoNameWidth = 90, kInfoPhoneWidth = 115;
const int kInfoMarginX = 5, kInfoMarginY = 2;

SIZE infoIconSize(const CImageList *list, SIZE fallback) {
  int cx = 0, cy = 0;
  // The fallback is returned if there is no image list or its size cannot be read, so the members
  // keep their initial sizes.
  if (list != nullptr && ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy)) return SIZE{cx, cy};
  return fallback;
}

} // namespace

BEGIN_MESSAGE_MAP(CCEUserInfoWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CCEUserInfoWnd::CCEUserInfoWnd() = default;

CCEUserInfoWnd::~CCEUserInfoWnd() {
  // Destroyed here while the child controls and the message overrides of this class still exist;
  // by the time the CWnd destructor runs, they are gone.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEUserInfoWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // The class has no background brush, which fits OnEraseBkgnd leaving the background to the
  // paint.
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD, rect, parent, id);
}

int CCEUserInfoWnd::OnCreate(CREATESTRUCT *createStruct) {
  // Returning -1 makes the window's creation fail.
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  CCEUIContext &context = CCEUIContext::instance();
  m_userIconSize = infoIconSize(context.m_pImageList16.get(), m_userIconSize);
  m_stateIconSize = infoIconSize(context.m_pImageList8.get(), m_stateIconSize);
  const RECT none{0, 0, 0, 0};
  CString nothing;
  nothing.LoadString(IDS_CE_INFO_NOTHING_SELECTED);
  m_nothingSelected.Create(TEXT("STATIC"), nothing, WS_CHILD | SS_CENTER, none, this, kNothingSelectedId);
  m_nothingSelected.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  InitCommonControls(); // the list view's class
  // Created hidden, since showSelection decides between the list and the hint. LVS_SORTASCENDING
  // orders rows by name, so a row's number can change whenever another is inserted.
  m_list.CreateEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, nullptr,
                  WS_CHILD | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SORTASCENDING | LVS_SHAREIMAGELISTS, none, this,
                  kListId);
  m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  m_list.InsertColumn(0, TEXT(""), LVCFMT_LEFT, kInfoNameWidth);
  m_list.InsertColumn(1, TEXT(""), LVCFMT_RIGHT, kInfoPhoneWidth);
  // CLR_NONE stops the list from filling its background or the space behind its text with a colour
  // of its own.
  m_list.SendMessage(LVM_SETBKCOLOR, 0, LPARAM(CLR_NONE));
  m_list.SendMessage(LVM_SETTEXTBKCOLOR, 0, LPARAM(CLR_NONE));
  // Needs both child controls, so it comes last; it picks up a selection made before this window
  // was created.
  showSelection();
  return 0;
}

void CCEUserInfoWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

// The client area less the margins: the header at its top, the details or the list below.
RECT CCEUserInfoWnd::area() const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::InflateRect(&client, -kInfoMarginX, -kInfoMarginY);
  return client;
}

void CCEUserInfoWnd::layout() {
  // Sizing messages may come while there is no list to place.
  if (!m_list.GetSafeHwnd()) return;
  const RECT inner = area();
  m_rcHeader = RECT{inner.left, inner.top, inner.right, inner.top + int(m_userIconSize.cy)};
  m_rcDetails = RECT{inner.left, m_rcHeader.bottom, inner.right, inner.bottom};
  // Group mode keeps the list clear of the header. With 16-pixel icons and a client area 200 high,
  // the inner area runs from 2 to 198: the list starts at 2 + 16 + 5 = 23 for a group and at 17
  // otherwise, and the hint takes 92 to 108.
  const int listTop = m_nMode == ModeGroup ? inner.top + int(m_userIconSize.cy) + 5 : inner.top + 15;
  // A page too low for the list gives height 0 instead of a negative one.
  m_list.MoveWindow(inner.left, listTop, inner.right - inner.left, std::max(0, int(inner.bottom) - listTop));
  const int middle = (inner.top + inner.bottom) / 2;
  m_nothingSelected.MoveWindow(inner.left, middle - 8, inner.right - inner.left, 16);
}

// The user list's selection: nothing, a group (with every chosen user), one user or several.
void CCEUserInfoWnd::showSelection() {
  const CCEUserSelection &selection = CCEUIContext::instance().m_userSelection;
  const int oldMode = m_nMode;
  m_list.DeleteAllItems();
  // Header and handle are reset first because the branches below set only what their mode uses.
  m_nHeaderIcon = m_nHeaderStateIcon = -1;
  m_strHeader.Empty();
  m_hUser = kNoUser;
  if (selection.getUserCount() == 0 && selection.getGroupCount() == 0) {
    m_list.ShowWindow(SW_HIDE);
    m_nothingSelected.ShowWindow(SW_SHOW);
    m_nMode = ModeUsers;
  } else {
    CDWordArray handles;
    selection.getUserHandles(handles, nullptr, 0);
    CCEUserDirectory &directory = CCEUserDirectory::instance();
    // Rows are filled for a single user too, although the list is then hidden.
    for (INT_PTR i = 0; i < handles.GetSize(); ++i) fillRow(-1, unsigned(handles[i]), directory.getDisplayName(handles[i]));
    m_nothingSelected.ShowWindow(SW_HIDE);
    // Groups are tested before the user count, so a group with a single user is still shown as a
    // group. With several groups selected, the first one's name is the header.
    if (selection.getGroupCount() > 0) {
      CStringArray groups;
      selection.copyGroupNames(groups);
      m_nMode = ModeGroup;
      m_strGroup = groups[0];
      m_strHeader = m_strGroup;
      m_nHeaderIcon = kInfoGroupIcon;
    } else if (handles.GetSize() == 1) {
      m_nMode = ModeOneUser;
      m_hUser = unsigned(handles[0]);
      takeUserHeader();
    } else {
      m_nMode = ModeUsers;
    }
    m_list.ShowWindow(m_nMode == ModeOneUser ? SW_HIDE : SW_SHOW);
  }
  // Only the mode affects the positions, so a new selection in the same mode just needs
  // repainting.
  if (m_nMode != oldMode) layout();
  Invalidate();
}

// The header of the one user shown: the icons and name the user list gives the user.
void CCEUserInfoWnd::takeUserHeader() {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  LUM_MMS_TUserInfo info{};
  // For a user without a record only the name is set and the icon fields are left alone; after
  // showSelection they are -1.
  if (!directory.getUserInfo(m_hUser, &info)) {
    m_strHeader = directory.getDisplayName(m_hUser);
    return;
  }
  _LC_ITEMINFO item;
  directory.fillListItem(info, item, FALSE);
  m_nHeaderIcon = item.image;
  m_nHeaderStateIcon = item.stateImage;
  m_strHeader = item.text;
}

// A row of the list (row -1: a new one) with the user's name and phone number.
void CCEUserInfoWnd::fillRow(int row, unsigned int hUser, const CString &name) {
  LUM_MMS_TUserInfo info{};
  const bool known = CCEUserDirectory::instance().getUserInfo(hUser, &info);
  // Changing the text in place would not move the row, so it is removed and inserted afresh.
  if (row >= 0) m_list.SendMessage(LVM_DELETEITEM, WPARAM(row)); // sorted again by its new name
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = m_list.GetItemCount();
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(name));
  // The handle kept here is what refreshRow searches for.
  item.lParam = LPARAM(hUser);
  // The sorted list ignores the requested position, so the phone number must go to the index
  // returned. A negative one means the insertion failed.
  const int index = int(m_list.SendMessage(LVM_INSERTITEM, 0, LPARAM(&item)));
  if (index >= 0) m_list.SetItemText(index, 1, known ? info.wszPhoneNum : TEXT(""));
}

void CCEUserInfoWnd::refreshRow(unsigned int hUser, const CString *name) {
  LVFINDINFO find{};
  find.flags = LVFI_PARAM;
  find.lParam = LPARAM(hUser);
  // A start of -1 searches from the first row. A user who is not listed gives -1 and the change is
  // ignored.
  const int row = int(m_list.SendMessage(LVM_FINDITEM, WPARAM(-1), LPARAM(&find)));
  if (row < 0) return;
  fillRow(row, hUser, name != nullptr ? *name : CCEUserDirectory::instance().getDisplayName(hUser));
}

HBRUSH CCEUserInfoWnd::parentBrush(HDC dc) const {
  const HWND parent = ::GetParent(m_hWnd);
  // Asks the parent for its dialog brush and passes this window's handle, so the parent can choose
  // by position. The system brush is used when there is no parent or no answer, and needs no
  // deleting.
  const HBRUSH brush = parent ? HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(m_hWnd))) : nullptr;
  return brush ? brush : ::GetSysColorBrush(COLOR_WINDOW);
}

BOOL CCEUserInfoWnd::OnEraseBkgnd(CDC *) { return TRUE; } // the paint covers the whole page

// Rows are shown, never chosen: every change of a row's selected state is refused.
BOOL CCEUserInfoWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == kListId && header->code == LVN_ITEMCHANGING) {
    const auto *change = reinterpret_cast<const NMLISTVIEW *>(lParam);
    // TRUE vetoes the change. The XOR picks out bits that differ: from 0 to LVIS_SELECTED is
    // refused, while gaining only the focus on a row leaves the selected bit equal and is allowed.
    const bool selecting = (change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED);
    *result = selecting ? TRUE : FALSE;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

// Returns true for the messages it takes, even when they concern a user or group not shown here;
// false passes the message on to CWnd.
bool CCEUserInfoWnd::handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER_SELCHANGE) {
    showSelection();
  } else if (message == WM_USER_INFOCHANGE || message == WM_DISPLAYNAMECHANGE) {
    const unsigned int hUser = unsigned(wParam);
    if (m_nMode == ModeOneUser && hUser == m_hUser) takeUserHeader();
    // A name change brings the new name as a CString pointer in lParam. An info change passes
    // null, and refreshRow asks the directory.
    refreshRow(hUser, message == WM_DISPLAYNAMECHANGE ? reinterpret_cast<const CString *>(lParam) : nullptr);
    Invalidate();
  } else if (message == WM_GROUPNAMECHANGE) {
    const auto *oldName = reinterpret_cast<const CString *>(wParam);
    const auto *newName = reinterpret_cast<const CString *>(lParam);
    // A rename counts only if the old name is the group on show; the stored name is replaced too,
    // so that the next rename still matches.
    if (m_nMode == ModeGroup && oldName != nullptr && newName != nullptr && *oldName == m_strGroup) {
      m_strGroup = m_strHeader = *newName;
      InvalidateRect(&m_rcHeader, FALSE);
    }
  } else {
    return false;
  }
  return true;
}

LRESULT CCEUserInfoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    // Lets the parent colour the hint text as it does its own static controls.
    if (const HWND parent = ::GetParent(m_hWnd)) return ::SendMessage(parent, message, wParam, lParam);
  }
  // RegisterWindowMessage gives out numbers from 0xC000 to 0xFFFF, so ordinary window messages
  // skip the comparisons.
  if (message >= 0xC000 && handleAppMessage(message, wParam, lParam)) return 0;
  return CWnd::WindowProc(message, wParam, lParam);
}
