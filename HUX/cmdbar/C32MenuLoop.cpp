// Hot items, submenus and the menu loop of command bar windows, with the per-thread hooks
// and the process-wide tables of bars, loops and hooks.
#include "C32Internal.h"

#include "win32_system.h"

#include <algorithm>
#include <vector>

namespace {

// Bars stay in order of registration: the first one answers the Alt key, and Ctrl+Tab goes round
// in that order. The entry goes with its last bar.
struct OwnerEntry {
  HWND owner;
  std::vector<HWND> bars;
};
// A thread has at most one entry, because enterLoopTable does not add a second.
struct LoopEntry {
  HWND window;
  DWORD thread;
};
// The two hooks of one thread, shared by its users. Each new owner entry and each running loop
// adds one to uses, and the hooks are removed when it reaches 0.
struct HookEntry {
  DWORD thread;
  HHOOK message;
  HHOOK cbt;
  int uses;
};

// The threads of the process share these tables, so they are touched with C32RegistryMutex held.
std::vector<OwnerEntry> g_owners;
std::vector<LoopEntry> g_loops;
std::vector<HookEntry> g_hooks;

// The caller holds the registry mutex. The result points into the vector and is good only until
// g_hooks changes.
HookEntry *hooksOf(DWORD thread) {
  for (HookEntry &h : g_hooks)
    if (h.thread == thread) return &h;
  return nullptr;
}

HWND loopWindowOf(DWORD thread) {
  for (const LoopEntry &l : g_loops)
    if (l.thread == thread) return l.window;
  return nullptr;
}

bool isKeyMessage(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_SYSCHAR;
}

// While this thread runs a menu loop, key messages taken from its queue are readdressed to the
// loop window, so the menu gets them wherever the focus is. The lock ends before CallNextHookEx,
// so other hooks do not run under it.
LRESULT C32GetMessageHook(int code, WPARAM wp, LPARAM lp) {
  HHOOK self = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
    const DWORD thread = GetCurrentThreadId();
    if (HookEntry *h = hooksOf(thread)) self = h->message;
    MSG *m = reinterpret_cast<MSG *>(lp);
    if (code == HC_ACTION && m) {
      HWND loop = loopWindowOf(thread);
      if (loop && isKeyMessage(m->message)) m->hwnd = loop;
      else if (loop && m->message == WM_COMMAND && (wp == 1 || wp == 2) && C32FirstBarOfOwner(m->hwnd) == loop)
        m->hwnd = loop;
    }
  }
  return CallNextHookEx(self, code, wp, lp);
}

// The keyboard menu command goes to the first bar of the active window; with no such bar the
// system handles it as usual. Other system commands end the loop running on this thread.
LRESULT C32CbtHook(int code, WPARAM wp, LPARAM lp) {
  HHOOK self = nullptr;
  HWND bar = nullptr, loop = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
    const DWORD thread = GetCurrentThreadId();
    if (HookEntry *h = hooksOf(thread)) self = h->cbt;
    if (code == HCBT_SYSCOMMAND) {
      // Windows uses the low four bits of a system command internally, so they are masked off
      // before comparing.
      if ((wp & 0xFFF0) == SC_KEYMENU) bar = C32FirstBarOfOwner(GetActiveWindow());
      else loop = loopWindowOf(thread);
    }
  }
  if (code == HCBT_SYSCOMMAND && (wp & 0xFFF0) == SC_KEYMENU && bar) {
    PostMessageA(bar, C32M_KEYMENU, SC_KEYMENU, lp);
    return 1; // the system's own menu loop never starts
  }
  if (loop) PostMessageA(loop, C32M_EXITMENULOOP, 0, 0);
  return CallNextHookEx(self, code, wp, lp);
}

// A second loop on the thread takes no hook use, which keeps the count in step with
// leaveLoopTable.
void enterLoopTable(C32ControlContext *c) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  const DWORD thread = GetCurrentThreadId();
  if (loopWindowOf(thread)) return;
  g_loops.push_back(LoopEntry{c->window, thread});
  C32AddThreadHooks(c->instance);
}

// Gives back a hook use only when the window has an entry, so a call without a running loop
// changes nothing. It must run on the loop's own thread, because C32ReleaseThreadHooks works on
// the calling thread.
void leaveLoopTable(C32ControlContext *c) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (size_t i = 0; i < g_loops.size(); ++i)
    if (g_loops[i].window == c->window) {
      g_loops.erase(g_loops.begin() + long(i));
      C32ReleaseThreadHooks();
      return;
    }
}

