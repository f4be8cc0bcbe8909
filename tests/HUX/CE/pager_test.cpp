// The notification window: its countdown and blink on the frame's timer, the kinds with their
// colours and floating copies, the text with the security warning, the picture with its scale and
// the files it refuses, and the buttons and links that reach the frame.
#include "CCEPagerWnd.h"
#include "CEDirectoryTest.h"
#include "CEHelpers.h"
#include "CEPagerTexts.h"
#include "CEResource.h"
#include "LinkBoxes.h"
#include "LinkWords.h"
#include "MeetingShown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using cetest::peerRecord;
using Lines = std::vector<std::string>;

const UINT_PTR kTimer = 0x7E57;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
CString w(const std::string &utf8) { return CString(win32::toUtf16(utf8).c_str()); }

// A .bmp file of 24-bit pixels as its header claims; with pixels false only the headers.
void writeBmp(const std::filesystem::path &path, int32_t width, int32_t height, bool pixels = true,
              const char *magic = "BM") {
  const uint32_t row = (uint32_t(std::abs(width)) * 3 + 3) & ~3u;
  const uint32_t data = pixels ? row * uint32_t(std::abs(height)) : 0;
  unsigned char h[54] = {};
  auto put = [&h](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = (unsigned char)(v >> (8 * i));
  };
  h[0] = magic[0];
  h[1] = magic[1];
  put(2, 54 + data);
  put(10, 54);
  put(14, 40);
  put(18, uint32_t(width));
  put(22, uint32_t(height));
  h[26] = 1;
  h[28] = 24;
  put(34, data);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(h), sizeof h);
  const std::string body(data, '\x60');
  out.write(body.data(), std::streamsize(body.size()));
}

class Pager : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    arrive(peerRecord(7, u"Anna"));
    messages();
  }
  void TearDown() override {
    m_pagers.clear();
    DirectoryTest::TearDown();
  }
  // A pane pager of that kind about user 7, as the frame makes and fills it.
  CCEPagerWnd &make(int kind, const CString &text = TEXT("A note"), DWORD user = 7) {
    auto pager = std::make_unique<CCEPagerWnd>(kind, 40 + DWORD(kind), user, kTimer);
    EXPECT_TRUE(pager->Create(WS_CHILD, RECT{0, 150, 234, 260}, CWnd::FromHandle(m_owner), 0));
    pager->setText(text, 3);
    pager->ShowWindow(SW_SHOW);
    uihost::pump();
    m_pagers.push_back(std::move(pager));
    return *m_pagers.back();
  }
  static void tick(CCEPagerWnd &pager, int times, UINT_PTR id = kTimer) {
    for (int i = 0; i < times; ++i) pager.onTimer(id);
    uihost::pump();
  }
  static uihost::Image area(CWnd &window, const CRect &rect) {
    RECT screen = rect;
    ::MapWindowPoints(window.m_hWnd, nullptr, reinterpret_cast<POINT *>(&screen), 2);
    return uihost::captureRect(screen);
  }
  static int pixelsOf(const uihost::Image &image, uint32_t colour) {
    return int(std::count(image.pixels.begin(), image.pixels.end(), colour));
  }
  static int heightOf(CWnd &window) {
    CRect r;
    window.GetWindowRect(&r);
    return r.Height();
  }
  // The messages of that name the owner got since the last look.
  Lines messagesNamed(const std::string &name) {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind(name + " ", 0) == 0) found.push_back(line);
    return found;
  }
  static bool pumpUntil(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      uihost::pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Link n of the text clicked, as the text control reports it: with the address it gives.
  static void clickLink(CCEPagerWnd &pager, int n) {
    const CString url = pager.textControl().textFormat().getLinkUrl(n);
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = pager.textControl().m_hWnd;
    link.hdr.idFrom = 1000;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.url = url;
    link.link = n;
    pager.SendMessage(WM_NOTIFY, 1000, LPARAM(&link));
  }
  std::string handle(const CCEPagerWnd &pager) { return std::to_string(reinterpret_cast<uintptr_t>(pager.m_hWnd)); }

  std::filesystem::path folder() {
    const auto path = home.path() / "pictures";
    std::filesystem::create_directories(path);
    return path;
  }

  std::vector<std::unique_ptr<CCEPagerWnd>> m_pagers;
};

