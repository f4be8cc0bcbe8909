// The colour scheme all command bar windows share, and the small drawing helpers built on it.
#include "C32Internal.h"

#include "win32_res.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps the one process-wide record of system colours, menu font and optional Windows functions
// that the command bar windows draw with, and builds colour arithmetic and small GDI helpers on
// it. C32SetupScheme fills the record and creates a hidden window; when Windows tells that window
// of a theme or colour change, notifyProc takes the lock and has the record filled again. The copy
// functions read colours and font under the same lock, so a caller gets a consistent set. After
// C32TeardownScheme, gradients and animations fall back to plain fills and ShowWindow.
#define C32_SPI_GETMENUANIMATION 0x1002u
#define C32_SPI_GETMENUFADE 0x1012u
#define C32_SPI_GETTOOLTIPANIMATION 0x1016u
#define C32_SPI_GETTOOLTIPFADE 0x1018u
#define C32_AW_HIDE 0x00010000u
#define C32_AW_BLEND 0x00080000u

typedef BOOL (*GradientFillProc)(HDC, TRIVERTEX *, ULONG, PVOID, ULONG, ULONG);
typedef BOOL (*AnimateWindowProc)(HWND, DWORD, DWORD);

const char kNotifyClass[] = "NEBGraphicsNotifyWnd";

struct Scheme {
  bool up = false;
  std::mutex lock;
  HWND notify = nullptr;
  HMODULE msimg32 = nullptr, user32 = nullptr, uxtheme = nullptr;
  GradientFillProc gradientFill = nullptr;
  AnimateWindowProc animateWindow = nullptr;
  LOGFONTA menuFont{};
  COLORREF base = 0;
  COLORREF colors[17]{};
};

Scheme &scheme() {
  static Scheme s;
  return s;
}

LRESULT notifyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_THEMECHANGED || msg == WM_SYSCOLORCHANGE) {
    // The lock is taken here because C32UpdateScheme takes none; std::mutex is not recursive, so
    // locking in both places would deadlock.
    std::lock_guard<std::mutex> g(scheme().lock);
    C32UpdateScheme();
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

// Evaluates one colour channel on the hue circle, scaled to 0..1: a rise over the first sixth,
// flat at m2 up to one half, a fall until two thirds, then flat at m1. The caller shifts h by a
// third either way for red and blue, so h is first wrapped back into range.
double hueToChannel(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h >= 1) h -= 1;
  if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
  if (h < 0.5) return m2;
  if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

// A failed query counts as the effect being switched off.
bool systemFlag(UINT action) {
  BOOL on = FALSE;
  return SystemParametersInfoA(action, 0, &on, 0) && on;
}

void gradient(HDC dc, const RECT *r, COLORREF a, COLORREF b, ULONG mode) {
  GradientFillProc fill = scheme().gradientFill;
  // Without GradientFill the whole rectangle gets colour a and b is ignored; equal colours take
  // the same cheaper path.
  if (!fill || a == b) {
    HBRUSH br = CreateSolidBrush(a);
    FillRect(dc, r, br);
    DeleteObject(br);
    return;
  }
  // TRIVERTEX channels are 16 bits wide, so each 8-bit value moves to the high byte: 255 becomes
  // 0xFF00.
  TRIVERTEX v[2] = {{r->left, r->top, COLOR16(GetRValue(a) << 8), COLOR16(GetGValue(a) << 8),
                     COLOR16(GetBValue(a) << 8), 0},
                    {r->right, r->bottom, COLOR16(GetRValue(b) << 8), COLOR16(GetGValue(b) << 8),
                     COLOR16(GetBValue(b) << 8), 0}};
  GRADIENT_RECT mesh{0, 1};
  fill(dc, v, 2, &mesh, 1, mode);
}

} // namespace

