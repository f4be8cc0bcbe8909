// Raster operations, pixels and blits, pens and brushes, bitmaps.
#include "gdi_internal.h"

#include "win32_error.h"

#include <algorithm>
#include <cstring>

namespace gdi {

// Each bit of code is the result for one combination of inputs: bit 2 of the index stands for p,
// bit 1 for s, bit 0 for d. The loop ORs together the combinations that yield 1, working on all
// colour bits at once. For 0xCC the set bits are 2, 3, 6 and 7, which share only s being 1, so the
// result is s; for 0xF0 it is p.
uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= m;
  }
  // The top byte is always cleared, so callers must OR 0xFF000000 back in before storing into an
  // RGB32 image.
  return out & 0x00FFFFFFu;
}

// The same scheme with two inputs. The R2_ codes start at 1, so code - 1 is the truth table:
// R2_COPYPEN is 13, table 12, bits 2 and 3, which gives p; R2_XORPEN is 7, table 6, bits 1 and 2,
// which gives p ^ d.
uint32_t rop2(int code, uint32_t p, uint32_t d) {
  unsigned table = unsigned(code - 1) & 15u;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(table & (1u << i))) continue;
    out |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return out & 0x00FFFFFFu;
}

namespace {
// A colour as a DC of that depth holds it.
QRgb realize(Dc *d, COLORREF c) { return d->mono() ? monoOf(c) : toRgb(c); }

// Keeps a DIB section's memory and its image in step around a drawing call.
struct DibSync {
  // Null when the DC has no bitmap or its bitmap has no DIB memory; both ends then do nothing. The
  // pull has to come before drawing, so that pixels the program wrote straight into the memory are
  // not lost, and the destructor pushes on every return path. Declare it after the lock guard:
  // locals are destroyed in reverse order, so the push still runs under the lock.
  Bitmap *b;
  explicit DibSync(Dc *d) : b(d && d->s.bitmap && d->s.bitmap->dibBits ? d->s.bitmap : nullptr) {
    if (b) b->pullDib();
  }
  ~DibSync() {
    if (b) b->pushDib();
  }
};

// The pattern is an 8 by 8 tile. Masking with 7 also wraps negative coordinates correctly (-1
// becomes 7), so the hatch continues unbroken to the left of and above the brush origin.
bool hatchBit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
  case HS_HORIZONTAL: return y == 4;
  case HS_VERTICAL: return x == 4;
  case HS_FDIAGONAL: return x == y;
  case HS_BDIAGONAL: return x == 7 - y;
  case HS_CROSS: return x == 4 || y == 4;
  case HS_DIAGCROSS: return x == y || x == 7 - y;
  default: return false;
  }
}
} // namespace

// Takes target coordinates and returns the brush's colour there, already converted to the DC's
// depth. The result can be kNoPixel, which means the pixel must be left alone; callers have to
// test for it before using the value as a colour.
QRgb brushPixel(Dc *d, Brush *b, int tx, int ty) {
  // Patterns are anchored at the DC's brush origin, in device pixels of the target.
  int px = tx - d->origin.x() - d->s.brushOrg.x;
  int py = ty - d->origin.y() - d->s.brushOrg.y;
  switch (b->style) {
  case BS_PATTERN: {
    int w = b->pattern.width(), h = b->pattern.height();
    // Keeps the modulo below from dividing by zero.
    if (w == 0 || h == 0) return 0;
    // In C++ the remainder takes the sign of the dividend, so one % is not enough left of the
    // origin: with w 8 and px -3, -3 % 8 is -3, adding 8 gives 5, and the last % keeps values that
    // were already positive in range.
    int x = ((px % w) + w) % w, y = ((py % h) + h) % h;
    QRgb v = b->pattern.pixel(x, y);
    // A monochrome pattern has no colours of its own: its white pixels take the DC's background
    // colour and its black ones the text colour, read at drawing time.
    if (b->patternMono) return (v & 0xFFFFFF) ? realize(d, d->s.bkColor) : realize(d, d->s.textColor);
    return d->mono() ? monoOf(toColorref(v)) : v;
  }
  case BS_HATCHED:
    if (hatchBit(b->hatch, px, py)) return realize(d, b->color);
    // The gaps between hatch lines are painted only in OPAQUE mode; otherwise whatever is on the
    // target shows through.
    return d->s.bkMode == OPAQUE ? realize(d, d->s.bkColor) : kNoPixel;
  default:
    // A brush flagged dcBrush ignores its own colour and follows the DC's current one, so the same
    // brush object can paint differently on two DCs.
    return realize(d, b->dcBrush ? d->s.dcBrushColor : b->color);
  }
}