// 30 seconds count down in half-second ticks, the shown seconds stepping every second tick; the
// time-out goes once, from the pane pager, on the 60th tick, although its floating copy counts
// along. Ticks of another timer are not the pager's.
TEST_F(Pager, ACountdownOfThirtySecondsEndsOnceOnTheSixtiethTick) {
  CCEPagerWnd &pager = make(8);
  const CPagerButton buttons[] = {{1050, TEXT(""), 1}, {1051, TEXT(""), 2}};
  pager.setButtons(buttons, 2);
  pager.setCountdown(30);
  pager.show(1);
  ASSERT_NE(nullptr, pager.floatingCopy());
  uihost::pump();
  EXPECT_EQ(30, pager.getCountdown());
  EXPECT_EQ(30, pager.floatingCopy()->getCountdown());
  const CRect countdown = pager.countdownArea();
  ASSERT_GT(countdown.Width(), 20);
  const uihost::Image thirty = area(pager, countdown);
  EXPECT_GT(pixelsOf(thirty, 0x008200), 10) << "the green seconds";

  tick(pager, 5, kTimer + 1);
  EXPECT_EQ(30, pager.getCountdown());
  tick(pager, 1);
  EXPECT_TRUE(area(pager, countdown) == thirty) << "not repainted within the second";
  tick(pager, 1);
  EXPECT_FALSE(area(pager, countdown) == thirty) << "the next second shown";
  EXPECT_EQ(29, pager.getCountdown());
  EXPECT_EQ(29, pager.floatingCopy()->getCountdown());

  tick(pager, 57);
  EXPECT_TRUE(messagesNamed("WM_PAGERTIMEOUT").empty()) << "59 ticks";
  tick(pager, 1);
  EXPECT_EQ((Lines{"WM_PAGERTIMEOUT 0 " + handle(pager)}), messagesNamed("WM_PAGERTIMEOUT"));
  EXPECT_EQ(0, pixelsOf(area(pager, countdown), 0x008200)) << "no seconds at 0";
  tick(pager, 10);
  EXPECT_TRUE(messagesNamed("WM_PAGERTIMEOUT").empty());
}

// The icon blinks, one look a tick, only while flashing; stopping shows it again.
TEST_F(Pager, TheIconBlinksOnlyWhileFlashing) {
  CCEPagerWnd &pager = make(10);
  const CRect icon(4, 3, 20, 19);
  const uihost::Image shown = area(pager, icon);
  tick(pager, 3);
  EXPECT_EQ(1, pager.isIconVisible());
  EXPECT_TRUE(area(pager, icon) == shown);
  pager.setFlashing(1);
  tick(pager, 1);
  EXPECT_EQ(0, pager.isIconVisible());
  EXPECT_FALSE(area(pager, icon) == shown);
  tick(pager, 1, kTimer + 1);
  EXPECT_EQ(0, pager.isIconVisible());
  tick(pager, 1);
  EXPECT_TRUE(area(pager, icon) == shown);
  tick(pager, 1);
  pager.setFlashing(0);
  uihost::pump();
  EXPECT_EQ(1, pager.isIconVisible());
  EXPECT_TRUE(area(pager, icon) == shown);
}

