// Focus, activation, capture, enabling, and input: keys, the mouse at screen points,
// double clicks and character translation.
#include "wm_internal.h"
#include "wm_session.h"

#include "win32_error.h"
#include "win32_system.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <cstring>

namespace wm {
namespace {
HWND g_focus = nullptr, g_active = nullptr, g_capture = nullptr;
BYTE g_keys[256] = {};  // as of the last message the thread took (GetKeyState)
BYTE g_async[256] = {}; // as the keyboard is now (GetAsyncKeyState)
POINT g_cursor{0, 0};
HCURSOR g_currentCursor = nullptr;
bool g_altAlone = false; // Alt went down and nothing else since, as of the last message taken

struct Click {
  HWND hwnd = nullptr;
  UINT msg = 0;
  DWORD time = 0;
  POINT pt{0, 0};
  bool wasDouble = false;
};
Click g_lastClick;
} // namespace

void forgetWindowState(Wnd *w) {
  if (g_focus == w->handle) g_focus = nullptr;
  if (g_active == w->handle) g_active = nullptr;
  if (g_capture == w->handle) g_capture = nullptr;
  if (g_lastClick.hwnd == w->handle) g_lastClick = Click{};
}

void forgetClickIn(HWND hwnd) {
  HWND last = g_lastClick.hwnd;
  if (last && (last == hwnd || IsChild(hwnd, last))) g_lastClick = Click{};
}

namespace {
void setIn(BYTE *keys, int vk, bool down) {
  vk &= 0xFF;
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01; // toggled on each press
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= ~0x80;
  }
}
} // namespace

void setKeyDown(int vk, bool down) {
  setIn(g_keys, vk, down);
  setIn(g_async, vk, down);
}

// A key message taken from the queue brings the thread's key state up to it.
void keyMessageTaken(const MSG &m) {
  if (m.message < WM_KEYDOWN || m.message > WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR ||
      m.message == WM_DEADCHAR)
    return;
  bool down = !(m.lParam & (LPARAM(1) << 31));
  setIn(g_keys, int(m.wParam), down);
  // Judged as the thread takes its keys, not as they arrive: keys typed ahead of a slow
  // thread must not undo an Alt released before them.
  if (m.wParam == VK_MENU && down) g_altAlone = true;
  else if (m.wParam != VK_MENU && down) g_altAlone = false;
}

bool keyDown(int vk) { return (g_keys[vk & 0xFF] & 0x80) != 0; }

WPARAM mouseKeyFlags() {
  WPARAM f = 0;
  if (keyDown(VK_LBUTTON)) f |= MK_LBUTTON;
  if (keyDown(VK_RBUTTON)) f |= MK_RBUTTON;
  if (keyDown(VK_MBUTTON)) f |= MK_MBUTTON;
  if (keyDown(VK_SHIFT)) f |= MK_SHIFT;
  if (keyDown(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

void setFocusTo(HWND hwnd) {
  HWND old = g_focus;
  if (old == hwnd) return;
  if (callHook(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old))) return;
  g_focus = hwnd;
  if (old && get(old)) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0, true);
  // the focus may have moved on while the old window heard it was leaving
  if (hwnd && g_focus == hwnd && get(hwnd)) send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0, true);
}

namespace {
bool ownedBy(Wnd *t, Wnd *owner) {
  for (int depth = 0; t && t->owner && depth < 64; ++depth) {
    if (t->owner == owner->handle) return true;
    t = get(t->owner);
  }
  return false;
}
} // namespace