namespace {
// A solid brush has one pixel wherever it lands: the fill takes it once, and a plain copy of it
// (the common case, every background and row) writes whole runs.
void solidFill(QImage &img, const QRegion &area, QRgb p, uint8_t rop) {
  if (p == kNoPixel) return;
  // rop3 with 0xF0 reduces to p without its top byte; the OR then sets the alpha byte that RGB32
  // pixels carry.
  const uint32_t copied = rop3(0xF0, p, 0, 0) | 0xFF000000u;
  for (const QRect &rc : area) {
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
      auto *line = reinterpret_cast<uint32_t *>(img.scanLine(y));
      if (rop == 0xF0) {
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 for the exclusive
        // end that std::fill wants, and the <= in the loops.
        std::fill(line + rc.left(), line + rc.right() + 1, copied);
        continue;
      }
      // No source takes part in a fill, so S is passed as 0 and a raster operation that reads it
      // sees black.
      for (int x = rc.left(); x <= rc.right(); ++x) line[x] = rop3(rop, p, 0, line[x]) | 0xFF000000u;
    }
  }
}
// A colour pattern on a colour target (a picture as the brush, as a splash or a background
// has): each row of the area reads the pattern's row straight from its pixels, wrapped at its
// width, instead of asking the brush for every pixel. False where the brush needs more than that.
bool colourPatternFill(Dc *d, QImage &img, const QRegion &area, Brush *b, uint8_t rop) {
  const QImage &pattern = b->pattern;
  // These cases need per-pixel work: hatches, text and background colours for monochrome patterns,
  // conversion for a monochrome target. Other image formats are excluded because the rows below
  // are read as 32-bit pixels.
  if (b->style != BS_PATTERN || b->patternMono || d->mono() ||
      (pattern.format() != QImage::Format_RGB32 && pattern.format() != QImage::Format_ARGB32))
    return false;
  const int w = pattern.width(), h = pattern.height();
  // True here means handled: an empty pattern paints nothing, and the caller must not go on to its
  // per-pixel loop.
  if (w == 0 || h == 0) return true;
  const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  // patterns are anchored at the DC's brush origin, in device pixels of the target
  const int originX = d->origin.x() + d->s.brushOrg.x, originY = d->origin.y() + d->s.brushOrg.y;
  for (const QRect &rc : area) {
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
      const auto *source = reinterpret_cast<const uint32_t *>(pattern.constScanLine(wrap(y - originY, h)));
      auto *line = reinterpret_cast<uint32_t *>(img.scanLine(y));
      // The wrap is computed once per row and then px just counts. With w 5 and x - originX at -2
      // it starts at 3, then goes 4, 0, 1.
      for (int x = rc.left(), px = wrap(x - originX, w); x <= rc.right(); ++x) {
        const QRgb p = source[px];
        if (++px == w) px = 0;
        // Skips the same marker value that the per-pixel loop in patFill skips, so both routes
        // treat such a pattern pixel alike.
        if (p == kNoPixel) continue;
        // The pattern's own alpha is overwritten, so an ARGB32 pattern is painted opaque and not
        // blended.
        line[x] = (rop == 0xF0 ? p : rop3(rop, p, 0, line[x])) | 0xFF000000u;
      }
    }
  }
  return true;
}
} // namespace