// Each kind's colour, and whether showing it opens a floating copy: a top-most pop-up at the
// screen's top left, 15 pixels narrower than the screen and at most three quarters of its height.
TEST_F(Pager, KindsTheirColoursAndFloatingCopies) {
  const struct {
    int kind;
    uint32_t colour;
    bool floats;
  } cases[] = {{0, 0xEFF40B, true},   {1, 0xC0C0C0, true},   {4, 0xC0C0C0, false}, {7, 0xC0C0C0, false},
               {8, 0x94ADEF, true},   {9, 0xC0C0C0, false},  {10, 0x86F807, true}, {11, 0xC0C0C0, false},
               {13, 0xC0C0C0, false}, {14, 0xC0C0C0, false}, {15, 0xC0C0C0, false}, {16, 0xC0C0C0, true},
               {18, 0xBADCDC, true},  {19, 0xEFF40B, true},  {21, 0xC0C0C0, true}};
  for (const auto &c : cases) {
    CCEPagerWnd &pager = make(c.kind);
    const uihost::Image shown = uihost::captureWindow(pager.m_hWnd);
    EXPECT_EQ(c.colour, shown.at(shown.width - 6, shown.height - 4)) << c.kind;
    pager.show(1);
    uihost::pump();
    EXPECT_EQ(c.floats, pager.floatingCopy() != nullptr) << c.kind;
    if (CCEPagerWnd *copy = pager.floatingCopy()) {
      CRect r;
      copy->GetWindowRect(&r);
      EXPECT_EQ(CRect(0, 0, 240 - 15, r.bottom), r) << c.kind;
      EXPECT_LE(r.bottom, 240) << c.kind;
      EXPECT_NE(0u, DWORD(copy->GetExStyle()) & WS_EX_TOPMOST) << c.kind;
      EXPECT_TRUE(copy->IsWindowVisible()) << c.kind;
      const uihost::Image floating = uihost::captureWindow(copy->m_hWnd);
      EXPECT_EQ(c.colour, floating.at(floating.width - 6, floating.height - 4)) << c.kind;
      copy->show(0); // a floating copy ignores it
      EXPECT_EQ(copy, pager.floatingCopy());
      pager.show(0);
      EXPECT_EQ(nullptr, pager.floatingCopy()) << c.kind;
    }
    pager.DestroyWindow();
  }
}

// A flashing pager asks the frame's window for attention once, however often it is told.
TEST_F(Pager, FlashingAsksTheOwnerForAttentionOncePerPager) {
  CCEPagerWnd &first = make(10);
  EXPECT_FALSE(win32ui::flashing(m_owner));
  first.setFlashing(1);
  EXPECT_TRUE(win32ui::flashing(m_owner));
  FLASHWINFO stop{sizeof stop, m_owner, FLASHW_STOP, 0, 0};
  ::FlashWindowEx(&stop);
  first.setFlashing(0);
  first.setFlashing(1);
  EXPECT_FALSE(win32ui::flashing(m_owner)) << "asked again by the same pager";
  make(8).setFlashing(1);
  EXPECT_TRUE(win32ui::flashing(m_owner));
  ::FlashWindowEx(&stop);
}

// The slot of the warning: "%s" once and "%%" are read; every other '%' stays as it is.
TEST_F(Pager, TheWarningSlotReadsOnlyItsOwnMarks) {
  const struct {
    const char *text, *argument, *filled;
  } cases[] = {{"a%sb", "X", "aXb"},       {"100%%%s", "", "100%"},      {"%s and %s", "X", "X and %s"},
               {"%n%d%x%", "X", "%n%d%x%"}, {"%%s%s", "X", "%sX"},         {"end%", "X", "end%"},
               {"no slot", "X", "no slot"}, {"%s", "%s%n", "%s%n"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.filled, u8(CCEPagerWnd::fillWarningSlot(w(c.text), w(c.argument)))) << c.text;
}

TEST_F(Pager, MarkupTextShowsAsItStandsAndMarksLinks) {
  EXPECT_EQ("a^^b www.x.org", u8(CCEPagerWnd::makeMarkupText(TEXT("a^b www.x.org"), 0)));
  EXPECT_EQ("a^^b ^hwww.x.org^h", u8(CCEPagerWnd::makeMarkupText(TEXT("a^b www.x.org"), 1)));
}

// A meeting request's pager shows every label whatever the subject holds: letters of two, three
// and four bytes, a long word cut between characters, pairs outside the basic plane.
TEST_F(Pager, AMeetingRequestWithNonAsciiLettersKeepsItsLabels) {
  for (const meetingshown::Meeting &meeting : meetingshown::kMeetings) {
    NEB_PDS_TMeetingRequest request{};
    const std::u16string subject = win32::toUtf16(meeting.subject), location = win32::toUtf16(meeting.location);
    std::copy(subject.begin(), subject.end(), request.wszSubject);
    std::copy(location.begin(), location.end(), request.wszLocation);
    request.stStarts = SYSTEMTIME{2027, 3, 1, 15, 9, 0, 0, 0};
    request.stEnds = SYSTEMTIME{2027, 3, 1, 15, 10, 0, 0, 0};
    CCEPagerWnd &pager = make(19, MeetingRequestText(TEXT("Bob"), FormatMeetingRequest(request)));
    pager.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); // whole on the screen
    uihost::pump();
    meetingshown::expectLabelsShown(pager.textControl(), meeting);
    m_pagers.clear();
    uihost::pump();
  }
}

