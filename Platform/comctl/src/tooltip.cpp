// Tooltips: tools (windows or rectangles of a window) whose text shows in a small topmost
// popup after the pointer rests on them for the initial delay, on the layer's clock; texts
// may come from the owner (TTN_NEEDTEXT); titles with icons, balloons and tracking tips. On a
// handheld, whose stylus never rests without touching, a tip shows while the stylus is held down
// on its tool and goes when it is lifted.
#include "cc_common.h"
#include "win32_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cc {
namespace {

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeaveCheckMs = 100;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  u16 text;
  bool callback = false; // the owner gives the text (TTN_NEEDTEXT)
  bool wide = true;      // added with the wide message: asks the owner in that width
  LPARAM param = 0;
};

struct Tips {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1; // the tool under the pointer (pending or shown)
  bool shown = false;
  bool tracking = false;
  int maxWidth = -1;
  int initial = 500, autopop = 5000, reshow = 100;
  int icon = TTI_NONE;
  u16 title, showing;
  POINT trackAt{0, 0};
};

Tips *tipsOf(HWND h) { return stateOf<Tips>(h); }

HWND toolWindow(const Tool &t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

bool sameTool(const Tool &t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int findTool(Tips *s, const TOOLINFOW *ti) {
  if (!ti) return -1;
  for (size_t i = 0; i < s->tools.size(); ++i)
    if (sameTool(s->tools[i], ti->hwnd, ti->uId)) return int(i);
  return -1;
}

// The tool under a screen point, -1 for none.
int toolAt(Tips *s, POINT screen) {
  for (size_t i = 0; i < s->tools.size(); ++i) {
    const Tool &t = s->tools[i];
    if (t.flags & TTF_TRACK) continue;
    HWND w = toolWindow(t);
    if (!w || !IsWindowVisible(w)) continue;
    POINT p = screen;
    ScreenToClient(w, &p);
    RECT r = t.rect;
    if (t.flags & TTF_IDISHWND) GetClientRect(w, &r);
    // the pointer over a disabled child reaches its parent, which may relay it to the tips
    const HWND under = WindowFromPoint(screen);
    if (PtInRect(&r, p) && (under == w || (!IsWindowEnabled(w) && under == GetParent(w)))) return int(i);
  }
  return -1;
}

u16 textIn(const void *p, bool wide, bool *callback) {
  *callback = p == LPSTR_TEXTCALLBACKW;
  if (!p || *callback) return u16();
  if (IS_INTRESOURCE(p)) return u16(); // resource string ids are not used by the clients
  return wide ? u16(static_cast<const char16_t *>(p)) : win32::toUtf16(static_cast<const char *>(p));
}

// The owner's text for a callback tool, cut to its 80-character buffer and terminated.
u16 askOwner(HWND h, const Tool &t) {
  UINT_PTR id = t.id;
  HWND owner = t.hwnd ? t.hwnd : GetParent(h);
  if (t.wide) {
    NMTTDISPINFOW di{};
    di.hdr = NMHDR{h, id, TTN_NEEDTEXTW};
    di.uFlags = t.flags;
    di.lParam = t.param;
    SendMessageW(owner, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&di));
    if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(di.lpszText)) return u16(di.lpszText);
    di.szText[79] = 0;
    return u16(di.szText);
  }
  NMTTDISPINFOA di{};
  di.hdr = NMHDR{h, id, TTN_NEEDTEXTA};
  di.uFlags = t.flags;
  di.lParam = t.param;
  SendMessageW(owner, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&di));
  if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(di.lpszText)) return win32::toUtf16(di.lpszText);
  di.szText[79] = 0;
  return win32::toUtf16(di.szText);
}

HFONT tipFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Without TTS_NOPREFIX a tip's '&' marks are taken out ("&&" shows one '&'), as the
// standard control does; no mnemonic is underlined in a tip.
UINT prefixFormat(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & TTS_NOPREFIX) ? DT_NOPREFIX : DT_HIDEPREFIX; }

