// NEB_CTextFormat: the records, the markup, appending, fonts, measuring, wrapping and alignment.
#include "NEB_CTextFormat.h"

#include "NEB_TextUnits.h"

#include <algorithm>
#include <climits>

namespace tflayout {

// A long word is cut into runs of at most this many characters the first time wrapping cuts
// it, so that every later cut copies a short run, not the rest of the word.
const size_t kChunk = 2048;
// Runs longer than this are measured by growing prefixes while a limit is known, so that a
// line that is far too wide costs what fits, not its whole length.
const size_t kLongRun = 64;


// The style after a colour or highlight code.
void applyColour(_TFRunStyle &s, COLORREF colour) {
  s.highlight = NEB_TF_NONE;
  s.colour = s.colour == colour ? 0 : colour;
}
void applyHighlight(_TFRunStyle &s, COLORREF highlight) {
  if (s.colour == 0xFFFFFF && s.highlight == highlight) {
    s.colour = 0;
    s.highlight = NEB_TF_NONE;
  } else {
    s.colour = 0xFFFFFF;
    s.highlight = highlight;
  }
}

// Whether the code character changed the style (else it stands for itself).
bool applyCode(_TFRunStyle &s, TCHAR code, int &nextLink) {
  switch (code) {
  case 'b': s.style ^= NEB_ETFStyle_BOLD; return true;
  case 'u': s.style ^= NEB_ETFStyle_UNDERLINE; return true;
  case 'i': s.style ^= NEB_ETFStyle_ITALIC; return true;
  case 's': s.style ^= NEB_ETFStyle_STRIKEOUT; return true;
  case 'h':
    if (s.link < 0) {
      s.link = nextLink;
    } else {
      s.link = -1;
      ++nextLink;
    }
    return true;
  case 'B': applyColour(s, 0xB40000); return true;
  case 'G': applyColour(s, 0x505050); return true;
  case 'N': applyColour(s, 0x780000); return true;
  case 'R': applyColour(s, 0x0000F0); return true;
  case 'V': applyColour(s, 0x006400); return true;
  case 'W': applyColour(s, 0xFFFFFF); return true;
  case '!': applyHighlight(s, 0x000091); return true;
  case '*': applyHighlight(s, 0x780000); return true;
  default: return false;
  }
}

bool startsNoCase(const std::basic_string<TCHAR> &text, const char *prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    TCHAR c = text[i];
    if (c >= 'A' && c <= 'Z') c = TCHAR(c - 'A' + 'a');
    if (c != TCHAR(prefix[i])) return false;
  }
  return true;
}

int extent(HDC dc, const TCHAR *text, size_t count, int *height = nullptr) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, text, int(count), &sz);
  if (height) *height = sz.cy;
  return sz.cx;
}

} // namespace tflayout

NEB_CTextFormat::NEB_CTextFormat() = default;

NEB_CTextFormat::~NEB_CTextFormat() { clearFonts(); }

void NEB_CTextFormat::clearFonts() {
  for (auto &f : m_fonts) DeleteObject(f.second);
  m_fonts.clear();
}

void NEB_CTextFormat::clearText() {
  m_lines.clear();
  m_links.clear();
  m_nWidth = m_nHeight = 0;
  m_selStart = m_selEnd = -1;
  m_tailMarkup.clear();
  m_tailState = ParseState();
  m_tailLinks = m_tailLinkText = m_tailLine = 0;
  m_tailTop = m_tailWidth = m_nLaidOutTop = 0;
}

void NEB_CTextFormat::setFont(HFONT font) {
  if (!font) return;
  if (m_bHasText) {
    clearText();
    m_bHasText = false;
  }
  if (m_bFontSet) clearFonts();
  LOGFONT lf{};
  if (GetObject(font, sizeof lf, &lf) == 0) return;
  m_logFont = lf;
  m_bFontSet = true;
}