// Expects area in target coordinates and clips it here, so callers need not. A null brush means
// the one selected in the DC; a BS_NULL brush paints nothing. Fills go through the cheapest route
// that fits: solid runs, then pattern rows, then one brushPixel call per pixel.
void patFill(Dc *d, const QRegion &area, Brush *brush, uint8_t rop) {
  if (!brush) brush = d->s.brush;
  if (!brush || brush->style == BS_NULL || !d->target) return;
  QRegion r = area & d->effectiveClip();
  QImage &img = *d->target;
  if (brush->style != BS_PATTERN && brush->style != BS_HATCHED) {
    // Position does not matter for a brush that is neither pattern nor hatch, so the pixel at 0, 0
    // stands for all of them.
    solidFill(img, r, brushPixel(d, brush, 0, 0), rop);
    return;
  }
  if (colourPatternFill(d, img, r, brush, rop)) return;
  for (const QRect &rc : r) {
    for (int y = rc.top(); y <= rc.bottom(); ++y) {
      auto *line = reinterpret_cast<uint32_t *>(img.scanLine(y));
      for (int x = rc.left(); x <= rc.right(); ++x) {
        QRgb p = brushPixel(d, brush, x, y);
        if (p == kNoPixel) continue;
        line[x] = rop3(rop, p, 0, line[x]) | 0xFF000000u;
      }
    }
  }
}

// The points are in target coordinates and each is tested against the clip. The DC's rop2 is
// applied once per entry, so a point listed twice is mixed twice: under R2_XORPEN the second pass
// undoes the first.
void penPaint(Dc *d, const std::vector<QPoint> &pixels, COLORREF color) {
  if (!d->target) return;
  QRegion clip = d->effectiveClip();
  QRgb c = realize(d, color);
  QImage &img = *d->target;
  for (const QPoint &p : pixels) {
    if (!clip.contains(p)) continue;
    auto *line = reinterpret_cast<uint32_t *>(img.scanLine(p.y()));
    line[p.x()] = rop2(d->s.rop2, c, line[p.x()]) | 0xFF000000u;
  }
}

} // namespace gdi

using namespace gdi;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// Turns a logical position and signed extents into a target rectangle with positive size. A
// negative extent reaches back from the start: a at 10 with cx -4 becomes left 6, width 4, pixels
// 6 to 9. A zero extent gives an empty rectangle, so nothing is drawn.
QRect devRect(Dc *d, int x, int y, int cx, int cy) {
  QPoint a = d->toTarget(x, y);
  if (cx < 0) {
    a.rx() += cx;
    cx = -cx;
  }
  if (cy < 0) {
    a.ry() += cy;
    cy = -cy;
  }
  return QRect(a.x(), a.y(), cx, cy);
}

