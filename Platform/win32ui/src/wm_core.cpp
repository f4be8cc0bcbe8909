// Window handles, classes, creation and destruction, window values and the tree.
#include "wm_internal.h"
#include "ctl_internal.h"
#include "wm_session.h"

#include "win32_error.h"
#include "win32_string.h"
#include "win32_system.h"
#include "win32_thread.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

namespace wm {

// The mutex is recursive because functions that already hold it call get(), which locks it again.
// It lives on the heap and is not deleted, so code that still runs during static destruction can
// lock it.
std::recursive_mutex &lock() {
  static auto *m = new std::recursive_mutex;
  return *m;
}

namespace {
// Maps a handle's number to its record. A destroyed window keeps its entry, marked dead, until
// sweepDeadWindows removes it, so code that walks the table has to test dead itself, as get()
// does.
std::unordered_map<uintptr_t, Wnd *> &table() {
  static auto *t = new std::unordered_map<uintptr_t, Wnd *>;
  return *t;
}
// Destroyed windows, kept until their thread can no longer be using them (see sweepDeadWindows).
struct Grave {
  Wnd *w;
  // The thread that made the window. A sweep on another thread leaves the record alone.
  DWORD thread;
  std::chrono::steady_clock::time_point since;
};
std::vector<Grave> &graveyard() {
  static auto *g = new std::vector<Grave>;
  return *g;
}
// Keyed by the folded name, so lookups ignore case. The unique_ptr keeps each WndClass at a fixed
// address, which matters because windows hold a plain pointer to their class.
std::map<u16, std::unique_ptr<WndClass>> &classes() {
  static auto *c = new std::map<u16, std::unique_ptr<WndClass>>;
  return *c;
}
// The desktop is made before any other window and takes 0x10010; outside a session the next window
// gets 0x10012.
uintptr_t g_nextHandle = 0x10010;
ATOM g_nextAtom = 0xC100;

HWND newHandle(Wnd *w) {
  // 32-bit handles, even, never reused while the process runs; in a session they carry
  // the process's slot, so that no other process's window has the same number
  uintptr_t h;
  // The desktop takes its number from the local counter even in a session, which is why desktop()
  // has to set isDesktop before it asks for a handle.
  if (!w->isDesktop && session::joined()) {
    h = session::nextHandle();
  } else {
    h = g_nextHandle;
    g_nextHandle += 2;
  }
  table()[h] = w;
  return reinterpret_cast<HWND>(h);
}
} // namespace

// Root of the window tree, built on the first call; the language guarantees that the initialiser
// runs once even if several threads arrive together. Top-level windows are its children, listed
// from front to back, and its size is that of the screen at that first call.
Wnd *desktop() {
  static Wnd *d = [] {
    auto *w = new Wnd;
    w->isDesktop = true;
    w->handle = newHandle(w);
    w->style = WS_VISIBLE | WS_CLIPCHILDREN;
    w->rect = RECT{0, 0, gdi::screen().width(), gdi::screen().height()};
    w->client = w->rect;
    return w;
  }();
  return d;
}

// Turns a handle into its record, or null when the handle is null, unknown or dead. The lock is
// released on return, yet the pointer stays usable for a while: a window that dies is only marked,
// and its memory is kept for at least a second. Code that sends a message must call this again
// afterwards, since the handler may have destroyed the window.
Wnd *get(HWND h) {
  if (!h) return nullptr;
  Guard g(lock());
  // Makes sure the desktop is in the table before the lookup.
  desktop();
  auto it = table().find(reinterpret_cast<uintptr_t>(h));
  if (it == table().end() || it->second->dead) return nullptr;
  return it->second;
}

std::set<DWORD> windowThreads() {
  Guard g(lock());
  std::set<DWORD> threads;
  for (auto &entry : table())
    if (!entry.second->dead && !entry.second->isDesktop) threads.insert(entry.second->thread);
  return threads;
}

// Climbs the parent links until the next step would be the desktop. Owner links are not followed,
// so a dialog owned by a frame is its own top-level window. Null gives null, and the desktop gives
// itself.
Wnd *topLevelOf(Wnd *w) {
  while (w && w->parent && !w->parent->isDesktop) w = w->parent;
  return w;
}

bool isChildStyle(const Wnd *w) { return (w->style & WS_CHILD) != 0; }

// A rect is stored relative to the parent's client area, so the client origin of each ancestor
// below the desktop is added. A child at left 10 in a top-level window whose client area starts at
// 30 has a screen left of 40.
RECT screenRect(const Wnd *w) {
  RECT r = w->rect;
  for (const Wnd *p = w->parent; p && !p->isDesktop; p = p->parent) OffsetRect(&r, p->client.left, p->client.top);
  return r;
}

// The client rectangle is stored in the parent's coordinates, just like rect, and not relative to
// the window itself. That is why the sum starts at the parent and leaves out the window's own
// origin.
RECT screenClient(const Wnd *w) {
  RECT r = w->client;
  for (const Wnd *p = w->parent; p && !p->isDesktop; p = p->parent) OffsetRect(&r, p->client.left, p->client.top);
  return r;
}

// True when the window and each ancestor below the desktop have WS_VISIBLE. Reaching the desktop
// means visible; a parent chain that ends in null, or a null argument, gives false.
bool reallyVisible(const Wnd *w) {
  for (; w && !w->isDesktop; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return w != nullptr;
}

// Returns a copy of the list, so the caller can walk it while windows are being added or removed.
// The pointers in it are still the shared records.
std::vector<Wnd *> topLevels() {
  Guard g(lock());
  return desktop()->children;
}

namespace {
bool isOwnedTopmostPopup(const Wnd *w) {
  // Comparing the masked bits with WS_POPUP asks for two things at once: the popup bit is set and
  // the child bit is clear.
  return (w->style & (WS_CHILD | WS_POPUP)) == WS_POPUP && (w->exStyle & WS_EX_TOPMOST) && w->owner;
}

// A popup of a menu: the layer's own, or a topmost owned popup while the mouse is held by it
// (a context menu that runs its own loop), by the window that owns it (a command bar's drop-down,
// a drop list), or by another such popup of the same owner (the context menu whose submenu it
// is): every click goes to its tracking loop.
bool isMenuWindow(const Wnd *w) {
  if (w->cls && w->cls->name == u"#32768") return true;
  if (!isOwnedTopmostPopup(w)) return false;
  // Both handles are looked up again because either window may be gone by now; without a live
  // capture window and a live owner this is not treated as a menu.
  Wnd *capture = get(GetCapture()), *owner = get(w->owner);
  if (!capture || !owner) return false;
  Wnd *holder = topLevelOf(capture);
  if (holder == w || topLevelOf(owner) == holder) return true;
  // The submenu case: the mouse is held by another topmost popup, and the owners of both popups
  // lie in the same top-level window.
  Wnd *holderOwner = isOwnedTopmostPopup(holder) ? get(holder->owner) : nullptr;
  return holderOwner && topLevelOf(holderOwner) == topLevelOf(owner);
}
} // namespace

// Finds where a window goes when it is brought to the front. A menu goes to the very start; others
// go below the unbroken run of visible menus there, so with menu, menu, frame the answer is the
// third position. The iterator becomes invalid once the list changes, so the caller has to hold
// the lock until it has inserted.
std::vector<Wnd *>::iterator frontFor(std::vector<Wnd *> &tops, const Wnd *w) {
  auto it = tops.begin();
  if (isMenuWindow(w)) return it;
  while (it != tops.end() && ((*it)->style & WS_VISIBLE) && isMenuWindow(*it)) ++it;
  return it;
}

// Narrow strings are taken as UTF-8, whatever the system code page is. Null becomes an empty
// string, so callers that must tell the two apart have to test the pointer first.
u16 fromA(LPCSTR s) {
  if (!s) return u16();
  QString q = QString::fromUtf8(s);
  return u16(reinterpret_cast<const char16_t *>(q.utf16()), size_t(q.size()));
}
u16 fromW(LPCWSTR s) { return s ? u16(s) : u16(); }
std::string toA(const u16 &s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size())).toUtf8().toStdString();
}
// Upper-cases a name to make a key that ignores case. Class and property names use it both when
// stored and when looked up. The result can be longer than the input, so it is a key and not text
// to show.
u16 fold(const u16 &s) {
  QString q = QString::fromUtf16(s.data(), qsizetype(s.size())).toUpper();
  return u16(reinterpret_cast<const char16_t *>(q.utf16()), size_t(q.size()));
}

