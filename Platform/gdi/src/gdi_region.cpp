// Regions, clipping and rectangles.
#include "gdi_internal.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace gdi;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// Derives the Win32 result code from the region's shape; empty is tested first because it is
// neither of the other two.
int typeOf(const QRegion &r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Win32 rectangles exclude their right and bottom edges, so the size is passed and not the corner:
// 10 to 20 gives width 10, pixels 10 to 19. Reversed edges are swapped, so callers may give the
// corners in any order.
QRect rectOf(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return QRect(l, t, r - l, b - t);
}

// Moves the region into a new registered object, whose address is the handle returned.
HRGN wrap(QRegion rgn) {
  auto *r = new Region;
  r->rgn = std::move(rgn);
  registerObject(r);
  return reinterpret_cast<HRGN>(r);
}

Region *region(HRGN h) { return as<Region>(h, Kind::Region); }

// A region from a shape painted without antialiasing.
QRegion shapeRegion(QRect bounds, const QPainterPath &path) {
  // An empty size would make a null image, which cannot be painted on.
  if (bounds.isEmpty()) return QRegion();
  QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    // The inner scope ends the painter before the mask's pixels are read.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Shifts the shape so that the top left of bounds lands on mask pixel 0, 0; the shift is added
    // back for each run below.
    p.translate(-bounds.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
  }
  QRegion out;
  for (int y = 0; y < mask.height(); ++y) {
    // Each row is cut into runs of covered pixels, and each run is added as a rectangle one pixel
    // high. With bounds.left() at 100, a run from x 3 up to 7 becomes left 103, width 4.
    const auto *line = reinterpret_cast<const uint32_t *>(mask.constScanLine(y));
    int x = 0;
    while (x < mask.width()) {
      while (x < mask.width() && !(line[x] >> 24)) ++x;
      int start = x;
      while (x < mask.width() && (line[x] >> 24)) ++x;
      if (x > start) out += QRect(start + bounds.left(), y + bounds.top(), x - start, 1);
    }
  }
  return out;
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return wrap(QRegion(rectOf(left, top, right, bottom))); }
HRGN CreateRectRgnIndirect(const RECT *r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  QRect r = rectOf(left, top, right, bottom);
  QPainterPath path;
  // width and height are those of the whole corner ellipse, while Qt wants radii. Dividing by 2.0
  // keeps the half of odd values: 5 gives 2.5.
  path.addRoundedRect(QRectF(r), width / 2.0, height / 2.0);
  return wrap(shapeRegion(r, path));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  QRect r = rectOf(left, top, right, bottom);
  QPainterPath path;
  path.addEllipse(QRectF(r));
  return wrap(shapeRegion(r, path));
}

HRGN CreatePolygonRgn(const POINT *pts, int count, int mode) {
  if (!pts || count < 3) return nullptr;
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(pts[i].x, pts[i].y);
  QPainterPath path;
  path.addPolygon(poly);
  path.setFillRule(mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  // The mask gets one extra column and row beyond the polygon's bounding box. Any mode other than
  // WINDING is filled by the even-odd rule.
  return wrap(shapeRegion(poly.boundingRect().adjusted(0, 0, 1, 1), path));
}

// dst must already exist and may be the same region as a or b, since each result is computed in
// full before it is assigned. b is not needed for RGN_COPY. An unknown mode leaves dst unchanged.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Guard g(gdi::lock());
  Region *d = region(dst), *ra = region(a), *rb = region(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  switch (mode) {
  case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
  case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
  case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
  case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
  case RGN_COPY: d->rgn = ra->rgn; break;
  default: return ERROR;
  }
  return typeOf(d->rgn);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  Guard g(gdi::lock());
  Region *r = region(rgn);
  if (!r) return FALSE;
  r->rgn = QRegion(rectOf(left, top, right, bottom));
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Guard g(gdi::lock());
  Region *r = region(rgn);
  if (!r) return ERROR;
  r->rgn.translate(dx, dy);
  return typeOf(r->rgn);
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
  Guard g(gdi::lock());
  Region *r = region(rgn);
  if (!r || !rect) return ERROR;
  QRect b = r->rgn.boundingRect();
  *rect = r->rgn.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return typeOf(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  Guard g(gdi::lock());
  Region *r = region(rgn);
  return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN rgn, const RECT *rect) {
  Guard g(gdi::lock());
  Region *r = region(rgn);
  return r && rect && r->rgn.intersects(rectOf(rect->left, rect->top, rect->right, rect->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Guard g(gdi::lock());
  Region *ra = region(a), *rb = region(b);
  return ra && rb && ra->rgn == rb->rgn;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Region *r = region(rgn);
  Brush *b = as<Brush>(brush, Kind::Brush);
  if (!d || !r || !b) return FALSE;
  // The region is in logical coordinates and patFill wants target ones; the offset is where
  // logical 0, 0 lands. 0xF0 copies the brush over what is there.
  QPoint off = d->toTarget(0, 0);
  patFill(d, r->rgn.translated(off), b, 0xF0);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Region *r = region(rgn);
  Brush *b = as<Brush>(brush, Kind::Brush);
  if (!d || !r || !b) return FALSE;
  // A point is inner if the points w to either side and h above and below it are all in the
  // region; what remains is the frame. For columns 0 to 9 and w 2, the shifted copies cover 2 to
  // 11 and -2 to 7, so inner is 2 to 7 and the frame is 0, 1, 8 and 9.
  QRegion inner = r->rgn;
  inner &= r->rgn.translated(w, 0);
  inner &= r->rgn.translated(-w, 0);
  inner &= r->rgn.translated(0, h);
  inner &= r->rgn.translated(0, -h);
  patFill(d, (r->rgn - inner).translated(d->toTarget(0, 0)), b, 0xF0);
  return TRUE;
}

// Clip regions are kept in device coordinates of the DC (logical for our MM_TEXT DCs
// at the time of the call).
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return ERROR;
  Region *r = region(rgn);
  if (!r) {
    // With RGN_COPY, no region means drop the clip altogether; the other modes need something to
    // combine with.
    if (mode != RGN_COPY) return ERROR;
    d->s.hasClip = false;
    d->s.clip = QRegion();
    return SIMPLEREGION;
  }
  // A DC without a clip behaves as if its whole surface were selected, moved by -origin into
  // device coordinates, so RGN_DIFF for instance cuts a hole in the full area.
  QRegion full = d->target ? QRegion(QRect(QPoint(0, 0), d->target->size()).translated(-d->origin)) : QRegion();
  QRegion cur = d->s.hasClip ? d->s.clip : full;
  switch (mode) {
  case RGN_COPY: cur = r->rgn; break;
  case RGN_AND: cur &= r->rgn; break;
  case RGN_OR: cur |= r->rgn; break;
  case RGN_XOR: cur ^= r->rgn; break;
  case RGN_DIFF: cur -= r->rgn; break;
  // cur is a copy, so an unknown mode leaves the DC's clip as it was.
  default: return ERROR;
  }
  d->s.clip = cur;
  d->s.hasClip = true;
  // The type describes the effective clip, so it can differ from that of the region just selected.
  return typeOf(d->effectiveClip());
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

namespace {
// Shared by ExcludeClipRect and IntersectClipRect. The corners are logical and are converted
// first, because the clip is stored in device coordinates. With no clip set, it starts from the
// whole surface.
int clipWith(HDC hdc, int left, int top, int right, int bottom, bool exclude) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return ERROR;
  QPoint a = d->toDevice(left, top), b = d->toDevice(right, bottom);
  QRegion r(rectOf(a.x(), a.y(), b.x(), b.y()));
  QRegion full = d->target ? QRegion(QRect(QPoint(0, 0), d->target->size()).translated(-d->origin)) : QRegion();
  QRegion cur = d->s.hasClip ? d->s.clip : full;
  d->s.clip = exclude ? cur - r : cur & r;
  d->s.hasClip = true;
  return typeOf(d->effectiveClip());
}
} // namespace

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipWith(hdc, left, top, right, bottom, true);
}
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipWith(hdc, left, top, right, bottom, false);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return ERROR;
  // Without a clip there is nothing to move; the call still reports the current type.
  if (d->s.hasClip) d->s.clip.translate(dx, dy);
  return typeOf(d->effectiveClip());
}

int GetClipBox(HDC hdc, LPRECT rect) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return ERROR;
  QRegion r = d->effectiveClip();
  QRect b = r.boundingRect();
  // effectiveClip is in target coordinates; subtracting the place of logical 0, 0 turns the box
  // back into logical ones, the reverse of what FillRgn does.
  QPoint shift = d->toTarget(0, 0);
  if (r.isEmpty()) *rect = RECT{0, 0, 0, 0};
  else *rect = RECT{b.left() - shift.x(), b.top() - shift.y(), b.right() + 1 - shift.x(), b.bottom() + 1 - shift.y()};
  return typeOf(r);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Region *r = region(rgn);
  // Three outcomes: -1 for a bad handle, 0 when no clip is set, with rgn left untouched, and 1
  // when the clip was copied into rgn.
  if (!d || !r) return -1;
  if (!d->s.hasClip) return 0;
  r->rgn = d->s.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  return d && d->effectiveClip().contains(d->toTarget(x, y));
}

BOOL RectVisible(HDC hdc, const RECT *rect) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return FALSE;
  QPoint a = d->toTarget(rect->left, rect->top), b = d->toTarget(rect->right, rect->bottom);
  return d->effectiveClip().intersects(rectOf(a.x(), a.y(), b.x(), b.y()));
}

// Rectangles.
BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT *src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// A null pointer counts as empty, and so do reversed edges.
BOOL IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Left and top are inside, right and bottom are not, so of two rectangles sharing an edge only one
// contains a point on it.
BOOL PtInRect(const RECT *r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
BOOL IntersectRect(LPRECT dst, const RECT *a, const RECT *b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local, so dst may be the same rectangle as a or b. Rectangles that only touch give
  // an empty result, which is stored as all zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT *a, const RECT *b) {
  if (!dst || !a || !b) return FALSE;
  // Empty rectangles are left out of the union; otherwise one of all zeros would stretch the
  // result to the origin.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(dst);
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL SubtractRect(LPRECT dst, const RECT *a, const RECT *b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a, i;
  // The result must stay a rectangle, so a is trimmed only if the overlap spans its full height or
  // width and reaches an edge. With a from 0 to 10 both ways and b covering x 6 to 15 over the
  // full height, right becomes 6. A hole or a corner leaves a whole; full cover makes left equal
  // right, and the call returns FALSE.
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  *dst = r;
  return !IsRectEmpty(&r);
}
// Compares the edges as they stand, so two empty rectangles with different coordinates are not
// equal.
BOOL EqualRect(const RECT *a, const RECT *b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
