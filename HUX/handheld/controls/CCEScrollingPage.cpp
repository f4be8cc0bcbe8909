// CCEScrollingPage: the page's own scroll bar over the places its template gave the controls.
#include "CCEScrollingPage.h"

#include "CEScrolling.h"

#include <algorithm>

namespace {
const int kPageMargin = 4; // below the lowest control, and around the one scrolled into sight
const int kLineStep = 16;
const int kRightMargin = 12; // a control this near the bar keeps its distance to the page's edge
} // namespace

int CCEScrollingPage::workingHeight(HWND control, const RECT &rect) {
  WCHAR name[16] = {};
  ::GetClassNameW(control, name, 16);
  const int height = int(rect.bottom - rect.top);
  if (_wcsicmp(name, u"ComboBox") != 0) return height;
  RECT field{};
  ::GetClientRect(control, &field);
  return std::min(height, std::max(int(field.bottom), 24));
}

// The controls as the page made them: the template's places, and whatever the page's own
// initialisation moved or added.
void CCEScrollingPage::recordPlaces() {
  m_places.clear();
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    m_places.push_back({child, r});
  }
}

// Down to the lowest control the page shows (a control it hides takes no room).
int CCEScrollingPage::contentHeight() const {
  int height = 0;
  for (const Placed &placed : m_places)
    if (::IsWindow(placed.control) && (::GetWindowLong(placed.control, GWL_STYLE) & WS_VISIBLE))
      height = std::max(height, int(placed.rect.top) + workingHeight(placed.control, placed.rect) + kPageMargin);
  return height;
}

// The places are taken the first time the page is laid out with its controls made (the sheet
// sizes a page once its initialisation ran).
void CCEScrollingPage::layout() {
  if (m_places.empty()) recordPlaces();
  if (m_places.empty() || m_bLayingOut) return;
  m_bLayingOut = true;
  m_nContentHeight = contentHeight();
  CRect window;
  GetWindowRect(&window);
  const int height = window.Height(), width = window.Width();
  const bool scrolls = height < m_nContentHeight;
  ::ShowScrollBar(m_hWnd, SB_VERT, scrolls ? TRUE : FALSE);
  m_nScrollTop = scrolls ? std::clamp(m_nScrollTop, 0, m_nContentHeight - height) : 0;
  if (scrolls) {
    SCROLLINFO bar{sizeof bar, SIF_ALL, 0, m_nContentHeight - 1, UINT(std::max(0, height)), m_nScrollTop, 0};
    ::SetScrollInfo(m_hWnd, SB_VERT, &bar, TRUE);
  }
  CRect client;
  GetClientRect(&client);
  // what ends under the bar or near it narrows by the bar's width, so that the frames and the
  // buttons inside them keep their margins (moved, a control would run into the label or the
  // button beside it)
  const int bar = width - client.Width();
  for (const Placed &placed : m_places) {
    if (!::IsWindow(placed.control)) continue;
    RECT r = placed.rect;
    ::OffsetRect(&r, 0, -m_nScrollTop);
    if (bar > 0 && r.right > client.right - kRightMargin) r.right = std::max(r.left, r.right - bar);
    ::SetWindowPos(placed.control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate();
  m_bLayingOut = false;
}

void CCEScrollingPage::scrollTo(int top) {
  CRect window;
  GetWindowRect(&window);
  top = std::clamp(top, 0, std::max(0, m_nContentHeight - window.Height()));
  if (top == m_nScrollTop) return;
  m_nScrollTop = top;
  layout();
}

void CCEScrollingPage::onVScroll(UINT code, int thumb) {
  CRect client;
  GetClientRect(&client);
  const int top = cescrolling::requestedTop(code, thumb, m_nScrollTop, client.Height(), kLineStep, m_nContentHeight);
  if (top != m_nScrollTop) scrollTo(top);
}

void CCEScrollingPage::keepFocusInView() {
  if (m_hWnd == nullptr) return;
  if (m_places.empty()) layout();
  const HWND control = cescrolling::focusedChild(m_hWnd);
  if (control == nullptr) return;
  RECT place{};
  ::GetWindowRect(control, &place);
  const int top = cescrolling::topShowing(m_hWnd, control, workingHeight(control, place), m_nScrollTop, kPageMargin);
  if (top != m_nScrollTop) scrollTo(top);
}

LRESULT CCEScrollingPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SIZE: {
    const LRESULT result = CPropertyPage::WindowProc(message, wParam, lParam);
    layout();
    keepFocusInView();
    return result;
  }
  case WM_VSCROLL:
    if (lParam != 0) break; // a child's own bar
    onVScroll(LOWORD(wParam), short(HIWORD(wParam)));
    return 0;
  case WM_COMMAND: {
    const LRESULT result = CPropertyPage::WindowProc(message, wParam, lParam);
    if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == CBN_SETFOCUS || HIWORD(wParam) == BN_SETFOCUS)
      keepFocusInView();
    return result;
  }
  default: break;
  }
  return CPropertyPage::WindowProc(message, wParam, lParam);
}
