// The own list control with 100 and 10,000 rows on the offscreen screen: inserting all rows
// under the update lock (text order and index order), a full paint, a one-line scroll and
// bringing the last row into view. Goals: paint and scroll of 10,000 rows within 20% of those
// of 100 rows; sorted insertion growing no faster than n log n.
#include "NEB_CListCtrl.h"
#include "ui_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// All in milliseconds. The insert figures are totals for the whole list, the other three are means
// per operation.
struct Figures {
  double insertSorted = 0, insertUnsorted = 0, paint = 0, scroll = 0, ensure = 0;
};

// The caller owns the list. Messages left over from creation are pumped here, before the caller
// starts a clock.
std::unique_ptr<NEB_CListCtrl> makeList(HWND top, DWORD style) {
  auto list = std::make_unique<NEB_CListCtrl>();
  list->Create(0, WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 400, 460}, CWnd::FromHandle(top), 1);
  list->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  uihost::pump();
  return list;
}

double insertAll(NEB_CListCtrl &list, int n) {
  // The fixed seed gives every list the same sequence of texts, so the sorted and unsorted runs
  // insert equal data and the 100 rows match the first 100 of the 10,000.
  std::mt19937 rng(11);
  const auto t0 = Clock::now();
  list.lockUpdate(TRUE);
  for (int i = 0; i < n; ++i) {
    // The longest text is "user " plus ten digits and the terminator, 16 bytes.
    char text[32];
    snprintf(text, sizeof text, "user %08u", unsigned(rng()));
    list.insertItemText(i, text, -1);
  }
  // Unlocking and the paint after it are part of the measured time.
  list.lockUpdate(FALSE);
  UpdateWindow(list.m_hWnd);
  return msSince(t0);
}

Figures measure(HWND top, int n, int repeats) {
  Figures f;
  {
    // The block destroys this list before the sorted one is created, so the two never share the
    // parent window.
    auto unsorted = makeList(top, 0);
    f.insertUnsorted = insertAll(*unsorted, n);
  }
  auto list = makeList(top, NEB_LCS_SORTTEXT);
  f.insertSorted = insertAll(*list, n);
  auto t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    // Without a fresh invalid area UpdateWindow would have nothing to paint.
    InvalidateRect(list->m_hWnd, nullptr, FALSE);
    UpdateWindow(list->m_hWnd);
  }
  f.paint = msSince(t0) / repeats;
  t0 = Clock::now();
  // Alternates down and up, so the view stays within a line of where it began however many repeats
  // are asked for.
  for (int k = 0; k < repeats; ++k) list->SendMessage(WM_VSCROLL, k % 2 ? SB_LINEUP : SB_LINEDOWN);
  f.scroll = msSince(t0) / repeats;
  CUIntArray shown;
  list->getDisplayedItems(shown);
  // The sort on random texts decides which item is at either end, so the list itself is asked. The
  // array must not be empty here.
  const int last = int(shown[shown.GetSize() - 1]), first = int(shown[0]);
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    list->ensureVisible(last);
    list->ensureVisible(first);
  }
  // Each pass makes two calls: 20 repeats are divided by 40.
  f.ensure = msSince(t0) / (2.0 * repeats);
  return f;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  // An argument that is zero, negative or not a number becomes 1, which keeps the divisions by
  // repeats valid.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  const Figures small = measure(top, 100, repeats), large = measure(top, 10000, repeats);
  std::printf("rows    insert sorted  insert unsorted   paint   scroll   ensureVisible(last)   (ms)\n");
  for (auto [n, f] : {std::pair<int, Figures>{100, small}, {10000, large}})
    std::printf("%6d  %13.2f  %15.2f  %6.2f  %7.3f  %10.3f\n", n, f.insertSorted, f.insertUnsorted, f.paint, f.scroll,
                f.ensure);
  // The logarithm's base cancels out: 100 times the rows, times a logarithm twice as large, gives
  // 200.
  const double nlogn = (10000 * std::log(10000.0)) / (100 * std::log(100.0));
  std::printf("paint 10,000/100: %.2f (goal <= 1.20)   scroll 10,000/100: %.2f (goal <= 1.20)\n",
              large.paint / small.paint, large.scroll / small.scroll);
  std::printf("sorted insertion 10,000/100: %.1f against n log n %.1f\n", large.insertSorted / small.insertSorted, nlogn);
  DestroyWindow(top);
  return 0;
}
