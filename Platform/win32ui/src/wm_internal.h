// The window manager's state. Only the window layer's sources include this header.
#pragma once

#include "win32_ui.h"

#include "../../gdi/src/gdi_internal.h"

#include <QRegion>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace wm {

using u16 = std::u16string;

struct WndClass {
  u16 name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  u16 menuName;
  ATOM atom = 0;
  std::vector<uint8_t> extra;
  int windows = 0;
};

struct ScrollBar {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  bool shown = false;
  UINT disabled = 0;
  bool idle = false; // disabled by SIF_DISABLENOSCROLL while its range needs no bar
};

struct Wnd {
  HWND handle = nullptr;
  WndClass *cls = nullptr;
  DWORD style = 0, exStyle = 0;
  Wnd *parent = nullptr; // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<Wnd *> children; // z-order: front is the top
  RECT rect{};                 // window rectangle in the parent's client coordinates
  RECT client{};               // client rectangle in the same coordinates
  u16 text;
  WNDPROC proc = nullptr;
  bool procUnicode = false;
  LONG_PTR userData = 0;
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  DWORD thread = 0;
  QRegion update;       // client coordinates
  bool erase = false;   // WM_ERASEBKGND due with the next BeginPaint
  bool ncPaint = false; // WM_NCPAINT due
  bool internalPaint = false;
  bool needSize = false; // WM_SIZE and WM_MOVE not sent yet (overlapped windows)
  bool destroying = false;
  bool dead = false;
  bool active = false; // caption drawn active
  RECT restore{};       // placement before minimising or maximising
  HICON iconBig = nullptr, iconSmall = nullptr;
  ScrollBar hscroll, vscroll;
  std::map<u16, HANDLE> props;
  bool isDesktop = false;
  bool dialog = false; // made by the dialog manager
  bool narrow = false; // made by a narrow call: IsWindowUnicode answers FALSE
  HMENU menu = nullptr; // attached menu of a top-level window (no bar is drawn)
};

std::recursive_mutex &lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// Monitors (wm_monitor.cpp): the primary's rectangle and work area, the monitor nearest a
// point or sharing most of a rectangle (its work area with `work`), and their union.
RECT primaryWorkArea();
void setPrimaryWorkArea(const RECT &work);
RECT primaryMonitor();
RECT monitorNear(POINT p, bool work);
RECT monitorNear(const RECT &r, bool work);
RECT virtualScreen();
int monitorCount();

Wnd *desktop();
Wnd *get(HWND h); // null for no window (or a destroyed one); the desktop answers too
inline Wnd *getLocked(HWND h) { return get(h); }
Wnd *topLevelOf(Wnd *w);
std::set<DWORD> windowThreads(); // the threads that own live windows
bool isChildStyle(const Wnd *w);
RECT screenRect(const Wnd *w);   // window rectangle in screen coordinates
RECT screenClient(const Wnd *w); // client rectangle in screen coordinates
bool reallyVisible(const Wnd *w);
std::vector<Wnd *> topLevels(); // z-order
// Where a top-level window that comes to the front goes among the top-level windows `tops`: an
// open menu (the layer's, or a topmost owned popup while the mouse is held by it, by its owner or by
// another such popup of its owner) stays above every other window while it shows (a window that arrives meanwhile goes right below it); another
// menu (a submenu) goes above.
std::vector<Wnd *>::iterator frontFor(std::vector<Wnd *> &tops, const Wnd *w);

// Strings.
u16 fromA(LPCSTR s);
u16 fromW(LPCWSTR s);
std::string toA(const u16 &s);
u16 fold(const u16 &s); // case-insensitive key
u16 registeredName(UINT id); // a registered message's or clipboard format's name, or empty
// Copies text into a caller's buffer of count characters, always terminated within it;
// answers the characters copied.
int copyOut(const u16 &text, LPWSTR buf, int count);
int copyOut(const u16 &text, LPSTR buf, int count);

// Messages.
LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
LRESULT callProc(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool callerUnicode);
bool procIsUnicode(WNDPROC proc);
void rememberProc(WNDPROC proc, bool unicode);
LRESULT callHook(int idHook, int code, WPARAM wp, LPARAM lp); // 0 when no hook
void installQueueHooks();

// Placement and non-client area.
void ncMetrics(DWORD style, DWORD exStyle, RECT &borders, int &caption, bool &thick);
// Whether an overlapped window gets a caption without asking for one (not on the handheld).
bool captionImplied();
RECT calcClient(Wnd *w, const RECT &windowRect); // via WM_NCCALCSIZE
QRegion visibleRegion(const Wnd *w, bool client, bool clipChildren); // screen coordinates
void exposeScreen(const QRegion &area); // repaints what lies under an area that changed
void invalidate(Wnd *w, const QRegion &clientRgn, bool erase, bool frame, bool children);
LRESULT defNcHitTest(Wnd *w, POINT screenPt);
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
void defNcPaint(HWND hwnd);
void moveSizeLoop(HWND hwnd, WPARAM command, POINT start);
void activate(HWND hwnd, bool mouse);
void activateNext(Wnd *leaving);
// Puts the windows that w owns (of its band) right above it.
void raiseOwnedAbove(Wnd *w);
void destroyWindow(HWND hwnd);
// Frees the calling thread's destroyed windows once no window procedure of the thread runs
// (its outermost message loop): until then code further up may still hold their records.
void sweepDeadWindows();
void setFocusTo(HWND hwnd);
void forgetWindowState(Wnd *w); // focus, active, capture pointing at a dying window
// A press on a window hidden or minimised since the last one starts a click of its own, never
// the second half of a double click (a quick click on a minimise box after a restore).
void forgetClickIn(HWND hwnd);

// Input state.
// Posted beside the key-down of F1: it reaches DefWindowProc even where the focus
// window's procedure keeps every key to itself (an edit does), and becomes WM_HELP there.
constexpr UINT kMsgKeyF1 = 0x004Du;
void setKeyDown(int vk, bool down);
bool keyDown(int vk);
WPARAM mouseKeyFlags();

// Menus.
void destroyMenuOf(Wnd *w); // a window's attached menu goes with it

// Dialog manager hooks into the window manager.
LRESULT defDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
extern HFONT (*dialogFontOf)(HWND);

// The standard icon or cursor of an id (IDI_*, IDC_*), a new one each call.
HICON drawStandardPicture(uintptr_t id, bool cursor);
} // namespace wm
