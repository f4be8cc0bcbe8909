// Placement, showing and hiding, z-order, the non-client metrics, hit testing by point,
// coordinate mapping, system metrics and the window scroll bars' state.
#include "wm_internal.h"
#include "wm_session.h"
#include "win32_ctl.h"

#include "win32_error.h"
#include "win32_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace wm {
namespace {
// RECT excludes its right and bottom edges while QRect::right() is the last column inside, so the
// conversion goes through width and height: 0 to 10 becomes width 10.
QRect qr(const RECT &r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
} // namespace

// Only one of the three border kinds counts, the widest first, and the edge styles add to it: a
// thick frame with a client edge is 4 + 2 = 6 on each side. WS_CAPTION contains WS_DLGFRAME, so a
// captioned window without a thick frame gets the dialog width, 3.
void ncMetrics(DWORD style, DWORD exStyle, RECT &borders, int &caption, bool &thick) {
  int b = 0;
  thick = (style & WS_THICKFRAME) != 0;
  if (thick) b = GetSystemMetrics(SM_CXFRAME);
  else if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) b = 1;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (exStyle & WS_EX_STATICEDGE) b += 1;
  borders = RECT{b, b, b, b};
  caption = 0;
  // WS_CAPTION is two bits, one of them WS_BORDER, so both must be compared or a plain border
  // would count as a caption.
  if ((style & WS_CAPTION) == WS_CAPTION)
    caption = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// Lets the window shrink its window rectangle to its client rectangle in place. This runs the
// window's own procedure, so the lock must not be held, and callers that go on using the window
// must look up its handle again.
RECT calcClient(Wnd *w, const RECT &windowRect) {
  NCCALCSIZE_PARAMS p{};
  p.rgrc[0] = windowRect;
  send(w->handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]), true);
  RECT r = p.rgrc[0];
  // A window smaller than its own frame would come back with its edges crossed; it gets an empty
  // client area instead.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The part of the window, or of its client area, that shows, in screen coordinates: its rectangle
// cut down to the screen and to the client area of each ancestor, less whatever lies in front.
// Null and hidden windows give an empty region.
QRegion visibleRegion(const Wnd *w, bool client, bool clipChildren) {
  Guard g(lock());
  if (!w || !reallyVisible(w)) return QRegion();
  QRegion rgn(qr(client ? screenClient(w) : screenRect(w)));
  rgn &= QRegion(gdi::screen().rect());
  for (const Wnd *p = w->parent; p && !p->isDesktop; p = p->parent) rgn &= QRegion(qr(screenClient(p)));
  // Goes up through the ancestors too, since a window in front of a parent also covers the
  // parent's children. Top-level windows are always cut by those in front, children only with
  // WS_CLIPSIBLINGS.
  for (const Wnd *n = w; n && !n->isDesktop; n = n->parent) {
    bool clipSiblings = n->parent->isDesktop || (n->style & WS_CLIPSIBLINGS);
    if (!clipSiblings) continue;
    for (const Wnd *s : n->parent->children) {
      // The list runs from front to back, so the siblings after this one lie beneath it and hide
      // nothing.
      if (s == n) break;
      if (s->style & WS_VISIBLE) rgn -= QRegion(qr(screenRect(s)));
    }
  }
  if (clipChildren)
    for (const Wnd *c : w->children)
      if (c->style & WS_VISIBLE) rgn -= QRegion(qr(screenRect(c)));
  return rgn;
}