SIZE measure(HWND h, Tips *s, const u16 &text) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, tipFont());
  int limit = s->maxWidth > 0 ? s->maxWidth : 10000;
  RECT r{0, 0, limit, 0};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &r,
            DT_CALCRECT | prefixFormat(h) | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SIZE sz{r.right, r.bottom};
  if (!s->title.empty()) {
    RECT tr{0, 0, limit, 0};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(s->title.c_str()), int(s->title.size()), &tr, DT_CALCRECT | DT_SINGLELINE);
    sz.cx = std::max<LONG>(sz.cx, tr.right + (s->icon ? 20 : 0));
    sz.cy += std::max<LONG>(tr.bottom, s->icon ? 16 : 0) + 4;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return sz;
}

void hide(HWND h, Tips *s) {
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  KillTimer(h, kLeaveTimer);
  if (s->shown) {
    s->shown = false;
    ShowWindow(h, SW_HIDE);
    notifyCode(h, TTN_POP);
  }
  s->current = -1;
}

void showAt(HWND h, Tips *s, POINT at) {
  const Tool &t = s->tools[size_t(s->current)];
  s->showing = t.callback ? askOwner(h, t) : t.text;
  if (s->showing.empty()) return; // nothing to say
  SetWindowTextW(h, reinterpret_cast<LPCWSTR>(s->showing.c_str())); // what the tip says, for readers of its text
  SIZE sz = measure(h, s, s->showing);
  int w = sz.cx + 8, hgt = sz.cy + 6;
  // on the pointer's monitor, below the pointer
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT &mon = mi.rcMonitor;
  int x = std::clamp<int>(at.x, mon.left, std::max<int>(mon.left, mon.right - w)), y = at.y + 20;
  if (y + hgt > mon.bottom) y = std::max<int>(mon.top, int(at.y) - hgt - 4);
  s->shown = true;
  notifyCode(h, TTN_SHOW);
  SetWindowPos(h, HWND_TOPMOST, x, y, w, hgt, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
  if (!s->tracking) SetTimer(h, kPopTimer, UINT(s->autopop), nullptr);
}

// The pointer moved (a relayed or subclassed mouse message): a new tool starts the
// delay, a shown tip follows without one, leaving all tools hides it.
void pointerAt(HWND h, Tips *s, POINT screen) {
  if (!s->active || s->tracking) return;
  int i = toolAt(s, screen);
  if (i == s->current) return;
  bool wasShown = s->shown;
  hide(h, s);
  if (i < 0) return;
  s->current = i;
  SetTimer(h, kLeaveTimer, kLeaveCheckMs, nullptr);
  if (wasShown) SetTimer(h, kShowTimer, UINT(s->reshow), nullptr);
  else SetTimer(h, kShowTimer, UINT(s->initial), nullptr);
}

bool shownWhileHeld() { return win32::windowsVersion().platformId == VER_PLATFORM_WIN32_CE; }

// The stylus put down on a tool starts the delay; lifted, it takes the tip away.
void stylus(HWND h, Tips *s, const MSG *m) {
  if (s->tracking) return;
  hide(h, s);
  if (m->message != WM_LBUTTONDOWN || !s->active) return;
  POINT p{xOf(m->lParam), yOf(m->lParam)};
  ClientToScreen(m->hwnd, &p);
  s->current = toolAt(s, p);
  if (s->current < 0) return;
  SetTimer(h, kLeaveTimer, kLeaveCheckMs, nullptr);
  SetTimer(h, kShowTimer, UINT(s->initial), nullptr);
}

void relay(HWND h, const MSG *m) {
  Tips *s = tipsOf(h);
  if (!s || !m) return;
  if (shownWhileHeld() && (m->message == WM_LBUTTONDOWN || m->message == WM_LBUTTONUP)) {
    stylus(h, s, m);
    return;
  }
  switch (m->message) {
  case WM_MOUSEMOVE: {
    if (shownWhileHeld()) break; // the stylus moves only while it touches
    POINT p{xOf(m->lParam), yOf(m->lParam)};
    ClientToScreen(m->hwnd, &p);
    pointerAt(h, s, p);
    break;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_KEYDOWN:
    if (!s->tracking) {
      int cur = s->current;
      hide(h, s);
      s->current = cur; // a press hides the tip until the pointer leaves the tool
    }
    break;
  default: break;
  }
}

// Tools with TTF_SUBCLASS see their window's mouse input without the program relaying it.
struct Subclass {
  WNDPROC original;
  std::vector<HWND> tips;
};

LRESULT subclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  auto *sc = reinterpret_cast<Subclass *>(GetPropW(w, u"MarvaneTipSubclass"));
  if (!sc) return DefWindowProcW(w, m, wp, lp);
  if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_KEYDOWN) {
    MSG msg{w, m, wp, lp, 0, POINT{0, 0}};
    for (HWND tip : sc->tips) relay(tip, &msg);
  }
  WNDPROC original = sc->original;
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(w, u"MarvaneTipSubclass");
    delete sc;
  }
  return CallWindowProcW(original, w, m, wp, lp);
}

