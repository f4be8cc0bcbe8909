// The HTML view: the file's fragments are laid out in lines of words and images and drawn with
// the GDI's own fonts (so the text follows every rule of the other text), on the parent's
// static-control brush. Images come only from the loaded file's own folder. The mouse selects
// text (drag, shift-click, a double click takes a word) and Ctrl+C or WM_COPY copies it.
#include "htmlview.h"
#include "shell_internal.h"
#include "shellapi.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

using namespace shellimpl;

namespace {

const qint64 kMaxFileBytes = 64ll << 20; // a transcript larger than this is not shown
const int kMargin = 2;

struct Style {
  std::u16string face = u"Tahoma";
  int size = 3; // HTML sizes 1..7
  COLORREF color = RGB(0, 0, 0);
  bool bold = false, italic = false;
  QString href;
  bool operator<(const Style &o) const {
    return std::tie(face, size, bold, italic, color, href) < std::tie(o.face, o.size, o.bold, o.italic, o.color, o.href);
  }
};

// The GDI's font for a style.
HFONT fontOf(const Style &s) {
  static const int points[] = {8, 10, 12, 14, 18, 24, 36};
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points[std::clamp(s.size, 1, 7) - 1], 96, 72);
  lf.lfWeight = s.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = BYTE(s.italic);
  lf.lfUnderline = BYTE(!s.href.isEmpty());
  lf.lfCharSet = DEFAULT_CHARSET;
  copyField(lf.lfFaceName, s.face.substr(0, LF_FACESIZE - 1));
  return CreateFontIndirectW(&lf);
}

// One piece of a line: a word (with the blank before it, if any), an image, or a break.
struct Piece {
  enum Kind { Word, Image, Break } kind = Word;
  std::u16string text;
  bool spaceBefore = false;
  int style = 0; // index into the view's styles
  std::shared_ptr<QImage> image;
  // laid out: the box in document coordinates, and the baseline
  RECT box{}; // with the blank before it, where a click still means this piece
  int drawX = 0;
  int baseline = 0;
  int lineTop = 0, lineBottom = 0; // the line's band, where a press still falls on this line
};

int lengthOf(const Piece &p) { return p.kind == Piece::Word ? int(p.text.size()) : p.kind == Piece::Image ? 1 : 0; }

// A place between characters: before character `offset` of a word (an image is one character).
struct Mark {
  int piece = 0, offset = 0;
  bool operator<(const Mark &o) const { return std::tie(piece, offset) < std::tie(o.piece, o.offset); }
  bool operator==(const Mark &o) const { return piece == o.piece && offset == o.offset; }
  bool operator!=(const Mark &o) const { return !(*this == o); }
};

