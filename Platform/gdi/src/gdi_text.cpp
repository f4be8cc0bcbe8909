// Fonts by LOGFONT, their metrics from the font files' own tables, and text output.
#include "gdi_strike.h"
#include "gdi_text_run.h"

#include "win32_error.h"
#include "win32_string.h"

#include <QFile>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace gdi {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

const char *kWine = "/usr/share/wine/fonts/";
const char *kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// The name is matched against a trimmed, lower-cased face name, so entries must be written in
// lower case. The directory ends in a slash because the file name is appended to it directly.
struct FaceFiles {
  const char *name;
  const char *dir;
  const char *regular;
  const char *bold; // null: bold is drawn by overstriking
};

// The classic faces the system names, mapped to the files that stand in for them.
const FaceFiles kFaces[] = {
    {"tahoma", kWine, "tahoma.ttf", "tahomabd.ttf"},
    {"ms shell dlg", kWine, "tahoma.ttf", "tahomabd.ttf"},
    {"ms shell dlg 2", kWine, "tahoma.ttf", "tahomabd.ttf"},
    {"ms sans serif", kWine, "ms_sans_serif.ttf", nullptr},
    {"microsoft sans serif", kWine, "ms_sans_serif.ttf", nullptr},
    {"system", kWine, "system.ttf", nullptr},
    {"courier", kWine, "courier.ttf", nullptr},
    {"fixedsys", kWine, "fixedsys.ttf", nullptr},
    {"small fonts", kWine, "small_fonts.ttf", nullptr},
    {"marlett", kWine, "marlett.ttf", nullptr},
    {"symbol", kWine, "symbol.ttf", nullptr},
    {"wingdings", kWine, "wingding.ttf", nullptr},
    {"webdings", kWine, "webdings.ttf", nullptr},
    {"courier new", kDejaVu, "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
    {"lucida console", kDejaVu, "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
};
const FaceFiles kFallback = {"", kDejaVu, "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

// Reads a signed big-endian 16-bit value; the bytes FF 38 give -200. A table that is absent or too
// short gives 0, which the code using the metrics has to cope with.
int be16(const QByteArray &t, int off) {
  if (off + 2 > t.size()) return 0;
  return int16_t((uint8_t(t[off]) << 8) | uint8_t(t[off + 1]));
}
// Masks off the sign extension, so the bytes FF 38 give 65336 here instead of -200.
int ube16(const QByteArray &t, int off) { return be16(t, off) & 0xFFFF; }

} // namespace

namespace {
// Keyed by the face's address, which works because loadFontFile keeps the faces it returns in its
// cache for the life of the process.
std::map<std::pair<const FontFace *, int>, QRawFont> &hintedFonts() {
  static std::map<std::pair<const FontFace *, int>, QRawFont> fonts;
  return fonts;
}
} // namespace

// Builds the font for a size on first request. The QRawFont reads from the face's mapped data, so
// that mapping has to outlive the entries here.
QRawFont hintedFont(const FontFace *face, int ppem) {
  auto it = hintedFonts().find({face, ppem});
  if (it == hintedFonts().end())
    it = hintedFonts().emplace(std::make_pair(face, ppem), QRawFont(face->data, ppem, QFont::PreferFullHinting)).first;
  return it->second;
}

namespace {
// The font files mapped so far: kept open and mapped for the life of the process, since the
// faces made from them are, and reachable from here so that no checker takes them for leaks.
std::vector<QFile *> &mappedFontFiles() {
  static auto *files = new std::vector<QFile *>;
  return *files;
}
} // namespace

// Gives one shared FontFace per path, so faces can be compared by pointer. A file that cannot be
// opened, mapped or parsed gives null and is not remembered, so a later call tries it again. The
// cache has no lock of its own; resolve reaches it with lock() held.
std::shared_ptr<const FontFace> loadFontFile(const QString &path) {
  static std::map<QString, std::shared_ptr<const FontFace>> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  // mapped, not read: the faces live as long as the process, and drawing touches few pages
  auto *f = new QFile(path);
  const uchar *mapped = f->open(QIODevice::ReadOnly) ? f->map(0, f->size()) : nullptr;
  if (mapped == nullptr) {
    delete f;
    return nullptr;
  }
  auto face = std::make_shared<FontFace>();
  face->path = path;
  // fromRawData does not copy: the bytes stay in the mapping, which ends when the QFile is
  // destroyed. That is why f is kept after success and deleted only on the failure paths.
  face->data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(f->size()));
  const int kProbePpem = 12;
  // Parsing at one small size both checks the file and gives access to its tables. Their values
  // are in font units, so the probe size does not affect the metrics.
  QRawFont raw(face->data, kProbePpem, QFont::PreferFullHinting);
  if (!raw.isValid()) {
    delete f;
    return nullptr;
  }
  // The probe is a normal hinted font of that size, so it is stored and hintedFont need not parse
  // the file again for it.
  hintedFonts()[{face.get(), kProbePpem}] = raw;
  QByteArray os2 = raw.fontTable("OS/2"), hhea = raw.fontTable("hhea"), head = raw.fontTable("head"),
             post = raw.fontTable("post");
  // The units per em are a divisor in resolve. The lower bound keeps a missing head table, read as
  // 0, from causing a division by zero.
  face->upem = std::max(16, ube16(head, 18));
  face->xAvg = be16(os2, 2);
  face->winAscent = ube16(os2, 74);
  face->winDescent = ube16(os2, 76);
  face->hheaAscent = be16(hhea, 4);
  // Signed and normally negative, since it measures down from the baseline, while winDescent is a
  // positive distance. Hence the minus sign where one replaces the other below.
  face->hheaDescent = be16(hhea, 6);
  face->lineGap = be16(hhea, 8);
  face->advMax = ube16(hhea, 10);
  // The flag is a 32-bit field, and a bit set in any of its four bytes means fixed pitch. The size
  // test keeps a short post table from being read past its end.
  face->fixedPitch = post.size() >= 16 && (uint8_t(post[12]) | uint8_t(post[13]) | uint8_t(post[14]) | uint8_t(post[15]));
  // Without the OS/2 cell values the cell would have no height, so the hhea ascent and descent
  // take their place.
  if (face->winAscent + face->winDescent == 0) {
    face->winAscent = face->hheaAscent;
    face->winDescent = -face->hheaDescent;
  }
  mappedFontFiles().push_back(f);
  cache[path] = face;
  return face;
}

// Makes the same choice of file as resolve, but only as a path: it does not look whether the file
// exists. A bold request for a face without a bold file gets the regular one.
std::string faceFile(const std::string &face, bool bold) {
  QString name = QString::fromStdString(face).trimmed().toLower();
  const FaceFiles *files = &kFallback;
  for (const auto &ff : kFaces)
    if (name == QLatin1String(ff.name)) files = &ff;
  return std::string(files->dir) + (bold && files->bold ? files->bold : files->regular);
}

namespace {

// Bold faces up to this size draw each glyph twice, a pixel apart.
constexpr int kThinBoldPpem = 13;

// Rounds to nearest, halves away from zero. The divisor must not be 0; resolve passes cellUnits,
// at least 1, or upem, at least 16.
int roundDiv(long long a, long long b) { return int(std::llround(double(a) / double(b))); }

// Derives everything else in the Font from f->lf, which must be filled in first. If neither the
// mapped file nor the DejaVu one loads, it returns before setting the metrics and the raw font,
// and layoutText gives an empty run for a font whose raw font is invalid.
void resolve(Font *f) {
  ensureGui();
  QString name = QString::fromUtf16(f->lf.lfFaceName).trimmed().toLower();
  const FaceFiles *files = &kFallback;
  for (const auto &ff : kFaces)
    if (name == QLatin1String(ff.name)) files = &ff;
  bool raster = name == QLatin1String("system") || name == QLatin1String("fixedsys");
  bool bold = f->lf.lfWeight >= 600 && !raster; // the raster faces came in one weight
  QString dir = QString::fromLatin1(files->dir);
  QString path = dir + QLatin1String(bold && files->bold ? files->bold : files->regular);
  auto face = loadFontFile(path);
  if (!face) face = loadFontFile(QString::fromLatin1(kDejaVu) + QLatin1String(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
  f->face = face;
  f->fakeBold = bold && !files->bold;
  if (!face) return;
  const int cellUnits = std::max(1, face->winAscent + face->winDescent);
  // The sign of lfHeight selects its meaning: positive is the height of the whole cell, negative
  // the em size. Zero asks for a default, here an em of 12 pixels.
  int h = f->lf.lfHeight;
  if (h == 0) h = -12;
  // the system faces were raster fonts of one size: every height gets that size
  if (raster) h = 16;
  if (h > 0) {
    // a cell height: ascent and descent share it in the font's proportions
    f->ppem = std::max(1, roundDiv((long long)h * face->upem, cellUnits));
    // The descent is what the ascent leaves over, so the two add up to exactly h despite rounding.
    // With 2048 units per em, winAscent 1900 and winDescent 500, a height of 16 gives ppem 14,
    // ascent 13 and descent 3.
    f->ascent = roundDiv((long long)face->winAscent * h, cellUnits);
    f->descent = h - f->ascent;
  } else {
    // Here the em is exact and the cell follows from it. With the same face as above, a height of
    // -11 gives ppem 11, ascent 10 and descent 3: a cell of 13 pixels with an internal leading of
    // 2.
    f->ppem = -h;
    f->ascent = roundDiv((long long)face->winAscent * f->ppem, face->upem);
    f->descent = roundDiv((long long)face->winDescent * f->ppem, face->upem);
  }
  f->internalLeading = f->ascent + f->descent - f->ppem;
  // The line gap counts only as far as it exceeds what the win cell already adds over the hhea
  // ascent and descent. A gap of 200 with a cell of 2500 against an hhea height of 2400 leaves 100
  // units; a negative rest becomes 0 below.
  int gapUnits = face->lineGap - (cellUnits - (face->hheaAscent - face->hheaDescent));
  f->externalLeading = std::max(0, roundDiv((long long)gapUnits * f->ppem, face->upem));
  f->aveCharWidth = roundDiv((long long)face->xAvg * f->ppem, face->upem);
  f->maxCharWidth = roundDiv((long long)face->advMax * f->ppem, face->upem);
  f->raw = hintedFont(face.get(), f->ppem);
  // at dialog sizes the hinted bold outlines lose their second stem pixel to the raster
  f->strokeBold = bold && files->bold && f->ppem <= kThinBoldPpem;
  auto spare = loadFontFile(QString::fromLatin1(kDejaVu) + QLatin1String(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
  f->bold = bold;
  // The order of spares matters: glyph runs name a face by its index here plus one, 0 being the
  // font's own. Putting DejaVu first makes it the one tried before fontconfig is asked.
  f->spares.clear();
  // The pointer comparison finds a font that already uses this file, since loadFontFile returns
  // one object per path. Such a font starts with no spare.
  if (spare && spare != face) f->spares.push_back(SpareFace{spare, hintedFont(spare.get(), f->ppem)});
}

// The font is resolved before it is registered, so a registered font already has its metrics. The
// returned pointer itself serves as the HFONT.
Font *makeFont(const LOGFONTW &lf) {
  auto *f = new Font;
  f->lf = lf;
  resolve(f);
  registerObject(f);
  return f;
}

LOGFONTW logfont(int height, int weight, const char *face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Widens one char to one WCHAR, which suits the ASCII names used here. The loop stops one short
  // of the array, so the zero from the initializer ends the name.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = WCHAR(face[i]);
  return lf;
}

} // namespace

Font *defaultFont() { return stockFont(SYSTEM_FONT); }

Font *stockFont(int index) {
  // The drawing functions reach this through fontOf while they already hold the lock, which works
  // because the mutex is recursive.
  Guard g(lock());
  static std::map<int, Font *> fonts;
  auto it = fonts.find(index);
  if (it != fonts.end()) return it->second;
  LOGFONTW lf;
  switch (index) {
  case DEFAULT_GUI_FONT: lf = logfont(-11, FW_NORMAL, "MS Shell Dlg"); break;
  case ANSI_VAR_FONT: lf = logfont(-11, FW_NORMAL, "MS Sans Serif"); break;
  case ANSI_FIXED_FONT: case OEM_FIXED_FONT: lf = logfont(-13, FW_NORMAL, "Courier"); break;
  case SYSTEM_FIXED_FONT: lf = logfont(16, FW_NORMAL, "Fixedsys"); break;
  // An index without a case of its own gets a System font, cached under that index like the
  // others.
  default: lf = logfont(16, FW_BOLD, "System"); break;
  }
  Font *f = makeFont(lf);
  f->stock = true;
  fonts[index] = f;
  return f;
}

// Lays the text out in full on each call, so the width agrees with what paintRun draws, including
// shaping and the extra pixel of overstruck bold.
int textWidth(Font *f, const QString &s) { return layoutText(f, s).width; }

// A negative count means the text ends at its zero; otherwise count is in bytes. Narrow text is
// read as UTF-8, and a null pointer gives an empty string.
QString fromA(LPCSTR s, int count) {
  if (!s) return QString();
  return count < 0 ? QString::fromUtf8(s) : QString::fromUtf8(s, count);
}
// Same rules as fromA, with count in UTF-16 units.
QString fromW(LPCWSTR s, int count) {
  if (!s) return QString();
  return count < 0 ? QString::fromUtf16(s) : QString::fromUtf16(s, count);
}

namespace {
Font *fontOf(Dc *d) { return d->s.font ? d->s.font : defaultFont(); }

// None of the stand-in faces has an italic file: an italic font leans its upright glyphs, each
// row moved right by its height over the baseline times the slant of a synthesized oblique
// (about 12 degrees), so the text keeps its widths and its baseline.
int italicLean(int heightOverBaseline) { return int(std::floor(heightOverBaseline * 0.2126 + 0.5)); }

// Draws a run with its top-left cell corner at (x, y) in logical coordinates, clipped
// to clip (logical) when given.
void paintRun(Dc *d, int x, int y, const QString &s, const RECT *clip, const INT *dx, int *outWidth) {
  Font *f = fontOf(d);
  TextRun run = layoutText(f, s);
  // The caller's widths have to be applied before the run's width is read, since they change both
  // the glyph positions and the total.
  spreadRun(run, dx);
  if (outWidth) *outWidth = run.width;
  const int h = f->ascent + f->descent;
  if (run.glyphs.empty() || run.width <= 0 || h <= 0 || !d->target) return;
  // marks above capitals may reach above the cell (the dots of Ä in the classic faces): the
  // ink has room for them and they are drawn
  const int above = f->ppem / 2;
  // shaped marks may sit left of their run or below the cell
  int left = 0, right = run.width, below = 0;
  if (run.shaped) {
    for (const auto &g : run.glyphs) {
      left = std::min(left, g.x);
      right = std::max(right, g.x + f->ppem);
    }
    below = f->ppem / 2;
  }
  // Column 0 of the ink stands for run position left, and the baseline lies at row above + ascent.
  // A plain run with ppem 11, ascent 10 and descent 3 gets 5 rows above the cell, 18 rows in all,
  // and its baseline at row 15.
  QImage ink(right - left + 4, h + above + below, QImage::Format_RGB32);
  ink.fill(qRgb(255, 255, 255));
  // one glyph run a face, the face's own first; a face with a strike of this size draws its
  // glyphs from the strike, and from the outlines only those the strike lacks
  std::vector<QGlyphRun> byFace;
  // k counts as the glyphs' font field does: 0 is the font's own face and k is spares[k - 1], so
  // the loop runs up to and including the size.
  for (int k = 0; k <= int(f->spares.size()); ++k) {
    const FontFace *face = k == 0 ? f->face.get() : f->spares[size_t(k) - 1].face.get();
    const bool strike = hasStrike(face, f->ppem, f->bold && !f->fakeBold);
    const QRawFont outlines = strike ? strikeOutlines(face, f->ppem) : QRawFont();
    // a bold strike has its stems drawn; only a face without a bold file is overstruck
    const int strikePasses = f->fakeBold ? 2 : 1;
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    for (const auto &g : run.glyphs) {
      if (g.font != k) continue;
      const QPoint origin(g.x - left, f->ascent + above + g.y);
      bool drawn = strike;
      // Overstriking repeats the bitmap one pixel to the right. As soon as the strike refuses a
      // glyph the loop ends with drawn false, and the glyph goes to the outline list instead.
      for (int pass = 0; drawn && pass < strikePasses; ++pass)
        drawn = drawStrikeGlyph(face, f->ppem, g.index, outlines, ink, origin + QPoint(pass, 0));
      if (drawn) continue;
      indexes.push_back(g.index);
      positions.push_back(QPointF(origin));
    }
    if (indexes.isEmpty()) continue;
    byFace.emplace_back();
    byFace.back().setRawFont(strike ? outlines : runFont(f, k));
    byFace.back().setGlyphIndexes(indexes);
    byFace.back().setPositions(positions);
  }
  {
    // The enclosing braces end the painter before the ink's pixels are read below.
    QPainter p(&ink);
    // Without antialiasing the glyphs come out as plain black on white, which is what the darkness
    // test below separates.
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    // The second pass, one pixel to the right, thickens the outline glyphs. Strike glyphs are not
    // in byFace and had their own passes above.
    for (int pass = 0; pass < (f->fakeBold || f->strokeBold ? 2 : 1); ++pass)
      for (const QGlyphRun &glyphs : byFace) p.drawGlyphRun(QPointF(pass, 0), glyphs);
    // Glyph positions already include -left. The shift comes after them, so that the underline and
    // strikeout can start at 0, the start of the run, and cover its width without the extra room
    // for marks.
    p.translate(-left, 0);
    if (f->lf.lfUnderline) p.fillRect(0, above + f->ascent + 1, run.width, std::max(1, f->ppem / 12), Qt::black);
    if (f->lf.lfStrikeOut)
      p.fillRect(0, above + f->ascent - f->ppem / 3, run.width, std::max(1, f->ppem / 12), Qt::black);
  }
  QRegion area = d->effectiveClip();
  if (clip) {
    QPoint a = d->toTarget(clip->left, clip->top), b = d->toTarget(clip->right, clip->bottom);
    // A RECT's right and bottom edges lie outside it, while a QRect made from two points includes
    // both. Taking one off makes 10 to 20 cover the pixels 10 to 19.
    area &= QRegion(QRect(a, b - QPoint(1, 1)));
  }
  // Places the ink's top-left corner: left, which is 0 or negative, moves it left by the room kept
  // for marks, and above moves it up so that the cell's top lands on y.
  QPoint org = d->toTarget(x, y) - QPoint(-left, above);
  QRgb color = d->mono() ? monoOf(d->s.textColor) : toRgb(d->s.textColor);
  const int baseline = above + f->ascent;
  for (int j = 0; j < ink.height(); ++j) {
    const auto *line = reinterpret_cast<const uint32_t *>(ink.constScanLine(j));
    // The row just above the baseline does not move. A row 10 higher moves right by 2 pixels, and
    // rows below the baseline move left.
    const int lean = f->lf.lfItalic ? italicLean(baseline - 1 - j) : 0;
    for (int i = 0; i < ink.width(); ++i) {
      // Only dark pixels are written, so what lies behind the text stays. Callers fill any opaque
      // background before calling.
      if (qRed(line[i]) >= 128) continue;
      QPoint t(org.x() + i + lean, org.y() + j);
      if (area.contains(t)) d->target->setPixel(t, color);
    }
  }
}

// Fills the backgrounds first, then draws the text. When given, dx must hold one width for each
// UTF-16 unit of s.
BOOL extTextOut(HDC hdc, int x, int y, UINT options, const RECT *rect, const QString &s, const INT *dx) {
  Guard g(lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  // Pairs with pushDib after the drawing; the fills and the text in between must stay inside the
  // pair.
  if (d->s.bitmap && d->s.bitmap->dibBits) d->s.bitmap->pullDib();
  Font *f = fontOf(d);
  // With TA_UPDATECP the caller's x and y are ignored and the text starts at the current position.
  if (d->s.textAlign & TA_UPDATECP) {
    x = d->s.curPos.x;
    y = d->s.curPos.y;
  }
  // This fill belongs to the rectangle, not to the text, so it also happens for an empty string
  // and in transparent background mode.
  if (rect && (options & ETO_OPAQUE)) {
    Brush b;
    b.color = d->s.bkColor;
    QPoint a = d->toTarget(rect->left, rect->top);
    patFill(d, QRegion(QRect(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top)), &b, 0xF0);
  }
  int width = 0;
  if (dx) for (int i = 0; i < s.size(); ++i) width += dx[i];
  else width = textWidth(f, s);
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The larger value
  // therefore serves as the mask and the result is compared whole; testing for the TA_RIGHT bit
  // alone would also match centred text.
  UINT halign = d->s.textAlign & TA_CENTER, valign = d->s.textAlign & TA_BASELINE;
  if (halign == TA_CENTER) x -= width / 2;
  else if (halign == TA_RIGHT) x -= width;
  // After these steps x and y are the top-left corner of the cell, which is what paintRun and the
  // background box expect.
  if (valign == TA_BASELINE) y -= f->ascent;
  else if (valign == TA_BOTTOM) y -= f->ascent + f->descent;
  if (d->s.bkMode == OPAQUE && !s.isEmpty()) {
    Brush b;
    b.color = d->s.bkColor;
    QRegion box(QRect(d->toTarget(x, y), QSize(width, f->ascent + f->descent)));
    if (rect && (options & ETO_CLIPPED)) {
      QPoint a = d->toTarget(rect->left, rect->top);
      box &= QRegion(QRect(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top));
    }
    patFill(d, box, &b, 0xF0);
  }
  paintRun(d, x, y, s, (rect && (options & ETO_CLIPPED)) ? rect : nullptr, dx, nullptr);
  // x has already been moved for the alignment. Text of width 30 at 100 leaves the position at 130
  // when left-aligned, and at its left edge, 70, when right-aligned.
  if (d->s.textAlign & TA_UPDATECP) d->s.curPos.x = (halign == TA_RIGHT) ? x : x + width;
  if (d->s.bitmap && d->s.bitmap->dibBits) d->s.bitmap->pushDib();
  return TRUE;
}

// dxOut receives running totals, not single widths, and needs room for one entry per UTF-16 unit.
// Advances of 6, 7 and 5 with maxExtent 13 give 6, 13, 18 and a fit of 2. The size covers the
// whole string, whatever fits.
BOOL extent(HDC hdc, const QString &s, int maxExtent, LPINT fit, LPINT dxOut, LPSIZE size) {
  Guard g(lock());
  Dc *d = dc(hdc);
  if (!d || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font *f = fontOf(d);
  TextRun run = layoutText(f, s);
  int total = 0, n = 0;
  for (size_t i = 0; i < run.advances.size(); ++i) {
    total += run.advances[i];
    if (dxOut) dxOut[i] = total;
    if (total <= maxExtent) n = int(i) + 1;
  }
  if (fit) *fit = n;
  *size = SIZE{run.width, f->ascent + f->descent};
  return TRUE;
}

template <typename TM> BOOL textMetrics(HDC hdc, TM *tm) {
  Guard g(lock());
  Dc *d = dc(hdc);
  if (!d || !tm) return FALSE;
  Font *f = fontOf(d);
  *tm = TM{};
  tm->tmHeight = f->ascent + f->descent;
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmInternalLeading = f->internalLeading;
  tm->tmExternalLeading = f->externalLeading;
  tm->tmAveCharWidth = f->aveCharWidth;
  tm->tmMaxCharWidth = f->maxCharWidth;
  // A weight of 0 means the caller did not care, so the normal weight is reported.
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  // The template serves both structures. The size of the field tells the narrow one, whose
  // characters are single bytes, from the wide one.
  tm->tmLastChar = sizeof(tm->tmLastChar) == 1 ? 0xFF : 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  // the "fixed pitch" bit means a variable-pitch font, as in GDI
  tm->tmPitchAndFamily = BYTE(TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS | (f->face && f->face->fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm->tmCharSet = f->lf.lfCharSet;
  return TRUE;
}

// DrawText: lines, prefixes, ellipses.
struct Line {
  QString text;
  int prefixPos = -1; // index of the underlined character
};

// Turns "Save &As" into "Save As" with prefixPos 5, an index into the stripped text. "&&" becomes
// one visible ampersand, and of several prefixes the last one counts.
Line stripPrefix(const QString &s, UINT format) {
  Line l;
  if (format & DT_NOPREFIX) {
    l.text = s;
    return l;
  }
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      if (s[i + 1] == u'&') {
        l.text += u'&';
        ++i;
        continue;
      }
      l.prefixPos = int(l.text.size());
      continue;
    }
    if (s[i] == u'&') continue; // a lone trailing '&' shows nothing
    l.text += s[i];
  }
  return l;
}

QString expandTabs(const QString &s, UINT format) {
  if (!(format & DT_EXPANDTABS)) return s;
  QString out;
  for (QChar c : s) {
    if (c == u'\t') {
      // Fills up to the next multiple of 8 characters: after "ab" a tab becomes 6 blanks, and at
      // column 8 it becomes 8.
      int n = 8 - int(out.size()) % 8;
      out += QString(n, u' ');
    } else {
      out += c;
    }
  }
  return out;
}

// Splits the text into paragraphs, then expands tabs and strips prefixes before measuring, so
// widths are those of the text as shown. Without DT_WORDBREAK, or with DT_SINGLELINE, a paragraph
// stays one line however wide it is.
std::vector<Line> breakLines(Font *f, const QString &text, int width, UINT format) {
  std::vector<Line> lines;
  QStringList paragraphs;
  if (format & DT_SINGLELINE) {
    QString t = text;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    paragraphs << t;
  } else {
    QString t = text;
    // The pairs must be replaced first; otherwise a CR LF would turn into two line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    paragraphs = t.split(u'\n');
  }
  for (const QString &para : paragraphs) {
    Line whole = stripPrefix(expandTabs(para, format), format);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || textWidth(f, whole.text) <= width) {
      lines.push_back(whole);
      continue;
    }
    // breaks at blanks; a word wider than the line is broken where it stops fitting
    QString rest = whole.text;
    // Where rest begins within whole.text. It converts the paragraph's prefixPos into an index
    // within the line that holds it.
    int restOffset = 0;
    while (!rest.isEmpty()) {
      int cut = int(rest.size());
      if (textWidth(f, rest) > width) {
        int lastBlank = -1;
        int fitEnd = 0;
        for (int i = 1; i <= rest.size(); ++i) {
          if (textWidth(f, rest.left(i)) > width) break;
          fitEnd = i;
          // Notes a blank that directly follows the part that fits, so the blank itself need not
          // fit. If 8 characters of "open the file" fit, the cut is at 8, the line is "open the"
          // and the rest is "file".
          if (i < rest.size() && rest[i] == u' ') lastBlank = i;
        }
        // Takes at least one character, so the loop moves on and ends even when the width is too
        // small for any glyph.
        cut = lastBlank > 0 ? lastBlank : std::max(1, fitEnd);
      }
      Line l;
      l.text = rest.left(cut);
      if (whole.prefixPos >= restOffset && whole.prefixPos < restOffset + cut) l.prefixPos = whole.prefixPos - restOffset;
      lines.push_back(l);
      int skip = cut;
      while (skip < rest.size() && rest[skip] == u' ') ++skip;
      // The blanks at the break belong to neither line, and restOffset advances by the same amount
      // to stay in step.
      rest = rest.mid(skip);
      restOffset += skip;
    }
  }
  return lines;
}

// Shortens a line to fit, ending in "...".
void endEllipsis(Font *f, Line &l, int width) {
  if (textWidth(f, l.text) <= width) return;
  const QString dots = QStringLiteral("...");
  QString t = l.text;
  while (!t.isEmpty() && textWidth(f, t + dots) > width) t.chop(1);
  // When not even one character fits beside the dots, the dots stand alone, even if they are wider
  // than the line.
  l.text = t + dots;
  // The underlined character was cut off, so there is nothing left to underline.
  if (l.prefixPos >= int(t.size())) l.prefixPos = -1;
}

// Keeps the last separator and the name after it, and shortens the part before them from its end,
// as in "C:\docs...\a.txt". Text with no separator, or only a leading one, is shortened at its end
// instead.
void pathEllipsis(Font *f, Line &l, int width) {
  if (textWidth(f, l.text) <= width) return;
  int slash = int(std::max(l.text.lastIndexOf(u'\\'), l.text.lastIndexOf(u'/')));
  if (slash <= 0) {
    endEllipsis(f, l, width);
    return;
  }
  QString head = l.text.left(slash), tail = l.text.mid(slash);
  while (!head.isEmpty() && textWidth(f, head + QStringLiteral("...") + tail) > width) head.chop(1);
  l.text = head + QStringLiteral("...") + tail;
  l.prefixPos = -1;
}

// Breaks the text into lines, shortens them, then either measures or draws them. The return value
// is the height of all the lines, even where the rectangle is lower. modified receives the first
// line only, and only with DT_MODIFYSTRING.
int drawText(HDC hdc, const QString &input, LPRECT rect, UINT format, QString *modified) {
  Guard g(lock());
  Dc *d = dc(hdc);
  if (!d || !rect) return 0;
  Font *f = fontOf(d);
  const int lineHeight = f->ascent + f->descent;
  const int width = rect->right - rect->left;
  std::vector<Line> lines = breakLines(f, input, width, format);
  for (Line &l : lines) {
    // When several ellipsis flags are set, the end ellipsis wins over the path one, and that over
    // the word one.
    if (format & DT_END_ELLIPSIS) endEllipsis(f, l, width);
    else if (format & DT_PATH_ELLIPSIS) pathEllipsis(f, l, width);
    else if (format & DT_WORD_ELLIPSIS) endEllipsis(f, l, width);
  }
  if (modified && (format & DT_MODIFYSTRING) && !lines.empty()) *modified = lines.front().text;
  int total = lineHeight * int(lines.size());
  // Only measures: the right and bottom edges move to fit the widest line and all the lines, and
  // nothing is drawn. Line breaks were made with the width the rectangle came in with.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (const Line &l : lines) w = std::max(w, textWidth(f, l.text));
    rect->right = rect->left + w;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  // Vertical placement applies to single-line text only; other text starts at the top. A 13-pixel
  // line centred in a height of 20 starts 3 pixels down.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  const RECT *clip = (format & DT_NOCLIP) ? nullptr : rect;
  for (const Line &l : lines) {
    int w = textWidth(f, l.text);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    // With DT_PREFIXONLY the text and its background are left out, but x and the widths are still
    // needed for the underline.
    if (!(format & DT_PREFIXONLY)) {
      if (d->s.bkMode == OPAQUE) {
        Brush b;
        b.color = d->s.bkColor;
        QRegion box(QRect(d->toTarget(x, y), QSize(w, lineHeight)));
        if (clip) box &= QRegion(QRect(d->toTarget(clip->left, clip->top), d->toTarget(clip->right, clip->bottom) - QPoint(1, 1)));
        patFill(d, box, &b, 0xF0);
      }
      paintRun(d, x, y, l.text, clip, nullptr, nullptr);
    }
    if (l.prefixPos >= 0 && !(format & DT_HIDEPREFIX)) {
      // The underline starts after the width of the text before the character and is as wide as
      // that character measured alone.
      int px = x + textWidth(f, l.text.left(l.prefixPos));
      int pw = textWidth(f, l.text.mid(l.prefixPos, 1));
      std::vector<QPoint> pts;
      for (int i = 0; i < pw; ++i) {
        QPoint t = d->toTarget(px + i, y + f->ascent + 1);
        if (!clip || QRect(d->toTarget(clip->left, clip->top), d->toTarget(clip->right, clip->bottom) - QPoint(1, 1)).contains(t))
          pts.push_back(t);
      }
      int rop = d->s.rop2;
      // The underline has to come out in the text colour, whatever drawing mode the context has
      // set for its pens. The mode is put back afterwards.
      d->s.rop2 = R2_COPYPEN;
      penPaint(d, pts, d->s.textColor);
      d->s.rop2 = rop;
    }
    y += lineHeight;
  }
  return total;
}

// The two structures have the same layout up to lfFaceName, so the numeric fields can be copied as
// one block. The name stays empty for the caller to convert.
template <typename LF> LOGFONTW toWide(const LF &lf) {
  LOGFONTW w{};
  memcpy(&w, &lf, offsetof(LOGFONTW, lfFaceName));
  return w;
}
} // namespace
} // namespace gdi

using namespace gdi;

HFONT CreateFontIndirectW(const LOGFONTW *lf) {
  if (!lf) return nullptr;
  Guard g(lock());
  LOGFONTW copy = *lf;
  // A caller's name may fill the whole array without a zero, while resolve reads it up to one.
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(makeFont(copy));
}

HFONT CreateFontIndirectA(const LOGFONTA *lf) {
  if (!lf) return nullptr;
  LOGFONTW w = toWide(*lf);
  // One char longer than the source array, so a name that fills the source still ends in a zero.
  char face[LF_FACESIZE + 1] = {};
  memcpy(face, lf->lfFaceName, LF_FACESIZE);
  QString s = QString::fromUtf8(face).left(LF_FACESIZE - 1);
  for (int i = 0; i < s.size(); ++i) w.lfFaceName[i] = s[i].unicode();
  return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeOut),
              BYTE(charSet), BYTE(outPrecision), BYTE(clipPrecision), BYTE(quality), BYTE(pitchAndFamily), {}};
  // Copies at most one less than the array holds. The array starts out zeroed, so a longer name is
  // cut and still terminated.
  if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeOut),
              BYTE(charSet), BYTE(outPrecision), BYTE(clipPrecision), BYTE(quality), BYTE(pitchAndFamily), {}};
  if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA *tm) { return textMetrics(hdc, tm); }
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW *tm) { return textMetrics(hdc, tm); }

