// Lines, shapes, frames, edges and frame controls.
#include "gdi_internal.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace gdi;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

struct DibSync {
  Bitmap *b;
  explicit DibSync(Dc *d) : b(d && d->s.bitmap && d->s.bitmap->dibBits ? d->s.bitmap : nullptr) {
    if (b) b->pullDib();
  }
  ~DibSync() {
    if (b) b->pushDib();
  }
};

COLORREF penColor(Dc *d) { return d->s.pen->dcPen ? d->s.dcPenColor : d->s.pen->color; }
int penStyle(Dc *d) { return int(d->s.pen->style & PS_STYLE_MASK); }
bool nullPen(Dc *d) { return !d->s.pen || penStyle(d) == PS_NULL; }
bool widePen(Dc *d) { return d->s.pen->width > 1 || d->s.pen->geometric(); }

// Dash pattern of a cosmetic pen: lengths on, off, on, off ...
std::vector<int> dashes(Pen *p) {
  switch (p->style & PS_STYLE_MASK) {
  case PS_DASH: return {18, 6};
  case PS_DOT: return {3, 3};
  case PS_DASHDOT: return {9, 6, 3, 6};
  case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
  case PS_ALTERNATE: return {1, 1};
  case PS_USERSTYLE: {
    std::vector<int> v;
    for (DWORD s : p->userStyle) v.push_back(std::max<int>(1, int(s)));
    return v;
  }
  default: return {};
  }
}

// A one-pixel line from a to b, the end point left out, with the pen's dashes; the gaps
// take the background colour when the background mode is opaque.
void thinLine(Dc *d, QPoint a, QPoint b) {
  std::vector<QPoint> on, off;
  std::vector<int> pattern = dashes(d->s.pen);
  int total = 0;
  for (int v : pattern) total += v;
  int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
  int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
  int err = dx + dy, x = a.x(), y = a.y(), step = 0;
  while (!(x == b.x() && y == b.y())) {
    bool draw = true;
    if (total) {
      int pos = step % total, acc = 0;
      for (size_t i = 0; i < pattern.size(); ++i) {
        acc += pattern[i];
        if (pos < acc) {
          draw = i % 2 == 0;
          break;
        }
      }
    }
    (draw ? on : off).push_back(QPoint(x, y));
    ++step;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  penPaint(d, on, penColor(d));
  if (d->s.bkMode == OPAQUE && !off.empty()) penPaint(d, off, d->s.bkColor);
}

// Pixels that a QPainter call covers, without antialiasing, in target coordinates. Only the
// part near the DC's target is looked at: a shape far larger than the bitmap it is drawn into
// must not cost a mask of its own whole size. The margin keeps the mask's edge away from the
// target, since a path cut at the mask's edge rasterises slightly differently near that edge.
std::vector<QPoint> coverage(const Dc *d, QRect bounds, const std::function<void(QPainter &)> &paint) {
  constexpr int kMargin = 64;
  std::vector<QPoint> pts;
  if (d->target)
    bounds = bounds.intersected(QRect(QPoint(0, 0), d->target->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin));
  if (bounds.isEmpty()) return pts;
  QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-bounds.topLeft());
    paint(p);
  }
  for (int y = 0; y < mask.height(); ++y) {
    const auto *line = reinterpret_cast<const uint32_t *>(mask.constScanLine(y));
    for (int x = 0; x < mask.width(); ++x)
      if (line[x] >> 24) pts.push_back(QPoint(x + bounds.left(), y + bounds.top()));
  }
  return pts;
}

QPen qpenOf(Pen *p) {
  QPen pen(Qt::black);
  pen.setWidth(std::max(1, p->width));
  DWORD cap = p->style & PS_ENDCAP_MASK, join = p->style & PS_JOIN_MASK;
  pen.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
  pen.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin : join == PS_JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin);
  switch (p->style & PS_STYLE_MASK) {
  case PS_DASH: pen.setStyle(Qt::DashLine); break;
  case PS_DOT: pen.setStyle(Qt::DotLine); break;
  case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
  case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
  default: break;
  }
  return pen;
}

void widePolyline(Dc *d, const std::vector<QPoint> &pts, bool closed) {
  QPolygon poly;
  for (auto &p : pts) poly << p;
  int w = d->s.pen->width + 2;
  QRect bounds = poly.boundingRect().adjusted(-w, -w, w, w);
  QPen pen = qpenOf(d->s.pen);
  auto pixels = coverage(d, bounds, [&](QPainter &p) {
    p.setPen(pen);
    if (closed) p.drawPolygon(poly);
    else p.drawPolyline(poly);
  });
  penPaint(d, pixels, penColor(d));
}

