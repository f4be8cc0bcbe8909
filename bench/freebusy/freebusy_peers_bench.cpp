// The free/busy grid taking in the replies of 16 invited peers of 10,000 busy records each (the
// most a peer sends in one reply), all in the week shown, one in ten a record the peer already
// sent: the time from the first record to the week grid painted with all of them, offscreen.
// Goal: under 200 ms. The same with 1,000 records a peer (16,000 in all) beside it: the cost of
// a record does not grow with their number, so ten times the records take about ten times as
// long. Each count runs on a grid of its own, the best of a few rounds (argument 1, default 3).
#include "NEB_CFreeBusyCtrl.h"
#include "NEB_TimeFunctions.h"
#include "ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kPeers = 16;
const double kGoalMs = 200;

SYSTEMTIME at(int day, int minute) {
  SYSTEMTIME st{2026, 12, 0, WORD(6 + day), 0, 0, 0, 0};
  addToSystemTime(&st, 0, 0, minute, 0);
  return st;
}

// One peer's reply: short busy times anywhere in the week, in the order a calendar lists them.
std::vector<FB_FREEBUSYINFO> reply(int key, int count) {
  std::mt19937 rng{unsigned(key)};
  std::vector<FB_FREEBUSYINFO> records;
  for (int i = 0; i < count; ++i) {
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

struct Result {
  double ms = 1e300;
  int held = 0;
  size_t bars = 0;
};

// The peers' replies of `perPeer` records each taken in and painted on a new grid.
Result takeIn(HWND top, int perPeer) {
  std::vector<std::vector<FB_FREEBUSYINFO>> replies;
  for (int key = 1; key <= kPeers; ++key) replies.push_back(reply(key, perPeer));
  NEB_CFreeBusyCtrl grid;
  grid.Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | FBS_WEEKGRID, RECT{0, 0, 640, 480}, CWnd::FromHandle(top), 3200);
  grid.setViewDate(2026, 12, 9);
  uihost::pump();
  const auto t0 = Clock::now();
  for (const auto &records : replies)
    for (const FB_FREEBUSYINFO &record : records) grid.addFreeBusyInfo(record);
  UpdateWindow(grid.m_hWnd);
  Result result;
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  result.held = grid.getFreeBusyInfoInRange(at(0, 0), at(7, 0), nullptr, 0);
  result.bars = grid.busyBars().size();
  grid.DestroyWindow();
  return result;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "UTC0", 1);
  uihost::start(640, 480);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  Result small, large;
  for (int round = 0; round < rounds; ++round) {
    const Result a = takeIn(top, 1000), b = takeIn(top, 10000);
    if (a.ms < small.ms) small = a;
    if (b.ms < large.ms) large = b;
  }
  std::printf("%d peers x %d busy records (%d held after duplicates): taken in and painted in %.1f ms (goal %.0f ms) "
              "| %zu busy bars\n",
              kPeers, 10000, large.held, large.ms, kGoalMs, large.bars);
  std::printf("16,000 records %.1f ms (%.2f us a record) | 160,000 records %.1f ms (%.2f us a record) | ratio %.1f "
              "(10 when linear)\n",
              small.ms, small.ms * 1000 / 16000, large.ms, large.ms * 1000 / 160000, large.ms / small.ms);
  DestroyWindow(top);
  return 0;
}