// Milliseconds the pointer rests on a popup row before its submenu opens; 200 when the system
// setting cannot be read.
int menuShowDelay() {
  int d = 0;
  return SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &d, 0) ? d : 200;
}

// The fields are cleared before DestroyWindow, which sends messages at once; code run by them then
// finds no child.
void destroyChild(C32ControlContext *c) {
  if (!c->childPopup) return;
  HWND child = c->childPopup;
  c->childPopup = nullptr;
  c->childItem = -1;
  DestroyWindow(child);
}

bool hasSubmenu(C32ControlContext *c, int i) { return i >= 0 && i < c->count && c->items[i].submenu; }

// Takes client coordinates. Separators, disabled and inert items give -1, just like empty space.
int hitTest(C32ControlContext *c, POINT p) {
  for (int i = 0; i < c->count; ++i) {
    const C32ITEM &it = c->items[i];
    if (C32IsHidden(it) || !PtInRect(&it.rcItem, p)) continue;
    if (it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | C32IF_INERT)) return -1;
    return i;
  }
  return -1;
}

// Hands a click that the capture swallowed to the window under it. WM_NCHITTEST decides the form:
// a client area gets a move and a press in client coordinates, other parts get the non-client
// press with the hit code and screen coordinates.
void passClickOn(POINT screen, WPARAM wp) {
  HWND target = WindowFromPoint(screen);
  if (!target) return;
  // Going through SHORT and WORD keeps negative coordinates, which occur on monitors left of or
  // above the main one: -5 is packed as 0xFFFB and reads back as -5.
  LRESULT ht = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(WORD(SHORT(screen.x)), WORD(SHORT(screen.y))));
  if (ht == HTCLIENT) {
    POINT p = screen;
    ScreenToClient(target, &p);
    LPARAM lp = MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y)));
    PostMessageA(target, WM_MOUSEMOVE, wp, lp);
    PostMessageA(target, WM_LBUTTONDOWN, wp, lp);
  } else {
    PostMessageA(target, WM_NCLBUTTONDOWN, WPARAM(ht), MAKELPARAM(WORD(SHORT(screen.x)), WORD(SHORT(screen.y))));
  }
}

void pointerMove(C32ControlContext *c, int hit) {
  // The key handlers reset this flag to 0. Until the pointer meets an item again, moves over empty
  // space change nothing.
  if (hit >= 0) SendMessageA(c->window, C32M_SETMOUSEIN, 1, 0);
  else if (!SendMessageA(c->window, C32M_GETMOUSEIN, 0, 0)) return; // a keyboard selection stays
  switch (c->hotState) {
  case C32HS_PRESSED:
  case C32HS_PRESSEDOUT:
    // The pressed item stays hot while the button is down; leaving and re-entering it just
    // switches between the two pressed states.
    C32SetHotItem(c, c->hotItem, hit == c->hotItem ? C32HS_PRESSED : C32HS_PRESSEDOUT, C32C_POINTER);
    break;
  case C32HS_NONE:
  case C32HS_HOT:
    C32SetHotItem(c, hit, hit >= 0 ? C32HS_HOT : C32HS_NONE, C32C_POINTER);
    break;
  case C32HS_SELECTED:
    if (!c->isBar) {
      C32SetHotItem(c, hit, hit >= 0 ? C32HS_SELECTED : C32HS_NONE, C32C_POINTER);
      break;
    }
    // a bar whose menu was closed by a key: the pointer moves the highlight, a click opens
    if (hit >= 0) C32SetHotItem(c, hit, C32HS_SELECTED, C32C_POINTER);
    break;
  case C32HS_OPEN:
    // On a bar, moving to another title swaps the menus at once; in a popup C32SetHotItem puts a
    // delay before that. Off the items, the open menu stays.
    if (hit >= 0) C32SetHotItem(c, hit, C32HS_OPEN, C32C_POINTER);
    break;
  }
}

