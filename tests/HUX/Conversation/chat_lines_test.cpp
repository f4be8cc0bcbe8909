// The chat transcript's lines without a window: escaping, received text shown as text, link
// recognition only in text, image references, time stamps and the HTML of each kind of line.
#include "CfrmChatLines.h"
#include "LinkWords.h"
#include "UiTest.h"
#include "htmlview.h"
#include "win32_string.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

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
      {"see www.a.com now", "see <a href=\"www.a.com\">www.a.com</a> now"},
      {"http://www.x", "<a href=\"http://www.x\">http://www.x</a>"},
      {"go ftp://f.org", "go <a href=\"ftp://f.org\">ftp://f.org</a>"},
      {"HTTP://Up.org", "<a href=\"HTTP://Up.org\">HTTP://Up.org</a>"},
      // an "https:" word is one link, not a link from its "www." on
      {"see https://www.a.com/x now", "see <a href=\"https://www.a.com/x\">https://www.a.com/x</a> now"},
      {"https://u@h.org", "<a href=\"https://u@h.org\">https://u@h.org</a>"},
      {"mail a@b.c please", "mail <a href=\"mailto:a@b.c\">a@b.c</a> please"},
      {"a @b", "a @b"},
      {"a@ b", "a@ b"},
      {"x:@b", "x:@b"},
      {"www. alone", "www. alone"},
      {"<b>www.bold.org</b>", "<b><a href=\"www.bold.org\">www.bold.org</a></b>"},
      // never inside a tag: an image named like an address keeps its src
      {"<img src=\"www.x.png\">", "<img src=\"www.x.png\">"},
      {"<img src=\"a@b.png\">", "<img src=\"a@b.png\">"},
      {"http://u@h.org", "<a href=\"http://u@h.org\">http://u@h.org</a>"},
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
      {"http://a.org", true, "http://a.org/"},
      {"HTTPS://a.org", true, "https://a.org/"},
      {"ftp://f.org", true, "ftp://f.org/"},
      {"mailto:a@b.c", true, "mailto:a@b.c"},
      {"www.a.com", true, "http://www.a.com/"},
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

// The link words both clients share: the same text opens the same address, and no web address
// opens with user information before its host.
TEST(ChatLines, LinkWordsOpenTheAddressesBothClientsOpen) {
  for (const linkwords::LinkWord &c : linkwords::kLinkWords) {
    CString target;
    EXPECT_EQ(*c.opened != '\0', CfrmChatLines::linkTarget(c.word, target)) << c.word;
    EXPECT_EQ(c.opened, s(target)) << c.word;
  }
}

// A peer's word as the transcript view shows and opens it: the line the window writes is loaded
// into the real view, the link is clicked, and what the window would open is the text the link
// shows. A link ends at any white space the view knows (so a second "href=" after it is text),
// its target is quoted, and the view's escaped value is decoded before it is opened.
class ChatLinksInTheView : public ::testing::Test {
protected:
  void SetUp() override {
    win32ui::setScreenSize(1024, 768);
    ASSERT_TRUE(InitHtmlViewKit(nullptr));
    s_links.clear();
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = "ChatLinksParent";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    m_parent = CreateWindowExA(0, "ChatLinksParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                               nullptr, nullptr);
    m_view = CreateWindowExA(WS_EX_CLIENTEDGE, HTMLVIEW_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 400, 200,
                             m_parent, reinterpret_cast<HMENU>(2032), nullptr, nullptr);
    ASSERT_NE(nullptr, m_view);
  }
  // The peer's text as the window writes it, clicked at the start of the line: the href the view
  // reports, or empty when no link was hit.
  std::string clickedHref(const std::string &received) {
    const std::string line = "<FONT FACE=Tahoma SIZE=2>" +
                             s(CfrmChatLines::linkLine(CfrmChatLines::receivedText(received.c_str()))) + "</FONT>";
    const std::string path = (m_dir / "Transcript.html").string();
    std::ofstream(path, std::ios::binary) << line;
    SendMessageA(m_view, HTMLVIEW_LOADFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    UpdateWindow(m_view);
    uihost::pump();
    s_links.clear();
    POINT at{12, 8};
    ClientToScreen(m_view, &at);
    uitest::Input::click(at.x, at.y);
    return s_links.empty() ? std::string() : s_links.back();
  }

  static LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY) {
      auto *n = reinterpret_cast<NMHTMLVIEWLINK *>(lp);
      if (n->hdr.code == HTMLVIEW_LINKCLICK) {
        s_links.push_back(win32::toUtf8(n->href));
        return 1; // the window decides, as the chat window does
      }
    }
    return DefWindowProcA(h, m, wp, lp);
  }
  static std::vector<std::string> s_links;
  std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("chat-links-" + std::to_string(getpid()));
  HWND m_parent = nullptr, m_view = nullptr;

  // only this test's windows go: the program's other tests may leave theirs to their own fixtures
  void TearDown() override {
    if (::IsWindow(m_parent))
      ::DestroyWindow(m_parent);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

public:
  ChatLinksInTheView() { std::filesystem::create_directories(m_dir); }
};
std::vector<std::string> ChatLinksInTheView::s_links;

TEST_F(ChatLinksInTheView, TheOpenedTargetIsTheShownText) {
  struct Case {
    std::string received, opened;
  };
  std::vector<Case> cases = {
      {"http://a.example/?a=1&b=2 x", "http://a.example/?a=1&b=2"},
      {"http://a.example/x&amp;y", "http://a.example/x&y"}, // escaped on the wire: shows one '&'
      {"http://a.example/&lt;b&gt;&quot;q", "http://a.example/<b>\"q"},
      {"http://a.example/http://b.example", "http://a.example/http://b.example"}, // two in one word: one link
      {"www.a.example/?q=1&r=2", "http://www.a.example/?q=1&r=2"},
      {"ann&amp;bo@example.org", "mailto:ann&bo@example.org"},
      {"www.bank.example@evil.example", "mailto:www.bank.example@evil.example"}, // never http with user information
  };
  // each white space the view knows ends the word: what follows never becomes an attribute
  for (const char *white : {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\xA0", "\xC2\x85", "\xE1\x9A\x80",
                            "\xE2\x80\x83", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xAF", "\xE2\x81\x9F",
                            "\xE3\x80\x80"}) {
    cases.push_back({std::string("http://bank.example") + white + "href=http://evil.example", "http://bank.example/"});
    cases.push_back({std::string("ann@bank.example") + white + "href=http://evil.example", "mailto:ann@bank.example"});
  }
  for (const Case &c : cases) {
    const std::string href = clickedHref(c.received);
    CString target;
    EXPECT_TRUE(CfrmChatLines::linkTarget(href.c_str(), target)) << c.received << " -> " << href;
    EXPECT_EQ(c.opened, s(target)) << c.received;
  }
}

} // namespace
