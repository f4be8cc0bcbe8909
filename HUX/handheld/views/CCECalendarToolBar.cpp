// The calendar pane's mode bar: its buttons, their checks and its background.
#include "CCECalendarToolBar.h"

#include "CCEUIContext.h"

namespace {

// Sets up a common-controls toolbar whose command ids and images run in step with the mode
// numbers. Clicks go to the parent as commands; the parent answers with checkMode, so the checks
// follow the mode it applied.
const int kFirstModeImage = 28;

} // namespace

BOOL CCECalendarToolBar::create(CWnd *parent, UINT id) {
  InitCommonControls();
  const DWORD style = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (!CreateEx(0, TOOLBARCLASSNAME, TEXT(""), style, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  // The control must know the size of TBBUTTON before AddButtons, or it cannot read the array.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  CCEUIContext &context = CCEUIContext::instance();
  if (context.m_pImageList12 != nullptr)
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(context.m_pImageList12->GetSafeHandle()));
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(12, 12));
  TBBUTTON buttons[kModeCount] = {};
  for (int mode = 0; mode < kModeCount; ++mode) {
    // Mode 2, for example, gets image 30 and command id 1228.
    buttons[mode].iBitmap = kFirstModeImage + mode;
    buttons[mode].idCommand = int(kFirstButtonId) + mode;
    buttons[mode].fsState = TBSTATE_ENABLED;
    buttons[mode].fsStyle = BTNS_CHECK;
    buttons[mode].iString = -1;
  }
  return AddButtons(kModeCount, buttons);
}

void CCECalendarToolBar::checkMode(int mode) {
  // The buttons are plain check buttons without a group, so the others have to be unchecked here.
  for (int each = 0; each < kModeCount; ++each) CheckButton(int(kFirstButtonId) + each, each == mode);
}

bool CCECalendarToolBar::isModeChecked(int mode) const {
  return SendMessage(TB_ISBUTTONCHECKED, WPARAM(kFirstButtonId + UINT(mode))) != 0;
}

int CCECalendarToolBar::buttonsWidth() const {
  RECT last{};
  // The buttons stand in one row, so the right edge of the last is the width of all. A failed
  // query gives 0.
  if (!SendMessage(TB_GETITEMRECT, WPARAM(kModeCount - 1), reinterpret_cast<LPARAM>(&last))) return 0;
  return int(last.right);
}

// The bar sits on the pane's bottom bar: it takes that bar's brush.
void CCECalendarToolBar::eraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  CWnd *parent = GetParent();
  // The bar's own handle goes along because the pane picks the brush by it.
  HBRUSH brush = parent != nullptr ? HBRUSH(parent->SendMessage(WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(m_hWnd))) : nullptr;
  ::FillRect(dc, &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CCECalendarToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    eraseBackground(HDC(wParam));
    return TRUE;
  }
  return CToolBarCtrl::WindowProc(message, wParam, lParam);
}