// The same text again changes nothing; a changed one is laid out and told to the frame.
TEST_F(Pager, TheSameTextAgainNeitherLaysOutNorTellsTheFrame) {
  CCEPagerWnd &pager = make(10, TEXT("Hello%s"));
  messages();
  const int layouts = pager.layoutCount();
  pager.setText(TEXT("Hello%s"), 3);
  pager.setText(TEXT("Hello"), 3); // the same shown text
  uihost::pump();
  EXPECT_EQ(layouts, pager.layoutCount());
  EXPECT_TRUE(messagesNamed("WM_PAGER_SIZECHANGE").empty());
  pager.setText(TEXT("Hello\nagain"), 3);
  EXPECT_GT(pager.layoutCount(), layouts);
  EXPECT_EQ((Lines{"WM_PAGER_SIZECHANGE 0 " + std::to_string(reinterpret_cast<uintptr_t>(pager.m_hWnd))}),
            messagesNamed("WM_PAGER_SIZECHANGE"));
}

// The warning line follows the user's security level: none when secure, the two texts for levels
// 1 and 2, added when the user changes while the pager is open. A peer's name shows as it stands.
TEST_F(Pager, TheSecurityWarningFollowsTheUser) {
  setSecurity(true);
  auto user = peerRecord(7, u"%n%s%d ^b");
  arrive(user);
  CCEPagerWnd &pager = make(10, TEXT("^bSticky Note from ^B%%n%%s%%d ^^b^B^b%s"));
  EXPECT_EQ("^bSticky Note from ^B%n%s%d ^^b^B^b", u8(pager.getDisplayText()));
  const int before = heightOf(pager);

  user.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  arrive(user);
  messages();
  pager.SendMessage(WM_USER_INFOCHANGE, 7, 0x1000);
  EXPECT_EQ("^bSticky Note from ^B%n%s%d ^^b^B^b\n^!%n%s%d ^^b is an unauthenticated user.^!",
            u8(pager.getDisplayText()));
  EXPECT_GT(heightOf(pager), before);
  EXPECT_EQ(1u, messagesNamed("WM_PAGER_SIZECHANGE").size());

  user.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE;
  arrive(user);
  pager.SendMessage(WM_USER_INFOCHANGE, 8, 0x1000); // another user's change
  pager.SendMessage(WM_USER_INFOCHANGE, 7, 0x0001); // another change of this user
  EXPECT_NE(std::string::npos, u8(pager.getDisplayText()).find("unauthenticated"));
  pager.SendMessage(WM_USER_INFOCHANGE, 7, 0x1000);
  EXPECT_EQ("^bSticky Note from ^B%n%s%d ^^b^B^b\n^!%n%s%d ^^b is not a secure user.^!", u8(pager.getDisplayText()));

  setSecurity(false);
  pager.SendMessage(WM_USER_INFOCHANGE, 7, 0x1000);
  EXPECT_EQ("^bSticky Note from ^B%n%s%d ^^b^B^b", u8(pager.getDisplayText()));
}

// A text taller than the maximum shows whole lines and scrolls; nothing of it is cut.
TEST_F(Pager, ALongTextShowsWholeLinesAndScrolls) {
  CString text;
  for (int line = 0; line < 40; ++line) text += TEXT("A line of the note\n");
  text += TEXT("the end");
  CCEPagerWnd &pager = make(10, text);
  const CPagerButton close{1018, TEXT("Close"), 0};
  pager.setButtons(&close, 1);
  EXPECT_EQ(-1, pager.setMaxHeight(120));
  EXPECT_LE(heightOf(pager), 120);
  const int lineHeight = pager.textControl().getLineHeight();
  CRect textRect;
  pager.textControl().GetClientRect(&textRect);
  ASSERT_GT(lineHeight, 0);
  EXPECT_EQ(0, textRect.Height() % lineHeight);
  EXPECT_GE(textRect.Height(), lineHeight);
  EXPECT_EQ(u8(text), u8(pager.getDisplayText()));
  pager.textControl().SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_GT(pager.textControl().getScrollPos(), 40 * lineHeight - 120);
  // the button stays inside the pager
  CRect button, box;
  pager.button(1018)->GetWindowRect(&button);
  pager.GetWindowRect(&box);
  EXPECT_LE(button.bottom, box.bottom);
}