// Windows a window owns stay above it: they come up with it, in their own order (shown anew).
void raiseOwnedAbove(Wnd *w) {
  auto &sib = desktop()->children;
  std::vector<Wnd *> owned;
  for (Wnd *t : sib)
    if (t != w && ownedBy(t, w) && (t->exStyle & WS_EX_TOPMOST) == (w->exStyle & WS_EX_TOPMOST)) owned.push_back(t);
  if (owned.empty()) return;
  for (Wnd *t : owned) sib.erase(std::remove(sib.begin(), sib.end(), t), sib.end());
  sib.insert(std::find(sib.begin(), sib.end(), w), owned.begin(), owned.end());
  for (Wnd *t : owned)
    if (t->style & WS_VISIBLE) {
      RECT r = t->rect;
      exposeScreen(QRegion(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
    }
}

void activate(HWND hwnd, bool mouse) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) return;
  w = topLevelOf(w);
  hwnd = w->handle;
  HWND old = g_active;
  if (old == hwnd) return;
  CBTACTIVATESTRUCT cbt{mouse, old};
  if (callHook(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) return;
  if (old && get(old)) {
    send(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd), true);
    send(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd), true);
  }
  if (!get(hwnd)) return;
  g_active = hwnd;
  {
    // the active window comes to the top of its band, without telling it
    Guard g(lock());
    auto &sib = desktop()->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    auto pos = frontFor(sib, w);
    if (!(w->exStyle & WS_EX_TOPMOST))
      while (pos != sib.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    sib.insert(pos, w);
    raiseOwnedAbove(w);
    if (w->style & WS_VISIBLE) {
      RECT r = w->rect;
      exposeScreen(QRegion(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
    }
  }
  send(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old), true);
  if (!get(hwnd)) return;
  send(hwnd, WM_ACTIVATE, MAKELONG(mouse ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd)),
       reinterpret_cast<LPARAM>(old), true);
}

void activateNext(Wnd *leaving) {
  // the owner first, then the next visible, enabled top-level window: the one that was active
  // before, unless another came up since. A window made with the desktop as its parent has no
  // owner to go back to (the desktop is never activated).
  HWND next = nullptr;
  {
    Guard g(lock());
    Wnd *o = leaving->owner ? get(leaving->owner) : nullptr;
    if (o && !o->isDesktop && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) next = o->handle;
    if (!next)
      for (Wnd *t : desktop()->children)
        if (t != leaving && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
            !(t->exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE))) {
          next = t->handle;
          break;
        }
  }
  if (next) {
    activate(next, false);
    return;
  }
  HWND old = g_active;
  if (old && get(old)) {
    send(old, WM_NCACTIVATE, FALSE, 0, true);
    send(old, WM_ACTIVATE, WA_INACTIVE, 0, true);
  }
  g_active = nullptr;
  if (g_focus) setFocusTo(nullptr);
}

} // namespace wm

using namespace wm;

HWND SetFocus(HWND hwnd) {
  HWND old = g_focus;
  if (!hwnd) {
    setFocusTo(nullptr);
    return old;
  }
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // a window whose top-level window is disabled cannot take the focus
  for (Wnd *p = w; p && !p->isDesktop; p = p->parent)
    if ((p->style & WS_DISABLED) && p != w) return nullptr;
  HWND top = topLevelOf(w)->handle;
  if (top != g_active) {
    activate(top, false);
    if (!get(hwnd) || g_active != top) return nullptr;
  }
  setFocusTo(hwnd);
  return old;
}

HWND GetFocus() { return g_focus && get(g_focus) ? g_focus : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active;
  Wnd *w = get(hwnd);
  if (!w) return nullptr;
  activate(hwnd, false);
  return old;
}

namespace wm {
HWND activeWindow() { return g_active && get(g_active) ? g_active : nullptr; }
} // namespace wm
BOOL SetForegroundWindow(HWND hwnd) {
  if (!get(hwnd)) return session::isRemote(hwnd) && session::setForeground(hwnd) ? TRUE : FALSE;
  activate(hwnd, false);
  return TRUE;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  HWND old = g_capture;
  if (!get(hwnd)) return nullptr;
  if (old == hwnd) return old;
  g_capture = hwnd;
  if (old && get(old)) send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd), true);
  return old;
}

HWND GetCapture() { return g_capture && get(g_capture) ? g_capture : nullptr; }

BOOL ReleaseCapture() {
  HWND old = g_capture;
  if (!old) return TRUE;
  g_capture = nullptr;
  if (get(old)) send(old, WM_CAPTURECHANGED, 0, 0, true);
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    Guard g(lock());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) {
    // only a disabled window loses the focus: a control of a disabled owner keeps it, so
    // that the owner, left for a modal dialog, remembers that control and returns to it
    if (GetFocus() == hwnd) setFocusTo(nullptr);
    if (g_capture == hwnd) ReleaseCapture();
  }
  send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0, true);
  return wasDisabled;
}

