// The bitmaps a font file carries for the small sizes it was drawn for by hand.
#pragma once

#include "gdi_text_run.h"

#include <QImage>
#include <QRawFont>

namespace gdi {

// Whether the file has a bitmap strike for this pixel size (for a bold face: one whose
// stems are bold).
bool hasStrike(const FontFace *face, int ppem, bool bold);
// The face's outlines at a strike's size, as they are without grid-fitting (which loses
// small shapes at these sizes): for the glyphs a strike lacks or has wrong.
const QRawFont &strikeOutlines(const FontFace *face, int ppem);
// Sets black the pixels of glyph's bitmap in the strike of that size, its origin (pen
// position on the baseline) at origin; false when the strike has no bitmap for the glyph or
// its bitmap strays from where the outline (outlines: the face at that size) lies.
bool drawStrikeGlyph(const FontFace *face, int ppem, quint32 glyph, const QRawFont &outlines, QImage &ink,
                     QPoint origin);

} // namespace gdi
