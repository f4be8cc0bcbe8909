// Marked-up text: parsing, links, wrapping, alignment, hit testing, selection, export and the
// clipboard, in both widths; pictures of its styles.
#include "GuiTest.h"
#include "NEB_CTextFormat.h"

#include <iomanip>
#include <sstream>

namespace {

#ifdef UNICODE
const char *const kWidth = "_ce";
#else
const char *const kWidth = "";
#endif

std::string u8(const std::basic_string<TCHAR> &s) { return guitest::u8(CString(s)); }

CString T(const char *utf8) {
#ifdef UNICODE
  return CString(win32::toUtf16(utf8).c_str());
#else
  return CString(utf8);
#endif
}

std::string hex(COLORREF c) {
  std::ostringstream s;
  s << std::hex << std::uppercase << std::setw(6) << std::setfill('0') << c;
  return s.str();
}

// Lines as "|"-separated runs: kind, 'text', first-last and the style where it is not plain.
std::string describe(const NEB_CTextFormat &tf) {
  std::string out;
  for (int l = 0; l < tf.getLineCount(); ++l) {
    if (l) out += " / ";
    for (int i = 0; i < tf.getRunCount(l); ++i) {
      const _TFRun *r = tf.getRun(l, i);
      if (i) out += " ";
      out += "WBN"[r->style.kind];
      out += "'" + (r->style.kind == NEB_ETFRunKind_NEWLINE ? std::string("\\n") : u8(r->text)) + "'";
      out += std::to_string(r->first) + "-" + std::to_string(r->last);
      if (r->style.style) out += " s" + std::to_string(r->style.style);
      if (r->style.colour) out += " c" + hex(r->style.colour);
      if (r->style.highlight != NEB_TF_NONE) out += " h" + hex(r->style.highlight);
      if (r->style.link >= 0) out += " L" + std::to_string(r->style.link);
      if (r->trailing) out += " t";
    }
  }
  return out;
}

class TextFormat : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    dc = CreateCompatibleDC(nullptr);
    font = CreateFont(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
    tf.setFont(font);
  }
  void TearDown() override {
    DeleteDC(dc);
    DeleteObject(font);
    guitest::GuiTest::TearDown();
  }
  int width(const CString &text, int style = 0) {
    LOGFONT lf{};
    GetObject(font, sizeof lf, &lf);
    lf.lfWeight = (style & NEB_ETFStyle_BOLD) ? 700 : 400;
    lf.lfUnderline = (style & NEB_ETFStyle_UNDERLINE) ? 1 : 0;
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, text, text.GetLength(), &sz);
    SelectObject(dc, old);
    DeleteObject(f);
    return sz.cx;
  }
  std::string exported(int from, int to, int format) {
    int n = tf.exportText(from, to, nullptr, format);
    if (n < 1) return "n=" + std::to_string(n);
    std::vector<TCHAR> buffer(size_t(n), TCHAR('#'));
    EXPECT_EQ(tf.exportText(from, to, buffer.data(), format), n);
    EXPECT_EQ(buffer[size_t(n) - 1], TCHAR(0));
    return u8(buffer.data());
  }
  HDC dc = nullptr;
  HFONT font = nullptr;
  NEB_CTextFormat tf;
};

TEST_F(TextFormat, MarkupTable) {
  struct Case {
    const char *markup;
    const char *runs;
    int lines;
  } cases[] = {
      {"a^^b", "W'a^b'0-2", 1},
      {"^qx", "W'qx'0-1", 1},
      {"abc^", "W'abc'0-2", 1},
      {"^Rred^R black", "W'red'0-2 c0000F0 B' '3-3 W'black'4-8", 1},
      {"^R^Bx", "W'x'0-0 cB40000", 1},
      {"^*x^*y", "W'x'0-0 cFFFFFF h780000 W'y'1-1", 1},
      {"^!a^Gb", "W'a'0-0 cFFFFFF h000091 W'b'1-1 c505050", 1},
      {"^G^Gx", "W'x'0-0", 1},
      {"^b^ia^b^sb", "W'a'0-0 s5 W'b'1-1 s12", 1},
      {"^ha^b b^b^h", "W'a'0-0 L0 B' '1-1 s1 L0 W'b'2-2 s1 L0", 1},
      {"^ha^h ^hb^h", "W'a'0-0 L0 B' '1-1 W'b'2-2 L1", 1},
      {"a\n\nb", "W'a'0-0 N'\\n'1-1 t / N'\\n'2-2 t / W'b'3-3", 3},
      {"a  \n", "W'a'0-0 B'  '1-2 t N'\\n'3-3 t", 1},
      {"\tx\r", "W'\tx\r'0-2", 1},
      {"", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.markup);
    ASSERT_EQ(tf.setText(T(c.markup), dc), 1);
    EXPECT_EQ(describe(tf), c.runs);
    EXPECT_EQ(tf.getLineCount(), c.lines);
  }
  // the empty text: a block with text and nothing in it
  EXPECT_EQ(tf.getSize().cx, 0);
  EXPECT_EQ(tf.getSize().cy, 0);
  EXPECT_EQ(tf.getTextLength(), 0);
  EXPECT_EQ(tf.getLineFirstChar(0), -1);
}