QColor colorOf(const QString &v) {
  QString t = v.trimmed();
  if (t.startsWith('#') && t.size() == 7) {
    bool ok = false;
    uint rgb = t.mid(1).toUInt(&ok, 16);
    if (ok) return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  static const std::pair<const char *, QRgb> named[] = {{"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},
                                                        {"green", 0x008000}, {"blue", 0x0000FF}, {"gray", 0x808080}};
  for (auto &n : named)
    if (t.compare(QLatin1String(n.first), Qt::CaseInsensitive) == 0) return QColor(n.second);
  return QColor();
}

// A source names a file of the transcript's own folder: no folders, no parent, no scheme.
// Escapes: "%%" is a percent sign, "%XX" a byte.
QString localImage(const QString &src) {
  QByteArray raw = src.toUtf8(), decoded;
  for (int i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
      decoded += '%';
      ++i;
    } else if (raw[i] == '%' && i + 2 < raw.size() && isxdigit(uchar(raw[i + 1])) && isxdigit(uchar(raw[i + 2]))) {
      decoded += char(raw.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  QString name = QString::fromUtf8(decoded);
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(':') || name == ".." ||
      name == "." || name.contains(QChar(0)))
    return QString();
  return name;
}

struct Tag {
  QString name;
  bool closing = false;
  std::map<QString, QString> attributes;
};

Tag parseTag(const QString &body) {
  Tag t;
  int i = 0, n = int(body.size());
  auto skip = [&] {
    while (i < n && body[i].isSpace()) ++i;
  };
  skip();
  if (i < n && body[i] == '/') {
    t.closing = true;
    ++i;
  }
  int start = i;
  while (i < n && !body[i].isSpace() && body[i] != '/') ++i;
  t.name = body.mid(start, i - start).toLower();
  while (i < n) {
    skip();
    start = i;
    while (i < n && body[i] != '=' && !body[i].isSpace() && body[i] != '/') ++i;
    QString key = body.mid(start, i - start).toLower();
    if (key.isEmpty()) {
      ++i;
      continue;
    }
    skip();
    QString value;
    if (i < n && body[i] == '=') {
      ++i;
      skip();
      if (i < n && (body[i] == '"' || body[i] == '\'')) {
        QChar q = body[i++];
        start = i;
        while (i < n && body[i] != q) ++i;
        value = body.mid(start, i - start);
        ++i;
      } else {
        start = i;
        while (i < n && !body[i].isSpace()) ++i;
        value = body.mid(start, i - start);
      }
    }
    t.attributes[key] = value;
  }
  return t;
}

QString entities(const QString &text) {
  QString out = text;
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

struct View {
  std::vector<Style> styles;
  std::vector<HFONT> fonts; // one per style
  std::vector<Piece> pieces;
  QString folder;
  int width = 1, height = 0;
  int pos = 0;
  QString pressedHref;
  Mark anchor, caret; // the selection runs between them; empty when they are equal
  bool selecting = false; // the left button went down here and is still held
  Mark selStart() const { return std::min(anchor, caret); }
  Mark selEnd() const { return std::max(anchor, caret); }
  ~View() { clearFonts(); }
  void clearFonts() {
    for (HFONT f : fonts) DeleteObject(f);
    fonts.clear();
    styles.clear();
  }
  int styleIndex(const Style &s) {
    for (size_t i = 0; i < styles.size(); ++i)
      if (!(styles[i] < s) && !(s < styles[i])) return int(i);
    styles.push_back(s);
    fonts.push_back(fontOf(s));
    return int(styles.size() - 1);
  }
};

std::mutex &viewsLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::map<HWND, std::shared_ptr<View>> &views() {
  static auto *v = new std::map<HWND, std::shared_ptr<View>>;
  return *v;
}
std::shared_ptr<View> viewOf(HWND h) {
  std::lock_guard<std::mutex> g(viewsLock());
  auto it = views().find(h);
  return it == views().end() ? nullptr : it->second;
}

// Reads the fragments into pieces; runs of white space are one blank, as in HTML.
void build(View &v, const QString &html) {
  v.pieces.clear();
  v.clearFonts();
  std::vector<Style> stack{Style()};
  bool spacePending = false;
  auto word = [&](const QString &text) {
    Piece p;
    p.kind = Piece::Word;
    p.text = std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    p.spaceBefore = spacePending;
    p.style = v.styleIndex(stack.back());
    v.pieces.push_back(std::move(p));
    spacePending = false;
  };
  auto emitText = [&](const QString &raw) {
    QString current;
    for (QChar c : raw) {
      if (c.isSpace()) {
        if (!current.isEmpty()) word(entities(current));
        current.clear();
        spacePending = true;
      } else {
        current += c;
      }
    }
    if (!current.isEmpty()) word(entities(current));
  };
  auto pop = [&] {
    if (stack.size() > 1) stack.pop_back();
  };
  int i = 0, n = int(html.size());
  while (i < n) {
    int lt = html.indexOf('<', i);
    if (lt < 0) lt = n;
    if (lt > i) emitText(html.mid(i, lt - i));
    if (lt >= n) break;
    int gt = html.indexOf('>', lt);
    if (gt < 0) break; // an unfinished tag at the end is not shown
    Tag t = parseTag(html.mid(lt + 1, gt - lt - 1));
    i = gt + 1;
    Style s = stack.back();
    if (t.name == "br") {
      Piece p;
      p.kind = Piece::Break;
      p.style = v.styleIndex(s);
      v.pieces.push_back(p);
      spacePending = false;
    } else if (t.name == "b" || t.name == "i") {
      if (t.closing) pop();
      else {
        (t.name == "b" ? s.bold : s.italic) = true;
        stack.push_back(s);
      }
    } else if (t.name == "font") {
      if (t.closing) pop();
      else {
        if (t.attributes.count("face")) {
          QString face = t.attributes["face"];
          s.face = std::u16string(reinterpret_cast<const char16_t *>(face.utf16()), size_t(face.size()));
        }
        if (t.attributes.count("size")) s.size = t.attributes["size"].toInt();
        if (t.attributes.count("color")) {
          QColor c = colorOf(t.attributes["color"]);
          if (c.isValid()) s.color = RGB(c.red(), c.green(), c.blue());
        }
        stack.push_back(s);
      }
    } else if (t.name == "a") {
      if (t.closing) pop();
      else {
        s.href = t.attributes["href"];
        s.color = RGB(0, 0, 255);
        stack.push_back(s);
      }
    } else if (t.name == "img" && !t.closing) {
      QString name = localImage(t.attributes["src"]);
      if (!name.isEmpty() && !v.folder.isEmpty()) {
        auto image = std::make_shared<QImage>(v.folder + '/' + name);
        if (!image->isNull()) {
          Piece p;
          p.kind = Piece::Image;
          p.image = std::make_shared<QImage>(image->convertToFormat(QImage::Format_RGB32));
          p.spaceBefore = spacePending;
          p.style = v.styleIndex(s);
          v.pieces.push_back(std::move(p));
          spacePending = false;
        }
      }
    }
  }
}

// Lines of pieces within the width: a word that does not fit starts a new line; pieces of one
// line share its baseline.
void layOut(View &v) {
  HDC dc = CreateCompatibleDC(nullptr);
  int y = kMargin;
  size_t first = 0;
  const int right = std::max(kMargin + 1, v.width - kMargin);
  while (first < v.pieces.size()) {
    int x = kMargin, ascent = 0, descent = 0;
    size_t last = first;
    for (; last < v.pieces.size(); ++last) {
      Piece &p = v.pieces[last];
      SelectObject(dc, v.fonts[size_t(p.style)]);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      if (p.kind == Piece::Break) {
        if (last == first) { // an empty line is as high as its font
          ascent = std::max(ascent, int(tm.tmAscent));
          descent = std::max(descent, int(tm.tmDescent));
        }
        break;
      }
      SIZE space{0, 0};
      if (p.spaceBefore && last != first) GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(u" "), 1, &space);
      int w = 0, a = 0, d = 0;
      if (p.kind == Piece::Word) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(p.text.c_str()), int(p.text.size()), &sz);
        w = sz.cx;
        a = tm.tmAscent;
        d = tm.tmDescent;
      } else {
        w = p.image->width();
        a = p.image->height();
      }
      if (last != first && x + space.cx + w > right) break;
      p.box = RECT{x, 0, x + space.cx + w, 0};
      x += space.cx;
      p.drawX = x;
      x += w;
      ascent = std::max(ascent, a);
      descent = std::max(descent, d);
    }
    const int baseline = y + ascent;
    for (size_t k = first; k < last; ++k) {
      Piece &p = v.pieces[k];
      p.baseline = baseline;
      p.lineTop = y;
      p.lineBottom = baseline + descent;
      if (p.kind == Piece::Image) {
        p.box.top = baseline - p.image->height();
        p.box.bottom = baseline;
      } else {
        SelectObject(dc, v.fonts[size_t(p.style)]);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        p.box.top = baseline - tm.tmAscent;
        p.box.bottom = baseline + tm.tmDescent;
      }
    }
    y = baseline + descent;
    // a break ends its line; the next line starts after it
    first = (last < v.pieces.size() && v.pieces[last].kind == Piece::Break) ? last + 1 : std::max(last, first + 1);
  }
  v.height = y + kMargin;
  DeleteDC(dc);
}

int docHeight(View &v) { return v.height; }

void updateScroll(HWND hwnd, View &v) {
  RECT r;
  GetClientRect(hwnd, &r);
  int height = docHeight(v), page = r.bottom - r.top;
  int maxPos = std::max(0, height - page);
  v.pos = std::clamp(v.pos, 0, maxPos);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, height - 1);
  si.nPage = UINT(std::max(0, page));
  si.nPos = v.pos;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void relayOut(HWND hwnd, View &v) {
  RECT r;
  GetClientRect(hwnd, &r);
  v.width = std::max<LONG>(1, r.right - r.left);
  layOut(v);
  updateScroll(hwnd, v);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The width of a word's first `count` characters in its font.
int prefixWidth(HDC dc, const View &v, const Piece &p, int count) {
  if (p.kind == Piece::Image) return count > 0 ? p.image->width() : 0;
  SelectObject(dc, v.fonts[size_t(p.style)]);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(p.text.c_str()), count, &size);
  return size.cx;
}

// The character boundary of a piece nearest to x; never inside a surrogate pair.
int offsetAt(const View &v, const Piece &p, int x) {
  HDC dc = CreateCompatibleDC(nullptr);
  int best = 0, bestDistance = std::abs(x - p.drawX);
  for (int k = 1; k <= lengthOf(p); ++k) {
    if (p.kind == Piece::Word && k < lengthOf(p) && QChar::isLowSurrogate(p.text[size_t(k)])) continue;
    const int distance = std::abs(x - (p.drawX + prefixWidth(dc, v, p, k)));
    if (distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  DeleteDC(dc);
  return best;
}

// The place under a point of the document: above the text its start, below it its end, left of
// a line the line's start, right of it its end, in the blank before a word the word's start.
Mark markAt(const View &v, POINT at) {
  Mark last{-1, 0};
  for (size_t i = 0; i < v.pieces.size(); ++i) {
    const Piece &p = v.pieces[i];
    if (p.kind == Piece::Break) continue;
    if (at.y < p.lineTop) return last.piece < 0 ? Mark{int(i), 0} : last;
    last = Mark{int(i), lengthOf(p)};
    if (at.y >= p.lineBottom) continue;
    if (at.x < p.drawX) return Mark{int(i), 0};
    if (at.x < p.box.right) return Mark{int(i), offsetAt(v, p, at.x)};
  }
  return last.piece < 0 ? Mark{} : last;
}

Mark markAt(const View &v, LPARAM lp) { return markAt(v, POINT{SHORT(LOWORD(lp)), SHORT(HIWORD(lp)) + v.pos}); }

// The characters of a piece that lie in the selection, as [from, to); from == to for none.
std::pair<int, int> selectedPart(const View &v, int index) {
  const Mark start = v.selStart(), end = v.selEnd();
  if (index < start.piece || index > end.piece) return {0, 0};
  const int from = index == start.piece ? start.offset : 0;
  const int to = index == end.piece ? end.offset : lengthOf(v.pieces[size_t(index)]);
  return {from, std::max(from, to)};
}

// The selection as plain text: words with the blanks between them, a line end for each break,
// nothing for an image.
std::u16string selectedText(const View &v) {
  std::u16string text;
  const Mark start = v.selStart(), end = v.selEnd();
  for (int i = start.piece; i <= end.piece && i < int(v.pieces.size()); ++i) {
    const Piece &p = v.pieces[size_t(i)];
    if (p.kind == Piece::Break) {
      text += u"\r\n";
      continue;
    }
    if (i > start.piece && p.spaceBefore) text += u' ';
    const auto [from, to] = selectedPart(v, i);
    if (p.kind == Piece::Word) text += p.text.substr(size_t(from), size_t(to - from));
  }
  return text;
}

void copySelection(HWND hwnd, const View &v) {
  if (v.anchor == v.caret) return; // nothing selected: the clipboard keeps what it holds
  const std::u16string text = selectedText(v);
  if (!OpenClipboard(hwnd)) return;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t));
  if (memory) {
    std::copy(text.begin(), text.end(), static_cast<char16_t *>(memory));
    static_cast<char16_t *>(memory)[text.size()] = 0;
    SetClipboardData(CF_UNICODETEXT, memory);
  }
  CloseClipboard();
}

// A reload keeps the selection where the new text still has its places (a transcript only
// grows), and drops it otherwise.
void keepSelection(View &v) {
  const auto valid = [&](const Mark &m) {
    return m.piece < int(v.pieces.size()) && v.pieces[size_t(m.piece)].kind != Piece::Break &&
           m.offset <= lengthOf(v.pieces[size_t(m.piece)]);
  };
  if (!valid(v.anchor) || !valid(v.caret)) v.anchor = v.caret = Mark{};
}

void load(HWND hwnd, View &v, const u16 &path) {
  QString file = QString::fromStdString(utf8(path));
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) return;
  QString html = QString::fromUtf8(f.readAll());
  v.folder = file.left(std::max<qsizetype>(0, file.lastIndexOf('/')));
  build(v, html);
  keepSelection(v);
  relayOut(hwnd, v);
}