// Packs hue into the low word, saturation into bits 16 to 23 and lightness into bits 24 to 31,
// with hue 0..239 and the others 0..240. Pure red has mx 1 and mn 0, which gives lightness 120,
// saturation 240 and hue 0, packed as 0x78F00000.
DWORD C32RGBtoHLS(COLORREF color) {
  double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2, s = 0, h = 0;
  if (mx != mn) {
    double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (r == mx) h = (g - b) / d;
    else if (g == mx) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    if (h < 0) h += 6;
    // Up to here hue counts sixths of the circle, 0 to 6; times 40 it reaches the 240 scale. Pure
    // green is sector 2 and becomes 80.
    h *= 40;
  }
  int H = std::clamp(roundHalfUp(h), 0, 239), S = std::clamp(roundHalfUp(s * 240), 0, 240),
      L = std::clamp(roundHalfUp(l * 240), 0, 240);
  return DWORD(H) | (DWORD(S) << 16) | (DWORD(L) << 24);
}

COLORREF C32HLStoRGB(DWORD hls) {
  double h = (hls & 0xFFFF) / 240.0, s = ((hls >> 16) & 0xFF) / 240.0, l = ((hls >> 24) & 0xFF) / 240.0;
  double r, g, b;
  if (s == 0) {
    r = g = b = l;
  } else {
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double m1 = 2 * l - m2;
    r = hueToChannel(m1, m2, h + 1.0 / 3);
    g = hueToChannel(m1, m2, h);
    b = hueToChannel(m1, m2, h - 1.0 / 3);
  }
  auto ch = [](double v) { return BYTE(std::clamp(roundHalfUp(v * 255), 0, 255)); };
  return RGB(ch(r), ch(g), ch(b));
}

// Moves only the lightness, on the 0..240 scale, and keeps hue and saturation. The change is cut
// to a signed 16-bit value, so 0xFFF1 means -15: grey 240 has lightness 226, drops to 211 and
// comes back as grey 224. Results beyond either end are clamped to black or white.
COLORREF C32ShadeColor(COLORREF color, int change) {
  DWORD hls = C32RGBtoHLS(color);
  int l = int(hls >> 24) + SHORT(change);
  l = std::clamp(l, 0, 240);
  return C32HLStoRGB((hls & 0x00FFFFFFu) | (DWORD(l) << 24));
}

bool C32SetupScheme(HINSTANCE instance) {
  Scheme &s = scheme();
  if (s.up) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = notifyProc;
  wc.hInstance = instance;
  wc.lpszClassName = kNotifyClass;
  if (!RegisterClassA(&wc)) return false; // the scheme stays empty: colours 0, no font
  s.up = true;
  // This is a real top-level window that is never shown, not a message-only one, because
  // message-only windows do not receive the broadcast colour and theme messages. If creation
  // fails, setup still succeeds, but the scheme no longer follows system changes.
  s.notify = CreateWindowExA(0, kNotifyClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if ((s.msimg32 = LoadLibraryA("Msimg32.dll")))
    s.gradientFill = reinterpret_cast<GradientFillProc>(reinterpret_cast<void *>(GetProcAddress(s.msimg32, "GradientFill")));
  if ((s.user32 = LoadLibraryA("user32.dll")))
    s.animateWindow = reinterpret_cast<AnimateWindowProc>(reinterpret_cast<void *>(GetProcAddress(s.user32, "AnimateWindow")));
  // no theme functions are bound: without visual styles the classic look runs
  s.uxtheme = LoadLibraryA("uxtheme.dll");
  C32UpdateScheme();
  return true;
}

void C32TeardownScheme(HINSTANCE instance) {
  Scheme &s = scheme();
  if (!s.up) return;
  if (s.uxtheme) FreeLibrary(s.uxtheme);
  s.uxtheme = nullptr;
  // Each function pointer is cleared before its library is released, so the null tests in the
  // drawing helpers choose the fallback instead of calling into an unloaded module.
  s.animateWindow = nullptr;
  if (s.user32) FreeLibrary(s.user32);
  s.user32 = nullptr;
  s.gradientFill = nullptr;
  if (s.msimg32) FreeLibrary(s.msimg32);
  s.msimg32 = nullptr;
  // The window has to go before the class, since UnregisterClassA fails while a window of the
  // class exists.
  if (s.notify && IsWindow(s.notify)) DestroyWindow(s.notify);
  s.notify = nullptr;
  UnregisterClassA(kNotifyClass, instance);
  s.up = false;
}

// Takes no lock itself, because notifyProc already holds it; for the same reason it must not call
// the copy functions below.
void C32UpdateScheme() {
  Scheme &s = scheme();
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) s.menuFont = m.lfMenuFont;
  s.base = GetSysColor(COLOR_BTNFACE);
  COLORREF *c = s.colors;
  c[0] = GetSysColor(COLOR_BTNTEXT);
  c[4] = GetSysColor(COLOR_BTNSHADOW);
  c[5] = C32ShadeColor(GetSysColor(COLOR_BTNFACE), 200);
  c[6] = GetSysColor(COLOR_BTNTEXT);
  c[7] = C32ShadeColor(s.base, 50);
  c[8] = C32ShadeColor(s.base, SHORT(0xFFF1));
  c[9] = GetSysColor(COLOR_BTNTEXT);
  c[11] = GetSysColor(COLOR_BTNFACE);
  c[13] = GetSysColor(COLOR_HIGHLIGHT);
  c[14] = GetSysColor(COLOR_MENUTEXT);
  c[16] = GetSysColor(COLOR_BTNSHADOW);
  // These six entries are fixed warm tones and do not follow the system colours.
  c[1] = RGB(255, 244, 204);
  c[2] = RGB(255, 208, 145);
  c[3] = RGB(254, 145, 78);
  c[10] = RGB(255, 192, 111);
  c[12] = RGB(255, 238, 194);
  c[15] = RGB(255, 128, 62);
}

