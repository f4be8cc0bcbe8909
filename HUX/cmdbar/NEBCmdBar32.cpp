// The NEBCmdBar32 window class: registration, the per-window record, the item table and
// the messages of its users.
#include "C32Internal.h"

#include "win32_system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// Implements the command bar window class, which serves as button bar, menu bar or popup menu
// depending on its style. Each window owns a heap record, created at WM_NCCREATE and freed at
// WM_NCDESTROY, holding its items, fonts, back buffer and links to other bars. C32WndProc offers
// every message first to the button functions, then to the menu chain functions, then handles
// system messages; changes to the items lead through layout to a redraw from memory. Registration
// is counted: the first call sets up scheme, tooltip class and icon table, and the last one tears
// them down.
RECT C32MonitorOf(POINT p) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // If the monitor cannot be queried, the primary screen's size is used, with its origin at 0,0.
  if (!GetMonitorInfoA(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info))
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return info.rcMonitor;
}

namespace {

// Counts successful registrations; shared resources are built when it leaves 0 and released when
// it returns there.
int g_registrations = 0;
bool g_tablesUp = false; // the icon table and the registry tables exist between the first and last registration
C32TRACEPROC g_trace = nullptr;

// The table destroys only the washed copy, which it makes itself. The plain icon belongs to
// whoever set it and must stay valid as long as the entry exists.
struct IconEntry {
  int command;
  HICON icon;
  HICON washed;
};
// Guards the table pointer, its count and its capacity, and is held for whole searches because the
// array may move when it grows.
std::mutex g_iconLock;
IconEntry *g_icons = nullptr;
int g_iconCount = 0;
int g_iconCapacity = 0;

LRESULT C32WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

bool readVersion(OSVERSIONINFOA *v) {
  memset(v, 0, sizeof(*v));
  v->dwOSVersionInfoSize = sizeof(*v);
  return GetVersionExA(v) != 0;
}

// Leaves an empty but usable table, so it can be called repeatedly and insertButton can start
// again from a null pointer.
void freeItems(C32ControlContext *c) {
  for (int i = 0; i < c->count; ++i) {
    free(c->items[i].text);
    free(c->items[i].text2);
    free(c->items[i].text3);
  }
  free(c->items);
  c->items = nullptr;
  c->count = 0;
  c->capacity = 0;
}

void clearIconTable() {
  std::lock_guard<std::mutex> g(g_iconLock);
  for (int i = 0; i < g_iconCount; ++i)
    if (g_icons[i].washed) DestroyIcon(g_icons[i].washed);
  free(g_icons);
  g_icons = nullptr;
  g_iconCount = g_iconCapacity = 0;
}

// A copy cut to fit max bytes with its NUL, never inside a UTF-8 sequence.
void copyCut(char *dst, int size, const char *src) {
  if (!dst || size <= 0) return;
  // Zeroing the whole buffer supplies the terminator for the copy below. With size 5 and a text of
  // three letters plus a two-byte character, n starts at 4, lands inside that character, steps
  // back to 3 and copies just the letters.
  memset(dst, 0, size_t(size));
  size_t n = strlen(src ? src : "");
  if (n > size_t(size - 1)) {
    n = size_t(size - 1);
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  if (n) memcpy(dst, src, n);
}

// Reports whether the stored text really changed, so callers can skip a layout. A null value is
// stored as an empty string.
bool setString(char **slot, const char *value) {
  const char *v = value ? value : "";
  if (*slot && strcmp(*slot, v) == 0) return false;
  free(*slot);
  *slot = C32StrDup(v);
  return true;
}

// Copies the fields named in the mask and returns true only for changes that call for a new
// layout. Enabled, inert, checked and data do not count, which is why C32M_SETBUTTON redraws in
// any case but lays out only on true.
bool applyButtonInfo(C32ITEM &it, const C32BUTTONINFO *bi) {
  bool changed = false;
  if (bi->mask & C32BIF_TEXT)
    if (setString(&it.text, bi->text)) {
      // The stored text keeps its ampersands, and the mnemonic is derived from it, so both must
      // change together.
      it.mnemonic = C32GetMnemonic(it.text);
      changed = true;
    }
  if (bi->mask & C32BIF_TEXT2) {
    // compared with what is stored, which has its markers removed
    char *probe = C32StrDup(bi->text2 ? bi->text2 : "");
    C32StripAmpersands(probe);
    if (setString(&it.text2, probe)) changed = true;
    free(probe);
  }
  if ((bi->mask & C32BIF_TOOLTIP) && setString(&it.text3, bi->tooltip)) changed = true;
  if ((bi->mask & C32BIF_COMMAND) && it.command != bi->command) {
    it.command = bi->command;
    changed = true;
  }
  if ((bi->mask & C32BIF_IMAGE) && it.image != bi->image) {
    it.image = bi->image;
    changed = true;
  }
  if ((bi->mask & C32BIF_SUBMENU) && it.submenu != bi->submenu) {
    it.submenu = bi->submenu;
    changed = true;
  }
  if (bi->mask & C32BIF_ENABLED) {
    // The flag is the reverse of the field. Values other than 0 and 1 leave the state alone.
    if (bi->enabled == 1) it.flags &= ~UINT(MF_DISABLED);
    else if (bi->enabled == 0) it.flags |= MF_DISABLED;
  }
  if (bi->mask & C32BIF_INERT) it.flags = bi->inert ? (it.flags | C32IF_INERT) : (it.flags & ~C32IF_INERT);
  if (bi->mask & C32BIF_CHECKED) it.flags = bi->checked ? (it.flags | MF_CHECKED) : (it.flags & ~UINT(MF_CHECKED));
  if (bi->mask & C32BIF_SEPARATOR) {
    UINT f = bi->separator ? (it.flags | MF_SEPARATOR) : (it.flags & ~UINT(MF_SEPARATOR));
    if (f != it.flags) changed = true;
    it.flags = f;
  }
  if (bi->mask & C32BIF_SPRING) {
    UINT f = bi->spring ? (it.flags | C32IF_SPRING) : (it.flags & ~C32IF_SPRING);
    if (f != it.flags) changed = true;
    it.flags = f;
  }
  if (bi->mask & C32BIF_DATA) it.data = bi->data;
  return changed;
}

// The counterpart of applyButtonInfo: fills only the fields whose mask bits the caller set. Texts
// go into the caller's buffers, whose sizes must include room for the terminator.
void readButtonInfo(const C32ITEM &it, C32BUTTONINFO *bi) {
  if (bi->mask & C32BIF_TEXT) copyCut(bi->text, bi->textSize, it.text);
  if (bi->mask & C32BIF_TEXT2) copyCut(bi->text2, bi->text2Size, it.text2);
  if (bi->mask & C32BIF_TOOLTIP) copyCut(bi->tooltip, bi->tooltipSize, it.text3);
  if (bi->mask & C32BIF_COMMAND) bi->command = it.command;
  if (bi->mask & C32BIF_IMAGE) bi->image = it.image;
  if (bi->mask & C32BIF_SUBMENU) bi->submenu = it.submenu;
  if (bi->mask & C32BIF_DATA) bi->data = it.data;
  if (bi->mask & C32BIF_ENABLED) bi->enabled = (it.flags & MF_DISABLED) ? 0 : 1;
  if (bi->mask & C32BIF_INERT) bi->inert = (it.flags & C32IF_INERT) ? 1 : 0;
  if (bi->mask & C32BIF_CHECKED) bi->checked = (it.flags & MF_CHECKED) ? 1 : 0;
  if (bi->mask & C32BIF_SEPARATOR) bi->separator = (it.flags & MF_SEPARATOR) ? 1 : 0;
  if (bi->mask & C32BIF_SPRING) bi->spring = (it.flags & C32IF_SPRING) ? 1 : 0;
}

void relayout(C32ControlContext *c) {
  C32Layout(c);
  C32Redraw(c);
}

// Inserts before index, or appends when index is out of range, and returns the position used.
// Count is raised first, so the code below speaks of count - 1 existing items. The table grows by
// 5 whenever the new count reaches the capacity: the first insert allocates 5 slots, the fifth
// moves to 10.
LRESULT insertButton(C32ControlContext *c, int index, const C32BUTTONINFO *bi) {
  if (!bi) return -1;
  ++c->count;
  if (c->count >= c->capacity) {
    int cap = c->capacity + 5;
    auto *table = static_cast<C32ITEM *>(calloc(size_t(cap), sizeof(C32ITEM)));
    if (c->items) memcpy(table, c->items, size_t(c->count - 1) * sizeof(C32ITEM));
    free(c->items);
    c->items = table;
    c->capacity = cap;
  }
  if (index < 0 || index >= c->count) index = c->count - 1;
  // With three items and index 1, count is now 4 and two items move from slots 1 and 2 to 2 and 3.
  memmove(&c->items[index + 1], &c->items[index], size_t(c->count - 1 - index) * sizeof(C32ITEM));
  C32ITEM &it = c->items[index];
  // After the move this slot still holds the string pointers of its right neighbour. They must be
  // wiped, not freed, or two items would share them.
  memset(&it, 0, sizeof(it));
  it.image = -1;
  it.text = C32StrDup("");
  it.text2 = C32StrDup("");
  it.text3 = C32StrDup("");
  applyButtonInfo(it, bi);
  relayout(c);
  return index;
}

LRESULT deleteButton(C32ControlContext *c, int index) {
  if (index < 0 || index >= c->count) return 0;
  // The tooltip and hot indices follow their items: an index past the removed item drops by one,
  // and one on the item itself is cleared.
  if (c->tooltipItem == index) C32HideTooltip(c);
  else if (c->tooltipItem > index) --c->tooltipItem;
  if (c->hotItem == index) {
    c->hotItem = -1;
    c->hotState = C32HS_NONE;
  } else if (c->hotItem > index) {
    --c->hotItem;
  }
  C32ITEM &it = c->items[index];
  free(it.text);
  free(it.text2);
  free(it.text3);
  memmove(&c->items[index], &c->items[index + 1], size_t(c->count - 1 - index) * sizeof(C32ITEM));
  --c->count;
  // The vacated last slot still holds copies of pointers that now belong to the item before it.
  memset(&c->items[c->count], 0, sizeof(C32ITEM));
  return 1;
}

// Changes every item that carries the command, since several may share it. Commands 0 and -1 are
// refused because they do not identify a button. The last argument gives the polarity: for
// enabling, flag is MF_DISABLED and setWhenOn is false, so on = 1 clears the flag and on = 0 sets
// it.
LRESULT setFlagByCommand(C32ControlContext *c, int command, LPARAM on, UINT flag, bool setWhenOn) {
  if (command == 0 || command == -1) return 0;
  if (on != 0 && on != 1) return 1;
  bool changed = false;
  for (int i = 0; i < c->count; ++i) {
    C32ITEM &it = c->items[i];
    if (it.command != command) continue;
    bool set = (on == 1) == setWhenOn;
    UINT f = set ? (it.flags | flag) : (it.flags & ~flag);
    if (f != it.flags) changed = true;
    it.flags = f;
  }
  if (changed) C32Redraw(c);
  return 1;
}

// The range packs the first command in the low word and the last in the high word, both inclusive.
// With 100 to 103 and command 101, only 101 ends up checked; items outside the range keep their
// state.
LRESULT checkRadio(C32ControlContext *c, int command, LPARAM range) {
  int first = LOWORD(range), last = HIWORD(range);
  bool changed = false;
  for (int i = 0; i < c->count; ++i) {
    C32ITEM &it = c->items[i];
    if (it.command == 0 || it.command == -1 || it.command < first || it.command > last) continue;
    UINT f = it.command == command ? (it.flags | MF_CHECKED) : (it.flags & ~UINT(MF_CHECKED));
    if (f != it.flags) changed = true;
    it.flags = f;
  }
  if (changed) C32Redraw(c);
  return 1;
}

void replaceBackBuffer(C32ControlContext *c) {
  RECT wr;
  GetWindowRect(c->window, &wr);
  HDC screen = GetDC(nullptr);
  // The bitmap is made to match the screen because a fresh memory DC holds a monochrome one. Both
  // sides are at least 1, since bars and popups are created with empty rectangles.
  HBITMAP bmp = CreateCompatibleBitmap(screen, wr.right - wr.left > 0 ? wr.right - wr.left : 1,
                                       wr.bottom - wr.top > 0 ? wr.bottom - wr.top : 1);
  ReleaseDC(nullptr, screen);
  // The new bitmap is selected before the old one is deleted, as a bitmap still selected into a DC
  // cannot be deleted. The first call instead saves the DC's original bitmap, which onNcDestroy
  // needs to put back.
  HBITMAP old = static_cast<HBITMAP>(SelectObject(c->memDC, bmp));
  if (c->backBuffer) DeleteObject(c->backBuffer);
  else c->prevBitmap = old;
  c->backBuffer = bmp;
}

LRESULT onNcCreate(HWND hwnd, CREATESTRUCTA *cs) {
  auto *c = static_cast<C32ControlContext *>(calloc(1, sizeof(C32ControlContext)));
  // The pointer sits in the window's extra bytes, where C32Context finds it. Until this line has
  // run, other messages go to DefWindowProcA.
  SetWindowLongPtrA(hwnd, 0, LONG_PTR(c));
  c->window = hwnd;
  c->instance = cs->hInstance;
  c->owner = cs->hwndParent;
  // Index 0 is a valid item, so "none" has to be set to -1 explicitly after the zeroed allocation.
  c->tooltipItem = -1;
  c->hotItem = -1;
  c->childItem = -1;
  c->hotState = C32HS_NONE;
  C32CreateFonts(c);
  HDC screen = GetDC(nullptr);
  c->memDC = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  c->isBar = (cs->style & WS_CHILD) ? 1 : 0;
  c->isMenuBar = (c->isBar && (cs->style & C32S_MENUBAR)) ? 1 : 0;
  // Popups and menu bars receive their menu through the creation parameter; a plain button bar has
  // no menu.
  if (!c->isBar || c->isMenuBar) c->menu = static_cast<HMENU>(cs->lpCreateParams);
  c->arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  c->border = c->spacing = 1;
  return TRUE;
}

void onCreate(C32ControlContext *c) {
  // The owner hears of the menu before the first layout, so that it can still update the entries.
  if (c->menu) SendMessageA(c->owner, c->isBar ? WM_INITMENU : WM_INITMENUPOPUP, WPARAM(c->menu), 0);
  if (c->isBar) {
    C32RegisterBar(c->window, c->owner);
    c->registered = 1;
  }
  if (c->isBar && !c->isMenuBar) {
    c->tooltip = CreateWindowExA(WS_EX_TOOLWINDOW, NEBTOOLTIP32_CLASS, "", WS_POPUP, 0, 0, 0, 0, c->window, nullptr,
                                 c->instance, nullptr);
    if (c->tooltip) SendMessageA(c->tooltip, WM_SETFONT, WPARAM(c->font), 0);
  }
  relayout(c);
}

// Runs while the window still exists and releases what reaches other windows: tooltip, open
// submenu, owner notification, menu loop and bar registration. The record itself has to survive
// until onNcDestroy, since messages may still arrive in between.
void onDestroy(C32ControlContext *c) {
  C32TRACE("OnC32Destroy", "Entering function");
  C32TRACE("OnC32Destroy", "Cancelling tooltips");
  C32HideTooltip(c);
  C32TRACE("OnC32Destroy", "Cancelling submenus");
  if (c->childPopup) {
    HWND child = c->childPopup;
    // The link is cleared first, so messages sent during the child's destruction no longer find it
    // here.
    c->childPopup = nullptr;
    DestroyWindow(child);
  }
  C32TRACE("OnC32Destroy", "Cancelling popup modes");
  if (!c->isBar && c->menu) SendMessageA(c->owner, WM_UNINITMENUPOPUP, WPARAM(c->menu), 0);
  C32TRACE("OnC32Destroy", "Exiting menu loops");
  if (c->isBar && c->inMenuLoop) C32ExitMenuLoop(c);
  else if (!c->isBar && c->inMenuLoop) C32AbandonLoop(c); // a root popup destroyed from outside
  if (c->tooltip) {
    C32TRACE("OnC32Destroy", "Deleting tooltips");
    DestroyWindow(c->tooltip);
    c->tooltip = nullptr;
  }
  if (c->registered) {
    C32TRACE("OnC32Destroy", "Removing registered CmdBar");
    C32UnregisterBar(c->window);
    c->registered = 0;
  }
  C32TRACE("OnC32Destroy", "Leaving function");
}

void onNcDestroy(C32ControlContext *c) {
  freeItems(c);
  if (c->submenuTimer) KillTimer(c->window, c->submenuTimer);
  if (c->tooltipTimer) KillTimer(c->window, c->tooltipTimer);
  if (c->backBuffer) {
    // The original bitmap goes back into the DC so that the back buffer is free to be deleted, and
    // only then is the DC itself deleted.
    SelectObject(c->memDC, c->prevBitmap);
    DeleteObject(c->backBuffer);
  }
  DeleteDC(c->memDC);
  if (c->font) DeleteObject(c->font);
  if (c->boldFont) DeleteObject(c->boldFont);
  // With the slot cleared, C32Context returns null for this window and later messages cannot reach
  // the freed record.
  SetWindowLongPtrA(c->window, 0, 0);
  free(c);
}

// Draws the complete window in memory and copies it in one step, which together with the
// WM_ERASEBKGND answer avoids flicker. BeginPaint and EndPaint run even without a buffer, because
// otherwise the area would stay invalid and WM_PAINT would keep coming.
void onPaint(C32ControlContext *c) {
  RECT wr;
  GetWindowRect(c->window, &wr);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(c->window, &ps);
  if (c->backBuffer) {
    C32Draw(c, c->memDC);
    BitBlt(dc, 0, 0, wr.right - wr.left, wr.bottom - wr.top, c->memDC, 0, 0, SRCCOPY);
  }
  EndPaint(c->window, &ps);
}

// A popup at the point, aligned by the flags, kept on the point's monitor: where it would run off
// the right or the bottom it goes to the point's other side (left of it, above it), as the
// system's own popup menus do; then no further left or up than the monitor's edge.
LRESULT setPosition(C32ControlContext *c, UINT flags, LPARAM lp) {
  if (c->isBar) return 0;
  const int px = SHORT(LOWORD(lp)), py = SHORT(HIWORD(lp));
  int x = px, y = py;
  if (flags & 0x8) x -= c->width;
  else if (flags & 0x4) x -= c->width / 2;
  if (flags & 0x20) y -= c->height;
  else if (flags & 0x10) y -= c->height / 2;
  const RECT mon = C32MonitorOf(POINT{px, py});
  // With a monitor edge at 1920, a width of 200 and the point at 1900, an unaligned popup flips to
  // 1700. A centred one starts at 1800, would end at 2000 and is pushed back to 1720 instead.
  if (x + c->width > mon.right) x = (flags & (0x8 | 0x4)) ? int(mon.right) - c->width : px - c->width;
  if (y + c->height > mon.bottom) y = (flags & (0x20 | 0x10)) ? int(mon.bottom) - c->height : py - c->height;
  x = std::max(x, int(mon.left));
  y = std::max(y, int(mon.top));
  SetWindowPos(c->window, nullptr, x, y, c->width, c->height, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// Follows the parentBar links to the topmost window. The limit of 64 steps ends the walk even if
// the links form a circle.
HWND rootOf(C32ControlContext *c) {
  HWND h = c->window;
  for (int guard = 0; guard < 64; ++guard) {
    C32ControlContext *x = C32Context(h);
    if (!x || !x->parentBar) return h;
    h = x->parentBar;
  }
  return h;
}

LRESULT buttonBarMessage(C32ControlContext *c, UINT msg, WPARAM wp, LPARAM lp, bool *handled) {
  *handled = true;
  // Windows other than button bars still count these messages as handled, and answer them with 0
  // or -1.
  const bool bb = c->isBar && !c->isMenuBar;
  switch (msg) {
  case C32M_GETIMAGELIST: return bb ? LRESULT(c->imageList) : 0;
  case C32M_SETIMAGELIST: {
    if (!bb) return 0;
    HIMAGELIST old = c->imageList;
    // The bar only borrows the image list: the previous one is returned to the sender and not
    // destroyed.
    c->imageList = reinterpret_cast<HIMAGELIST>(wp);
    relayout(c);
    return LRESULT(old);
  }
  case C32M_GETBUTTONCOUNT: return bb ? c->count : 0;
  case C32M_DELETEALLBUTTONS:
    if (!bb) return 0;
    // The tooltip is hidden while the item it refers to still exists.
    C32HideTooltip(c);
    freeItems(c);
    c->hotItem = -1;
    c->hotState = C32HS_NONE;
    relayout(c);
    return 1;
  case C32M_INSERTBUTTON: return bb ? insertButton(c, int(wp), reinterpret_cast<const C32BUTTONINFO *>(lp)) : -1;
  case C32M_GETBUTTON:
    if (!bb || int(wp) < 0 || int(wp) >= c->count || !lp) return 0;
    readButtonInfo(c->items[wp], reinterpret_cast<C32BUTTONINFO *>(lp));
    return 1;
  case C32M_SETBUTTON:
    if (!bb || int(wp) < 0 || int(wp) >= c->count || !lp) return 0;
    if (applyButtonInfo(c->items[wp], reinterpret_cast<const C32BUTTONINFO *>(lp))) C32Layout(c);
    C32Redraw(c);
    return 1;
  case C32M_DELETEBUTTON: return bb ? deleteButton(c, int(wp)) : 0;
  case C32M_FINDBUTTON:
    if (!bb) return -1;
    // Searches by the data value, not by command; the first match wins.
    for (int i = 0; i < c->count; ++i)
      if (c->items[i].data == LONG_PTR(lp)) return i;
    return -1;
  case C32M_ENABLEBUTTON: return bb ? setFlagByCommand(c, int(wp), lp, MF_DISABLED, false) : 0;
  case C32M_CHECKBUTTON: return bb ? setFlagByCommand(c, int(wp), lp, MF_CHECKED, true) : 0;
  case C32M_CHECKRADIOBUTTON: return bb ? checkRadio(c, int(wp), lp) : 0;
  default: *handled = false; return 0;
  }
}

LRESULT chainMessage(C32ControlContext *c, UINT msg, WPARAM wp, LPARAM lp, bool *handled) {
  *handled = true;
  switch (msg) {
  case C32M_GETSIZE:
    if (lp) *reinterpret_cast<SIZE *>(lp) = SIZE{c->width, c->height};
    return 0;
  case C32M_GETMENU: return (c->isBar && !c->isMenuBar) ? 0 : LRESULT(c->menu);
  case C32M_SETMENU:
    if ((!c->isBar || c->isMenuBar) && HMENU(wp) != c->menu) {
      c->menu = HMENU(wp);
      SendMessageA(c->owner, c->isBar ? WM_INITMENU : WM_INITMENUPOPUP, WPARAM(c->menu), 0);
      relayout(c);
    }
    return 0;
  case C32M_UPDATEMENU:
    if (c->isMenuBar && HMENU(wp) != c->menu) {
      SendMessageA(c->owner, WM_INITMENU, WPARAM(c->menu), 0);
      relayout(c);
    }
    return 0;
  case C32M_KEYMENU: C32OnKeyMenu(c, int(lp)); return 0;
  case C32M_EXITMENULOOP: C32ExitMenuLoop(c); return 0;
  case C32M_SETPARENTBAR:
    c->parentBar = HWND(wp);
    c->joinedWidth = int(lp);
    return 0;
  case C32M_SETPOSITION: return setPosition(c, UINT(wp), lp);
  case C32M_SELECTFIRST: C32SetHotItem(c, C32NextSelectable(c, -1, 1), C32HS_SELECTED, C32C_KEYBOARD); return 0;
  case C32M_CLOSESUBMENU:
    if (c->hotItem >= 0 && c->hotState == C32HS_OPEN) C32SetHotItem(c, c->hotItem, C32HS_SELECTED, C32C_PROGRAM);
    return 0;
  case C32M_HITTEST: {
    // The open submenu is asked first and passes the question further down, so the deepest popup
    // under the point wins where windows overlap. Here the coordinates come as two full integers,
    // not packed as in C32M_MOUSE.
    if (c->childPopup) {
      LRESULT r = SendMessageA(c->childPopup, C32M_HITTEST, wp, lp);
      if (r) return r;
    }
    RECT wr;
    GetWindowRect(c->window, &wr);
    POINT p{int(wp), int(lp)};
    return PtInRect(&wr, p) ? LRESULT(c->window) : 0;
  }
  case C32M_ISBAR: return c->isBar;
  case C32M_MOUSE: {
    POINT p{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
    if (c->childPopup) PostMessageA(c->childPopup, C32M_MOUSE, wp, lp);
    return C32OnPointer(c, UINT(wp), 0, p, true);
  }
  case C32M_SETMOUSEIN: {
    // The value is stored only in the topmost window, so that a whole chain of popups shares it.
    // When this window is the root it answers directly, which ends the forwarding.
    HWND root = rootOf(c);
    if (root == c->window) c->mouseIn = int(wp);
    else SendMessageA(root, C32M_SETMOUSEIN, wp, 0);
    return 0;
  }
  case C32M_GETMOUSEIN: {
    HWND root = rootOf(c);
    return root == c->window ? c->mouseIn : SendMessageA(root, C32M_GETMOUSEIN, 0, 0);
  }
  default: *handled = false; return 0;
  }
}

LRESULT C32WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    onNcCreate(hwnd, reinterpret_cast<CREATESTRUCTA *>(lp));
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  C32ControlContext *c = C32Context(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
  bool handled = false;
  LRESULT r = buttonBarMessage(c, msg, wp, lp, &handled);
  if (handled) return r;
  r = chainMessage(c, msg, wp, lp, &handled);
  if (handled) return r;
  switch (msg) {
  case WM_CREATE: onCreate(c); return 0;
  case WM_DESTROY: onDestroy(c); return 0;
  case WM_NCDESTROY: onNcDestroy(c); return DefWindowProcA(hwnd, msg, wp, lp);
  case WM_SIZE:
    // The buffer has to fit the new size before relayout, whose redraw paints into it immediately.
    replaceBackBuffer(c);
    relayout(c);
    return 0;
  case WM_PAINT: onPaint(c); return 0;
  case WM_PRINTCLIENT: C32Draw(c, HDC(wp)); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_SYSCOLORCHANGE:
  case WM_THEMECHANGED: relayout(c); return 0;
  case WM_NCCALCSIZE: return wp ? 0xF0 : 0;
  // Inside a menu loop the window claims all keys, so that a surrounding dialog does not take Tab,
  // Enter or Escape for itself.
  case WM_GETDLGCODE: return c->inMenuLoop ? DLGC_WANTALLKEYS : (DLGC_WANTCHARS | DLGC_WANTARROWS);
  case WM_KILLFOCUS:
    if (c->isBar && c->inMenuLoop) C32ExitMenuLoop(c);
    return 0;
  case WM_KEYDOWN: return C32OnKeyDown(c, wp);
  case WM_KEYUP: return C32OnKeyUp(c, wp);
  case WM_SYSKEYDOWN: return C32OnSysKeyDown(c, wp);
  case WM_SYSKEYUP: return C32OnSysKeyUp(c, wp, lp);
  case WM_TIMER: C32OnTimer(c, wp); return 0;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP: {
    // The SHORT casts keep the sign, which matters when captured mouse input lies left of or above
    // the window. C32OnPointer is then given screen coordinates.
    POINT p{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
    ClientToScreen(hwnd, &p);
    return C32OnPointer(c, msg, wp, p, false);
  }
  case WM_CAPTURECHANGED: C32OnCaptureChanged(c); return 0;
  default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

} // namespace

// Checks the class name before reading the extra bytes, because in a window of another class they
// would hold something else. Callers must expect null, also for a command bar before WM_NCCREATE
// or after WM_NCDESTROY.
C32ControlContext *C32Context(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[32];
  if (!GetClassNameA(hwnd, cls, sizeof cls) || strcmp(cls, NEBCMDBAR32_CLASS) != 0) return nullptr;
  return reinterpret_cast<C32ControlContext *>(GetWindowLongPtrA(hwnd, 0));
}

void C32Trace(const char *source, int line, const char *module, const char *function, const char *text) {
  if (C32TRACEPROC t = g_trace) t(source, line, module, function, text);
}

// UpdateWindow makes the painting happen before this returns, so the items must be in a drawable
// state when it is called.
void C32Redraw(C32ControlContext *c) {
  InvalidateRect(c->window, nullptr, TRUE);
  UpdateWindow(c->window);
}

// The two menu break flags serve here as the mark of an item that is not shown.
bool C32IsHidden(const C32ITEM &it) { return (it.flags & (MF_MENUBARBREAK | MF_MENUBREAK)) != 0; }

bool C32IsExecutable(const C32ITEM &it) {
  return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR | C32IF_INERT)) &&
         it.command != 0 && it.command != -1;
}

// Unlike C32IsExecutable this accepts disabled items and those without a command, so the highlight
// can rest on them or on submenu entries.
bool C32IsSelectable(const C32ITEM &it) {
  return !(it.flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR | C32IF_INERT));
}

// The result is released with free; null input gives an empty string.
char *C32StrDup(const char *text) {
  size_t n = strlen(text ? text : "");
  char *s = static_cast<char *>(malloc(n + 1));
  if (n) memcpy(s, text, n);
  s[n] = 0;
  return s;
}

// Returns the upper-case letter or the digit after the first single ampersand, or 0. A doubled
// ampersand switches pending on and off again: in "Save && E&xit" the pair is passed over and the
// result is X.
int C32GetMnemonic(const char *text) {
  bool pending = false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p;) {
    if (*p == '&') {
      pending = !pending;
      ++p;
      continue;
    }
    if (pending) {
      if (*p >= '0' && *p <= '9') return *p;
      if (*p >= 'A' && *p <= 'Z') return *p;
      if (*p >= 'a' && *p <= 'z') return *p - 'a' + 'A';
      return 0;
    }
    // step over a whole UTF-8 sequence
    ++p;
    while ((*p & 0xC0) == 0x80) ++p;
  }
  return 0;
}

// Works in place, as the text can only get shorter. "&File" becomes "File", "A && B" keeps one
// ampersand, and a lone one at the end is dropped.
void C32StripAmpersands(char *text) {
  char *out = text;
  for (char *p = text; *p; ++p) {
    if (*p == '&') {
      ++p;
      if (!*p) break;
    }
    *out++ = *p;
  }
  *out = 0;
}

int C32FindMnemonic(C32ControlContext *c, int key) {
  if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  for (int i = 0; i < c->count; ++i)
    if (c->items[i].mnemonic == key) return i;
  return -1;
}

void C32BuildItemsFromMenu(C32ControlContext *c) {
  freeItems(c);
  if (!c->menu || !IsMenu(c->menu)) return;
  int n = GetMenuItemCount(c->menu);
  if (n <= 0) return;
  c->count = c->capacity = n;
  c->items = static_cast<C32ITEM *>(calloc(size_t(n), sizeof(C32ITEM)));
  for (int i = 0; i < n; ++i) {
    C32ITEM &it = c->items[i];
    it.image = i;
    it.command = int(GetMenuItemID(c->menu, i));
    it.flags = GetMenuState(c->menu, UINT(i), MF_BYPOSITION) & 0x0FFFFFFFu;
    it.submenu = GetSubMenu(c->menu, i);
    // For a submenu entry GetMenuState puts the number of its items into the second byte, so a
    // submenu of eight items yields 0x0800, which equals MF_SEPARATOR. The bit is therefore
    // cleared for such entries.
    if (c->isMenuBar || (it.flags & MF_POPUP)) it.flags &= ~UINT(MF_SEPARATOR);
    char buf[512];
    buf[0] = 0;
    GetMenuStringA(c->menu, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    // a text cut to the buffer ends on a whole character
    size_t len = strlen(buf);
    if (len == sizeof buf - 1)
      while (len > 0 && (static_cast<unsigned char>(buf[len]) & 0xC0) == 0x80) buf[--len] = 0;
    // If the last character is incomplete, its lead byte tells how many bytes it needs, and the
    // text ends before it when fewer are there.
    if (len > 0 && (static_cast<unsigned char>(buf[len - 1]) & 0x80)) {
      size_t start = len - 1;
      while (start > 0 && (static_cast<unsigned char>(buf[start]) & 0xC0) == 0x80) --start;
      unsigned char lead = static_cast<unsigned char>(buf[start]);
      size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (len - start < need) buf[start] = 0;
    }
    // The part after the tab is the shortcut text: "Copy\tCtrl+C" gives text "Copy" and text3
    // "Ctrl+C". Entries with a submenu drop that part.
    char *tab = strchr(buf, '\t');
    if (tab) *tab = 0;
    it.text = C32StrDup(buf);
    it.text3 = C32StrDup(tab && !it.submenu ? tab + 1 : "");
    it.text2 = C32StrDup("");
    it.mnemonic = C32GetMnemonic(it.text);
  }
}

HICON C32LookupCommandIcon(int command, bool washed) {
  // GetMenuItemID reports -1 for submenu entries, so that value can never stand for one command.
  // The returned handle is not the caller's to destroy.
  if (command == -1) return nullptr;
  std::lock_guard<std::mutex> g(g_iconLock);
  if (!g_tablesUp) return nullptr;
  for (int i = 0; i < g_iconCount; ++i)
    if (g_icons[i].command == command) return washed ? g_icons[i].washed : g_icons[i].icon;
  return nullptr;
}

extern "C" {

void SetNEBCmdBarTraceCallback(C32TRACEPROC callback) { g_trace = callback; }

BOOL RegisterNEBCmdBarClass(HINSTANCE instance) {
  if (g_registrations == 0) {
    OSVERSIONINFOA v;
    if (!readVersion(&v)) return FALSE;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | ((v.dwMajorVersion > 4 && v.dwMinorVersion != 0) ? CS_DROPSHADOW : 0);
    wc.lpfnWndProc = C32WndProc;
    // Reserves the room for the record pointer that onNcCreate stores at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = NEBCMDBAR32_CLASS;
    if (!RegisterClassA(&wc)) return FALSE;
    g_tablesUp = true;
    C32SetupScheme(instance);
    // If the tooltip class cannot be registered, the earlier steps are undone and the count stays
    // at 0, so a later call can start afresh.
    if (!TT32Register(instance)) {
      C32TeardownScheme(instance);
      g_tablesUp = false;
      UnregisterClassA(NEBCMDBAR32_CLASS, instance);
      return FALSE;
    }
    C32TRACE("RegisterNEBCmdBarClass", "Registered class");
  }
  ++g_registrations;
  return TRUE;
}

BOOL UnregisterNEBCmdBarClass(HINSTANCE instance) {
  if (g_registrations <= 0) return FALSE;
  if (g_registrations == 1) {
    // the class goes first: while windows of it live, nothing they use is torn down
    if (!UnregisterClassA(NEBCMDBAR32_CLASS, instance)) return FALSE;
    TT32Unregister(instance);
    C32TeardownScheme(instance);
    clearIconTable();
    {
      std::lock_guard<std::mutex> g(g_iconLock);
      // Once this is false, icons are neither stored nor found until the next first registration.
      g_tablesUp = false;
    }
    C32FreeTables();
  }
  --g_registrations;
  return TRUE;
}

BOOL TrackNEBCmdBarPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  if (!owner || !IsWindow(owner) || !menu || !IsMenu(menu)) return FALSE;
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
  // The menu travels as the creation parameter. Creation already notifies the owner and lays the
  // items out while the popup is invisible, so its size can be used for positioning before it is
  // shown. The owner's instance works here because the class is registered with CS_GLOBALCLASS.
  HWND popup = CreateWindowExA(kC32PopupExStyle, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, inst, menu);
  if (!popup) return FALSE;
  SendMessageA(popup, C32M_SETPOSITION, flags, MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
  C32ShowPopup(popup, 1);
  SendMessageA(popup, C32M_KEYMENU, 0, 0);
  return TRUE;
}

// Adds, replaces or, with a null icon, removes the entry for a command. Setting the same handle
// again does nothing, so the washed copy is not rebuilt in that case.
void SetNEBCmdBarCommandIcon(int command, HICON icon) {
  if (command == -1) return;
  std::lock_guard<std::mutex> g(g_iconLock);
  if (!g_tablesUp) return;
  for (int i = 0; i < g_iconCount; ++i) {
    IconEntry &e = g_icons[i];
    if (e.command != command) continue;
    if (e.icon == icon) return;
    if (e.washed) DestroyIcon(e.washed);
    if (!icon) {
      // Closes the gap so that the entries stay contiguous; removing the last one moves zero
      // bytes.
      memmove(&g_icons[i], &g_icons[i + 1], size_t(g_iconCount - 1 - i) * sizeof(IconEntry));
      --g_iconCount;
    } else {
      e.icon = icon;
      e.washed = C32WashedOutIcon(icon);
    }
    return;
  }
  if (!icon) return;
  if (g_iconCount == g_iconCapacity) {
    g_iconCapacity += 10;
    g_icons = static_cast<IconEntry *>(realloc(g_icons, size_t(g_iconCapacity) * sizeof(IconEntry)));
  }
  g_icons[g_iconCount++] = IconEntry{command, icon, C32WashedOutIcon(icon)};
}

} // extern "C"