// Copies as much as fits, always ends the buffer with a null and returns the length without it.
// The count is in UTF-16 units and includes the terminator: five characters into a buffer of 4
// give three characters, a null and the result 3. A null buffer or a count below 1 writes nothing
// and returns 0.
int copyOut(const u16 &text, LPWSTR buf, int count) {
  if (!buf || count <= 0) return 0;
  int n = std::min<int>(int(text.size()), count - 1);
  // never split a surrogate pair at the end of the buffer
  if (n > 0 && n < int(text.size()) && (text[size_t(n) - 1] & 0xFC00) == 0xD800) --n;
  memcpy(buf, text.data(), size_t(n) * sizeof(WCHAR));
  buf[n] = 0;
  return n;
}

// Here count is in bytes of UTF-8. An "é" takes two bytes, so with a count of 2 there is room for
// one byte; the loop sees that the cut falls inside the character and backs up to 0, leaving an
// empty string.
int copyOut(const u16 &text, LPSTR buf, int count) {
  if (!buf || count <= 0) return 0;
  std::string a = toA(text);
  int n = std::min<int>(int(a.size()), count - 1);
  // cut at a character boundary: never leave half of a UTF-8 sequence
  while (n > 0 && n < int(a.size()) && (uint8_t(a[size_t(n)]) & 0xC0) == 0x80) --n;
  memcpy(buf, a.data(), size_t(n));
  buf[n] = 0;
  return n;
}

} // namespace wm

using namespace wm;

// Classes.
namespace {
// Common part of the four Register functions. It is a template because the A, W and Ex structures
// share these field names; what differs between them (text width, small icon) arrives as separate
// arguments.
template <typename WC> ATOM registerClass(const WC &wc, const u16 &name, const u16 &menu, HICON sm, bool unicode) {
  // The lower bounds matter because both sizes are later cast to size_t, where a negative number
  // would become an enormous allocation.
  if (!wc.lpfnWndProc || name.empty() || wc.cbWndExtra < 0 || wc.cbClsExtra < 0 || wc.cbWndExtra > 40000 ||
      wc.cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  win32ui::startup();
  Guard g(lock());
  // Names that differ only in case share a key and so clash. The caller's spelling is kept in
  // name, which is what GetClassName returns.
  u16 key = fold(name);
  if (classes().count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<WndClass>();
  c->name = name;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->unicode = unicode;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSm = sm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->menuName = menu;
  c->atom = g_nextAtom++;
  c->extra.assign(size_t(wc.cbClsExtra), 0);
  rememberProc(wc.lpfnWndProc, unicode);
  // Read before the move, after which c is null.
  ATOM atom = c->atom;
  classes()[key] = std::move(c);
  return atom;
}

// Turns a class argument into its key in classes(). The flag says which of the two pointers is
// read; the other may be null. An atom is searched for among the registered classes, and an
// unknown one gives an empty key, which registerClass never stores.
u16 classKey(LPCWSTR wname, LPCSTR aname, bool wide) {
  // an atom given as MAKEINTATOM
  const void *p = wide ? static_cast<const void *>(wname) : static_cast<const void *>(aname);
  if (IS_INTRESOURCE(p)) {
    ATOM atom = ATOM(reinterpret_cast<uintptr_t>(p));
    Guard g(lock());
    for (auto &c : classes())
      if (c.second->atom == atom) return c.first;
    return u16();
  }
  return fold(wide ? fromW(wname) : fromA(aname));
}

// The second lookup is needed because registering the standard class adds a new entry that the
// first iterator does not point to. The returned pointer is valid until the class is unregistered.
WndClass *findClass(const u16 &key) {
  Guard g(lock());
  auto it = classes().find(key);
  // the standard controls' classes exist from their first use on
  if (it == classes().end() && ctl::registerStandardClass(key)) it = classes().find(key);
  return it == classes().end() ? nullptr : it->second.get();
}

u16 menuNameW(LPCWSTR m) { return (m && !IS_INTRESOURCE(m)) ? fromW(m) : u16(); }
u16 menuNameA(LPCSTR m) { return (m && !IS_INTRESOURCE(m)) ? fromA(m) : u16(); }

bool unregisterClass(const u16 &key) {
  Guard g(lock());
  auto it = classes().find(key);
  if (it == classes().end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Live windows point straight at the WndClass, so erasing it now would leave them with a
  // dangling pointer. The count goes up in createWindow and down in sendNcDestroy.
  if (it->second->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return false;
  }
  classes().erase(it);
  return true;
}

template <typename WC> bool classInfo(const u16 &key, WC *wc) {
  WndClass *c = findClass(key);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = nullptr; // the caller's name stays the caller's
  return true;
}
} // namespace

ATOM RegisterClassW(const WNDCLASSW *wc) {
  if (!wc) return 0;
  return registerClass(*wc, fromW(wc->lpszClassName), menuNameW(wc->lpszMenuName), nullptr, true);
}
ATOM RegisterClassA(const WNDCLASSA *wc) {
  if (!wc) return 0;
  return registerClass(*wc, fromA(wc->lpszClassName), menuNameA(wc->lpszMenuName), nullptr, false);
}
ATOM RegisterClassExW(const WNDCLASSEXW *wc) {
  // The size is checked before other fields are read, because it tells whether the caller's
  // structure has the layout expected here.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) return 0;
  return registerClass(*wc, fromW(wc->lpszClassName), menuNameW(wc->lpszMenuName), wc->hIconSm, true);
}
ATOM RegisterClassExA(const WNDCLASSEXA *wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) return 0;
  return registerClass(*wc, fromA(wc->lpszClassName), menuNameA(wc->lpszMenuName), wc->hIconSm, false);
}
// The instance is ignored: a class is found by name or atom alone, whichever module registered it.
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) { return unregisterClass(classKey(name, nullptr, true)); }
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) { return unregisterClass(classKey(nullptr, name, false)); }
BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW *wc) { return classInfo(classKey(name, nullptr, true), wc); }
BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA *wc) { return classInfo(classKey(nullptr, name, false), wc); }
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR name, WNDCLASSEXW *wc) {
  WndClass *c = findClass(classKey(name, nullptr, true));
  if (!classInfo(classKey(name, nullptr, true), wc)) return FALSE;
  // The small icon exists only in the Ex structures, so the shared template cannot fill it in.
  wc->hIconSm = c->iconSm;
  return TRUE;
}
BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, WNDCLASSEXA *wc) {
  WndClass *c = findClass(classKey(nullptr, name, false));
  if (!classInfo(classKey(nullptr, name, false), wc)) return FALSE;
  wc->hIconSm = c->iconSm;
  return TRUE;
}