void outline(Dc *d, const std::vector<QPoint> &pts, bool closed) {
  if (nullPen(d) || pts.size() < 2) return;
  if (widePen(d)) {
    widePolyline(d, pts, closed);
    return;
  }
  for (size_t i = 0; i + 1 < pts.size(); ++i) thinLine(d, pts[i], pts[i + 1]);
  if (closed) thinLine(d, pts.back(), pts.front());
}

void fillPixels(Dc *d, const std::vector<QPoint> &pts) {
  QRegion r;
  // rows of pixels into rectangles
  size_t i = 0;
  while (i < pts.size()) {
    size_t j = i;
    while (j + 1 < pts.size() && pts[j + 1].y() == pts[i].y() && pts[j + 1].x() == pts[j].x() + 1) ++j;
    r += QRect(pts[i].x(), pts[i].y(), pts[j].x() - pts[i].x() + 1, 1);
    i = j + 1;
  }
  patFill(d, r, nullptr, 0xF0);
}

QRect normRect(Dc *d, int l, int t, int r, int b) {
  QPoint a = d->toTarget(std::min(l, r), std::min(t, b));
  QPoint c = d->toTarget(std::max(l, r), std::max(t, b));
  return QRect(a, c - QPoint(1, 1)); // right and bottom excluded
}
} // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  DibSync sync(d);
  QPoint a = d->toTarget(d->s.curPos.x, d->s.curPos.y), b = d->toTarget(x, y);
  if (!nullPen(d)) {
    if (widePen(d)) widePolyline(d, {a, b}, false);
    else thinLine(d, a, b);
  }
  d->s.curPos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT *pts, int count) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !pts || count < 2) return FALSE;
  DibSync sync(d);
  std::vector<QPoint> v;
  for (int i = 0; i < count; ++i) v.push_back(d->toTarget(pts[i].x, pts[i].y));
  outline(d, v, false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT *pts, int count) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !pts || count < 2) return FALSE;
  DibSync sync(d);
  QPolygon poly;
  std::vector<QPoint> v;
  for (int i = 0; i < count; ++i) {
    v.push_back(d->toTarget(pts[i].x, pts[i].y));
    poly << v.back();
  }
  Qt::FillRule rule = d->s.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  fillPixels(d, coverage(d, poly.boundingRect().adjusted(-1, -1, 1, 1), [&](QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(poly, rule);
  }));
  outline(d, v, true);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  DibSync sync(d);
  QRect r = normRect(d, left, top, right, bottom);
  if (r.width() <= 0 || r.height() <= 0) return TRUE;
  if (nullPen(d)) {
    // without a pen the filled area is one pixel smaller on the right and bottom
    patFill(d, QRegion(r.adjusted(0, 0, -1, -1)), nullptr, 0xF0);
    return TRUE;
  }
  int inset = (penStyle(d) == PS_INSIDEFRAME && d->s.pen->width > 1) ? d->s.pen->width / 2 : 0;
  QRect frame = r.adjusted(inset, inset, -inset, -inset);
  int w = std::max(1, d->s.pen->width);
  patFill(d, QRegion(r.adjusted(w, w, -w, -w)), nullptr, 0xF0);
  outline(d, {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()}, true);
  return TRUE;
}

namespace {
BOOL roundShape(HDC hdc, int left, int top, int right, int bottom, int ew, int eh, bool ellipse) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  DibSync sync(d);
  QRect r = normRect(d, left, top, right, bottom);
  if (r.width() <= 0 || r.height() <= 0) return TRUE;
  QPainterPath path;
  if (ellipse) path.addEllipse(QRectF(r).adjusted(0, 0, -1, -1));
  else path.addRoundedRect(QRectF(r).adjusted(0, 0, -1, -1), ew / 2.0, eh / 2.0);
  QRect bounds = r.adjusted(-2, -2, 2, 2);
  fillPixels(d, coverage(d, bounds, [&](QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
  }));
  if (!nullPen(d)) {
    QPen pen = widePen(d) ? qpenOf(d->s.pen) : QPen(Qt::black, 1);
    if (!widePen(d)) pen.setCosmetic(true);
    int w = d->s.pen->width + 2;
    penPaint(d,
             coverage(d, bounds.adjusted(-w, -w, w, w),
                      [&](QPainter &p) {
                        p.setPen(pen);
                        p.setBrush(Qt::NoBrush);
                        p.drawPath(path);
                      }),
             penColor(d));
  }
  return TRUE;
}
} // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return roundShape(hdc, left, top, right, bottom, 0, 0, true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return roundShape(hdc, left, top, right, bottom, width, height, false);
}