void C32CopyColors(COLORREF *out17) {
  std::lock_guard<std::mutex> g(scheme().lock);
  memcpy(out17, scheme().colors, sizeof scheme().colors);
}

void C32CopyMenuFont(LOGFONTA *out) {
  std::lock_guard<std::mutex> g(scheme().lock);
  *out = scheme().menuFont;
}

void C32VerticalGradient(HDC dc, const RECT *r, COLORREF top, COLORREF bottom) {
  gradient(dc, r, top, bottom, GRADIENT_FILL_RECT_V);
}

void C32HorizontalGradient(HDC dc, const RECT *r, COLORREF left, COLORREF right) {
  gradient(dc, r, left, right, GRADIENT_FILL_RECT_H);
}

// The shade depends on the rectangle's horizontal position, not its width, so neighbouring pieces
// drawn in the same coordinates join without a step. From 0 to 250 the lightness change runs from
// 0 to 20; positions past 300 stay at 24.
extern "C" void drawCmdBarGradient(HDC dc, const RECT *rect) {
  COLORREF base;
  {
    std::lock_guard<std::mutex> g(scheme().lock);
    base = scheme().base;
  }
  COLORREF left = C32ShadeColor(base, int(std::min<LONG>(rect->left, 300) * 20 / 250));
  COLORREF right = C32ShadeColor(base, int(std::min<LONG>(rect->right, 300) * 20 / 250));
  C32HorizontalGradient(dc, rect, left, right);
}