namespace {
// Looks among this process's windows first and then asks the session about another process's
// window. The lock is given up before the session is asked. The type of the buffer picks the
// copyOut overload, so the same code serves both widths.
template <typename C> int className(HWND hwnd, C *name, int count) {
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (w && w->cls) return copyOut(w->cls->name, name, count);
  }
  session::Remote r;
  if (!session::describe(hwnd, r)) return 0;
  return copyOut(r.className, name, count);
}
} // namespace

int GetClassNameW(HWND hwnd, LPWSTR name, int count) { return className(hwnd, name, count); }
int GetClassNameA(HWND hwnd, LPSTR name, int count) { return className(hwnd, name, count); }

namespace {
// Reads or replaces a value of the window's class, not of the window, so a change is seen by the
// other windows that share the class.
ULONG_PTR classLong(HWND hwnd, int index, bool set, LONG_PTR value) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WndClass *c = w->cls;
  // Returns the old value in either mode and stores the new one only when set is true, with the
  // cast taken from the type of the field.
  auto swap = [&](auto &field) {
    ULONG_PTR old = (ULONG_PTR)(field);
    if (set) field = (std::remove_reference_t<decltype(field)>)(value);
    return old;
  };
  switch (index) {
  case GCLP_HBRBACKGROUND: return swap(c->background);
  case GCLP_HCURSOR: return swap(c->cursor);
  case GCLP_HICON: return swap(c->icon);
  case GCLP_HICONSM: return swap(c->iconSm);
  // Windows copy the procedure from their class when they are created, so a new one here reaches
  // windows made later and not those that already exist.
  case GCLP_WNDPROC: return swap(c->proc);
  case GCL_STYLE: return swap(c->style);
  // The sizes and the atom can be read but not changed; a value passed in is ignored.
  case GCL_CBWNDEXTRA: return ULONG_PTR(c->wndExtra);
  case GCL_CBCLSEXTRA: return ULONG_PTR(c->clsExtra);
  case GCW_ATOM: return c->atom;
  case GCLP_HMODULE: return swap(c->instance);
  default:
    // The whole value has to fit. With 16 class extra bytes and an 8-byte LONG_PTR, indexes 0 to 8
    // work and 9 is refused. The bytes are copied with memcpy since an index need not be aligned.
    if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= c->extra.size()) {
      LONG_PTR old;
      memcpy(&old, &c->extra[size_t(index)], sizeof old);
      if (set) memcpy(&c->extra[size_t(index)], &value, sizeof value);
      return ULONG_PTR(old);
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
}
} // namespace

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) { return classLong(hwnd, index, false, 0); }
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) { return classLong(hwnd, index, false, 0); }
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) { return classLong(hwnd, index, true, value); }
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) { return classLong(hwnd, index, true, value); }

