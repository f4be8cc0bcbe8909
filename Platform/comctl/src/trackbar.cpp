// Trackbars: a thumb on a channel with ticks; keys and the mouse move it by lines and
// pages and report each move to the owner with WM_HSCROLL / WM_VSCROLL codes.
#include "cc_common.h"

#include <algorithm>
#include <vector>

namespace cc {
namespace {
// Keeps a position within a range for each trackbar window and turns keys, clicks and thumb drags
// into moves that the parent hears about. trackbarProc fetches the window's state and dispatches;
// user moves go through moveTo, which clamps, stores, repaints and then reports. offsetOf and
// posAt convert between positions and pixels, so painting, hit testing and dragging agree on where
// the thumb is. A position set by message is clamped and stored without any report to the parent.
struct Trackbar {
  int min = 0, max = 100, pos = 0;
  int line = 1, page = 20;
  int freq = 1;
  std::vector<int> ticks;
  bool dragging = false;
  bool focused = false;
};

bool vertical(HWND h) { return styleOf(h) & TBS_VERT; }
// The thumb's length along the channel and the blank run at each end. Half the thumb (5) is less
// than the margin (8), so a thumb at either end of the range is not cut off.
constexpr int kThumb = 11, kMargin = 8;

// The channel's usable run in pixels and where a position sits on it.
int runLength(HWND h) {
  RECT rc = clientOf(h);
  // Held to at least 1 even in a tiny window, because posAt divides by it.
  return std::max(1, int(vertical(h) ? rc.bottom - rc.top : rc.right - rc.left) - 2 * kMargin);
}
int offsetOf(HWND h, const Trackbar *t, int pos) {
  // An empty range counts as 1 wide, so the division holds and the thumb sits at the start. In a
  // control 216 pixels long the run is 200; with range 0 to 100, position 25 lands at 8 + 25 * 200
  // / 100 = 58.
  int span = std::max(1, t->max - t->min);
  return kMargin + int((long long)(pos - t->min) * runLength(h) / span);
}
int posAt(HWND h, const Trackbar *t, int pixel) {
  int span = t->max - t->min;
  // The inverse of offsetOf, rounded to the nearest position by adding half the run. With a run of
  // 200 and range 0 to 100, pixel 58 gives 5100 / 200 = 25 and pixel 59 gives 5200 / 200 = 26. A
  // captured drag can go past either end, hence the clamp below.
  int p = t->min + int(((long long)(pixel - kMargin) * span + runLength(h) / 2) / runLength(h));
  return std::clamp(p, t->min, t->max);
}

// The position travels in the high word, so only its low 16 bits arrive. SendMessageW returns
// after the parent has handled the report.
void report(HWND h, int code, int pos = 0) {
  SendMessageW(GetParent(h), vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)),
               reinterpret_cast<LPARAM>(h));
}

// Stores the position before reporting, so a parent that asks with TBM_GETPOS inside its handler
// gets the new value. The report goes out even if the clamp left the position unchanged, as when a
// key is pressed at the end of the range.
void moveTo(HWND h, Trackbar *t, int pos, int code) {
  pos = std::clamp(pos, t->min, t->max);
  if (pos != t->pos) {
    t->pos = pos;
    InvalidateRect(h, nullptr, TRUE);
  }
  report(h, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0);
}

// The target may overshoot, since moveTo clamps it: page down from 95 with a page of 20 asks for
// 115 and stops at a maximum of 100. Each handled key press, repeats included, ends with
// TB_ENDTRACK; other keys report nothing.
LRESULT keyDown(HWND h, Trackbar *t, WPARAM vk) {
  int code = -1, to = t->pos;
  switch (vk) {
  case VK_LEFT: case VK_UP: code = TB_LINEUP; to -= t->line; break;
  case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; to += t->line; break;
  case VK_PRIOR: code = TB_PAGEUP; to -= t->page; break;
  case VK_NEXT: code = TB_PAGEDOWN; to += t->page; break;
  case VK_HOME: code = TB_TOP; to = t->min; break;
  case VK_END: code = TB_BOTTOM; to = t->max; break;
  default: return 0;
  }
  moveTo(h, t, to, code);
  report(h, TB_ENDTRACK);
  return 0;
}

RECT thumbRect(HWND h, const Trackbar *t) {
  RECT rc = clientOf(h);
  int at = offsetOf(h, t, t->pos);
  // ticks above (or left of) the thumb need room before it
  DWORD st = styleOf(h);
  // The extra 4 pixels are the ones paint uses for ticks before the thumb, which start at
  // thumb.top - 4 (or thumb.left - 4).
  int before = 2 + (!(st & TBS_NOTICKS) && (st & (TBS_TOP | TBS_BOTH)) ? 4 : 0);
  // at most 20 across, so that the ticks after it stay inside
  if (vertical(h)) {
    int right = std::min<int>(rc.right - 2, rc.left + before + 20);
    return RECT{rc.left + before, at - kThumb / 2, right, at + kThumb / 2 + 1};
  }
  int bottom = std::min<int>(rc.bottom - 2, rc.top + before + 20);
  return RECT{at - kThumb / 2, rc.top + before, at + kThumb / 2 + 1, bottom};
}

// The thumb points toward its ticks: a rectangle that ends in a point half its width
// long, edged as a raised button (light and highlight above and to the left, shadows
// below and to the right). point > 0 points down (or right), < 0 up (or left); with
// ticks on both sides the thumb is a plain raised rectangle.
void drawThumb(HDC dc, const RECT &r, bool vert, int point) {
  if (!point) {
    RECT face = r;
    DrawEdge(dc, &face, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    return;
  }
  int across = vert ? r.bottom - r.top : r.right - r.left;
  int tip = across / 2;
  // Each row into the point loses one pixel on both sides. A thumb 11 across has a tip of 5, so
  // its last row keeps the single middle pixel.
  auto inside = [&](int x, int y) {
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
    int along = vert ? x : y, first = vert ? r.left : r.top, last = (vert ? r.right : r.bottom) - 1;
    int side = vert ? y : x, low = vert ? r.top : r.left, high = (vert ? r.bottom : r.right) - 1;
    int into = point > 0 ? along - (last - tip) : (first + tip) - along; // rows into the point
    return into <= 0 || (side >= low + into && side <= high - into);
  };
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!inside(x, y)) continue;
      // The first match wins: neighbours one pixel away pick out the outer edge, those two away
      // the inner one. The left side is tested first, so a corner open to the left and below is
      // light.
      int c = COLOR_3DFACE;
      if (!inside(x - 1, y)) c = COLOR_3DLIGHT;
      else if (!inside(x + 1, y) || !inside(x, y + 1)) c = COLOR_3DDKSHADOW;
      else if (!inside(x, y - 1)) c = COLOR_3DLIGHT;
      else if (!inside(x - 2, y)) c = COLOR_3DHILIGHT;
      else if (!inside(x + 2, y) || !inside(x, y + 2)) c = COLOR_3DSHADOW;
      else if (!inside(x, y - 2)) c = COLOR_3DHILIGHT;
      SetPixelV(dc, x, y, GetSysColor(c));
    }
}

void paint(HWND h, Trackbar *t, HDC dc) {
  RECT rc = clientOf(h);
  // The parent chooses the background as it does for a static control, so the trackbar blends into
  // it; without a brush the button face colour is used.
  HBRUSH bg = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(h), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  FillRect(dc, &rc, bg ? bg : GetSysColorBrush(COLOR_3DFACE));
  RECT thumb = thumbRect(h, t);
  bool v = vertical(h);
  int mid = v ? (thumb.left + thumb.right) / 2 : (thumb.top + thumb.bottom) / 2;
  RECT channel = v ? RECT{mid - 2, kMargin, mid + 2, int(rc.bottom) - kMargin}
                   : RECT{kMargin, mid - 2, int(rc.right) - kMargin, mid + 2};
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
  if (!(styleOf(h) & TBS_NOTICKS)) {
    // A copy, so that the two ends and the automatic ticks are drawn without joining the stored
    // ones. Ticks that coincide just paint the same pixels again.
    std::vector<int> at = t->ticks;
    at.push_back(t->min);
    at.push_back(t->max);
    if ((styleOf(h) & TBS_AUTOTICKS) && t->freq > 0)
      for (int p = t->min; p <= t->max; p += t->freq) at.push_back(p);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    // Ticks go below (or right) unless TBS_TOP is set; TBS_BOTH overrides it and draws both sides.
    bool topSide = styleOf(h) & (TBS_TOP | TBS_BOTH), bottomSide = !(styleOf(h) & TBS_TOP) || (styleOf(h) & TBS_BOTH);
    for (int p : at) {
      int o = offsetOf(h, t, p);
      if (bottomSide) {
        RECT tk = v ? RECT{thumb.right + 1, o, thumb.right + 4, o + 1} : RECT{o, thumb.bottom + 1, o + 1, thumb.bottom + 4};
        FillRect(dc, &tk, ink);
      }
      if (topSide) {
        RECT tk = v ? RECT{thumb.left - 4, o, thumb.left - 1, o + 1} : RECT{o, thumb.top - 4, o + 1, thumb.top - 1};
        FillRect(dc, &tk, ink);
      }
    }
  }
  DWORD st = styleOf(h);
  int point = (st & TBS_BOTH) ? 0 : (st & TBS_TOP) ? -1 : 1;
  drawThumb(dc, thumb, v, point);
  if (t->focused) {
    RECT f = rc;
    DrawFocusRect(dc, &f);
  }
}
} // namespace

LRESULT trackbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Trackbar *t = lifecycle<Trackbar>(h, m);
  if (!t) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case TBM_GETPOS: return t->pos;
  case TBM_SETPOS:
    t->pos = std::clamp(int(lp), t->min, t->max);
    if (wp) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case TBM_GETRANGEMIN: return t->min;
  case TBM_GETRANGEMAX: return t->max;
  case TBM_SETRANGE:
    // Both ends are signed 16-bit halves, so negative limits work; wider ones need TBM_SETRANGEMIN
    // and TBM_SETRANGEMAX.
    t->min = short(LOWORD(lp));
    t->max = short(HIWORD(lp));
    t->pos = std::clamp(t->pos, t->min, t->max);
    if (wp) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case TBM_SETRANGEMIN: t->min = int(lp); t->pos = std::max(t->pos, t->min); if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
  case TBM_SETRANGEMAX: t->max = int(lp); t->pos = std::min(t->pos, t->max); if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
  case TBM_SETTIC:
    if (int(lp) < t->min || int(lp) > t->max) return FALSE;
    t->ticks.push_back(int(lp));
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TBM_CLEARTICS: t->ticks.clear(); if (wp) InvalidateRect(h, nullptr, TRUE); return 0;
  // Kept at 1 or more, as TBM_GETNUMTICS divides by it and paint steps by it.
  case TBM_SETTICFREQ: t->freq = std::max(1, int(wp)); InvalidateRect(h, nullptr, TRUE); return 0;
  case TBM_GETNUMTICS: {
    if (styleOf(h) & TBS_NOTICKS) return 0;
    int n = 2 + int(t->ticks.size());
    // Range 0 to 100 with a frequency of 10 gives 100 / 10 + 1 = 11, both ends included.
    if (styleOf(h) & TBS_AUTOTICKS) n = std::max(n, (t->max - t->min) / t->freq + 1);
    return n;
  }
  case TBM_SETPAGESIZE: { int old = t->page; t->page = int(lp); return old; }
  case TBM_GETPAGESIZE: return t->page;
  case TBM_SETLINESIZE: { int old = t->line; t->line = int(lp); return old; }
  case TBM_GETLINESIZE: return t->line;
  // Without this a dialog would use the arrow keys to move the focus between its controls.
  case WM_GETDLGCODE: return DLGC_WANTARROWS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    t->focused = m == WM_SETFOCUS;
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_KEYDOWN: return keyDown(h, t, wp);
  case WM_LBUTTONDOWN: {
    if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
    RECT thumb = thumbRect(h, t);
    POINT p{xOf(lp), yOf(lp)};
    if (PtInRect(&thumb, p)) {
      t->dragging = true;
      // Capture keeps the moves and the button release coming when the pointer leaves the control.
      SetCapture(h);
      return 0;
    }
    // a click beside the thumb moves it a page that way
    int at = vertical(h) ? p.y : p.x, thumbAt = offsetOf(h, t, t->pos);
    if (at < thumbAt) moveTo(h, t, t->pos - t->page, TB_PAGEUP);
    else moveTo(h, t, t->pos + t->page, TB_PAGEDOWN);
    report(h, TB_ENDTRACK);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (t->dragging) {
      int p = posAt(h, t, vertical(h) ? yOf(lp) : xOf(lp));
      // Moves that stay within the same position are not reported.
      if (p != t->pos) moveTo(h, t, p, TB_THUMBTRACK);
    }
    return 0;
  case WM_LBUTTONUP:
    if (t->dragging) {
      t->dragging = false;
      ReleaseCapture();
      report(h, TB_THUMBPOSITION, t->pos);
      report(h, TB_ENDTRACK);
    }
    return 0;
  // Also ends a drag when another window takes the capture; then no closing reports are sent.
  case WM_CAPTURECHANGED: t->dragging = false; return 0;
  // paint fills the whole client area, so erasing first would only add flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, t, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}
} // namespace cc