void subclass(HWND tip, HWND w) {
  if (!w) return;
  auto *sc = reinterpret_cast<Subclass *>(GetPropW(w, u"MarvaneTipSubclass"));
  if (!sc) {
    sc = new Subclass{nullptr, {}};
    SetPropW(w, u"MarvaneTipSubclass", sc);
    sc->original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  }
  if (std::find(sc->tips.begin(), sc->tips.end(), tip) == sc->tips.end()) sc->tips.push_back(tip);
}

bool addTool(HWND h, Tips *s, const TOOLINFOW *ti, bool wide) {
  if (!ti || findTool(s, ti) >= 0) return false;
  Tool t;
  t.flags = ti->uFlags;
  t.hwnd = ti->hwnd;
  t.id = ti->uId;
  t.rect = ti->rect;
  t.text = textIn(ti->lpszText, wide, &t.callback);
  t.wide = wide;
  t.param = ti->lParam;
  s->tools.push_back(t);
  if (t.flags & TTF_SUBCLASS) subclass(h, toolWindow(t));
  return true;
}

void toolOut(const Tool &t, TOOLINFOW *ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->lParam = t.param;
  // the caller's text buffer is unsized: it is left alone
}

void paint(HWND h, Tips *s, HDC dc) {
  RECT rc = clientOf(h);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
  HGDIOBJ old = SelectObject(dc, tipFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT text{rc.left + 4, rc.top + 3, rc.right - 4, rc.bottom - 3};
  if (!s->title.empty()) {
    static const LPCWSTR icons[] = {nullptr, MAKEINTRESOURCEW(32516), MAKEINTRESOURCEW(32515), MAKEINTRESOURCEW(32513)};
    int x = text.left;
    if (s->icon > 0 && s->icon < 4) {
      DrawIconEx(dc, x, text.top, LoadIconW(nullptr, icons[s->icon]), 16, 16, 0, nullptr, DI_NORMAL);
      x += 20;
    }
    RECT tr{x, text.top, text.right, text.top + 16};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(s->title.c_str()), int(s->title.size()), &tr, DT_SINGLELINE | DT_VCENTER);
    text.top += 20;
  }
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(s->showing.c_str()), int(s->showing.size()), &text,
            prefixFormat(h) | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
}