// Creation.
namespace {
// The arguments of both CreateWindowEx functions in one form, with the text already in UTF-16.
// createWindow takes it by value because it rewrites styles, position and size; the messages then
// carry the adjusted values.
struct CreateArgs {
  DWORD exStyle;
  u16 className, name;
  bool classIsAtom;
  DWORD style;
  int x, y, cx, cy;
  HWND parent;
  HMENU menu;
  HINSTANCE inst;
  LPVOID param;
  bool unicode;
};

void sendCreateLike(Wnd *w, UINT msg, const CreateArgs &a, LRESULT &result) {
  // the procedure gets the structure in its own width
  HWND h = w->handle;
  {
    // The structure lists height before width and y before x, the reverse of the order in
    // CreateArgs.
    CREATESTRUCTW cs{a.param, a.inst, a.menu, a.parent, a.cy, a.cx, a.y, a.x, LONG(a.style),
                     reinterpret_cast<LPCWSTR>(a.name.c_str()), reinterpret_cast<LPCWSTR>(a.className.c_str()),
                     a.exStyle};
    // Tested at each call, so a procedure replaced during WM_NCCREATE gets WM_CREATE in its own
    // width.
    if (w->procUnicode) {
      result = send(h, msg, 0, reinterpret_cast<LPARAM>(&cs), true);
      return;
    }
    // These strings have to outlive the send, because the structure holds only pointers into them.
    std::string name = toA(a.name), cls = toA(a.className);
    CREATESTRUCTA csa{a.param, a.inst, a.menu, a.parent, a.cy, a.cx, a.y, a.x, LONG(a.style),
                      name.c_str(), cls.c_str(), a.exStyle};
    result = send(h, msg, 0, reinterpret_cast<LPARAM>(&csa), false);
  }
}

// Settles the parent, owner, styles and size first, then links the record into the tree, and only
// then runs outside code: the hook, WM_NCCREATE, WM_CREATE, the size and move messages and the
// showing. Each of these may destroy the window, so the handle is looked up again between them,
// and null is returned once it is gone. No record exists before the checks are passed, so the
// early failures have nothing to undo.
HWND createWindow(CreateArgs a) {
  win32::ensureMessageQueue();
  win32ui::startup();
  WndClass *cls = findClass(fold(a.className));
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // a top-level window made without a menu gets its class's menu
  if (!(a.style & WS_CHILD) && !a.menu && !cls->menuName.empty())
    a.menu = LoadMenuW(cls->instance, reinterpret_cast<LPCWSTR>(cls->menuName.c_str()));
  Wnd *parent = nullptr;
  HWND owner = nullptr;
  {
    Guard g(lock());
    // A child must have a live parent. For other windows the parent argument names the owner, may
    // be null, and the window itself hangs under the desktop.
    if (a.style & WS_CHILD) {
      parent = a.parent == HWND_MESSAGE ? desktop() : get(a.parent);
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else {
      parent = desktop();
      if (a.parent) {
        Wnd *o = get(a.parent);
        if (!o) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return nullptr;
        }
        // the owner of a top-level window is always a top-level window; a topmost owner's
        // windows are topmost too, so that its dialogs never open under it or its like
        Wnd *top = topLevelOf(o);
        // The owner is kept as a handle and not as a pointer, so an owner that has since died is
        // simply not found.
        owner = top->handle;
        if (top->exStyle & WS_EX_TOPMOST) a.exStyle |= WS_EX_TOPMOST;
      }
    }
  }
  // Overlapped windows: caption and border are implied on the desktop; the handheld's window
  // manager draws a caption only where the style asks for one.
  if (!(a.style & (WS_CHILD | WS_POPUP)) && !captionImplied()) a.style |= WS_CLIPSIBLINGS;
  else if (!(a.style & (WS_CHILD | WS_POPUP))) a.style |= WS_CLIPSIBLINGS | WS_CAPTION;
  if (!(a.style & WS_CHILD)) a.style |= WS_CLIPSIBLINGS;
  // WS_CAPTION is made of two bits, one of which is WS_BORDER, so it has to be compared as a
  // whole: a window with just a border must not count as having a caption.
  if ((a.style & WS_CAPTION) == WS_CAPTION || (a.exStyle & WS_EX_DLGMODALFRAME) || (a.style & WS_THICKFRAME))
    if (!(a.style & WS_CHILD) || (a.exStyle & WS_EX_DLGMODALFRAME)) a.exStyle |= WS_EX_WINDOWEDGE;
  bool overlapped = !(a.style & (WS_CHILD | WS_POPUP));
  // When x is CW_USEDEFAULT the caller's y is dropped, and below the height is dropped along with
  // the width. Only overlapped windows get useful defaults: on a primary monitor 800 wide the
  // width becomes 600, while popups and children get 0.
  if (a.x == CW_USEDEFAULT) {
    a.x = overlapped ? 26 : 0;
    a.y = overlapped ? 26 : 0;
  }
  if (a.cx == CW_USEDEFAULT) {
    RECT primary = primaryMonitor();
    a.cx = overlapped ? (primary.right - primary.left) * 3 / 4 : 0;
    a.cy = overlapped ? (primary.bottom - primary.top) * 3 / 4 : 0;
  }
  auto *w = new Wnd;
  {
    // The handle is entered in the table and the record filled under a single lock, so another
    // thread that finds the handle does not see a half-filled window.
    Guard g(lock());
    w->handle = newHandle(w);
    w->cls = cls;
    cls->windows++;
    // The window stays hidden while its creation messages run; ShowWindow at the end makes it
    // visible if the caller asked for that.
    w->style = a.style & ~WS_VISIBLE;
    w->exStyle = a.exStyle;
    w->parent = parent;
    w->owner = owner;
    // A negative size is treated as 0, so the right and bottom edges are never before the left and
    // top.
    w->rect = RECT{a.x, a.y, a.x + std::max(0, a.cx), a.y + std::max(0, a.cy)};
    w->client = w->rect;
    w->text = a.name;
    w->proc = cls->proc;
    w->procUnicode = cls->unicode;
    // The menu argument has two meanings: for a child it is the control's identifier, otherwise it
    // is a real menu handle.
    w->id = (a.style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(a.menu) : 0;
    w->menu = (a.style & WS_CHILD) ? nullptr : a.menu;
    w->narrow = !a.unicode;
    w->instance = a.inst;
    w->extra.assign(size_t(cls->wndExtra), 0);
    // Ties the window to its creator: DestroyWindow refuses other threads, and the dead record is
    // freed by this thread's sweep.
    w->thread = GetCurrentThreadId();
    w->needSize = overlapped;
    // new top-level windows go on top (below the topmost ones); new children go below
    // their siblings, so that the first child made comes first in tab order
    auto &sib = parent->children;
    if (a.style & WS_CHILD) {
      sib.push_back(w);
    } else {
      // Starts below the open menus. A window that is not topmost then also passes the topmost
      // ones, so among a topmost T and a plain A it lands between the two, while a new topmost
      // window lands before T.
      auto pos = frontFor(sib, w);
      if (!(a.exStyle & WS_EX_TOPMOST))
        while (pos != sib.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
      sib.insert(pos, w);
    }
  }
  HWND h = w->handle;
  // Creation hook: a non-zero answer refuses the window.
  {
    CREATESTRUCTW cs{a.param, a.inst, a.menu, a.parent, a.cy, a.cx, a.y, a.x, LONG(a.style),
                     reinterpret_cast<LPCWSTR>(a.name.c_str()), reinterpret_cast<LPCWSTR>(a.className.c_str()),
                     a.exStyle};
    CBT_CREATEWNDW cbt{&cs, HWND_TOP};
    if (callHook(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
      // Calls the inner function, so a refused window is taken down without asking the hook about
      // its destruction and without a WM_PARENTNOTIFY.
      destroyWindow(h);
      return nullptr;
    }
  }
  if (!(a.style & WS_CHILD)) {
    MINMAXINFO mmi{};
    RECT primary = primaryMonitor();
    mmi.ptMaxSize = POINT{primary.right - primary.left, primary.bottom - primary.top};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    // A top-level window gets this before WM_NCCREATE, so a procedure that sets up its own data in
    // WM_NCCREATE must cope with one earlier message.
    send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), true);
  }
  LRESULT r = 0;
  if (!get(h)) return nullptr;
  sendCreateLike(w, WM_NCCREATE, a, r);
  // The two creation messages refuse in different ways: WM_NCCREATE with 0, WM_CREATE with -1. A
  // procedure that returns 0 for both is therefore refused here.
  if (!get(h) || !r) {
    if (get(h)) destroyWindow(h);
    return nullptr;
  }
  {
    RECT wr;
    {
      Guard g(lock());
      wr = w->rect;
    }
    // Runs without the lock, on a copy of the rectangle; the lock is held only to read the old
    // value and to store the new one.
    RECT cr = calcClient(w, wr);
    Guard g(lock());
    w->client = cr;
  }
  sendCreateLike(w, WM_CREATE, a, r);
  if (!get(h)) return nullptr;
  if (r == -1) {
    destroyWindow(h);
    return nullptr;
  }
  // Children and popups learn their size and position now. Overlapped windows have needSize set
  // and are left out here.
  if (!w->needSize) {
    RECT cr;
    {
      Guard g(lock());
      cr = w->client;
    }
    // The width goes in the low 16 bits and the height in the high ones: 200 by 100 is sent as
    // 0x006400C8.
    send(h, WM_SIZE, SIZE_RESTORED, MAKELONG(cr.right - cr.left, cr.bottom - cr.top), true);
    send(h, WM_MOVE, 0, MAKELONG(cr.left, cr.top), true);
  }
  if ((a.style & WS_CHILD) && !(a.exStyle & WS_EX_NOPARENTNOTIFY)) {
    // the parent and its ancestors up to the first that does not want notices
    for (Wnd *p = parent; p && !p->isDesktop; p = p->parent) {
      // The low word of wParam names the event and the high word carries the child's identifier,
      // of which 16 bits survive.
      send(p->handle, WM_PARENTNOTIFY, MAKELONG(WM_CREATE, UINT(w->id)), reinterpret_cast<LPARAM>(h), true);
      if (!(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
    }
  }
  if (!get(h)) return nullptr;
  // A child is shown without being activated; SW_SHOW lets a top-level window become active.
  if (a.style & WS_VISIBLE) ShowWindow(h, (a.style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  if (!get(h)) return nullptr;
  return h;
}
} // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  // An atom is replaced by the key of its class, so the creation messages then carry the
  // upper-cased name: "MyWnd" arrives as "MYWND". Folding it once more in createWindow does no
  // harm.
  u16 cls = IS_INTRESOURCE(className) ? classKey(className, nullptr, true) : fromW(className);
  return createWindow(CreateArgs{exStyle, cls, fromW(windowName), false, style, x, y, cx, cy, parent, menu, inst,
                                 param, true});
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  u16 cls = IS_INTRESOURCE(className) ? classKey(nullptr, className, false) : fromA(className);
  return createWindow(CreateArgs{exStyle, cls, fromA(windowName), false, style, x, y, cx, cy, parent, menu, inst,
                                 param, false});
}

// Destruction: owned windows first; WM_DESTROY parent first, WM_NCDESTROY children first.
namespace wm {
namespace {
// Sends WM_DESTROY to the window and then down the tree. The children are collected as handles and
// looked up one by one, because a handler may destroy some of them on the way.
void sendDestroy(Wnd *w) {
  HWND h = w->handle;
  send(h, WM_DESTROY, 0, 0, true);
  std::vector<HWND> kids;
  {
    Guard g(lock());
    if (!get(h)) return;
    for (Wnd *c : w->children) kids.push_back(c->handle);
  }
  for (HWND k : kids)
    if (Wnd *c = get(k)) {
      // Set before the child gets its message, so a handler that calls DestroyWindow on it gets
      // TRUE and does not start a second round.
      c->destroying = true;
      sendDestroy(c);
    }
}

// Ends the windows from the leaves up. Until a window's own WM_NCDESTROY has returned its handle
// still resolves; after that it is marked dead, unlinked and buried, all under one lock.
void sendNcDestroy(Wnd *w) {
  std::vector<Wnd *> kids;
  {
    Guard g(lock());
    // A copy is needed, since each child removes itself from this list as it goes.
    kids = w->children;
  }
  for (Wnd *c : kids) sendNcDestroy(c);
  win32::killWindowTimers(w->handle);
  send(w->handle, WM_NCDESTROY, 0, 0, true);
  // Done after the last message, so the handler can still reach the menu.
  destroyMenuOf(w);
  Guard g(lock());
  forgetWindowState(w);
  w->dead = true;
  auto &sib = w->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  w->children.clear();
  // Lets the class be unregistered once its last window has gone.
  if (w->cls) w->cls->windows--;
  // Handles are never given out twice. The record stays as a dead entry while a caller further
  // up may still hold it, and is freed later by its thread (sweepDeadWindows).
  graveyard().push_back(Grave{w, w->thread, std::chrono::steady_clock::now()});
}
} // namespace

// The inner destruction, which leaves the checks on thread, hook and parent notice to
// DestroyWindow. The order is owned windows, hiding, activation and focus, WM_DESTROY and finally
// WM_NCDESTROY. A null handle or a window already being destroyed is ignored.
void destroyWindow(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w || w->destroying) return;
  // Set before outside code runs, so that a nested call for the same window returns at once.
  w->destroying = true;
  // owned top-level windows go first
  std::vector<HWND> owned;
  {
    Guard g(lock());
    for (Wnd *t : desktop()->children)
      if (t->owner == hwnd) owned.push_back(t->handle);
  }
  // Goes through the public function, so for each owned window the hook is asked and the thread is
  // checked. One that is refused stays alive.
  for (HWND o : owned) DestroyWindow(o);
  if (!get(hwnd)) return;
  if (w->style & WS_VISIBLE) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!get(hwnd)) return;
  {
    // activation and focus leave the window before it is told it goes
    HWND active = GetActiveWindow();
    if (active == hwnd) activateNext(w);
    HWND focus = GetFocus();
    // IsChild covers deeper descendants too, so focus in a control inside a nested panel is also
    // cleared.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) setFocusTo(nullptr);
    HWND cap = GetCapture();
    if (cap && (cap == hwnd || IsChild(hwnd, cap))) ReleaseCapture();
  }
  sendDestroy(w);
  if (!get(hwnd)) return;
  sendNcDestroy(w);
}

// Frees records of windows that the calling thread created and that have been dead long enough:
// one that died 1.5 seconds ago goes, one that died 0.4 seconds ago waits. Each thread that makes
// windows has to call this itself for its records to be freed.
void sweepDeadWindows() {
  // A second's grace: another thread that looked a window up just before it died is done with it.
  const auto limit = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const DWORD thread = GetCurrentThreadId();
  Guard g(lock());
  auto &dead = graveyard();
  if (dead.empty()) return;
  std::vector<Wnd *> freed;
  // The predicate also collects the records it removes, because what remove_if leaves behind the
  // new end cannot be relied on.
  auto kept = std::remove_if(dead.begin(), dead.end(), [&](const Grave &grave) {
    if (grave.thread != thread || grave.since > limit) return false;
    freed.push_back(grave.w);
    return true;
  });
  if (kept == dead.end()) return;
  dead.erase(kept, dead.end());
  // a live window that still names a dead one as its parent keeps it
  for (const auto &entry : table()) {
    const Wnd *live = entry.second;
    if (live->dead || !live->parent || !live->parent->dead) continue;
    auto it = std::find(freed.begin(), freed.end(), live->parent);
    if (it == freed.end()) continue;
    // Buried again with a new time, so it waits at least another second before the next try. Since
    // it also leaves the freed list, a second live child of the same parent finds nothing more to
    // do.
    dead.push_back(Grave{*it, thread, std::chrono::steady_clock::now()});
    freed.erase(it);
  }
  for (Wnd *w : freed) {
    // The table entry and the record go together, so no entry is left pointing at freed memory.
    table().erase(reinterpret_cast<uintptr_t>(w->handle));
    delete w;
  }
}
} // namespace wm

BOOL DestroyWindow(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Destruction sends messages and touches state that belong to the creating thread, so other
  // threads are turned away.
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  // A non-zero answer from the hook keeps the window alive, and the caller gets FALSE.
  if (callHook(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) return FALSE;
  if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && w->parent && !w->parent->isDesktop)
    send(w->parent->handle, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, UINT(w->id)), reinterpret_cast<LPARAM>(hwnd), true);
  destroyWindow(hwnd);
  return TRUE;
}

// Window values.
namespace {
// Serves the whole GetWindowLong family. The size (8, 4 or 2 bytes) matters only for the window's
// extra bytes; the named values are handled in full width and narrowed by the caller. The unicode
// flag counts only when the procedure is replaced.
LONG_PTR windowLong(HWND hwnd, int index, bool set, LONG_PTR value, bool unicode, size_t size) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
  case GWLP_WNDPROC: {
    Guard g(lock());
    LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
    if (set) {
      // The width of the function used to set the procedure decides how the window is treated from
      // then on: after SetWindowLongPtrA it counts as narrow.
      w->proc = reinterpret_cast<WNDPROC>(value);
      w->procUnicode = unicode;
      w->narrow = !unicode;
      rememberProc(w->proc, unicode);
    }
    return old;
  }
  case GWL_STYLE:
  case GWL_EXSTYLE: {
    DWORD old = index == GWL_STYLE ? w->style : w->exStyle;
    if (!set) return LONG_PTR(old);
    // The handler of WM_STYLECHANGING may edit this structure, so what is stored afterwards is
    // styleNew and not the caller's value.
    STYLESTRUCT ss{old, DWORD(value)};
    send(hwnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&ss), true);
    if (!get(hwnd)) return 0;
    {
      Guard g(lock());
      // The old WS_VISIBLE bit is put back, so this call can add visibility but not take it away.
      // The current style is read again here because the handler may have changed it.
      if (index == GWL_STYLE) w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE) | (ss.styleNew & WS_VISIBLE);
      else w->exStyle = ss.styleNew;
    }
    send(hwnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&ss), true);
    return LONG_PTR(old);
  }
  case GWLP_USERDATA: {
    Guard g(lock());
    LONG_PTR old = w->userData;
    if (set) w->userData = value;
    return old;
  }
  case GWLP_ID: {
    Guard g(lock());
    LONG_PTR old = LONG_PTR(w->id);
    if (set) w->id = UINT_PTR(value);
    return old;
  }
  case GWLP_HINSTANCE: {
    Guard g(lock());
    LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
    if (set) w->instance = reinterpret_cast<HINSTANCE>(value);
    return old;
  }
  case GWLP_HWNDPARENT: {
    Guard g(lock());
    // For a child this only reads: the parent is returned and a new value is ignored, as moving a
    // child is the job of SetParent.
    if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(w->parent->handle);
    LONG_PTR old = reinterpret_cast<LONG_PTR>(w->owner);
    if (set) {
      Wnd *o = get(reinterpret_cast<HWND>(value));
      // As at creation, the owner becomes the top-level window around the given one. A null or
      // unknown handle leaves the window without an owner.
      w->owner = o ? topLevelOf(o)->handle : nullptr;
    }
    return old;
  }
  default: {
    Guard g(lock());
    // The whole value has to fit: with 8 extra bytes, a 4-byte access at index 4 works and one at
    // 6 is refused.
    if (index < 0 || size_t(index) + size > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    // Cleared first because a 4- or 2-byte read fills only part of it.
    LONG_PTR old = 0;
    memcpy(&old, &w->extra[size_t(index)], size);
    // Keeps the sign of a 32-bit value: stored bytes FF FF FF FF come back as -1 and not as
    // 4294967295.
    if (size == 4) old = LONG_PTR(int32_t(old));
    if (set) memcpy(&w->extra[size_t(index)], &value, size);
    return old;
  }
  }
}
} // namespace

