// The chat transcript's lines without a window: escaping, received text shown as text, link
// recognition only in text, image references, time stamps and the HTML of each kind of line.
#include "CfrmChatLines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s(const CString &text) { return std::string(static_cast<LPCTSTR>(text)); }

SYSTEMTIME at(int hour, int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 14;
  t.wHour = WORD(hour);
  t.wMinute = WORD(minute);
  t.wSecond = WORD(second);
  return t;
}

TEST(ChatLines, EscapingReplacesTheAmpersandFirstSoEntitiesAreNotEscapedTwice) {
  EXPECT_EQ("1 &lt; 2 &amp; 3 &quot;x&quot; &gt;", s(CfrmChatLines::escapeHtml("1 < 2 & 3 \"x\" >")));
  EXPECT_EQ("&amp;lt;", s(CfrmChatLines::escapeHtml("&lt;")));
}

TEST(ChatLines, ReceivedTextShowsAsTextWhateverThePeerSent) {
  struct Case {
    const char *received, *shown;
  } const cases[] = {
      {"1 &lt; 2 &amp; 3", "1 &lt; 2 &amp; 3"},     // a peer keeping the wire rule: same bytes
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},        // raw markup shows literally
      {"&amp;", "&amp;"},                          // shows one '&'
      {"&amp;lt;", "&amp;lt;"},                    // decoded once: shows "&lt;" literally
      {"a & b", "a &amp; b"},                      // a bare ampersand
      {"&quot;q&quot; &gt;", "&quot;q&quot; &gt;"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.shown, s(CfrmChatLines::receivedText(c.received))) << c.received;
}

TEST(ChatLines, LinksAreRecognisedInTextOnly) {
  struct Case {
    const char *line, *linked;
  } const cases[] = {
      {"see www.a.com now", "see <a href=www.a.com>www.a.com</a> now"},
      {"http://www.x", "<a href=http://www.x>http://www.x</a>"},
      {"go ftp://f.org", "go <a href=ftp://f.org>ftp://f.org</a>"},
      {"HTTP://Up.org", "<a href=HTTP://Up.org>HTTP://Up.org</a>"},
      {"mail a@b.c please", "mail <a href=\"mailto:a@b.c\">a@b.c</a> please"},
      {"a @b", "a @b"},
      {"a@ b", "a@ b"},
      {"x:@b", "x:@b"},
      {"www. alone", "www. alone"},
      {"<b>www.bold.org</b>", "<b><a href=www.bold.org>www.bold.org</a></b>"},
      // never inside a tag: an image named like an address keeps its src
      {"<img src=\"www.x.png\">", "<img src=\"www.x.png\">"},
      {"<img src=\"a@b.png\">", "<img src=\"a@b.png\">"},
      {"http://u@h.org", "<a href=http://u@h.org>http://u@h.org</a>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.linked, s(CfrmChatLines::linkLine(c.line))) << c.line;
  // ">" right before the "@" in one pass over text: no link.
  EXPECT_EQ("x>@b", s(CfrmChatLines::linkKeyword("x>@b", "@")));
}

TEST(ChatLines, TimeStampsFollowThePreference) {
  EXPECT_EQ("[09:05:07] ", s(CfrmChatLines::timeStamp(true, at(9, 5, 7))));
  EXPECT_EQ("", s(CfrmChatLines::timeStamp(false, at(9, 5, 7))));
}

TEST(ChatLines, MessageStatusAndImageLines) {
  const CString stamp = CfrmChatLines::timeStamp(true, at(13, 2, 3));
  EXPECT_EQ("<br><FONT FACE=Tahoma SIZE=2><b>[13:02:03] Anna</b>: hi</FONT>",
            s(CfrmChatLines::messageLine(stamp, "Anna", "hi", false, "[Unauthenticated Source]")));
  EXPECT_EQ("<br><FONT FACE=Tahoma SIZE=2><b>Bert</b>: </FONT><FONT FACE=Tahoma SIZE=2 COLOR=\"#C60000\"><i><b>"
            "[Unauthenticated Source]</b> hi</i></FONT>",
            s(CfrmChatLines::messageLine("", "Bert", "hi", true, "[Unauthenticated Source]")));
  EXPECT_EQ("<br><FONT FACE=Tahoma SIZE=2><b>&lt;i&gt;Eve</b>: x</FONT>",
            s(CfrmChatLines::messageLine("", "<i>Eve", "x", false, "")))
      << "display names are escaped";
  EXPECT_EQ("<br><FONT FACE=Tahoma SIZE=2><b>[13:02:03] </b><i>* Bert has joined the chat. *</i></FONT>",
            s(CfrmChatLines::statusLine(stamp, "Bert has joined the chat.", false)));
  EXPECT_EQ("<FONT FACE=Tahoma SIZE=2><b></b><i>* first *</i></FONT>", s(CfrmChatLines::statusLine("", "first", true)));
  EXPECT_EQ("M<br><img src=\"NEB0001.png\">", s(CfrmChatLines::imageLine("M", "/home/u/session/NEB0001.png")));
}

TEST(ChatLines, ImageReferencesNameExactlyTheirFileAndStayInsideTheAttribute) {
  struct Case {
    const char *path, *reference;
  } const cases[] = {
      {"/s/my pic 100%.bmp", "my%20pic%20100%25.bmp"},
      {"/s/a\" onerror=x.png", "a%22%20onerror=x.png"},
      {"/s/<b>&'.png", "%3Cb%3E%26%27.png"},
      {"C:\\chat\\NEB00A1.bmp", "NEB00A1.bmp"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.reference, s(CfrmChatLines::imageReference(c.path))) << c.path;
    const std::string line = s(CfrmChatLines::imageLine("", c.path));
    EXPECT_EQ(line.find('"') + 1 + std::string(c.reference).size(), line.rfind('"')) << line;
  }
}

TEST(ChatLines, OnlyWebAndMailAddressesAreOpenedFromTheTranscript) {
  struct Case {
    const char *href;
    bool opened;
    const char *target;
  } const cases[] = {
      {"http://a.org", true, "http://a.org"},
      {"HTTPS://a.org", true, "HTTPS://a.org"},
      {"ftp://f.org", true, "ftp://f.org"},
      {"mailto:a@b.c", true, "mailto:a@b.c"},
      {"www.a.com", true, "http://www.a.com"},
      {"NEB0001.png", false, ""},
      {"file:///etc/passwd", false, ""},
      {"javascript:alert(1)", false, ""},
      {"", false, ""},
  };
  for (const Case &c : cases) {
    CString target;
    EXPECT_EQ(c.opened, CfrmChatLines::linkTarget(c.href, target)) << c.href;
    EXPECT_EQ(c.target, s(target)) << c.href;
  }
}

} // namespace