// Acts on the hot item rather than on p, so pointerMove must have settled the hot item first.
void leftDown(C32ControlContext *c, POINT p) {
  RECT client;
  GetClientRect(c->window, &client);
  const int hot = c->hotItem;
  if (!PtInRect(&client, p) || hot < 0) return;
  const C32ITEM &it = c->items[hot];
  if (c->hotState != C32HS_OPEN) {
    if (it.submenu) {
      C32EnterMenuLoop(c);
      if (c->isBar) {
        // On a button bar just the arrow part opens the menu; a press on the rest waits for leftUp
        // to run the command. A menu bar title opens wherever it is hit.
        const bool arrow = c->isMenuBar || PtInRect(&it.rcArrowPart, p);
        C32SetHotItem(c, hot, arrow ? C32HS_OPEN : C32HS_PRESSED, C32C_POINTER);
      } else {
        C32SetHotItem(c, hot, C32HS_OPEN, C32C_PROGRAM);
      }
    } else {
      C32SetHotItem(c, hot, C32HS_PRESSED, C32C_POINTER);
    }
  } else if (c->isBar) {
    // A click on an open title closes it. Leaving the loop resets the hot item to -1, so it is set
    // again from the saved index to keep the highlight under the pointer.
    C32ExitMenuLoop(c);
    C32SetHotItem(c, hot, C32HS_HOT, C32C_PROGRAM);
  } else {
    C32SetHotItem(c, hot, C32HS_PRESSED, C32C_POINTER);
  }
}

// May end the chain: nothing of c is used afterwards.
void leftUp(C32ControlContext *c, POINT p) {
  const int hot = c->hotItem;
  // The button came up away from the pressed item, which calls the press off.
  if (c->hotState == C32HS_PRESSEDOUT) {
    C32ExitMenuLoop(c);
    return;
  }
  if (hot < 0) return;
  const C32ITEM &it = c->items[hot];
  if (c->hotState == C32HS_PRESSED) {
    if (C32IsExecutable(it)) C32ExecuteCommand(c, it.command);
    return;
  }
  // Reached when the item was not pressed in this window, as when the button goes down on a bar
  // title and comes up over a row of its popup.
  RECT client;
  GetClientRect(c->window, &client);
  if (PtInRect(&client, p) && c->hotState != C32HS_OPEN && C32IsExecutable(it)) C32ExecuteCommand(c, it.command);
}

// Mnemonic key: executes or opens the item; the chain may end.
void actOnMnemonic(C32ControlContext *c, int i) {
  if (i < 0) return;
  const C32ITEM &it = c->items[i];
  if (C32IsExecutable(it)) C32ExecuteCommand(c, it.command);
  else if (it.submenu) C32SetHotItem(c, i, C32HS_OPEN, C32C_KEYBOARD);
}

// The virtual key codes of digits and letters equal their upper case ASCII codes, so the key can
// be handed on as a character.
bool isMnemonicKey(WPARAM vk) { return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'); }

// Returns 1 when the key is used up and 0 when it is not handled here.
LRESULT barKeyDown(C32ControlContext *c, WPARAM vk) {
  const int hot = c->hotItem;
  switch (vk) {
  case VK_TAB: {
    // The next bar's message is posted, so it starts keyboard mode after this bar has let go of
    // focus and capture.
    HWND next = (GetKeyState(VK_CONTROL) < 0) ? C32NextBar(c->window) : nullptr;
    if (!next) return 0;
    C32ExitMenuLoop(c);
    PostMessageA(next, C32M_KEYMENU, 0, 0);
    return 1;
  }
  case VK_RETURN:
    if (hot >= 0 && C32IsExecutable(c->items[hot])) {
      if (c->isMenuBar) {
        C32ExecuteCommand(c, c->items[hot].command);
      } else {
        // A button shows its pressed look for 100 ms before C32OnTimer runs the command. The
        // command is stored because the hot item may change in the meantime.
        C32SetHotItem(c, hot, C32HS_PRESSED, C32C_KEYBOARD);
        c->pressTimerCommand = c->items[hot].command;
        SetTimer(c->window, C32_TIMER_PRESS, 100, nullptr);
      }
    } else if (hasSubmenu(c, hot)) {
      C32SetHotItem(c, hot, C32HS_OPEN, C32C_KEYBOARD);
    }
    return 1;
  case VK_ESCAPE: C32ExitMenuLoop(c); return 1;
  case VK_LEFT:
  case VK_RIGHT: {
    // Keeping the state makes an open menu travel: from an open title the neighbour's menu opens,
    // from a selected one only the highlight moves.
    const int state = c->hotState;
    C32SetHotItem(c, C32NextSelectable(c, hot, vk == VK_LEFT ? -1 : 1), state, C32C_KEYBOARD);
    return 1;
  }
  case VK_UP: return 1;
  case VK_DOWN:
    // The comparison depends on the numeric order of the states, as does the one with
    // C32HS_SELECTED in C32SetHotItem.
    if (hot >= 0 && c->hotState < C32HS_OPEN) C32SetHotItem(c, hot, C32HS_OPEN, C32C_KEYBOARD);
    return 1;
  default:
    if (!isMnemonicKey(vk)) return 0;
    actOnMnemonic(c, C32FindMnemonic(c, int(vk)));
    return 1;
  }
}

// A result of 0 returns the key to the parent's C32OnKeyDown, which then handles it itself.
// underBar tells a bar's drop-down from a submenu of another popup.
LRESULT popupKeyDown(C32ControlContext *c, WPARAM vk) {
  const int hot = c->hotItem;
  const bool underBar = c->parentBar && SendMessageA(c->parentBar, C32M_ISBAR, 0, 0);
  switch (vk) {
  case VK_RETURN:
    if (hot >= 0 && C32IsExecutable(c->items[hot])) C32ExecuteCommand(c, c->items[hot].command);
    else if (hasSubmenu(c, hot)) C32SetHotItem(c, hot, C32HS_OPEN, C32C_KEYBOARD);
    return 1;
  case VK_ESCAPE:
    // Posted, because closing destroys this window while its key handler is still running.
    if (c->parentBar) PostMessageA(c->parentBar, C32M_CLOSESUBMENU, 0, 0);
    else C32ExitMenuLoop(c);
    return 1;
  case VK_LEFT:
    // Directly under a bar, Left goes back to the bar, which moves to the previous title. A deeper
    // submenu just closes.
    if (!c->parentBar || underBar) return 0;
    PostMessageA(c->parentBar, C32M_CLOSESUBMENU, 0, 0);
    return 1;
  case VK_RIGHT:
    if (hasSubmenu(c, hot)) {
      C32SetHotItem(c, hot, C32HS_OPEN, C32C_KEYBOARD);
      return 1;
    }
    // With no submenu to enter, Right moves the bar on only from its direct drop-down; deeper down
    // the key is swallowed.
    return underBar ? 0 : 1;
  case VK_UP:
  case VK_DOWN: {
    // With nothing highlighted yet, the state must be raised, or the new item would become hot
    // without a visible state.
    const int state = c->hotState == C32HS_NONE ? C32HS_SELECTED : c->hotState;
    C32SetHotItem(c, C32NextSelectable(c, hot, vk == VK_UP ? -1 : 1), state, C32C_KEYBOARD);
    return 1;
  }
  default:
    if (!isMnemonicKey(vk)) return 0;
    actOnMnemonic(c, C32FindMnemonic(c, int(vk)));
    return 1;
  }
}

} // namespace