LONG_PTR GetWindowLongPtrA(HWND h, int i) { return windowLong(h, i, false, 0, false, sizeof(LONG_PTR)); }
LONG_PTR GetWindowLongPtrW(HWND h, int i) { return windowLong(h, i, false, 0, true, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrA(HWND h, int i, LONG_PTR v) { return windowLong(h, i, true, v, false, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrW(HWND h, int i, LONG_PTR v) { return windowLong(h, i, true, v, true, sizeof(LONG_PTR)); }
// These carry 32 bits, so on a 64-bit build pointer-sized values need the Ptr functions above.
LONG GetWindowLongA(HWND h, int i) { return LONG(windowLong(h, i, false, 0, false, 4)); }
LONG GetWindowLongW(HWND h, int i) { return LONG(windowLong(h, i, false, 0, true, 4)); }
LONG SetWindowLongA(HWND h, int i, LONG v) { return LONG(windowLong(h, i, true, v, false, 4)); }
LONG SetWindowLongW(HWND h, int i, LONG v) { return LONG(windowLong(h, i, true, v, true, 4)); }
WORD GetWindowWord(HWND h, int i) { return WORD(windowLong(h, i, false, 0, true, 2)); }
WORD SetWindowWord(HWND h, int i, WORD v) { return WORD(windowLong(h, i, true, v, true, 2)); }

// Text goes through WM_SETTEXT / WM_GETTEXT, so that controls keep their own.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!get(hwnd)) return FALSE;
  // Null text is sent as an empty string, so a handler of WM_SETTEXT does not get a null pointer
  // from here.
  return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""), true) ? TRUE : FALSE;
}
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!get(hwnd)) return FALSE;
  return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""), false) ? TRUE : FALSE;
}
// Another process's window answers with the title its owner keeps, without a message.
namespace {
bool remoteTitle(HWND hwnd, u16 &title) {
  session::Remote r;
  if (!session::describe(hwnd, r)) return false;
  title = r.title;
  return true;
}
} // namespace

