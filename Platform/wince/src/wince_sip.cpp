// The input panel: its state, the calls that read and change it, and the panel window, a
// keyboard drawn by us whose taps type characters into the focus window.
#include "wince_internal.h"

#include "win32_error.h"

#include "win32_ctl.h"

#include <atomic>
#include <vector>

namespace {
using namespace wince;

std::atomic<bool> g_up{false};
std::atomic<HWND> g_panel{nullptr};

// The keys of the two pages, row by row; a row's keys share its 20 pixels of height. The letters
// page has the digits, the symbols page the punctuation; the key before Space turns the page.
enum class Key { Char, Shift, Back, Enter, Space, Page };
struct KeyDef {
  Key kind;
  char16_t ch;
  int width;
};
struct Row {
  std::vector<KeyDef> keys;
};
std::vector<KeyDef> chars(const char16_t *s, int width) {
  std::vector<KeyDef> v;
  for (; *s; ++s) v.push_back(KeyDef{Key::Char, *s, width});
  return v;
}
// The bottom row of either page: its first key (Shift or a symbol), seven characters, the page
// key, Space and Enter, at the same places on both pages.
Row bottomRow(KeyDef first, const char16_t *seven) {
  Row row;
  row.keys.push_back(first);
  for (const KeyDef &k : chars(seven, 17)) row.keys.push_back(k);
  row.keys.push_back(KeyDef{Key::Page, 0, 27});
  row.keys.push_back(KeyDef{Key::Space, u' ', 34});
  row.keys.push_back(KeyDef{Key::Enter, u'\r', 30});
  return row;
}
// A page: three rows of ten keys of 24 (the third's last one the backspace), then the bottom row.
std::vector<Row> page(const char16_t *first, const char16_t *second, const char16_t *third, KeyDef bottomFirst,
                      const char16_t *bottomSeven) {
  std::vector<Row> out(4);
  out[0].keys = chars(first, 24);
  out[1].keys = chars(second, 24);
  out[2].keys = chars(third, 24);
  out[2].keys.push_back(KeyDef{Key::Back, u'\b', 24});
  out[3] = bottomRow(bottomFirst, bottomSeven);
  return out;
}
const std::vector<Row> &letterRows() {
  static const std::vector<Row> r = page(u"1234567890", u"qwertyuiop", u"asdfghjkl", KeyDef{Key::Shift, 0, 30}, u"zxcvbnm");
  return r;
}
const std::vector<Row> &symbolRows() {
  static const std::vector<Row> r = page(u"!@#$%&*()=", u"-_/:;?'\"+~", u".,[]{}<>|", KeyDef{Key::Char, u'\\', 30},
                                         u"^`\u20ac\u00a3\u00a5\u00a7\u00b0");
  return r;
}
constexpr int kRowHeight = kPanelHeight / 4;

struct PlacedKey {
  KeyDef def;
  RECT place; // client coordinates, scaled to the panel's width
};

struct PanelState {
  bool shift = false;
  bool symbols = false;
  int pressed = -1;
};
PanelState &state() {
  static PanelState s;
  return s;
}

const std::vector<Row> &rows() { return state().symbols ? symbolRows() : letterRows(); }

std::vector<PlacedKey> placedKeys(int panelWidth) {
  std::vector<PlacedKey> out;
  for (size_t r = 0; r < rows().size(); ++r) {
    int total = 0;
    for (const KeyDef &k : rows()[r].keys) total += k.width;
    int x = 0, used = 0;
    for (const KeyDef &k : rows()[r].keys) {
      used += k.width;
      int right = used * panelWidth / total;
      out.push_back(PlacedKey{k, RECT{x, int(r) * kRowHeight, right, int(r + 1) * kRowHeight}});
      x = right;
    }
  }
  return out;
}

const char16_t *labelOf(const KeyDef &k, bool shift, char16_t &buf) {
  switch (k.kind) {
  case Key::Shift: return u"Shift";
  case Key::Back: return u"\u2190";
  case Key::Enter: return u"Enter";
  case Key::Space: return u"Space";
  case Key::Page: return state().symbols ? u"abc" : u"Sym";
  case Key::Char: break;
  }
  buf = (shift && k.ch >= u'a' && k.ch <= u'z') ? char16_t(k.ch - u'a' + u'A') : k.ch;
  return &buf;
}

HFONT keyFont() {
  static HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  return f;
}

void paintPanel(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, keyFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  std::vector<PlacedKey> keys = placedKeys(client.right);
  for (size_t i = 0; i < keys.size(); ++i) {
    const PlacedKey &k = keys[i];
    RECT r = k.place;
    bool down = int(i) == state().pressed || (k.def.kind == Key::Shift && state().shift);
    DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    char16_t one = 0;
    const char16_t *label = labelOf(k.def, state().shift, one);
    int len = label == &one ? 1 : -1;
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(label), len, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

int keyAt(HWND h, POINT pt) {
  RECT client;
  GetClientRect(h, &client);
  std::vector<PlacedKey> keys = placedKeys(client.right);
  for (size_t i = 0; i < keys.size(); ++i)
    if (PtInRect(&keys[i].place, pt)) return int(i);
  return -1;
}

// A character key types into the focus window as a keyboard's translation would; Shift
// holds for the next letter only; the page key turns to the other page, which stays until it is
// turned back or the panel goes down. Enter is the Return key pressed and released, so that what
// acts on Return's key-down (a send, the end of an edit in place) acts on it as on the keyboard's.
void typeKey(HWND h, int index) {
  RECT client;
  GetClientRect(h, &client);
  std::vector<PlacedKey> keys = placedKeys(client.right);
  if (index < 0 || size_t(index) >= keys.size()) return;
  const KeyDef &k = keys[size_t(index)].def;
  if (k.kind == Key::Shift) {
    state().shift = !state().shift;
    return;
  }
  if (k.kind == Key::Page) {
    state().symbols = !state().symbols;
    state().shift = false;
    return;
  }
  if (k.kind == Key::Enter) {
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    return;
  }
  char16_t ch = k.ch;
  if (k.kind == Key::Char && state().shift && ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  if (k.kind == Key::Char) state().shift = false;
  if (HWND focus = GetFocus()) PostMessageW(focus, WM_CHAR, WPARAM(ch), 1);
}

LRESULT panelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: paintPanel(h); return 0;
  case WM_LBUTTONDOWN:
    state().pressed = keyAt(h, POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))});
    SetCapture(h);
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  case WM_LBUTTONUP: {
    int was = state().pressed;
    state().pressed = -1;
    if (GetCapture() == h) ReleaseCapture();
    if (was >= 0 && was == keyAt(h, POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))})) typeKey(h, was);
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  }
  case WM_SHOWWINDOW:
    if (wp == FALSE) state() = PanelState{};
    break;
  case WM_NCDESTROY: {
    HWND self = h;
    g_panel.compare_exchange_strong(self, nullptr);
    state() = PanelState{};
    break;
  }
  default: break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