// Compares the table entries where S is 1 with those where it is 0; if they agree, S has no
// influence. For 0xCC the two sides are 0x33 and 0, so the source is needed; for 0xF0 both are
// 0x30, so it is not.
bool usesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// The same test for P, which selects between the high and the low four bits: 0xCC has C in both
// and needs no brush, 0x5A has 5 against A and does.
bool usesPattern(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// The source pixel as the destination sees it: monochrome and colour convert through the
// DCs' text and background colours.
QRgb sourcePixel(Dc *dst, Dc *src, QRgb v) {
  bool srcMono = src->mono(), dstMono = dst->mono();
  // Going from monochrome to colour uses the destination's colours: white becomes its background
  // colour, black its text colour.
  if (srcMono && !dstMono) return (v & 0xFFFFFF) ? toRgb(dst->s.bkColor) : toRgb(dst->s.textColor);
  // Going from colour to monochrome uses the source's background colour: pixels equal to it become
  // white, the rest black. The comparison ignores the alpha byte.
  if (!srcMono && dstMono) return (v & 0xFFFFFF) == (toRgb(src->s.bkColor) & 0xFFFFFF) ? qRgb(255, 255, 255) : 0;
  return v;
}

// One blit with an optional mask: where the mask bit is set the foreground rop applies,
// elsewhere the background rop.
BOOL blit(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, int cx1, int cy1, Bitmap *mask,
          int xm, int ym, DWORD rop) {
  Guard g(gdi::lock());
  Dc *d = dc(hdst);
  if (!d) return FALSE;
  // The foreground operation sits in bits 16 to 23 of rop and the background one in bits 24 to 31.
  // SRCCOPY, 0x00CC0020, gives 0xCC and 0.
  uint8_t fore = uint8_t(rop >> 16), back = uint8_t(rop >> 24);
  // Without a mask the high byte is no second operation. A flag there, such as the 0x40 of
  // CAPTUREBLT, would otherwise be taken for one that reads the source.
  if (!mask) back = fore;
  Dc *s = nullptr;
  // The source handle is looked up only if an operation depends on S, which is what lets PatBlt
  // pass null. From here on s being null means no source is read.
  if (usesSource(fore) || usesSource(back)) {
    s = dc(hsrc);
    if (!s || !s->target) return FALSE;
  }
  // A blit within one DC gets a single sync; a second would pull and push the same bitmap twice.
  DibSync dsync(d), ssync(s && s != d ? s : nullptr);
  // Mirroring depends on the signs differing. If both extents are negative the two reversals
  // cancel out.
  bool mirrorX = (cx < 0) != (cx1 < 0), mirrorY = (cy < 0) != (cy1 < 0);
  QRect drc = devRect(d, x, y, cx, cy);
  int acx = std::abs(cx), acy = std::abs(cy);
  int scx = std::abs(cx1), scy = std::abs(cy1);
  QPoint sorg;
  if (s) {
    // Finds the top left of the source whichever way it was given: x1 10 with cx1 -4 starts at 6.
    sorg = s->toTarget(std::min(x1, x1 + cx1), std::min(y1, y1 + cy1));
  }
  // Only the source rectangle is read, from a copy: overlapping blits within one image read
  // the old pixels, and a small blit from a large bitmap costs its own pixels only.
  QImage srcCopy;
  QRect srcRect;
  if (s) {
    // An extent of 0 is raised to 1, since copy needs a real rectangle. The intersection keeps the
    // copy inside the source image.
    srcRect = QRect(sorg, QSize(std::max(scx, 1), std::max(scy, 1))) & s->target->rect();
    srcCopy = s->target->copy(srcRect);
    // Makes sorg relative to the copy. It goes negative where the request began outside the image:
    // a source starting at -5 is copied from 0 and sorg.x stays -5, so the first five columns fail
    // the range checks below and are skipped.
    sorg -= srcRect.topLeft();
  }
  QRegion area = QRegion(drc) & d->effectiveClip();
  QImage &img = *d->target;
  // a plain copy between colour images: rows of pixels, no raster operation per pixel
  bool plain = s && !mask && rop == SRCCOPY && !mirrorX && !mirrorY && scx == acx && scy == acy && !s->mono() &&
               !d->mono() && srcCopy.format() == QImage::Format_RGB32;
  if (plain) {
    for (const QRect &rc : area) {
      for (int ty = rc.top(); ty <= rc.bottom(); ++ty) {
        int sy = sorg.y() + (ty - drc.top());
        // Rows and columns that fall outside the source leave the destination as it was; they are
        // not filled with black.
        if (sy < 0 || sy >= srcCopy.height()) continue;
        auto *line = reinterpret_cast<uint32_t *>(img.scanLine(ty));
        const auto *from = reinterpret_cast<const uint32_t *>(srcCopy.constScanLine(sy));
        for (int tx = rc.left(); tx <= rc.right(); ++tx) {
          int sx = sorg.x() + (tx - drc.left());
          if (sx >= 0 && sx < srcCopy.width()) line[tx] = from[sx] | 0xFF000000u;
        }
      }
    }
    return TRUE;
  }
  for (const QRect &rc : area) {
    for (int ty = rc.top(); ty <= rc.bottom(); ++ty) {
      auto *line = reinterpret_cast<uint32_t *>(img.scanLine(ty));
      int j = ty - drc.top();
      for (int tx = rc.left(); tx <= rc.right(); ++tx) {
        int i = tx - drc.left();
        uint32_t sp = 0;
        if (s) {
          // Nearest-pixel scaling in whole numbers: with scx 2 and acx 4, columns 0 to 3 read
          // source columns 0, 0, 1, 1, and mirrored 1, 1, 0, 0. The product is taken in long long
          // so that large extents do not overflow.
          int si = acx ? int((long long)(mirrorX ? acx - 1 - i : i) * scx / acx) : 0;
          int sj = acy ? int((long long)(mirrorY ? acy - 1 - j : j) * scy / acy) : 0;
          int sx = sorg.x() + si, sy = sorg.y() + sj;
          // This comes before the mask is consulted, so a pixel without a source is skipped
          // whichever of the two operations would have applied.
          if (sx < 0 || sy < 0 || sx >= srcCopy.width() || sy >= srcCopy.height()) continue;
          sp = sourcePixel(d, s, srcCopy.pixel(sx, sy)) & 0xFFFFFF;
        }
        uint8_t code = fore;
        if (mask) {
          // The mask is stepped in destination pixels from xm, ym and is not scaled. Positions
          // outside the mask bitmap count as clear and get the background operation.
          int mx = xm + i, my = ym + j;
          bool bit = mx >= 0 && my >= 0 && mx < mask->image.width() && my < mask->image.height() &&
                     (mask->image.pixel(mx, my) & 0xFFFFFF) != 0;
          code = bit ? fore : back;
        }
        uint32_t pp = 0;
        // The brush is asked only if the chosen operation depends on P, so a missing or null brush
        // does not stop a plain source copy. If it is needed and has no pixel here, the
        // destination is kept.
        if (usesPattern(code)) {
          Brush *b = d->s.brush;
          if (!b || b->style == BS_NULL) continue;
          QRgb v = brushPixel(d, b, tx, ty);
          if (v == kNoPixel) continue;
          pp = v & 0xFFFFFF;
        }
        line[tx] = rop3(code, pp, sp, line[tx] & 0xFFFFFF) | 0xFF000000u;
      }
    }
  }
  (void)acx;
  return TRUE;
}
} // namespace

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  // Passing the destination extents as the source extents gives a 1:1 copy, and as their signs
  // always match, nothing is mirrored.
  return blit(dst, x, y, cx, cy, src, x1, y1, cx, cy, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop) {
  return blit(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, nullptr, 0, 0, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop) {
  return blit(hdc, x, y, cx, cy, nullptr, 0, 0, cx, cy, nullptr, 0, 0, rop);
}

// A null mask is allowed and makes this a BitBlt with the foreground operation. Any other mask has
// to be a monochrome bitmap, because blit reads it as set or clear.
BOOL MaskBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, HBITMAP mask, int xMask, int yMask,
             DWORD rop) {
  Bitmap *m = nullptr;
  if (mask) {
    m = as<Bitmap>(mask, Kind::Bitmap);
    if (!m || !m->mono()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  return blit(dst, x, y, cx, cy, src, x1, y1, cx, cy, m, xMask, yMask, rop);
}

// Zero or negative extents are refused here, so there is no mirroring and the divisions by cx and
// cy below cannot fail.
BOOL TransparentBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int x1, int y1, int cx1, int cy1,
                    UINT transparent) {
  Guard g(gdi::lock());
  Dc *d = dc(hdst), *s = dc(hsrc);
  if (!d || !s || cx <= 0 || cy <= 0 || cx1 <= 0 || cy1 <= 0) return FALSE;
  DibSync dsync(d);
  QRect drc = devRect(d, x, y, cx, cy);
  QPoint sorg = s->toTarget(x1, y1);
  QRegion area = QRegion(drc) & d->effectiveClip();
  QRgb key = toRgb(transparent) & 0xFFFFFF;
  for (const QRect &rc : area)
    for (int ty = rc.top(); ty <= rc.bottom(); ++ty)
      for (int tx = rc.left(); tx <= rc.right(); ++tx) {
        // Scales by nearest pixel: with cx1 3 and cx 6, destination column 5 reads source column 5
        // * 3 / 6 = 2.
        int sx = sorg.x() + (tx - drc.left()) * cx1 / cx, sy = sorg.y() + (ty - drc.top()) * cy1 / cy;
        if (sx < 0 || sy < 0 || sx >= s->target->width() || sy >= s->target->height()) continue;
        QRgb v = s->target->pixel(sx, sy) & 0xFFFFFF;
        // Pixels matching the key leave the destination untouched. The key was reduced to 24 bits
        // like v, so alpha plays no part in the comparison.
        if (v != key) d->target->setPixel(tx, ty, v | 0xFF000000u);
      }
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !d->target) return CLR_INVALID;
  DibSync sync(d);
  QPoint p = d->toTarget(x, y);
  if (!d->mayDraw(p)) return CLR_INVALID;
  QRgb v = d->mono() ? monoOf(color) : toRgb(color);
  d->target->setPixel(p, v);
  // Returns the colour actually stored, which on a monochrome DC is what monoOf made of the
  // request. CLR_INVALID covers both a bad DC and a point that may not be drawn; SetPixelV relies
  // on that.
  return toColorref(v);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !d->target) return CLR_INVALID;
  // Reading needs only the pull; nothing is drawn, so there is nothing to push back.
  if (d->s.bitmap && d->s.bitmap->dibBits) d->s.bitmap->pullDib();
  QPoint p = d->toTarget(x, y);
  if (!d->target->rect().contains(p)) return CLR_INVALID;
  // Tests the DC's visible region and not the clip set by SelectClipRgn, so pixels outside that
  // clip can still be read.
  if (!d->visibleAll && !d->visible.contains(p)) return CLR_INVALID;
  return toColorref(d->target->pixel(p));
}