// Created on first use. It is recursive because functions holding it call others that lock it
// again: C32RegisterBar calls C32AddThreadHooks, and C32CbtHook calls C32FirstBarOfOwner.
std::recursive_mutex &C32RegistryMutex() {
  static std::recursive_mutex m;
  return m;
}

// The root holds the capture and runs the menu loop; child popups pass their requests up to it.
bool C32IsRoot(C32ControlContext *c) { return c->parentBar == nullptr; }

// Without a valid start it gives the first selectable item, whatever the direction. Otherwise it
// goes round the items, and -1 means that none but from itself could be selected.
int C32NextSelectable(C32ControlContext *c, int from, int step) {
  if (c->count <= 0) return -1;
  if (from < 0 || from >= c->count) {
    for (int i = 0; i < c->count; ++i)
      if (C32IsSelectable(c->items[i])) return i;
    return -1;
  }
  // Adding count keeps the remainder from going negative: with 4 items, from 0 and step -1 give (0
  // - 1 + 4) % 4 = 3.
  for (int i = (from + step + c->count) % c->count; i != from; i = (i + step + c->count) % c->count)
    if (C32IsSelectable(c->items[i])) return i;
  return -1;
}

// The capture serves both the highlight (trackingCapture) and the menu loop (inMenuLoop), and
// captureHeld records that it is held. It is given back here only when neither needs it, so losing
// the highlight inside a loop leaves it in place.
void C32TrackCapture(C32ControlContext *c, int want) {
  if (!C32IsRoot(c) || want == c->trackingCapture) return;
  c->trackingCapture = want;
  if (want) {
    if (!c->captureHeld) {
      SetCapture(c->window);
      SetCursor(c->arrowCursor);
      c->captureHeld = 1;
    }
  } else if (c->captureHeld && !c->inMenuLoop) {
    // Cleared first, because ReleaseCapture reports the change at once and C32OnCaptureChanged
    // ignores it only when this flag is 0.
    c->captureHeld = 0;
    ReleaseCapture();
  }
}