// Only records what needs painting, in client coordinates, and wakes the owning thread. An empty
// region with frame set asks for the frame alone, which redrawFrame relies on. The call recurses
// with the lock held, so that lock has to be recursive.
void invalidate(Wnd *w, const QRegion &clientRgn, bool erase, bool frame, bool children) {
  Guard g(lock());
  if (!w || w->isDesktop || w->dead) return;
  QRect cr(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
  QRegion add = clientRgn & QRegion(cr);
  w->update |= add;
  if (erase && !add.isEmpty()) w->erase = true;
  // Equal rectangles mean there is no frame to paint.
  if (frame && !EqualRect(&w->rect, &w->client)) w->ncPaint = true;
  if (children) {
    // For a child whose client area starts at 10, 30, the point 15, 40 becomes 5, 10. What falls
    // outside the child is cut off in its own call.
    for (Wnd *c : w->children) {
      // the child's client and window rectangles in this window's client coordinates
      QRegion inChildClient = clientRgn.translated(-c->client.left, -c->client.top);
      bool frameHit = clientRgn.intersects(qr(c->rect));
      invalidate(c, inChildClient, erase, frame && frameHit, true);
    }
  }
  win32::wakeThread(w->thread);
}

// Moves the screen's pixels into the region (screen coordinates) from dx, dy back; the old
// ones are kept first, as source and destination may overlap.
void movePixels(const QRegion &moved, int dx, int dy) {
  std::lock_guard<std::recursive_mutex> gg(gdi::lock());
  QImage &s = gdi::screen();
  const QRect screenArea = s.rect();
  // Where the pixels come from, cut to the screen. All reads from the saved copy are relative to
  // this rectangle's corner.
  QRect source = moved.boundingRect().translated(-dx, -dy) & screenArea;
  QImage before = s.copy(source);
  for (QRect r : moved) {
    // Drops the parts whose source lay off the screen, which keeps the reads below inside the
    // copy. With dx 20 and dy 10, the pixel at 100, 50 is read from 80, 40.
    r &= screenArea & source.translated(dx, dy);
    if (r.isEmpty()) continue;
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memcpy(s.scanLine(y) + size_t(r.left()) * 4,
                  before.constScanLine(y - dy - source.top()) + size_t(r.left() - dx - source.left()) * 4,
                  size_t(r.width()) * 4);
  }
}

// Repaints an area of the screen after windows have moved, appeared or gone: bare desktop is
// filled at once, while windows only get their update regions and flags and are woken to paint
// themselves.
void exposeScreen(const QRegion &areaIn) {
  Guard g(lock());
  // An empty area stands for the whole screen, so a caller with nothing to expose has to skip the
  // call, as SetWindowPos does.
  QRegion area = areaIn.isEmpty() ? QRegion(gdi::screen().rect()) : areaIn;
  // the desktop shows wherever no top-level window covers the area
  QRegion bare = area & QRegion(gdi::screen().rect());
  for (Wnd *t : desktop()->children)
    if (t->style & WS_VISIBLE) bare -= QRegion(qr(t->rect));
  // a display that shows its own desktop never shows the layer's
  if (gdi::desktopShownElsewhere()) bare = QRegion();
  {
    // The drawing lock is taken inside the window lock, the same order as when SetWindowPos calls
    // movePixels. Taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::recursive_mutex> gg(gdi::lock());
    QRgb c = gdi::toRgb(GetSysColor(COLOR_DESKTOP));
    QImage &s = gdi::screen();
    // the screen is 32-bit RGB, as setPixel would write it: opaque
    const QRgb pixel = c | 0xFF000000u;
    for (const QRect &r : bare)
      for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(s.scanLine(y)) + r.left(), r.width(), pixel);
  }
  // A hidden window ends the descent, as its children do not show either. A std::function is used
  // because the lambda calls itself.
  std::function<void(Wnd *)> walk = [&](Wnd *w) {
    if (!(w->style & WS_VISIBLE)) return;
    RECT sr = screenRect(w), sc = screenClient(w);
    if (area.intersects(qr(sr))) {
      QRegion inClient = (area & QRegion(qr(sc))).translated(-sc.left, -sc.top);
      // True when the area touches the ring between the window and client rectangles; a change
      // wholly inside the client area leaves the frame alone.
      bool frameHit = !((QRegion(qr(sr)) - QRegion(qr(sc))) & area).isEmpty();
      w->update |= inClient;
      if (!inClient.isEmpty()) w->erase = true;
      if (frameHit) w->ncPaint = true;
      win32::wakeThread(w->thread);
    }
    for (Wnd *c : w->children) walk(c);
  };
  for (Wnd *t : desktop()->children) walk(t);
}

} // namespace wm

using namespace wm;