HFONT NEB_CTextFormat::fontFor(const _TFRunStyle &s) {
  int key = s.style | (s.link >= 0 ? NEB_ETFStyle_UNDERLINE : 0);
  auto found = m_fonts.find(key);
  if (found != m_fonts.end()) return found->second;
  LOGFONT lf = m_logFont;
  lf.lfWeight = (key & NEB_ETFStyle_BOLD) ? 700 : 400;
  lf.lfUnderline = (key & NEB_ETFStyle_UNDERLINE) ? 1 : 0;
  lf.lfItalic = (key & NEB_ETFStyle_ITALIC) ? 1 : 0;
  lf.lfStrikeOut = (key & NEB_ETFStyle_STRIKEOUT) ? 1 : 0;
  HFONT font = CreateFontIndirect(&lf);
  m_fonts[key] = font;
  return font;
}

void NEB_CTextFormat::finishRun(std::vector<Line> &lines, _TFRun &run, int &position) {
  if (run.text.empty()) return;
  run.first = position;
  run.last = run.first + int(run.text.size()) - 1;
  position += int(run.text.size());
  if (lines.empty() || lines.back().back().style.kind == NEB_ETFRunKind_NEWLINE) lines.emplace_back();
  if (run.style.link >= 0 && run.style.kind != NEB_ETFRunKind_NEWLINE) {
    size_t n = size_t(run.style.link);
    if (n >= m_links.size()) m_links.resize(n + 1);
    Text &url = m_links[n];
    if (url.empty())
      url = tflayout::startsNoCase(run.text, "http://") || tflayout::startsNoCase(run.text, "https://") ||
                    tflayout::startsNoCase(run.text, "ftp://")
                ? Text()
                : Text(TEXT("http://"));
    url += run.text;
  }
  lines.back().push_back(std::move(run));
}

// Parses markup from that state into lines that end after their line breaks, and notes where the
// last paragraph begins: an append starts again from there.
std::vector<NEB_CTextFormat::Line> NEB_CTextFormat::parse(const Text &markup, ParseState state) {
  auto noteTail = [this](const ParseState &at) {
    m_tailState = at;
    m_tailLinks = m_links.size();
    const int open = at.style.link;
    m_tailLinkText = open >= 0 && size_t(open) < m_links.size() ? m_links[size_t(open)].size() : 0;
  };
  noteTail(state);
  std::vector<Line> lines;
  size_t tail = 0;
  bool code = false;
  _TFRun run;
  run.style = state.style;
  for (size_t i = 0; i < markup.size(); ++i) {
    TCHAR c = markup[i];
    if (code) {
      code = false;
      if (tflayout::applyCode(state.style, c, state.nextLink)) continue;
    } else if (c == '^') {
      code = true;
      continue;
    }
    state.style.kind = c == '\n' ? NEB_ETFRunKind_NEWLINE : c == ' ' ? NEB_ETFRunKind_BLANK : NEB_ETFRunKind_WORD;
    if (run.style != state.style) {
      finishRun(lines, run, state.position);
      run = _TFRun();
      run.style = state.style;
    }
    run.text += c;
    if (run.style.kind == NEB_ETFRunKind_NEWLINE) {
      finishRun(lines, run, state.position);
      run = _TFRun();
      run.style = state.style;
      tail = i + 1;
      noteTail(state);
    }
  }
  finishRun(lines, run, state.position);
  m_tailMarkup = markup.substr(tail);
  for (Line &line : lines) markTrailing(line);
  return lines;
}

int NEB_CTextFormat::setText(LPCTSTR text, HDC dc) {
  if (!m_bFontSet || !dc) return 0;
  clearText();
  m_lines = parse(text ? text : TEXT(""), ParseState());
  layout(dc);
  m_bHasText = true;
  return 1;
}

int NEB_CTextFormat::appendText(LPCTSTR text, HDC dc) {
  if (!m_bFontSet || !dc) return 0;
  if (!m_bHasText) return setText(text, dc);
  // the last paragraph, when no line break ends it, is parsed and laid out again with the new
  // text, from the state and the links it began with
  m_lines.erase(m_lines.begin() + std::ptrdiff_t(m_tailLine), m_lines.end());
  m_links.resize(m_tailLinks);
  const int open = m_tailState.style.link;
  if (open >= 0 && size_t(open) < m_links.size()) m_links[size_t(open)].resize(m_tailLinkText);
  const int widthBefore = m_nWidth;
  m_nWidth = m_tailWidth;
  const size_t firstNew = m_lines.size();
  std::vector<Line> logical = parse(m_tailMarkup + (text ? text : TEXT("")), m_tailState);
  placeLines(dc, logical, m_tailTop);
  // a wider or narrower block moves every line of a centred or right-aligned text
  applyAlignment(m_nWidth == widthBefore ? firstNew : 0);
  return 1;
}

