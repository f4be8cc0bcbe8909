// Painting: update regions, paint messages made on demand, paint and window DCs, and
// scrolling a window's pixels.
#include "wm_internal.h"

#include "win32_error.h"
#include "win32_system.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace wm {
namespace {
// RECT edges are exclusive on the right and bottom, so the size is a plain difference: {10, 20,
// 30, 40} becomes a 20 by 20 QRect at (10, 20).
QRect qr(const RECT &r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
// QRect::right() and bottom() name the last pixel inside (29 for a left of 10 and a width of 20),
// hence the + 1 to get back the exclusive edge, 30.
RECT rectOf(const QRect &q) { return RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1}; }

// A hidden window keeps its pending region and flags but isn't due until it is visible.
bool needsPaint(const Wnd *w) {
  return (w->style & WS_VISIBLE) && (!w->update.isEmpty() || w->ncPaint || w->internalPaint);
}

// Parents before their children, windows on top first.
Wnd *findPainter(Wnd *w, DWORD thread, HWND filter) {
  // A hidden window ends the search for its whole subtree, as its children can't be seen either.
  if (!(w->style & WS_VISIBLE)) return nullptr;
  // A window that fails the thread or filter test is only passed over; its children are still
  // searched.
  if (!w->isDesktop && w->thread == thread && needsPaint(w) && (!filter || filter == w->handle)) return w;
  for (Wnd *c : w->children)
    if (Wnd *p = findPainter(c, thread, filter)) return p;
  return nullptr;
}

// Both the visible region and extraClip are in screen coordinates; a caller holding a client
// region must translate it first. The window flag moves the origin to the window's corner and lets
// the DC reach the frame.
HDC makeDC(Wnd *w, bool window, const QRegion *extraClip) {
  RECT org = window ? screenRect(w) : screenClient(w);
  QRegion vis = w->isDesktop ? QRegion(gdi::screen().rect())
                             : visibleRegion(w, !window, (w->style & WS_CLIPCHILDREN) != 0);
  if (extraClip) vis &= *extraClip;
  HDC hdc = gdi::createTargetDC(&gdi::screen(), QPoint(org.left, org.top), vis);
  // WindowFromDC reads this back.
  if (gdi::Dc *d = gdi::dc(hdc)) d->owner = w->handle;
  return hdc;
}
// The children of w (and theirs) under the region of w's client area that w paints over, where
// they are not waiting to paint already.
void paintAgainUnder(Wnd *w, const QRegion &painted) {
  // The painted region is in w's client coordinates, as are each child's rect and client. For a
  // child client at {50, 30, 150, 80} and a painted area of 100 by 100 at the origin, the region
  // shifts by (-50, -30) and is cut to the child's 100 by 50, which leaves 50 by 50 at its origin.
  for (Wnd *c : w->children) {
    if (!(c->style & WS_VISIBLE) || !painted.intersects(qr(c->rect))) continue;
    const QRect inside(0, 0, c->client.right - c->client.left, c->client.bottom - c->client.top);
    const QRegion over = painted.translated(-c->client.left, -c->client.top) & QRegion(inside);
    // Only what isn't already pending is added, so a child whose area is fully queued causes no
    // extra wake-up.
    const QRegion missing = over - c->update;
    if (!missing.isEmpty()) {
      c->update |= missing;
      c->erase = true;
      win32::wakeThread(c->thread);
    }
    // Subtracting the client from the window rectangle leaves the frame, which is repainted
    // through ncPaint because the update region covers the client alone.
    if (!c->ncPaint && painted.intersects(QRegion(qr(c->rect)) - QRegion(qr(c->client)))) c->ncPaint = true;
    paintAgainUnder(c, over);
  }
}
} // namespace

bool generatePaint(HWND filter, UINT min, UINT max, bool, MSG *out) {
  // A filter of -1 asks for thread messages only, and WM_PAINT belongs to a window.
  if (filter == reinterpret_cast<HWND>(LONG_PTR(-1))) return false;
  // A range of 0 to 0 means no range filter.
  if ((min || max) && (WM_PAINT < min || WM_PAINT > max)) return false;
  Guard g(lock());
  // Nothing is cleared here, so the same window can be found again on the next call until
  // BeginPaint or a validation removes its reasons to paint.
  Wnd *w = findPainter(desktop(), GetCurrentThreadId(), filter);
  if (!w) return false;
  *out = MSG{w->handle, WM_PAINT, 0, 0, win32ui::clockMs(), POINT{0, 0}};
  return true;
}

} // namespace wm

