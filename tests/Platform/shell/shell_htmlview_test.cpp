// The chat transcript's HTML view: the line kinds of the chat drawn as the golden shows them,
// images from the transcript's folder only, the vertical position through a reload, and link
// clicks told to the parent (and opened only for the web and mail schemes), and text selected
// with the mouse and copied.
#include "DeviceHome.h"
#include "ShellTest.h"
#include "TempDir.h"
#include "htmlview.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

struct Parent {
  std::vector<std::string> links;
  LRESULT answer = 1;
  HBRUSH brush = nullptr;
};
Parent g_parent;

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(g_parent.brush);
  if (m == WM_NOTIFY) {
    auto *n = reinterpret_cast<NMHTMLVIEWLINK *>(lp);
    if (n->hdr.code == HTMLVIEW_LINKCLICK) {
      g_parent.links.push_back(win32::toUtf8(n->href));
      return g_parent.answer;
    }
  }
  return DefWindowProc(h, m, wp, lp);
}

void writeImage(const std::filesystem::path &p, uint32_t color) {
  uihost::Image img;
  img.width = 24;
  img.height = 16;
  img.pixels.assign(size_t(24 * 16), color);
  ASSERT_TRUE(uihost::savePng(img, p.string()));
}

int countColor(const uihost::Image &img, uint32_t color) {
  int n = 0;
  for (uint32_t p : img.pixels) n += (p & 0xFFFFFF) == (color & 0xFFFFFF);
  return n;
}

// The width of text in the font of <FONT FACE=Tahoma SIZE=2>, as the GDI measures it, and the
// height of a line of it.
int tahomaWidth(const std::u16string &text, int *lineHeight = nullptr) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(10, 96, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy(std::begin(u"Tahoma"), std::end(u"Tahoma"), lf.lfFaceName);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (lineHeight) *lineHeight = tm.tmHeight;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size.cx;
}

class HtmlViewTest : public uitest::UiTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(InitHtmlViewKit(nullptr));
    g_parent = Parent();
    g_parent.brush = CreateSolidBrush(RGB(255, 255, 240));
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("HtmlViewTestParent");
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    parent = CreateWindowEx(0, TEXT("HtmlViewTestParent"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 236, 200, nullptr,
                            nullptr, nullptr, nullptr);
    view = CreateWindowEx(WS_EX_CLIENTEDGE, TEXT("QHTM_Window_Class_001"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                          0, 0, 236, 200, parent, reinterpret_cast<HMENU>(2032), nullptr, nullptr);
    ASSERT_NE(nullptr, view);
    SendMessage(view, HTMLVIEW_SETOPTION, 4, 1);
  }
  void TearDown() override {
    uitest::UiTest::TearDown();
    DeleteObject(g_parent.brush);
  }
  void show(const std::string &html) {
    std::ofstream(transcript, std::ios::binary) << html;
    tstring p = tstr(transcript.string());
    SendMessage(view, HTMLVIEW_LOADFILE, 0, reinterpret_cast<LPARAM>(p.c_str()));
    UpdateWindow(view);
    uihost::pump();
  }
  testsupport::TempDir dir;
  std::filesystem::path transcript = dir / "Transcript.html";
  HWND parent = nullptr, view = nullptr;
};

const char *kLines =
    "<FONT FACE=Tahoma SIZE=2><b>[10:15:00] </b><i>* Chat started *</i></FONT>\r\n\r\n"
    "<br><FONT FACE=Tahoma SIZE=2><b>[10:15:02] Anna</b>: Hello &amp; welcome &lt;3 &quot;all&quot;</FONT>\r\n\r\n"
    "<br><FONT FACE=Tahoma SIZE=2><b>[10:15:04] Mallory</b>: </FONT><FONT FACE=Tahoma SIZE=2 COLOR=\"#C60000\"><i><b>"
    "[Unauthenticated Source]</b> trust me</i></FONT>\r\n\r\n"
    "<br><FONT FACE=Tahoma SIZE=2><b>[10:15:06] Anna</b>: a photo</FONT><br><img src=\"my%20photo.png\">\r\n\r\n"
    "<br><FONT FACE=Tahoma SIZE=2><b>Anna</b>: see <a href=http://example.org/a>http://example.org/a</a> or "
    "<a href=\"mailto:anna@example.org\">anna@example.org</a></FONT>\r\n\r\n";