namespace {
// Takes the window out of its parent's list and puts it back at the new place. The front of the
// list is the top of the z-order, and among top-level windows the topmost ones come first. The
// caller holds the lock.
void reorder(Wnd *w, HWND after) {
  auto &sib = w->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  // The place just behind the leading topmost windows. The window itself is already out of the
  // list, so it is not counted.
  auto topmostEnd = [&] {
    auto it = sib.begin();
    while (it != sib.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    return it;
  };
  bool topLevel = w->parent->isDesktop;
  if (after == HWND_TOPMOST && topLevel) {
    w->exStyle |= WS_EX_TOPMOST;
    sib.insert(frontFor(sib, w), w);
  } else if (after == HWND_NOTOPMOST && topLevel) {
    // The bit goes before the window is put back: with two topmost windows and one ordinary one in
    // the list, it lands third, ahead of the ordinary one.
    w->exStyle &= ~WS_EX_TOPMOST;
    sib.insert(topmostEnd(), w);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // A child goes to the very front, as topmost has no meaning among children. An ordinary
    // top-level window goes only as far as the first place behind the topmost ones.
    sib.insert(!topLevel ? sib.begin() : !(w->exStyle & WS_EX_TOPMOST) ? topmostEnd() : frontFor(sib, w), w);
    if (topLevel) raiseOwnedAbove(w);
  } else if (after == HWND_BOTTOM) {
    sib.push_back(w);
  } else {
    Wnd *a = get(after);
    auto it = a ? std::find(sib.begin(), sib.end(), a) : sib.end();
    // Reached when the handle is unknown, belongs to another parent or is the window itself, which
    // has just been taken out; the window then goes to the front.
    if (it == sib.end()) sib.insert(sib.begin(), w);
    else sib.insert(it + 1, w);
  }
}
} // namespace

// ShowWindow, MoveWindow, deferred batches and scroll bar changes all come through here. The
// window's state changes under the lock, but messages are sent without it, since their handlers
// run foreign code that may call back in or destroy the window; hence the repeated get(hwnd).
// Callers must not hold the lock themselves.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    Guard g(lock());
    // Fills in the current values, so that the handler of WM_WINDOWPOSCHANGING sees real numbers
    // and the code below can use wp without testing these flags again.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
    // Showing a visible window or hiding a hidden one is no change. Without the flag the window is
    // not activated below, and WM_WINDOWPOSCHANGED does not report it as shown.
    if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE)) wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE)) wp.flags &= ~SWP_HIDEWINDOW;
  }
  if (!(flags & SWP_NOSENDCHANGING)) send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp), true);
  if (!get(hwnd)) return FALSE;
  bool activateIt = false;
  QRegion exposed;
  {
    Guard g(lock());
    bool wasVisible = reallyVisible(w);
    RECT oldScreen = screenRect(w);
    RECT oldClient = w->client;
    // a top-level window that only moves takes its pixels along
    const bool mayCopy = w->parent->isDesktop && wasVisible && !(wp.flags & (SWP_NOREDRAW | SWP_NOCOPYBITS | SWP_FRAMECHANGED));
    // Taken before the reordering and the move, after which the list and the rectangles no longer
    // tell what was on the screen.
    QRegion oldVisible = mayCopy ? visibleRegion(w, false, false) : QRegion();
    if (!(wp.flags & SWP_NOZORDER)) reorder(w, wp.hwndInsertAfter);
    // A negative size counts as zero, so right and bottom never lie before left and top.
    RECT nr{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    bool sized = (nr.right - nr.left) != (w->rect.right - w->rect.left) ||
                 (nr.bottom - nr.top) != (w->rect.bottom - w->rect.top);
    int dx = nr.left - w->rect.left, dy = nr.top - w->rect.top;
    w->rect = nr;
    // Only a new size or a changed frame needs WM_NCCALCSIZE; in a plain move the client rectangle
    // shifts along with the window.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
      // calcClient runs the window's procedure, so the lock is let go around it. It must be taken
      // again before the early return below, because the guard releases it on the way out. One
      // unlock frees it only if this thread held it once.
      lock().unlock();
      RECT c = calcClient(w, nr);
      lock().lock();
      if (!get(hwnd)) return FALSE;
      w->client = c;
    } else {
      OffsetRect(&w->client, dx, dy);
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool nowVisible = reallyVisible(w);
    // Tells the receiver of WM_WINDOWPOSCHANGED whether the client area really changed its size or
    // place.
    if (oldClient.right - oldClient.left == w->client.right - w->client.left &&
        oldClient.bottom - oldClient.top == w->client.bottom - w->client.top)
      wp.flags |= SWP_NOCLIENTSIZE;
    if (oldClient.left == w->client.left && oldClient.top == w->client.top) wp.flags |= SWP_NOCLIENTMOVE;
    // Both the old and the new rectangle need repainting: the old one uncovers what was beneath,
    // the new one shows the window.
    if (wasVisible) exposed |= QRegion(QRect(oldScreen.left, oldScreen.top, oldScreen.right - oldScreen.left,
                                             oldScreen.bottom - oldScreen.top));
    if (nowVisible) {
      RECT s = screenRect(w);
      exposed |= QRegion(QRect(s.left, s.top, s.right - s.left, s.bottom - s.top));
    }
    if (mayCopy && nowVisible && !sized && (dx || dy)) {
      // Pixels can be reused only where they were visible before the move and are visible after
      // it. A strip that another window covered holds that window's pixels and stays in the
      // exposed region, to be painted afresh.
      QRegion moved = visibleRegion(w, false, false) & oldVisible.translated(dx, dy);
      movePixels(moved, dx, dy);
      exposed -= moved;
    }
    // Decided under the lock but carried out after it. Children and windows with WS_EX_NOACTIVATE
    // are shown without being activated.
    activateIt = (wp.flags & SWP_SHOWWINDOW) && w->parent->isDesktop && !(wp.flags & SWP_NOACTIVATE) &&
                 !(w->exStyle & WS_EX_NOACTIVATE);
  }
  if (!(wp.flags & SWP_NOREDRAW) && !exposed.isEmpty()) exposeScreen(exposed);
  if (activateIt) activate(hwnd, false);
  if (!get(hwnd)) return FALSE;
  send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp), true);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Goes by HWND_TOP, so an ordinary window still stops behind the topmost ones.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window was visible before, not whether the call worked. Three paths follow:
// hiding, the minimised, maximised and restored placements, and plain showing. Each sends
// WM_SHOWWINDOW when visibility changes and leaves the actual change to SetWindowPos.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Wnd *w = get(hwnd);
  if (!w && session::isRemote(hwnd)) return session::show(hwnd, cmd) ? TRUE : FALSE;
  if (!w || w->isDesktop) return FALSE;
  // The window's own bit only; a child counts as visible here even if its parent is hidden.
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool child = (w->style & WS_CHILD) != 0;
  // "normal" brings a minimised or maximised window back to its own rectangle
  if (cmd == SW_SHOWNORMAL && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) cmd = SW_RESTORE;
  UINT swp = SWP_NOMOVE | SWP_NOSIZE;
  // Showing a child leaves the activation and the order of its siblings as they are.
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  switch (cmd) {
  case SW_HIDE: {
    if (!wasVisible) return FALSE;
    forgetClickIn(hwnd);
    send(hwnd, WM_SHOWWINDOW, FALSE, 0, true);
    if (!get(hwnd)) return TRUE;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!get(hwnd)) return TRUE;
    // Activation and focus move on only after the window is hidden. The focus is read after
    // activateNext, which may already have moved it.
    if (GetActiveWindow() == hwnd) activateNext(w);
    HWND focus = GetFocus();
    // Focus must not stay inside a hidden window. From a child it goes to the parent, from a
    // top-level window to nothing.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
      HWND parent = child ? GetAncestor(hwnd, GA_PARENT) : nullptr;
      setFocusTo(parent == GetDesktopWindow() ? nullptr : parent);
    }
    return TRUE;
  }
  case SW_SHOWNA:
  case SW_SHOWNOACTIVATE:
  case SW_SHOWMINNOACTIVE:
    swp |= SWP_NOACTIVATE | SWP_NOZORDER;
    break;
  default:
    break;
  }
  // minimised and maximised placements
  if (cmd == SW_MAXIMIZE || cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
      cmd == SW_RESTORE) {
    if (cmd != SW_MAXIMIZE && cmd != SW_RESTORE) forgetClickIn(hwnd);
    RECT target;
    {
      Guard g(lock());
      // Remembers the place only from the normal state. Going from minimised to maximised would
      // otherwise store the parking place off the screen as the one to come back to.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->restore = w->rect;
      if (cmd == SW_MAXIMIZE) {
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        // a top-level window fills the work area of the monitor it is on
        if (w->parent->isDesktop) target = monitorNear(w->rect, true);
        else target = RECT{0, 0, w->parent->client.right - w->parent->client.left,
                           w->parent->client.bottom - w->parent->client.top};
        RECT borders;
        int caption;
        bool thick;
        ncMetrics(w->style, w->exStyle, borders, caption, thick);
        // Pushes the frame outside the area so that caption and client fill it: with a frame of 4,
        // an area of 0, 0 to 1024, 768 becomes -4, -4 to 1028, 772.
        InflateRect(&target, borders.left, borders.top);
      } else if (cmd == SW_RESTORE) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        target = w->restore;
      } else {
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        // A minimised window is parked far off the screen at a small fixed size; its own rectangle
        // waits in restore.
        target = RECT{-32000, -32000, -32000 + 160, -32000 + 24};
      }
    }
    if (!wasVisible) send(hwnd, WM_SHOWWINDOW, TRUE, 0, true);
    // The target needs both move and size, so those two flags come off. SWP_FRAMECHANGED has the
    // client area worked out again even if the size stays the same. The null insertAfter is
    // HWND_TOP, which raises the window unless swp holds SWP_NOZORDER.
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 (swp & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    Wnd *still = get(hwnd);
    if (still) {
      RECT c = still->client;
      send(hwnd, WM_SIZE,
           cmd == SW_MAXIMIZE ? SIZE_MAXIMIZED : (cmd == SW_RESTORE ? SIZE_RESTORED : SIZE_MINIMIZED),
           MAKELONG(c.right - c.left, c.bottom - c.top), true);
    }
    return wasVisible;
  }
  // A window already visible is only activated, and not even that for children or the commands
  // that forbid it.
  if (!wasVisible) {
    send(hwnd, WM_SHOWWINDOW, TRUE, 0, true);
    if (!get(hwnd)) return FALSE;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, swp | SWP_SHOWWINDOW);
  } else if (!(swp & SWP_NOACTIVATE) && !child) {
    activate(hwnd, false);
  }
  Wnd *still = get(hwnd);
  // Happens once for each window. The flag is cleared before the messages go out, so a handler
  // that calls ShowWindow again does not cause a second round.
  if (still && still->needSize) {
    // overlapped windows hear their first size and place when they first show
    still->needSize = false;
    RECT c = still->client;
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(c.right - c.left, c.bottom - c.top), true);
    send(hwnd, WM_MOVE, 0, MAKELONG(c.left, c.top), true);
  }
  return wasVisible;
}

