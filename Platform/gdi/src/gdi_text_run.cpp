// Lines of text as glyphs. Plain text keeps the classic GDI behaviour: one glyph a character
// on whole-pixel advances from the face's design widths. Text with right-to-left or combining
// characters is put in display order (fribidi) and shaped (HarfBuzz) cluster by cluster in
// the first face that has all of a cluster's characters.
#include "gdi_text_run.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <map>

namespace gdi {
namespace textrun {

bool isBold(const Font *f) { return f->bold; }

// A scalable font file fontconfig offers for c, empty when none has it. The configuration is
// read on the first character that needs it, and again when FONTCONFIG_FILE names another.
QString fontconfigFile(char32_t c, bool bold) {
  static FcConfig *config = nullptr;
  static std::string configFile;
  static std::map<std::pair<char32_t, bool>, QString> found;
  const char *env = std::getenv("FONTCONFIG_FILE");
  if (!config || configFile != (env ? env : "")) {
    if (config) FcConfigDestroy(config);
    config = FcInitLoadConfigAndFonts();
    configFile = env ? env : "";
    found.clear();
  }
  auto key = std::make_pair(c, bold);
  auto it = found.find(key);
  if (it != found.end()) return it->second;
  QString file;
  if (config) {
    FcPattern *want = FcPatternCreate();
    FcCharSet *chars = FcCharSetCreate();
    FcCharSetAddChar(chars, FcChar32(c));
    FcPatternAddCharSet(want, FC_CHARSET, chars);
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(want, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcFontSet *set = FcFontSort(config, want, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont && file.isEmpty(); ++i) {
      FcPattern *font = set->fonts[i];
      FcCharSet *has = nullptr;
      FcChar8 *path = nullptr;
      int index = 0;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, FcChar32(c)))
        continue;
      // a collection's later faces cannot be drawn from the file's data
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
      if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
      QString candidate = QString::fromUtf8(reinterpret_cast<const char *>(path));
      if (loadFontFile(candidate)) file = candidate;
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(chars);
    FcPatternDestroy(want);
  }
  found[key] = file;
  return file;
}

// The spare face of a file, added to the font's list on first use.
int spareIndex(Font *f, const QString &path) {
  if (path.isEmpty()) return 0;
  for (size_t i = 0; i < f->spares.size(); ++i)
    if (f->spares[i].face && f->spares[i].face->path == path) return int(i) + 1;
  auto face = loadFontFile(path);
  if (!face || face == f->face) return 0;
  f->spares.push_back(SpareFace{face, hintedFont(face.get(), f->ppem)});
  return int(f->spares.size());
}

bool covers(const QRawFont &raw, const QList<uint> &chars) {
  for (uint c : chars)
    if (!raw.supportsCharacter(c)) return false;
  return true;
}

quint32 glyphOf(const QRawFont &raw, const QString &chars) {
  QVector<quint32> g = raw.glyphIndexesForString(chars);
  return g.size() == 1 ? g[0] : 0;
}

// The first face that has every character of a cluster (or of its composed form, which
// shaping falls back to); else the first that has its base character; else the face's own,
// which shows its box.
int faceFor(Font *f, const QString &cluster) {
  QList<uint> chars = cluster.toUcs4(), composed = cluster.normalized(QString::NormalizationForm_C).toUcs4();
  if (covers(f->raw, chars) || covers(f->raw, composed)) return 0;
  for (size_t i = 0; i < f->spares.size(); ++i)
    if (covers(f->spares[i].raw, chars) || covers(f->spares[i].raw, composed)) return int(i) + 1;
  const char32_t base = char32_t(chars.value(0));
  if (f->raw.supportsCharacter(uint(base))) return 0;
  for (size_t i = 0; i < f->spares.size(); ++i)
    if (f->spares[i].raw.supportsCharacter(uint(base))) return int(i) + 1;
  return spareIndex(f, fontconfigFile(base, isBold(f)));
}

// One character's glyph: the face's own, a spare's (DejaVu first), or fontconfig's.
std::pair<int, quint32> glyphFor(Font *f, char32_t c, const QString &chars) {
  if (quint32 g = glyphOf(f->raw, chars)) return {0, g};
  for (size_t i = 0; i < f->spares.size(); ++i)
    if (quint32 g = glyphOf(f->spares[i].raw, chars)) return {int(i) + 1, g};
  int k = spareIndex(f, fontconfigFile(c, isBold(f)));
  if (k > 0)
    if (quint32 g = glyphOf(f->spares[size_t(k) - 1].raw, chars)) return {k, g};
  return {0, 0};
}

bool isMark(char32_t c) {
  QChar::Category cat = QChar::category(c);
  return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing ||
         c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

// Text that one glyph a character in reading order would show wrongly.
bool needsShaping(const QString &s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(s[i], s[i + 1]);
    if (c < 0x0300) continue;
    if (isMark(c)) return true;
    switch (QChar::direction(c)) {
    case QChar::DirR: case QChar::DirAL: case QChar::DirRLE: case QChar::DirRLO: case QChar::DirRLI:
    case QChar::DirLRE: case QChar::DirLRO: case QChar::DirLRI: case QChar::DirFSI: return true;
    default: break;
    }
  }
  return false;
}

int roundPx(long long v26_6) { return int(std::floor((double(v26_6) + 32.0) / 64.0)); }

TextRun plainRun(Font *f, const QString &s) {
  TextRun r;
  r.advances.assign(size_t(s.size()), 0);
  // the face's own glyphs and widths in one go; only characters it lacks are looked up apart
  QVector<quint32> own = f->raw.glyphIndexesForString(s);
  QVector<QPointF> widths = f->raw.advancesForGlyphIndexes(own, QRawFont::UseDesignMetrics);
  int x = 0;
  qsizetype k = 0; // the character's place among the glyphs
  for (qsizetype i = 0; i < s.size(); ++i, ++k) {
    qsizetype units = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
    int face = 0;
    quint32 glyph = k < own.size() ? own[k] : 0;
    double width = k < widths.size() ? widths[k].x() : 0.0;
    if (!glyph) {
      char32_t c = units == 2 ? QChar::surrogateToUcs4(s[i], s[i + 1]) : char32_t(s[i].unicode());
      std::tie(face, glyph) = glyphFor(f, c, s.mid(i, units));
      QVector<QPointF> a = runFont(f, face).advancesForGlyphIndexes(QVector<quint32>{glyph}, QRawFont::UseDesignMetrics);
      width = a.isEmpty() ? 0.0 : a[0].x();
    }
    int w = int(std::lround(width)) + (f->fakeBold ? 1 : 0);
    r.glyphs.push_back(TextRun::Glyph{glyph, face, x, 0, int(i)});
    r.advances[size_t(i)] = w;
    x += w;
    i += units - 1;
  }
  r.width = x;
  return r;
}

// A HarfBuzz face a font file, kept for the process as the files are.
hb_face_t *hbFace(const FontFace *face) {
  static std::map<const FontFace *, hb_face_t *> faces;
  auto it = faces.find(face);
  if (it != faces.end()) return it->second;
  hb_blob_t *blob = hb_blob_create(face->data.constData(), unsigned(face->data.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t *hf = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  faces[face] = hf;
  return hf;
}

struct Piece {
  int start = 0, end = 0; // UTF-16 units
  int level = 0, font = 0;
};

TextRun shapedRun(Font *f, const QString &s) {
  TextRun r;
  r.shaped = true;
  r.advances.assign(size_t(s.size()), 0);
  // code points and where they start
  std::vector<FriBidiChar> chars;
  std::vector<int> unitOf;
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    unitOf.push_back(int(i));
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) c = QChar::surrogateToUcs4(s[i], s[i + 1]), ++i;
    chars.push_back(FriBidiChar(c));
  }
  const int n = int(chars.size());
  unitOf.push_back(int(s.size()));
  // reading levels, a left-to-right line as ExtTextOut draws it
  const size_t count = size_t(n);
  std::vector<FriBidiCharType> types(count);
  std::vector<FriBidiBracketType> brackets(count);
  std::vector<FriBidiLevel> levels(count);
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_LTR;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
    std::fill(levels.begin(), levels.end(), FriBidiLevel(0));
  // clusters (a character and its marks) take one face; pieces share level, face and script
  std::vector<Piece> pieces;
  QChar::Script script = QChar::Script_Common;
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && isMark(char32_t(chars[size_t(j)])) && levels[size_t(j)] == levels[size_t(i)]) ++j;
    int startUnit = unitOf[size_t(i)], endUnit = unitOf[size_t(j)];
    int font = faceFor(f, s.mid(startUnit, endUnit - startUnit));
    QChar::Script sc = QChar::script(char32_t(chars[size_t(i)]));
    bool sameScript = sc == QChar::Script_Common || sc == QChar::Script_Inherited || sc == script;
    if (!pieces.empty() && pieces.back().level == levels[size_t(i)] && pieces.back().font == font && sameScript) {
      pieces.back().end = endUnit;
    } else {
      pieces.push_back(Piece{startUnit, endUnit, levels[size_t(i)], font});
      script = sc;
    }
    if (sc != QChar::Script_Common && sc != QChar::Script_Inherited) script = sc;
    i = j;
  }
  // display order: runs reversed from the highest level down to the lowest odd one
  std::vector<int> order(pieces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  int top = 0, lowOdd = 255;
  for (const Piece &p : pieces) {
    top = std::max(top, p.level);
    if (p.level % 2) lowOdd = std::min(lowOdd, p.level);
  }
  for (int level = top; level >= lowOdd && level > 0; --level) {
    for (size_t i = 0; i < order.size();) {
      if (pieces[size_t(order[i])].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && pieces[size_t(order[j])].level >= level) ++j;
      std::reverse(order.begin() + long(i), order.begin() + long(j));
      i = j;
    }
  }
  // shaping, on the design widths in 1/64 pixels as the plain text's advances
  std::vector<long long> unitAdvance(size_t(s.size()) + 1, 0);
  long long pen = 0;
  hb_buffer_t *buf = hb_buffer_create();
  for (int index : order) {
    const Piece &p = pieces[size_t(index)];
    const FontFace *face = p.font == 0 ? f->face.get() : f->spares[size_t(p.font) - 1].face.get();
    if (!face) continue;
    hb_font_t *font = hb_font_create(hbFace(face));
    hb_font_set_scale(font, f->ppem * 64, f->ppem * 64);
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t *>(s.utf16()), int(s.size()), unsigned(p.start),
                        p.end - p.start);
    hb_buffer_set_direction(buf, p.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned g = 0; g < count; ++g) {
      long long advance = pos[g].x_advance + (f->fakeBold && pos[g].x_advance > 0 ? 64 : 0);
      r.glyphs.push_back(TextRun::Glyph{info[g].codepoint, p.font, roundPx(pen + pos[g].x_offset), -roundPx(pos[g].y_offset),
                                        int(info[g].cluster)});
      unitAdvance[info[g].cluster] += advance;
      pen += advance;
    }
    hb_font_destroy(font);
  }
  hb_buffer_destroy(buf);
  // whole-pixel advances a unit whose sums follow the exact ones
  long long sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    int before = roundPx(sum);
    sum += unitAdvance[size_t(i)];
    r.advances[size_t(i)] = roundPx(sum) - before;
  }
  r.width = roundPx(pen);
  return r;
}

} // namespace textrun