SHORT GetKeyState(int vk) {
  BYTE s = g_keys[vk & 0xFF];
  return SHORT(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}
SHORT GetAsyncKeyState(int vk) { return SHORT((g_async[vk & 0xFF] & 0x80) ? 0x8000 : 0); }
BOOL GetKeyboardState(BYTE *state) {
  if (!state) return FALSE;
  memcpy(state, g_keys, sizeof g_keys);
  return TRUE;
}

namespace {
void postInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, POINT pt) {
  Wnd *w = get(hwnd);
  if (!w) return;
  MSG m{hwnd, msg, wp, lp, win32ui::clockMs(), pt};
  win32::postInputToThread(w->thread, m);
}
} // namespace

// Keys go to the focus window, or as system keys to the active window when nothing has
// the focus; Alt held makes system keys, and F10 is one.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) {
  win32ui::startup();
  bool up = flags & KEYEVENTF_KEYUP;
  bool wasDown = g_async[vk] & 0x80;
  setIn(g_async, vk, !up);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  setIn(g_async, vk, !up);
  auto asyncDown = [](int k) { return (g_async[k] & 0x80) != 0; };
  HWND target = GetFocus();
  bool system = (asyncDown(VK_MENU) && !asyncDown(VK_CONTROL)) || vk == VK_F10 || (vk == VK_MENU);
  if (!target) {
    target = GetActiveWindow();
    system = true;
  }
  if (!target) return;
  LPARAM lp = 1 | (LPARAM(scan) << 16);
  if (flags & KEYEVENTF_EXTENDEDKEY) lp |= LPARAM(1) << 24;
  if (asyncDown(VK_MENU)) lp |= LPARAM(1) << 29;
  if (wasDown) lp |= LPARAM(1) << 30;
  if (up) lp |= LPARAM(1) << 31;
  UINT msg = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  if (vk == VK_MENU && up) msg = WM_SYSKEYUP;
  postInput(target, msg, vk, lp, g_cursor);
  if (vk == VK_F1 && !up && !asyncDown(VK_MENU)) postInput(target, kMsgKeyF1, 0, 0, g_cursor);
}

namespace wm {
bool altWasAlone() { return g_altAlone; }

// The character a key makes on the US layout, or 0.
WCHAR charOf(WPARAM vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return WCHAR(vk - 'A' + 1);
    bool upper = shift != caps;
    return WCHAR(upper ? vk : vk + 32);
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return WCHAR(shift ? shifted[vk - '0'] : char(vk));
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return WCHAR('0' + (vk - VK_NUMPAD0));
  switch (vk) {
  case VK_SPACE: return u' ';
  case VK_RETURN: return u'\r';
  case VK_ESCAPE: return 0x1B;
  case VK_BACK: return 0x08;
  case VK_TAB: return u'\t';
  case VK_OEM_MINUS: return shift ? u'_' : u'-';
  case VK_OEM_PLUS: return shift ? u'+' : u'=';
  case VK_OEM_COMMA: return shift ? u'<' : u',';
  case VK_OEM_PERIOD: return shift ? u'>' : u'.';
  case VK_OEM_1: return shift ? u':' : u';';
  case VK_OEM_2: return shift ? u'?' : u'/';
  case VK_OEM_3: return shift ? u'~' : u'`';
  case VK_OEM_4: return shift ? u'{' : u'[';
  case VK_OEM_5: return shift ? u'|' : u'\\';
  case VK_OEM_6: return shift ? u'}' : u']';
  case VK_OEM_7: return shift ? u'"' : u'\'';
  case VK_MULTIPLY: return u'*';
  case VK_ADD: return u'+';
  case VK_SUBTRACT: return u'-';
  case VK_DECIMAL: return u'.';
  case VK_DIVIDE: return u'/';
  default: return 0;
  }
}

namespace {
// The text the display's layout made of recent key-downs, oldest first.
struct KeyText {
  WPARAM vk;
  std::u16string text;
};
std::mutex g_keyTextLock;
std::deque<KeyText> g_keyTexts;

// The display's text for this key-down: true when the display gave one (maybe empty).
bool displayText(WPARAM vk, std::u16string &text) {
  std::lock_guard<std::mutex> g(g_keyTextLock);
  while (!g_keyTexts.empty()) {
    KeyText k = std::move(g_keyTexts.front());
    g_keyTexts.pop_front();
    if (k.vk == vk) {
      text = std::move(k.text);
      return true;
    }
  }
  return false;
}
} // namespace

bool translate(const MSG &m) {
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
  if (std::u16string text; displayText(m.wParam, text)) {
    Wnd *w = get(m.hwnd);
    if (!w) return false;
    UINT chMsg = m.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    for (char16_t c : text) win32::postToThread(w->thread, MSG{m.hwnd, chMsg, WPARAM(c), m.lParam, m.time, m.pt});
    return !text.empty();
  }
  WCHAR c = charOf(m.wParam, keyDown(VK_SHIFT), keyDown(VK_CONTROL) && !keyDown(VK_MENU),
                   (GetKeyState(VK_CAPITAL) & 1) != 0);
  if (!c) return false;
  Wnd *w = get(m.hwnd);
  if (!w) return false;
  MSG ch{m.hwnd, UINT(m.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR), WPARAM(c), m.lParam, m.time, m.pt};
  return win32::postToThread(w->thread, ch);
}
} // namespace wm