namespace {
UINT showStateOf(const Wnd *w) {
  if (w->style & WS_MINIMIZE) return SW_SHOWMINIMIZED;
  return (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}
// Sorts show commands into minimised (2), maximised (1) and all others (0), so SW_MINIMIZE and
// SW_SHOWMINNOACTIVE count as the same state.
bool sameShowState(UINT a, UINT b) {
  auto kind = [](UINT cmd) {
    if (cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE) return 2;
    return cmd == SW_SHOWMAXIMIZED ? 1 : 0;
  };
  return kind(a) == kind(b);
}
} // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *placement) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop || !placement) return FALSE;
  Guard g(lock());
  placement->flags = 0;
  placement->showCmd = showStateOf(w);
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // For a minimised or maximised window this is the place it returns to, not its present
  // rectangle.
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->restore : w->rect;
  return TRUE;
}

// A window in its normal state is moved at once. For a minimised one given SW_SHOWNORMAL, the
// rectangle goes into restore, the states differ (2 against 0), and ShowWindow turns the command
// into SW_RESTORE, which places the window at that rectangle.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *placement) {
  Wnd *w = get(hwnd);
  if (!w || w->isDesktop || !placement) return FALSE;
  const RECT r = placement->rcNormalPosition;
  bool away = false;
  UINT state = SW_SHOWNORMAL;
  {
    Guard g(lock());
    away = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    state = showStateOf(w);
    // a maximised or minimised window keeps its place: the rectangle is where it comes back to
    if (away) w->restore = r;
  }
  if (!away)
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!sameShowState(state, placement->showCmd)) ShowWindow(hwnd, int(placement->showCmd));
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->isDesktop ? w->rect : screenRect(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || !pt) return FALSE;
  // The desktop's client coordinates are the screen's, so the point stays as it is.
  if (w->isDesktop) return TRUE;
  RECT c = screenClient(w);
  pt->x += c.left;
  pt->y += c.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || !pt) return FALSE;
  if (w->isDesktop) return TRUE;
  RECT c = screenClient(w);
  pt->x -= c.left;
  pt->y -= c.top;
  return TRUE;
}

// A null handle stands for the screen, with offset 0, 0. Between client areas at 100, 50 and 30,
// 20 the shift is 70, 30, so the point 5, 5 becomes 75, 35. The shift is returned, x in the low
// word and y in the high one, even when there are no points.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return MAKELONG(WORD(dx), WORD(dy));
}

// Grows a wanted client rectangle to the window rectangle around it. With a thick frame, a caption
// and a menu, 0, 0 to 200, 100 becomes -4, -42 to 204, 104, the top being 4 + 19 + 19.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // A window that is neither child nor popup has a caption even if its style does not ask for one,
  // except on Windows CE.
  if (!(style & (WS_CHILD | WS_POPUP)) && captionImplied()) style |= WS_CAPTION;
  RECT b;
  int caption;
  bool thick;
  ncMetrics(style, exStyle, b, caption, thick);
  rect->left -= b.left;
  rect->right += b.right;
  rect->top -= b.top + caption + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->bottom += b.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Deferred placement: applied one by one when the batch ends.
