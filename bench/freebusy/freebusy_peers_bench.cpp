// The free/busy grid taking in the replies of 16 invited peers of 10,000 busy records each (the
// most a peer sends in one reply), all in the week shown, one in ten a record the peer already
// sent: the time from the first record to the week grid painted with all of them, offscreen.
// Goal: under 200 ms.
#include "NEB_CFreeBusyCtrl.h"
#include "NEB_TimeFunctions.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kPeers = 16, kRecordsPerPeer = 10000;
const double kGoalMs = 200;

SYSTEMTIME at(int day, int minute) {
  SYSTEMTIME st{2026, 12, 0, WORD(6 + day), 0, 0, 0, 0};
  addToSystemTime(&st, 0, 0, minute, 0);
  return st;
}

// One peer's reply: short busy times anywhere in the week, in the order a calendar lists them.
std::vector<FB_FREEBUSYINFO> reply(int key) {
  std::mt19937 rng{unsigned(key)};
  std::vector<FB_FREEBUSYINFO> records;
  for (int i = 0; i < kRecordsPerPeer; ++i) {
    if (i % 10 == 9) {
      records.push_back(records[size_t(i / 2)]);
      continue;
    }
    const int start = std::uniform_int_distribution<int>(0, 7 * 1440 - 60)(rng);
    const int length = 5 * std::uniform_int_distribution<int>(1, 12)(rng);
    records.push_back(FB_FREEBUSYINFO{key, 1 + i % 3, at(0, start), at(0, start + length)});
  }
  return records;
}

} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "UTC0", 1);
  uihost::start(640, 480);
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  NEB_CFreeBusyCtrl grid;
  grid.Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | FBS_WEEKGRID, RECT{0, 0, 640, 480}, CWnd::FromHandle(top), 3200);
  grid.setViewDate(2026, 12, 9);
  uihost::pump();
  std::vector<std::vector<FB_FREEBUSYINFO>> replies;
  for (int key = 1; key <= kPeers; ++key) replies.push_back(reply(key));

  const auto t0 = Clock::now();
  for (const auto &records : replies)
    for (const FB_FREEBUSYINFO &record : records) grid.addFreeBusyInfo(record);
  UpdateWindow(grid.m_hWnd);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

  const int held = grid.getFreeBusyInfoInRange(at(0, 0), at(7, 0), nullptr, 0);
  std::printf("%d peers x %d busy records (%d held after duplicates): taken in and painted in %.1f ms (goal %.0f ms) "
              "| %zu busy bars\n",
              kPeers, kRecordsPerPeer, held, ms, kGoalMs, grid.busyBars().size());
  grid.DestroyWindow();
  DestroyWindow(top);
  return 0;
}