// Laying a pager out measures its text at a height with room for all of it; the text view is
// painted only at its place, never at that height (a picture of thousands of rows, whose pixels
// the process kept after it was freed).
TEST_F(Pager, TheTextIsPaintedOnlyAtItsPlace) {
  auto pager = std::make_unique<CCEPagerWnd>(0, 40, 7, kTimer);
  ASSERT_TRUE(pager->Create(WS_CHILD, RECT{0, 150, 234, 260}, CWnd::FromHandle(m_owner), 0));
  const HWND text = pager->textControl().m_hWnd;
  std::vector<int> paintedHeights;
  win32ui::setMessageObserver([&](HWND window, UINT message, WPARAM, LPARAM) {
    RECT client{};
    if (window == text && message == WM_PAINT && ::GetClientRect(text, &client))
      paintedHeights.push_back(int(client.bottom - client.top));
  });
  pager->ShowWindow(SW_SHOW);
  pager->setText(TEXT("Anna offers you\n^Bminutes.doc^B\nAccept it?"), 3);
  const CPagerButton buttons[] = {{1050, TEXT("Accept"), 5}, {1051, TEXT("Decline"), 6}};
  pager->setButtons(buttons, 2);
  pager->setMaxHeight(95);
  pager->setText(TEXT("Anna offers you\n^Bminutes.doc^B and ^Bagenda.doc^B\nAccept them?"), 3);
  uihost::pump();
  win32ui::setMessageObserver(nullptr);
  ASSERT_FALSE(paintedHeights.empty()) << "the text was never painted";
  for (int height : paintedHeights) EXPECT_LE(height, heightOf(*pager));
  m_pagers.push_back(std::move(pager));
}

// The picture's scale is the smallest that fits it in 165 x 65 with its frame; a file that is
// missing, not a bitmap, claims no size, a negative width or too many pixels, or is cut short
// leaves the note without picture, its text shown.
TEST_F(Pager, PicturesTheirScaleAndTheFilesRefused) {
  const struct {
    const char *name;
    int width, height;
    bool pixels;
    const char *magic;
    int scale;
    bool shown;
  } cases[] = {{"wide.bmp", 600, 100, true, "BM", 4, true},
               {"small.bmp", 100, 50, true, "BM", 1, true},
               {"upsidedown.bmp", 100, -50, true, "BM", 1, true},
               {"negative.bmp", -600, 100, true, "BM", 0, false},
               {"empty.bmp", 100, 0, true, "BM", 0, false},
               {"huge.bmp", 100000, 100000, false, "BM", 0, false},
               {"short.bmp", 600, 100, false, "BM", 0, false},
               {"other.bmp", 100, 50, true, "PN", 0, false},
               {"missing.bmp", 0, 0, false, nullptr, 0, false}};
  for (const auto &c : cases) {
    const std::filesystem::path path = folder() / c.name;
    if (c.magic != nullptr) writeBmp(path, c.width, c.height, c.pixels, c.magic);
    CCEPagerWnd &pager = make(10, TEXT("A note with a picture"));
    const int textOnly = heightOf(pager);
    pager.setImage(w(path.string()));
    NEB_CImagePreview &picture = pager.picture();
    if (c.shown) {
      EXPECT_EQ(c.scale, pager.pictureScale()) << c.name;
      const SIZE expected = picture.calcScaledSize(SIZE{c.width, std::abs(c.height)}, c.scale, TRUE);
      EXPECT_EQ(CSize(expected), pager.pictureSize()) << c.name;
      EXPECT_TRUE(pumpUntil([&] { return picture.hasImage(); })) << c.name;
      EXPECT_TRUE(picture.IsWindowVisible()) << c.name;
      EXPECT_EQ(textOnly + expected.cy, heightOf(pager)) << c.name;
    } else {
      // a file whose header passes fails at loading: wait for the loader's answer
      EXPECT_TRUE(pumpUntil([&] { return picture.threadCount() == 0; })) << c.name;
      EXPECT_EQ(CSize(0, 0), pager.pictureSize()) << c.name;
      EXPECT_FALSE(picture.IsWindowVisible()) << c.name;
      EXPECT_EQ(textOnly, heightOf(pager)) << c.name;
      EXPECT_EQ("A note with a picture", u8(pager.getDisplayText())) << c.name;
    }
    pager.DestroyWindow();
  }
}

