// The tab control that keeps its pages out of its background erase.
#include "CTabCtrlEx.h"

void excludeVisibleChildren(HWND window, HDC dc) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A hidden child paints nothing, so its area must stay in the clip region and be erased.
    if (!::IsWindowVisible(child))
      continue;
    // GetWindowRect gives screen coordinates; the clip needs the window's client coordinates.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
}

LRESULT CTabCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Must precede the base class call, which does the erasing.
  if (message == WM_ERASEBKGND)
    excludeVisibleChildren(m_hWnd, reinterpret_cast<HDC>(wParam));
  return CTabCtrl::WindowProc(message, wParam, lParam);
}