int GetWindowTextW(HWND hwnd, LPWSTR text, int count) {
  if (!text || count <= 0) return 0;
  // Ended in advance, so the caller has an empty string even when the window is unknown or its
  // procedure does not answer.
  text[0] = 0;
  u16 title;
  if (!get(hwnd)) return remoteTitle(hwnd, title) ? copyOut(title, text, count) : 0;
  return int(send(hwnd, WM_GETTEXT, WPARAM(count), reinterpret_cast<LPARAM>(text), true));
}
int GetWindowTextA(HWND hwnd, LPSTR text, int count) {
  if (!text || count <= 0) return 0;
  text[0] = 0;
  u16 title;
  if (!get(hwnd)) return remoteTitle(hwnd, title) ? copyOut(title, text, count) : 0;
  return int(send(hwnd, WM_GETTEXT, WPARAM(count), reinterpret_cast<LPARAM>(text), false));
}
int GetWindowTextLengthW(HWND hwnd) {
  u16 title;
  if (!get(hwnd)) return remoteTitle(hwnd, title) ? int(title.size()) : 0;
  return int(send(hwnd, WM_GETTEXTLENGTH, 0, 0, true));
}
int GetWindowTextLengthA(HWND hwnd) {
  u16 title;
  // Counts UTF-8 bytes, where the W function counts UTF-16 units: a title of a single "é" has
  // length 2 here and 1 there.
  if (!get(hwnd)) return remoteTitle(hwnd, title) ? int(toA(title).size()) : 0;
  return int(send(hwnd, WM_GETTEXTLENGTH, 0, 0, false));
}

