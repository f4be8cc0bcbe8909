// What a window does with a message its procedure leaves to the default: the classic
// non-client area (size, hit test, painting, caption and frame dragging), text, erasing,
// activation defaults and the keyboard menu keys.
#include "wm_internal.h"
#include "ctl_internal.h"

#include "win32_error.h"
#include "win32_system.h"

#include <algorithm>

namespace wm {
// Two exported entry points feed one switch, which differs for them only in how text is read,
// copied and measured. A frame press travels as a chain of messages: the hit test names a spot,
// the button message turns it into a system command, and that command runs a drag loop or changes
// the window, so a window procedure can step in at each link. Hit testing and painting take their
// geometry from the same helpers, so a box is hit where it is drawn. Caption boxes instead wait
// for the release, with the press kept in thread-local state.
bool altWasAlone();
namespace {
// The hit-test code of the handheld's "ok" caption box (WS_EX_CAPTIONOKBTN).
constexpr int HTOKBUTTON = 22;
// The right and bottom edges lie outside, so of two boxes that share an edge, such as min and max,
// just one contains a given point.
bool inRect(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The borders hold a thickness per side, not coordinates. The caption height counts one separator
// row at its bottom, and zero is taken as no caption.
struct Frame {
  RECT borders;
  int caption;
  bool thick;
  int buttonW, buttonH;
};

// Reads the styles straight from the window, so the callers here hold lock() around it.
Frame frameOf(const Wnd *w) {
  Frame f{};
  ncMetrics(w->style, w->exStyle, f.borders, f.caption, f.thick);
  bool tool = w->exStyle & WS_EX_TOOLWINDOW;
  // The boxes are smaller than the system metric to leave air around them: a metric of 18 by 18
  // gives a box of 16 by 14.
  f.buttonW = (tool ? GetSystemMetrics(SM_CXSMSIZE) : GetSystemMetrics(SM_CXSIZE)) - 2;
  f.buttonH = (tool ? GetSystemMetrics(SM_CYSMSIZE) : GetSystemMetrics(SM_CYSIZE)) - 4;
  return f;
}

// The caption's buttons, right to left, in window coordinates.
struct Buttons {
  // A rectangle means something only while its flag is set; without it the rectangle stays empty
  // at the origin.
  RECT close{}, max{}, min{}, ok{};
  bool hasClose = false, hasMax = false, hasMin = false, hasOk = false;
};

// The handheld's "ok" box: at the caption's right end, left of a close box, a little wider
// than the other boxes for its two letters.
void placeOk(Buttons &b, const Frame &f, int top, int right) {
  // The close box must be settled before this call, since its left edge decides where this one
  // ends. With a 16 wide button and right at 198, the box spans 178 to 198; beside a close box
  // starting at 182 it spans 160 to 180.
  b.hasOk = true;
  int edge = b.hasClose ? b.close.left - 2 : right;
  b.ok = RECT{edge - f.buttonW - 4, top, edge, top + f.buttonH};
}

// The width is that of the whole window and the results count from its top left corner, so a
// screen point must have the window's origin subtracted first. For width 204, a right border of 4
// and 16 wide buttons, close spans 182 to 198, max 164 to 180 and min 148 to 164.
Buttons buttonsOf(const Wnd *w, const Frame &f, int width) {
  Buttons b;
  // Centres the boxes in the caption without its separator row: top border 4, caption 19 and box
  // height 14 give 4 + (19 - 1 - 14) / 2 = 6.
  int top = f.borders.top + (f.caption - 1 - f.buttonH) / 2;
  int right = width - f.borders.right - 2;
  const bool ok = f.caption && (w->exStyle & WS_EX_CAPTIONOKBTN);
  // Without a system menu there is no close, max or min box, but the ok box can still stand alone
  // at the right end.
  if (!f.caption || !(w->style & WS_SYSMENU)) {
    if (ok) placeOk(b, f, top, right);
    return b;
  }
  b.hasClose = true;
  b.close = RECT{right - f.buttonW, top, right, top + f.buttonH};
  bool tool = w->exStyle & WS_EX_TOOLWINDOW;
  // Either style brings both boxes, so the layout has no variant with one of them; painting and
  // the button messages look at the style again to tell which one works.
  if (!tool && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
    b.hasMax = b.hasMin = true;
    b.max = RECT{b.close.left - 2 - f.buttonW, top, b.close.left - 2, top + f.buttonH};
    b.min = RECT{b.max.left - f.buttonW, top, b.max.left, top + f.buttonH};
  }
  if (ok) {
    placeOk(b, f, top, right);
    // placeOk knows only about the close box and has put ok where max is. This slides it to end 2
    // pixels left of min: from 160..180 to 126..146 when min starts at 148.
    if (b.hasMin) OffsetRect(&b.ok, b.min.left - 2 - b.ok.right, 0);
  }
  return b;
}

HFONT captionFont(bool tool);

void drawOk(HDC dc, const RECT &box) {
  RECT r = box;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
  HGDIOBJ old = SelectObject(dc, captionFont(true));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(u"ok"), 2, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old);
}

// A small icon wins over a big one, and at equal size the window's own wins over its class's. The
// result can be null, and the caption is then painted without an icon.
HICON smallIconOf(const Wnd *w) {
  if (w->iconSmall) return w->iconSmall;
  if (w->cls && w->cls->iconSm) return w->cls->iconSm;
  if (w->iconBig) return w->iconBig;
  return w->cls ? w->cls->icon : nullptr;
}

// Each font is created on first use and kept from then on, so callers select it and put the old
// one back but must not delete it.
HFONT captionFont(bool tool) {
  static HFONT normal = nullptr, small = nullptr;
  HFONT &f = tool ? small : normal;
  if (!f) f = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  return f;
}
} // namespace

// Takes a screen point. The order of the tests decides overlaps: client first, then the sizing
// border, the caption with its boxes, and the scroll bars; what is left is plain border.
LRESULT defNcHitTest(Wnd *w, POINT pt) {
  RECT sr, sc;
  Frame f;
  {
    // The rectangles and the frame are taken under one lock so that they describe the same moment.
    Guard g(lock());
    sr = screenRect(w);
    sc = screenClient(w);
    f = frameOf(w);
  }
  if (!inRect(sr, pt)) return HTNOWHERE;
  if (inRect(sc, pt)) return HTCLIENT;
  POINT p{pt.x - sr.left, pt.y - sr.top};
  int width = sr.right - sr.left, height = sr.bottom - sr.top;
  int b = f.borders.left;
  if (f.thick) {
    // A corner reaches further along the edge than the frame is thick, which makes it easier to
    // grab. With a frame of 4 and a corner of 18, the point (10, 2) is top-left while (50, 2) is
    // top.
    int frame = GetSystemMetrics(SM_CXFRAME), corner = GetSystemMetrics(SM_CXSIZE);
    bool left = p.x < frame, right = p.x >= width - frame, top = p.y < frame, bottom = p.y >= height - frame;
    if (left || right || top || bottom) {
      bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
      bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      if (top) return HTTOP;
      return HTBOTTOM;
    }
  }
  if (f.caption && p.y >= f.borders.top && p.y < f.borders.top + f.caption && p.x >= b && p.x < width - b) {
    Buttons bt = buttonsOf(w, f, width);
    // The boxes lie inside the caption, so they must be tried before the icon and the caption
    // itself.
    if (bt.hasOk && inRect(bt.ok, p)) return HTOKBUTTON;
    if (bt.hasClose && inRect(bt.close, p)) return HTCLOSE;
    if (bt.hasMax && inRect(bt.max, p)) return HTMAXBUTTON;
    if (bt.hasMin && inRect(bt.min, p)) return HTMINBUTTON;
    if ((w->style & WS_SYSMENU) && !(w->exStyle & WS_EX_TOOLWINDOW) && p.x < b + 2 + GetSystemMetrics(SM_CXSMICON))
      return HTSYSMENU;
    return HTCAPTION;
  }
  // the window scroll bars sit between the frame and the client area
  bool vbar = w->style & WS_VSCROLL, hbar = w->style & WS_HSCROLL;
  // The bars lie just outside the client rectangle because WM_NCCALCSIZE took their thickness off
  // it.
  if (vbar && pt.x >= sc.right && pt.x < sc.right + GetSystemMetrics(SM_CXVSCROLL)) {
    if (pt.y >= sc.top && pt.y < sc.bottom) return HTVSCROLL;
    // The square where both bars meet resizes only a window with a sizing frame; otherwise it is
    // dead space.
    if (hbar && pt.y >= sc.bottom && pt.y < sc.bottom + GetSystemMetrics(SM_CYHSCROLL))
      return f.thick ? HTGROWBOX : HTNOWHERE;
  }
  if (hbar && pt.y >= sc.bottom && pt.y < sc.bottom + GetSystemMetrics(SM_CYHSCROLL) && pt.x >= sc.left &&
      pt.x < sc.right)
    return HTHSCROLL;
  // Reached for leftovers such as a thin border or a sunken edge; WM_NCLBUTTONDOWN does nothing
  // with this code.
  return HTBORDER;
}

// The mouse on a window scroll bar, pressed at pt (screen coordinates).
void trackWindowBar(HWND hwnd, bool vertical, POINT pt) {
  RECT bar;
  {
    // The window is looked up and measured under the lock, which ends before tracking starts so
    // that it is not held for the whole drag.
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (!w) return;
    RECT sc = screenClient(w);
    bar = vertical ? RECT{sc.right, sc.top, sc.right + GetSystemMetrics(SM_CXVSCROLL), sc.bottom}
                   : RECT{sc.left, sc.bottom, sc.right, sc.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    ScrollBar &b = vertical ? w->vscroll : w->hscroll;
    // A bar with only one direction disabled still tracks; one that is idle or disabled both ways
    // ignores the press.
    if (b.idle || b.disabled == ESB_DISABLE_BOTH) return;
  }
  ctl::trackScrollBar(hwnd, vertical ? SB_VERT : SB_HORZ, hwnd, vertical, bar, pt);
}

// Paints from the outside in: r starts as the whole window and shrinks past the frame, the caption
// and the edges as they are drawn.
void defNcPaint(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w) return;
  Frame f;
  RECT wr, cl;
  bool active;
  HICON icon;
  u16 text;
  Buttons bt;
  DWORD style, exStyle;
  SCROLLINFO vinfo, hinfo;
  bool venabled, henabled;
  {
    // Everything the painting needs is copied here, so the drawing calls below run without the
    // lock.
    Guard g(lock());
    f = frameOf(w);
    RECT sr = screenRect(w), sc = screenClient(w);
    wr = RECT{0, 0, sr.right - sr.left, sr.bottom - sr.top};
    // Shifted to the window's corner, which is the origin of the DC from GetWindowDC.
    cl = RECT{sc.left - sr.left, sc.top - sr.top, sc.right - sr.left, sc.bottom - sr.top};
    active = w->active;
    icon = smallIconOf(w);
    text = w->text;
    bt = buttonsOf(w, f, wr.right);
    style = w->style;
    exStyle = w->exStyle;
    vinfo = w->vscroll.info;
    hinfo = w->hscroll.info;
    bool on = !(style & WS_DISABLED);
    venabled = on && !w->vscroll.idle && w->vscroll.disabled != ESB_DISABLE_BOTH;
    henabled = on && !w->hscroll.idle && w->hscroll.disabled != ESB_DISABLE_BOTH;
  }
  // Client and window coincide, so there is no frame to paint.
  if (EqualRect(&wr, &cl)) return;
  HDC dc = GetWindowDC(hwnd);
  RECT r = wr;
  // The widest frame wins. WS_CAPTION contains WS_DLGFRAME, so a captioned window without a sizing
  // frame gets the dialog frame.
  int outer = f.thick ? GetSystemMetrics(SM_CXFRAME)
                      : ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME)) ? GetSystemMetrics(SM_CXDLGFRAME)
                      : (style & WS_BORDER) ? 1 : 0;
  if (outer >= 2) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    HBRUSH ring = GetSysColorBrush(f.thick ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : COLOR_3DFACE);
    // The raised edge has used up two pixels and BF_ADJUST has moved r inside them; the rings fill
    // the rest, two of them for a frame of 4.
    for (int i = 2; i < outer; ++i) {
      FrameRect(dc, &r, ring);
      InflateRect(&r, -1, -1);
    }
  } else if (outer == 1) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (f.caption) {
    // One row short of the caption height; the separator below fills that last row.
    RECT cap{r.left, r.top, r.right, r.top + f.caption - 1};
    TRIVERTEX v[2] = {};
    COLORREF c0 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF c1 = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    // Gradient vertices take 16 bits a channel, so the 8-bit value goes into the high byte: 0xFF
    // becomes 0xFF00.
    v[0] = TRIVERTEX{cap.left, cap.top, COLOR16(GetRValue(c0) << 8), COLOR16(GetGValue(c0) << 8),
                     COLOR16(GetBValue(c0) << 8), 0};
    v[1] = TRIVERTEX{cap.right, cap.bottom, COLOR16(GetRValue(c1) << 8), COLOR16(GetGValue(c1) << 8),
                     COLOR16(GetBValue(c1) << 8), 0};
    GRADIENT_RECT gr{0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
    RECT sep{r.left, cap.bottom, r.right, cap.bottom + 1};
    FillRect(dc, &sep, GetSysColorBrush(COLOR_3DFACE));
    bool tool = exStyle & WS_EX_TOOLWINDOW;
    int textLeft = cap.left + 2;
    if ((style & WS_SYSMENU) && !tool && icon) {
      int is = GetSystemMetrics(SM_CXSMICON);
      DrawIconEx(dc, cap.left + 1, cap.top + (cap.bottom - cap.top - is) / 2, icon, is, is, 0, nullptr, DI_NORMAL);
      textLeft += is + 1;
    }
    // The title must stop at the leftmost box. The ok box, when present, is left of all the
    // others, then min, then close.
    int textRight = bt.hasOk ? bt.ok.left : bt.hasMin ? bt.min.left : bt.hasClose ? bt.close.left : cap.right;
    RECT tr{textLeft, cap.top, textRight - 2, cap.bottom};
    HGDIOBJ oldFont = SelectObject(dc, captionFont(tool));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    if (bt.hasOk) drawOk(dc, bt.ok);
    if (bt.hasClose) DrawFrameControl(dc, &bt.close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    if (bt.hasMax) {
      // the two come together; the one the style lacks is greyed
      DrawFrameControl(dc, &bt.max, DFC_CAPTION,
                       ((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                           ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
      DrawFrameControl(dc, &bt.min, DFC_CAPTION, DFCS_CAPTIONMIN | ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
    }
    // Moves below the separator so that the edges that follow enclose the body and not the
    // caption.
    r.top = cap.bottom + 1;
  }
  // edges around the client area and its scroll bars
  if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // With both styles set, the call above has already shrunk r, so this edge lands inside the
  // sunken one.
  if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  bool vbar = style & WS_VSCROLL, hbar = style & WS_HSCROLL;
  if (vbar) {
    RECT b{cl.right, cl.top, cl.right + GetSystemMetrics(SM_CXVSCROLL), cl.bottom};
    ctl::drawScrollBar(dc, hwnd, SB_VERT, b, true, vinfo, venabled);
  }
  if (hbar) {
    RECT b{cl.left, cl.bottom, cl.right, cl.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    ctl::drawScrollBar(dc, hwnd, SB_HORZ, b, false, hinfo, henabled);
  }
  if (vbar && hbar) {
    RECT corner{cl.right, cl.bottom, cl.right + GetSystemMetrics(SM_CXVSCROLL),
                cl.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    // The grip is drawn under the same condition that makes the hit test answer HTGROWBOX.
    if (f.thick) DrawFrameControl(dc, &corner, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    else FillRect(dc, &corner, GetSysColorBrush(COLOR_3DFACE));
  }
  ReleaseDC(hwnd, dc);
}

// Dragging the caption or a frame edge: the window follows the mouse until the button
// goes up; Escape puts it back. A press let go where it went down is a click: the loop is
// entered and left, but the window neither hears it moving or sizing nor moves.
void moveSizeLoop(HWND hwnd, WPARAM command, POINT start) {
  RECT orig;
  GetWindowRect(hwnd, &orig);
  // A nonzero answer from the hook calls the drag off before capture is taken or the window is
  // told.
  if (callHook(WH_CBT, HCBT_MOVESIZE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&orig))) return;
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  bool child = GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD;
  // The low four bits name the dragged edge for SC_SIZE. For SC_MOVE they carry the hit code and
  // are not used.
  int edge = int(command & 0x0F);
  bool moving = (command & 0xFFF0) == SC_MOVE;
  // Remembered at the start because only a drag begun with the button down may be ended by a move
  // without it.
  const bool byMouse = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
  SetCapture(hwnd);
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  MSG msg;
  bool done = false, dragged = false;
  // Handlers run from inside this loop can destroy the window or take the capture away, so both
  // are checked again on each turn.
  while (!done && get(hwnd) && GetCapture() == hwnd) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT has been taken out of the queue here; it is posted again so that the outer message
      // loop ends too.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    // a move without the button held ends a drag of the mouse where it is (its release went
    // missing)
    if (byMouse && msg.message == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON)) break;
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      // Offsets run from the press to the pointer and are applied to the original rectangle, so
      // nothing adds up between messages: pressed at 100, then at 130 and 120, the window ends 20
      // from where it began.
      int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
      // the pointer has not left the point it was pressed at: nothing is dragged yet
      if (!dragged && dx == 0 && dy == 0) {
        if (msg.message == WM_LBUTTONUP) done = true;
        break;
      }
      // Stays set, so coming back to the starting point moves the window back rather than counting
      // as a click.
      dragged = true;
      RECT r = orig;
      if (moving) {
        OffsetRect(&r, dx, dy);
        // Sent before the move with a pointer to r: what the window procedure writes there is the
        // position that gets applied.
        SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
      } else {
        // WMSZ_: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right
        if (edge == 1 || edge == 4 || edge == 7) r.left += dx;
        if (edge == 2 || edge == 5 || edge == 8) r.right += dx;
        if (edge == 3 || edge == 4 || edge == 5) r.top += dy;
        if (edge == 6 || edge == 7 || edge == 8) r.bottom += dy;
        int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);
        // At the minimum the dragged edge gives way and the opposite one stays put: with right at
        // 300, a minimum of 100 and left dragged to 250, left goes back to 200.
        if (r.right - r.left < minW) {
          if (edge == 1 || edge == 4 || edge == 7) r.left = r.right - minW;
          else r.right = r.left + minW;
        }
        if (r.bottom - r.top < minH) {
          if (edge == 3 || edge == 4 || edge == 5) r.top = r.bottom - minH;
          else r.bottom = r.top + minH;
        }
        SendMessageW(hwnd, WM_SIZING, WPARAM(edge), reinterpret_cast<LPARAM>(&r));
      }
      POINT tl{r.left, r.top};
      // r is in screen coordinates, but a child is positioned relative to its parent's client
      // area.
      if (child) ScreenToClient(parent, &tl);
      SetWindowPos(hwnd, nullptr, tl.x, tl.y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (msg.message == WM_LBUTTONUP) done = true;
      break;
    }
    case WM_KEYDOWN:
      // Return ends the loop and keeps the present position. Other key presses are swallowed, so
      // they do not reach the focused window during a drag.
      if (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN) {
        if (msg.wParam == VK_ESCAPE) {
          POINT tl{orig.left, orig.top};
          if (child) ScreenToClient(parent, &tl);
          SetWindowPos(hwnd, nullptr, tl.x, tl.y, orig.right - orig.left, orig.bottom - orig.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
        done = true;
      }
      break;
    default:
      // Other messages, painting and timers among them, are still delivered while the loop runs.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The capture may by now belong to another window, which must keep it.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (get(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

namespace {
// The window on which a caption box is held down, whichever of the four boxes it is; cleared by
// the next WM_NCLBUTTONUP.
thread_local HWND t_pressedClose = nullptr;
thread_local int t_pressedHit = HTNOWHERE; // which caption box t_pressedClose was pressed on

// The text background matches the returned brush, so letters do not stand in boxes of another
// colour. The brush belongs to the system and must not be deleted.
LRESULT ctlColor(HDC dc, UINT msg) {
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
}
} // namespace

// The unicode flag says whether text pointers in lp are wide or ANSI. A handle with no window
// behind it yields 0, as does a message without a case.
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  Wnd *w = get(hwnd);
  if (!w) return 0;
  switch (msg) {
  case WM_NCCREATE: {
    if (lp) {
      Guard g(lock());
      if (unicode) w->text = fromW(reinterpret_cast<CREATESTRUCTW *>(lp)->lpszName);
      else w->text = fromA(reinterpret_cast<CREATESTRUCTA *>(lp)->lpszName);
      if (w->style & (WS_HSCROLL | WS_VSCROLL)) {
        w->hscroll.shown = w->style & WS_HSCROLL;
        w->vscroll.shown = w->style & WS_VSCROLL;
      }
    }
    // Also answered without creation data, since FALSE would make the window's creation fail.
    return TRUE;
  }
  case WM_NCCALCSIZE: {
    // The rectangle comes in as the window and leaves as the client area. With borders of 4 and a
    // caption of 19, (0, 0, 200, 100) becomes (4, 23, 196, 96), and a vertical bar of 16 brings
    // the right side to 180.
    auto *r = reinterpret_cast<RECT *>(lp);
    if (!r) return 0;
    Frame f;
    DWORD style;
    {
      Guard g(lock());
      f = frameOf(w);
      style = w->style;
    }
    r->left += f.borders.left;
    r->right -= f.borders.right;
    r->top += f.borders.top + f.caption;
    r->bottom -= f.borders.bottom;
    if (style & WS_VSCROLL) r->right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r->bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame gets an empty client area instead of an inverted one.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    return 0;
  }
  case WM_NCHITTEST:
    // The SHORT casts keep the sign, since points left of or above the primary monitor are
    // negative: 0xFFF6 is -10.
    return defNcHitTest(w, POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))});
  case WM_NCPAINT:
    defNcPaint(hwnd);
    return 0;
  case WM_NCACTIVATE: {
    {
      Guard g(lock());
      // Set before painting, because defNcPaint picks the caption and border colours from it.
      w->active = wp != 0;
    }
    defNcPaint(hwnd);
    return TRUE;
  }
  case WM_ACTIVATE:
    if (LOWORD(wp) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
    return 0;
  case WM_MOUSEACTIVATE: {
    if (w->style & WS_CHILD) {
      HWND parent = GetParent(hwnd);
      if (parent) {
        // The parent is asked first, and a nonzero answer from it is final.
        LRESULT r = SendMessageW(parent, msg, wp, lp);
        if (r) return r;
      }
    }
    return MA_ACTIVATE;
  }
  case WM_SETCURSOR: {
    if (w->style & WS_CHILD) {
      HWND parent = GetParent(hwnd);
      if (parent && SendMessageW(parent, msg, wp, lp)) return TRUE;
    }
    // the client area shows the cursor of the window under the pointer (a parent asked by its
    // child sets the child's, not its own): an edit's I-beam in a dialog
    if (LOWORD(lp) == HTCLIENT) {
      Wnd *under = get(reinterpret_cast<HWND>(wp));
      if (!under) under = w;
      HCURSOR cursor = under->cls ? under->cls->cursor : nullptr;
      // FALSE from a parent lets the child that asked go on with its own default.
      if (!cursor) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    // a sizing border shows the arrows of its direction; the rest of the frame the arrow
    WORD id = 32512;
    switch (LOWORD(lp)) {
    case HTLEFT:
    case HTRIGHT: id = 32644; break;
    case HTTOP:
    case HTBOTTOM: id = 32645; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: id = 32642; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: id = 32643; break;
    default: break;
    }
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)));
    return FALSE;
  }
  case WM_SETTEXT: {
    {
      Guard g(lock());
      w->text = unicode ? fromW(reinterpret_cast<LPCWSTR>(lp)) : fromA(reinterpret_cast<LPCSTR>(lp));
    }
    // WS_CAPTION is two bits, so the comparison is needed: a window with WS_BORDER alone would
    // pass a plain nonzero test.
    if ((w->style & WS_CAPTION) == WS_CAPTION && reallyVisible(w)) defNcPaint(hwnd);
    return TRUE;
  }
  case WM_GETTEXT: {
    u16 text;
    {
      Guard g(lock());
      text = w->text;
    }
    return unicode ? copyOut(text, reinterpret_cast<LPWSTR>(lp), int(wp))
                   : copyOut(text, reinterpret_cast<LPSTR>(lp), int(wp));
  }
  case WM_GETTEXTLENGTH: {
    Guard g(lock());
    // The ANSI length is measured on the converted text, whose byte count can differ from the
    // number of UTF-16 units.
    return unicode ? LRESULT(w->text.size()) : LRESULT(toA(w->text).size());
  }
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // The pair draws nothing but validates the update region; without it WM_PAINT would keep
    // coming.
    if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_ERASEBKGND: {
    HBRUSH b = w->cls ? w->cls->background : nullptr;
    // Zero reports the background as not erased, which leaves the job to the painting code.
    if (!b) return 0;
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, b);
    return 1;
  }
  case WM_WINDOWPOSCHANGED: {
    auto *pos = reinterpret_cast<WINDOWPOS *>(lp);
    if (!pos) return 0;
    RECT c;
    {
      Guard g(lock());
      c = w->client;
    }
    // WM_SIZE and WM_MOVE are sent from here, so a procedure that handles WM_WINDOWPOSCHANGED
    // without passing it on does not get them from this path.
    if (!(pos->flags & SWP_NOCLIENTSIZE))
      SendMessageW(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                   MAKELONG(c.right - c.left, c.bottom - c.top));
    if (!(pos->flags & SWP_NOCLIENTMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELONG(c.left, c.top));
    return 0;
  }
  case WM_RBUTTONUP:
    // the context menu at the point: the window first, then its parents through DefWindowProc
    {
      POINT p{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
      // WM_CONTEXTMENU carries screen coordinates while this message carries client ones. The
      // non-client case below already has a screen point and passes lp on unchanged.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(WORD(p.x), WORD(p.y)));
    }
    return 0;
  case WM_NCRBUTTONUP:
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lp);
    return 0;
  case WM_CONTEXTMENU:
    // wp stays the window first clicked while the message climbs, so an ancestor can tell where it
    // came from.
    if (w->style & WS_CHILD) return SendMessageW(GetParent(hwnd), msg, wp, lp);
    return 0;
  case kMsgKeyF1: {
    // help for the window with the focus (or the active one), heard first by itself
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(hwnd);
    hi.hItemHandle = hwnd;
    hi.dwContextId = 0; // windows carry no help context ids
    GetCursorPos(&hi.MousePos);
    SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    return 0;
  }
  case WM_HELP: {
    // up to the parent of a child, to the owner of a top-level window
    HWND up = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
    return up ? SendMessageW(up, msg, wp, lp) : 0;
  }
  case WM_KEYUP:
    // the Apps key asks for the keyboard's context menu (no point: -1)
    if (wp == VK_APPS) SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
    return 0;
  case WM_SYSKEYDOWN:
    if (wp == VK_F10 && keyDown(VK_SHIFT)) {
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LPARAM(-1));
      return 0;
    }
    // Bit 29 says Alt was held. The command goes to the root window, so Alt+F4 works with the
    // focus in a child.
    if (wp == VK_F4 && (lp & (LPARAM(1) << 29))) {
      SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return 0;
  case WM_SYSKEYUP:
    // Alt pressed and released alone (or F10) opens the keyboard menu of the top-level window
    if ((wp == VK_MENU && altWasAlone()) || (wp == VK_F10 && !keyDown(VK_SHIFT)))
      SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return 0;
  case WM_SYSCHAR:
    if (lp & (LPARAM(1) << 29)) SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wp));
    return 0;
  case WM_SYSCOMMAND: {
    // A nonzero answer from the hook drops the command.
    if (callHook(WH_CBT, HCBT_SYSCOMMAND, wp, lp)) return 0;
    // The low four bits carry an edge or a hit code, so they are masked off before comparing.
    switch (wp & 0xFFF0) {
    // Goes through WM_CLOSE rather than destroying directly, so the procedure can refuse or ask
    // first.
    case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MOVE:
    case SC_SIZE: {
      POINT pt{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
      moveSizeLoop(hwnd, wp, pt);
      break;
    }
    case SC_VSCROLL:
    case SC_HSCROLL: trackWindowBar(hwnd, (wp & 0xFFF0) == SC_VSCROLL, POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))}); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_KEYMENU: MessageBeep(0); break; // no menu bar of our own
    default: break;
    }
    return 0;
  }
  case WM_NCLBUTTONDOWN: {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    switch (wp) {
    case HTCAPTION:
      // Activation comes before the command, as the drag loop does not return until the drag is
      // over.
      if (top != GetActiveWindow()) SetActiveWindow(top);
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      break;
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOM: case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      // The hit codes run in the same order as the WMSZ_ edges: HTLEFT, 10, gives 1 and
      // HTBOTTOMRIGHT, 17, gives 8.
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + (wp - HTLEFT + 1), lp);
      break;
    case HTGROWBOX:
      // The grow box drags the bottom-right corner, edge 8.
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + 8, lp);
      break;
    case HTVSCROLL:
    case HTHSCROLL:
      SendMessageW(hwnd, WM_SYSCOMMAND, (wp == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | wp, lp);
      break;
    case HTCLOSE:
    case HTOKBUTTON:
    case HTMINBUTTON:
    case HTMAXBUTTON:
      // A press on a box only gets recorded; the action waits for WM_NCLBUTTONUP to compare window
      // and box.
      t_pressedClose = hwnd;
      t_pressedHit = int(wp);
      break;
    default:
      break;
    }
    return 0;
  }
  case WM_NCLBUTTONUP:
    if (wp == HTCLOSE && t_pressedClose == hwnd && t_pressedHit == HTCLOSE)
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
    // The ok box reaches the window as an IDOK command, like a dialog's OK button, and not as a
    // system command.
    if (wp == HTOKBUTTON && t_pressedClose == hwnd && t_pressedHit == HTOKBUTTON)
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    // the boxes act when the button comes up over the box it went down on; a greyed one does nothing
    if (wp == HTMINBUTTON && t_pressedClose == hwnd && t_pressedHit == HTMINBUTTON && (w->style & WS_MINIMIZEBOX))
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lp);
    if (wp == HTMAXBUTTON && t_pressedClose == hwnd && t_pressedHit == HTMAXBUTTON && (w->style & WS_MAXIMIZEBOX))
      SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
    // Forgotten whatever the outcome, so one press cannot serve two releases.
    t_pressedClose = nullptr;
    return 0;
  case WM_NCLBUTTONDBLCLK:
    // quick presses on a scroll bar are presses too
    if (wp == HTVSCROLL || wp == HTHSCROLL)
      SendMessageW(hwnd, WM_SYSCOMMAND, (wp == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | wp, lp);
    if (wp == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
      SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
    return 0;
  case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
    return ctlColor(reinterpret_cast<HDC>(wp), msg);
  case WM_SETICON: {
    Guard g(lock());
    // A wp other than ICON_BIG means the small slot. The previous handle is returned and not
    // destroyed, so it stays the caller's to deal with.
    HICON &slot = wp == ICON_BIG ? w->iconBig : w->iconSmall;
    HICON old = slot;
    slot = reinterpret_cast<HICON>(lp);
    return reinterpret_cast<LRESULT>(old);
  }
  case WM_GETICON: {
    Guard g(lock());
    return reinterpret_cast<LRESULT>(wp == ICON_BIG ? w->iconBig : w->iconSmall);
  }
  case WM_CANCELMODE:
    // This also ends a running moveSizeLoop, which goes on only while the window holds the
    // capture.
    if (GetCapture() == hwnd) ReleaseCapture();
    return 0;
  case WM_MOUSEWHEEL:
    // An unhandled wheel turn climbs from child to parent, so a scrollable ancestor can use it.
    if (w->style & WS_CHILD) return SendMessageW(GetParent(hwnd), msg, wp, lp);
    return 0;
  case WM_QUERYENDSESSION:
    // Agrees to the session ending; a window that wants to object must answer the message itself.
    return TRUE;
  default:
    return 0;
  }
}
} // namespace wm

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return wm::defWindowProc(hwnd, msg, wParam, lParam, true);
}
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return wm::defWindowProc(hwnd, msg, wParam, lParam, false);
}