int FillRect(HDC hdc, const RECT *rect, HBRUSH brush) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return 0;
  // A system colour index + 1 stands for that colour's brush.
  Brush *b = nullptr;
  if (reinterpret_cast<uintptr_t>(brush) > 0 && reinterpret_cast<uintptr_t>(brush) <= 31)
    b = as<Brush>(GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brush)) - 1), Kind::Brush);
  else
    b = as<Brush>(brush, Kind::Brush);
  if (!b) return 0;
  DibSync sync(d);
  patFill(d, QRegion(normRect(d, rect->left, rect->top, rect->right, rect->bottom)), b, 0xF0);
  return 1;
}

int FrameRect(HDC hdc, const RECT *rect, HBRUSH brush) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Brush *b = as<Brush>(brush, Kind::Brush);
  if (!d || !rect || !b) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  DibSync sync(d);
  QPoint a = d->toTarget(rect->left, rect->top);
  QRect r(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top);
  QRegion frame = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  patFill(d, frame, b, 0xF0);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT *rect) {
  if (!rect) return FALSE;
  return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC hdc, const RECT *rect) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect || !d->target) return FALSE;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  DibSync sync(d);
  QPoint a = d->toTarget(rect->left, rect->top);
  QRect r(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top);
  QRegion frame = (QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1))) & d->effectiveClip();
  // Every other pixel of the frame is inverted, by the parity of its device position, so
  // a second call with the same rectangle restores the pixels.
  for (const QRect &rc : frame)
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
      auto *line = reinterpret_cast<uint32_t *>(d->target->scanLine(y));
      for (int x = rc.left(); x <= rc.right(); ++x) {
        int dx = x - d->origin.x(), dy = y - d->origin.y();
        if (((dx + dy) & 1) == 0) line[x] = (~line[x] & 0xFFFFFF) | 0xFF000000u;
      }
    }
  return TRUE;
}

