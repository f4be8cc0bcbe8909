// The multi-item tree on the offscreen screen with 100 items (one group of 100) and 10,000
// (100 groups of 100), each group sorted: inserting everything under the update lock,
// expanding every group, a full paint, a one-line scroll and a Shift selection over 1,000 rows
// (over the 100 rows of the small tree). Goals: paint and scroll of the large tree within 20%
// of the small one's; insertion growing no faster than n log n.
#include "NEB_CMultiCtrl.h"
#include "ui_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Figures {
  double insert = 0, expandAll = 0, paint = 0, scroll = 0, shiftSelect = 0;
};

Figures measure(HWND top, int groups, int perGroup, int repeats) {
  Figures f;
  auto tree = std::make_unique<NEB_CMultiCtrl>();
  tree->Create(0, WS_CHILD | WS_VISIBLE | NEB_MCS_BUTTONS | NEB_MCS_LINES | NEB_MCS_LINESATROOT | NEB_MCS_MULTISELECT,
               RECT{0, 0, 400, 460}, CWnd::FromHandle(top), 1);
  tree->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  uihost::pump();
  std::mt19937 rng(3);
  std::vector<int> parents;
  auto t0 = Clock::now();
  tree->lockUpdate(TRUE);
  for (int g = 0; g < groups; ++g) {
    NEB_MCItemInfo info;
    info.mask = NEB_MCIF_TEXT | NEB_MCIF_STATE;
    char text[32];
    snprintf(text, sizeof text, "group %03d", g);
    info.text = text;
    info.stateMask = info.state = NEB_MCIS_SORTCHILDREN;
    const int p = tree->insertItem(info, NEB_MCI_ROOT, NEB_MCI_LAST);
    parents.push_back(p);
    for (int i = 0; i < perGroup; ++i) {
      NEB_MCItemInfo child;
      child.mask = NEB_MCIF_TEXT;
      snprintf(text, sizeof text, "user %08u", unsigned(rng()));
      child.text = text;
      tree->insertItem(child, p, NEB_MCI_LAST);
    }
  }
  tree->lockUpdate(FALSE);
  f.insert = msSince(t0);
  t0 = Clock::now();
  tree->lockUpdate(TRUE);
  for (int p : parents) tree->expand(p, 0);
  tree->lockUpdate(FALSE);
  f.expandAll = msSince(t0);
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    InvalidateRect(tree->m_hWnd, nullptr, FALSE);
    UpdateWindow(tree->m_hWnd);
  }
  f.paint = msSince(t0) / repeats;
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) tree->SendMessage(WM_VSCROLL, k % 2 ? SB_LINEUP : SB_LINEDOWN);
  f.scroll = msSince(t0) / repeats;
  // a Shift selection from the first row over 1,000 rows (or all of them)
  std::vector<int> rows;
  for (int h = tree->getNextItem(4, 0); h && rows.size() < 1000; h = tree->getNextItem(6, h))
    if (tree->getNextItem(2, h) == 0) rows.push_back(h);
  NEB_MCItemInfo sel;
  sel.mask = NEB_MCIF_STATE;
  sel.stateMask = sel.state = NEB_MCIS_SELECTED | NEB_MCIS_FOCUSED;
  tree->setItem(rows.front(), sel);
  keybd_event(VK_SHIFT, 0, 0, 0);
  uihost::pump();
  t0 = Clock::now();
  const int last = rows.back();
  const _MC_ITEM *item = tree->item(last);
  tree->ensureVisible(last);
  POINT p{item->rowRect.left + item->textRect.left + 2 - tree->getScrollPos().x,
          item->rowRect.top + item->textRect.top + 2 - tree->getScrollPos().y};
  tree->SendMessage(WM_LBUTTONDOWN, MK_SHIFT | MK_LBUTTON, MAKELPARAM(p.x, p.y));
  tree->SendMessage(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(p.x, p.y));
  UpdateWindow(tree->m_hWnd);
  f.shiftSelect = msSince(t0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  // a range across groups keeps the items of the last one's parent (the selection rules)
  std::printf("%d rows: Shift selection over %zu rows keeps %d selected\n", groups * perGroup, rows.size(),
              tree->getSelectedCount());
  return f;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  const Figures small = measure(top, 1, 100, repeats), large = measure(top, 100, 100, repeats);
  std::printf("items   insert  expand all   paint   scroll   shift selection   (ms)\n");
  for (auto [n, f] : {std::pair<int, Figures>{100, small}, {10000, large}})
    std::printf("%6d  %6.2f  %10.2f  %6.2f  %7.3f  %10.2f\n", n, f.insert, f.expandAll, f.paint, f.scroll, f.shiftSelect);
  const double nlogn = (10000 * std::log(10000.0)) / (100 * std::log(100.0));
  std::printf("paint 10,000/100: %.2f (goal <= 1.20)   scroll 10,000/100: %.2f (goal <= 1.20)\n",
              large.paint / small.paint, large.scroll / small.scroll);
  std::printf("insertion 10,000/100: %.1f against n log n %.1f\n", large.insert / small.insert, nlogn);
  DestroyWindow(top);
  return 0;
}
