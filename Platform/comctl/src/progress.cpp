// Progress bars: a range, a position and a step, drawn as classic blocks or smooth.
#include "cc_common.h"

#include <algorithm>

namespace cc {
namespace {
// After each message pos lies within low..high, because it is written through setPos alone and a
// new range passes it through there again. CLR_DEFAULT in bar or bk means a system colour looked
// up at paint time.
struct Progress {
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
};

int setPos(HWND h, Progress *p, int pos) {
  int old = p->pos;
  // std::clamp needs its bounds in order, so a range whose high is below low pins the position to
  // low.
  p->pos = std::clamp(pos, p->low, std::max(p->low, p->high));
  if (p->pos != old) InvalidateRect(h, nullptr, FALSE);
  return old;
}

void paint(HWND h, Progress *p, HDC dc) {
  RECT rc = clientOf(h);
  HBRUSH bk = p->bk == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(p->bk);
  FillRect(dc, &rc, bk);
  // Only a brush made here is deleted; the ones from GetSysColorBrush belong to the system.
  if (p->bk != CLR_DEFAULT) DeleteObject(bk);
  bool vertical = styleOf(h) & PBS_VERTICAL;
  // An empty range would divide by zero below, so the span is at least 1.
  int span = std::max(1, p->high - p->low);
  RECT in = rc;
  InflateRect(&in, -1, -1);
  int length = vertical ? in.bottom - in.top : in.right - in.left;
  // The product is taken in 64 bits so a large range times the length does not overflow. With
  // range 0..100, pos 30 and length 200, filled is 60.
  int filled = int((long long)(p->pos - p->low) * length / span);
  HBRUSH bar = p->bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(p->bar);
  if (styleOf(h) & PBS_SMOOTH) {
    RECT f = in;
    if (vertical) f.top = f.bottom - filled;
    else f.right = f.left + filled;
    FillRect(dc, &f, bar);
  } else {
    // classic blocks two-thirds as wide as the bar is thick, with a gap between
    int thick = vertical ? in.right - in.left : in.bottom - in.top;
    int block = std::max(2, thick * 2 / 3);
    // A block is drawn whole once its start lies before filled, so the bar may reach past it:
    // thickness 15 gives blocks of 10 every 12, and filled 25 draws blocks at 0, 12 and 24.
    for (int at = 0; at < filled; at += block + 2) {
      int end = std::min(at + block, length);
      RECT b = vertical ? RECT{in.left, in.bottom - end, in.right, in.bottom - at}
                        : RECT{in.left + at, in.top, in.left + end, in.bottom};
      FillRect(dc, &b, bar);
    }
  }
  if (p->bar != CLR_DEFAULT) DeleteObject(bar);
  DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}
} // namespace

LRESULT progressProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Progress *p = lifecycle<Progress>(h, m);
  if (!p) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case PBM_SETRANGE:
  case PBM_SETRANGE32: {
    LRESULT old = MAKELONG(p->low, p->high);
    p->low = m == PBM_SETRANGE ? int(LOWORD(lp)) : int(wp);
    p->high = m == PBM_SETRANGE ? int(HIWORD(lp)) : int(lp);
    setPos(h, p, p->pos);
    // The same position fills a different share of the new range, so this repaints even when
    // setPos changed nothing.
    InvalidateRect(h, nullptr, FALSE);
    return old;
  }
  case PBM_GETRANGE: {
    if (lp) *reinterpret_cast<PBRANGE *>(lp) = PBRANGE{p->low, p->high};
    return wp ? p->low : p->high;
  }
  case PBM_SETPOS: return setPos(h, p, int(wp));
  case PBM_DELTAPOS: return setPos(h, p, p->pos + int(wp));
  case PBM_GETPOS: return p->pos;
  case PBM_SETSTEP: {
    int old = p->step;
    p->step = int(wp);
    return old;
  }
  case PBM_STEPIT: {
    // past the end the bar starts again from the beginning
    int next = p->pos + p->step;
    // The overshoot carries over: in 0..100 with step 10, 95 goes to 105 and then to 5. A negative
    // step wraps the other way, 3 to -7 to 93.
    if (next > p->high) next = p->low + (next - p->high);
    if (next < p->low) next = p->high - (p->low - next);
    int old = p->pos;
    setPos(h, p, next);
    return old;
  }
  case PBM_SETBARCOLOR: {
    COLORREF old = p->bar;
    p->bar = COLORREF(lp);
    InvalidateRect(h, nullptr, FALSE);
    return old;
  }
  case PBM_SETBKCOLOR: {
    COLORREF old = p->bk;
    p->bk = COLORREF(lp);
    InvalidateRect(h, nullptr, FALSE);
    return old;
  }
  // paint fills the whole client area itself, so erasing first would only flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, p, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}
} // namespace cc