const QRawFont &runFont(Font *f, int k) {
  if (k <= 0 || size_t(k) > f->spares.size()) return f->raw;
  return f->spares[size_t(k) - 1].raw;
}

TextRun layoutText(Font *f, const QString &s) {
  if (!f->raw.isValid() || s.isEmpty()) return TextRun{};
  return textrun::needsShaping(s) ? textrun::shapedRun(f, s) : textrun::plainRun(f, s);
}

void spreadRun(TextRun &run, const int *dx) {
  if (!dx) return;
  // a cluster's units follow each other; the clusters in drawing order get the caller's widths
  std::vector<int> starts;
  for (const auto &g : run.glyphs) starts.push_back(g.unit);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const int units = int(run.advances.size());
  std::map<int, std::pair<int, int>> placed; // cluster -> natural x, new x
  int x = 0;
  for (auto &g : run.glyphs) {
    auto it = placed.find(g.unit);
    if (it == placed.end()) {
      auto next = std::upper_bound(starts.begin(), starts.end(), g.unit);
      int end = next == starts.end() ? units : *next;
      int w = 0;
      for (int u = g.unit; u < end; ++u) w += dx[u];
      it = placed.emplace(g.unit, std::make_pair(g.x, x)).first;
      x += w;
    }
    g.x = it->second.second + (g.x - it->second.first);
  }
  run.width = 0;
  for (int u = 0; u < units; ++u) {
    run.advances[size_t(u)] = dx[u];
    run.width += dx[u];
  }
}

} // namespace gdi