using namespace wm;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps) {
  Wnd *w = get(hwnd);
  if (!w || !ps) return nullptr;
  bool frame;
  {
    // The flag is taken and cleared before the message goes out, so a frame change made by the
    // handler is kept for the next round.
    Guard g(lock());
    frame = w->ncPaint;
    w->ncPaint = false;
  }
  if (frame) send(hwnd, WM_NCPAINT, 1, 0, true);
  // The WM_NCPAINT handler may have destroyed the window, so w must not be touched before this
  // check.
  if (!get(hwnd)) return nullptr;
  QRegion rgn;
  bool erase;
  HDC hdc;
  {
    Guard g(lock());
    // The pending region is emptied before WM_ERASEBKGND and the program's drawing, so whatever is
    // invalidated during them stays queued for another WM_PAINT.
    rgn = w->update;
    w->update = QRegion();
    w->internalPaint = false;
    erase = w->erase;
    w->erase = false;
    // A window that does not clip its children paints over them: they paint again afterwards,
    // even those that painted early (a list that updated itself at once), so that what shows is
    // their own drawing and not the parent's background.
    if (!(w->style & WS_CLIPCHILDREN) && !rgn.isEmpty()) paintAgainUnder(w, rgn);
    RECT sc = screenClient(w);
    QRegion screenRgn = rgn.translated(sc.left, sc.top);
    hdc = makeDC(w, false, &screenRgn);
  }
  *ps = PAINTSTRUCT{};
  ps->hdc = hdc;
  // This is the bounding box in client coordinates; the DC itself is clipped to the exact region,
  // which may be smaller.
  ps->rcPaint = rgn.isEmpty() ? RECT{0, 0, 0, 0} : rectOf(rgn.boundingRect());
  ps->fErase = TRUE;
  if (erase) ps->fErase = send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0, true) ? FALSE : TRUE;
  return hdc;
}

// Only the DC is left to release, as BeginPaint has already emptied the update region.
BOOL EndPaint(HWND, const PAINTSTRUCT *ps) {
  if (!ps) return FALSE;
  DeleteDC(ps->hdc);
  return TRUE;
}

// A null window means the desktop. Each call makes a new DC, so each needs its own ReleaseDC.
HDC GetDC(HWND hwnd) {
  win32ui::startup();
  Guard g(lock());
  Wnd *w = hwnd ? get(hwnd) : desktop();
  if (!w) return nullptr;
  return makeDC(w, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  win32ui::startup();
  Guard g(lock());
  Wnd *w = hwnd ? get(hwnd) : desktop();
  if (!w) return nullptr;
  return makeDC(w, true, nullptr);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  win32ui::startup();
  Guard g(lock());
  Wnd *w = hwnd ? get(hwnd) : desktop();
  if (!w) return nullptr;
  QRegion extra;
  bool useExtra = false;
  if (auto *r = gdi::as<gdi::Region>(clip, gdi::Kind::Region)) {
    if (flags & DCX_INTERSECTRGN) {
      extra = r->rgn;
      useExtra = true;
    } else if (flags & DCX_EXCLUDERGN) {
      // makeDC can only intersect, so an exclusion is passed as the rest of the screen.
      extra = QRegion(gdi::screen().rect()) - r->rgn;
      useExtra = true;
    }
  }
  return makeDC(w, (flags & DCX_WINDOW) != 0, useExtra ? &extra : nullptr);
}

int ReleaseDC(HWND, HDC hdc) { return DeleteDC(hdc) ? 1 : 0; }

HWND WindowFromDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  gdi::Dc *d = gdi::dc(hdc);
  return d ? static_cast<HWND>(d->owner) : nullptr;
}

