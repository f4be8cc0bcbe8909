// The free/busy grid taking in 16,000 and then 160,000 busy records (peers' replies of 10,000
// records each, one in ten a record the peer already sent), each count on a grid of its own,
// offscreen: the time from the first record to the week grid painted, the time per record, and
// the ratio of the two totals (ten times the records: about ten times the time when the cost
// per record stays the same).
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

const int kRecordsPerPeer = 10000;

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

// Milliseconds to take in `total` records from as many peers as it needs, and paint them.
double takeIn(HWND top, int total) {
  std::vector<std::vector<FB_FREEBUSYINFO>> replies;
  for (int key = 1; total > 0; ++key, total -= kRecordsPerPeer)
    replies.push_back(reply(key, total < kRecordsPerPeer ? total : kRecordsPerPeer));
  NEB_CFreeBusyCtrl grid;
  grid.Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | FBS_WEEKGRID, RECT{0, 0, 640, 480}, CWnd::FromHandle(top), 3200);
  grid.setViewDate(2026, 12, 9);
  uihost::pump();
  const auto t0 = Clock::now();
  for (const auto &records : replies)
    for (const FB_FREEBUSYINFO &record : records) grid.addFreeBusyInfo(record);
  UpdateWindow(grid.m_hWnd);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  grid.DestroyWindow();
  return ms;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TZ", "UTC0", 1);
  uihost::start(640, 480);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  // the best of a few rounds: a busy machine slows some of them
  double small = 1e300, large = 1e300;
  for (int round = 0; round < rounds; ++round) {
    small = std::min(small, takeIn(top, 16000));
    large = std::min(large, takeIn(top, 160000));
  }
  std::printf("16,000 busy records: %.1f ms (%.2f us a record) | 160,000: %.1f ms (%.2f us a record) | ratio %.1f "
              "(10 when linear)\n",
              small, small * 1000 / 16000, large, large * 1000 / 160000, large / small);
  DestroyWindow(top);
  return 0;
}