int NEB_CTextFormat::setWidth(int width, HDC dc) {
  if (!m_bFontSet || !dc) return 0;
  if (width == m_nWrap) return 1;
  // rejoin: lines end only after line breaks; cut pieces of a word stay runs of their own
  std::vector<Line> joined;
  for (Line &line : m_lines)
    for (_TFRun &run : line) {
      if (joined.empty() || joined.back().back().style.kind == NEB_ETFRunKind_NEWLINE) joined.emplace_back();
      joined.back().push_back(std::move(run));
    }
  m_lines = std::move(joined);
  m_nWrap = width;
  for (Line &line : m_lines) markTrailing(line);
  layout(dc);
  return 1;
}

void NEB_CTextFormat::markTrailing(Line &line, size_t from) {
  bool trailing = true;
  for (size_t i = line.size(); i-- > from;) {
    if (line[i].style.kind == NEB_ETFRunKind_WORD) trailing = false;
    line[i].trailing = trailing ? 1 : 0;
  }
}

void NEB_CTextFormat::measureSpace(HDC dc) {
  HGDIOBJ old = SelectObject(dc, fontFor(_TFRunStyle()));
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, TEXT(" "), 1, &sz);
  m_nSpaceWidth = sz.cx;
  m_nSpaceHeight = sz.cy;
  SelectObject(dc, old);
}

// The run's width; with a finite limit a long run stops growing once its prefix passes it.
int NEB_CTextFormat::measureRun(HDC dc, const _TFRun &run, int available, int &height) {
  HGDIOBJ old = SelectObject(dc, fontFor(run.style));
  const Text &t = run.text;
  int width = 0;
  if (available == INT_MAX || t.size() <= tflayout::kLongRun) {
    width = tflayout::extent(dc, t.data(), t.size(), &height);
  } else {
    for (size_t n = tflayout::kLongRun;; n *= 2) {
      size_t cut = n >= t.size() ? t.size() : tfunits::nextBoundary(t, n);
      width = tflayout::extent(dc, t.data(), cut, &height);
      if (cut == t.size() || width > available) break;
    }
  }
  SelectObject(dc, old);
  return width;
}

// Measures the runs from `from` on as one line at (0, y); returns its width. With a limit the
// measuring stops at the first run that passes it (the line is cut and measured again).
int NEB_CTextFormat::measureLine(HDC dc, Line &line, size_t from, int y, int limit, int &height) {
  measureSpace(dc);
  int x = 0;
  height = 0;
  bool firstTrailing = true;
  RECT trailingRect{};
  for (size_t i = from; i < line.size(); ++i) {
    _TFRun &run = line[i];
    if (run.trailing) {
      if (firstTrailing) {
        trailingRect = RECT{x, y, x + m_nSpaceWidth, y + m_nSpaceHeight};
        x += m_nSpaceWidth;
        firstTrailing = false;
      }
      run.rect = trailingRect;
      height = std::max(height, m_nSpaceHeight);
      continue;
    }
    int h = 0;
    int w = measureRun(dc, run, limit == INT_MAX ? INT_MAX : limit - x, h);
    run.rect = RECT{x, y, x + w, y + h};
    x += w;
    height = std::max(height, h);
    if (limit != INT_MAX && x > limit) {
      for (size_t j = i + 1; j < line.size(); ++j) line[j].rect = RECT{x, y, x, y};
      break;
    }
  }
  return x;
}

