// The steps a window that scrolls its own controls shares.
#include "CEScrolling.h"

namespace cescrolling {

// Computes where a window that scrolls its own child controls should scroll to, from a scroll bar
// request or from the control that has the focus. Nothing here moves a window: the functions read
// positions and return an answer, which the caller applies.
int requestedTop(UINT code, int thumb, int top, int page, int line, int content) {
  switch (code) {
  case SB_LINEUP: return top - line;
  case SB_LINEDOWN: return top + line;
  case SB_PAGEUP: return top - page;
  case SB_PAGEDOWN: return top + page;
  case SB_TOP: return 0;
  case SB_BOTTOM: return content;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: return thumb;
  default: return top;
  }
}

HWND focusedChild(HWND parent) {
  HWND control = ::GetFocus();
  while (control != nullptr && ::GetParent(control) != parent) control = ::GetParent(control);
  // Climbing past the last ancestor yields nullptr.
  return control;
}

int topShowing(HWND parent, HWND child, int height, int top, int margin) {
  RECT place{}, client{};
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&place), 2);
  ::GetClientRect(parent, &client);
  const int bottom = int(place.top) + height;
  // With top 100, place.top -12 and margin 4 the answer is 84.
  if (place.top < 0) return top + int(place.top) - margin;
  if (bottom > client.bottom) return top + bottom - int(client.bottom) + margin;
  return top;
}

} // namespace cescrolling
