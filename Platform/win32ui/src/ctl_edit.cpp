// "Edit": single-line and multi-line text entry with caret, selection by keys and mouse,
// the clipboard, one level of undo, a character limit and margins.
#include "ctl_internal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ctl {
namespace {

// The limit when none is set, and also the cap for EM_LIMITTEXT.
constexpr int kDefaultLimit = 0x7FFFFFFE;

// Lines cover the text without gaps: the next one starts at start + len + brk. "ab\r\ncd" gives
// {0, 2, 2} and {4, 2, 0}.
struct Line {
  int start = 0;
  int len = 0;   // characters shown (the line break excluded)
  int brk = 0;   // characters of the break that follows: 0 (wrap or end), 1 ("\n") or 2 ("\r\n")
};

// State of one edit. Positions are offsets in UTF-16 units, whereas limit counts characters. The
// lines are derived from text, font and format width, so layout() must run after a change to any
// of these, before refresh() looks up the caret.
struct Edit {
  u16 text;
  // The anchor stays put while the caret moves, and either may be the larger. Equal values mean no
  // selection.
  int anchor = 0, caret = 0;
  int scrollX = 0; // pixels the text is scrolled left
  int topLine = 0;
  int limit = kDefaultLimit;
  int marginL = 0, marginR = 0;
  bool modified = false, focused = false, mouseSel = false;
  // Zero shows the text itself.
  char16_t password = 0;
  HFONT font = nullptr;
  // A copy of the whole text before the last undoable change, with its selection.
  u16 undoText;
  int undoAnchor = 0, undoCaret = 0;
  bool canUndo = false;
  std::vector<Line> lines;
  RECT format{}; // where text is laid out, client coordinates
  bool formatSet = false;
  bool vbar = false; // made with WS_VSCROLL: the bar comes and goes with the text
};

DWORD styleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
bool multi(HWND h) { return styleOf(h) & ES_MULTILINE; }
// A multi-line edit without ES_AUTOHSCROLL wraps its lines at the format rectangle's width.
bool wraps(HWND h) { return multi(h) && !(styleOf(h) & ES_AUTOHSCROLL); }
int selMin(const Edit *e) { return std::min(e->anchor, e->caret); }
int selMax(const Edit *e) { return std::max(e->anchor, e->caret); }
// A position in front of a low surrogate would split a pair, so the code that steps, cuts or
// selects tests for it.
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters as a user counts them: a surrogate pair is one.
int charCount(const u16 &s, size_t from = 0, size_t to = u16::npos) {
  // Also brings the default npos down to the text's end. One letter and one pair are 3 units but
  // count as 2.
  to = std::min(to, s.size());
  int n = 0;
  for (size_t i = from; i < to; ++i)
    if (!isLow(s[i])) ++n;
  return n;
}

// The first n characters of s, never half a pair.
u16 firstChars(const u16 &s, int n) {
  size_t i = 0;
  for (int c = 0; i < s.size() && c < n; ++c) i += (i + 1 < s.size() && isLow(s[i + 1])) ? 2 : 1;
  return s.substr(0, i);
}

// A device context with the control's font for measuring.
struct Measure {
  HWND h;
  HDC dc;
  HGDIOBJ old;
  // The previous font is kept because the destructor must select it back before the context is
  // released.
  Measure(HWND hwnd, Edit *e) : h(hwnd), dc(GetDC(hwnd)) { old = SelectObject(dc, fontOr(e->font)); }
  ~Measure() {
    SelectObject(dc, old);
    ReleaseDC(h, dc);
  }
  // A copy would release the same context twice.
  Measure(const Measure &) = delete;
  Measure &operator=(const Measure &) = delete;
};

int lineHeight(HWND h, Edit *e) {
  Measure m(h, e);
  TEXTMETRICW tm{};
  GetTextMetricsW(m.dc, &tm);
  // At least 1, since other functions divide by it.
  return std::max<int>(1, tm.tmHeight);
}

// Text as drawn. A password gets one mask per character, so a pair shows one mask and the result
// can be shorter than len.
u16 shown(const Edit *e, int start, int len) {
  if (e->password) return u16(size_t(charCount(e->text, size_t(start), size_t(start + len))), e->password);
  return e->text.substr(size_t(start), size_t(len));
}

int widthOf(HDC dc, const u16 &s) { return s.empty() ? 0 : textSize(dc, s).cx; }

// Pixel offset of position pos inside its line (0 at the line's start).
int xInLine(HWND h, Edit *e, const Line &l, int pos) {
  Measure m(h, e);
  // A position within the line break is measured as the line's end: for {0, 2, 2}, position 3
  // gives 2.
  int n = std::clamp(pos - l.start, 0, l.len);
  if (e->password) return widthOf(m.dc, u16(size_t(charCount(e->text, size_t(l.start), size_t(l.start + n))), e->password));
  return widthOf(m.dc, e->text.substr(size_t(l.start), size_t(n)));
}

// A rectangle set with EM_SETRECT is used as it stands; otherwise it is the client area less the
// margins.
RECT formatRect(HWND h, Edit *e) {
  if (e->formatSet) return e->format;
  RECT rc;
  GetClientRect(h, &rc);
  rc.left += e->marginL;
  rc.right -= e->marginR;
  if (!multi(h)) {
    // a single line sits at the top, one pixel down when there is room
    int lh = lineHeight(h, e);
    // With 13 pixel text a height of 15 moves it down, a height of 14 does not.
    if (rc.bottom - rc.top >= lh + 2) rc.top += 1;
  }
  // Margins wider than the window give an empty rectangle, not a negative width.
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

// Splits the text into lines: at line breaks, and for a wrapping multi-line edit where a
// word no longer fits.
void layout(HWND h, Edit *e) {
  e->lines.clear();
  if (!multi(h)) {
    // The whole text is one line here, even if it holds break characters.
    e->lines.push_back(Line{0, int(e->text.size()), 0});
    return;
  }
  bool wrap = wraps(h);
  RECT fr = formatRect(h, e);
  int width = fr.right - fr.left;
  Measure m(h, e);
  size_t pos = 0;
  for (;;) {
    // Runs to the next "\n" or "\r\n". A "\r" on its own is not a break and stays in the line.
    size_t end = pos;
    while (end < e->text.size() && e->text[end] != u'\n' && !(e->text[end] == u'\r' && end + 1 < e->text.size() && e->text[end + 1] == u'\n'))
      ++end;
    int brk = end >= e->text.size() ? 0 : (e->text[end] == u'\r' ? 2 : 1);
    size_t start = pos;
    // Cuts rows off the front until the rest fits. A format rectangle without width turns wrapping
    // off.
    while (wrap && width > 0 && end > start) {
      int fit = 0;
      SIZE sz;
      std::vector<int> dx(end - start);
      // Sets fit to the number of units, from start, that fit in width.
      GetTextExtentExPointW(m.dc, reinterpret_cast<LPCWSTR>(e->text.c_str() + start), int(end - start), width, &fit,
                            dx.data(), &sz);
      if (size_t(fit) >= end - start) break;
      // Taking at least one unit guarantees progress even where no glyph fits.
      size_t cut = start + size_t(std::max(fit, 1));
      // Searches back for a space: "hello world" with 8 units fitting cuts at 6, so the space ends
      // the first row and "world" starts the next. If there is none, the word is cut where the
      // width ends.
      size_t space = cut;
      while (space > start && e->text[space - 1] != u' ') --space;
      if (space > start) cut = space; // break after the last space that fits
      e->lines.push_back(Line{int(start), int(cut - start), 0});
      start = cut;
    }
    // The last row carries the break. Text ending in a break, and empty text too, yields an empty
    // last line, so lines holds at least one entry.
    e->lines.push_back(Line{int(start), int(end - start), brk});
    if (!brk) break;
    pos = end + size_t(brk);
  }
}

int lineOf(const Edit *e, int pos) {
  for (size_t i = 0; i < e->lines.size(); ++i) {
    const Line &l = e->lines[i];
    if (pos < l.start + l.len + l.brk || i + 1 == e->lines.size()) {
      // at a wrap point the position belongs to the next line
      if (pos == l.start + l.len && l.brk == 0 && i + 1 < e->lines.size()) return int(i) + 1;
      return int(i);
    }
  }
  return 0;
}

// Counts whole lines, at least one: 100 pixels at 13 each give 7.
int visibleLines(HWND h, Edit *e) {
  RECT fr = formatRect(h, e);
  return std::max(1, int(fr.bottom - fr.top) / lineHeight(h, e));
}

// Left edge of a line's text in client coordinates (alignment and scrolling applied).
int lineLeft(HWND h, Edit *e, const Line &l) {
  RECT fr = formatRect(h, e);
  DWORD st = styleOf(h);
  int width = fr.right - fr.left;
  Measure m(h, e);
  // Measured as shown, so a password is aligned by its masks.
  int textW = widthOf(m.dc, shown(e, l.start, l.len));
  int x = fr.left - e->scrollX;
  // Alignment applies while the text is narrower than the rectangle; wider text starts at the left
  // and scrolls. In a rectangle from 0 to 100, text 40 wide starts at 60 when right-aligned and at
  // 30 when centred.
  if ((st & ES_RIGHT) && textW < width) x = fr.right - textW;
  else if ((st & ES_CENTER) && textW < width) x = fr.left + (width - textW) / 2;
  return x;
}

// Client point at the top left of a position. It can lie outside the window, for instance with
// negative y when its line is above topLine.
POINT posToPoint(HWND h, Edit *e, int pos) {
  int li = lineOf(e, pos);
  const Line &l = e->lines[size_t(li)];
  RECT fr = formatRect(h, e);
  return POINT{lineLeft(h, e, l) + xInLine(h, e, l, pos), fr.top + (li - e->topLine) * lineHeight(h, e)};
}

int pointToPos(HWND h, Edit *e, int x, int y) {
  RECT fr = formatRect(h, e);
  int li = e->topLine + (y - fr.top) / lineHeight(h, e);
  // Division rounds toward zero, so a point just above the text would still give topLine. Naming
  // the line above lets a drag over the top edge scroll upward.
  if (y < fr.top) li = e->topLine - 1;
  li = std::clamp(li, 0, int(e->lines.size()) - 1);
  const Line &l = e->lines[size_t(li)];
  int left = lineLeft(h, e, l);
  int best = l.start, bestDist = 1 << 30;
  // Takes the position nearest to x, the earlier one on a tie. The break is left out, so a click
  // past the line's end lands before it.
  for (int p = l.start; p <= l.start + l.len; ++p) {
    // Skips the position between the halves of a pair.
    if (p > l.start && p < l.start + l.len && isLow(e->text[size_t(p)])) continue;
    int d = std::abs(left + xInLine(h, e, l, p) - x);
    if (d < bestDist) {
      bestDist = d;
      best = p;
    }
  }
  return best;
}

void placeCaret(HWND h, Edit *e) {
  // The caret is shared by the thread's windows, so without the focus this would move another
  // window's caret.
  if (!e->focused) return;
  POINT p = posToPoint(h, e, e->caret);
  SetCaretPos(p.x, p.y);
}

void updateScrollBar(HWND h, Edit *e) {
  if (!multi(h) || !e->vbar) return;
  // The range's maximum is the last line's index. With 20 lines and a page of 7 the thumb ends at
  // 13, the same limit scroll() applies.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, int(e->lines.size()) - 1, UINT(visibleLines(h, e)),
                e->topLine, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Scrolls so that the caret can be seen.
void scrollToCaret(HWND h, Edit *e) {
  RECT fr = formatRect(h, e);
  if (multi(h)) {
    int li = lineOf(e, e->caret), vis = visibleLines(h, e);
    int old = e->topLine;
    if (li < e->topLine) e->topLine = li;
    else if (li >= e->topLine + vis) e->topLine = li - vis + 1;
    if (old != e->topLine) notifyParent(h, EN_VSCROLL);
  }
  const Line &l = e->lines[size_t(lineOf(e, e->caret))];
  int x = xInLine(h, e, l, e->caret);
  int width = fr.right - fr.left;
  int old = e->scrollX;
  // With a width of 100 and the caret at 130, scrollX becomes 31 and the caret stands at 99, the
  // last visible column.
  if (x - e->scrollX < 0) e->scrollX = x;
  else if (x - e->scrollX >= width) e->scrollX = x - width + 1;
  if (e->scrollX < 0 || wraps(h)) e->scrollX = 0; // wrapped lines always start at the left margin
  if (old != e->scrollX) notifyParent(h, EN_HSCROLL);
  updateScrollBar(h, e);
}

// Scrolling comes first, because the caret's place depends on topLine and scrollX. The lines must
// already match the text.
void refresh(HWND h, Edit *e) {
  scrollToCaret(h, e);
  placeCaret(h, e);
  InvalidateRect(h, nullptr, TRUE);
}

// Accepts any values: both ends are brought into the text, and their order is kept, so a selection
// may run backward.
void setSel(HWND h, Edit *e, int anchor, int caret) {
  int n = int(e->text.size());
  auto fix = [&](int p) {
    p = std::clamp(p, 0, n);
    if (p > 0 && p < n && isLow(e->text[size_t(p)])) --p; // never inside a pair
    return p;
  };
  e->anchor = fix(anchor);
  e->caret = fix(caret);
  refresh(h, e);
}

// Restricts only a single-line edit without ES_AUTOHSCROLL. The candidate is the whole text as it
// would become, measured as masks for a password.
bool fitsWidth(HWND h, Edit *e, const u16 &candidate) {
  if (multi(h) || (styleOf(h) & ES_AUTOHSCROLL)) return true;
  RECT fr = formatRect(h, e);
  Measure m(h, e);
  u16 s = e->password ? u16(size_t(charCount(candidate)), e->password) : candidate;
  return widthOf(m.dc, s) <= fr.right - fr.left;
}

// Replaces the selection with s, as typing or pasting does: within the limit (counted in
// characters, so nothing is cut in half) and, without automatic scrolling, within the
// width. Answers whether the text changed.
bool replaceSel(HWND h, Edit *e, u16 s, bool undoable) {
  if (!multi(h)) {
    size_t nl = s.find_first_of(u"\r\n");
    if (nl != u16::npos) s.resize(nl); // one line takes the first line of what it is given
  }
  int a = selMin(e), b = selMax(e);
  // The selected characters are about to go, so they free room: limit 10, text 8, selection 3
  // leave 5. Since WM_SETTEXT does not apply the limit, this can be negative, which is taken as 0
  // below.
  int room = e->limit - (charCount(e->text) - charCount(e->text, size_t(a), size_t(b)));
  bool full = false;
  if (charCount(s) > room) {
    s = firstChars(s, std::max(room, 0));
    full = true;
  }
  u16 rest = e->text.substr(0, size_t(a)) + s + e->text.substr(size_t(b));
  // Drops characters from the end of s until the result fits. The loop stops when s is empty, so a
  // deletion goes through whatever the remaining width.
  while (!s.empty() && !fitsWidth(h, e, rest)) {
    s = firstChars(s, charCount(s) - 1);
    rest = e->text.substr(0, size_t(a)) + s + e->text.substr(size_t(b));
    full = true;
  }
  // Removing a selection counts as a change even with nothing to insert; with neither, no undo
  // copy is made and no change is reported.
  bool changed = !(s.empty() && a == b);
  if (changed) {
    if (undoable) {
      // Taken before the text changes. Delete and Backspace stretch the selection before calling,
      // so an undo shows the restored character selected.
      e->undoText = e->text;
      e->undoAnchor = e->anchor;
      e->undoCaret = e->caret;
      e->canUndo = true;
    }
    e->text = rest;
    e->anchor = e->caret = a + int(s.size());
    e->modified = true;
    // Lines first, since refresh looks up the caret in them. The parent is told last and so reads
    // the finished state.
    layout(h, e);
    refresh(h, e);
    notifyParent(h, EN_UPDATE);
    notifyParent(h, EN_CHANGE);
  }
  // Sent whenever something was cut off, even if nothing at all could be inserted.
  if (full) notifyParent(h, EN_MAXTEXT);
  return changed;
}

bool readOnly(HWND h) { return styleOf(h) & ES_READONLY; }

// One step left or right: a pair and a "\r\n" are single steps.
int step(const Edit *e, int pos, int dir) {
  int n = int(e->text.size());
  if (dir < 0) {
    if (pos <= 0) return 0;
    --pos;
    // From 4 in "ab\r\ncd" a step left lands on 2, before the whole break.
    if (pos > 0 && (isLow(e->text[size_t(pos)]) || (e->text[size_t(pos)] == u'\n' && e->text[size_t(pos - 1)] == u'\r'))) --pos;
    return pos;
  }
  if (pos >= n) return n;
  ++pos;
  if (pos < n && (isLow(e->text[size_t(pos)]) || (e->text[size_t(pos - 1)] == u'\r' && e->text[size_t(pos)] == u'\n'))) ++pos;
  return pos;
}

bool wordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

// Going left skips blanks, then the word, and stops at its start; going right passes the word and
// its blanks to the next start. In "one two", left from 5 gives 4, and right from 1 also gives 4.
int wordStep(const Edit *e, int pos, int dir) {
  int n = int(e->text.size());
  if (dir < 0) {
    while (pos > 0 && !wordChar(e->text[size_t(pos - 1)])) --pos;
    while (pos > 0 && wordChar(e->text[size_t(pos - 1)])) --pos;
    return pos;
  }
  while (pos < n && wordChar(e->text[size_t(pos)])) ++pos;
  while (pos < n && !wordChar(e->text[size_t(pos)])) ++pos;
  return pos;
}

// With extend the anchor stays and the selection grows or shrinks; without it both ends move and
// the selection ends.
void moveCaret(HWND h, Edit *e, int to, bool extend) { setSel(h, e, extend ? e->anchor : to, to); }

// Finds the position on another line nearest to the caret's x, measured afresh on each call. Line
// numbers beyond either end are clamped, so a page step near the end stops at the last line.
int verticalTarget(HWND h, Edit *e, int lines) {
  int li = std::clamp(lineOf(e, e->caret) + lines, 0, int(e->lines.size()) - 1);
  POINT p = posToPoint(h, e, e->caret);
  RECT fr = formatRect(h, e);
  int y = fr.top + (li - e->topLine) * lineHeight(h, e);
  const Line &l = e->lines[size_t(li)];
  int best = l.start, bestDist = 1 << 30;
  int left = lineLeft(h, e, l);
  for (int q = l.start; q <= l.start + l.len; ++q) {
    int d = std::abs(left + xInLine(h, e, l, q) - p.x);
    if (d < bestDist) {
      bestDist = d;
      best = q;
    }
  }
  (void)y;
  return best;
}

LRESULT keyDown(HWND h, Edit *e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
  int n = int(e->text.size());
  switch (vk) {
  case VK_LEFT:
  case VK_RIGHT: {
    int dir = vk == VK_LEFT ? -1 : 1;
    // A plain arrow first collapses a selection to its edge: with 2 to 5 selected, Left goes to 2
    // and Right to 5.
    if (!shift && e->anchor != e->caret && !ctrl) moveCaret(h, e, dir < 0 ? selMin(e) : selMax(e), false);
    else moveCaret(h, e, ctrl ? wordStep(e, e->caret, dir) : step(e, e->caret, dir), shift);
    return 0;
  }
  case VK_HOME:
  case VK_END: {
    const Line &l = e->lines[size_t(lineOf(e, e->caret))];
    int to = vk == VK_HOME ? (ctrl ? 0 : l.start) : (ctrl ? n : l.start + l.len);
    moveCaret(h, e, to, shift);
    return 0;
  }
  case VK_UP:
  case VK_DOWN:
    if (multi(h)) moveCaret(h, e, verticalTarget(h, e, vk == VK_UP ? -1 : 1), shift);
    else moveCaret(h, e, step(e, e->caret, vk == VK_UP ? -1 : 1), shift);
    return 0;
  case VK_PRIOR:
  case VK_NEXT:
    if (multi(h)) moveCaret(h, e, verticalTarget(h, e, (vk == VK_PRIOR ? -1 : 1) * visibleLines(h, e)), shift);
    return 0;
  case VK_DELETE:
    // Sent as a message so that the WM_CUT case applies its checks for read-only and password
    // edits.
    if (shift) SendMessageW(h, WM_CUT, 0, 0);
    else if (readOnly(h)) MessageBeep(0);
    else {
      // Without a selection, the next character is selected and then removed. At the end of the
      // text the step stays put and replaceSel finds nothing to do.
      if (e->anchor == e->caret) e->caret = step(e, e->caret, 1);
      replaceSel(h, e, u16(), true);
    }
    return 0;
  case VK_INSERT:
    if (shift) SendMessageW(h, WM_PASTE, 0, 0);
    else if (ctrl) SendMessageW(h, WM_COPY, 0, 0);
    return 0;
  default: return 0;
  }
}

LRESULT character(HWND h, Edit *e, char16_t c) {
  switch (c) {
  // The control characters of Ctrl+C, V, X, Z and A come before the read-only test, so copying and
  // selecting still work in a read-only edit.
  case 0x03: SendMessageW(h, WM_COPY, 0, 0); return 0;
  case 0x16: SendMessageW(h, WM_PASTE, 0, 0); return 0;
  case 0x18: SendMessageW(h, WM_CUT, 0, 0); return 0;
  case 0x1A: SendMessageW(h, WM_UNDO, 0, 0); return 0;
  case 0x01: setSel(h, e, 0, int(e->text.size())); return 0;
  default: break;
  }
  if (readOnly(h)) {
    MessageBeep(0);
    return 0;
  }
  DWORD st = styleOf(h);
  if (c == 0x08) {
    // Selects the previous step, so a "\r\n" or a surrogate pair is removed whole.
    if (e->anchor == e->caret) e->anchor = step(e, e->caret, -1);
    replaceSel(h, e, u16(), true);
    return 0;
  }
  if (c == u'\r' || c == u'\n') {
    if (multi(h)) replaceSel(h, e, u"\r\n", true);
    return 0;
  }
  if (c == u'\t' && !multi(h)) return 0;
  if (c < 0x20 && c != u'\t') return 0;
  // This filter and the case conversion below apply to typed characters; paste() goes to
  // replaceSel directly.
  if ((st & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return 0;
  }
  // Covers the letters a to z: 'a' is 97 and becomes 65, 'A'.
  if ((st & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = char16_t(c - 32);
  if ((st & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  replaceSel(h, e, u16(1, c), true);
  return 0;
}

void copySel(HWND h, Edit *e) {
  // These tests come before EmptyClipboard, so a password or an empty selection leaves the
  // clipboard's content alone.
  if (e->password || e->anchor == e->caret || !OpenClipboard(h)) return;
  EmptyClipboard();
  u16 s = e->text.substr(size_t(selMin(e)), size_t(selMax(e) - selMin(e)));
  HGLOBAL mem = GlobalAlloc(GMEM_FIXED, (s.size() + 1) * sizeof(char16_t));
  if (mem) {
    std::copy(s.begin(), s.end(), static_cast<char16_t *>(mem));
    static_cast<char16_t *>(mem)[s.size()] = 0;
    // From here the memory belongs to the system and must not be freed.
    SetClipboardData(CF_UNICODETEXT, mem);
  }
  CloseClipboard();
}

void paste(HWND h, Edit *e) {
  if (readOnly(h) || !OpenClipboard(h)) return;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  u16 s = data ? wm::fromW(static_cast<LPCWSTR>(GlobalLock(data))) : u16();
  CloseClipboard();
  // Inserted after the clipboard is closed, since replaceSel notifies the parent, whose handler
  // may want to open it.
  if (!s.empty()) replaceSel(h, e, s, true);
}

void undo(HWND h, Edit *e) {
  if (!e->canUndo || readOnly(h)) return;
  // Swapping makes undo its own reverse: a second undo brings the change back, and canUndo stays
  // true.
  std::swap(e->text, e->undoText);
  std::swap(e->anchor, e->undoAnchor);
  std::swap(e->caret, e->undoCaret);
  e->modified = true;
  layout(h, e);
  refresh(h, e);
  notifyParent(h, EN_UPDATE);
  notifyParent(h, EN_CHANGE);
}

void paintLine(HWND h, Edit *e, HDC dc, int li, int y, bool showSel, COLORREF textColor) {
  const Line &l = e->lines[size_t(li)];
  int x = lineLeft(h, e, l);
  // Limits the selection to this line: 3 to 12 on a line from 5 to 10 gives 5 to 10. A line
  // outside it gets equal ends and no highlighted part.
  int a = std::clamp(selMin(e), l.start, l.start + l.len), b = std::clamp(selMax(e), l.start, l.start + l.len);
  auto part = [&](int from, int to, bool selected) {
    if (to <= from) return;
    u16 s = shown(e, from, to - from);
    // Measured from the line's start, so the parts join without adding up widths.
    int x0 = x + xInLine(h, e, l, from);
    if (selected) {
      SIZE sz = textSize(dc, s);
      RECT r{x0, y, x0 + sz.cx, y + lineHeight(h, e)};
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, textColor);
    }
    TextOutW(dc, x0, y, reinterpret_cast<LPCWSTR>(s.c_str()), int(s.size()));
  };
  // Empties the first two parts, so the last one draws the whole line in the normal colour.
  if (!showSel) a = b = l.start;
  part(l.start, a, false);
  part(a, b, true);
  part(b, l.start + l.len, false);
}

void paint(HWND h, Edit *e, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  bool enabled = IsWindowEnabled(h);
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(e->font)));
  // a read-only or disabled edit looks like a label on its parent
  HBRUSH bg = controlColors(h, dc, (readOnly(h) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(dc, &rc, bg);
  COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  SetBkMode(dc, TRANSPARENT);
  RECT fr = formatRect(h, e);
  // Clips scrolled text and a partly visible last line to the format rectangle. The clip is lifted
  // again before drawCaret.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
  bool showSel = e->focused || (styleOf(h) & ES_NOHIDESEL);
  int lh = lineHeight(h, e);
  for (int li = e->topLine, y = fr.top; li < int(e->lines.size()) && y < fr.bottom; ++li, y += lh)
    paintLine(h, e, dc, li, y, showSel, textColor);
  RestoreDC(dc, saved);
  drawCaret(h, dc);
  SelectObject(dc, old);
}

void mouse(HWND h, Edit *e, UINT m, LPARAM lp) {
  int pos = pointToPos(h, e, xOf(lp), yOf(lp));
  switch (m) {
  case WM_LBUTTONDOWN:
    if (GetFocus() != h) SetFocus(h);
    // With Shift the old anchor stays, so the click extends the selection.
    moveCaret(h, e, pos, GetKeyState(VK_SHIFT) & 0x8000);
    e->mouseSel = true;
    // The capture keeps a drag reporting outside the window, where pointToPos names lines beyond
    // the view and the text scrolls.
    SetCapture(h);
    break;
  case WM_MOUSEMOVE:
    if (e->mouseSel) moveCaret(h, e, pos, true);
    break;
  case WM_LBUTTONUP:
    if (e->mouseSel) {
      // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED.
      e->mouseSel = false;
      ReleaseCapture();
    }
    break;
  case WM_LBUTTONDBLCLK: {
    // Widens both ways to the surrounding blanks: position 5 in "one two" selects 4 to 7.
    int a = pos, b = pos;
    while (a > 0 && wordChar(e->text[size_t(a - 1)])) --a;
    while (b < int(e->text.size()) && wordChar(e->text[size_t(b)])) ++b;
    setSel(h, e, a, b);
    break;
  }
  default: break;
  }
}

void focus(HWND h, Edit *e, bool on) {
  e->focused = on;
  if (on) {
    // A new caret is hidden, so it is placed before it is shown.
    CreateCaret(h, nullptr, 1, lineHeight(h, e));
    placeCaret(h, e);
    ShowCaret(h);
  } else {
    // The caret is a shared resource and is given up with the focus.
    DestroyCaret();
  }
  InvalidateRect(h, nullptr, TRUE);
  notifyParent(h, on ? EN_SETFOCUS : EN_KILLFOCUS);
}

UINT dlgCode(HWND h, LPARAM lp) {
  UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  // A single line leaves Enter to the dialog's default button.
  if (!multi(h)) return code;
  code |= DLGC_WANTALLKEYS;
  auto *msg = reinterpret_cast<const MSG *>(lp);
  if (msg && msg->message == WM_KEYDOWN) {
    // Escape, Tab and (without ES_WANTRETURN) Enter stay with the dialog
    if (msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB ||
        (msg->wParam == VK_RETURN && !(styleOf(h) & ES_WANTRETURN)))
      code &= ~UINT(DLGC_WANTALLKEYS);
  }
  return code;
}

// Replaces everything as a fresh start: caret at 0, no undo, not modified. The parent is still
// notified, which is why the combo box raises settingText around its own call.
void setText(HWND h, Edit *e, LPCWSTR text) {
  e->text = text ? wm::fromW(text) : u16();
  e->anchor = e->caret = 0;
  e->scrollX = 0;
  e->topLine = 0;
  e->canUndo = false;
  e->modified = false;
  layout(h, e);
  refresh(h, e);
  notifyParent(h, EN_UPDATE);
  notifyParent(h, EN_CHANGE);
}

LRESULT getLine(Edit *e, WPARAM line, LPWSTR buf) {
  if (!buf) return 0;
  size_t li = line;
  if (li >= e->lines.size()) return 0;
  // On entry the buffer's first word holds its size in characters, so it must be read before the
  // text overwrites it.
  int room = *reinterpret_cast<WORD *>(buf);
  const Line &l = e->lines[li];
  int n = std::min(room, l.len);
  u16 s = e->text.substr(size_t(l.start), size_t(n));
  if (n > 0 && n < l.len && isLow(e->text[size_t(l.start + n)])) s.pop_back(); // never half a pair
  std::copy(s.begin(), s.end(), buf);
  // The null is added only if it fits: "hello" with a size of 3 gives "hel" unterminated, and
  // callers must use the returned length.
  if (int(s.size()) < room) buf[s.size()] = 0;
  return LRESULT(s.size());
}

void setMargins(HWND h, Edit *e, WPARAM which, LPARAM lp) {
  auto value = [&](int v) {
    // EC_USEFONTINFO asks for a margin from the font, half the average character width: 6 gives 3.
    // Other values are pixels.
    if (v != int(EC_USEFONTINFO)) return v;
    Measure m(h, e);
    TEXTMETRICW tm{};
    GetTextMetricsW(m.dc, &tm);
    return int(tm.tmAveCharWidth / 2);
  };
  if (which & EC_LEFTMARGIN) e->marginL = value(LOWORD(lp));
  if (which & EC_RIGHTMARGIN) e->marginR = value(HIWORD(lp));
  // Margins change the width at which lines wrap.
  layout(h, e);
  refresh(h, e);
}

// Moves the view but not the caret's position in the text. Returns the lines really moved, with
// sign: with 20 lines and 7 visible, topLine stops at 13.
LRESULT scroll(HWND h, Edit *e, int lines) {
  int old = e->topLine;
  e->topLine = std::clamp(e->topLine + lines, 0, std::max(0, int(e->lines.size()) - visibleLines(h, e)));
  if (old != e->topLine) {
    updateScrollBar(h, e);
    placeCaret(h, e);
    InvalidateRect(h, nullptr, TRUE);
    notifyParent(h, EN_VSCROLL);
  }
  return e->topLine - old;
}

LRESULT vscroll(HWND h, Edit *e, WPARAM code) {
  int page = visibleLines(h, e);
  switch (LOWORD(code)) {
  case SB_LINEUP: return scroll(h, e, -1);
  case SB_LINEDOWN: return scroll(h, e, 1);
  case SB_PAGEUP: return scroll(h, e, -page);
  case SB_PAGEDOWN: return scroll(h, e, page);
  case SB_TOP: return scroll(h, e, -e->topLine);
  // Overshoots on purpose; scroll() clamps it to the last page.
  case SB_BOTTOM: return scroll(h, e, int(e->lines.size()));
  case SB_THUMBTRACK:
  // The thumb reports an absolute line, turned here into a distance.
  case SB_THUMBPOSITION: return scroll(h, e, short(HIWORD(code)) - e->topLine);
  default: return 0;
  }
}

LRESULT editMessages(HWND h, Edit *e, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case EM_GETSEL:
    if (wp) *reinterpret_cast<DWORD *>(wp) = DWORD(selMin(e));
    if (lp) *reinterpret_cast<DWORD *>(lp) = DWORD(selMax(e));
    // The packed result has 16 bits for each end, so larger offsets read 65535; the two pointers
    // deliver full values.
    return MAKELONG(std::min(selMin(e), 0xFFFF), std::min(selMax(e), 0xFFFF));
  case EM_SETSEL: {
    int a = int(wp), b = int(lp);
    if (a == -1) {
      setSel(h, e, e->caret, e->caret); // -1 start: no selection
      return 0;
    }
    // An end of -1 means the end of the text, so 0 and -1 select everything with the caret last.
    if (b == -1 || b < -1) b = int(e->text.size());
    if (a < -1) a = int(e->text.size());
    setSel(h, e, a, b);
    return 0;
  }
  // There is no read-only test here, so a program can still insert text; wParam says whether it
  // can be undone.
  case EM_REPLACESEL: replaceSel(h, e, lp ? wm::fromW(reinterpret_cast<LPCWSTR>(lp)) : u16(), wp != 0); return 0;
  case EM_SCROLLCARET: scrollToCaret(h, e); placeCaret(h, e); InvalidateRect(h, nullptr, TRUE); return TRUE;
  case EM_GETMODIFY: return e->modified;
  case EM_SETMODIFY: e->modified = wp != 0; return 0;
  case EM_GETLINECOUNT: return LRESULT(e->lines.size());
  case EM_LINEINDEX: {
    int li = int(wp) == -1 ? lineOf(e, e->caret) : int(wp);
    return li >= 0 && li < int(e->lines.size()) ? e->lines[size_t(li)].start : -1;
  }
  case EM_LINELENGTH: {
    if (int(wp) == -1) return 0;
    // wParam is a character position, not a line number.
    return e->lines[size_t(lineOf(e, int(wp)))].len;
  }
  case EM_LINEFROMCHAR: return lineOf(e, int(wp) == -1 ? e->caret : int(wp));
  case EM_GETLINE: return getLine(e, wp, reinterpret_cast<LPWSTR>(lp));
  // Zero removes the limit. Text already longer is not shortened; it only leaves no room for more.
  case EM_LIMITTEXT: e->limit = wp ? int(std::min<WPARAM>(wp, kDefaultLimit)) : kDefaultLimit; return 0;
  case EM_GETLIMITTEXT: return e->limit;
  case EM_CANUNDO: return e->canUndo;
  case EM_UNDO: undo(h, e); return e->canUndo;
  case EM_EMPTYUNDOBUFFER: e->canUndo = false; return 0;
  case EM_SETPASSWORDCHAR:
    e->password = char16_t(wp);
    SetWindowLongW(h, GWL_STYLE, wp ? LONG(styleOf(h) | ES_PASSWORD) : LONG(styleOf(h) & ~ES_PASSWORD));
    refresh(h, e);
    return 0;
  case EM_GETPASSWORDCHAR: return e->password;
  case EM_SETREADONLY:
    // readOnly() reads this style bit, so changing it is all that is needed.
    SetWindowLongW(h, GWL_STYLE, wp ? LONG(styleOf(h) | ES_READONLY) : LONG(styleOf(h) & ~ES_READONLY));
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case EM_GETFIRSTVISIBLELINE: return multi(h) ? e->topLine : 0;
  case EM_SETMARGINS: setMargins(h, e, wp, lp); return 0;
  case EM_GETMARGINS: return MAKELONG(e->marginL, e->marginR);
  case EM_GETRECT: if (lp) *reinterpret_cast<RECT *>(lp) = formatRect(h, e); return 0;
  case EM_SETRECT:
    if (lp) {
      // The rectangle is copied; a null lParam returns to the client area less the margins.
      e->format = *reinterpret_cast<const RECT *>(lp);
      e->formatSet = true;
    } else {
      e->formatSet = false;
    }
    layout(h, e);
    refresh(h, e);
    return 0;
  case EM_LINESCROLL: scroll(h, e, int(lp)); return TRUE;
  case EM_SCROLL: {
    LRESULT moved = vscroll(h, e, wp);
    return MAKELONG(moved, TRUE);
  }
  case EM_POSFROMCHAR: {
    // The position just after the last character is still valid.
    if (int(wp) > int(e->text.size())) return -1;
    POINT p = posToPoint(h, e, int(wp));
    return MAKELONG(WORD(p.x), WORD(p.y));
  }
  case EM_CHARFROMPOS: {
    int pos = pointToPos(h, e, xOf(lp), yOf(lp));
    return MAKELONG(WORD(pos), WORD(lineOf(e, pos)));
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

} // namespace

LRESULT editProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Edit *e = stateOf<Edit>(h);
  if (!e) {
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    // From here the edit keeps its own text, and WM_GETTEXT answers from it.
    setState(h, e = new Edit);
    if (styleOf(h) & ES_PASSWORD) e->password = u'*';
    e->vbar = styleOf(h) & WS_VSCROLL;
    if (multi(h)) SetWindowLongW(h, GWL_STYLE, LONG(styleOf(h) & ~ES_PASSWORD));
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
    // The name may be a resource number instead of a pointer, which must not be read as text.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = wm::fromW(cs->lpszName);
    // Makes sure lines has an entry before later messages index it.
    layout(h, e);
    return TRUE;
  }
  switch (m) {
  case WM_NCDESTROY:
    // Detached before the delete, so a later message finds no state instead of freed memory.
    setState<Edit>(h, nullptr);
    delete e;
    return DefWindowProcW(h, m, wp, lp);
  // A new width can move the wrap points, so the lines are rebuilt first.
  case WM_SIZE: layout(h, e); refresh(h, e); return 0;
  case WM_GETDLGCODE: return dlgCode(h, lp);
  case WM_SETFONT:
    e->font = reinterpret_cast<HFONT>(wp);
    // every edit box keeps the classic narrow margins of its font before and after its text
    setMargins(h, e, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(EC_USEFONTINFO, EC_USEFONTINFO));
    layout(h, e);
    // The caret is as tall as a line, so a new font needs a new one.
    if (e->focused) CreateCaret(h, nullptr, 1, lineHeight(h, e)), ShowCaret(h);
    if (LOWORD(lp)) refresh(h, e);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
  case WM_SETTEXT: setText(h, e, reinterpret_cast<LPCWSTR>(lp)); return TRUE;
  case WM_GETTEXT: return wm::copyOut(e->text, reinterpret_cast<LPWSTR>(lp), int(wp));
  case WM_GETTEXTLENGTH: return LRESULT(e->text.size());
  case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, e, dc);
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS: focus(h, e, true); return 0;
  case WM_KILLFOCUS: focus(h, e, false); return 0;
  case WM_KEYDOWN: return keyDown(h, e, wp);
  case WM_CHAR: return character(h, e, char16_t(wp));
  case WM_LBUTTONDOWN:
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK: mouse(h, e, m, lp); return 0;
  // The drag ends here too when another window takes the capture and no button release arrives.
  case WM_CAPTURECHANGED: e->mouseSel = false; return 0;
  case WM_VSCROLL: vscroll(h, e, wp); return 0;
  case WM_MOUSEWHEEL: {
    if (!multi(h)) return DefWindowProcW(h, m, wp, lp);
    // Three lines a notch: 120 gives 3 and 40 gives 1. Positive values scroll up.
    int lines = short(HIWORD(wp)) * 3 / WHEEL_DELTA;
    for (int i = 0; i < std::abs(lines); ++i) vscroll(h, e, lines > 0 ? SB_LINEUP : SB_LINEDOWN);
    return 0;
  }
  case WM_COPY: copySel(h, e); return 0;
  case WM_CUT:
    // A password is not copied, so cutting it would just lose the text.
    if (readOnly(h) || e->password) return 0;
    copySel(h, e);
    replaceSel(h, e, u16(), true);
    return 0;
  case WM_PASTE: paste(h, e); return 0;
  case WM_CLEAR:
    if (!readOnly(h)) replaceSel(h, e, u16(), true);
    return 0;
  case WM_UNDO: undo(h, e); return TRUE;
  case WM_CONTEXTMENU: editContextMenu(h, lp); return 0;
  default: return editMessages(h, e, m, wp, lp);
  }
}

} // namespace ctl
