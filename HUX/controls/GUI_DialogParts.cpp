// Parts the client's dialogs share.
#include "GUI_DialogParts.h"

// Paints a dialog's background and labels and attaches tips to its buttons. The background fill
// first clips out the visible children, so that it does not paint over them. Child rectangles are
// mapped from screen to window coordinates before any drawing uses them.
void excludeVisibleChildren(HWND window, HDC dc) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child))
      continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
}

void fillAroundChildren(HWND window, HDC dc) {
  RECT client{};
  ::GetClientRect(window, &client);
  // The exclusions stay in the device context until it is restored; without this pair the caller's
  // later drawing would be clipped too.
  const int saved = ::SaveDC(dc);
  excludeVisibleChildren(window, dc);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  ::RestoreDC(dc, saved);
}

void drawLabelAbove(HWND window, HDC dc, const CWnd *control, const CString &label, const CString &above) {
  if (control == nullptr || control->GetSafeHwnd() == nullptr)
    return;
  RECT r{};
  ::GetWindowRect(control->GetSafeHwnd(), &r);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
  SIZE extent{};
  ::GetTextExtentPoint32(dc, label, label.GetLength(), &extent);
  // With r.top 100 and a text height of 13, the label starts at 85 and the line above it at 67.
  const int top = r.top - 2 - extent.cy;
  ::TextOut(dc, r.left, top, label, label.GetLength());
  if (!above.IsEmpty())
    ::TextOut(dc, r.left, top - 5 - extent.cy, above, above.GetLength());
}

void addButtonTips(CToolTipCtrl &tips, HWND window, std::initializer_list<TButtonTip> buttons) {
  for (const TButtonTip &button : buttons) {
    CString text;
    text.LoadString(button.text);
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = window;
    // TTF_IDISHWND makes this id a window handle, so the buttons must exist before the call.
    info.uId = reinterpret_cast<UINT_PTR>(button.button->GetSafeHwnd());
    info.lpszText = text.GetBuffer();
    tips.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    text.ReleaseBuffer();
  }
}
