// Reading a drop of 300 and of 3,000 paths: the paths the main window's list and tree take from
// it (each file asked once, read whole), and DragQueryFile alone (the count, then each file's
// length and name, as a plain reader asks). The drop is read on the window thread, so its cost
// must grow with the number of files, not with its square: the goals are 3,000 paths in under
// 100 ms and under 20 times the time of 300.
#include "HUX_DroppedData.h"
#include "shellapi.h"
#include "ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Paths as a user's folder gives them, some with letters outside ASCII.
std::vector<std::u16string> paths(int count) {
  std::vector<std::u16string> out;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    std::u16string path = i % 5 == 0 ? u"/home/alma/Dokumente/Übersicht März/Größe-" : u"/home/alma/Documents/project/report-";
    path.append(n.begin(), n.end());
    path += u".txt";
    out.push_back(path);
  }
  return out;
}

struct Figures {
  double reader = 1e9, plain = 0;
};

Figures read(int count, int repeats) {
  const HDROP drop0 = shell::makeDrop(paths(count), POINT{10, 10}, false);
  DragFinish(drop0); // the first block of a run costs the allocator's warming, not the reading
  Figures best;
  best.plain = 1e9;
  for (int r = 0; r < repeats; ++r) {
    // a fresh drop each time: a drop is read once
    HDROP drop = shell::makeDrop(paths(count), POINT{10, 10}, false);
    CStringArray taken;
    auto t = Clock::now();
    huxdrop::readPaths(drop, taken);
    best.reader = std::min(best.reader, msSince(t));
    if (taken.GetSize() != count) std::fprintf(stderr, "the reader took %d of %d paths\n", int(taken.GetSize()), count);
    DragFinish(drop);

    drop = shell::makeDrop(paths(count), POINT{10, 10}, false);
    t = Clock::now();
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      std::vector<TCHAR> name(DragQueryFile(drop, i, nullptr, 0) + 1);
      DragQueryFile(drop, i, name.data(), UINT(name.size()));
    }
    best.plain = std::min(best.plain, msSince(t));
    DragFinish(drop);
  }
  return best;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Figures small = read(300, repeats), large = read(3000, repeats);
  std::printf("drop of 300 paths: reader %.2f ms, DragQueryFile alone %.2f ms\n", small.reader, small.plain);
  std::printf("drop of 3000 paths: reader %.2f ms, DragQueryFile alone %.2f ms (goal under 100 ms)\n", large.reader,
              large.plain);
  std::printf("3000/300: reader %.1f, DragQueryFile alone %.1f (goal under 20)\n",
              large.reader / std::max(small.reader, 0.001), large.plain / std::max(small.plain, 0.001));
  return 0;
}