// Changes the highlight and the open submenu together. The child popup is swapped at once, except
// for the pointer in a popup, where a timer delays it.
void C32SetHotItem(C32ControlContext *c, int index, int state, int cause) {
  // Popups have no separate hot look; a highlighted row counts as selected.
  if (!c->isBar && state == C32HS_HOT) state = C32HS_SELECTED;
  if (index < 0) state = C32HS_NONE;
  if (index == c->hotItem && state == c->hotState) return;
  C32TrackCapture(c, state != C32HS_NONE);
  if (cause == C32C_POINTER) C32UpdateTooltip(c, index);
  // An item without a submenu cannot be open, so the request becomes a selection. C32OnTimer and
  // the arrow keys rely on this.
  if (state == C32HS_OPEN && !hasSubmenu(c, index)) state = C32HS_SELECTED;
  const int previous = c->hotItem;
  c->hotItem = index;
  c->hotState = state;
  C32Redraw(c);
  if (c->submenuTimer) {
    KillTimer(c->window, c->submenuTimer);
    c->submenuTimer = 0;
  }
  if (c->isBar || state < C32HS_SELECTED || cause != C32C_POINTER) {
    // A submenu that already belongs to this item stays up instead of being rebuilt.
    const bool keep = c->childPopup && state == C32HS_OPEN && c->childItem == index;
    if (keep) return;
    const bool hadChild = c->childPopup != nullptr;
    destroyChild(c);
    if (state == C32HS_OPEN) {
      // The keyboard gets the first entry selected and no animation. Other causes animate only
      // when no submenu was open before, so sliding along a bar does not replay it.
      if (cause == C32C_KEYBOARD) C32OpenSubmenu(c, index, 0, 1);
      else C32OpenSubmenu(c, index, hadChild ? 0 : 1, 0);
    }
    return;
  }
  if (index != previous) {
    // The old submenu stays up during the delay, so the pointer can cross other rows on its way
    // into it. When the timer fires, C32OnTimer asks for C32HS_OPEN, which replaces the child or,
    // for a row without a submenu, just closes it.
    c->submenuTimer = SetTimer(c->window, C32_TIMER_SUBMENU, UINT(menuShowDelay()), nullptr);
    c->hotState = C32HS_SELECTED;
  }
}

// Does nothing for a child popup or while the loop runs, so it can be called on each opening.
void C32EnterMenuLoop(C32ControlContext *c) {
  if (!C32IsRoot(c) || c->inMenuLoop) return;
  // Only a bar takes the focus; the previous holder is kept for C32ExitMenuLoop to restore.
  if (c->isBar) c->focusToRestore = SetFocus(c->window);
  if (!c->captureHeld) {
    SetCapture(c->window);
    SetCursor(c->arrowCursor);
    c->captureHeld = 1;
  }
  enterLoopTable(c);
  c->inMenuLoop = 1;
  SendMessageA(c->owner, WM_ENTERMENULOOP, c->isBar ? 0 : 1, 0);
}

// Ends the whole chain from whichever window it is called on, since a child sends the request up
// to the root. A root popup destroys its window here, so a caller that may hold a popup must not
// use c afterwards.
void C32ExitMenuLoop(C32ControlContext *c) {
  if (c->closing) return;
  if (!C32IsRoot(c)) {
    SendMessageA(c->parentBar, C32M_EXITMENULOOP, 0, 0);
    return;
  }
  destroyChild(c);
  // inMenuLoop is still 1 here, so C32TrackCapture clears trackingCapture but keeps the capture;
  // the release follows below.
  C32SetHotItem(c, -1, C32HS_NONE, C32C_PROGRAM);
  if (c->captureHeld && !c->trackingCapture) {
    c->captureHeld = 0;
    ReleaseCapture();
  }
  leaveLoopTable(c);
  c->inMenuLoop = 0;
  HWND focus = c->focusToRestore;
  c->focusToRestore = nullptr;
  if (focus && IsWindow(focus)) SetFocus(focus);
  SendMessageA(c->owner, WM_EXITMENULOOP, c->isBar ? 0 : 1, 0);
  if (c->isBar) {
    C32Redraw(c);
  } else {
    // Makes a second call during the destruction return at once.
    c->closing = 1;
    DestroyWindow(c->window);
  }
}

// Ends the loop's bookkeeping without destroying the window or restoring the focus. With closing
// set, a later C32ExitMenuLoop does nothing.
void C32AbandonLoop(C32ControlContext *c) {
  c->closing = 1;
  if (c->captureHeld) {
    c->captureHeld = 0;
    ReleaseCapture();
  }
  leaveLoopTable(c);
  c->inMenuLoop = 0;
  SendMessageA(c->owner, WM_EXITMENULOOP, c->isBar ? 0 : 1, 0);
}

// The popup is created with zero size, asked for the size it wants, placed and told its parent
// before it is shown. Returns 0 when the item has no submenu or the window cannot be created.
int C32OpenSubmenu(C32ControlContext *c, int index, int animate, int selectFirst) {
  if (!hasSubmenu(c, index)) return 0;
  C32HideTooltip(c);
  const bool hadChild = c->childPopup != nullptr;
  destroyChild(c);
  const C32ITEM &it = c->items[index];
  HWND popup = CreateWindowExA(kC32PopupExStyle, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, c->owner, nullptr,
                               c->instance, it.submenu);
  if (!popup) return 0;
  POINT p;
  int joined;
  if (c->isBar) {
    // The popup overlaps the title by one pixel so that their frames meet. joined is the title's
    // width inside its borders: 38 for a title 40 wide.
    p = POINT{it.rcItem.left, it.rcItem.bottom - 1};
    joined = (it.rcItem.right - it.rcItem.left) - 2 * c->border;
  } else {
    p = POINT{c->width - c->border, it.rcItem.top};
    joined = 0;
  }
  ClientToScreen(c->window, &p);
  // kept on the screen: a drop-down goes left as far as it must, or above its title where it
  // would run off the bottom; a submenu goes to its parent's left, or up as far as it must
  SIZE size{0, 0};
  SendMessageA(popup, C32M_GETSIZE, 0, LPARAM(&size));
  const RECT mon = C32MonitorOf(p);
  RECT parent{};
  GetWindowRect(c->window, &parent);
  // With the monitor ending at 1920, a drop-down 200 wide wanted at 1850 moves to 1720; a submenu
  // whose parent starts at 1700 goes to 1700 + 1 - 200 = 1501.
  if (p.x + size.cx > mon.right)
    p.x = c->isBar ? mon.right - size.cx : parent.left + c->border - size.cx;
  if (p.y + size.cy > mon.bottom) {
    if (c->isBar) {
      POINT top{it.rcItem.left, it.rcItem.top + 1};
      ClientToScreen(c->window, &top);
      p.y = top.y - size.cy;
      // Above the title the popup's top frame no longer touches it, so no gap is wanted there.
      joined = 0;
    } else {
      p.y = mon.bottom - size.cy;
    }
  }
  // Done last, so a popup too large for the monitor still shows its top left corner.
  p.x = std::max(p.x, mon.left);
  p.y = std::max(p.y, mon.top);
  SendMessageA(popup, C32M_SETPOSITION, 0, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y))));
  SendMessageA(popup, C32M_SETPARENTBAR, WPARAM(c->window), joined);
  if (selectFirst) SendMessageA(popup, C32M_SELECTFIRST, 0, 0);
  c->childPopup = popup;
  c->childItem = index;
  C32ShowPopup(popup, animate && !hadChild);
  if (c->isBar) C32EnterMenuLoop(c);
  return 1;
}

// owner is read first because leaving the loop may destroy the window c belongs to. The command is
// posted, so the owner gets it after the menu has closed.
void C32ExecuteCommand(C32ControlContext *c, int command) {
  HWND owner = c->owner;
  C32ExitMenuLoop(c);
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
}

// The root receives the pointer messages and posts them on to its child. Positions travel in
// screen coordinates, and each window converts them to its own.
LRESULT C32OnPointer(C32ControlContext *c, UINT msg, WPARAM wp, POINT screen, bool fromChain) {
  if (!fromChain) {
    if (!C32IsRoot(c)) return 0;
    // Windows can send a move although the pointer stands still, for instance when a window
    // appears under it. Such a repeat must not disturb a keyboard selection.
    if (msg == WM_MOUSEMOVE && screen.x == c->lastPointer.x && screen.y == c->lastPointer.y) return 0;
    c->lastPointer = screen;
    // A press outside the chain closes the menu and then goes to the window it hit. The function
    // returns straight away because c may be gone.
    if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) &&
        !SendMessageA(c->window, C32M_HITTEST, WPARAM(screen.x), LPARAM(screen.y))) {
      C32HideTooltip(c);
      C32ExitMenuLoop(c);
      passClickOn(screen, wp);
      return 0;
    }
    if (c->childPopup)
      PostMessageA(c->childPopup, C32M_MOUSE, msg, MAKELPARAM(WORD(SHORT(screen.x)), WORD(SHORT(screen.y))));
  }
  POINT p = screen;
  ScreenToClient(c->window, &p);
  switch (msg) {
  case WM_MOUSEMOVE: pointerMove(c, hitTest(c, p)); break;
  case WM_LBUTTONDOWN:
    C32HideTooltip(c);
    // a click with no move before it (the pointer was there when a menu closed) acts on the
    // item under it
    if (c->hotItem < 0) pointerMove(c, hitTest(c, p));
    leftDown(c, p);
    break;
  case WM_LBUTTONUP: leftUp(c, p); break;
  case WM_RBUTTONDOWN: C32HideTooltip(c); break;
  default: break;
  }
  return 0;
}

// The deepest popup gets the key first through the nested sends; a window acts on it only when its
// child returned 0.
LRESULT C32OnKeyDown(C32ControlContext *c, WPARAM vk) {
  SendMessageA(c->window, C32M_SETMOUSEIN, 0, 0);
  C32HideTooltip(c);
  if (c->childPopup && SendMessageA(c->childPopup, WM_KEYDOWN, vk, 0)) return 1;
  return c->isBar ? barKeyDown(c, vk) : popupKeyDown(c, vk);
}

LRESULT C32OnKeyUp(C32ControlContext *c, WPARAM vk) {
  SendMessageA(c->window, C32M_SETMOUSEIN, 0, 0);
  if (c->childPopup && SendMessageA(c->childPopup, WM_KEYUP, vk, 0)) return 1;
  // Space on a bar with no menu open leaves the loop and opens the owner's system menu at its
  // client corner.
  if (vk == VK_SPACE && c->isBar && !c->childPopup) {
    HWND owner = c->owner;
    C32ExitMenuLoop(c);
    POINT p{0, 0};
    ClientToScreen(owner, &p);
    PostMessageA(owner, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y))));
    return 1;
  }
  return 0;
}

LRESULT C32OnSysKeyDown(C32ControlContext *c, WPARAM vk) {
  SendMessageA(c->window, C32M_SETMOUSEIN, 0, 0);
  // Alt pressed during the loop ends it; altConsumed keeps the release of that Alt from starting
  // it again in C32OnSysKeyUp.
  if (vk == VK_MENU && c->isBar && c->inMenuLoop) {
    C32ExitMenuLoop(c);
    c->altConsumed = 1;
  } else if (isMnemonicKey(vk)) {
    C32OnKeyDown(c, vk);
  }
  return 0;
}

LRESULT C32OnSysKeyUp(C32ControlContext *c, WPARAM vk, LPARAM lp) {
  SendMessageA(c->window, C32M_SETMOUSEIN, 0, 0);
  // the user letting go of an Alt whose release was synthesised already (bit 30, the key's
  // state before, clear) changes nothing
  const bool wasDown = (lp & (LPARAM(1) << 30)) != 0;
  if (vk == VK_MENU && wasDown) {
    const bool consumed = c->altConsumed;
    c->altConsumed = 0;
    if (!consumed) C32OnKeyMenu(c, 0);
  }
  return 0;
}

// ch is the character typed with Alt, or 0 for Alt alone. On a bar, a character that matches no
// item falls through to selecting the first one.
void C32OnKeyMenu(C32ControlContext *c, int ch) {
  C32EnterMenuLoop(c);
  if (ch) {
    // Alt's release, still to come, is consumed here rather than starting keyboard mode over.
    // While the key is really held it would turn the next keys into system keys: its release
    // is synthesised at once. When the user let go already, the release waits in the queue;
    // when that was taken already, there is none to consume.
    if (GetKeyState(VK_MENU) < 0) {
      c->altConsumed = 1;
      if (GetAsyncKeyState(VK_MENU) < 0) keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    }
    const int i = C32FindMnemonic(c, ch);
    if (i >= 0) {
      actOnMnemonic(c, i);
      return;
    }
  }
  if (c->isBar) {
    const int first = C32NextSelectable(c, -1, 1);
    C32SetHotItem(c, first, first >= 0 ? C32HS_SELECTED : C32HS_NONE, C32C_KEYBOARD);
  }
}

// Windows timers repeat until killed, so each one is stopped before its work, which may also
// destroy the window.
void C32OnTimer(C32ControlContext *c, UINT_PTR id) {
  if (id == C32_TIMER_SUBMENU) {
    KillTimer(c->window, id);
    c->submenuTimer = 0;
    // A state that changed during the delay, for example to a press, is left alone.
    if (c->hotState == C32HS_SELECTED) C32SetHotItem(c, c->hotItem, C32HS_OPEN, C32C_PROGRAM);
  } else if (id == C32_TIMER_TOOLTIP) {
    KillTimer(c->window, id);
    c->tooltipTimer = 0;
    C32ShowTooltip(c, 1);
  } else if (id == C32_TIMER_PRESS) {
    KillTimer(c->window, id);
    C32ExecuteCommand(c, c->pressTimerCommand);
  }
}