BOOL GradientFill(HDC hdc, TRIVERTEX *v, ULONG nVertices, PVOID mesh, ULONG nMesh, ULONG mode) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  // The two rectangle modes are 0 and 1, so this also turns away GRADIENT_FILL_TRIANGLE, whose
  // mesh has a different layout from the GRADIENT_RECT array assumed below.
  if (!d || !v || !mesh || mode > GRADIENT_FILL_RECT_V) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DibSync sync(d);
  auto *rects = static_cast<GRADIENT_RECT *>(mesh);
  QRegion clip = d->effectiveClip();
  for (ULONG i = 0; i < nMesh; ++i) {
    // Indexes are checked as each rectangle is reached, so rectangles before a bad one stay drawn
    // although the call returns FALSE.
    if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices) return FALSE;
    TRIVERTEX a = v[rects[i].UpperLeft], b = v[rects[i].LowerRight];
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    int span = vertical ? b.y - a.y : b.x - a.x;
    for (int y = a.y; y < b.y; ++y)
      for (int x = a.x; x < b.x; ++x) {
        int pos = vertical ? y - a.y : x - a.x;
        // Vertex channels are 16 bits wide; the shift brings them down to 8. From 0 to 0xFF00 over
        // a span of 256, position 128 gives 32640, and 32640 >> 8 is 127.
        auto mix = [&](int c0, int c1) { return (c0 + (c1 - c0) * pos / std::max(span, 1)) >> 8; };
        QRgb c = qRgb(mix(v[rects[i].UpperLeft].Red, v[rects[i].LowerRight].Red),
                      mix(v[rects[i].UpperLeft].Green, v[rects[i].LowerRight].Green),
                      mix(v[rects[i].UpperLeft].Blue, v[rects[i].LowerRight].Blue));
        QPoint p = d->toTarget(x, y);
        if (clip.contains(p)) d->target->setPixel(p, d->mono() ? monoOf(toColorref(c)) : c);
      }
  }
  return TRUE;
}

