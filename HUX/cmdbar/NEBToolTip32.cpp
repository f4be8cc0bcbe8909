// The tooltip window of button bars, NEBToolTip32, and the bar's side of its tips.
#include "C32Internal.h"

#include "win32_system.h"

#include <cstdlib>
#include <cstring>

namespace {

int g_tipRegistrations = 0;

// State of one tip window, allocated in WM_NCCREATE, kept in the window's extra bytes and freed in
// WM_NCDESTROY.
struct TTControlContext {
  HWND window;
  HINSTANCE instance;
  // Not owned: WM_SETFONT only stores the handle, so whoever sets a font keeps it alive while the
  // tip uses it.
  HFONT font;
  HDC memDC;
  HBITMAP backBuffer;
  // The bitmap memDC was created with; it must go back in before backBuffer can be deleted.
  HBITMAP prevBitmap;
  int margin;
};

TTControlContext *tip(HWND hwnd) { return reinterpret_cast<TTControlContext *>(GetWindowLongPtrA(hwnd, 0)); }

// The tip's text, at most 1024 bytes and never cut inside a UTF-8 sequence.
int tipText(HWND hwnd, char *buf) {
  // Larger than the limit, so that an overlong text is noticed and full[1024], the first byte cut
  // off, can be examined.
  char full[1025 + 4];
  int n = GetWindowTextA(hwnd, full, sizeof full);
  if (n < 0) n = 0;
  if (n > 1024) {
    // With a three-byte character at 1023 to 1025, full[1024] is a continuation byte, so n steps
    // back to 1023 and the whole character is dropped.
    n = 1024;
    while (n > 0 && (static_cast<unsigned char>(full[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(buf, full, size_t(n));
  buf[n] = 0;
  return n;
}

// Measures with the tip's own font and pads in proportion to the text height: a text of 100 by 13
// with margin 1 gives a window of 107 by 17. The size change sends WM_SIZE, which replaces the
// back buffer before UpdateWindow paints.
void sizeToText(TTControlContext *t) {
  char text[1025];
  int n = tipText(t->window, text);
  HGDIOBJ old = SelectObject(t->memDC, t->font);
  SIZE sz{0, 0};
  GetTextExtentPoint32A(t->memDC, text, n, &sz);
  SelectObject(t->memDC, old);
  SetWindowPos(t->window, nullptr, 0, 0, sz.cx + 2 * t->margin + 5 * sz.cy / 13, sz.cy + 2 * sz.cy / 13 + 2 * t->margin,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(t->window, nullptr, TRUE);
  UpdateWindow(t->window);
}

void drawTip(TTControlContext *t, HDC dc) {
  // drawTip serves both memDC and the DC of WM_PRINTCLIENT, so font, mode and colour are put back
  // at the end.
  const int saved = SaveDC(dc);
  RECT r;
  GetClientRect(t->window, &r);
  HBRUSH bk = CreateSolidBrush(GetSysColor(COLOR_INFOBK)), fr = CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
  FillRect(dc, &r, bk);
  FrameRect(dc, &r, fr);
  DeleteObject(bk);
  DeleteObject(fr);
  char text[1025];
  int n = tipText(t->window, text);
  SelectObject(dc, t->font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  DrawTextA(dc, text, n, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  RestoreDC(dc, saved);
}

LRESULT TT32WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto *t = static_cast<TTControlContext *>(calloc(1, sizeof(TTControlContext)));
    t->window = hwnd;
    t->instance = reinterpret_cast<CREATESTRUCTA *>(lp)->hInstance;
    t->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    t->memDC = CreateCompatibleDC(nullptr);
    t->margin = 1;
    SetWindowLongPtrA(hwnd, 0, LONG_PTR(t));
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  TTControlContext *t = tip(hwnd);
  if (!t) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
  case WM_CREATE: sizeToText(t); return DefWindowProcA(hwnd, msg, wp, lp);
  case WM_DESTROY:
    TT32TRACE("OnTTDestroy", "Entering function");
    TT32TRACE("OnTTDestroy", "Leaving function");
    return DefWindowProcA(hwnd, msg, wp, lp);
  case WM_NCDESTROY:
    TT32TRACE("ReleaseTTControlContext", "Entering function");
    if (t->backBuffer) {
      TT32TRACE("ReleaseTTControlContext", "Deleting Bitmap Buffer");
      SelectObject(t->memDC, t->prevBitmap);
      DeleteObject(t->backBuffer);
    }
    TT32TRACE("ReleaseTTControlContext", "Deleting Buffer Context");
    DeleteDC(t->memDC);
    free(t);
    SetWindowLongPtrA(hwnd, 0, 0);
    TT32TRACE("ReleaseTTControlContext", "Leaving function");
    return DefWindowProcA(hwnd, msg, wp, lp);
  case WM_SIZE: {
    HDC screen = GetDC(nullptr);
    int cx = LOWORD(lp) > 0 ? LOWORD(lp) : 1, cy = HIWORD(lp) > 0 ? HIWORD(lp) : 1;
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome buffer.
    HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    HBITMAP old = static_cast<HBITMAP>(SelectObject(t->memDC, bmp));
    // The first time, old is the DC's original bitmap and is kept; later it is the previous back
    // buffer, already deselected and free to delete.
    if (t->backBuffer) DeleteObject(t->backBuffer);
    else t->prevBitmap = old;
    t->backBuffer = bmp;
    return 0;
  }
  case WM_SETTEXT: {
    // The default procedure stores the text first, since sizeToText reads it back from the window.
    LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
    sizeToText(t);
    return r;
  }
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    if (t->backBuffer) {
      drawTip(t, t->memDC);
      BitBlt(dc, 0, 0, r.right, r.bottom, t->memDC, 0, 0, SRCCOPY);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_PRINTCLIENT: drawTip(t, HDC(wp)); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_SYSCOLORCHANGE:
  case WM_THEMECHANGED: sizeToText(t); return 0;
  case WM_SETFONT: {
    HFONT f = wp ? HFONT(wp) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    if (f == t->font) return 0;
    t->font = f;
    sizeToText(t);
    return 0;
  }
  case WM_GETFONT: return LRESULT(t->font);
  case WM_NCCALCSIZE: return wp ? 0xF0 : 0;
  case TT32M_SETPOS:
    SetWindowPos(hwnd, nullptr, int(wp), int(lp), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  case TT32M_SHOW: C32ShowTip(hwnd, int(wp), int(lp)); return 0;
  default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

bool mouseButtonDown() { return GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0; }

bool isNone(C32ControlContext *c, int index) {
  return index < 0 || index >= c->count || (c->items[index].flags & MF_SEPARATOR) || !c->items[index].text3 ||
         !*c->items[index].text3;
}

} // namespace

bool TT32Register(HINSTANCE instance) {
  if (g_tipRegistrations == 0) {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return false;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | ((v.dwMajorVersion > 4 && v.dwMinorVersion != 0) ? CS_DROPSHADOW : 0);
    wc.lpfnWndProc = TT32WndProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = NEBTOOLTIP32_CLASS;
    if (!RegisterClassA(&wc)) return false;
  }
  ++g_tipRegistrations;
  return true;
}

// While windows of the class exist UnregisterClassA fails; the count then stays at 1, so the call
// can be repeated.
bool TT32Unregister(HINSTANCE instance) {
  if (g_tipRegistrations <= 0) return false;
  if (g_tipRegistrations == 1 && !UnregisterClassA(NEBTOOLTIP32_CLASS, instance)) return false;
  --g_tipRegistrations;
  return true;
}

// Moves the tip to the item at index, where -1 stands for no tip. With nothing showing, it starts
// a one-second timer for the item; calls for the same item let that timer run on, while going from
// button 2 to button 3 kills it and starts a full second for 3.
void C32UpdateTooltip(C32ControlContext *c, int index) {
  if (!c->tooltip) return;
  if (isNone(c, index)) index = -1;
  if (IsWindowVisible(c->tooltip)) {
    if (index == c->tooltipItem) return;
    // Once a tip is showing, another button gets its tip at once, without the delay.
    C32ShowTip(c->tooltip, 0, 0);
    c->tooltipItem = index;
    if (index >= 0) C32ShowTooltip(c, 0);
    return;
  }
  if (c->tooltipTimer) {
    if (index == c->tooltipItem) return;
    KillTimer(c->window, c->tooltipTimer);
    c->tooltipTimer = 0;
    c->tooltipItem = -1;
  }
  if (mouseButtonDown() || index < 0 || c->childPopup) return;
  c->tooltipItem = index;
  c->tooltipTimer = SetTimer(c->window, C32_TIMER_TOOLTIP, 1000, nullptr);
}

void C32ShowTooltip(C32ControlContext *c, int animate) {
  if (!c->tooltip || c->childPopup || mouseButtonDown()) return;
  if (c->tooltipItem < 0 || c->tooltipItem >= c->count) return;
  const C32ITEM &it = c->items[c->tooltipItem];
  // Setting the text also resizes the tip, and TT32M_SETPOS leaves that size alone.
  SetWindowTextA(c->tooltip, it.text3);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  // rcItem is in client coordinates; the tip goes 5 pixels below the button, with its left edge at
  // the cursor.
  POINT below{0, it.rcItem.bottom};
  ClientToScreen(c->window, &below);
  SendMessageA(c->tooltip, TT32M_SETPOS, WPARAM(cursor.x), below.y + 5);
  SendMessageA(c->tooltip, TT32M_SHOW, 1, animate);
}

void C32HideTooltip(C32ControlContext *c) {
  if (!c->tooltip) return;
  if (IsWindowVisible(c->tooltip)) C32ShowTip(c->tooltip, 0, 0);
  c->tooltipItem = -1;
  if (c->tooltipTimer) {
    KillTimer(c->window, c->tooltipTimer);
    c->tooltipTimer = 0;
  }
}