void drawImage(HDC dc, const QImage &image, int x, int y) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = image.width();
  bi.bmiHeader.biHeight = -image.height(); // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, DWORD(image.width()), DWORD(image.height()), 0, 0, 0, UINT(image.height()),
                    image.constBits(), &bi, DIB_RGB_COLORS);
}

// A word in its colour, its selected characters (and the blank before them when the selection
// began earlier) on the highlight as the other controls show a selection.
void drawWord(HDC dc, const View &v, const Piece &p, std::pair<int, int> selected, bool blankSelected) {
  const auto text = reinterpret_cast<LPCWSTR>(p.text.c_str());
  const int top = p.box.top - v.pos;
  SetTextColor(dc, v.styles[size_t(p.style)].color);
  const auto [from, to] = selected;
  if (from == to) {
    TextOutW(dc, p.drawX, top, text, int(p.text.size()));
    return;
  }
  const int x0 = p.drawX + prefixWidth(dc, v, p, from), x1 = p.drawX + prefixWidth(dc, v, p, to);
  TextOutW(dc, p.drawX, top, text, from);
  TextOutW(dc, x1, top, text + to, int(p.text.size()) - to);
  RECT band{from == 0 && blankSelected ? p.box.left : x0, top, x1, p.box.bottom - v.pos};
  FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  TextOutW(dc, x0, top, text + from, to - from);
}