UINT GetDoubleClickTime() { return 500; }

namespace win32ui {
void injectKey(int vk, bool down, const std::u16string &text) {
  if (vk <= 0 || vk > 0xFE) return;
  if (down) {
    std::lock_guard<std::mutex> g(g_keyTextLock);
    g_keyTexts.push_back({WPARAM(vk), text});
    if (g_keyTexts.size() > 32) g_keyTexts.pop_front(); // key-downs nobody translated
  }
  keybd_event(BYTE(vk), 0, down ? 0 : KEYEVENTF_KEYUP, 0);
}

void forgetModifiersNotHeld(bool shift, bool control, bool alt) {
  startup();
  const struct {
    bool held;
    int keys[3];
  } kModifiers[] = {{shift, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}},
                    {control, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}},
                    {alt, {VK_MENU, VK_LMENU, VK_RMENU}}};
  for (const auto &m : kModifiers) {
    if (m.held) continue;
    for (int vk : m.keys) {
      g_keys[vk] &= ~0x80;
      g_async[vk] &= ~0x80;
    }
  }
  // an Alt whose release went elsewhere never opens the menu bar
  if (!alt) g_altAlone = false;
}

void injectText(const std::u16string &text) {
  startup();
  HWND target = GetFocus();
  if (!target) return;
  for (char16_t c : text) postInput(target, WM_CHAR, WPARAM(c), 1, g_cursor);
}

// The wheel goes to the window under the pointer, as current desktops send it, also when that
// window has no focus or its window is not active; a window that a modal dialog or a mouse
// capture holds off, or a point over no window of ours, leaves it to the focus window.
static HWND wheelTarget(POINT pt) {
  if (!GetCapture()) {
    HWND under = WindowFromPoint(pt);
    if (under == GetDesktopWindow()) under = nullptr;
    Wnd *w = under ? get(under) : nullptr;
    HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
    Wnd *root = top ? get(top) : nullptr;
    if (w && root && !(w->style & WS_DISABLED) && !(root->style & WS_DISABLED)) return under;
  }
  HWND target = GetFocus();
  return target ? target : GetActiveWindow();
}

void injectWheel(int delta, POINT pt) {
  startup();
  g_cursor = pt;
  HWND target = wheelTarget(pt);
  if (!target || delta == 0) return;
  WPARAM wp = WPARAM(MAKELONG(WORD(mouseKeyFlags()), WORD(short(delta))));
  postInput(target, WM_MOUSEWHEEL, wp, MAKELONG(WORD(pt.x), WORD(pt.y)), pt);
}