TEST_F(HtmlViewTest, TheChatsLineKindsMatchTheGolden) {
  writeImage(dir / "my photo.png", 0xFF3060C0);
  show(kLines);
  uihost::Image shot = uihost::captureWindow(view);
  EXPECT_EQ(24 * 16, countColor(shot, 0x3060C0)); // the image, whole
  uitest::expectGolden(shot, "htmlview_lines", true);
}

TEST_F(HtmlViewTest, OnlyImagesBesideTheTranscriptAreShown) {
  std::filesystem::create_directories(dir / "sub");
  writeImage(dir / "sub" / "inside.png", 0xFFFF0000);
  writeImage(dir / "here.png", 0xFF00C000);
  testsupport::TempDir elsewhere;
  writeImage(elsewhere / "outside.png", 0xFFFF0000);
  const std::string outside = (elsewhere / "outside.png").string();
  const std::string up = "../" + elsewhere.path().filename().string() + "/outside.png";
  show("<img src=\"" + outside + "\"><img src=\"" + up + "\"><img src=\"http://example.org/x.png\">"
       "<img src=\"file:" + outside + "\"><img src=\"sub/inside.png\"><img src=\"sub%2Finside.png\"><img src=\"..\">"
       "<img src=here.png>");
  uihost::Image shot = uihost::captureWindow(view);
  EXPECT_EQ(0, countColor(shot, 0xFF0000)); // nothing from elsewhere or from a folder
  EXPECT_EQ(24 * 16, countColor(shot, 0x00C000));
}