namespace {
void hline(Dc *d, int x0, int x1, int y, COLORREF c) {
  if (x1 <= x0) return;
  std::vector<QPoint> pts;
  for (int x = x0; x < x1; ++x) pts.push_back(d->toTarget(x, y));
  int rop = d->s.rop2;
  d->s.rop2 = R2_COPYPEN;
  penPaint(d, pts, c);
  d->s.rop2 = rop;
}
void vline(Dc *d, int x, int y0, int y1, COLORREF c) {
  if (y1 <= y0) return;
  std::vector<QPoint> pts;
  for (int y = y0; y < y1; ++y) pts.push_back(d->toTarget(x, y));
  int rop = d->s.rop2;
  d->s.rop2 = R2_COPYPEN;
  penPaint(d, pts, c);
  d->s.rop2 = rop;
}

// One ring of an edge: top and left in one colour, bottom and right in the other (the
// bottom-right ring owns the corners).
void ring(Dc *d, RECT &r, UINT flags, COLORREF tl, COLORREF br) {
  if (flags & BF_TOP) hline(d, r.left, r.right - 1, r.top, tl);
  if (flags & BF_LEFT) vline(d, r.left, r.top, r.bottom - 1, tl);
  if (flags & BF_BOTTOM) hline(d, r.left, r.right, r.bottom - 1, br);
  if (flags & BF_RIGHT) vline(d, r.right - 1, r.top, r.bottom, br);
  if (flags & BF_LEFT) r.left++;
  if (flags & BF_TOP) r.top++;
  if (flags & BF_RIGHT) r.right--;
  if (flags & BF_BOTTOM) r.bottom--;
}
} // namespace

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return FALSE;
  DibSync sync(d);
  RECT r = *rect;
  if (flags & (BF_FLAT | BF_MONO)) {
    COLORREF c = GetSysColor((flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW);
    if (edge & BDR_OUTER) ring(d, r, flags, c, c);
    if (edge & BDR_INNER) {
      COLORREF inner = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_3DFACE);
      ring(d, r, flags, inner, inner);
    }
  } else {
    if (edge & BDR_RAISEDOUTER) ring(d, r, flags, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER) ring(d, r, flags, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
    if (edge & BDR_RAISEDINNER) ring(d, r, flags, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
    else if (edge & BDR_SUNKENINNER) ring(d, r, flags, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
  if (flags & BF_MIDDLE) {
    HBRUSH face = GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE);
    FillRect(hdc, &r, face);
  }
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

namespace {
// The classic caption glyphs, in a square of side g (9 on a 16 x 14 button) at the
// square's top left (x0, y0): close is an X of two-pixel strokes, minimise a bar at the
// bottom, maximise a window with a thick top, restore two such windows overlapping.
void captionGlyph(UINT which, int x0, int y0, int g, const std::function<void(int, int)> &add) {
  auto window = [&](int x, int y, int side, const RECT *hide) {
    for (int i = 0; i < side; ++i)
      for (POINT p : {POINT{x + i, y}, POINT{x + i, y + 1}, POINT{x + i, y + side - 1}, POINT{x, y + i},
                      POINT{x + side - 1, y + i}})
        if (!hide || !PtInRect(hide, p)) add(p.x, p.y);
  };
  switch (which) {
  case DFCS_CAPTIONCLOSE: {
    int rows = g - 2 - (g % 2 == 0); // an odd count of rows gives the X a one-row waist
    for (int i = 0; i < rows; ++i) {
      int k = std::min(i, rows - 1 - i);
      for (int x : {k, k + 1, rows - 1 - k, rows - k}) add(x0 + 1 + x, y0 + 1 + i);
    }
    break;
  }
  case DFCS_CAPTIONMIN:
    for (int x = x0 + 1; x < x0 + g - 2; ++x) {
      add(x, y0 + g - 2);
      add(x, y0 + g - 1);
    }
    break;
  case DFCS_CAPTIONRESTORE: {
    int side = g - 3;
    RECT front{x0, y0 + 3, x0 + side, y0 + 3 + side};
    window(x0 + 3, y0, side, &front);
    window(x0, y0 + 3, side, nullptr);
    break;
  }
  default: window(x0, y0, g, nullptr); // maximise
  }
}

// A scroll arrow: a solid triangle th rows deep and 2 * th - 1 wide, pointing the way.
void arrowGlyph(UINT which, const RECT &r, const std::function<void(int, int)> &add) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // 4 rows (7 pixels wide) on the usual 13 to 20 pixel buttons, fewer on smaller ones; the
  // 8-pixel halves of an up-down beside a dialog's edit box still get their 3 rows
  int side = std::min(w, h);
  int th = std::max(1, std::min((side + (side == 8 ? 4 : 3)) / 4, 4 + std::max(0, side - 20) / 4));
  bool vertical = which == DFCS_SCROLLUP || which == DFCS_SCROLLDOWN;
  int cx = r.left + (w - 1) / 2, cy = r.top + (h - 1) / 2;
  int first = vertical ? r.top + (h - th) / 2 : r.left + (w - th) / 2;
  for (int i = 0; i < th; ++i)
    for (int j = -i; j <= i; ++j) switch (which) {
      case DFCS_SCROLLUP: add(cx + j, first + i); break;
      case DFCS_SCROLLDOWN: add(cx + j, first + th - 1 - i); break;
      case DFCS_SCROLLLEFT: add(first + i, cy + j); break;
      case DFCS_SCROLLRIGHT: add(first + th - 1 - i, cy + j); break;
      default: break;
      }
}

// The small glyphs of frame controls. Caption and scroll glyphs are sized from the whole
// button r (before its edge); a disabled one is embossed, a highlight under a shadow.
void glyph(Dc *d, const RECT &r, UINT type, UINT state, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int cx = r.left + w / 2, cy = r.top + h / 2;
  std::vector<QPoint> pts;
  int shift = 0;
  auto add = [&](int x, int y) { pts.push_back(d->toTarget(x + shift, y + shift)); };
  std::function<void()> draw;
  if (type == DFC_CAPTION) {
    // 9 on a 16 x 14 button; a small tool-window button still gets a readable X
    int g = std::min(w - 7, h - 5);
    if (g < 7) g = std::max(3, std::min(7, std::min(w, h) - 3));
    int x0 = r.left + (w - g) / 2, y0 = r.top + (h - g) / 2;
    draw = [&, g, x0, y0] { captionGlyph(state & 0xFF, x0, y0, g, add); };
  } else if (type == DFC_SCROLL) {
    draw = [&] { arrowGlyph(state & 0xFF, r, add); };
  } else if (type == DFC_BUTTON && (state & DFCS_CHECKED)) {
    // a check mark of three-pixel strokes
    draw = [&, cx, cy] {
      int x0 = cx - 3, y0 = cy - 1;
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) add(x0 + i, y0 + i + k);
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) add(x0 + 3 + i, y0 + 1 - i + k);
    };
  }
  if (!draw) return;
  int rop = d->s.rop2;
  d->s.rop2 = R2_COPYPEN;
  if ((state & DFCS_INACTIVE) && type != DFC_BUTTON) {
    shift = 1;
    draw();
    penPaint(d, pts, GetSysColor(COLOR_3DHILIGHT));
    pts.clear();
    shift = 0;
    c = GetSysColor(COLOR_3DSHADOW);
  }
  draw();
  penPaint(d, pts, c);
  d->s.rop2 = rop;
}
// A classic radio button: a 12 x 12 round well (shadow above, light below) with a dot
// when checked, at the left of r and centred vertically.
void radioButton(HDC hdc, const RECT &r, UINT state, COLORREF ink) {
  const int size = 12;
  int x0 = r.left, y0 = r.top + (r.bottom - r.top - size) / 2;
  bool flat = state & DFCS_FLAT;
  COLORREF well = GetSysColor(((state & DFCS_PUSHED) || (state & DFCS_INACTIVE)) ? COLOR_3DFACE : COLOR_WINDOW);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = x - 5.5, dy = y - 5.5, d = std::sqrt(dx * dx + dy * dy);
      bool upperLeft = x + y < size - 1;
      COLORREF c;
      if (d >= 6.1) continue;
      if (d >= 5.0) c = GetSysColor(flat ? COLOR_3DSHADOW : (upperLeft ? COLOR_3DSHADOW : COLOR_3DHILIGHT));
      else if (d >= 4.0 && !flat) c = GetSysColor(upperLeft ? COLOR_3DDKSHADOW : COLOR_3DLIGHT);
      else if ((state & DFCS_CHECKED) && d < 2.1) c = ink;
      else c = well;
      SetPixelV(hdc, x0 + x, y0 + y, c);
    }
}
} // namespace

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return FALSE;
  RECT r = *rect;
  bool pushed = state & DFCS_PUSHED;
  bool flat = state & DFCS_FLAT;
  COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  switch (type) {
  case DFC_BUTTON:
    if (state & DFCS_BUTTONPUSH) {
      DrawEdge(hdc, &r, pushed ? (flat ? BDR_SUNKENOUTER : EDGE_SUNKEN) : EDGE_RAISED,
               BF_RECT | BF_MIDDLE | BF_ADJUST | (flat ? BF_FLAT : 0));
      return TRUE;
    }
    if (state & DFCS_BUTTONRADIO) {
      radioButton(hdc, r, state, ink);
      return TRUE;
    }
    {
      // check boxes: a 13 x 13 square at the left, centred vertically
      int size = std::min<int>(13, std::min(r.right - r.left, r.bottom - r.top));
      RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, 0, 0};
      box.right = box.left + size;
      box.bottom = box.top + size;
      DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (flat ? BF_FLAT : 0));
      FillRect(hdc, &box, GetSysColorBrush((pushed || (state & DFCS_INACTIVE)) ? COLOR_3DFACE : COLOR_WINDOW));
      glyph(d, box, DFC_BUTTON, state, ink);
    }
    return TRUE;
  case DFC_CAPTION:
  case DFC_SCROLL:
    if ((state & 0xFF) == DFCS_SCROLLSIZEGRIP && type == DFC_SCROLL) {
      FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
      // three diagonal ridges: a highlight line over two shadow lines
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          int k = (r.right - 1 - x) + (r.bottom - 1 - y);
          if (k >= 12) continue;
          int m = k % 4;
          if (m == 0) SetPixelV(hdc, x, y, GetSysColor(COLOR_3DHILIGHT));
          else if (m == 1 || m == 2) SetPixelV(hdc, x, y, GetSysColor(COLOR_3DSHADOW));
        }
      return TRUE;
    }
    DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST | (flat ? BF_FLAT : 0));
    r = *rect;
    if (pushed) OffsetRect(&r, 1, 1);
    glyph(d, r, type, state, ink);
    return TRUE;
  default:
    return FALSE;
  }
}