struct HDWP__ {
  std::vector<WINDOWPOS> list;
};
HDWP BeginDeferWindowPos(int) { return new HDWP__; }
// Nothing moves yet. The same handle comes back on success and stays owned by the batch until
// EndDeferWindowPos deletes it.
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!info || !get(hwnd)) return nullptr;
  info->list.push_back(WINDOWPOS{hwnd, after, x, y, cx, cy, flags});
  return info;
}
BOOL EndDeferWindowPos(HDWP info) {
  if (!info) return FALSE;
  // A window destroyed since it was added is refused by SetWindowPos, and the rest of the batch
  // still goes ahead.
  for (auto &p : info->list) SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
  delete info;
  return TRUE;
}

namespace {
// The right and bottom edges are outside, so of two windows side by side only one has the point on
// their common edge.
bool contains(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The windows under a point, in the order a hit test asks them: the deepest child first,
// then the siblings beneath it, then its parent (a window that answers HTTRANSPARENT lets
// the next one have the point).
void descend(Wnd *w, POINT pt, std::vector<HWND> &out) {
  // Children are looked at only if the point is in the client area, not on the frame. Disabled
  // children are passed over, so the point falls to what lies beneath them or to the parent.
  if (contains(screenClient(w), pt))
    for (Wnd *c : w->children)
      if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && contains(screenRect(c), pt)) descend(c, pt, out);
  out.push_back(w->handle);
}
} // namespace

// Gathers the candidates under the lock and asks them without it, since WM_NCHITTEST runs their
// procedures. Handles are kept instead of pointers because one answer may destroy the next window.
HWND WindowFromPoint(POINT pt) {
  std::vector<HWND> candidates;
  {
    Guard g(lock());
    for (Wnd *t : desktop()->children)
      if ((t->style & WS_VISIBLE) && contains(t->rect, pt)) descend(t, pt, candidates);
  }
  for (HWND h : candidates) {
    if (!get(h)) continue;
    // The point travels as two 16-bit halves; the WORD casts keep a negative coordinate from
    // spilling into the other half (-5 becomes 0xFFFB).
    LRESULT ht = send(h, WM_NCHITTEST, 0, MAKELONG(WORD(pt.x), WORD(pt.y)), true);
    if (ht != HTTRANSPARENT) return h;
  }
  return nullptr;
}

