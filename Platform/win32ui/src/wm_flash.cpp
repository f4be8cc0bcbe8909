// Flashing captions: a window timer of the layer's own (its WM_TIMER goes to a timer procedure,
// never to the window) steps the caption between its two looks.
#include "wm_internal.h"

#include <map>
#include <mutex>

namespace {
// Keeps one record per flashing window in a shared map and lets a timer on that window flip its
// caption by sending WM_NCACTIVATE. FlashWindowEx stores the record, shows the first look and
// starts the timer; step counts down and flips; stop drops timer and record and returns the
// caption to the window's real activation. The map's lock is released before a look is shown,
// since the window procedure that then runs may call back in here.
const UINT_PTR kFlashTimer = 0xF1A5u;

struct Flash {
  DWORD flags = 0;
  UINT togglesLeft = 0; // 0 with FLASHW_TIMER: until stopped
};

std::mutex &flashLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::map<HWND, Flash> &flashes() {
  static auto *f = new std::map<HWND, Flash>;
  return *f;
}

bool drawnActive(HWND hwnd) {
  wm::Guard g(wm::lock());
  wm::Wnd *w = wm::get(hwnd);
  return w && w->active;
}
bool reallyActive(HWND hwnd) { return GetActiveWindow() == hwnd; }

void showLook(HWND hwnd, bool active) { SendMessageW(hwnd, WM_NCACTIVATE, active, 0); }

void stop(HWND hwnd) {
  KillTimer(hwnd, kFlashTimer);
  {
    std::lock_guard<std::mutex> g(flashLock());
    flashes().erase(hwnd);
  }
  if (IsWindow(hwnd) && drawnActive(hwnd) != reallyActive(hwnd)) showLook(hwnd, reallyActive(hwnd));
}

void step(HWND hwnd, UINT, UINT_PTR, DWORD) {
  Flash f;
  {
    std::lock_guard<std::mutex> g(flashLock());
    auto it = flashes().find(hwnd);
    if (it == flashes().end() || !IsWindow(hwnd)) {
      KillTimer(hwnd, kFlashTimer);
      return;
    }
    f = it->second;
    if (it->second.togglesLeft) --it->second.togglesLeft;
  }
  const bool untilForeground = (f.flags & FLASHW_TIMERNOFG) == FLASHW_TIMERNOFG;
  // f was copied before this tick's decrement, so the last counted toggle is still shown and the
  // tick after it stops.
  if ((untilForeground && reallyActive(hwnd)) || (!(f.flags & FLASHW_TIMER) && !untilForeground && !f.togglesLeft)) {
    stop(hwnd);
    return;
  }
  if (f.flags & FLASHW_CAPTION) showLook(hwnd, !drawnActive(hwnd));
}
} // namespace

BOOL FlashWindowEx(PFLASHWINFO info) {
  if (!info || !IsWindow(info->hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HWND hwnd = info->hwnd;
  const BOOL wasActive = drawnActive(hwnd);
  if (info->dwFlags == FLASHW_STOP) {
    stop(hwnd);
    return wasActive;
  }
  {
    std::lock_guard<std::mutex> g(flashLock());
    // Two toggles make one flash: uCount 3 gives 6, the look shown below takes one, five ticks
    // show the rest and the sixth tick stops.
    flashes()[hwnd] = Flash{info->dwFlags, info->uCount * 2};
  }
  const UINT rate = info->dwTimeout ? info->dwTimeout : GetCaretBlinkTime();
  if (info->dwFlags & FLASHW_CAPTION) showLook(hwnd, !wasActive); // the first look at once
  {
    std::lock_guard<std::mutex> g(flashLock());
    Flash &f = flashes()[hwnd];
    if (f.togglesLeft) --f.togglesLeft;
  }
  SetTimer(hwnd, kFlashTimer, rate, step);
  return wasActive;
}

BOOL FlashWindow(HWND hwnd, BOOL invert) {
  if (!IsWindow(hwnd)) return FALSE;
  const BOOL wasActive = drawnActive(hwnd);
  showLook(hwnd, invert ? !wasActive : reallyActive(hwnd));
  return wasActive;
}

namespace win32ui {
bool flashing(HWND hwnd) {
  std::lock_guard<std::mutex> g(flashLock());
  return flashes().count(hwnd) != 0;
}
} // namespace win32ui