TEST_F(TextFormat, LinkUrls) {
  struct Case {
    const char *markup;
    std::vector<const char *> urls;
  } cases[] = {
      {"see ^hwww.example.com^h.", {"http://www.example.com"}},
      {"^hFTP://Host/x^h", {"FTP://Host/x"}},
      {"^hftp.host^h and ^hhttp://a^h", {"http://ftp.host", "http://a"}},
      {"^hhttps://a/x^h and ^hHTTPS://B^h", {"https://a/x", "HTTPS://B"}}, // never over plain http
      {"^ha^b b^b^h", {"http://a b"}},
      {"^hline\nnext^h", {"http://linenext"}},
      {"^habc", {"http://abc"}}, // never closed
      {"^h^h^ha^h", {"", "http://a"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.markup);
    ASSERT_EQ(tf.setText(T(c.markup), dc), 1);
    for (size_t i = 0; i < c.urls.size(); ++i) EXPECT_EQ(guitest::u8(tf.getLinkUrl(int(i))), c.urls[i]);
    EXPECT_TRUE(tf.getLinkUrl(int(c.urls.size())).IsEmpty());
  }
  EXPECT_TRUE(tf.getLinkUrl(-1).IsEmpty());
}

TEST_F(TextFormat, NeedsFontAndDc) {
  NEB_CTextFormat bare;
  EXPECT_EQ(bare.setText(TEXT("a"), dc), 0);
  EXPECT_EQ(bare.setWidth(50, dc), 0);
  EXPECT_EQ(bare.getLineCount(), -1);
  EXPECT_EQ(bare.draw(dc, nullptr), 0);
  EXPECT_EQ(tf.setText(TEXT("a"), HDC(nullptr)), 0);
  EXPECT_EQ(tf.draw(HDC(nullptr), nullptr), 0);
  bare.setFont(HFONT(nullptr)); // ignored
  EXPECT_FALSE(bare.hasFont());
}

TEST_F(TextFormat, SetFontDiscardsTheText) {
  ASSERT_EQ(tf.setText(TEXT("abc def"), dc), 1);
  EXPECT_EQ(tf.getLineCount(), 1);
  tf.setFont(font);
  EXPECT_EQ(tf.getLineCount(), -1);
  EXPECT_EQ(tf.getSize().cx, 0);
  ASSERT_EQ(tf.setText(TEXT("abc def"), dc), 1);
  EXPECT_EQ(tf.getLineCount(), 1);
}

TEST_F(TextFormat, RectanglesAndPositions) {
  ASSERT_EQ(tf.setText(TEXT("ab ^bcd^b\nx"), dc), 1);
  tf.setOrigin(POINT{10, 20});
  const int ab = width(TEXT("ab")), sp = width(TEXT(" ")), cd = width(TEXT("cd"), NEB_ETFStyle_BOLD);
  const _TFRun *r0 = tf.getRun(0, 0), *r1 = tf.getRun(0, 1), *r2 = tf.getRun(0, 2), *r3 = tf.getRun(0, 3);
  ASSERT_TRUE(r0 && r1 && r2 && r3);
  EXPECT_EQ(r0->rect.left, 0);
  EXPECT_EQ(r0->rect.right, ab);
  EXPECT_EQ(r1->rect.left, ab);
  EXPECT_EQ(r1->rect.right, ab + sp);
  EXPECT_EQ(r2->rect.right, ab + sp + cd);
  // the trailing line break is one blank wide
  EXPECT_EQ(r3->rect.right - r3->rect.left, sp);
  EXPECT_EQ(tf.getSize().cx, ab + sp + cd + sp);
  const int lineHeight = r0->rect.bottom;
  EXPECT_EQ(tf.getRun(1, 0)->rect.top, lineHeight);
  EXPECT_EQ(tf.getSize().cy, 2 * lineHeight);
  EXPECT_EQ(tf.getTallestLineHeight(), lineHeight);
  RECT line{};
  EXPECT_EQ(tf.getLineRect(1, line, 0), 1);
  EXPECT_EQ(line.left, 10);
  EXPECT_EQ(line.top, 20 + lineHeight);
  EXPECT_EQ(line.right, 10 + width(TEXT("x")));
  EXPECT_EQ(tf.getLineRect(1, line, 1), 1);
  EXPECT_EQ(line.right, 10 + tf.getSize().cx);
  EXPECT_EQ(tf.getLineRect(2, line, 0), 0);
  EXPECT_EQ(tf.getLineFirstChar(1), 6);
  EXPECT_EQ(tf.getLineLastChar(0), 5);
  EXPECT_EQ(tf.getLineLastChar(2), -1);
  EXPECT_EQ(tf.getTextLength(), 7);
  CRect rect = tf.getRect();
  EXPECT_EQ(rect, CRect(10, 20, 10 + tf.getSize().cx, 20 + tf.getSize().cy));
}

TEST_F(TextFormat, Wrapping) {
  // a width up to 4 never wraps
  ASSERT_EQ(tf.setWidth(4, dc), 1);
  ASSERT_EQ(tf.setText(TEXT("abcdefghij"), dc), 1);
  EXPECT_EQ(tf.getLineCount(), 1);
  // from 5 on a word wider than the width is cut between characters, one at least per line
  ASSERT_EQ(tf.setWidth(5, dc), 1);
  EXPECT_EQ(tf.getLineCount(), 10);
  std::string joined;
  for (int l = 0; l < tf.getLineCount(); ++l) {
    ASSERT_EQ(tf.getRunCount(l), 1);
    joined += u8(tf.getRun(l, 0)->text);
    EXPECT_EQ(tf.getRun(l, 0)->first, l);
    EXPECT_EQ(tf.getRun(l, 0)->last, l);
  }
  EXPECT_EQ(joined, "abcdefghij");
  // words break before the word that does not fit; its blank stays behind
  const int w = width(TEXT("aaa bbb "));
  ASSERT_EQ(tf.setWidth(w, dc), 1);
  ASSERT_EQ(tf.setText(TEXT("aaa bbb ccc ddd"), dc), 1);
  EXPECT_EQ(describe(tf), "W'aaa'0-2 B' '3-3 W'bbb'4-6 B' '7-7 t / W'ccc'8-10 B' '11-11 W'ddd'12-14");
  // rejoined and wrapped anew
  ASSERT_EQ(tf.setWidth(1000, dc), 1);
  EXPECT_EQ(tf.getLineCount(), 1);
  // a long word at a useful width: every line fits, and the pieces keep their order
  ASSERT_EQ(tf.setWidth(60, dc), 1);
  std::string word(300, 'm');
  ASSERT_EQ(tf.setText(T(("x " + word + " y").c_str()), dc), 1);
  int next = 0;
  for (int l = 0; l < tf.getLineCount(); ++l) {
    RECT r{};
    tf.getLineRect(l, r, 0);
    EXPECT_LE(r.right - r.left, 60 + width(TEXT(" "))) << l;
    EXPECT_EQ(tf.getLineFirstChar(l), next);
    next = tf.getLineLastChar(l) + 1;
  }
  EXPECT_EQ(next, 304);
}

TEST_F(TextFormat, Alignment) {
  ASSERT_EQ(tf.setText(TEXT("abc def\nx"), dc), 1);
  const int sp = width(TEXT(" "));
  tf.setAlignment(NEB_ETFAlign_RIGHT, dc);
  EXPECT_EQ(tf.getAlignment(), NEB_ETFAlign_RIGHT);
  const int blockWidth = tf.getSize().cx;
  // every line's visible text ends one blank left of the block's right edge
  EXPECT_EQ(tf.getRun(0, 2)->rect.right, blockWidth - sp);
  EXPECT_EQ(tf.getRun(1, 0)->rect.right, blockWidth - sp);
  // a single line without trailing blank starts one blank left of the origin; centred half of it
  ASSERT_EQ(tf.setText(TEXT("abc"), dc), 1);
  EXPECT_EQ(tf.getRun(0, 0)->rect.left, -sp);
  tf.setAlignment(NEB_ETFAlign_CENTRE, dc);
  EXPECT_EQ(tf.getRun(0, 0)->rect.left, -sp / 2);
  tf.setAlignment(NEB_ETFAlign_LEFT, dc);
  EXPECT_EQ(tf.getRun(0, 0)->rect.left, 0);
}

TEST_F(TextFormat, HitTesting) {
  ASSERT_EQ(tf.setText(TEXT("ab ^hcd^h\nx"), dc), 1);
  tf.setOrigin(POINT{5, 5});
  const _TFRun *cd = tf.getRun(0, 2);
  const int top = 5 + cd->rect.top + 2;
  const int a = width(TEXT("a"));
  int after = -1;
  EXPECT_EQ(tf.charFromPoint(POINT{5 + 1, top}, dc, &after), 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(tf.charFromPoint(POINT{5 + a - 1, top}, dc, &after), 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(tf.charFromPoint(POINT{5 + a + 1, top}, dc, &after), 1);
  // the trailing line break: its first position on the left half, the line's last on the right
  const _TFRun *br = tf.getRun(0, 3);
  EXPECT_EQ(tf.charFromPoint(POINT{5 + br->rect.left, top}, dc, &after), 5);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(tf.charFromPoint(POINT{5 + br->rect.right - 1, top}, dc, &after), 5);
  EXPECT_EQ(after, 1);
  // right of the short last line and outside the block: nothing
  const int line2 = 5 + tf.getRun(1, 0)->rect.top + 2;
  EXPECT_EQ(tf.charFromPoint(POINT{5 + width(TEXT("x")) + 3, line2}, dc, &after), -1);
  EXPECT_EQ(tf.charFromPoint(POINT{1, 1}, dc, &after), -1);
  EXPECT_EQ(tf.linkFromPoint(POINT{5 + cd->rect.left + 1, top}), 0);
  EXPECT_EQ(tf.linkFromPoint(POINT{5 + 1, top}), -1);
  EXPECT_EQ(tf.linkFromPoint(POINT{5 + br->rect.left + 1, top}), -1);
  EXPECT_EQ(tf.linkFromPoint(POINT{400, 400}), -1);
}

TEST_F(TextFormat, WordSelection) {
  // a word of a bold and a plain run, two blanks, the next word
  ASSERT_EQ(tf.setText(TEXT("xx ^bab^bcd  ef\ngh"), dc), 1);
  const _TFRun *ab = tf.getRun(0, 2);
  POINT onAb{ab->rect.left + 1, ab->rect.top + 2};
  EXPECT_EQ(tf.selectWordAt(onAb, dc), 1);
  int s = 0, e = 0;
  tf.getSelection(s, e);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 8); // 'abcd' and both blanks
  // the last word of a line stops at the line break
  const _TFRun *ef = tf.getRun(0, 5);
  EXPECT_EQ(tf.selectWordAt(POINT{ef->rect.left + 1, ef->rect.top + 2}, dc), 1);
  tf.getSelection(s, e);
  EXPECT_EQ(s, 9);
  EXPECT_EQ(e, 10);
  // on a blank: nothing changes
  const _TFRun *blank = tf.getRun(0, 1);
  EXPECT_EQ(tf.selectWordAt(POINT{blank->rect.left + 1, blank->rect.top + 2}, dc), 0);
  tf.getSelection(s, e);
  EXPECT_EQ(s, 9);
  tf.setSelection(-5, -7);
  tf.getSelection(s, e);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, -1);
}

TEST_F(TextFormat, Export) {
  ASSERT_EQ(tf.setText(TEXT("^ba^b b"), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_MARKUP), "^ba^b b");
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_PLAIN), "a b");
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_HTML),
            "<font face=\"Tahoma\" size=-1 color=\"#000000\"><b>a</b></font>"
            "<font face=\"Tahoma\" size=-1 color=\"#000000\"> b</font>");
  EXPECT_EQ(tf.exportText(-1, -1, nullptr, NEB_ETFExport_PLAIN), -1);
  EXPECT_EQ(exported(-1, 0, NEB_ETFExport_PLAIN), "a");
  EXPECT_EQ(exported(10, 20, NEB_ETFExport_PLAIN), ""); // wholly past the end: only the terminator
  EXPECT_EQ(tf.exportText(10, 20, nullptr, NEB_ETFExport_PLAIN), 1);

  ASSERT_EQ(tf.setText(TEXT("x<y & \"z\"\n^^^Rred^R ^*hi^*"), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_PLAIN), "x<y & \"z\"\n^red hi");
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_MARKUP), "x<y & \"z\"\n^^^Rred^R ^*hi^*");
  EXPECT_EQ(exported(0, 10, NEB_ETFExport_HTML),
            "<font face=\"Tahoma\" size=-1 color=\"#000000\">x&lt;y &amp; &quot;z&quot;<br>^</font>");
  EXPECT_EQ(exported(11, 12, NEB_ETFExport_HTML), "<font face=\"Tahoma\" size=-1 color=\"#F00000\">re</font>");
  // a range that starts inside a run cuts it
  EXPECT_EQ(exported(2, 4, NEB_ETFExport_PLAIN), "y &");

  // a link exports as an anchor without colour; its address is escaped like text
  ASSERT_EQ(tf.setText(TEXT("^h\"><img src=x>^h"), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_HTML),
            "<a href=\"http://&quot;&gt;&lt;img src=x&gt;\"><font face=\"Tahoma\" size=-1>"
            "&quot;&gt;&lt;img src=x&gt;</font></a>");
  // two links side by side stay two links
  ASSERT_EQ(tf.setText(TEXT("^ha^h^hb^h"), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_MARKUP), "^ha^h^hb^h");
}

