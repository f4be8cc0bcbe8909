// The scroll bars a content needs, decided once from the area without them.
#include "NEB_ScrollBars.h"

#include <algorithm>

SIZE NEB_clientWithoutBars(HWND window) {
  RECT outer{};
  ::GetWindowRect(window, &outer);
  RECT frame{0, 0, 0, 0};
  const DWORD style = DWORD(::GetWindowLong(window, GWL_STYLE)) & ~DWORD(WS_HSCROLL | WS_VSCROLL);
  ::AdjustWindowRectEx(&frame, style, FALSE, DWORD(::GetWindowLong(window, GWL_EXSTYLE)));
  return SIZE{std::max(LONG(0), LONG((outer.right - outer.left) - (frame.right - frame.left))),
              std::max(LONG(0), LONG((outer.bottom - outer.top) - (frame.bottom - frame.top)))};
}

bool NEB_barNeeded(int page, int extent) { return extent > 0 && page <= extent; }

NEB_TScrollBars NEB_barsFor(SIZE area, SIZE extent) {
  const int across = ::GetSystemMetrics(SM_CXVSCROLL), down = ::GetSystemMetrics(SM_CYHSCROLL);
  NEB_TScrollBars bars;
  // a bar only ever adds itself here, so two rounds settle both
  for (int round = 0; round < 2; ++round) {
    bars.horizontal = NEB_barNeeded(int(area.cx) - (bars.vertical ? across : 0), int(extent.cx));
    bars.vertical = NEB_barNeeded(int(area.cy) - (bars.horizontal ? down : 0), int(extent.cy));
  }
  return bars;
}