// Looks at direct children only and sends no hit test message. The point is in the parent's client
// coordinates, like the children's rectangles. Outside the client area the answer is null, inside
// it but on no child the parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Guard g(lock());
  Wnd *p = get(parent);
  if (!p) return nullptr;
  RECT cr{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (!p->isDesktop && !contains(cr, pt)) return nullptr;
  for (Wnd *c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (contains(c->rect, pt)) return c->handle;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
HWND RealChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

// Metrics of the classic look at 96 DPI.
int GetSystemMetrics(int index) {
  // the monitors only where asked for: frames ask for their metrics on every paint
  auto screen = [](bool x) {
    RECT primary = primaryMonitor();
    return x ? primary.right - primary.left : primary.bottom - primary.top;
  };
  auto all = [] { return virtualScreen(); };
  switch (index) {
  case SM_CXSCREEN: case SM_CXFULLSCREEN: return screen(true);
  case SM_CYSCREEN: return screen(false);
  case SM_CYFULLSCREEN: return screen(false) - 19;
  case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB:
    return 16;
  case SM_CYCAPTION: case SM_CYMENU: return 19;
  case SM_CXBORDER: case SM_CYBORDER: return 1;
  case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
  // ncMetrics uses this width for thick frames, and the maximised sizes below allow for it on both
  // sides: 4 + 4 = 8.
  case SM_CXFRAME: case SM_CYFRAME: return 4;
  case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
  case SM_CXMIN: case SM_CXMINTRACK: return 112;
  case SM_CYMIN: case SM_CYMINTRACK: return 27;
  case SM_CXSIZE: case SM_CYSIZE: return 18;
  case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
  case SM_CXEDGE: case SM_CYEDGE: return 2;
  case SM_CXSMICON: case SM_CYSMICON: case SM_CYSMCAPTION: return 16;
  case SM_CXSMSIZE: return 12;
  case SM_CYSMSIZE: return 15;
  case SM_CXMAXIMIZED: return screen(true) + 8;
  case SM_CYMAXIMIZED: return screen(false) + 8;
  case SM_CMONITORS: return monitorCount();
  case SM_XVIRTUALSCREEN: return all().left;
  case SM_YVIRTUALSCREEN: return all().top;
  case SM_CXVIRTUALSCREEN: return all().right - all().left;
  case SM_CYVIRTUALSCREEN: return all().bottom - all().top;
  case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
  default: return 0;
  }
}

namespace {
// A template, so that one body fills both LOGFONTA and LOGFONTW. A negative height gives the size
// of the characters without the leading: 8 points at 96 DPI are 10.67 pixels, rounded to 11.
// Clearing the structure first also leaves the copied name terminated.
template <typename LF> void uiFont(LF &lf, int weight) {
  lf = LF{};
  lf.lfHeight = -11;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char *face = "Tahoma";
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = decltype(lf.lfFaceName[0])(face[i]);
}

// Leaves cbSize as it is; parametersInfo has checked it by then.
template <typename NCM> void fillMetrics(NCM &m) {
  m.iBorderWidth = 1;
  m.iScrollWidth = m.iScrollHeight = 16;
  m.iCaptionWidth = m.iCaptionHeight = 18;
  m.iSmCaptionWidth = 12;
  m.iSmCaptionHeight = 15;
  m.iMenuWidth = m.iMenuHeight = 18;
  uiFont(m.lfCaptionFont, FW_BOLD);
  uiFont(m.lfSmCaptionFont, FW_BOLD);
  uiFont(m.lfMenuFont, FW_NORMAL);
  uiFont(m.lfStatusFont, FW_NORMAL);
  uiFont(m.lfMessageFont, FW_NORMAL);
}

// In milliseconds. Atomic because it is read and set without the window lock.
std::atomic<int> g_menuShowDelay{400};

} // namespace

bool wm::captionImplied() { return win32::windowsVersion().platformId != VER_PLATFORM_WIN32_CE; }

namespace {

// The handheld's shell names its platform; a desktop has no such query. param is the
// buffer's size in bytes, which must hold the name and its terminator.
template <typename LF> BOOL platformType(UINT bytes, PVOID data) {
  if (win32::windowsVersion().platformId != VER_PLATFORM_WIN32_CE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using C = std::remove_cv_t<std::remove_reference_t<decltype(LF{}.lfFaceName[0])>>;
  static const char name[] = "PocketPC";
  // The size of the name counts its terminator: 9 characters, so 9 bytes for the ANSI call and 18
  // with two-byte characters.
  if (!data || bytes < sizeof(name) * sizeof(C)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  C *out = static_cast<C *>(data);
  for (size_t i = 0; i < sizeof(name); ++i) out[i] = C(name[i]);
  return TRUE;
}

// The common body of the ANSI and wide calls, which differ only in the structures they pass as NCM
// and LF.
template <typename NCM, typename LF> BOOL parametersInfo(UINT action, UINT param, PVOID data) {
  switch (action) {
  case SPI_GETWORKAREA: {
    if (!data) return FALSE;
    *static_cast<RECT *>(data) = primaryWorkArea();
    return TRUE;
  }
  case SPI_SETWORKAREA: {
    if (!data) return FALSE;
    setPrimaryWorkArea(*static_cast<RECT *>(data));
    return TRUE;
  }
  case SPI_GETNONCLIENTMETRICS: {
    auto *m = static_cast<NCM *>(data);
    // The size must match exactly, so a structure of another layout is refused before anything is
    // written to it.
    if (!m || m->cbSize != sizeof(NCM)) return FALSE;
    fillMetrics(*m);
    return TRUE;
  }
  case SPI_GETMENUSHOWDELAY:
    if (!data) return FALSE;
    *static_cast<int *>(data) = g_menuShowDelay;
    return TRUE;
  case SPI_SETMENUSHOWDELAY:
    // The new value comes in param itself, while the query above writes through data.
    g_menuShowDelay = int(param);
    return TRUE;
  case SPI_GETICONTITLELOGFONT:
    if (!data) return FALSE;
    uiFont(*static_cast<LF *>(data), FW_NORMAL);
    return TRUE;
  case SPI_GETPLATFORMTYPE:
    return platformType<LF>(param, data);
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}
} // namespace

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT) {
  return parametersInfo<NONCLIENTMETRICSW, LOGFONTW>(action, param, data);
}
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT) {
  return parametersInfo<NONCLIENTMETRICSA, LOGFONTA>(action, param, data);
}

// Worked out on the first call and kept; the initialiser of a static local runs once even if
// several threads arrive together.
LONG GetDialogBaseUnits() {
  static LONG units = [] {
    win32ui::startup();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE s;
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // The font is put back before the DC goes, so that none of our selections is left in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The text holds 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it: 364 pixels give 14 and then 7, while 390 give 15 and then 8. The
    // width is in the low word, the height in the high one.
    return LONG(MAKELONG((s.cx / 26 + 1) / 2, tm.tmHeight));
  }();
  return units;
}

// Window scroll bars: their state; the non-client painting draws them.
namespace {
// Null for a missing window and for anything but the two single window bars, so callers need to
// test only the result.
ScrollBar *bar(Wnd *w, int which) {
  if (!w) return nullptr;
  if (which == SB_HORZ) return &w->hscroll;
  if (which == SB_VERT) return &w->vscroll;
  return nullptr;
}

// The order matters, as each step relies on the one before: range, then page, then position. The
// last position leaves a full page in view: with 0 to 99 and a page of 10 it is 90, so 95 is
// pulled back to 90. A page of 0 lets the position reach 99.
void clampScroll(SCROLLINFO &si) {
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  UINT range = UINT(si.nMax - si.nMin + 1);
  if (si.nPage > range) si.nPage = range;
  int maxPos = si.nMax - std::max(int(si.nPage) - 1, 0);
  si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, maxPos));
}
} // namespace

// Repaints the frame (where the window bars are) and not the client area.
void redrawFrame(HWND hwnd) {
  Guard g(lock());
  if (Wnd *w = get(hwnd)) invalidate(w, QRegion(), false, true, false);
}

// Whether a range asks for a scroll bar at all.
bool barNeeded(const SCROLLINFO &si) {
  if (si.nMax <= si.nMin) return false;
  // A page that holds the whole range leaves nothing to scroll: for 0 to 99, a page of 100 needs
  // no bar and one of 99 does. Page 0 means no page size was given.
  return si.nPage == 0 || int(si.nPage) <= si.nMax - si.nMin;
}

// Only the fields named in fMask are taken over. The result is the position after clamping, which
// may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int which, LPCSCROLLINFO info, BOOL redraw) {
  if (which == SB_CTL) return int(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  int pos;
  int show = -1; // a window bar appears or goes as its range needs it
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    ScrollBar *b = bar(w, which);
    if (!b || !info) return 0;
    if (info->fMask & SIF_RANGE) {
      b->info.nMin = info->nMin;
      b->info.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) b->info.nPage = info->nPage;
    if (info->fMask & SIF_POS) b->info.nPos = info->nPos;
    clampScroll(b->info);
    pos = b->info.nPos;
    // A new position alone never makes the bar appear or go.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
      bool needed = barNeeded(b->info);
      DWORD bit = which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
      bool shown = w->style & bit;
      // With SIF_DISABLENOSCROLL a bar that is not needed stays in place, marked idle, and is even
      // brought in if it was hidden.
      if (!needed && (info->fMask & SIF_DISABLENOSCROLL)) {
        b->idle = true;
        if (!shown) show = 1;
      } else {
        b->idle = false;
        if (needed != shown) show = needed;
      }
    }
  }
  // Done after the lock is released, because ShowScrollBar goes through SetWindowPos and sends
  // messages. That also renews the frame, so redrawFrame is needed only when the bar neither
  // appears nor goes.
  if (show >= 0) ShowScrollBar(hwnd, which, show);
  else if (redraw) redrawFrame(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int which, LPSCROLLINFO info) {
  if (which == SB_CTL) return BOOL(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  Guard g(lock());
  Wnd *w = get(hwnd);
  ScrollBar *b = bar(w, which);
  if (!b || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->info.nMin;
    info->nMax = b->info.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->info.nPage;
  if (info->fMask & SIF_POS) info->nPos = b->info.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->info.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int which, int pos, BOOL redraw) {
  int old = GetScrollPos(hwnd, which);
  // With SIF_POS alone, the zeros given for range and page are ignored.
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, which, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int which) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, which, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int which, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // A new range can also pull the position into its limits and make the bar appear or go.
  SetScrollInfo(hwnd, which, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int which, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, which, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int which, BOOL show) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  DWORD bits = which == SB_HORZ ? WS_HSCROLL : which == SB_VERT ? WS_VSCROLL : which == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
  if (!bits) return FALSE;
  DWORD style;
  {
    Guard g(lock());
    style = show ? (w->style | bits) : (w->style & ~bits);
    // Stops here if the bar is already as wanted, which spares the window a new frame calculation
    // and its messages.
    if (style == w->style) return TRUE;
    w->style = style;
  }
  // the bar takes its space from the client area
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT which, UINT arrows) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  if (which == SB_CTL) return BOOL(SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  // Keeps the ESB_ bits as given; ESB_ENABLE_BOTH is 0 and so enables both arrows again.
  if (which == SB_HORZ || which == SB_BOTH) w->hscroll.disabled = arrows;
  if (which == SB_VERT || which == SB_BOTH) w->vscroll.disabled = arrows;
  invalidate(w, QRegion(), false, true, false);
  return TRUE;
}
