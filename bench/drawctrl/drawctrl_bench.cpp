// The drawing canvas handed a whiteboard: 2,000 peers' actions of 100 points each imported
// into the current page (the goal: under 1 s), one full paint of the window, and the page's
// 2,000 x 2,000 drawing saved at 8 bits a pixel; in ms, on the offscreen screen.
#include "NEB_CDrawCtrl.h"
#include "NEB_CDrawRecord.h"
#include "atlbase.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The module object the client program gives the engine it links.
CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A wandering stroke of 100 points inside 3..1997, so that the board's drawing covers
// 2,000 x 2,000 pixels with the pen of width 3.
std::vector<uint8_t> strokeRecord(int id) {
  _DC_ACTIONINFO a;
  a.id = id;
  a.attributes.penColor = kDrawPalette[id % 16];
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &a.attributes.font);
  unsigned seed = unsigned(id) * 2654435761u;
  int x = 3 + int(seed % 1995), y = 3 + int((seed >> 11) % 1995);
  for (int i = 0; i < 100; ++i) {
    seed = seed * 1103515245u + 12345u;
    x = std::min(1997, std::max(3, x + int(seed >> 16) % 41 - 20));
    y = std::min(1997, std::max(3, y + int(seed >> 8) % 41 - 20));
    a.points.push_back(POINT{x, y});
  }
  if (id == 1) a.points.front() = POINT{3, 3};
  if (id == 2) a.points.front() = POINT{1997, 1997};
  std::vector<uint8_t> bytes;
  NEB_CDrawWriter writer(bytes);
  NEB_CDrawRecord::writeAction(&a, writer);
  return bytes;
}

} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
  NEB_CDrawCtrl canvas;
  canvas.Create(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, CWnd::FromHandle(top), 1, TRUE);
  uihost::pump();

  std::vector<std::vector<uint8_t>> records;
  for (int id = 1; id <= 2000; ++id) records.push_back(strokeRecord(id));

  auto t = Clock::now();
  for (int id = 1; id <= 2000; ++id) {
    const std::vector<uint8_t> &r = records[size_t(id - 1)];
    canvas.importAction(0, r.data(), UINT(r.size()), 5, id, FALSE);
  }
  const double handOver = msSince(t);

  t = Clock::now();
  UpdateWindow(canvas.m_hWnd);
  const double paint = msSince(t);

  char folder[] = "/tmp/drawctrl-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/board.bmp";
  t = Clock::now();
  const bool saved = canvas.saveAsBitmapFile(path.c_str(), 8, DC_COLOR_NONE);
  const double save = msSince(t);
  unlink(path.c_str());
  rmdir(folder);

  const RECT box = canvas.model().current().boundingBox;
  std::printf("hand-over of 2000 actions of 100 points: %.1f ms (goal: under 1000 ms)\n", handOver);
  std::printf("full paint of the window: %.1f ms\n", paint);
  std::printf("8-bit save of %ld x %ld: %.1f ms%s\n", long(box.right - box.left), long(box.bottom - box.top), save,
              saved ? "" : " (failed)");
  canvas.DestroyWindow();
  DestroyWindow(top);
  return saved ? 0 : 1;
}
