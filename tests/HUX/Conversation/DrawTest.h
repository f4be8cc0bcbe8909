// Canvas window tests: a parent that records the canvas's notifications with their payloads,
// the system's beeps, and a canvas made the way its host windows make it.
#pragma once

#include "DrawRecordTest.h"
#include "GuiTest.h"
#include "NEB_CDrawCtrl.h"

#include <memory>

namespace drawtest {

constexpr UINT kCanvasId = 4100;

struct Note {
  int code;
  int actionId; // the action notifications
  POINT point;  // NM_RCLICK
};

inline std::vector<Note> &notes() {
  static std::vector<Note> n;
  return n;
}

inline std::vector<int> codes() {
  std::vector<int> out;
  for (const Note &n : notes()) out.push_back(n.code);
  return out;
}

inline LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NMHDR *>(lp);
    if (nm->idFrom != kCanvasId) return 0;
    Note n{int(nm->code), 0, POINT{0, 0}};
    if (n.code == DCN_ACTIONDONE || n.code == DCN_ACTIONUNDONE || n.code == DCN_ACTIONREDONE)
      n.actionId = reinterpret_cast<DC_NMACTION *>(lp)->actionId;
    if (n.code == int(NM_RCLICK)) {
      auto *p = reinterpret_cast<DC_NMPOINT *>(lp);
      n.point = POINT{p->x, p->y};
    }
    notes().push_back(n);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

class DrawCanvas : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("DrawTestParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    parent = CreateWindowEx(0, TEXT("DrawTestParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                            300, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(parent);
    win32::setSoundSink([this](const win32::SoundEvent &e) {
      ++beeps;
      beepType = e.beepType;
    });
    notes().clear();
  }
  void TearDown() override {
    win32::setSoundSink(nullptr);
    canvas.reset();
    guitest::GuiTest::TearDown();
  }
  // A canvas at (10, 10) of the given client size (no border).
  NEB_CDrawCtrl &make(DWORD style = DCS_FOCUSONCLICK, int cx = 200, int cy = 150, BOOL scrollable = FALSE) {
    canvas = std::make_unique<NEB_CDrawCtrl>();
    EXPECT_TRUE(canvas->Create(0, WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 10 + cx, 10 + cy),
                               CWnd::FromHandle(parent), kCanvasId, scrollable));
    uihost::pump();
    notes().clear();
    return *canvas;
  }
  POINT screen(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(canvas->m_hWnd, &p);
    return p;
  }
  void move(int x, int y) {
    win32ui::injectMouse(WM_MOUSEMOVE, screen(x, y));
    uihost::pump();
  }
  // A button at the point; the pointer moves there first only when it is elsewhere, as a
  // real mouse reports no move without moving.
  void press(UINT msg, int x, int y) {
    POINT at;
    GetCursorPos(&at);
    const POINT target = screen(x, y);
    if (at.x != target.x || at.y != target.y) win32ui::injectMouse(WM_MOUSEMOVE, target);
    win32ui::injectMouse(msg, screen(x, y));
    uihost::pump();
  }
  // A stroke through the points, the button going down at the first and up at the last.
  void stroke(std::vector<POINT> points) {
    press(WM_LBUTTONDOWN, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) move(points[i].x, points[i].y);
    press(WM_LBUTTONUP, points.back().x, points.back().y);
  }
  const _DC_IMAGEINFO &page() const { return canvas->model().current(); }

  HWND parent = nullptr;
  std::unique_ptr<NEB_CDrawCtrl> canvas;
  int beeps = 0;
  UINT beepType = 0xFFFFFFFFu;
};

} // namespace drawtest