// Returns a new icon that the caller must destroy, or null when there is no icon to read. Each
// opaque pixel becomes one third of its colour plus two thirds white: a channel of 0 turns into
// 170, 90 into 200, and 255 stays.
HICON C32WashedOutIcon(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return nullptr;
  BITMAP bm{};
  GetObjectA(info.hbmColor, sizeof bm, &bm);
  HDC colorDC = CreateCompatibleDC(nullptr), maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ oldColor = SelectObject(colorDC, info.hbmColor), oldMask = SelectObject(maskDC, info.hbmMask);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      // White in the mask marks a transparent pixel, whose colour must stay as it is.
      if ((GetPixel(maskDC, x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      COLORREF p = GetPixel(colorDC, x, y);
      SetPixel(colorDC, x, y,
               RGB((GetRValue(p) + 510) / 3, (GetGValue(p) + 510) / 3, (GetBValue(p) + 510) / 3));
    }
  SelectObject(colorDC, oldColor);
  SelectObject(maskDC, oldMask);
  DeleteDC(colorDC);
  DeleteDC(maskDC);
  // CreateIconIndirect copies both bitmaps, so the copies handed out by GetIconInfo are still ours
  // to delete.
  HICON washed = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return washed;
}

void C32DrawImageDisabled(HIMAGELIST list, int index, HDC dc, int x, int y) {
  if (index < 0 || index >= ImageList_GetImageCount(list)) return;
  HICON icon = ImageList_GetIcon(list, index, ILD_NORMAL);
  HICON washed = C32WashedOutIcon(icon);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  if (washed) DrawIconEx(dc, x, y, washed, cx, cy, 0, nullptr, DI_NORMAL);
  if (washed) DestroyIcon(washed);
  if (icon) DestroyIcon(icon);
}

// Tries three sources in order: the item's own checked bitmap, a five-pixel dot for radio items,
// then a hand-set tick. The zeroed structure means that a failed menu query ends at the tick.
void C32DrawCheckMark(HDC dc, HMENU menu, int position, const RECT *box, COLORREF color) {
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_CHECKMARKS | MIIM_FTYPE;
  GetMenuItemInfoA(menu, UINT(position), TRUE, &mi);
  const int bw = box->right - box->left, bh = box->bottom - box->top;
  if (mi.hbmpChecked) {
    BITMAP bm{};
    GetObjectA(mi.hbmpChecked, sizeof bm, &bm);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, mi.hbmpChecked);
    int ox = box->left + (bw - bm.bmWidth) / 2, oy = box->top + (bh - bm.bmHeight) / 2;
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x)
        if ((GetPixel(src, x, y) & 0xFFFFFF) == 0) SetPixel(dc, ox + x, oy + y, color);
    SelectObject(src, old);
    DeleteDC(src);
    return;
  }
  if (mi.fType & MFT_RADIOCHECK) {
    HBRUSH br = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
    int x = box->left + (bw - 5) / 2, y = box->top + (bh - 5) / 2;
    Ellipse(dc, x, y, x + 5, y + 5);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(br);
    DeleteObject(pen);
    return;
  }
  // The tick covers 7 by 6 pixels. In a 16 by 16 box at the origin it starts at (4,5): the short
  // stroke runs down from column 4 to 6, the long one climbs from column 7 to 10, both two pixels
  // thick.
  int x = box->left + (bw - 7) / 2, y = box->top + (bh - 6) / 2;
  for (int i = 0; i <= 2; ++i) {
    SetPixel(dc, x + i, y + i + 2, color);
    SetPixel(dc, x + i, y + i + 3, color);
  }
  for (int i = 0; i <= 3; ++i) {
    SetPixel(dc, x + i + 3, y - i + 4, color);
    SetPixel(dc, x + i + 3, y - i + 3, color);
  }
}

void C32SoftenPixel(HDC dc, int x, int y, int right, int down) {
  COLORREF a = GetPixel(dc, x, y), b = GetPixel(dc, x + (right ? 1 : -1), y + (down ? 1 : -1));
  SetPixel(dc, x, y,
           RGB((GetRValue(a) + GetRValue(b)) >> 1, (GetGValue(a) + GetGValue(b)) >> 1,
               (GetBValue(a) + GetBValue(b)) >> 1));
}

// Fades in only when the system allows both menu animation and the fade style; otherwise the popup
// appears at once without taking activation.
void C32ShowPopup(HWND hwnd, int animate) {
  AnimateWindowProc anim = scheme().animateWindow;
  if (animate && anim && systemFlag(C32_SPI_GETMENUANIMATION) && systemFlag(C32_SPI_GETMENUFADE))
    anim(hwnd, 200, C32_AW_BLEND);
  else
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

void C32ShowTip(HWND hwnd, int show, int animate) {
  AnimateWindowProc anim = scheme().animateWindow;
  if (animate && anim && systemFlag(C32_SPI_GETTOOLTIPANIMATION) && systemFlag(C32_SPI_GETTOOLTIPFADE))
    anim(hwnd, 200, C32_AW_BLEND | (show ? 0 : C32_AW_HIDE));
  else
    ShowWindow(hwnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// Safe to call again on the same record: the old fonts are deleted first, and the zeroed record of
// a new window has none. The bold font differs from the normal one only in weight.
void C32CreateFonts(C32ControlContext *c) {
  if (c->font) DeleteObject(c->font);
  if (c->boldFont) DeleteObject(c->boldFont);
  LOGFONTA lf;
  C32CopyMenuFont(&lf);
  c->font = CreateFontIndirectA(&lf);
  lf.lfWeight = 700;
  c->boldFont = CreateFontIndirectA(&lf);
}
