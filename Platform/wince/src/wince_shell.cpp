// The handheld's shell windows: the task bar across the top with the notification icons at
// its right end, and the input-panel button at the bottom right. Both are topmost and never
// take the activation, so the program's windows keep the focus while they are tapped.
#include "wince_internal.h"

#include "shellapi.h"
#include "win32_ctl.h"

#include <atomic>
#include <vector>

namespace {
using namespace wince;

std::atomic<HWND> g_taskBar{nullptr};
std::atomic<HWND> g_sipButton{nullptr};

constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr UINT kRepaintTray = WM_USER + 1;

// The icons shown, right to left in the order they were added, with their places.
struct Shown {
  shell::TrayIcon icon;
  RECT place;
};
std::vector<Shown> shownIcons() {
  std::vector<Shown> out;
  RECT s = detail::screenRect();
  int right = s.right - kIconGap;
  const int top = (kTaskBarHeight - kIconSize) / 2;
  for (const shell::TrayIcon &i : shell::trayIcons()) {
    out.push_back(Shown{i, RECT{right - kIconSize, top, right, top + kIconSize}});
    right -= kIconSize + kIconGap;
  }
  return out;
}

void paintTaskBar(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH band = CreateSolidBrush(RGB(0, 0, 128));
  FillRect(dc, &r, band);
  DeleteObject(band);
  for (const Shown &s : shownIcons())
    if (s.icon.icon) DrawIconEx(dc, s.place.left, s.place.top, s.icon.icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  EndPaint(h, &ps);
}

// A tap on an icon reaches its window as the icon's callback message, as the shell sends it.
void tapTray(POINT pt, UINT mouseMessage) {
  for (const Shown &s : shownIcons())
    if (PtInRect(&s.place, pt)) {
      shell::trayMouse(s.icon.hwnd, s.icon.id, mouseMessage);
      return;
    }
}

LRESULT taskBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: paintTaskBar(h); return 0;
  case kRepaintTray: InvalidateRect(h, nullptr, TRUE); return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP: tapTray(POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))}, m); return 0;
  case WM_NCDESTROY: {
    HWND self = h;
    g_taskBar.compare_exchange_strong(self, nullptr);
    break;
  }
  default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

// A small keyboard: a frame with two rows of keys and a space bar.
void drawKeyboardGlyph(HDC dc, const RECT &r, bool up) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = r;
  DrawEdge(dc, &edge, up ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // five keys of two pixels a row, one pixel apart and one pixel clear of the frame
  const int w = 18, hgt = 11;
  int x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - hgt) / 2;
  RECT frame{x, y, x + w, y + hgt};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNTEXT));
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 5; ++k) {
      RECT key{x + 2 + k * 3, y + 2 + row * 3, x + 4 + k * 3, y + 3 + row * 3};
      FillRect(dc, &key, GetSysColorBrush(COLOR_BTNTEXT));
    }
  RECT space{x + 5, y + 8, x + 13, y + 9};
  FillRect(dc, &space, GetSysColorBrush(COLOR_BTNTEXT));
}

LRESULT sipButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    drawKeyboardGlyph(dc, r, detail::panelUp());
    EndPaint(h, &ps);
    return 0;
  }
  case WM_LBUTTONUP: SipShowIM(detail::panelUp() ? SIPF_OFF : SIPF_ON); return 0;
  case WM_NCDESTROY: {
    HWND self = h;
    g_sipButton.compare_exchange_strong(self, nullptr);
    break;
  }
  default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

void registerClass(const char16_t *name, WNDPROC proc) {
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, reinterpret_cast<LPCWSTR>(name), &wc)) return;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(name);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
}

HWND shellWindow(const char16_t *cls, const RECT &r) {
  return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, reinterpret_cast<LPCWSTR>(cls), u"",
                         WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                         nullptr, nullptr);
}
} // namespace

namespace wince {
namespace detail {
RECT screenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
RECT bottomRow() {
  RECT s = screenRect();
  return RECT{0, s.bottom - kBottomRowHeight, s.right, s.bottom};
}
RECT panelRect() {
  RECT row = bottomRow();
  return RECT{0, row.top - kPanelHeight, row.right, row.top};
}
RECT visibleDesktop(bool up) {
  RECT s = screenRect();
  return RECT{0, kTaskBarHeight, s.right, up ? panelRect().top : bottomRow().top};
}
bool isShellWindow(HWND h) { return h && (h == g_taskBar.load() || h == g_sipButton.load() || h == inputPanel()); }
void trayChanged() {
  if (HWND bar = g_taskBar.load()) PostMessageW(bar, kRepaintTray, 0, 0);
}
} // namespace detail

void startShell() {
  detail::registerAygshell();
  registerClass(WINCE_TASKBAR_CLASS, taskBarProc);
  registerClass(WINCE_SIPBUTTON_CLASS, sipButtonProc);
  RECT s = detail::screenRect();
  if (!IsWindow(g_taskBar.load())) g_taskBar = shellWindow(WINCE_TASKBAR_CLASS, RECT{0, 0, s.right, kTaskBarHeight});
  RECT row = detail::bottomRow();
  if (!IsWindow(g_sipButton.load()))
    g_sipButton = shellWindow(WINCE_SIPBUTTON_CLASS, RECT{row.right - kSipButtonWidth, row.top, row.right, row.bottom});
  detail::setPanel(false);
  detail::createInputPanel();
  RECT work = detail::visibleDesktop(false);
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
  // the task bar is the notification area here, whatever the display offers
  shell::setTrayAvailable(nullptr);
  shell::setTrayObserver([](DWORD, const shell::TrayIcon &) { detail::trayChanged(); });
  detail::trayChanged();
}

HWND taskBar() { return g_taskBar.load(); }
HWND sipButton() { return g_sipButton.load(); }
} // namespace wince
