// Scroll bars: the "ScrollBar" control and the window scroll bars of WS_HSCROLL and
// WS_VSCROLL share one geometry, one look and one tracking loop (arrows, page clicks,
// thumb tracking, auto-repeat on the layer's clock).
#include "ctl_internal.h"

#include <algorithm>

namespace ctl {
namespace {

// Draws scroll bars and runs the mouse and keys on them, for a window's own bars and for the
// control alike. geometry() turns a bar rectangle and a SCROLLINFO into arrows, track and thumb,
// and both drawing and hit testing start from it, so the two agree. trackScrollBar() runs its own
// message loop from press to release, keeps the press in the thread's t_pressed for
// drawScrollBar() to read, and reports to the target by scroll messages. It never stores a
// position itself: the owner has to answer by setting one. The control's numbers live in a Bar,
// from WM_NCCREATE to WM_NCDESTROY.
constexpr UINT_PTR kRepeatTimer = 0xFFF0;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;
constexpr int kMinThumb = 8;

// The rectangles use the coordinates of the bar passed in: screen coordinates while tracking,
// those of the DC while drawing. The thumb rectangle stays empty unless hasThumb is set.
struct Geometry {
  RECT bar{}, first{}, second{}, thumb{};
  bool vertical = true;
  bool hasThumb = false;
  int trackStart = 0, trackLength = 0, thumbLength = 0;
};

int lengthOf(const RECT &r, bool vertical) { return vertical ? r.bottom - r.top : r.right - r.left; }

// Where the thumb starts for a position, relative to the track.
int thumbOffset(const SCROLLINFO &si, int pos, int track, int thumb) {
  // The last page stays in view, so a range of 0..99 with a page of 10 has span 90 and ends at
  // position 90. With a track of 166 and a thumb of 16, position 45 starts 45 * 150 / 90 = 75
  // pixels in. The product is taken in 64 bits because a large range times the pixels can exceed
  // an int.
  int span = si.nMax - si.nMin + 1 - std::max<int>(int(si.nPage), 1);
  if (span <= 0 || track <= thumb) return 0;
  return int((long long)(pos - si.nMin) * (track - thumb) / span);
}

// pos is separate from si.nPos so that a drag can place the thumb where the pointer has it before
// the owner has stored that position.
Geometry geometry(const RECT &bar, bool vertical, const SCROLLINFO &si, bool enabled, int pos) {
  Geometry g;
  g.bar = bar;
  g.vertical = vertical;
  int len = lengthOf(bar, vertical);
  // On a short bar the arrows share the length and leave no track: 20 pixels with 17-pixel arrows
  // gives two arrows of 10.
  int arrow = std::min(vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL), len / 2);
  g.first = g.second = bar;
  if (vertical) {
    g.first.bottom = bar.top + arrow;
    g.second.top = bar.bottom - arrow;
  } else {
    g.first.right = bar.left + arrow;
    g.second.left = bar.right - arrow;
  }
  g.trackStart = (vertical ? bar.top : bar.left) + arrow;
  g.trackLength = len - 2 * arrow;
  int range = si.nMax - si.nMin + 1;
  // A track of 166 with a page of 10 in a range of 100 gives a thumb of 16; a page of 2 would give
  // 3 and is raised to kMinThumb. Without a page the thumb is as long as an arrow.
  g.thumbLength = si.nPage ? std::max(kMinThumb, int((long long)g.trackLength * int(si.nPage) / std::max(range, 1)))
                           : arrow;
  // A page that covers the range, such as 10 over 0..9, leaves nothing to scroll and so no thumb.
  // A track shorter than the thumb has none either.
  g.hasThumb = enabled && range > std::max<int>(int(si.nPage), 1) - 1 && si.nMax > si.nMin &&
               g.trackLength >= g.thumbLength && (!si.nPage || int(si.nPage) < range);
  if (g.hasThumb) {
    int start = g.trackStart + thumbOffset(si, pos, g.trackLength, g.thumbLength);
    g.thumb = bar;
    if (vertical) {
      g.thumb.top = start;
      g.thumb.bottom = start + g.thumbLength;
    } else {
      g.thumb.left = start;
      g.thumb.right = start + g.thumbLength;
    }
  }
  return g;
}

// The part under a point: SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN or -1.
int hitPart(const Geometry &g, POINT p) {
  if (!PtInRect(&g.bar, p)) return -1;
  if (PtInRect(&g.first, p)) return SB_LINEUP;
  if (PtInRect(&g.second, p)) return SB_LINEDOWN;
  if (!g.hasThumb) return -1;
  if (PtInRect(&g.thumb, p)) return SB_THUMBTRACK;
  int at = g.vertical ? p.y : p.x, thumbStart = g.vertical ? g.thumb.top : g.thumb.left;
  return at < thumbStart ? SB_PAGEUP : SB_PAGEDOWN;
}

// The inverse of thumbOffset(), rounded to the nearest position by adding room / 2. With room 150
// and span 90, a thumb 76 pixels into the track gives (76 * 90 + 75) / 150 = 46. A thumb dragged
// past either end is held at that end.
int positionFor(const SCROLLINFO &si, const Geometry &g, int thumbStart) {
  int span = si.nMax - si.nMin + 1 - std::max<int>(int(si.nPage), 1);
  int room = g.trackLength - g.thumbLength;
  if (room <= 0 || span <= 0) return si.nMin;
  int off = std::clamp(thumbStart - g.trackStart, 0, room);
  return si.nMin + int(((long long)off * span + room / 2) / room);
}

// The bar being tracked: a window bar (SB_HORZ, SB_VERT) or a control (SB_CTL).
struct Tracked {
  HWND hwnd;      // the window that has the bar
  int which;      // SB_HORZ, SB_VERT or SB_CTL
  HWND target;    // who gets WM_HSCROLL / WM_VSCROLL
  bool vertical;
  RECT barScreen; // the bar in screen coordinates
};

// Read afresh during tracking, since the owner may change range, page or position while it handles
// a scroll message.
SCROLLINFO infoOf(const Tracked &t) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(t.hwnd, t.which, &si);
  return si;
}

