// NEB_CTextFormat: drawing, hit testing, selection, export, the clipboard and toMarkupText.
#include "NEB_CTextFormat.h"

#include "NEB_TextUnits.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tfdraw {

using Text = std::basic_string<TCHAR>;
// COLORREF keeps red in the low byte, so this is blue 180 with no red or green. It equals the
// value for which colourCode gives 'B'.
const COLORREF kLinkColour = 0xB40000;

// The link colour replaces the run's own colour only where there is no highlight. A highlighted
// link keeps its own colour, which goes with the background behind it.
COLORREF textColour(const _TFRunStyle &s) {
  return s.link >= 0 && s.highlight == NEB_TF_NONE ? kLinkColour : s.colour;
}

// Inverts each channel separately: the link colour 0xB40000 becomes 0x4BFFFF. The result's high
// byte is zero.
COLORREF inverse(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet, and an empty
// rectangle meets nothing.
bool meets(const RECT &a, const RECT &b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != 0;
}

void textOut(HDC dc, int x, int y, const TCHAR *text, size_t count) {
  if (count) ExtTextOut(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

// The size starts at zero, so a failed measurement counts as no width instead of leaving a random
// value in the caller's x.
int extent(HDC dc, const TCHAR *text, size_t count) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, text, int(count), &sz);
  return sz.cx;
}

// Widens one character at a time, so the same narrow literals serve both builds. Only for ASCII,
// where the character value is the same in each.
void append(Text &to, const char *ascii) {
  while (*ascii) to += TCHAR(*ascii++);
}

// The markup code that sets this colour and highlight, or 0 for none.
char colourCode(const _TFRunStyle &s) {
  // White is the one colour whose code depends on the highlight. For the colours below, the
  // highlight plays no part in the choice, and black has no code at all.
  if (s.colour == 0xFFFFFF) return s.highlight == 0x000091 ? '!' : s.highlight == 0x780000 ? '*' : 'W';
  switch (s.colour) {
  case 0x0000F0: return 'R';
  case 0x006400: return 'V';
  case 0x505050: return 'G';
  case 0x780000: return 'N';
  case 0xB40000: return 'B';
  default: return 0;
  }
}

// The single quote passes through unchanged, so an attribute value escaped here has to stand in
// double quotes, as openCodes writes it.
void appendEscaped(Text &to, const Text &text) {
  for (TCHAR c : text) switch (c) {
    case '"': append(to, "&quot;"); break;
    case '&': append(to, "&amp;"); break;
    case '<': append(to, "&lt;"); break;
    case '>': append(to, "&gt;"); break;
    default: to += c;
    }
}

} // namespace tfdraw

COLORREF NEB_CTextFormat::setSelectionColour(COLORREF colour) {
  COLORREF previous = m_selColour;
  m_selColour = colour;
  return previous;
}

// Values below -1 become -1, but order and text length are not checked. A start of -1 means no
// selection; an end of -1 means to the end of the text. Nothing is redrawn here.
void NEB_CTextFormat::setSelection(int start, int end) {
  m_selStart = start < -1 ? -1 : start;
  m_selEnd = end < -1 ? -1 : end;
}