// Links of the text and taps on the picture go to the frame: the picture's link and the picture
// as the picture's file: address, any other link as the address its text stands for. The floating copy's links, picture
// and buttons go through its master; disabling a button disables it in both.
TEST_F(Pager, LinksPictureAndButtonsReachTheFrameThroughTheMaster) {
  const std::filesystem::path path = folder() / "a picture.bmp";
  writeBmp(path, 100, 50);
  CCEPagerWnd &pager = make(10, TEXT("Look ^hhttp://www.example.org^h ^h[Click to view Image]^h"));
  pager.setImage(w(path.string()));
  const CPagerButton buttons[] = {{1057, TEXT("Reply"), 1}, {1058, TEXT("Chat"), 2}};
  pager.setButtons(buttons, 2);
  pager.show(1);
  CCEPagerWnd *copy = pager.floatingCopy();
  ASSERT_NE(nullptr, copy);
  ASSERT_TRUE(pumpUntil([&] { return pager.picture().hasImage() && copy->picture().hasImage(); }));
  messages();
  const std::string fileUrl = "WM_GO_TO_HYPERLINK " + u8(MakeFileUrl(w(path.string())));

  clickLink(pager, 1);
  clickLink(pager, 0);
  clickLink(*copy, 1);
  clickLink(*copy, 0);
  const std::string web = "WM_GO_TO_HYPERLINK http://www.example.org/";
  EXPECT_EQ((Lines{fileUrl, web, fileUrl, web}), messagesNamed("WM_GO_TO_HYPERLINK"));

  // taps on the pictures and the copy's buttons, where the screen shows them
  for (CCEPagerWnd *window : {&pager, copy}) {
    CRect r;
    window->picture().GetWindowRect(&r);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
  }
  EXPECT_EQ((Lines{fileUrl, fileUrl}), messagesNamed("WM_GO_TO_HYPERLINK"));
  CRect reply;
  copy->button(1057)->GetWindowRect(&reply);
  uitest::Input::click(reply.CenterPoint().x, reply.CenterPoint().y);
  EXPECT_EQ((Lines{"WM_PAGERCOMMAND 1057 " + handle(pager)}), messagesNamed("WM_PAGERCOMMAND"));

  pager.enableButton(1057, FALSE);
  EXPECT_FALSE(pager.button(1057)->IsWindowEnabled());
  EXPECT_FALSE(copy->button(1057)->IsWindowEnabled());
  EXPECT_TRUE(copy->button(1058)->IsWindowEnabled());
  EXPECT_FALSE(pager.isButtonEnabled(1057));
  uitest::Input::click(reply.CenterPoint().x, reply.CenterPoint().y);
  EXPECT_TRUE(messagesNamed("WM_PAGERCOMMAND").empty());
}

} // namespace

