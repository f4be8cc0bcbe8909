// Glyphs from a font file's bitmap strikes. The dialog faces carry bitmaps for their screen
// sizes, drawn pixel by pixel; the outlines, grid-fitted at those sizes, lose small shapes
// such as the tail of a comma, which then reads as a full stop.
#include "gdi_strike.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace gdi {
namespace {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// One FreeType face a font file, kept for the process as the files are (the data stays
// alive in the cached FontFace).
FT_Face ftFace(const FontFace *face) {
  static std::map<const FontFace *, FT_Face> faces;
  auto it = faces.find(face);
  if (it != faces.end()) return it->second;
  FT_Face ft = nullptr;
  if (!library() || FT_New_Memory_Face(library(), reinterpret_cast<const FT_Byte *>(face->data.constData()),
                                       FT_Long(face->data.size()), 0, &ft) != 0)
    ft = nullptr;
  faces[face] = ft;
  return ft;
}

bool bitAt(const FT_Bitmap &b, unsigned x, unsigned y) {
  const unsigned char *row = b.buffer + long(y) * b.pitch;
  if (b.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (b.pixel_mode == FT_PIXEL_MODE_GRAY) return row[x] >= 128;
  return false;
}

// Whether the strike draws a bold face's stems two pixels wide, as a bold face's glyphs are:
// some bold files carry copies of the regular bitmaps at their larger sizes.
bool strikeIsBold(FT_Face ft, int ppem) {
  const FT_UInt l = FT_Get_Char_Index(ft, 'l');
  if (!l || FT_Set_Pixel_Sizes(ft, FT_UInt(ppem), FT_UInt(ppem)) != 0 ||
      FT_Load_Glyph(ft, l, FT_LOAD_SBITS_ONLY | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
    return false;
  return ft->glyph->bitmap.width >= 2;
}

} // namespace

bool hasStrike(const FontFace *face, int ppem, bool bold) {
  static std::map<std::tuple<const FontFace *, int, bool>, bool> known;
  FT_Face ft = face ? ftFace(face) : nullptr;
  if (!ft) return false;
  const auto key = std::make_tuple(face, ppem, bold);
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  bool has = false;
  for (int i = 0; i < ft->num_fixed_sizes && !has; ++i) has = (ft->available_sizes[i].y_ppem + 32) / 64 == ppem;
  if (has && bold) has = strikeIsBold(ft, ppem);
  known[key] = has;
  return has;
}

namespace {
// A few bitmaps of a strike were drawn in the wrong place or shape (a quote a single pixel):
// a bitmap whose ink strays from where the outline lies, by more than the grid explains,
// is not used.
constexpr double kStray = 1.5;

bool inkFitsOutline(const FT_GlyphSlot slot, const QRectF &outline) {
  const FT_Bitmap &b = slot->bitmap;
  if (b.width == 0 || b.rows == 0 || outline.isEmpty()) return (b.width == 0 || b.rows == 0) == outline.isEmpty();
  int left = int(b.width), right = -1, top = int(b.rows), bottom = -1;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x)
      if (bitAt(b, x, y)) {
        left = std::min(left, int(x)), right = std::max(right, int(x));
        top = std::min(top, int(y)), bottom = std::max(bottom, int(y));
      }
  if (right < 0) return outline.isEmpty();
  const double inkLeft = slot->bitmap_left + left, inkRight = slot->bitmap_left + right + 1,
               inkTop = top - slot->bitmap_top, inkBottom = bottom + 1 - slot->bitmap_top;
  return std::abs(inkLeft - outline.left()) <= kStray && std::abs(inkRight - outline.right()) <= kStray &&
         std::abs(inkTop - outline.top()) <= kStray && std::abs(inkBottom - outline.bottom()) <= kStray;
}

// The glyph's bitmap in the strike of that size, loaded into the face's slot; null when the
// strike lacks it or it strays from the outline (the verdict is kept).
FT_GlyphSlot strikeBitmap(const FontFace *face, int ppem, quint32 glyph, const QRawFont &outlines) {
  static std::map<std::tuple<const FontFace *, int, quint32>, bool> usable;
  FT_Face ft = ftFace(face);
  if (!ft || FT_Set_Pixel_Sizes(ft, FT_UInt(ppem), FT_UInt(ppem)) != 0) return nullptr;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_SBITS_ONLY | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return nullptr;
  if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP) return nullptr;
  const auto key = std::make_tuple(face, ppem, glyph);
  auto it = usable.find(key);
  if (it == usable.end()) it = usable.emplace(key, inkFitsOutline(ft->glyph, outlines.boundingRect(glyph))).first;
  return it->second ? ft->glyph : nullptr;
}
} // namespace

const QRawFont &strikeOutlines(const FontFace *face, int ppem) {
  static std::map<std::pair<const FontFace *, int>, QRawFont> fonts;
  auto it = fonts.find({face, ppem});
  if (it == fonts.end()) it = fonts.emplace(std::make_pair(face, ppem), QRawFont(face->data, ppem, QFont::PreferNoHinting)).first;
  return it->second;
}

bool drawStrikeGlyph(const FontFace *face, int ppem, quint32 glyph, const QRawFont &outlines, QImage &ink,
                     QPoint origin) {
  const FT_GlyphSlot slot = strikeBitmap(face, ppem, glyph, outlines);
  if (!slot) return false;
  const FT_Bitmap &b = slot->bitmap;
  const QRgb black = qRgb(0, 0, 0);
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x) {
      if (!bitAt(b, x, y)) continue;
      const QPoint p = origin + QPoint(slot->bitmap_left + int(x), -slot->bitmap_top + int(y));
      if (ink.rect().contains(p)) ink.setPixel(p, black);
    }
  return true;
}

} // namespace gdi