// Returns 0 when there is no device context, font or text, and 1 otherwise, even if the clip
// misses the block and nothing is painted. The context's font, background mode and both colours
// are put back at the end.
int NEB_CTextFormat::draw(HDC dc, const RECT *clip) {
  if (!dc || !m_bFontSet || !m_bHasText) return 0;
  const RECT block = getRect();
  if (clip && !tfdraw::meets(*clip, block)) return 1;
  HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
  const int oldMode = GetBkMode(dc);
  const COLORREF oldText = GetTextColor(dc), oldBack = GetBkColor(dc);
  int selStart = m_selStart, selEnd = m_selEnd;
  // Resolved in a local copy, so the stored -1 remains and an open-ended selection takes in text
  // appended later.
  if (selEnd < 0 && selStart != -1) selEnd = getTextLength() - 1;
  // The default is looked up at each draw, so a change of the system highlight colour shows at the
  // next one.
  const COLORREF selColour = m_selColour == NEB_TF_DEFAULT_COLOUR ? GetSysColor(COLOR_HIGHLIGHT) : m_selColour;
  // only the lines that can meet the clip: from the last one that starts above it
  size_t firstLine = 0, endLine = m_lines.size();
  if (clip) {
    firstLine = firstLineBelow(clip->top - m_origin.y);
    if (firstLine > 0) --firstLine;
    endLine = firstLineBelow(clip->bottom - 1 - m_origin.y);
  }
  for (size_t l = firstLine; l < endLine; ++l)
    for (_TFRun &run : m_lines[l]) {
      RECT r = run.rect;
      OffsetRect(&r, m_origin.x, m_origin.y);
      if (clip && !tfdraw::meets(*clip, r)) continue;
      // Both ends of the selection are inclusive character positions. A selection colour of
      // NEB_TF_NONE turns the marking off while the selection itself stays.
      const bool selected = m_selColour != NEB_TF_NONE && selStart != -1 && run.last >= selStart && run.first <= selEnd;
      const COLORREF colour = tfdraw::textColour(run.style);
      // Blanks at a line's end are painted as a filled rectangle when selected and skipped
      // otherwise; their text is never put out, so the fill follows the rectangle the layout gave
      // them.
      if (selected && run.trailing) {
        HBRUSH brush = CreateSolidBrush(selColour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        continue;
      }
      if (run.trailing) continue;
      SelectObject(dc, fontFor(run.style));
      const Text &t = run.text;
      // Draws one unselected piece and returns the x where the next begins, so up to three pieces
      // chain across a run. The background mode is set every time because a selected piece leaves
      // it opaque.
      auto plainPart = [&](int x, size_t from, size_t to) {
        if (run.style.highlight != NEB_TF_NONE) {
          SetBkMode(dc, OPAQUE);
          SetBkColor(dc, run.style.highlight);
        } else {
          SetBkMode(dc, TRANSPARENT);
        }
        SetTextColor(dc, colour);
        tfdraw::textOut(dc, x, r.top, t.data() + from, to - from);
        return x + (to > from ? tfdraw::extent(dc, t.data() + from, to - from) : 0);
      };
      if (!selected) {
        plainPart(r.left, 0, t.size());
        continue;
      }
      // the selection's ends on whole characters of this run
      size_t a = selStart > run.first ? tfunits::nextBoundary(t, size_t(selStart - run.first)) : 0;
      // a and b bound a half-open range of units. For a run at 10 to 17 and a selection of 12 to
      // 14, with one unit per character, a is 2 and b is 5: units 0-1 are plain, 2-4 selected and
      // 5-7 plain.
      size_t b = selEnd < run.last ? tfunits::characterEnd(t, size_t(selEnd - run.first)) : t.size();
      // A reversed selection inside one run, say start 14 and end 12 here, gives a = 4 and b = 3.
      // Without this the unsigned b - a would wrap to a huge count; with it the run is drawn
      // wholly plain.
      if (b < a) b = a;
      int x = r.left;
      if (a > 0) x = plainPart(x, 0, a);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, selColour);
      // A highlighted run keeps its own text colour on the selection background; any other run
      // gets the inverse of the colour it is normally shown in, links included.
      SetTextColor(dc, run.style.highlight != NEB_TF_NONE ? run.style.colour : tfdraw::inverse(colour));
      tfdraw::textOut(dc, x, r.top, t.data() + a, b - a);
      if (b > a) x += tfdraw::extent(dc, t.data() + a, b - a);
      if (b < t.size()) plainPart(x, b, t.size());
    }
  // The old font goes back in so that the context does not keep hold of a font this object
  // manages.
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return 1;
}

// The point is in the same coordinates as the origin. A point on the line's height but beside its
// runs, as left of a centred line, finds nothing, and line and run are then left untouched.
bool NEB_CTextFormat::findRun(POINT p, size_t &line, size_t &run) const {
  // lines do not overlap: only the last one that starts at or above the point can hold it
  const size_t below = firstLineBelow(p.y - m_origin.y);
  if (below == 0) return false;
  const size_t l = below - 1;
  for (size_t i = 0; i < m_lines[l].size(); ++i) {
    RECT r = m_lines[l][i].rect;
    OffsetRect(&r, m_origin.x, m_origin.y);
    if (PtInRect(&r, p)) {
      line = l;
      run = i;
      return true;
    }
  }
  return false;
}

// Returns the position of the character under the point, or -1. afterHalf, when given, becomes 1
// if the point is in the character's right half, which lets a caller place a caret before or after
// it.
int NEB_CTextFormat::charFromPoint(POINT p, HDC dc, int *afterHalf) {
  if (afterHalf) *afterHalf = 0;
  const RECT block = getRect();
  if (!PtInRect(&block, p)) return -1;
  size_t l = 0, i = 0;
  if (!findRun(p, l, i)) return -1;
  const _TFRun &run = m_lines[l][i];
  RECT r = run.rect;
  OffsetRect(&r, m_origin.x, m_origin.y);
  // Trailing blanks count as one block: the left half gives its first character, the right half
  // the last one of the whole line, including a line break that follows. No measuring is needed,
  // so this works without a device context.
  if (run.trailing) {
    if (p.x < (r.left + r.right) / 2) return run.first;
    if (afterHalf) *afterHalf = 1;
    return m_lines[l].back().last;
  }
  if (!dc) return -1;
  HGDIOBJ old = SelectObject(dc, fontFor(run.style));
  int result = -1;
  int x = r.left;
  // Walks whole characters and measures each alone. With first 10, left edge 100 and widths of 8,
  // x = 113 lies in the second character (108 to 115): the result is 11, and afterHalf is 1
  // because 113 is past 112.
  for (size_t at = 0; at < run.text.size();) {
    size_t end = tfunits::characterEnd(run.text, at);
    int w = tfdraw::extent(dc, run.text.data() + at, end - at);
    if (p.x >= x && p.x < x + w) {
      result = run.first + int(at);
      if (afterHalf) *afterHalf = p.x >= x + w / 2 ? 1 : 0;
      break;
    }
    x += w;
    at = end;
  }
  SelectObject(dc, old);
  return result;
}

int NEB_CTextFormat::linkFromPoint(POINT p) const {
  const RECT block = getRect();
  if (!PtInRect(&block, p)) return -1;
  size_t l = 0, i = 0;
  if (!findRun(p, l, i)) return -1;
  const _TFRun &run = m_lines[l][i];
  // Blanks trailing at a line's end do not react as a link, even when the link's text runs on
  // across the wrap.
  return run.trailing ? -1 : run.style.link;
}

// Selects the word under the point together with the blanks after it. A point on a blank, a line
// break or no run returns 0 and leaves the selection as it was.
int NEB_CTextFormat::selectWordAt(POINT p, HDC dc) {
  (void)dc;
  const RECT block = getRect();
  if (!PtInRect(&block, p)) return 0;
  size_t l = 0, i = 0;
  if (!findRun(p, l, i) || m_lines[l][i].style.kind != NEB_ETFRunKind_WORD) return 0;
  // every run in text order: (line, run)
  std::vector<const _TFRun *> order;
  // Flattening the lines lets the search cross line ends and style changes, so a word that was
  // wrapped or is partly bold is still selected whole.
  size_t at = 0;
  for (size_t ln = 0; ln < m_lines.size(); ++ln)
    for (size_t r = 0; r < m_lines[ln].size(); ++r) {
      if (ln == l && r == i) at = order.size();
      order.push_back(&m_lines[ln][r]);
    }
  int start = order[at]->first, end = order[at]->last;
  // The test before the decrement lets the unsigned index stop cleanly at 0. The hit run is
  // visited first and sets the same start again.
  for (size_t k = at; k-- > 0;) {
    if (order[k]->style.kind != NEB_ETFRunKind_WORD) break;
    start = order[k]->first;
  }
  // In "one two  three", a hit on "two" gives 4 to 8: the word and both blanks. The first word run
  // after a blank ends the search, as does a line break.
  bool passedBlank = false;
  for (size_t k = at + 1; k < order.size(); ++k) {
    const _TFRun &run = *order[k];
    if (run.style.kind == NEB_ETFRunKind_NEWLINE) break;
    if (run.style.kind == NEB_ETFRunKind_BLANK) {
      end = run.last;
      passedBlank = true;
    } else {
      if (passedBlank) break;
      end = run.last;
    }
  }
  m_selStart = start;
  m_selEnd = end;
  return 1;
}

// Writes what turns a style on from nothing; the plain format writes nothing. The HTML order here,
// link, font, then bold to strikeout, must stay the exact reverse of closeCodes or the tags would
// overlap.
void NEB_CTextFormat::openCodes(const _TFRunStyle &s, int format, Text &out) const {
  if (format == NEB_ETFExport_MARKUP) {
    if (s.style & NEB_ETFStyle_STRIKEOUT) tfdraw::append(out, "^s");
    if (s.style & NEB_ETFStyle_ITALIC) tfdraw::append(out, "^i");
    if (s.style & NEB_ETFStyle_UNDERLINE) tfdraw::append(out, "^u");
    if (s.style & NEB_ETFStyle_BOLD) tfdraw::append(out, "^b");
    if (s.colour != 0 && tfdraw::colourCode(s)) {
      out += TCHAR('^');
      out += TCHAR(tfdraw::colourCode(s));
    }
    if (s.link >= 0) tfdraw::append(out, "^h");
  } else if (format == NEB_ETFExport_HTML) {
    // peer text ends up in transcripts: attribute values are escaped like the text
    if (s.link >= 0) {
      tfdraw::append(out, "<a href=\"");
      // A link number beyond the table gives an empty address instead of an out-of-range read.
      tfdraw::appendEscaped(out, size_t(s.link) < m_links.size() ? m_links[size_t(s.link)] : Text());
      tfdraw::append(out, "\">");
    }
    tfdraw::append(out, "<font face=\"");
    tfdraw::appendEscaped(out, Text(m_logFont.lfFaceName));
    tfdraw::append(out, "\" size=-1");
    // Links get no colour attribute, which leaves their colour to whatever displays the page. For
    // other text the channels are written red first, so 0x0000F0 becomes #F00000.
    if (s.link < 0) {
      char colour[32];
      snprintf(colour, sizeof colour, " color=\"#%02X%02X%02X\"", GetRValue(s.colour), GetGValue(s.colour),
               GetBValue(s.colour));
      tfdraw::append(out, colour);
    }
    tfdraw::append(out, ">");
    if (s.style & NEB_ETFStyle_BOLD) tfdraw::append(out, "<b>");
    if (s.style & NEB_ETFStyle_UNDERLINE) tfdraw::append(out, "<u>");
    if (s.style & NEB_ETFStyle_ITALIC) tfdraw::append(out, "<i>");
    if (s.style & NEB_ETFStyle_STRIKEOUT) tfdraw::append(out, "<s>");
  }
}

void NEB_CTextFormat::closeCodes(const _TFRunStyle &s, int format, Text &out) const {
  if (format == NEB_ETFExport_MARKUP) {
    // Markup codes work as switches, so writing the same ones a second time turns the style off.
    openCodes(s, format, out);
  } else if (format == NEB_ETFExport_HTML) {
    if (s.style & NEB_ETFStyle_STRIKEOUT) tfdraw::append(out, "</s>");
    if (s.style & NEB_ETFStyle_ITALIC) tfdraw::append(out, "</i>");
    if (s.style & NEB_ETFStyle_UNDERLINE) tfdraw::append(out, "</u>");
    if (s.style & NEB_ETFStyle_BOLD) tfdraw::append(out, "</b>");
    tfdraw::append(out, "</font>");
    if (s.link >= 0) tfdraw::append(out, "</a>");
  }
}

