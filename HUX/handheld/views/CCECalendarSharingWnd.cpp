// The calendar pane's window: its pages, the mode bar and the status text, the modes, the
// colours its children ask for, the layout and the painting.
#include "CCECalendarSharingWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"

#include <algorithm>

namespace {

// Builds and runs the calendar pane's window: it creates the child windows, shows the page that
// belongs to the current mode and places and paints the frame around it. WindowProc offers each
// message to handleCalendarMessage first, then deals with the service pointer, user changes and
// shutdown, and leaves the rest to CWnd. Every mode change passes through applyMode, which keeps
// the mode bar, the view's form and the visible page in step. The children must exist before
// applyMode and layout run, the order OnCreate keeps. layout and OnPaint both work out the top of
// the bottom bar and have to agree on it.
const UINT kPaneCloseId = 1018;
// Child ids repeat: 1000 is both the user page and the mode bar, 1001 both the view and the status
// text. Children are therefore told apart by window handle, as OnCommand and colourFor do, not by
// id alone.
const UINT kCalendarUsersId = 1000;
const UINT kCalendarViewId = 1001;
const UINT kCalendarAppointmentId = 1002;
const UINT kCalendarToolBarId = 1000;
const UINT kCalendarStatusId = 1001;
const int kCalendarTitleBand = 20;
const int kCalendarTitleIcon = 24;
const int kCalendarBottomBar = 22;
const COLORREF kCalendarHeader = RGB(128, 128, 128);
const COLORREF kCalendarBody = RGB(239, 244, 11);

} // namespace

BEGIN_MESSAGE_MAP(CCECalendarSharingWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCECalendarSharingWnd::CCECalendarSharingWnd() {
  // The brushes live as long as the pane object. colourFor hands out their handles, so whoever
  // asks for a colour must not delete them.
  m_brHeader.CreateSolidBrush(kCalendarHeader);
  m_brBody.CreateSolidBrush(kCalendarBody);
}

// The window goes while the child members still exist and messages still reach this class's
// handlers. Left to the base destructor, OnDestroy would no longer run for this class.
CCECalendarSharingWnd::~CCECalendarSharingWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

// WS_POPUP is taken out because it cannot be combined with WS_CHILD. WS_CLIPCHILDREN keeps the
// fills in OnPaint from drawing over the pages and the bars. The parent is kept as the frame that
// onClose later posts its reply to.
BOOL CCECalendarSharingWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCECalendarSharingWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  createControls();
  // Unless a mode was set earlier this is EMode_FreeSlots, so the day view, created hidden, is
  // shown here.
  applyMode(m_nMode);
  layout();
  return 0;
}