namespace {
u16 propKey(const void *name, bool wide) {
  // An atom becomes one character plus a lower-case suffix. Names given as text are folded to
  // upper case, so the two kinds of key cannot collide.
  if (IS_INTRESOURCE(name)) return u16(1, char16_t(reinterpret_cast<uintptr_t>(name))) + u"#atom";
  return fold(wide ? fromW(static_cast<LPCWSTR>(name)) : fromA(static_cast<LPCSTR>(name)));
}
// Setting a name again replaces its value. Only the handle is stored, and what it refers to
// remains the caller's to release.
BOOL setProp(HWND h, const void *name, bool wide, HANDLE data) {
  Guard g(lock());
  Wnd *w = get(h);
  if (!w || !name) return FALSE;
  w->props[propKey(name, wide)] = data;
  return TRUE;
}
// With remove set, the entry is taken out and its value handed back, which is the caller's chance
// to release it. A missing property and one stored as null look the same.
HANDLE getProp(HWND h, const void *name, bool wide, bool remove) {
  Guard g(lock());
  Wnd *w = get(h);
  if (!w || !name) return nullptr;
  auto it = w->props.find(propKey(name, wide));
  if (it == w->props.end()) return nullptr;
  HANDLE v = it->second;
  if (remove) w->props.erase(it);
  return v;
}
} // namespace
BOOL SetPropA(HWND h, LPCSTR n, HANDLE d) { return setProp(h, n, false, d); }
BOOL SetPropW(HWND h, LPCWSTR n, HANDLE d) { return setProp(h, n, true, d); }
HANDLE GetPropA(HWND h, LPCSTR n) { return getProp(h, n, false, false); }
HANDLE GetPropW(HWND h, LPCWSTR n) { return getProp(h, n, true, false); }
HANDLE RemovePropA(HWND h, LPCSTR n) { return getProp(h, n, false, true); }
HANDLE RemovePropW(HWND h, LPCWSTR n) { return getProp(h, n, true, true); }

// The tree.
HWND GetDesktopWindow() {
  win32ui::startup();
  return desktop()->handle;
}