TEST_F(HtmlViewTest, TheVerticalPositionRoundTripsAndSurvivesAReload) {
  std::string html;
  for (int i = 0; i < 80; ++i) html += "<br><FONT FACE=Tahoma SIZE=2><b>Anna</b>: line " + std::to_string(i) + "</FONT>\r\n\r\n";
  show(html);
  EXPECT_EQ(0, SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &si));
  ASSERT_GT(si.nMax, int(si.nPage)); // the text is taller than the view
  SendMessage(view, HTMLVIEW_SETVPOS, 120, 0);
  EXPECT_EQ(120, SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
  GetScrollInfo(view, SB_VERT, &si);
  EXPECT_EQ(120, si.nPos);
  show(html + "<br>one more line");
  EXPECT_EQ(120, SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
  // the chat's way to the bottom: the range's maximum, which the view takes as far as it goes
  GetScrollInfo(view, SB_VERT, &si);
  SendMessage(view, HTMLVIEW_SETVPOS, WPARAM(si.nMax), 0);
  const int bottom = int(SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
  EXPECT_EQ(si.nMax - int(si.nPage) + 1, bottom);
  SendMessage(view, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(bottom - 16, SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
}

TEST_F(HtmlViewTest, ALinkClickTellsTheParentAndOnlyWebAndMailLinksOpen) {
  testsupport::DeviceHome home;
  std::filesystem::create_directories(home.path() / "bin");
  const auto out = home.path() / "opened";
  std::ofstream(home.path() / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << out.string() << "'\n";
  chmod((home.path() / "bin" / "xdg-open").c_str(), 0755);
  home.set("PATH", (home.path() / "bin").string());

  show("<FONT FACE=Tahoma SIZE=2><a href=\"http://example.org/?a=1&b=2\">a link to follow here</a></FONT>");
  RECT r;
  GetClientRect(view, &r);
  POINT at{12, 8};
  ClientToScreen(view, &at);
  uitest::Input::click(at.x, at.y);
  ASSERT_EQ((std::vector<std::string>{"http://example.org/?a=1&b=2"}), g_parent.links);
  EXPECT_FALSE(std::filesystem::exists(out)); // the parent answered for it

  // a parent that leaves it to the view: the view opens web and mail links only
  g_parent.answer = 0;
  uitest::Input::click(at.x, at.y);
  show("<FONT FACE=Tahoma SIZE=2><a href=\"file:///etc/passwd\">a link to follow here</a></FONT>");
  uitest::Input::click(at.x, at.y);
  ASSERT_EQ(3u, g_parent.links.size());
  EXPECT_FALSE(HtmlView_OpenLink(u"javascript:alert(1)"));
  EXPECT_FALSE(HtmlView_OpenLink(u"\\\\server\\share"));
  // the opener runs as a child; wait for its whole line (the file exists before it is written)
  std::string all;
  for (int i = 0; i < 600 && (all.empty() || all.back() != '\n'); ++i) {
    usleep(50000);
    std::ifstream in(out);
    all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ("http://example.org/?a=1&b=2\n", all);
}

// The pointer over a link shows the hand; beside the link, the arrow.
TEST_F(HtmlViewTest, ALinkShowsTheHandUnderThePointer) {
  show("<FONT FACE=Tahoma SIZE=2><a href=\"http://example.org/\">a link</a></FONT>");
  POINT on{12, 8}, beside{200, 150};
  ClientToScreen(view, &on);
  ClientToScreen(view, &beside);
  win32ui::injectMouse(WM_MOUSEMOVE, on);
  uihost::pump();
  EXPECT_EQ(LoadCursor(nullptr, IDC_HAND), GetCursor());
  win32ui::injectMouse(WM_MOUSEMOVE, beside);
  uihost::pump();
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor());
}

// Two lines of Tahoma; a point in line `line` (from 0) after the words before it and `chars`
// characters into the next word, in screen coordinates.
POINT pointIn(HWND view, int line, const std::vector<std::u16string> &wordsBefore, const std::u16string &chars) {
  int x = 2; // the view's margin
  for (const auto &word : wordsBefore) x += tahomaWidth(word) + tahomaWidth(u" ");
  x += tahomaWidth(chars);
  int height = 0;
  tahomaWidth(u"", &height);
  POINT at{x, 2 + line * height + height / 2};
  ClientToScreen(view, &at);
  return at;
}

void drag(POINT from, POINT to) {
  uitest::Clock::advance(1000); // no double click with an earlier press
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, to);
  win32ui::injectMouse(WM_LBUTTONUP, to);
  uihost::pump();
}

int highlighted(HWND view) {
  const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
  return countColor(uihost::captureWindow(view), uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
}

TEST_F(HtmlViewTest, TextSelectedWithTheMouseIsWhatCopyPutsOnTheClipboard) {
  const std::string lines = "<FONT FACE=Tahoma SIZE=2>first entry here</FONT>\r\n\r\n"
                            "<br><FONT FACE=Tahoma SIZE=2>second entry &amp; more</FONT>\r\n\r\n";
  show(lines);
  win32ui::setClipboardText(u"kept");
  const POINT inEntry = pointIn(view, 0, {u"first"}, u"en"), inSecond = pointIn(view, 1, {u"second"}, u"ent");

  // a click selects nothing, and nothing is copied: the clipboard keeps its text
  uitest::Clock::advance(1000);
  uitest::Input::click(inEntry.x, inEntry.y);
  EXPECT_EQ(view, GetFocus()) << "a click gives the view the keys";
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ(u"kept", win32ui::clipboardText());
  EXPECT_EQ(0, highlighted(view));

  // a drag across the line end, shown on the highlight; Ctrl+C copies it with a line end
  drag(inEntry, inSecond);
  EXPECT_EQ(nullptr, GetCapture());
  EXPECT_GT(highlighted(view), 0);
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ(u"try here\r\nsecond ent", win32ui::clipboardText());

  // the same backwards; a new line loaded keeps the selection
  drag(inSecond, inEntry);
  show(lines + "<br><FONT FACE=Tahoma SIZE=2>third</FONT>");
  SendMessage(view, WM_COPY, 0, 0);
  EXPECT_EQ(u"try here\r\nsecond ent", win32ui::clipboardText());

  // Shift+click moves the end the drag left and keeps where it began (in the second line); here
  // past the end of that line
  const POINT beyond = pointIn(view, 1, {u"second", u"entry", u"&", u"more"}, u"x");
  uitest::Clock::advance(1000);
  keybd_event(VK_SHIFT, 0, 0, 0);
  uitest::Input::click(beyond.x, beyond.y);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  uitest::Input::withKey(VK_CONTROL, VK_INSERT);
  EXPECT_EQ(u"ry & more", win32ui::clipboardText());

  // a double click takes the word
  const POINT inMore = pointIn(view, 1, {u"second", u"entry", u"&"}, u"m");
  uitest::Clock::advance(1000);
  uitest::Input::click(inMore.x, inMore.y);
  uitest::Input::click(inMore.x, inMore.y);
  SendMessage(view, WM_COPY, 0, 0);
  EXPECT_EQ(u"more", win32ui::clipboardText());

  // a reload that no longer has the selected places drops the selection
  show("<FONT FACE=Tahoma SIZE=2>short</FONT>");
  win32ui::setClipboardText(u"kept");
  SendMessage(view, WM_COPY, 0, 0);
  EXPECT_EQ(u"kept", win32ui::clipboardText());
  EXPECT_EQ(0, highlighted(view));
}

TEST_F(HtmlViewTest, ADragThatStartsOnALinkSelectsAndOpensNothing) {
  show("<FONT FACE=Tahoma SIZE=2><a href=\"http://example.org/\">linked words here</a></FONT>");
  drag(pointIn(view, 0, {}, u"li"), pointIn(view, 0, {u"linked"}, u"wo"));
  EXPECT_TRUE(g_parent.links.empty());
  SendMessage(view, WM_COPY, 0, 0);
  EXPECT_EQ(u"nked wo", win32ui::clipboardText());
}

TEST_F(HtmlViewTest, ADragPastTheBottomScrollsTheTextUnderTheMouse) {
  std::string html = "<FONT FACE=Tahoma SIZE=2>line 0</FONT>";
  for (int i = 1; i < 80; ++i) html += "<br><FONT FACE=Tahoma SIZE=2>line " + std::to_string(i) + "</FONT>";
  show(html);
  RECT client;
  GetClientRect(view, &client);
  POINT below{20, client.bottom + 10};
  ClientToScreen(view, &below);
  const POINT start = pointIn(view, 0, {}, u"");
  uitest::Clock::advance(1000);
  win32ui::injectMouse(WM_MOUSEMOVE, start);
  win32ui::injectMouse(WM_LBUTTONDOWN, start);
  uihost::pump(); // the press has taken the mouse: the moves below the window come here
  for (int i = 0; i < 3; ++i) win32ui::injectMouse(WM_MOUSEMOVE, below);
  win32ui::injectMouse(WM_LBUTTONUP, below);
  uihost::pump();
  const int position = int(SendMessage(view, HTMLVIEW_GETVPOS, 0, 0));
  EXPECT_GT(position, 0);
  SendMessage(view, WM_COPY, 0, 0);
  const std::u16string copied = win32ui::clipboardText();
  EXPECT_EQ(0u, copied.find(u"line 0\r\nline 1\r\n")) << win32::toUtf8(copied);
  // it reaches past the lines the view showed before it scrolled
  int height = 0;
  tahomaWidth(u"", &height);
  EXPECT_GT(std::count(copied.begin(), copied.end(), u'\n'), client.bottom / height) << win32::toUtf8(copied);
}

} // namespace