namespace {
QRegion clientArea(Wnd *w) { return QRegion(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top); }

BOOL invalidateRegion(HWND hwnd, const QRegion *rgn, bool erase) {
  if (!hwnd) {
    exposeScreen(QRegion());
    return TRUE;
  }
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  // Children are included only when the window doesn't clip them, since then its drawing runs over
  // them.
  invalidate(w, rgn ? *rgn : clientArea(w), erase, false, !(w->style & WS_CLIPCHILDREN));
  return TRUE;
}

BOOL validateRegion(HWND hwnd, const QRegion *rgn) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  if (rgn) w->update -= *rgn;
  else w->update = QRegion();
  // The erase flag covers the whole pending region, so it must stay while any part is left:
  // validating the left half of a window still leaves the right half to be erased.
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

void updateNow(HWND hwnd, bool children) {
  Wnd *w = get(hwnd);
  if (!w) return;
  bool due;
  {
    Guard g(lock());
    due = needsPaint(w);
  }
  // The message is sent with the lock released, as the handler runs program code that may call
  // back into these functions.
  if (due) send(hwnd, WM_PAINT, 0, 0, true);
  if (!children) return;
  // Handles are collected instead of pointers because painting one child may destroy another; the
  // recursive call looks each handle up again and skips those that are gone.
  std::vector<HWND> kids;
  {
    Guard g(lock());
    if (!get(hwnd)) return;
    for (Wnd *c : w->children) kids.push_back(c->handle);
  }
  for (HWND k : kids) updateNow(k, true);
}
} // namespace

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase) {
  if (!rect) return invalidateRegion(hwnd, nullptr, erase);
  QRegion r(qr(*rect));
  return invalidateRegion(hwnd, &r, erase);
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  auto *r = gdi::as<gdi::Region>(rgn, gdi::Kind::Region);
  // With no valid region the whole client area is invalidated, as with a null rectangle.
  if (!r) return invalidateRegion(hwnd, nullptr, erase);
  QRegion copy = r->rgn;
  return invalidateRegion(hwnd, &copy, erase);
}

BOOL ValidateRect(HWND hwnd, const RECT *rect) {
  if (!rect) return validateRegion(hwnd, nullptr);
  QRegion r(qr(*rect));
  return validateRegion(hwnd, &r);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  auto *r = gdi::as<gdi::Region>(rgn, gdi::Kind::Region);
  if (!r) return validateRegion(hwnd, nullptr);
  QRegion copy = r->rgn;
  return validateRegion(hwnd, &copy);
}