// The position travels in 16 bits, so 70000 arrives as 4464; during a drag the control gives the
// whole value as nTrackPos through SBM_GETSCROLLINFO. lParam names the control, and is 0 for a
// window's own bar.
void sendScroll(const Tracked &t, int code, int pos = 0) {
  UINT msg = t.vertical ? WM_VSCROLL : WM_HSCROLL;
  LPARAM from = t.which == SB_CTL ? reinterpret_cast<LPARAM>(t.hwnd) : 0;
  SendMessageW(t.target, msg, MAKEWPARAM(WORD(code), WORD(pos)), from);
}

// A window bar lies outside the client area, so it needs RDW_FRAME to be drawn again.
void repaintBar(const Tracked &t) {
  if (t.which == SB_CTL) InvalidateRect(t.hwnd, nullptr, FALSE);
  else RedrawWindow(t.hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

} // namespace

// Pressed part and tracking position of the bar being tracked, for drawing it.
namespace {
// hwnd and which together name the bar, as one window can have two. part stays the pressed part
// until release, while over tells whether the pointer is still on it.
struct Pressed {
  HWND hwnd = nullptr;
  int which = -1;
  int part = -1;
  bool over = false;
  int trackPos = 0;
  bool tracking = false;
};
thread_local Pressed t_pressed;
} // namespace

// The classic track: a checkerboard of highlight and face, so that the face-coloured thumb
// stands out from it.
static void fillTrack(HDC dc, const RECT &track) {
  // In a monochrome pattern brush the 0 bits take the DC's text colour and the 1 bits its
  // background colour, which is why both are set before the fill and put back after it.
  static const WORD checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}; // rows of 16 bits
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, checker);
  HBRUSH brush = CreatePatternBrush(bits);
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_3DFACE));
  COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
  FillRect(dc, &track, brush);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  DeleteObject(brush);
  DeleteObject(bits);
}