void injectMouse(UINT msg, POINT pt) {
  startup();
  g_cursor = pt;
  int button = 0;
  bool down = false;
  switch (msg) {
  case WM_LBUTTONDOWN: button = VK_LBUTTON; down = true; break;
  case WM_LBUTTONUP: button = VK_LBUTTON; break;
  case WM_RBUTTONDOWN: button = VK_RBUTTON; down = true; break;
  case WM_RBUTTONUP: button = VK_RBUTTON; break;
  case WM_MBUTTONDOWN: button = VK_MBUTTON; down = true; break;
  case WM_MBUTTONUP: button = VK_MBUTTON; break;
  default: break;
  }
  if (button) setKeyDown(button, down);
  // The capture window takes everything, in client coordinates.
  HWND target = GetCapture();
  LRESULT hit = HTCLIENT;
  if (!target) {
    target = WindowFromPoint(pt);
    if (!target) return;
    hit = send(target, WM_NCHITTEST, 0, MAKELONG(WORD(pt.x), WORD(pt.y)), true);
    Wnd *w = get(target);
    if (!w) return;
    // a click on a disabled window goes nowhere
    if (w->style & WS_DISABLED) return;
    if (down) {
      HWND top = GetAncestor(target, GA_ROOT);
      if (top != GetActiveWindow()) {
        LRESULT ma = send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELONG(WORD(hit), WORD(msg)), true);
        if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) activate(top, true);
        if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
        if (!get(target)) return;
      }
    }
    send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELONG(WORD(hit), WORD(msg)), true);
    if (!get(target)) return;
  }
  Wnd *w = get(target);
  if (!w) return;
  UINT out = msg;
  if (down) {
    // double clicks: the same button on the same window soon enough and near enough
    DWORD now = clockMs();
    bool dbl = g_lastClick.hwnd == target && g_lastClick.msg == msg && !g_lastClick.wasDouble &&
               now - g_lastClick.time <= GetDoubleClickTime() &&
               std::abs(g_lastClick.pt.x - pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(g_lastClick.pt.y - pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    bool wants = hit != HTCLIENT || (w->cls && (w->cls->style & CS_DBLCLKS));
    if (dbl && wants) out = msg + 2; // WM_xBUTTONDBLCLK
    g_lastClick = Click{target, msg, now, pt, dbl && wants};
  }
  if (hit == HTCLIENT) {
    POINT c = pt;
    ScreenToClient(target, &c);
    postInput(target, out, mouseKeyFlags(), MAKELONG(WORD(c.x), WORD(c.y)), pt);
  } else {
    // the non-client messages: WM_NCMOUSEMOVE and WM_NCxBUTTONxxx
    UINT nc = out - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    postInput(target, nc, WPARAM(hit), MAKELONG(WORD(pt.x), WORD(pt.y)), pt);
  }
}
} // namespace win32ui

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = g_cursor;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  g_cursor = POINT{x, y};
  return TRUE;
}
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_currentCursor;
  g_currentCursor = cursor;
  return old;
}
HCURSOR GetCursor() { return g_currentCursor; }

namespace {
// The standard cursors and icons, drawn once per id.
HICON standardPicture(uintptr_t id, bool cursor) {
  static std::map<uintptr_t, HICON> made;
  Guard g(lock());
  uintptr_t key = id | (cursor ? 0x10000 : 0);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  HICON icon = drawStandardPicture(id, cursor);
  made[key] = icon;
  return icon;
}
} // namespace

HCURSOR LoadCursorW(HINSTANCE inst, LPCWSTR name) {
  if (!inst && IS_INTRESOURCE(name)) return standardPicture(reinterpret_cast<uintptr_t>(name), true);
  extern HICON loadIconResource(HINSTANCE, const void *, bool, bool);
  return loadIconResource(inst, name, true, false);
}
HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name) {
  if (!inst && IS_INTRESOURCE(name)) return standardPicture(reinterpret_cast<uintptr_t>(name), true);
  extern HICON loadIconResource(HINSTANCE, const void *, bool, bool);
  return loadIconResource(inst, name, false, false);
}
HICON LoadIconW(HINSTANCE inst, LPCWSTR name) {
  if (!inst && IS_INTRESOURCE(name)) return standardPicture(reinterpret_cast<uintptr_t>(name), false);
  extern HICON loadIconResource(HINSTANCE, const void *, bool, bool);
  return loadIconResource(inst, name, true, true);
}
HICON LoadIconA(HINSTANCE inst, LPCSTR name) {
  if (!inst && IS_INTRESOURCE(name)) return standardPicture(reinterpret_cast<uintptr_t>(name), false);
  extern HICON loadIconResource(HINSTANCE, const void *, bool, bool);
  return loadIconResource(inst, name, false, true);
}