BOOL UpdateWindow(HWND hwnd) {
  if (!get(hwnd)) return FALSE;
  updateNow(hwnd, true);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT *rect, HRGN rgn, UINT flags) {
  Wnd *w = hwnd ? get(hwnd) : desktop();
  if (!w) return FALSE;
  {
    Guard g(lock());
    QRegion area = clientArea(w);
    // A region takes precedence over the rectangle; with neither, the whole client area is meant.
    if (auto *r = gdi::as<gdi::Region>(rgn, gdi::Kind::Region)) area = r->rgn;
    else if (rect) area = QRegion(qr(*rect));
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, WS_CLIPCHILDREN decides.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
      if (w->isDesktop) exposeScreen(area);
      else invalidate(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, children);
    }
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (flags & RDW_VALIDATE) {
      w->update -= area;
      if (flags & RDW_NOFRAME) w->ncPaint = false;
      if (flags & RDW_NOERASE) w->erase = false;
      if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
    }
  }
  // This waits until the lock is released and the flags above have settled what is due, since it
  // sends WM_PAINT at once.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) updateNow(w->handle, true);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool any;
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (!w) return FALSE;
    any = !w->update.isEmpty();
    if (rect) *rect = any ? rectOf(w->update.boundingRect()) : RECT{0, 0, 0, 0};
    // From here on erase means that the caller asked for it and the window has an erase pending.
    erase = erase && w->erase;
  }
  if (erase) {
    HDC dc = GetDC(hwnd);
    send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, true);
    ReleaseDC(hwnd, dc);
    // The window is looked up again because the erase handler may have destroyed it. The update
    // region stays pending, as a query doesn't validate.
    if (Wnd *w = get(hwnd)) w->erase = false;
  }
  return any;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  auto *r = gdi::as<gdi::Region>(rgn, gdi::Kind::Region);
  if (!w || !r) return ERROR;
  // The caller's region must already exist; its contents are replaced by a copy in client
  // coordinates.
  r->rgn = w->update;
  if (r->rgn.isEmpty()) return NULLREGION;
  return r->rgn.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  std::vector<std::pair<HWND, RECT>> moves;
  QRegion uncovered;
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (!w) return ERROR;
    // All regions below are in client coordinates until the pixels are copied. Scrolling a fully
    // visible 100 by 100 client by dy = -10 gives a source of rows 0 to 99, a destination of rows
    // 0 to 89 after limiting, and rows 90 to 99 uncovered.
    QRegion client = clientArea(w);
    QRect src = scroll ? qr(*scroll) : client.boundingRect();
    QRegion limit = (clip ? QRegion(qr(*clip)) : client) & client;
    RECT sc = screenClient(w);
    QRegion vis = visibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0).translated(-sc.left, -sc.top);
    QRegion srcArea = QRegion(src) & limit;
    QRegion dstArea = srcArea.translated(dx, dy) & limit;
    // pixels move only from where they could be seen to where they can be seen
    QRegion moved = dstArea & vis & (srcArea & vis).translated(dx, dy);
    {
      // The gdi lock is taken inside the window lock; other code that needs both must keep this
      // order to avoid a deadlock.
      std::lock_guard<std::recursive_mutex> gg(gdi::lock());
      QImage &s = gdi::screen();
      // only the pixels that move are read, row by row; the old ones are kept first, as
      // source and destination overlap
      const QRect screenArea = s.rect();
      // The moved region is the destination, so taking off dx and dy leads back to where its
      // pixels come from.
      QRect source = moved.boundingRect().translated(sc.left - dx, sc.top - dy) & screenArea;
      QImage before = s.copy(source);
      for (QRect r : moved) {
        // Each piece is cut to the screen and to the shifted source, so the row copy below stays
        // within both images.
        r = r.translated(sc.left, sc.top) & screenArea & source.translated(dx, dy);
        if (r.isEmpty()) continue;
        for (int y = r.top(); y <= r.bottom(); ++y)
          std::memcpy(s.scanLine(y) + size_t(r.left()) * 4,
                      before.constScanLine(y - dy - source.top()) + size_t(r.left() - dx - source.left()) * 4,
                      size_t(r.width()) * 4);
      }
    }
    // This also takes in destination pixels within the source area whose origin was hidden, as
    // there was nothing valid to copy there.
    uncovered = srcArea - moved;
    // what was waiting to be painted moves with the pixels
    QRegion pending = w->update & srcArea;
    // Pending rows 50 to 59 scrolled by dy = -10 become rows 40 to 49; parts pushed past the limit
    // are dropped, and those outside the source stay put.
    w->update = (w->update - srcArea) | (pending.translated(dx, dy) & limit);
    if (flags & SW_SCROLLCHILDREN)
      for (Wnd *c : w->children)
        if (src.intersects(qr(c->rect))) {
          RECT r = c->rect;
          OffsetRect(&r, dx, dy);
          moves.push_back({c->handle, r});
        }
    // This must follow the shift of the pending region, or the newly uncovered strip would be
    // moved along with it.
    if (flags & (SW_INVALIDATE | SW_ERASE)) invalidate(w, uncovered, (flags & SW_ERASE) != 0, false, false);
  }
  // The children move after the lock is released, because SetWindowPos sends messages to them.
  for (auto &m : moves)
    SetWindowPos(m.first, nullptr, m.second.left, m.second.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  // The uncovered area is reported even when the flags didn't ask for it to be invalidated.
  if (auto *r = gdi::as<gdi::Region>(update, gdi::Kind::Region)) r->rgn = uncovered;
  if (updateRect) *updateRect = uncovered.isEmpty() ? RECT{0, 0, 0, 0} : rectOf(uncovered.boundingRect());
  if (uncovered.isEmpty()) return NULLREGION;
  return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip) {
  // NULLREGION counts as success too; only ERROR, for an unknown window, gives FALSE.
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) != ERROR;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }
