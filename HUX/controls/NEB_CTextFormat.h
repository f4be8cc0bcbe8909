// One block of '^' marked-up text: parsed into runs of equally styled characters, measured,
// wrapped and aligned for a device context, drawn with an optional selection, hit tested and
// exported as markup, plain text or HTML. Positions count characters of the build's width
// (bytes in the narrow build, 16-bit units in the wide one); markup codes take none.
#pragma once

#include "afxwin.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

enum { NEB_ETFRunKind_WORD = 0, NEB_ETFRunKind_BLANK = 1, NEB_ETFRunKind_NEWLINE = 2 };
enum { NEB_ETFStyle_BOLD = 0x01, NEB_ETFStyle_UNDERLINE = 0x02, NEB_ETFStyle_ITALIC = 0x04, NEB_ETFStyle_STRIKEOUT = 0x08 };
enum { NEB_ETFAlign_LEFT = 0, NEB_ETFAlign_CENTRE = 1, NEB_ETFAlign_RIGHT = 2 };
enum { NEB_ETFExport_MARKUP = 0, NEB_ETFExport_PLAIN = 1, NEB_ETFExport_HTML = 2 };

#define NEB_TF_DEFAULT_COLOUR 0xFF000000u
#define NEB_TF_NONE ((COLORREF)-1)

struct _TFRunStyle {
  int kind = NEB_ETFRunKind_WORD;
  int style = 0;
  COLORREF colour = 0;
  COLORREF highlight = NEB_TF_NONE;
  int link = -1;
  bool operator==(const _TFRunStyle &o) const {
    return kind == o.kind && style == o.style && colour == o.colour && highlight == o.highlight && link == o.link;
  }
  bool operator!=(const _TFRunStyle &o) const { return !(*this == o); }
};

struct _TFRun {
  _TFRunStyle style;
  std::basic_string<TCHAR> text;
  RECT rect{0, 0, 0, 0};
  int first = -1;
  int last = -1;
  int trailing = 0;
};

class NEB_CTextFormat {
public:
  NEB_CTextFormat();
  virtual ~NEB_CTextFormat();
  NEB_CTextFormat(const NEB_CTextFormat &) = delete;
  NEB_CTextFormat &operator=(const NEB_CTextFormat &) = delete;

  // -- model, markup and layout
  void setFont(CFont *font) { setFont(font ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr); }
  void setFont(HFONT font);
  int setText(LPCTSTR text, HDC dc);
  int setText(LPCTSTR text, CDC *dc) { return setText(text, dc ? dc->GetSafeHdc() : nullptr); }
  // Adds marked-up text at the end, as if the whole text had been set: the styles and a link open
  // at the end go on into it. Only the last paragraph (when no line break ends it) and the new
  // ones are laid out; the selection stays. A block without text takes it as setText does.
  int appendText(LPCTSTR text, HDC dc);
  // The top of the first line that the last appendText or setText laid out, in block coordinates.
  int getLaidOutTop() const { return m_nLaidOutTop; }
  int setWidth(int width, HDC dc);
  int setWidth(int width, CDC *dc) { return setWidth(width, dc ? dc->GetSafeHdc() : nullptr); }
  void setAlignment(int alignment, HDC dc);
  void setAlignment(int alignment, CDC *dc) { setAlignment(alignment, dc ? dc->GetSafeHdc() : nullptr); }
  int getAlignment() const { return m_nAlign; }
  void setOrigin(POINT origin) { m_origin = origin; }
  POINT getOrigin() const { return m_origin; }
  CSize getSize() const;
  CRect getRect() const;
  int getTallestLineHeight() const { return m_nTallest; }
  int getLineCount() const;
  int getLineRect(int line, RECT &rect, int mode) const;
  int getTextLength() const;
  int getLineFirstChar(int line) const;
  int getLineLastChar(int line) const;
  CString getLinkUrl(int n) const;
  int getWidth() const { return m_nWrap; }
  bool hasFont() const { return m_bFontSet; }
  bool hasText() const { return m_bHasText; }

  // -- drawing, hit testing, selection and export
  int draw(HDC dc, const RECT *clip);
  int draw(CDC *dc, const RECT *clip) { return draw(dc ? dc->GetSafeHdc() : nullptr, clip); }
  COLORREF setSelectionColour(COLORREF colour);
  COLORREF getSelectionColour() const { return m_selColour; }
  void setSelection(int start, int end);
  void getSelection(int &start, int &end) const {
    start = m_selStart;
    end = m_selEnd;
  }
  int charFromPoint(POINT p, HDC dc, int *afterHalf);
  int linkFromPoint(POINT p) const;
  int selectWordAt(POINT p, HDC dc);
  int exportText(int from, int to, LPTSTR buffer, int format) const;
  int copyToClipboard(int from, int to) const;
#ifdef MARVANE_HANDHELD
  // The text of a range (-1: to the end) in an export form; FALSE when it fails or would be
  // longer than 32768 characters.
  BOOL getFormattedText(int from, int to, CString &out, int format) const;
  // The whole text as an HTML document in UTF-8 (the title escaped), written to a temporary
  // file beside the path and renamed over it; FALSE, and no file touched, without text or when
  // it cannot be written.
  BOOL saveAsHtmlFile(const CString &title, const CString &path) const;
  // The same, each link for which linkHtml answers true written as the HTML it gives in place of
  // the link and its text.
  using LinkHtml = std::function<bool(const CString &address, CString &html)>;
  BOOL saveAsHtmlFile(const CString &title, const CString &path, const LinkHtml &linkHtml) const;
#endif

  // The laid-out lines, for the controls that show the block and for tests.
  int getRunCount(int line) const;
  const _TFRun *getRun(int line, int index) const;
  // The text link n shows: its runs in order. The address a link reports may have "http://" put
  // before that text, so only this tells what the writer wrote.
  CString getLinkText(int link) const;
  int getSpaceWidth() const { return m_nSpaceWidth; }

private:
  using Line = std::vector<_TFRun>;
  using Text = std::basic_string<TCHAR>;

  HFONT fontFor(const _TFRunStyle &style);
  // Where parsing stands: the style, the next link's number and the next character's position.
  struct ParseState {
    _TFRunStyle style;
    int nextLink = 0;
    int position = 0;
  };

  void clearText();
  void clearFonts();
  void finishRun(std::vector<Line> &lines, _TFRun &run, int &position);
  std::vector<Line> parse(const Text &markup, ParseState state);
  void layout(HDC dc);
  void placeLines(HDC dc, std::vector<Line> &logical, int y);
  void measureSpace(HDC dc);
  int measureLine(HDC dc, Line &line, size_t from, int y, int limit, int &height);
  int measureRun(HDC dc, const _TFRun &run, int available, int &height);
  size_t breakLine(HDC dc, Line &work, size_t from, Line &kept);
  void applyAlignment(size_t fromLine = 0);
  size_t firstLineBelow(int y) const;
  static void markTrailing(Line &line, size_t from = 0);
  bool findRun(POINT p, size_t &line, size_t &run) const;
  void exportRun(const _TFRun &run, int from, int to, int format, Text &out) const;
  void openCodes(const _TFRunStyle &s, int format, Text &out) const;
  void closeCodes(const _TFRunStyle &s, int format, Text &out) const;
  void changeCodes(const _TFRunStyle &p, const _TFRunStyle &s, int format, Text &out) const;

  LOGFONT m_logFont{};
  std::map<int, HFONT> m_fonts;
  std::vector<Line> m_lines;
  std::vector<Text> m_links;
  bool m_bFontSet = false;
  bool m_bHasText = false;
  COLORREF m_selColour = NEB_TF_DEFAULT_COLOUR;
  int m_nTallest = 0;
  int m_nSpaceWidth = 0;
  int m_nSpaceHeight = 0;
  int m_nWrap = 0;
  int m_nSpacing = 0;
  int m_nAlign = NEB_ETFAlign_LEFT;
  int m_nWidth = 0;
  int m_nHeight = 0;
  POINT m_origin{0, 0};
  int m_selStart = -1;
  int m_selEnd = -1;
  // The last paragraph when no line break ends it yet: its markup, the parse state and the link
  // table where it began, and where its lines start, so that an append parses and lays it out
  // again with what follows. Empty markup: the text ends with a line break (or is empty).
  Text m_tailMarkup;
  ParseState m_tailState;
  size_t m_tailLinks = 0;    // links known before the paragraph
  size_t m_tailLinkText = 0; // length of the link open at its start, when that link was known
  size_t m_tailLine = 0;     // its first laid-out line
  int m_tailTop = 0;         // that line's top
  int m_tailWidth = 0;       // the widest line before it
  int m_nLaidOutTop = 0;
};

// Plain text as markup: every '^' doubled; with markLinks 1 the web and ftp addresses in it
// are enclosed in '^h' codes.
CString toMarkupText(LPCTSTR text, int markLinks);