void NEB_CTextFormat::changeCodes(const _TFRunStyle &p, const _TFRunStyle &s, int format, Text &out) const {
  if (format == NEB_ETFExport_MARKUP) {
    // Only the styles that differ are switched: going from bold to bold italic leaves just the
    // italic bit, and writes "^i".
    const int diff = p.style ^ s.style;
    if (diff & NEB_ETFStyle_STRIKEOUT) tfdraw::append(out, "^s");
    if (diff & NEB_ETFStyle_ITALIC) tfdraw::append(out, "^i");
    if (diff & NEB_ETFStyle_UNDERLINE) tfdraw::append(out, "^u");
    if (diff & NEB_ETFStyle_BOLD) tfdraw::append(out, "^b");
    // two different links side by side: close one and open the next
    if (p.link != s.link) tfdraw::append(out, p.link >= 0 && s.link >= 0 ? "^h^h" : "^h");
    if (p.colour != s.colour || p.highlight != s.highlight) {
      // A change to black has no code of its own, so the previous colour's code is repeated to
      // switch it off: from red to black writes "^R" again, while from red to blue writes only
      // "^B".
      char code = tfdraw::colourCode(s.colour != 0 ? s : p);
      if (code) {
        out += TCHAR('^');
        out += TCHAR(code);
      }
    }
  } else if (format == NEB_ETFExport_HTML) {
    // HTML closes and reopens everything on any difference, which keeps the tags nested. The run
    // kind is not compared, so words and blanks of one style share a single set of tags.
    if (p.style != s.style || p.colour != s.colour || p.highlight != s.highlight || p.link != s.link) {
      closeCodes(p, format, out);
      openCodes(s, format, out);
    }
  }
}

void NEB_CTextFormat::exportRun(const _TFRun &run, int from, int to, int format, Text &out) const {
  if (run.style.kind == NEB_ETFRunKind_NEWLINE) {
    if (format == NEB_ETFExport_HTML)
      tfdraw::append(out, "<br>");
    else
      out += TCHAR('\n');
    return;
  }
  const Text &t = run.text;
  // The same cut to whole characters as in draw, so an exported selection holds the characters
  // that were shown selected.
  size_t a = from > run.first ? tfunits::nextBoundary(t, size_t(from - run.first)) : 0;
  size_t b = to < run.last ? tfunits::characterEnd(t, size_t(to - run.first)) : t.size();
  if (b <= a) return;
  Text piece = t.substr(a, b - a);
  if (format == NEB_ETFExport_MARKUP) {
    for (TCHAR c : piece) {
      out += c;
      if (c == '^') out += c;
    }
  } else if (format == NEB_ETFExport_HTML) {
    tfdraw::appendEscaped(out, piece);
  } else {
    out += piece;
  }
}

// Returns the length in TCHARs including the terminator, or -1 when both ends are -1. The buffer's
// size is not passed in: call first with a null buffer, then with one of at least the returned
// length and the same arguments.
int NEB_CTextFormat::exportText(int from, int to, LPTSTR buffer, int format) const {
  if (from == -1 && to == -1) return -1;
  if (to == -1) to = getTextLength() - 1;
  if (from == -1) from = 0;
  Text result;
  const _TFRunStyle *previous = nullptr;
  // Runs of wrapped lines follow each other directly, so wrapping adds no line break; breaks come
  // from newline runs alone. Codes are written around the cut text, so an excerpt keeps its
  // styling.
  for (const Line &line : m_lines)
    for (const _TFRun &run : line) {
      if (run.last < from || run.first > to) continue;
      if (previous)
        changeCodes(*previous, run.style, format, result);
      else
        openCodes(run.style, format, result);
      exportRun(run, from, to, format, result);
      previous = &run.style;
    }
  if (previous) closeCodes(*previous, format, result);
  if (buffer) {
    std::memcpy(buffer, result.c_str(), (result.size() + 1) * sizeof(TCHAR));
  }
  return int(result.size()) + 1;
}