void paint(HWND hwnd, View &v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HWND parent = GetParent(hwnd);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)) : 0);
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = nullptr;
  for (const Piece &p : v.pieces) {
    if (p.kind == Piece::Break || p.box.bottom - v.pos < 0 || p.box.top - v.pos > client.bottom) continue;
    if (p.kind == Piece::Image) {
      drawImage(dc, *p.image, p.drawX, p.box.top - v.pos);
      continue;
    }
    HGDIOBJ prev = SelectObject(dc, v.fonts[size_t(p.style)]);
    if (!oldFont) oldFont = prev;
    drawWord(dc, v, p, selectedPart(v, int(&p - v.pieces.data())), int(&p - v.pieces.data()) > v.selStart().piece);
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void scroll(HWND hwnd, View &v, int code, int thumb) {
  RECT r;
  GetClientRect(hwnd, &r);
  const int page = r.bottom - r.top, line = 16;
  int pos = v.pos;
  switch (code) {
  case SB_LINEUP: pos -= line; break;
  case SB_LINEDOWN: pos += line; break;
  case SB_PAGEUP: pos -= page; break;
  case SB_PAGEDOWN: pos += page; break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: pos = thumb; break;
  case SB_TOP: pos = 0; break;
  case SB_BOTTOM: pos = docHeight(v); break;
  default: return;
  }
  v.pos = pos;
  updateScroll(hwnd, v);
  InvalidateRect(hwnd, nullptr, FALSE);
}

QString hrefAt(HWND, View &v, LPARAM lp) {
  POINT at{SHORT(LOWORD(lp)), SHORT(HIWORD(lp)) + v.pos};
  for (const Piece &p : v.pieces)
    if (p.kind != Piece::Break && PtInRect(&p.box, at)) return v.styles[size_t(p.style)].href;
  return QString();
}

void setCaret(HWND hwnd, View &v, const Mark &caret) {
  if (caret == v.caret) return;
  v.caret = caret;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void mouse(HWND hwnd, View &v, UINT msg, WPARAM wp, LPARAM lp) {
  RECT client;
  GetClientRect(hwnd, &client);
  switch (msg) {
  case WM_LBUTTONDOWN: {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    const bool extend = GetKeyState(VK_SHIFT) & 0x8000;
    v.pressedHref = extend ? QString() : hrefAt(hwnd, v, lp);
    const Mark at = markAt(v, lp);
    if (!extend) v.anchor = at;
    v.caret = at;
    InvalidateRect(hwnd, nullptr, FALSE);
    v.selecting = true;
    SetCapture(hwnd);
    break;
  }
  case WM_MOUSEMOVE:
    if (!v.selecting || !(wp & MK_LBUTTON)) break;
    // dragged past the top or bottom: the text moves under the mouse
    if (SHORT(HIWORD(lp)) < client.top) SendMessageW(hwnd, WM_VSCROLL, SB_LINEUP, 0);
    else if (SHORT(HIWORD(lp)) >= client.bottom) SendMessageW(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
    setCaret(hwnd, v, markAt(v, lp));
    break;
  case WM_LBUTTONDBLCLK: {
    if (!hrefAt(hwnd, v, lp).isEmpty()) { // a link takes each click as a click of its own
      mouse(hwnd, v, WM_LBUTTONDOWN, wp, lp);
      break;
    }
    const Mark at = markAt(v, lp);
    v.pressedHref.clear();
    if (at.piece < int(v.pieces.size()) && v.pieces[size_t(at.piece)].kind == Piece::Word) {
      v.anchor = Mark{at.piece, 0};
      v.caret = Mark{at.piece, lengthOf(v.pieces[size_t(at.piece)])};
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    break;
  }
  default: break;
  }
}

LRESULT viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::shared_ptr<View> v = viewOf(hwnd);
  switch (msg) {
  case WM_NCCREATE: {
    std::lock_guard<std::mutex> g(viewsLock());
    views()[hwnd] = std::make_shared<View>();
    break;
  }
  case WM_NCDESTROY: {
    std::lock_guard<std::mutex> g(viewsLock());
    views().erase(hwnd);
    break;
  }
  case HTMLVIEW_LOADFILE:
    if (v && lp) load(hwnd, *v, IsWindowUnicode(hwnd) ? w(reinterpret_cast<LPCWSTR>(lp)) : w(reinterpret_cast<LPCSTR>(lp)));
    return TRUE;
  case HTMLVIEW_SETOPTION: return TRUE;
  case HTMLVIEW_GETVPOS: return v ? v->pos : 0;
  case HTMLVIEW_SETVPOS:
    if (v) {
      v->pos = int(wp);
      updateScroll(hwnd, *v);
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return TRUE;
  case WM_SIZE:
    if (v) relayOut(hwnd, *v);
    return 0;
  case WM_VSCROLL:
    if (v) {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(hwnd, SB_VERT, &si);
      scroll(hwnd, *v, LOWORD(wp), LOWORD(wp) == SB_THUMBTRACK ? si.nTrackPos : int(HIWORD(wp)));
    }
    return 0;
  case WM_MOUSEWHEEL:
    if (v) scroll(hwnd, *v, SHORT(HIWORD(wp)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
  case WM_ERASEBKGND: return 1; // the paint covers the whole client area
  case WM_PAINT:
    if (v) {
      paint(hwnd, *v);
      return 0;
    }
    break;
  case WM_SETCURSOR:
    // a link shows the hand under the pointer
    if (v && LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == hwnd) {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      if (!hrefAt(hwnd, *v, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y)))).isEmpty()) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
        return TRUE;
      }
    }
    break;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_MOUSEMOVE:
    if (v) mouse(hwnd, *v, msg, wp, lp);
    return 0;
  case WM_GETDLGCODE: return DLGC_WANTCHARS; // Ctrl+C reaches the view inside a dialog
  case WM_CHAR:
    if (wp == 0x03) SendMessageW(hwnd, WM_COPY, 0, 0);
    return 0;
  case WM_KEYDOWN:
    if (wp == VK_INSERT && (GetKeyState(VK_CONTROL) & 0x8000)) SendMessageW(hwnd, WM_COPY, 0, 0);
    return 0;
  case WM_COPY:
    if (v) copySelection(hwnd, *v);
    return 0;
  case WM_CAPTURECHANGED:
    if (v) v->selecting = false;
    return 0;
  case WM_LBUTTONUP:
    if (v && v->selecting) {
      v->selecting = false;
      ReleaseCapture();
    }
    // a link opens on a click, not at the end of a drag that selected text
    if (v && !v->pressedHref.isEmpty() && v->anchor == v->caret && hrefAt(hwnd, *v, lp) == v->pressedHref) {
      std::u16string href(reinterpret_cast<const char16_t *>(v->pressedHref.utf16()), size_t(v->pressedHref.size()));
      v->pressedHref.clear();
      NMHTMLVIEWLINK n{};
      n.hdr = NMHDR{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), HTMLVIEW_LINKCLICK};
      n.href = href.c_str();
      HWND parent = GetParent(hwnd);
      LRESULT handled = parent ? SendMessageW(parent, WM_NOTIFY, WPARAM(n.hdr.idFrom), reinterpret_cast<LPARAM>(&n)) : 0;
      if (!handled) HtmlView_OpenLink(href.c_str());
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
} // namespace

BOOL InitHtmlViewKit(HINSTANCE instance) {
  WNDCLASSW wc{};
  if (GetClassInfoW(instance, reinterpret_cast<LPCWSTR>(HTMLVIEW_CLASSW), &wc)) return TRUE;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = viewProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(HTMLVIEW_CLASSW);
  return RegisterClassW(&wc) != 0;
}

BOOL HtmlView_OpenLink(const char16_t *href) {
  if (!href) return FALSE;
  u16 h(href);
  std::string lower = utf8(h.substr(0, 8));
  for (char &c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  bool allowed = false;
  for (const char *scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (lower.rfind(scheme, 0) == 0) allowed = true;
  if (!allowed) return FALSE;
  auto r = reinterpret_cast<ULONG_PTR>(ShellExecuteW(nullptr, reinterpret_cast<LPCWSTR>(u"open"),
                                                     reinterpret_cast<LPCWSTR>(h.c_str()), nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}