void drawScrollBar(HDC dc, HWND owner, int which, const RECT &bar, bool vertical, const SCROLLINFO &si, bool enabled) {
  bool mine = t_pressed.hwnd == owner && t_pressed.which == which;
  int pressed = mine && t_pressed.over ? t_pressed.part : -1;
  // During a thumb drag the thumb follows the tracked position, so it moves even when the owner
  // waits for the release before it stores a new one.
  int pos = mine && t_pressed.tracking ? t_pressed.trackPos : si.nPos;
  Geometry g = geometry(bar, vertical, si, enabled, pos);
  UINT inactive = enabled ? 0 : DFCS_INACTIVE;
  DrawFrameControl(dc, &g.first, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive | (pressed == SB_LINEUP ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(dc, &g.second, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive |
                       (pressed == SB_LINEDOWN ? DFCS_PUSHED | DFCS_FLAT : 0));
  RECT track = bar;
  if (vertical) {
    track.top = g.first.bottom;
    track.bottom = g.second.top;
  } else {
    track.left = g.first.right;
    track.right = g.second.left;
  }
  fillTrack(dc, track);
  if (!g.hasThumb) return;
  // A held page click darkens the stretch of track between the thumb and the arrow on the pressed
  // side.
  if (pressed == SB_PAGEUP || pressed == SB_PAGEDOWN) {
    RECT page = track;
    if (pressed == SB_PAGEUP) (vertical ? page.bottom : page.right) = vertical ? g.thumb.top : g.thumb.left;
    else (vertical ? page.top : page.left) = vertical ? g.thumb.bottom : g.thumb.right;
    FillRect(dc, &page, GetSysColorBrush(COLOR_3DDKSHADOW));
  }
  RECT thumb = g.thumb;
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// Runs the mouse on a bar from a press at pt (screen) until the button is released.
void trackScrollBar(HWND hwnd, int which, HWND target, bool vertical, const RECT &barScreen, POINT pt) {
  Tracked t{hwnd, which, target, vertical, barScreen};
  SCROLLINFO si = infoOf(t);
  bool enabled = IsWindowEnabled(hwnd);
  Geometry g = geometry(barScreen, vertical, si, enabled, si.nPos);
  int part = hitPart(g, pt);
  // A press on a disabled bar, or on a track without a thumb, ends here: no message is sent, not
  // even SB_ENDSCROLL.
  if (part < 0 || !enabled) return;
  // The pointer's distance into the thumb, kept for the whole drag so that the thumb does not jump
  // to the pointer. It means nothing for the other parts.
  int grab = (vertical ? pt.y - g.thumb.top : pt.x - g.thumb.left);
  // Set before repaintBar() and the first scroll message, so that whatever draws the bar from here
  // on shows it pressed.
  t_pressed = Pressed{hwnd, which, part, true, si.nPos, part == SB_THUMBTRACK};
  SetCapture(hwnd);
  repaintBar(t);
  if (part != SB_THUMBTRACK) {
    // the repeat counts from the press, however long the owner takes over the first code
    SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
    sendScroll(t, part);
  }
  int trackPos = si.nPos;
  MSG m;
  // The loop also ends when the capture goes elsewhere, for example because the owner opened a
  // dialog from its scroll handler.
  while (GetCapture() == hwnd) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit message was taken by this inner loop, so it is posted again for the outer one;
      // the clean-up below still runs.
      PostQuitMessage(int(m.wParam));
      break;
    }
    // input queued before the capture was taken may name other windows or the frame:
    // the pointer's screen position is what counts
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      POINT p = m.pt;
      si = infoOf(t);
      if (part == SB_THUMBTRACK) {
        Geometry now = geometry(barScreen, vertical, si, true, trackPos);
        int pos = positionFor(si, now, (vertical ? p.y : p.x) - grab);
        // A pointer move that stays within the same position sends nothing.
        if (pos != trackPos) {
          trackPos = t_pressed.trackPos = pos;
          sendScroll(t, SB_THUMBTRACK, pos);
          repaintBar(t);
        }
      } else {
        bool over = hitPart(geometry(barScreen, vertical, si, true, si.nPos), p) == part;
        if (over != t_pressed.over) {
          t_pressed.over = over;
          repaintBar(t);
        }
      }
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == kRepeatTimer) {
      POINT p;
      GetCursorPos(&p);
      // Read before the hit test, so the test sees where the thumb went after the previous code.
      // Setting the timer again under the same id replaces the first long delay: codes go out at
      // about 0, 400, 500 and 600 ms.
      si = infoOf(t);
      // a page click repeats until the thumb reaches the pointer
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      if (hitPart(geometry(barScreen, vertical, si, true, si.nPos), p) == part) sendScroll(t, part);
      continue;
    }
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue; // the mouse owns the bar meanwhile
    // Other messages, paints among them, are still dispatched, so the owner keeps working while
    // the button is down.
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  KillTimer(hwnd, kRepeatTimer);
  // If another window took the capture, it is left alone.
  if (GetCapture() == hwnd) ReleaseCapture();
  // Cleared before the closing messages, so that a redraw they cause shows the owner's stored
  // position and no pressed part.
  t_pressed = Pressed{};
  if (part == SB_THUMBTRACK) sendScroll(t, SB_THUMBPOSITION, trackPos);
  sendScroll(t, SB_ENDSCROLL);
  repaintBar(t);
}

namespace {

struct Bar {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  bool focused = false;
};

bool vertical(HWND h) { return GetWindowLongW(h, GWL_STYLE) & SBS_VERT; }

// The order matters: the range is put right first, the page is cut to it, and the position is
// limited by both. For 0..99 with a page of 10 the highest position is 99 - 9 = 90; with a page of
// 0 it is 99.
void clampInfo(SCROLLINFO &si) {
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  UINT range = UINT(si.nMax - si.nMin + 1);
  if (si.nPage > range) si.nPage = range;
  int maxPos = si.nMax - std::max(int(si.nPage) - 1, 0);
  si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, maxPos));
}