int NEB_CTextFormat::copyToClipboard(int from, int to) const {
  if (from == -1 && to == -1) return 0;
  if (to == -1) to = getTextLength() - 1;
  const int count = exportText(from, to, nullptr, NEB_ETFExport_PLAIN);
  if (count == -1) return 0;
  if (!OpenClipboard(nullptr)) return 0;
  // With GMEM_FIXED the handle is itself the pointer, which is why it can be passed as the buffer
  // below without locking.
  HGLOBAL memory = GlobalAlloc(GMEM_FIXED, SIZE_T(count) * sizeof(TCHAR));
  // The clipboard is emptied last, once the text is ready, so a failed allocation or export leaves
  // its old content in place.
  if (memory && exportText(from, to, static_cast<LPTSTR>(memory), NEB_ETFExport_PLAIN) == count && EmptyClipboard()) {
#ifdef UNICODE
    const UINT format = CF_UNICODETEXT;
#else
    const UINT format = CF_TEXT;
#endif
    // On success the system owns the memory and it must not be freed here; on failure it is still
    // ours and is released below.
    if (SetClipboardData(format, memory)) {
      CloseClipboard();
      return 1;
    }
  }
  if (memory) GlobalFree(memory);
  CloseClipboard();
  return 0;
}

namespace tfdraw {

bool isEnd(TCHAR c) { return c == '\n' || c == ' '; }
bool isPunctuation(TCHAR c) {
  switch (c) {
  case '!': case '"': case '\'': case '(': case ')': case ',': case '-': case '.': case '<': case '>': case '?':
  case '[': case ']': return true;
  default: return false;
  }
}

// Where the link that starts at `at` ends (one past its last character).
size_t linkEnd(const Text &t, size_t at) {
  for (size_t i = at; i < t.size(); ++i) {
    if (isEnd(t[i])) return i;
    if (isPunctuation(t[i]) && (i + 1 == t.size() || isEnd(t[i + 1]) || isPunctuation(t[i + 1]))) return i;
  }
  return t.size();
}

} // namespace tfdraw

// A null text counts as empty. Carets are doubled before links are marked, otherwise the '^' of
// the added "^h" codes would be doubled too.
CString toMarkupText(LPCTSTR text, int markLinks) {
  tfdraw::Text doubled;
  for (const TCHAR *p = text ? text : TEXT(""); *p; ++p) {
    doubled += *p;
    if (*p == '^') doubled += *p;
  }
  if (markLinks != 1) return CString(doubled);
  // Lower-casing is limited to ASCII and keeps the length, so positions found in this copy hold in
  // the original-case text that is written out.
  tfdraw::Text lower = doubled;
  for (TCHAR &c : lower)
    if (c >= 'A' && c <= 'Z') c = TCHAR(c - 'A' + 'a');
  static const TCHAR *const kStarts[] = {TEXT("http://"), TEXT("https://"), TEXT("www."), TEXT("ftp://"), TEXT("ftp.")};
  constexpr size_t kCount = sizeof kStarts / sizeof kStarts[0];
  tfdraw::Text out;
  size_t at = 0;
  // the next place of each prefix, searched again only once passed
  size_t next[kCount];
  for (size_t k = 0; k < kCount; ++k) next[k] = lower.find(kStarts[k]);
  for (;;) {
    size_t found = tfdraw::Text::npos;
    for (size_t k = 0; k < kCount; ++k) {
      if (next[k] != tfdraw::Text::npos && next[k] < at) next[k] = lower.find(kStarts[k], at);
      // npos is the largest value, so a prefix that does not occur drops out of the minimum by
      // itself.
      found = std::min(found, next[k]);
    }
    if (found == tfdraw::Text::npos) break;
    size_t end = tfdraw::linkEnd(doubled, found);
    out.append(doubled, at, found - at);
    out += TEXT("^h");
    out.append(doubled, found, end - found);
    out += TEXT("^h");
    at = end;
  }
  out.append(doubled, at, tfdraw::Text::npos);
  return CString(out);
}