LRESULT toolMessages(HWND h, Tips *s, UINT m, WPARAM wp, LPARAM lp) {
  auto *ti = reinterpret_cast<TOOLINFOW *>(lp); // TOOLINFOA differs only in the text's type
  bool wide = m == TTM_ADDTOOLW || m == TTM_DELTOOLW || m == TTM_UPDATETIPTEXTW || m == TTM_ENUMTOOLSW ||
              m == TTM_GETTOOLINFOW || m == TTM_NEWTOOLRECTW;
  switch (m) {
  case TTM_ADDTOOLW:
  case TTM_ADDTOOLA: return addTool(h, s, ti, wide);
  case TTM_DELTOOLW:
  case TTM_DELTOOLA: {
    int i = findTool(s, ti);
    if (i < 0) return 0;
    if (s->current == i) hide(h, s);
    else if (s->current > i) --s->current;
    s->tools.erase(s->tools.begin() + i);
    return 0;
  }
  case TTM_UPDATETIPTEXTW:
  case TTM_UPDATETIPTEXTA: {
    int i = findTool(s, ti);
    if (i < 0) return 0;
    s->tools[size_t(i)].text = textIn(ti->lpszText, wide, &s->tools[size_t(i)].callback);
    if (s->shown && s->current == i) {
      s->showing = s->tools[size_t(i)].text;
      InvalidateRect(h, nullptr, TRUE);
    }
    return 0;
  }
  case TTM_NEWTOOLRECTW:
  case TTM_NEWTOOLRECTA: {
    int i = findTool(s, ti);
    if (i >= 0) s->tools[size_t(i)].rect = ti->rect;
    return 0;
  }
  case TTM_GETTOOLCOUNT: return LRESULT(s->tools.size());
  case TTM_ENUMTOOLSW:
  case TTM_ENUMTOOLSA:
    if (!ti || wp >= s->tools.size()) return FALSE;
    toolOut(s->tools[wp], ti);
    return TRUE;
  case TTM_GETTOOLINFOW:
  case TTM_GETTOOLINFOA: {
    int i = findTool(s, ti);
    if (i < 0) return FALSE;
    toolOut(s->tools[size_t(i)], ti);
    return TRUE;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

LRESULT tipMessages(HWND h, Tips *s, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case TTM_ACTIVATE:
    s->active = wp != 0;
    if (!s->active) hide(h, s);
    return 0;
  case TTM_RELAYEVENT: relay(h, reinterpret_cast<const MSG *>(lp)); return 0;
  case TTM_SETDELAYTIME: {
    int v = int(short(LOWORD(lp)));
    switch (wp) {
    case TTDT_INITIAL: s->initial = v < 0 ? 500 : v; break;
    case TTDT_AUTOPOP: s->autopop = v < 0 ? 5000 : v; break;
    case TTDT_RESHOW: s->reshow = v < 0 ? 100 : v; break;
    default: // automatic: the others follow the initial delay
      s->initial = v < 0 ? 500 : v;
      s->autopop = s->initial * 10;
      s->reshow = s->initial / 5;
      break;
    }
    return 0;
  }
  case TTM_GETDELAYTIME:
    return wp == TTDT_AUTOPOP ? s->autopop : wp == TTDT_RESHOW ? s->reshow : s->initial;
  case TTM_SETMAXTIPWIDTH: {
    int old = s->maxWidth;
    s->maxWidth = int(lp);
    return old;
  }
  case TTM_GETMAXTIPWIDTH: return s->maxWidth;
  case TTM_SETTITLEW:
  case TTM_SETTITLEA: {
    bool cb = false;
    s->icon = int(wp) <= TTI_ERROR ? int(wp) : TTI_NONE;
    s->title = textIn(reinterpret_cast<const void *>(lp), m == TTM_SETTITLEW, &cb);
    return TRUE;
  }
  case TTM_POP: hide(h, s); return 0;
  case TTM_TRACKACTIVATE: {
    auto *ti = reinterpret_cast<TOOLINFOW *>(lp);
    int i = findTool(s, ti);
    if (!wp || i < 0) {
      s->tracking = false;
      hide(h, s);
      return 0;
    }
    hide(h, s);
    s->tracking = true;
    s->current = i;
    showAt(h, s, POINT{s->trackAt.x, s->trackAt.y - 20});
    return 0;
  }
  case TTM_TRACKPOSITION:
    s->trackAt = POINT{xOf(lp), yOf(lp)};
    if (s->tracking && s->shown)
      SetWindowPos(h, HWND_TOPMOST, s->trackAt.x, s->trackAt.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
  default: return toolMessages(h, s, m, wp, lp);
  }
}

void timer(HWND h, Tips *s, UINT_PTR id) {
  if (id == kShowTimer) {
    KillTimer(h, kShowTimer);
    POINT p;
    GetCursorPos(&p);
    if (s->current >= 0 && s->current < int(s->tools.size()) && toolAt(s, p) == s->current) showAt(h, s, p);
  } else if (id == kPopTimer) {
    int cur = s->current;
    hide(h, s);
    s->current = cur; // it shows again only after the pointer leaves the tool
    SetTimer(h, kLeaveTimer, kLeaveCheckMs, nullptr);
  } else if (id == kLeaveTimer) {
    POINT p;
    GetCursorPos(&p);
    if (toolAt(s, p) != s->current) hide(h, s);
  }
}

} // namespace

LRESULT tooltipProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Tips *s = lifecycle<Tips>(h, m);
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case WM_NCHITTEST: return HTTRANSPARENT;
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case WM_TIMER: timer(h, s, wp); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, s, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return tipMessages(h, s, m, wp, lp);
  }
}

} // namespace cc