// The controls start with empty rectangles; layout gives them their sizes. The status text is
// created last, and layout relies on that.
void CCECalendarSharingWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  m_btnClose.Create(TEXT(""), WS_CHILD | WS_VISIBLE | 0x10, none, this, kPaneCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_userPage.create(this, kCalendarUsersId);
  m_dayView.Create(WS_CHILD, none, this, kCalendarViewId);
  m_appointmentPage.create(this, kCalendarAppointmentId);
  m_toolBar.create(this, kCalendarToolBarId);
  m_status.CreateEx(0, TEXT("STATIC"), TEXT(""), WS_CHILD | WS_VISIBLE | SS_RIGHT, none, this, kCalendarStatusId);
  for (CWnd *control : {static_cast<CWnd *>(&m_userPage), static_cast<CWnd *>(&m_dayView),
                        static_cast<CWnd *>(&m_appointmentPage), static_cast<CWnd *>(&m_toolBar),
                        static_cast<CWnd *>(&m_status)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCECalendarSharingWnd::OnDestroy() {
  // WM_DESTROY reaches a parent before its children, so the pane's own handle is still valid while
  // each child is destroyed here.
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_userPage),
                        static_cast<CWnd *>(&m_dayView), static_cast<CWnd *>(&m_appointmentPage),
                        static_cast<CWnd *>(&m_toolBar), static_cast<CWnd *>(&m_status)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// The mode's button checked, the view in the form of the mode, and only the mode's page shown.
void CCECalendarSharingWnd::applyMode(int mode) {
  // A mode out of range is brought to the nearest valid one: 9 becomes 3 and -2 becomes 0, so
  // there is always a page to show and a button to check.
  m_nMode = std::clamp(mode, int(EMode_Users), int(EMode_Appointment));
  m_toolBar.checkMode(m_nMode);
  // The users and appointment modes make neither call; they only hide the view.
  if (m_nMode == EMode_FreeSlots) m_dayView.enterAvailableSlots();
  else if (m_nMode == EMode_Grid) m_dayView.enterGrid();
  m_userPage.ShowWindow(m_nMode == EMode_Users ? SW_SHOW : SW_HIDE);
  m_dayView.ShowWindow(m_nMode == EMode_FreeSlots || m_nMode == EMode_Grid ? SW_SHOW : SW_HIDE);
  m_appointmentPage.ShowWindow(m_nMode == EMode_Appointment ? SW_SHOW : SW_HIDE);
}

BOOL CCECalendarSharingWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // The handle is compared as well as the id, so a command from a menu or accelerator, whose
  // lParam is 0, is not taken for a click on the button.
  if (lParam != 0 && HWND(lParam) == m_btnClose.m_hWnd && id == kPaneCloseId) {
    onClose();
    return TRUE;
  }
  if (lParam != 0 && HWND(lParam) == m_toolBar.m_hWnd && id >= CCECalendarToolBar::kFirstButtonId &&
      id < CCECalendarToolBar::kFirstButtonId + CCECalendarToolBar::kModeCount) {
    // Button ids follow the mode numbers: 1228 - 1226 gives mode 2, the grid. A click on the
    // current mode's button has already unchecked it, and applying the mode again restores the
    // check.
    applyMode(int(id - CCECalendarToolBar::kFirstButtonId));
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

// The bottom bar's children (the status text and the mode bar) stand on the button face; the
// close button on the header; everything else on the body.
HBRUSH CCECalendarSharingWnd::colourFor(UINT message, HDC dc, HWND control) {
  ::SetBkMode(dc, TRANSPARENT);
  // The mode bar is no static control, but its eraseBackground sends WM_CTLCOLORSTATIC with its
  // own handle to get this brush.
  if (message == WM_CTLCOLORSTATIC && (control == m_status.m_hWnd || control == m_toolBar.m_hWnd))
    return ::GetSysColorBrush(COLOR_BTNFACE);
  if (control == m_btnClose.m_hWnd) return HBRUSH(m_brHeader.GetSafeHandle());
  return HBRUSH(m_brBody.GetSafeHandle());
}

LRESULT CCECalendarSharingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (handleCalendarMessage(message, wParam, lParam, result)) return result;
  if (message == WM_COMPTR_NOTIFY) {
    // The pointer is stored as it comes, with no reference taken here. A null one is allowed: the
    // session code tests it before each call.
    if (wParam == 7) m_pCalendar = reinterpret_cast<NEB_PDS_IService *>(lParam);
    if (::IsWindow(m_appointmentPage.m_hWnd)) m_appointmentPage.SendMessage(message, wParam, lParam);
    return 0;
  }
  // The user page handles WM_USER_INFOCHANGE by sending WM_CAL_USERSTATUS back for a listed user
  // who stays, so this procedure is entered again before the call returns.
  if (message == WM_USER_INFOCHANGE || message == WM_DISPLAYNAMECHANGE) {
    // the name a display-name change may carry lives only while its sender waits: wParam alone
    if (::IsWindow(m_userPage.m_hWnd)) m_userPage.SendMessage(message, wParam, message == WM_USER_INFOCHANGE ? lParam : 0);
    return 0;
  }
  if (message == WM_APP_CANCELALLFLOATERS) {
    if (::IsWindow(m_dayView.m_hWnd)) m_dayView.PostMessage(message, wParam, lParam);
    return 0;
  }
  // Shutdown ends the session but, unlike onClose, posts no reply to the frame.
  if (message == WM_APP_SHUTDOWN) {
    closeSession();
    return 0;
  }
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG || message == WM_CTLCOLORBTN)
    return LRESULT(colourFor(message, HDC(wParam), HWND(lParam)));
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

void CCECalendarSharingWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

// The header on top, the bottom bar with the mode bar at its left and the status text beside
// it, and the three pages in the room between.
void CCECalendarSharingWnd::layout() {
  // The status text is the last control created, so its window stands for the whole set. A size
  // that arrives earlier is skipped, and OnCreate calls layout itself once all are there.
  if (!::IsWindow(m_status.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  m_btnClose.MoveWindow(client.right - 17, client.top + 2, 16, 16);
  // In a client area 200 high the bar starts at 178 and the pages get 158 pixels. At a height of
  // 30 the difference would be 8, so the bar stays at 20, below the header, and the pages have
  // height 0, not a negative one.
  const int barTop = std::max(int(client.top) + kCalendarTitleBand, int(client.bottom) - kCalendarBottomBar);
  const CRect pages(client.left, client.top + kCalendarTitleBand, client.right, barTop);
  for (CWnd *page : {static_cast<CWnd *>(&m_userPage), static_cast<CWnd *>(&m_dayView),
                     static_cast<CWnd *>(&m_appointmentPage)})
    page->MoveWindow(pages.left, pages.top, pages.Width(), pages.Height());
  const int toolBarWidth = m_toolBar.buttonsWidth();
  m_toolBar.MoveWindow(client.left + 2, barTop + 2, toolBarWidth, kCalendarBottomBar - 4);
  const int statusLeft = client.left + 2 + toolBarWidth + 2;
  // With buttons 80 wide and a client width of 200, the text starts at 84 and is 114 wide. In a
  // narrow pane the width stops at 0.
  m_status.MoveWindow(statusLeft, barTop + 4, std::max(0, int(client.right) - 2 - statusLeft), kCalendarBottomBar - 7);
  Invalidate(FALSE);
}

// TRUE tells Windows that the background is done. OnPaint does the drawing, which avoids a flash
// of erased background.
BOOL CCECalendarSharingWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCECalendarSharingWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The call hands back the object that was selected in the device context before; it is selected
  // again before the context is released.
  const HGDIOBJ oldFont = paintPaneHeader(dc, client, {kCalendarTitleBand, m_brHeader, m_brBody, kCalendarTitleIcon,
                                                       LoadedString(IDS_CE_CALENDAR_TITLE), 17,
                                                       DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS});
  dc.SelectObject(oldFont);
  // This is the same sum as barTop in layout. If only one of them changes, the mode bar and the
  // status text no longer sit on the painted bar.
  CRect bar(client.left, std::max(int(client.top) + kCalendarTitleBand, int(client.bottom) - kCalendarBottomBar),
            client.right, client.bottom);
  const HDC raw = dc.GetSafeHdc();
  ::FillRect(raw, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
  // raised: highlight along the top and left, shadow along the bottom and right
  const HBRUSH light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColorBrush(COLOR_BTNSHADOW);
  // Right and bottom are exclusive in a RECT, so each edge is one pixel thick. The shadow is
  // filled last and so owns the two corners it shares with the highlight.
  const RECT top{bar.left, bar.top, bar.right, bar.top + 1}, left{bar.left, bar.top, bar.left + 1, bar.bottom};
  const RECT bottom{bar.left, bar.bottom - 1, bar.right, bar.bottom}, right{bar.right - 1, bar.top, bar.right, bar.bottom};
  ::FillRect(raw, &top, light);
  ::FillRect(raw, &left, light);
  ::FillRect(raw, &bottom, shadow);
  ::FillRect(raw, &right, shadow);
}