// Reports the name the font was created with, not that of the file standing in for it. Without a
// buffer the result is the size needed, including the zero; with one it is the number of
// characters copied, without it.
int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  Guard g(lock());
  Dc *d = dc(hdc);
  if (!d) return 0;
  Font *f = d->s.font ? d->s.font : defaultFont();
  int len = int(wcslen(f->lf.lfFaceName));
  if (!face) return len + 1;
  if (count <= 0) return 0;
  int n = std::min(len, count - 1);
  memcpy(face, f->lf.lfFaceName, size_t(n) * sizeof(WCHAR));
  face[n] = 0;
  return n;
}

// Converts the wide name to UTF-8, so sizes and cuts are in bytes. An empty name returns 0 even
// when only the size is asked for.
int GetTextFaceA(HDC hdc, int count, LPSTR face) {
  WCHAR w[LF_FACESIZE];
  if (!GetTextFaceW(hdc, LF_FACESIZE, w)) return 0;
  QByteArray u = QString::fromUtf16(w).toUtf8();
  if (!face) return int(u.size()) + 1;
  if (count <= 0) return 0;
  int n = std::min<int>(int(u.size()), count - 1);
  memcpy(face, u.constData(), size_t(n));
  face[n] = 0;
  return n;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return extent(hdc, fromA(text, count), 0, nullptr, nullptr, size);
}
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return extent(hdc, fromW(text, count), 0, nullptr, nullptr, size);
}
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  return extent(hdc, fromA(text, count), maxExtent, fit, dx, size);
}
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  return extent(hdc, fromW(text, count), maxExtent, fit, dx, size);
}
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  return extTextOut(hdc, x, y, 0, nullptr, fromA(text, count), nullptr);
}
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  return extTextOut(hdc, x, y, 0, nullptr, fromW(text, count), nullptr);
}
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx) {
  // per-character advances only where the text is one byte a character
  QString s = fromA(text, int(count));
  // Text such as "é" takes two bytes but becomes one UTF-16 unit. The caller's widths would then
  // no longer line up, so the natural ones are used.
  return extTextOut(hdc, x, y, options, rect, s, (dx && s.size() == int(count)) ? dx : nullptr);
}
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count, const INT *dx) {
  return extTextOut(hdc, x, y, options, rect, fromW(text, int(count)), dx);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  QString modified;
  int h = drawText(hdc, fromW(text, count), rect, format, &modified);
  // Writes back only to zero-terminated text: with an explicit count there need not be a
  // terminator from which to work out the buffer's room.
  if ((format & DT_MODIFYSTRING) && text && count < 0 && !modified.isEmpty()) {
    // the caller's buffer holds at least the original text plus four characters
    size_t room = wcslen(text) + 4;
    // One place is kept for the zero. For a text of 6 characters the room is 10, so at most 9 are
    // copied.
    size_t n = std::min<size_t>(size_t(modified.size()), room - 1);
    memcpy(const_cast<LPWSTR>(text), modified.utf16(), n * sizeof(WCHAR));
    const_cast<LPWSTR>(text)[n] = 0;
  }
  return h;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  QString modified;
  int h = drawText(hdc, fromA(text, count), rect, format, &modified);
  if ((format & DT_MODIFYSTRING) && text && count < 0 && !modified.isEmpty()) {
    QByteArray u = modified.toUtf8();
    size_t room = strlen(text) + 4;
    // Room and length are both in bytes here, since the shortened text goes back as UTF-8.
    size_t n = std::min<size_t>(size_t(u.size()), room - 1);
    memcpy(const_cast<LPSTR>(text), u.constData(), n);
    const_cast<LPSTR>(text)[n] = 0;
  }
  return h;
}