// Cuts the line that begins at `from` in `work`: the runs that stay go to `kept`, the rest
// stays in `work` from the returned position on. `kept` stays empty when there is nothing to cut.
size_t NEB_CTextFormat::breakLine(HDC dc, Line &work, size_t from, Line &kept) {
  measureSpace(dc);
  const int wrap = m_nWrap;
  // a break before the last word that starts after a blank, up to the first run that does not fit
  size_t breakAt = from;
  int used = 0;
  int previousKind = NEB_ETFRunKind_BLANK;
  for (size_t i = from; i < work.size(); ++i) {
    const _TFRun &run = work[i];
    int h = 0;
    int measured = measureRun(dc, run, wrap - used, h);
    if (run.style.kind == NEB_ETFRunKind_WORD && previousKind != NEB_ETFRunKind_WORD) breakAt = i;
    previousKind = run.style.kind;
    int fit = run.style.kind == NEB_ETFRunKind_WORD ? measured : m_nSpaceWidth;
    if (used + fit > wrap) break;
    used += measured;
  }
  size_t cutRun = work.size();
  size_t cutOffset = 0;
  if (breakAt == from) {
    // no word break: cut inside the run whose prefix first passes the width
    used = 0;
    for (size_t i = from; i < work.size(); ++i) {
      _TFRun &run = work[i];
      HGDIOBJ old = SelectObject(dc, fontFor(run.style));
      const Text &t = run.text;
      const int available = wrap - used;
      // the longest prefix that fits: grow until one passes, then halve the gap
      size_t fits = 0, passes = 0;
      for (size_t n = 1;; n *= 2) {
        size_t cut = n >= t.size() ? t.size() : tfunits::nextBoundary(t, n);
        if (tflayout::extent(dc, t.data(), cut) > available) {
          passes = cut;
          break;
        }
        fits = cut;
        if (cut == t.size()) break;
      }
      while (passes) {
        size_t mid = tfunits::nextBoundary(t, fits + (passes - fits) / 2);
        if (mid == passes || mid == fits) mid = tfunits::nextBoundary(t, fits + 1);
        if (mid >= passes) break;
        if (tflayout::extent(dc, t.data(), mid) > available)
          passes = mid;
        else
          fits = mid;
      }
      int h = 0;
      int whole = passes ? 0 : tflayout::extent(dc, t.data(), t.size(), &h);
      SelectObject(dc, old);
      if (passes) {
        cutRun = i;
        cutOffset = fits;
        break;
      }
      used += whole;
    }
    if (cutRun == work.size()) {
      // nothing passes the width by itself: keep the first character and go on
      const Text &t = work[from].text;
      size_t one = tfunits::nextBoundary(t, 1);
      if (one < t.size()) {
        cutRun = from;
        cutOffset = one;
      } else if (from + 1 < work.size()) {
        cutRun = from + 1;
        cutOffset = 0;
      } else {
        return from;
      }
    } else if (cutRun == from && cutOffset == 0) {
      // not even the first character fits: it stays alone on its line
      const Text &t = work[from].text;
      size_t one = tfunits::nextBoundary(t, 1);
      if (one < t.size()) {
        cutOffset = one;
      } else if (from + 1 < work.size()) {
        cutRun = from + 1;
      } else {
        return from;
      }
    }
    if (cutOffset > 0) {
      _TFRun &run = work[cutRun];
      if (run.text.size() - cutOffset > tflayout::kChunk) {
        // one pass cuts the rest of a long word into short runs
        Line pieces;
        size_t at = cutOffset;
        while (at < run.text.size()) {
          size_t end = at + tflayout::kChunk >= run.text.size() ? run.text.size() : tfunits::nextBoundary(run.text, at + tflayout::kChunk);
          _TFRun piece;
          piece.style = run.style;
          piece.rect = run.rect;
          piece.trailing = run.trailing;
          piece.text = run.text.substr(at, end - at);
          pieces.push_back(std::move(piece));
          at = end;
        }
        int position = run.first + int(cutOffset);
        for (_TFRun &piece : pieces) {
          piece.first = position;
          piece.last = position + int(piece.text.size()) - 1;
          position = piece.last + 1;
        }
        run.text.resize(cutOffset);
        run.last = run.first + int(cutOffset) - 1;
        work.insert(work.begin() + std::ptrdiff_t(cutRun) + 1, std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
        kept.assign(std::make_move_iterator(work.begin() + std::ptrdiff_t(from)),
                    std::make_move_iterator(work.begin() + std::ptrdiff_t(cutRun) + 1));
        return cutRun + 1;
      }
      // the head stays on this line; the run keeps the rest and opens the next one
      _TFRun head = work[cutRun];
      head.text.resize(cutOffset);
      head.last = head.first + int(cutOffset) - 1;
      _TFRun &rest = work[cutRun];
      rest.text.erase(0, cutOffset);
      rest.first = head.last + 1;
      rest.last = rest.first + int(rest.text.size()) - 1;
      kept.assign(std::make_move_iterator(work.begin() + std::ptrdiff_t(from)),
                  std::make_move_iterator(work.begin() + std::ptrdiff_t(cutRun)));
      kept.push_back(std::move(head));
      return cutRun;
    }
    breakAt = cutRun;
  }
  kept.assign(std::make_move_iterator(work.begin() + std::ptrdiff_t(from)),
              std::make_move_iterator(work.begin() + std::ptrdiff_t(breakAt)));
  return breakAt;
}

void NEB_CTextFormat::layout(HDC dc) {
  std::vector<Line> logical = std::move(m_lines);
  m_lines.clear();
  m_lines.reserve(logical.size());
  m_nWidth = m_nHeight = 0;
  placeLines(dc, logical, 0);
  applyAlignment();
}

// Wraps and measures the lines below those laid out already, whose bottom is at `bottom`.
void NEB_CTextFormat::placeLines(HDC dc, std::vector<Line> &logical, int bottom) {
  const bool wrapping = m_nWrap > 4;
  auto nextTop = [&] { return m_lines.empty() ? 0 : bottom + m_nSpacing; };
  auto place = [&](Line &&line, int width, int top, int height) {
    m_nTallest = std::max(m_nTallest, height);
    bottom = top + height;
    m_nWidth = std::max(m_nWidth, width);
    m_lines.push_back(std::move(line));
  };
  auto noteTail = [&] {
    m_tailLine = m_lines.size();
    m_tailTop = bottom;
    m_tailWidth = m_nWidth;
  };
  m_nLaidOutTop = nextTop();
  bool tailNoted = false;
  for (size_t l = 0; l < logical.size(); ++l) {
    // the line's runs from `start` on are still to place; cutting the front off keeps the
    // trailing marks of the rest
    Line work = std::move(logical[l]);
    if (l + 1 == logical.size() && work.back().style.kind != NEB_ETFRunKind_NEWLINE) {
      noteTail();
      tailNoted = true;
    }
    size_t start = 0;
    for (;;) {
      const int top = nextTop();
      int height = 0;
      int width = measureLine(dc, work, start, top, wrapping ? m_nWrap : INT_MAX, height);
      if (wrapping && width > m_nWrap) {
        Line kept;
        size_t rest = breakLine(dc, work, start, kept);
        if (!kept.empty()) {
          start = rest;
          markTrailing(kept);
          width = measureLine(dc, kept, 0, top, INT_MAX, height);
          place(std::move(kept), width, top, height);
          continue;
        }
        width = measureLine(dc, work, start, top, INT_MAX, height);
      }
      if (start > 0) work.erase(work.begin(), work.begin() + std::ptrdiff_t(start));
      place(std::move(work), width, top, height);
      break;
    }
  }
  if (!tailNoted) noteTail();
  m_nHeight = bottom;
}

// Lines are measured from x = 0; the shift is taken from where each stands, so that lines
// aligned before move only by what the block's width changed.
void NEB_CTextFormat::applyAlignment(size_t fromLine) {
  for (size_t l = fromLine; l < m_lines.size(); ++l) {
    Line &line = m_lines[l];
    if (line.empty()) continue;
    const _TFRun &last = line.back();
    const int placed = line.front().rect.left;
    int shift = m_nWidth - (last.rect.right - placed) - (last.trailing ? 0 : m_nSpaceWidth);
    if (m_nAlign == NEB_ETFAlign_LEFT) shift = 0;
    if (m_nAlign == NEB_ETFAlign_CENTRE) shift /= 2;
    shift -= placed;
    if (shift != 0)
      for (_TFRun &run : line) OffsetRect(&run.rect, shift, 0);
  }
}

// The first line whose top is below y (block coordinates); lines stand in order of their tops.
size_t NEB_CTextFormat::firstLineBelow(int y) const {
  auto below = std::partition_point(m_lines.begin(), m_lines.end(),
                                    [y](const Line &line) { return line.front().rect.top <= y; });
  return size_t(below - m_lines.begin());
}

void NEB_CTextFormat::setAlignment(int alignment, HDC dc) {
  if (alignment == m_nAlign) return;
  m_nAlign = alignment;
  if (!dc || !m_bFontSet) return;
  int y = 0;
  m_nWidth = 0;
  for (size_t l = 0; l < m_lines.size(); ++l) {
    if (l == m_tailLine) {
      m_tailTop = l > 0 ? y - m_nSpacing : 0;
      m_tailWidth = m_nWidth;
    }
    int height = 0;
    int width = measureLine(dc, m_lines[l], 0, y, INT_MAX, height);
    m_nTallest = std::max(m_nTallest, height);
    y += height;
    if (l + 1 < m_lines.size()) y += m_nSpacing;
    m_nWidth = std::max(m_nWidth, width);
  }
  m_nHeight = y;
  if (m_tailLine >= m_lines.size()) {
    m_tailTop = y;
    m_tailWidth = m_nWidth;
  }
  applyAlignment();
}

CSize NEB_CTextFormat::getSize() const { return m_bHasText ? CSize(m_nWidth, m_nHeight) : CSize(0, 0); }

CRect NEB_CTextFormat::getRect() const {
  return CRect(m_origin.x, m_origin.y, m_origin.x + m_nWidth, m_origin.y + m_nHeight);
}

int NEB_CTextFormat::getLineCount() const { return m_bHasText ? int(m_lines.size()) : -1; }

int NEB_CTextFormat::getLineRect(int line, RECT &rect, int mode) const {
  if (line < 0 || size_t(line) >= m_lines.size()) {
    rect = RECT{0, 0, 0, 0};
    return 0;
  }
  RECT r{0, 0, 0, 0};
  for (const _TFRun &run : m_lines[size_t(line)]) UnionRect(&r, &r, &run.rect);
  OffsetRect(&r, m_origin.x, m_origin.y);
  if (mode == 1) r.right = r.left + m_nWidth;
  rect = r;
  return 1;
}

int NEB_CTextFormat::getTextLength() const {
  if (m_lines.empty() || m_lines.back().empty()) return 0;
  return m_lines.back().back().last + 1;
}

int NEB_CTextFormat::getLineFirstChar(int line) const {
  if (line < 0 || size_t(line) >= m_lines.size() || m_lines[size_t(line)].empty()) return -1;
  return m_lines[size_t(line)].front().first;
}

int NEB_CTextFormat::getLineLastChar(int line) const {
  if (line < 0 || size_t(line) >= m_lines.size() || m_lines[size_t(line)].empty()) return -1;
  return m_lines[size_t(line)].back().last;
}

CString NEB_CTextFormat::getLinkUrl(int n) const {
  if (n < 0 || size_t(n) >= m_links.size()) return CString();
  return CString(m_links[size_t(n)]);
}

int NEB_CTextFormat::getRunCount(int line) const {
  if (line < 0 || size_t(line) >= m_lines.size()) return 0;
  return int(m_lines[size_t(line)].size());
}

CString NEB_CTextFormat::getLinkText(int link) const {
  std::basic_string<TCHAR> shown;
  for (const auto &line : m_lines)
    for (const _TFRun &run : line)
      if (run.style.link == link && run.style.kind != NEB_ETFRunKind_NEWLINE) shown += run.text;
  return CString(shown.c_str());
}

const _TFRun *NEB_CTextFormat::getRun(int line, int index) const {
  if (line < 0 || size_t(line) >= m_lines.size() || index < 0 || size_t(index) >= m_lines[size_t(line)].size())
    return nullptr;
  return &m_lines[size_t(line)][size_t(index)];
}