TEST_F(TextFormat, ExportOfLinkWithUnderlineStyle) {
  ASSERT_EQ(tf.setText(TEXT("^hwww.a.b^h"), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_HTML),
            "<a href=\"http://www.a.b\"><font face=\"Tahoma\" size=-1>www.a.b</font></a>");
}

TEST_F(TextFormat, Clipboard) {
  ASSERT_EQ(tf.setText(TEXT("one ^btwo^b\nthree"), dc), 1);
  EXPECT_EQ(tf.copyToClipboard(-1, -1), 0);
  ASSERT_EQ(tf.copyToClipboard(4, -1), 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
#ifdef UNICODE
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
#else
  HANDLE data = GetClipboardData(CF_TEXT);
#endif
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(u8(static_cast<const TCHAR *>(data)), "two\nthree");
  CloseClipboard();
}

TEST_F(TextFormat, ToMarkupText) {
  struct Case {
    const char *text;
    int markLinks;
    const char *markup;
  } cases[] = {
      {"1^2", 0, "1^^2"},
      {"see www.x.com http://y", 0, "see www.x.com http://y"},
      {"Go to www.example.com.", 1, "Go to ^hwww.example.com^h."},
      {"(see www.a.org) now", 1, "(see ^hwww.a.org^h) now"},
      {"www.a.org/x-y?q=1 end", 1, "^hwww.a.org/x-y?q=1^h end"},
      {"ftp://h/f\nnext", 1, "^hftp://h/f^h\nnext"},
      {"HTTP://UP.case", 1, "^hHTTP://UP.case^h"},
      {"see https://www.a.org/x.", 1, "see ^hhttps://www.a.org/x^h."}, // the whole word, not from "www."
      {"(HTTPS://a.org/p?q=1)", 1, "(^hHTTPS://a.org/p?q=1^h)"},
      {"xwww.a", 1, "x^hwww.a^h"},
      {"a ftp.b, c", 1, "a ^hftp.b^h, c"},
      {"www.a^b", 1, "^hwww.a^^b^h"},
      {"no link here", 1, "no link here"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(guitest::u8(toMarkupText(T(c.text), c.markLinks)), c.markup);
  }
  // quoted text parses back to itself
  ASSERT_EQ(tf.setText(toMarkupText(TEXT("^b^^x^"), 0), dc), 1);
  EXPECT_EQ(exported(0, -1, NEB_ETFExport_PLAIN), "^b^^x^");
}

TEST_F(TextFormat, NoCutInsideACharacter) {
  // two-byte letters in the narrow build, a surrogate pair in the wide one
  const char *text = "\xD0\xB6\xD0\xB6\xD0\xB6\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
  ASSERT_EQ(tf.setWidth(5, dc), 1);
  ASSERT_EQ(tf.setText(T(text), dc), 1);
  std::string joined;
  for (int l = 0; l < tf.getLineCount(); ++l) {
    const std::string piece = u8(tf.getRun(l, 0)->text);
    EXPECT_FALSE(piece.empty());
    joined += piece;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(tf.getLineCount(), 5);
  // an export range that starts or ends inside a character takes it whole or not at all
  ASSERT_EQ(tf.setWidth(0, dc), 1);
  ASSERT_EQ(tf.setText(T(text), dc), 1);
#ifdef UNICODE
  EXPECT_EQ(exported(1, 3, NEB_ETFExport_PLAIN), "\xD0\xB6\xD0\xB6\xF0\x9F\x98\x80");
  EXPECT_EQ(exported(4, 4, NEB_ETFExport_PLAIN), ""); // the second half of a pair alone
#else
  EXPECT_EQ(exported(1, 2, NEB_ETFExport_PLAIN), "\xD0\xB6");
  EXPECT_EQ(exported(0, 6, NEB_ETFExport_PLAIN), "\xD0\xB6\xD0\xB6\xD0\xB6\xF0\x9F\x98\x80");
#endif
}

TEST_F(TextFormat, HostileMarkup) {
  {
    std::string many;
    for (int i = 0; i < 500000; ++i) many += "^h";
    ASSERT_EQ(tf.setText(T(many.c_str()), dc), 1);
    EXPECT_EQ(tf.getLineCount(), 0);
    EXPECT_EQ(tf.getTextLength(), 0);
  }
  ASSERT_EQ(tf.setText(TEXT("^habc^"), dc), 1);
  EXPECT_EQ(guitest::u8(tf.getLinkUrl(0)), "http://abc");
  EXPECT_EQ(tf.getTextLength(), 3);
  // control characters and bytes that are no text are characters like others
  ASSERT_EQ(tf.setText(T("\x01\x02\x7F\xFF\xC3 \x80\x80\xE2\x82"), dc), 1);
  EXPECT_GE(tf.getLineCount(), 1);
  EXPECT_EQ(tf.draw(dc, nullptr), 1);
  ASSERT_EQ(tf.setWidth(5, dc), 1);
  ASSERT_EQ(tf.setText(T("\x01\x02\x7F\xFF\xC3 \x80\x80\xE2\x82"), dc), 1);
  EXPECT_GE(tf.getLineCount(), 1);
  // a 100 KB word from a peer at width 5: every line holds something, nothing is lost
  std::string word(100 * 1024, 'w');
  ASSERT_EQ(tf.setText(T(word.c_str()), dc), 1);
  int lines = tf.getLineCount();
  EXPECT_GT(lines, 1000);
  int next = 0;
  for (int l = 0; l < lines; ++l) {
    ASSERT_EQ(tf.getLineFirstChar(l), next);
    next = tf.getLineLastChar(l) + 1;
    ASSERT_GT(next, tf.getLineFirstChar(l));
  }
  EXPECT_EQ(next, int(word.size()));
}

// -- appending

// Where every run stands, line by line.
std::string placed(const NEB_CTextFormat &tf) {
  std::string out;
  for (int l = 0; l < tf.getLineCount(); ++l)
    for (int i = 0; i < tf.getRunCount(l); ++i) {
      const RECT &r = tf.getRun(l, i)->rect;
      out += std::to_string(l) + ":" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + " ";
    }
  return out;
}

// Text added piece by piece is the text set whole: the same runs where they stand, links, size,
// export and hit tests, also when a piece ends inside a word, a style, a link or a code.
TEST_F(TextFormat, AppendedTextIsTheTextSetWhole) {
  const int narrow = width(TEXT("aaa bbb "));
  const std::string word(150, 'm');
  struct Case {
    const char *what;
    std::vector<std::string> pieces;
    int wrap;
    int align;
  } cases[] = {
      {"chat lines", {"^bAnn:^b hi ^hwww.a.com^h\n", "^G^i* Bo has joined. *^i^G \n", "^bBo:^b ^R^i^bx^b y^i^R\n"}, 120, NEB_ETFAlign_LEFT},
      {"a word cut", {"hel", "lo wor", "ld\n", "next"}, 1000, NEB_ETFAlign_LEFT},
      {"a style open", {"^bbold", " still^b plain\n", "^Rred", "^R"}, 1000, NEB_ETFAlign_LEFT},
      {"a link open", {"see ^hwww.exa", "mple.com^h now ^hftp", "://b^h"}, 1000, NEB_ETFAlign_LEFT},
      {"a code cut", {"a^", "b bold^b c^", "^d"}, 1000, NEB_ETFAlign_LEFT},
      {"links open at a piece's end", {"^hline\nne", "xt^h x\n^hwww.b", ".com^h"}, 1000, NEB_ETFAlign_LEFT},
      {"codes and nothing", {"^b", "", "x^b"}, 1000, NEB_ETFAlign_LEFT},
      {"line breaks first", {"a", "\nb", "\n", "\n"}, 1000, NEB_ETFAlign_LEFT},
      {"a wrapped paragraph", {"aaa bbb ccc ", "ddd eee fff ggg", " hhh\n", "iii jjj"}, narrow, NEB_ETFAlign_LEFT},
      {"a long word wrapped", {"x " + word, word + " y"}, 60, NEB_ETFAlign_LEFT},
      {"right, a wider line later", {"ab\n", "a much wider line\n", "c"}, 1000, NEB_ETFAlign_RIGHT},
      {"centred, a wider line later", {"ab\n", "a much wider line\n", "c"}, 1000, NEB_ETFAlign_CENTRE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    NEB_CTextFormat whole;
    whole.setFont(font);
    for (NEB_CTextFormat *block : {&tf, &whole}) {
      ASSERT_EQ(block->setWidth(c.wrap, dc), 1);
      block->setAlignment(c.align, dc);
    }
    tf.setFont(font); // no text: the first piece is set
    std::string all;
    for (const std::string &piece : c.pieces) {
      ASSERT_EQ(tf.appendText(T(piece.c_str()), dc), 1);
      all += piece;
    }
    ASSERT_EQ(whole.setText(T(all.c_str()), dc), 1);
    EXPECT_EQ(describe(tf), describe(whole));
    EXPECT_EQ(placed(tf), placed(whole));
    EXPECT_EQ(tf.getSize(), whole.getSize());
    for (int n = 0; n < 3; ++n) EXPECT_EQ(guitest::u8(tf.getLinkUrl(n)), guitest::u8(whole.getLinkUrl(n))) << n;
    std::vector<TCHAR> a(size_t(std::max(1, whole.exportText(0, -1, nullptr, NEB_ETFExport_MARKUP)))),
        b(size_t(std::max(1, tf.exportText(0, -1, nullptr, NEB_ETFExport_MARKUP))));
    whole.exportText(0, -1, a.data(), NEB_ETFExport_MARKUP);
    tf.exportText(0, -1, b.data(), NEB_ETFExport_MARKUP);
    EXPECT_EQ(u8(b.data()), u8(a.data()));
    const CSize size = whole.getSize();
    for (int y = 1; y < size.cy; y += 5)
      for (int x = -8; x < size.cx; x += 7) {
        int afterA = 0, afterB = 0;
        ASSERT_EQ(tf.charFromPoint(POINT{x, y}, dc, &afterA), whole.charFromPoint(POINT{x, y}, dc, &afterB)) << x << "," << y;
        ASSERT_EQ(afterA, afterB);
        ASSERT_EQ(tf.linkFromPoint(POINT{x, y}), whole.linkFromPoint(POINT{x, y})) << x << "," << y;
      }
  }
}

// An append lays out only the last paragraph when it is open, and the new ones; the selection
// stays, and a later width or alignment lays the whole text out as if it had been set whole.
TEST_F(TextFormat, AppendKeepsWhatItDoesNotChange) {
  ASSERT_EQ(tf.setText(TEXT("one two\nthree"), dc), 1);
  tf.setSelection(1, 5);
  const _TFRun *one = tf.getRun(0, 0);
  ASSERT_EQ(tf.appendText(TEXT(" four\nfive\n"), dc), 1);
  EXPECT_EQ(tf.getRun(0, 0), one) << "the first line's runs were not made again";
  EXPECT_EQ(tf.getLaidOutTop(), tf.getRun(1, 0)->rect.top) << "laid out again from the open paragraph";
  int s = 0, e = 0;
  tf.getSelection(s, e);
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 5));
  ASSERT_EQ(tf.appendText(TEXT("six"), dc), 1);
  EXPECT_EQ(tf.getLaidOutTop(), tf.getRun(3, 0)->rect.top) << "after a line break only the new paragraph";
  NEB_CTextFormat whole;
  whole.setFont(font);
  ASSERT_EQ(whole.setText(TEXT("one two\nthree four\nfive\nsix"), dc), 1);
  for (NEB_CTextFormat *block : {&tf, &whole}) {
    ASSERT_EQ(block->setWidth(width(TEXT("one ")), dc), 1);
    ASSERT_EQ(block->appendText(TEXT(" seven eight"), dc), 1);
    block->setAlignment(NEB_ETFAlign_RIGHT, dc);
    ASSERT_EQ(block->appendText(TEXT(" a-much-longer-word\n"), dc), 1);
  }
  EXPECT_EQ(describe(tf), describe(whole));
  EXPECT_EQ(placed(tf), placed(whole));
  EXPECT_EQ(tf.getSize(), whole.getSize());
  // without a font or a device context nothing is added
  NEB_CTextFormat bare;
  EXPECT_EQ(bare.appendText(TEXT("a"), dc), 0);
  EXPECT_EQ(tf.appendText(TEXT("a"), HDC(nullptr)), 0);
}

// -- pictures

class TextPicture : public TextFormat {
protected:
  // The block drawn at (4, 4) on white; with a clip, only what meets it, the rest left white.
  uihost::Image paint(int cx, int cy, const RECT *clip = nullptr) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bits = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bits);
    RECT all{0, 0, cx, cy};
    FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    tf.setOrigin(POINT{4, 4});
    if (clip) IntersectClipRect(mem, clip->left, clip->top, clip->right, clip->bottom);
    EXPECT_EQ(tf.draw(mem, clip), 1);
    uihost::Image image;
    image.width = cx;
    image.height = cy;
    image.pixels.resize(size_t(cx) * size_t(cy));
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        COLORREF c = GetPixel(mem, x, y);
        image.pixels[size_t(y) * size_t(cx) + size_t(x)] =
            (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    SelectObject(mem, old);
    DeleteObject(bits);
    DeleteDC(mem);
    return image;
  }
};

TEST_F(TextPicture, Styles) {
  ASSERT_EQ(tf.setWidth(220, dc), 1);
  ASSERT_EQ(tf.setText(TEXT("plain ^bbold^b ^iitalic^i ^uunder^u ^sstrike^s\n^Rred^R ^Vgreen^V ^Bblue^B ^Ggrey^G "
                            "^Nnavy^N\n^!alert^! ^*marked^* ^hwww.example.com^h"),
                       dc),
            1);
  uitest::expectGolden(paint(230, 60), std::string("textformat_styles") + kWidth, true);
}

// A clip draws what the whole draw shows inside it, also where it cuts a line in two; nothing
// outside it.
TEST_F(TextPicture, AClipDrawsWhatTheWholeDrawShowsThere) {
  ASSERT_EQ(tf.setWidth(120, dc), 1);
  ASSERT_EQ(tf.setText(TEXT("one ^btwo^b three four five six seven\n^Reight^R nine ^hwww.ten.org^h\n\neleven ^itwelve^i"),
                       dc),
            1);
  const int cx = 130, cy = tf.getSize().cy + 8;
  tf.setOrigin(POINT{4, 4});
  const uihost::Image whole = paint(cx, cy);
  const int line = tf.getTallestLineHeight();
  ASSERT_GT(line, 4);
  for (const RECT clip : {RECT{0, 0, cx, 3}, RECT{0, 4 + line / 2, cx, 4 + line + line / 2}, RECT{0, 4 + 2 * line, cx, 4 + 3 * line},
                          RECT{0, cy - line, cx, cy}, RECT{0, cy - 2, cx, cy + 50}}) {
    SCOPED_TRACE(std::to_string(clip.top) + "-" + std::to_string(clip.bottom));
    const uihost::Image part = paint(cx, cy, &clip);
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        const bool inside = y >= clip.top && y < clip.bottom;
        ASSERT_EQ(part.at(x, y), inside ? whole.at(x, y) : 0xFFFFFFu) << x << "," << y;
      }
  }
}

TEST_F(TextPicture, SelectionAcrossRuns) {
  ASSERT_EQ(tf.setText(TEXT("one ^Rtwo^R ^bthree^b ^*four^*"), dc), 1);
  tf.setSelection(5, 10); // from inside 'two' to inside 'three'
  uitest::expectGolden(paint(170, 22), std::string("textformat_selection") + kWidth, true);
  // with selection colour -1 nothing is drawn as selected
  tf.setSelectionColour(NEB_TF_NONE);
  uihost::Image none = paint(170, 22);
  tf.setSelection(-1, -1);
  EXPECT_TRUE(none == paint(170, 22));
}

} // namespace