// For a child this is the parent, for a popup the owner. An overlapped window gives null even when
// it has an owner; GetWindow with GW_OWNER tells that.
HWND GetParent(HWND hwnd) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) return nullptr;
  if (w->style & WS_CHILD) return w->parent->isDesktop ? nullptr : w->parent->handle;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  Guard g(lock());
  Wnd *w = get(child);
  Wnd *p = newParent ? get(newParent) : desktop();
  // Refuses a move under itself or one of its own descendants, which would turn the tree into a
  // loop that the climbing functions never leave.
  if (!w || !p || w == p || IsChild(child, newParent)) return nullptr;
  Wnd *old = w->parent;
  RECT sr = screenRect(w);
  auto &sib = old->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  p->children.insert(p->children.begin(), w);
  w->parent = p;
  // keeps the window where it was on the screen only when its coordinates are screen ones
  RECT pc = p->isDesktop ? RECT{0, 0, 0, 0} : screenClient(p);
  RECT oc = old->isDesktop ? RECT{0, 0, 0, 0} : screenClient(old);
  int dx = oc.left - pc.left, dy = oc.top - pc.top;
  (void)sr;
  (void)dx;
  (void)dy;
  exposeScreen(QRegion());
  return old->isDesktop ? GetDesktopWindow() : old->handle;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) return nullptr;
  switch (flags) {
  // Unlike GetParent this gives the desktop for a top-level window, and it ignores owners.
  case GA_PARENT: return w->parent->handle;
  case GA_ROOT: return topLevelOf(w)->handle;
  // Follows owners as well: for a dialog owned by another dialog that the main window owns, the
  // answer is the main window. An owner that no longer exists ends the climb.
  case GA_ROOTOWNER: {
    Wnd *t = topLevelOf(w);
    while (t->owner && get(t->owner)) t = get(t->owner);
    return t->handle;
  }
  default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  // The frontmost visible and enabled window owned by this one, or null; the list runs from front
  // to back, so the first match is enough.
  if (cmd == GW_ENABLEDPOPUP) {
    for (Wnd *t : desktop()->children)
      if (t->owner == hwnd && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t->handle;
    return nullptr;
  }
  if (w->isDesktop) return nullptr;
  auto &sib = w->parent->children;
  // A live window is always found: it is marked dead and removed from this list under the same
  // lock.
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (cmd) {
  case GW_HWNDFIRST: return sib.front()->handle;
  case GW_HWNDLAST: return sib.back()->handle;
  case GW_HWNDNEXT: return (it + 1) == sib.end() ? nullptr : (*(it + 1))->handle;
  case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->handle;
  default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }

// Climbs as long as the window at hand has WS_CHILD, so a button inside a panel is a child of the
// frame as well. A popup ends the climb, and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  for (Wnd *p = w; p && (p->style & WS_CHILD); p = p->parent)
    if (p->parent && p->parent->handle == parent) return TRUE;
  return FALSE;
}

// For a window of this process its ancestors count too; for another process's window the flag that
// the session reports is taken as it is.
BOOL IsWindowVisible(HWND hwnd) {
  {
    Guard g(lock());
    if (Wnd *w = get(hwnd)) return reallyVisible(w);
  }
  session::Remote r;
  return session::describe(hwnd, r) && r.visible;
}
BOOL IsWindowEnabled(HWND hwnd) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  return w && !(w->style & WS_DISABLED);
}
BOOL IsIconic(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && (w->style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}
BOOL IsWindowUnicode(HWND hwnd) {
  Wnd *w = get(hwnd);
  // Both marks have to agree: a window made with CreateWindowExA from a class registered with the
  // W function is narrow and gives FALSE.
  return w && w->procUnicode && !w->narrow;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  Wnd *w = get(hwnd);
  if (!w) {
    session::Remote r;
    if (!session::describe(hwnd, r)) return 0;
    if (processId) *processId = r.process;
    return r.thread;
  }
  // The table holds only windows of this process, so a handle found there needs no further lookup.
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

int GetDlgCtrlID(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

// Searches direct children only and returns the first in sibling order, so with duplicate
// identifiers the later ones are not reached.
HWND GetDlgItem(HWND dlg, int id) {
  Guard g(lock());
  Wnd *w = get(dlg);
  if (!w) return nullptr;
  for (Wnd *c : w->children)
    if (int(c->id) == id) return c->handle;
  return nullptr;
}

namespace {
// Holds copies of what a search compares, so windows of this process and of others are matched by
// the same code and without the lock.
struct Candidate {
  HWND handle;
  u16 cls, text;
};

// The desktop's children are the session's: this process's first, then the others'.
std::vector<Candidate> candidates(HWND parent) {
  std::vector<Candidate> out;
  bool desktopChildren;
  {
    Guard g(lock());
    Wnd *p = parent ? get(parent) : desktop();
    if (!p) return out;
    desktopChildren = p->isDesktop;
    // The stored text is used and no WM_GETTEXT is sent, so a search does not run window
    // procedures.
    for (Wnd *c : p->children) out.push_back({c->handle, c->cls->name, c->text});
  }
  if (desktopChildren)
    for (const session::Remote &r : session::topLevels())
      out.push_back({reinterpret_cast<HWND>(uintptr_t(r.handle)), r.className, r.title});
  return out;
}

HWND findWindow(HWND parent, HWND after, const u16 *cls, const u16 *name) {
  win32ui::startup();
  // With an after window, the entries up to and including it are skipped: in A, B, C with after B
  // only C is tested. If after is not in the list, nothing is found.
  bool started = after == nullptr;
  for (const Candidate &c : candidates(parent)) {
    if (!started) {
      started = c.handle == after;
      continue;
    }
    // Class names are compared without regard to case, titles exactly. A null pointer for either
    // one matches everything.
    if (cls && fold(c.cls) != fold(*cls)) continue;
    if (name && c.text != *name) continue;
    return c.handle;
  }
  return nullptr;
}
} // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName) {
  // Null means that the class does not matter, so it has to stay a null pointer further down; an
  // empty string would be compared and match nothing.
  u16 c = className ? (IS_INTRESOURCE(className) ? classKey(className, nullptr, true) : fromW(className)) : u16();
  u16 n = fromW(windowName);
  return findWindow(parent, after, className ? &c : nullptr, windowName ? &n : nullptr);
}
HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
  u16 c = className ? (IS_INTRESOURCE(className) ? classKey(nullptr, className, false) : fromA(className)) : u16();
  u16 n = fromA(windowName);
  return findWindow(parent, after, className ? &c : nullptr, windowName ? &n : nullptr);
}

namespace {
// Adds descendants depth first, each parent before its children: A with A1 and A2, then B, gives
// A, A1, A2, B. It takes no lock itself, so the caller must hold it.
void collect(Wnd *w, std::vector<HWND> &out) {
  for (Wnd *c : w->children) {
    out.push_back(c->handle);
    collect(c, out);
  }
}
} // namespace

// The handles are copied first and the callback runs without the lock, so it may create or destroy
// windows. Those that died meanwhile are skipped, and new ones are not reported. The first zero
// answer stops the walk and makes the result FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  win32ui::startup();
  std::vector<HWND> list;
  {
    Guard g(lock());
    for (Wnd *w : desktop()->children) list.push_back(w->handle);
  }
  for (HWND h : list)
    if (get(h) && !proc(h, lParam)) return FALSE;
  // the other processes' windows, hidden ones too
  for (const session::Remote &r : session::topLevels())
    if (!proc(reinterpret_cast<HWND>(uintptr_t(r.handle)), lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(lock());
    Wnd *p = parent ? get(parent) : desktop();
    // An unknown parent gives FALSE, while a parent without children gives TRUE with no callbacks.
    if (!p) return FALSE;
    collect(p, list);
  }
  for (HWND h : list)
    if (get(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Covers top-level windows of this process only, so a thread of another process, or one without
// windows, gives TRUE and no callbacks.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(lock());
    for (Wnd *w : desktop()->children)
      if (w->thread == threadId) list.push_back(w->handle);
  }
  for (HWND h : list)
    if (get(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}
