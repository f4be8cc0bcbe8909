// A line of text as glyphs: the face's own where it has the characters, else a spare face
// (DejaVu, then what fontconfig finds), shaped and ordered for display.
#pragma once

#include "gdi_internal.h"

#include <QString>

#include <vector>

namespace gdi {

// A font file and the metrics the GDI reports from its tables.
struct FontFace {
  QString path;
  QByteArray data;
  int upem = 2048, winAscent = 0, winDescent = 0, hheaAscent = 0, hheaDescent = 0, lineGap = 0, xAvg = 0, advMax = 0;
  bool fixedPitch = false;
};

// The face in a font file, read once a process; null when it is not a font.
std::shared_ptr<const FontFace> loadFontFile(const QString &path);
// The face at a size, hinted as the screen's text is: one a face and size for the process, as
// making one parses the file again.
QRawFont hintedFont(const FontFace *face, int ppem);

struct TextRun {
  struct Glyph {
    quint32 index = 0;
    int font = 0; // 0: the face's own, k: spare k - 1
    int x = 0, y = 0;
    int unit = 0; // the first UTF-16 unit of its character or cluster
  };
  std::vector<Glyph> glyphs; // left to right as drawn
  std::vector<int> advances; // per UTF-16 unit in reading order; marks and trailing units 0
  int width = 0;
  bool shaped = false; // reordered and shaped: marks may reach outside the advances
};

// The glyphs of s in f. Text without right-to-left or combining characters keeps one glyph
// a character on whole-pixel advances; other text is reordered and shaped.
TextRun layoutText(Font *f, const QString &s);
// Spreads the run on the caller's advances (one a UTF-16 unit); clusters keep their shape.
void spreadRun(TextRun &run, const int *dx);
// The face that draws glyphs of font index k.
const QRawFont &runFont(Font *f, int k);

} // namespace gdi