// Bitmaps.
namespace {
// Bitmaps of every depth are held as RGB32 images; bitsPixel alone records that one is monochrome,
// with its bits kept as black or white pixels. The object is registered here and its address
// serves as the handle.
Bitmap *newBitmap(int cx, int cy, int bpp) {
  auto *b = new Bitmap;
  b->image = QImage(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
  b->image.fill(bpp == 1 ? qRgb(0, 0, 0) : qRgb(0, 0, 0));
  b->bitsPixel = bpp;
  registerObject(b);
  return b;
}
} // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || cx < 0 || cy < 0) return nullptr;
  // An empty size gets the shared default bitmap, not a new object.
  if (cx == 0 || cy == 0) return reinterpret_cast<HBITMAP>(defaultBitmap());
  return reinterpret_cast<HBITMAP>(newBitmap(cx, cy, d->mono() ? 1 : 32));
}

HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bitCount, const void *bits) {
  Guard g(gdi::lock());
  if (cx <= 0 || cy <= 0 || planes != 1 || (bitCount != 1 && bitCount != 32 && bitCount != 24)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // 24-bit input is widened, so the resulting bitmap reports 32 bits per pixel.
  Bitmap *b = newBitmap(cx, cy, bitCount == 1 ? 1 : 32);
  if (bits) {
    auto *p = static_cast<const uint8_t *>(bits);
    // Ten pixels at 1 bit need (10 + 15) / 16 = 1 word, 2 bytes; three pixels at 24 bits hold 9
    // bytes of data in a row of 10.
    int stride = ((cx * int(bitCount) + 15) / 16) * 2; // device bitmaps: rows padded to 16 bits
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        const uint8_t *row = p + size_t(y) * size_t(stride);
        if (bitCount == 1) {
          // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted right by 5.
          bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
          b->image.setPixel(x, y, bit ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        } else if (bitCount == 24) {
          // Colour bytes lie in memory as blue, green, red, hence the descending offsets.
          b->image.setPixel(x, y, qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
        } else {
          b->image.setPixel(x, y, qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }
      }
  }
  return reinterpret_cast<HBITMAP>(b);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT, void **bits, HANDLE, DWORD) {
  Guard g(gdi::lock());
  if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 ||
      info->bmiHeader.biWidth > 32768 || std::abs(info->bmiHeader.biHeight) > 32768 ||
      (info->bmiHeader.biBitCount != 32 && info->bmiHeader.biBitCount != 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
  Bitmap *b = newBitmap(w, h, info->bmiHeader.biBitCount == 1 ? 1 : 32);
  if (info->bmiHeader.biBitCount == 32) {
    // Computed in size_t because the largest accepted size, 32768 by 32768 by 4 bytes, does not
    // fit an int. The bitmap owns this memory and dibBits points into it, so dibStore must not be
    // resized while the program may hold the pointer.
    b->dibStore.assign(size_t(w) * size_t(h) * 4, 0);
    b->dibBits = b->dibStore.data();
    b->dibTopDown = info->bmiHeader.biHeight < 0;
    b->dibBpp = 32;
  }
  if (bits) *bits = b->dibBits;
  return reinterpret_cast<HBITMAP>(b);
}

int GetDIBits(HDC, HBITMAP hbmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO *info, UINT) {
  Guard g(gdi::lock());
  Bitmap *b = as<Bitmap>(hbmp, Kind::Bitmap);
  if (!b || !info) return 0;
  if (b->dibBits) b->pullDib();
  int w = b->image.width(), h = b->image.height();
  // Without a buffer this is a query: the header is filled in from the bitmap and the height
  // returned.
  if (!bits) {
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = WORD(b->bitsPixel == 1 ? 1 : 32);
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = DWORD(w * h * 4);
    return h;
  }
  if (info->bmiHeader.biBitCount != 32) return 0;
  bool topDown = info->bmiHeader.biHeight < 0;
  auto *out = static_cast<uint32_t *>(bits);
  UINT done = 0;
  // Output is packed from the start of bits, whatever start is, so the buffer needs room for the
  // requested lines at the bitmap's full width. The count stops at the bitmap's last row, and that
  // count is the result.
  for (UINT l = start; l < start + lines && int(l) < h; ++l, ++done) {
    int y = topDown ? int(l) : h - 1 - int(l);
    const auto *src = reinterpret_cast<const uint32_t *>(b->image.constScanLine(y));
    for (int x = 0; x < w; ++x) out[size_t(done) * size_t(w) + size_t(x)] = src[x] & 0xFFFFFF;
  }
  return int(done);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD cx, DWORD cy, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void *bits, const BITMAPINFO *info, UINT) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !bits || !info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biWidth <= 0) return 0;
  DibSync sync(d);
  int w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
  bool topDown = info->bmiHeader.biHeight < 0;
  auto *src = static_cast<const uint32_t *>(bits);
  QRegion clip = d->effectiveClip();
  for (DWORD j = 0; j < cy; ++j)
    for (DWORD i = 0; i < cx; ++i) {
      int sx = xSrc + int(i), sy = ySrc + int(j);
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      int row = topDown ? sy : h - 1 - sy;
      if (row < int(startScan) || row >= int(startScan + lines)) continue;
      QPoint p = d->toTarget(x + int(i), y + int(j));
      if (clip.contains(p)) d->target->setPixel(p, src[size_t(row - int(startScan)) * size_t(w) + size_t(sx)] | 0xFF000000u);
    }
  return int(cy);
}

BOOL GetBitmapDimensionEx(HBITMAP bmp, LPSIZE size) {
  // The bitmap only has to exist; no dimensions are stored, so a valid call reports 0 by 0.
  if (!as<Bitmap>(bmp, Kind::Bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

// Pens and brushes.
HPEN CreatePen(int style, int width, COLORREF color) {
  // Unknown styles become solid instead of failing. That includes PS_USERSTYLE, which needs a dash
  // array that only ExtCreatePen accepts.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  auto *p = new Pen;
  p->style = DWORD(style);
  p->width = std::max(width, 0);
  p->color = color;
  registerObject(p);
  return reinterpret_cast<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN *pen) {
  if (!pen) return nullptr;
  // Only the x part of the width is used.
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount, const DWORD *styles) {
  // Cosmetic pens must be one unit wide, and a user style needs between 1 and 16 dash lengths.
  if (!brush || ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) ||
      ((style & PS_STYLE_MASK) == PS_USERSTYLE && (!styles || styleCount == 0 || styleCount > 16))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *p = new Pen;
  // The whole style word is kept, type, cap and join bits included, so readers must mask it before
  // comparing with a PS_ style.
  p->style = style;
  p->width = int(width);
  p->color = brush->lbColor;
  // The lengths are copied, so the caller's array need not outlive the call.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) p->userStyle.assign(styles, styles + styleCount);
  registerObject(p);
  return reinterpret_cast<HPEN>(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto *b = new Brush;
  b->color = color;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  auto *b = new Brush;
  b->style = BS_HATCHED;
  // The value is not checked. For an unknown hatch hatchBit sets no pixel, so only the background
  // is painted, and only in OPAQUE mode.
  b->hatch = hatch;
  b->color = color;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bmp) {
  Guard g(gdi::lock());
  Bitmap *src = as<Bitmap>(bmp, Kind::Bitmap);
  if (!src) return nullptr;
  // Brings in whatever the program wrote straight into the DIB memory before the picture is
  // copied.
  if (src->dibBits) src->pullDib();
  auto *b = new Brush;
  b->style = BS_PATTERN;
  b->pattern = src->image.copy(); // the brush keeps its own copy, as GDI does
  // The copied image is RGB32 whatever the depth, so monochrome has to be remembered separately
  // for brushPixel.
  b->patternMono = src->mono();
  registerObject(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
  case BS_SOLID: return CreateSolidBrush(lb->lbColor);
  case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
  // For a pattern brush lbHatch carries the bitmap handle, not a hatch style.
  case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  default: return nullptr;
  }
}

// Classic colours (the Windows Standard scheme).
DWORD GetSysColor(int index) {
  static const COLORREF colors[31] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
      RGB(212, 208, 200)};
  // Out of range gives 0, which is also plain black, so a caller cannot tell the two apart.
  if (index < 0 || index > 30) return 0;
  return colors[index];
}

HBRUSH GetSysColorBrush(int index) {
  static HBRUSH brushes[31] = {};
  static std::once_flag once;
  // All the brushes are made on the first call, once even if several threads arrive together.
  // Callers share these handles, so each is marked as stock.
  std::call_once(once, [] {
    for (int i = 0; i < 31; ++i) {
      HBRUSH b = CreateSolidBrush(GetSysColor(i));
      as<Brush>(b, Kind::Brush)->stock = true;
      brushes[i] = b;
    }
  });
  if (index < 0 || index > 30) return nullptr;
  return brushes[index];
}