BOOL tellOne(HWND h, LPARAM) {
  if (!detail::isShellWindow(h)) SendMessageW(h, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  return TRUE;
}
} // namespace

namespace wince {
HWND inputPanel() { return g_panel.load(); }

namespace detail {
bool panelUp() { return g_up.load(); }

HWND createInputPanel() {
  if (IsWindow(g_panel.load())) return g_panel.load();
  WNDCLASSW wc{};
  if (!GetClassInfoW(nullptr, u"MarvaneInputPanel", &wc)) {
    wc.lpfnWndProc = panelProc;
    wc.lpszClassName = u"MarvaneInputPanel";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
  }
  RECT r = panelRect();
  HWND h = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"MarvaneInputPanel", u"", WS_POPUP,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  g_panel = h;
  if (h && g_up.load()) ShowWindow(h, SW_SHOWNOACTIVATE);
  return h;
}

bool setPanel(bool up) {
  if (g_up.exchange(up) == up) return false;
  if (HWND h = g_panel.load()) ShowWindow(h, up ? SW_SHOWNOACTIVATE : SW_HIDE);
  if (HWND b = sipButton()) InvalidateRect(b, nullptr, FALSE);
  return true;
}
} // namespace detail
} // namespace wince

BOOL SipGetInfo(SIPINFO *info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool up = wince::detail::panelUp();
  info->fdwFlags = (up ? SIPF_ON : SIPF_OFF) | SIPF_DOCKED;
  info->rcVisibleDesktop = wince::detail::visibleDesktop(up);
  info->rcSipRect = wince::detail::panelRect();
  info->dwImDataSize = 0;
  info->dwImDataReserved = 0;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  // the new visible area is in place before anyone hears of the change
  if (wince::detail::setPanel((flags & SIPF_ON) != 0)) EnumWindows(tellOne, 0);
  return TRUE;
}