LRESULT setInfo(HWND h, Bar *b, const SCROLLINFO *si, bool redraw) {
  if (!si) return b->info.nPos;
  if (si->fMask & SIF_RANGE) {
    b->info.nMin = si->nMin;
    b->info.nMax = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b->info.nPage = si->nPage;
  if (si->fMask & SIF_POS) b->info.nPos = si->nPos;
  clampInfo(b->info);
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return b->info.nPos;
}

// Arrow keys across the bar's direction are ignored; page, Home and End work for both directions.
// The parent gets the code and then SB_ENDSCROLL, and the bar moves only if the parent sets a
// position.
LRESULT keyDown(HWND h, WPARAM vk) {
  bool v = vertical(h);
  int code = -1;
  switch (vk) {
  case VK_UP: code = v ? SB_LINEUP : -1; break;
  case VK_LEFT: code = v ? -1 : SB_LINELEFT; break;
  case VK_DOWN: code = v ? SB_LINEDOWN : -1; break;
  case VK_RIGHT: code = v ? -1 : SB_LINERIGHT; break;
  case VK_PRIOR: code = SB_PAGEUP; break;
  case VK_NEXT: code = SB_PAGEDOWN; break;
  case VK_HOME: code = SB_TOP; break;
  case VK_END: code = SB_BOTTOM; break;
  default: break;
  }
  if (code < 0) return 0;
  UINT msg = v ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(GetParent(h), msg, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(h));
  SendMessageW(GetParent(h), msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
  return 0;
}

LRESULT barMessages(HWND h, Bar *b, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case SBM_SETSCROLLINFO: return setInfo(h, b, reinterpret_cast<const SCROLLINFO *>(lp), wp != 0);
  case SBM_GETSCROLLINFO: {
    auto *si = reinterpret_cast<SCROLLINFO *>(lp);
    if (!si) return FALSE;
    if (si->fMask & SIF_RANGE) {
      si->nMin = b->info.nMin;
      si->nMax = b->info.nMax;
    }
    if (si->fMask & SIF_PAGE) si->nPage = b->info.nPage;
    if (si->fMask & SIF_POS) si->nPos = b->info.nPos;
    // Outside tracking there is no separate track position, so the stored one is given.
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = t_pressed.hwnd == h ? t_pressed.trackPos : b->info.nPos;
    return TRUE;
  }
  case SBM_SETPOS: {
    // Kept before setInfo() changes it: this message answers the former position, unlike
    // SBM_SETSCROLLINFO, which answers the new one.
    int old = b->info.nPos;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, int(wp), 0};
    setInfo(h, b, &si, lp != 0);
    return old;
  }
  case SBM_GETPOS: return b->info.nPos;
  case SBM_SETRANGE:
  case SBM_SETRANGEREDRAW: {
    int old = b->info.nPos;
    SCROLLINFO si{sizeof si, SIF_RANGE, int(wp), int(lp), 0, 0, 0};
    setInfo(h, b, &si, m == SBM_SETRANGEREDRAW);
    return old;
  }
  case SBM_GETRANGE:
    if (wp) *reinterpret_cast<LPINT>(wp) = b->info.nMin;
    if (lp) *reinterpret_cast<LPINT>(lp) = b->info.nMax;
    return 0;
  case SBM_ENABLE_ARROWS:
    // The arrows are not disabled one by one: any value but ESB_DISABLE_BOTH enables the whole
    // control.
    EnableWindow(h, wp != ESB_DISABLE_BOTH);
    return TRUE;
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

} // namespace

LRESULT scrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Bar *b = stateOf<Bar>(h);
  if (!b) {
    // Messages that come before WM_NCCREATE, or after WM_NCDESTROY has cleared the state, find no
    // Bar and get the default handling.
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    setState(h, b = new Bar);
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
  case WM_NCDESTROY:
    setState<Bar>(h, nullptr);
    delete b;
    return DefWindowProcW(h, m, wp, lp);
  // Keeps a dialog from using the arrow keys to move the focus, so that they reach keyDown().
  case WM_GETDLGCODE: return DLGC_WANTARROWS;
  // The arrows and the track cover the whole client area, so erasing first would only flicker.
  case WM_ERASEBKGND: return 1;
  case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    drawScrollBar(dc, h, SB_CTL, rc, vertical(h), b->info, IsWindowEnabled(h));
    if (b->focused && b->info.nMax > b->info.nMin) {
      // a focused bar shows it by its thumb's caption-coloured face
      Geometry g = geometry(rc, vertical(h), b->info, true, b->info.nPos);
      if (g.hasThumb) {
        RECT f = g.thumb;
        InflateRect(&f, -2, -2);
        DrawFocusRect(dc, &f);
      }
    }
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    b->focused = m == WM_SETFOCUS;
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  case WM_LBUTTONDOWN:
  // A double click counts as another press, so quick clicks on an arrow each scroll.
  case WM_LBUTTONDBLCLK: {
    if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
    RECT rc;
    GetClientRect(h, &rc);
    // Tracking compares with the pointer's screen position, so the bar goes over in screen
    // coordinates; the RECT is mapped as its two corner points.
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT *>(&rc), 2);
    POINT p{xOf(lp), yOf(lp)};
    ClientToScreen(h, &p);
    // Returns after the mouse is released. The parent's handlers run meanwhile and may destroy the
    // bar, so b must not be used after this call.
    trackScrollBar(h, SB_CTL, GetParent(h), vertical(h), rc, p);
    return 0;
  }
  case WM_KEYDOWN: return keyDown(h, wp);
  default: return barMessages(h, b, m, wp, lp);
  }
}

} // namespace ctl