namespace {

// The pagers as the user sees them on the 240 x 320 screen: a sticky note with its picture, a
// chat invitation counting down, a file offer with three buttons, and a floating copy at the
// top of the screen over its pane pager.
// The link words every place shows alike, each in a note as the frame marks it up: a link that
// shows the whole word opens what the table says or says in a box why it opens nothing, whatever
// address the text control reports, and no link opens a host after user information. A word with
// punctuation around it is a link without that punctuation.
TEST_F(Pager, ANotesLinksOpenByTheRuleOfEveryPeersText) {
  // Clicks every link of the note; what the click on the one that shows `shown` did.
  auto clickLinks = [&](const std::string &note, const std::string &shown, bool &found) {
    CCEPagerWnd &pager = make(10, CCEPagerWnd::makeMarkupText(w(note), 1));
    const NEB_CTextFormat &format = pager.textControl().textFormat();
    messages();
    linkwords::Clicked result;
    found = false;
    for (int n = 0; !format.getLinkText(n).IsEmpty(); ++n) {
      linkwords::Clicked clicked;
      clicked.boxes = linkboxes::boxesOf([&] { clickLink(pager, n); });
      for (const std::string &line : messagesNamed("WM_GO_TO_HYPERLINK")) clicked.opened.push_back(line.substr(19));
      if (u8(format.getLinkText(n)) == shown) {
        found = true;
        result = clicked;
      }
      for (const std::string &address : clicked.opened)
        EXPECT_FALSE(linkwords::opensHostAfterUserInformation(address)) << address;
    }
    m_pagers.clear();
    return result;
  };
  for (const linkwords::LinkWord &c : linkwords::kLinkWords) {
    SCOPED_TRACE(c.word);
    bool whole = false;
    const linkwords::Clicked clicked = clickLinks(std::string("see ") + c.word + " now", c.word, whole);
    EXPECT_EQ(linkwords::startsAsPagerLink(c.word), whole) << "one link for the word";
    if (whole) {
      EXPECT_EQ("", linkwords::mismatch(c, clicked));
    }
  }
  for (const linkwords::PunctuatedWord &c : linkwords::kPunctuatedWords) {
    SCOPED_TRACE(c.text);
    bool found = false;
    const linkwords::Clicked clicked = clickLinks(std::string("see ") + c.text + " now", c.marked, found);
    EXPECT_TRUE(found);
    EXPECT_EQ("", linkwords::mismatch(*linkwords::outcomeOf(c.marked), clicked));
  }
}

TEST_F(Pager, Goldens) {
  const std::filesystem::path path = folder() / "note.bmp";
  writeBmp(path, 300, 120);
  SipShowIM(SIPF_OFF);
  // The owner, standing for the frame, paints its background for these pictures, so that each
  // shows its own pager alone (the class is put back for the other tests).
  const ULONG_PTR ownBackground = ::SetClassLongPtr(m_owner, GCLP_HBRBACKGROUND, LONG_PTR(COLOR_WINDOW + 1));
  struct PutBack {
    HWND owner;
    ULONG_PTR brush;
    ~PutBack() { ::SetClassLongPtr(owner, GCLP_HBRBACKGROUND, LONG_PTR(brush)); }
  } putBack{m_owner, ownBackground};
  ::RedrawWindow(m_owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  {
    CCEPagerWnd &note = make(10, TEXT("^bSticky Note from ^BAnna^B:^b\n^B12:30  Lunch?^B ^h[Click to view Image]^h"));
    note.setImage(w(path.string()));
    const CPagerButton replies[] = {{1057, TEXT(""), 12}, {1058, TEXT(""), 4}};
    note.setButtons(replies, 2);
    ASSERT_TRUE(pumpUntil([&] { return note.picture().hasImage(); }));
    uihost::pump();
    uitest::expectGolden(uihost::captureScreen(), "pager_note_picture", true);
    note.DestroyWindow();
  }
  uihost::pump();
  {
    CCEPagerWnd &chat = make(8, TEXT("Re: ^BLunch^B\n^b^BAnna^B^b invites you to chat. Do you accept?%s"));
    const CPagerButton answers[] = {{1050, TEXT(""), 1}, {1051, TEXT(""), 2}};
    chat.setButtons(answers, 2);
    chat.setCountdown(30);
    uihost::pump();
    uitest::expectGolden(uihost::captureScreen(), "pager_chat_countdown", true);
    chat.DestroyWindow();
  }
  uihost::pump();
  {
    CCEPagerWnd &offer = make(0, TEXT("^b^BAnna^B^b has requested to send you the following item: ^Breport.txt^B.  Do you accept?"));
    const CPagerButton answers[] = {{1052, TEXT("Accept"), -1}, {1053, TEXT("Decline"), -1}, {1054, TEXT("Save As"), -1}};
    offer.setButtons(answers, 3);
    uihost::pump();
    uitest::expectGolden(uihost::captureScreen(), "pager_offer_buttons", true);
    offer.DestroyWindow();
  }
  uihost::pump();
  {
    CCEPagerWnd &request = make(18, TEXT("^b^BAnna^B^b wishes to authenticate with you.  Do you accept?"));
    const CPagerButton answers[] = {{1050, TEXT(""), 1}, {1051, TEXT(""), 2}};
    request.setButtons(answers, 2);
    request.show(1);
    uihost::pump();
    uitest::expectGolden(uihost::captureScreen(), "pager_floating_copy", true);
    request.DestroyWindow();
  }
}

} // namespace