// Reacts to the capture being taken away. Where this code releases it itself, captureHeld is
// already 0 and nothing happens here.
void C32OnCaptureChanged(C32ControlContext *c) {
  if (!c->captureHeld) return;
  // Cleared first so that C32ExitMenuLoop does not release a capture that now belongs to another
  // window.
  c->captureHeld = 0;
  C32HideTooltip(c);
  const bool popup = !c->isBar;
  C32ExitMenuLoop(c);
  if (popup) return; // it is gone
  // A leftover 1 would make C32TrackCapture see no change at the next highlight and not take the
  // capture.
  c->trackingCapture = 0;
  C32SetHotItem(c, -1, C32HS_NONE, C32C_PROGRAM);
  c->trackingCapture = 0;
  C32Redraw(c);
}

// Each call is paired with one of C32ReleaseThreadHooks on the same thread; just the first
// installs the hooks, later ones raise the count.
void C32AddThreadHooks(HINSTANCE instance) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  const DWORD thread = GetCurrentThreadId();
  if (HookEntry *h = hooksOf(thread)) {
    ++h->uses;
    return;
  }
  HookEntry e{thread, SetWindowsHookExA(WH_GETMESSAGE, C32GetMessageHook, instance, thread),
              SetWindowsHookExA(WH_CBT, C32CbtHook, instance, thread), 1};
  g_hooks.push_back(e);
}

void C32ReleaseThreadHooks() {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  const DWORD thread = GetCurrentThreadId();
  for (size_t i = 0; i < g_hooks.size(); ++i) {
    if (g_hooks[i].thread != thread) continue;
    if (--g_hooks[i].uses > 0) return;
    UnhookWindowsHookEx(g_hooks[i].message);
    UnhookWindowsHookEx(g_hooks[i].cbt);
    g_hooks.erase(g_hooks.begin() + long(i));
    return;
  }
}

// Only an owner's first bar takes a hook use, which C32UnregisterBar gives back with the last one.
// Registering a bar twice for one owner keeps it once.
void C32RegisterBar(HWND bar, HWND owner) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (OwnerEntry &o : g_owners)
    if (o.owner == owner) {
      if (std::find(o.bars.begin(), o.bars.end(), bar) == o.bars.end()) o.bars.push_back(bar);
      return;
    }
  g_owners.push_back(OwnerEntry{owner, {bar}});
  C32AddThreadHooks(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(bar, GWLP_HINSTANCE)));
}

void C32UnregisterBar(HWND bar) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (size_t i = 0; i < g_owners.size(); ++i) {
    auto &bars = g_owners[i].bars;
    auto it = std::find(bars.begin(), bars.end(), bar);
    if (it == bars.end()) continue;
    bars.erase(it);
    if (bars.empty()) {
      // bars refers into the entry erased here and must not be used after this.
      g_owners.erase(g_owners.begin() + long(i));
      C32ReleaseThreadHooks();
    }
    return;
  }
}

// Goes round the bars of the same owner: from the last of three, positions 0 and then 1 are tried.
// Null when no other bar is visible.
HWND C32NextBar(HWND bar) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (const OwnerEntry &o : g_owners) {
    auto it = std::find(o.bars.begin(), o.bars.end(), bar);
    if (it == o.bars.end()) continue;
    const size_t n = o.bars.size(), at = size_t(it - o.bars.begin());
    for (size_t k = 1; k < n; ++k) {
      HWND next = o.bars[(at + k) % n];
      if (IsWindowVisible(next)) return next;
    }
    return nullptr;
  }
  return nullptr;
}

HWND C32FirstBarOfOwner(HWND owner) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (const OwnerEntry &o : g_owners)
    if (o.owner == owner && !o.bars.empty()) return o.bars.front();
  return nullptr;
}

// Removes the hooks whatever their use counts. A later C32ReleaseThreadHooks finds no entry and
// does nothing.
void C32FreeTables() {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  for (HookEntry &h : g_hooks) {
    UnhookWindowsHookEx(h.message);
    UnhookWindowsHookEx(h.cbt);
  }
  g_hooks.clear();
  g_owners.clear();
  g_loops.clear();
}

int C32ThreadHookUses(DWORD thread) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  HookEntry *h = hooksOf(thread);
  return h ? h->uses : 0;
}

// Takes the lock that loopWindowOf expects its caller to hold; null when the thread runs no loop.
HWND C32LoopWindow(DWORD thread) {
  std::lock_guard<std::recursive_mutex> g(C32RegistryMutex());
  return loopWindowOf(thread);
}
