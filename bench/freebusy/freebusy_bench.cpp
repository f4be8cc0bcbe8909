// The free/busy grid with the week of 50 people, 30 busy times each (about 1,500 records) on
// the offscreen screen: the time to add them all, to paint the week grid at 15-minute cells,
// to scroll it by one row, to find the free slots of 30 minutes, to remove one person, and
// to add one more person's week and repaint (the goal: within 16 ms, one frame).
#include "NEB_CFreeBusyCtrl.h"
#include "NEB_TimeFunctions.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

SYSTEMTIME at(int day, int minute) {
  SYSTEMTIME st{2026, 12, 0, WORD(7 + day), 0, 0, 0, 0};
  addToSystemTime(&st, 0, 0, minute, 0);
  return st;
}

// A person's week: six half-hour meetings a working day, 80 minutes apart, shifted a little
// by the key, so that the group leaves half-hour gaps and a free late afternoon.
void addPerson(NEB_CFreeBusyCtrl &grid, int key) {
  for (int day = 0; day < 5; ++day)
    for (int m = 0; m < 6; ++m) {
      const int start = 8 * 60 + m * 80 + (key % 5) * 5;
      const int length = 30;
      FB_FREEBUSYINFO r{key, 1 + (key + m + day) % 3, at(day, start), at(day, start + length)};
      grid.addFreeBusyInfo(r);
    }
}

void repaint(NEB_CFreeBusyCtrl &grid) {
  InvalidateRect(grid.m_hWnd, nullptr, FALSE);
  UpdateWindow(grid.m_hWnd);
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "UTC0", 1);
  uihost::start(640, 480);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  NEB_CFreeBusyCtrl grid;
  grid.Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | FBS_WEEKGRID, RECT{0, 0, 640, 480}, CWnd::FromHandle(top), 3200);
  grid.setViewDate(2026, 12, 9);
  FB_WORKINGHOURS hours{};
  grid.getWorkingHours(&hours);
  hours.cellSize = 3;
  grid.setWorkingHours(hours);
  grid.scrollToWorkStart();
  uihost::pump();

  auto t0 = Clock::now();
  for (int key = 1; key <= 50; ++key) addPerson(grid, key);
  UpdateWindow(grid.m_hWnd);
  const double addMs = msSince(t0);

  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) repaint(grid);
  const double paintMs = msSince(t0) / repeats;

  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    SendMessageA(grid.m_hWnd, WM_VSCROLL, k % 2 ? SB_LINEUP : SB_LINEDOWN, LPARAM(grid.scrollBar().m_hWnd));
  }
  const double scrollMs = msSince(t0) / repeats;

  t0 = Clock::now();
  grid.removeFreeBusyInfo(25);
  UpdateWindow(grid.m_hWnd);
  const double removeMs = msSince(t0);

  t0 = Clock::now();
  addPerson(grid, 25);
  UpdateWindow(grid.m_hWnd);
  const double onePersonMs = msSince(t0);

  // the free-slot list with a wanted length of 30 minutes, typed into the duration picker
  grid.ModifyStyle(FBS_WEEKGRID, FBS_FREESLOTS);
  HWND picker = grid.durationPicker().m_hWnd;
  SetWindowTextA(GetDlgItem(picker, 1000), "0");
  SendMessageA(picker, WM_COMMAND, MAKEWPARAM(1000, EN_KILLFOCUS), LPARAM(GetDlgItem(picker, 1000)));
  SetWindowTextA(GetDlgItem(picker, 1001), "30");
  SendMessageA(picker, WM_COMMAND, MAKEWPARAM(1001, EN_KILLFOCUS), LPARAM(GetDlgItem(picker, 1001)));
  uihost::pump();
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    SendMessageA(grid.m_hWnd, WM_SIZE, 0, MAKELPARAM(640, 480));
  }
  const double slotsMs = msSince(t0) / repeats;

  std::printf("50 people, %d records: add all %.1f ms | paint at 15-minute cells %.2f ms | one-row scroll %.2f ms\n",
              int(grid.getFreeBusyInfoInRange(at(-7, 0), at(14, 0), nullptr, 0)), addMs, paintMs, scrollMs);
  std::printf("remove one person %.2f ms | add one person's week and repaint %.2f ms (goal 16) | free slots of %d "
              "minutes: %zu slots, layout %.2f ms\n",
              removeMs, onePersonMs, grid.getSlotLength(), grid.freeSlots().size(), slotsMs);
  grid.DestroyWindow();
  DestroyWindow(top);
  return 0;
}
