// Monitors: the display's screens as the display host reports them, or the one screen of
// the offscreen layer. Handles are the monitors' places in the list plus one, so a handle
// from before a change of screens names no monitor or the one now at its place.
#include "wm_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace wm {
namespace {
struct Monitors {
  std::vector<win32ui::MonitorArea> list; // the primary first; empty: the screen alone
  RECT work{0, 0, 0, 0};                   // the lone screen's work area (SPI_SETWORKAREA)
};
Monitors &monitors() {
  static Monitors m;
  return m;
}

std::vector<win32ui::MonitorArea> current() {
  Guard g(lock());
  Monitors &m = monitors();
  if (!m.list.empty()) return m.list;
  RECT screen{0, 0, gdi::screen().width(), gdi::screen().height()};
  RECT work = m.work;
  if (IsRectEmpty(&work)) work = screen;
  return {win32ui::MonitorArea{screen, work}};
}

HMONITOR handleOf(size_t index) { return reinterpret_cast<HMONITOR>(uintptr_t(index) + 1); }

// How far a point lies outside a rectangle (0 inside), as a squared distance.
long long distance(const RECT &r, POINT p) {
  long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

size_t nearest(const std::vector<win32ui::MonitorArea> &list, POINT p) {
  size_t best = 0;
  long long bestDistance = LLONG_MAX;
  for (size_t i = 0; i < list.size(); ++i) {
    long long d = distance(list[i].monitor, p);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// The monitor that shares the largest area with r; -1 when none shares any.
int largestOverlap(const std::vector<win32ui::MonitorArea> &list, const RECT &r) {
  int best = -1;
  long long bestArea = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    RECT o;
    if (!IntersectRect(&o, &list[i].monitor, &r)) continue;
    long long area = (long long)(o.right - o.left) * (o.bottom - o.top);
    if (area > bestArea) best = int(i), bestArea = area;
  }
  return best;
}

HMONITOR fallback(const std::vector<win32ui::MonitorArea> &list, POINT p, DWORD flags) {
  if (flags & MONITOR_DEFAULTTONEAREST) return handleOf(nearest(list, p));
  if (flags & MONITOR_DEFAULTTOPRIMARY) return handleOf(0);
  return nullptr;
}

template <typename Info, typename Char> BOOL monitorInfo(HMONITOR monitor, LPMONITORINFO info) {
  std::vector<win32ui::MonitorArea> list = current();
  size_t index = size_t(reinterpret_cast<uintptr_t>(monitor)) - 1;
  if (!info || !monitor || index >= list.size() || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(Info)))
    return FALSE;
  info->rcMonitor = list[index].monitor;
  info->rcWork = list[index].work;
  info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(Info)) {
    // the names programs show and compare: \\.\DISPLAY1, \\.\DISPLAY2, ...
    std::string name = "\\\\.\\DISPLAY" + std::to_string(index + 1);
    auto *ex = static_cast<Info *>(info);
    std::memset(ex->szDevice, 0, sizeof ex->szDevice);
    for (size_t i = 0; i < name.size() && i + 1 < CCHDEVICENAME; ++i) ex->szDevice[i] = Char(name[i]);
  }
  return TRUE;
}
} // namespace

RECT primaryWorkArea() {
  Guard g(lock());
  const Monitors &m = monitors();
  if (!m.list.empty()) return m.list.front().work;
  if (!IsRectEmpty(&m.work)) return m.work;
  return RECT{0, 0, gdi::screen().width(), gdi::screen().height()};
}

void setPrimaryWorkArea(const RECT &work) {
  Guard g(lock());
  Monitors &m = monitors();
  if (m.list.empty()) m.work = work;
  else m.list.front().work = work;
}

RECT primaryMonitor() {
  Guard g(lock());
  const Monitors &m = monitors();
  return m.list.empty() ? RECT{0, 0, gdi::screen().width(), gdi::screen().height()} : m.list.front().monitor;
}

RECT monitorNear(POINT p, bool work) {
  std::vector<win32ui::MonitorArea> list = current();
  const win32ui::MonitorArea &m = list[nearest(list, p)];
  return work ? m.work : m.monitor;
}

RECT monitorNear(const RECT &r, bool work) {
  std::vector<win32ui::MonitorArea> list = current();
  int i = largestOverlap(list, r);
  const win32ui::MonitorArea &m = i >= 0 ? list[size_t(i)] : list[nearest(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2})];
  return work ? m.work : m.monitor;
}

RECT virtualScreen() {
  RECT all{0, 0, 0, 0};
  for (const auto &m : current()) UnionRect(&all, &all, &m.monitor);
  return all;
}

int monitorCount() { return int(current().size()); }

} // namespace wm

namespace win32ui {
void setMonitors(const MonitorArea *list, int count) {
  wm::Guard g(wm::lock());
  wm::monitors().list.assign(list, list + std::max(0, count));
}
} // namespace win32ui

using namespace wm;

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  std::vector<win32ui::MonitorArea> list = current();
  for (size_t i = 0; i < list.size(); ++i)
    if (PtInRect(&list[i].monitor, pt)) return handleOf(i);
  return fallback(list, pt, flags);
}

HMONITOR MonitorFromRect(const RECT *rect, DWORD flags) {
  if (!rect) return nullptr;
  std::vector<win32ui::MonitorArea> list = current();
  int i = largestOverlap(list, *rect);
  if (i >= 0) return handleOf(size_t(i));
  return fallback(list, POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return (flags & (MONITOR_DEFAULTTONEAREST | MONITOR_DEFAULTTOPRIMARY)) ? handleOf(0) : nullptr;
  // a minimised or empty window goes by its corner
  if (IsRectEmpty(&r)) r = RECT{r.left, r.top, r.left + 1, r.top + 1};
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) { return monitorInfo<MONITORINFOEXA, CHAR>(monitor, info); }
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) { return monitorInfo<MONITORINFOEXW, WCHAR>(monitor, info); }

BOOL EnumDisplayMonitors(HDC hdc, const RECT *clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  std::vector<win32ui::MonitorArea> list = current();
  RECT limit = virtualScreen();
  // a DC limits the monitors to what it shows, in its own coordinates
  POINT origin{0, 0};
  if (hdc) {
    HWND w = WindowFromDC(hdc);
    RECT box;
    if (w && GetWindowRect(w, &box)) {
      GetDCOrgEx(hdc, &origin);
      IntersectRect(&limit, &limit, &box);
    }
  }
  if (clip) {
    RECT c = *clip;
    OffsetRect(&c, origin.x, origin.y);
    if (!IntersectRect(&limit, &limit, &c)) return TRUE;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    RECT part;
    if (!IntersectRect(&part, &list[i].monitor, &limit)) continue;
    OffsetRect(&part, -origin.x, -origin.y);
    if (!proc(handleOf(i), hdc, &part, data)) break;
  }
  return TRUE;
}
