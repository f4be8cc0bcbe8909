// The notification window base as the manager shows it: countdown and flashing on the layer's
// clock, undocking by a drag and docking again by the header's button, pictures, the warning
// banner, sizes a peer can force, and pictures of the windows.
#include "PagerFixture.h"

#include "FakeGui.h"

#include <algorithm>

namespace {

using namespace pagertest;

// Checks the behaviour shared by the pager windows: timers, docking, stacking, pictures and the
// warning banner. Pagers are mostly made through the manager, which stacks them upward from the
// lower right corner, and the tests then read window rectangles, colours and texts after a pump.
// Mouse input goes through the real message path, so dragging and clicking depend on where the
// windows actually lie. Moves and resizes are recorded where the number or order of steps matters
// and not just the end position.
class PagerWindow : public PagerFixture {};

TEST_F(PagerWindow, ACountdownOfThreeShowsEachSecondAndRunsTheTimeOutOnce) {
  CfrmPager *chat = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 3);
  ASSERT_NE(nullptr, chat);
  pump();
  EXPECT_EQ("Timeout:3", text(chat->getCountdownText()));
  EXPECT_TRUE(chat->isActive());
  advance(1000);
  EXPECT_EQ("Timeout:2", text(chat->getCountdownText()));
  advance(1000);
  EXPECT_EQ("Timeout:1", text(chat->getCountdownText()));
  EXPECT_EQ(0, callsStarting("respondToChatInvitation"));
  advance(1000);
  EXPECT_EQ("", text(chat->getCountdownText()));
  EXPECT_FALSE(chat->isActive());
  // The call names invitation 5 and answer 2, the one for a time-out. callsStarting matches the
  // beginning of the call, so the shorter text used around it counts any answer.
  EXPECT_EQ(1, callsStarting("respondToChatInvitation 5 2"));
  advance(5000);
  EXPECT_EQ(1, callsStarting("respondToChatInvitation")) << "the time-out runs once";
}

TEST_F(PagerWindow, StoppingTheCountdownEmptiesItsLineAndKeepsTheCount) {
  CfrmPager *chat = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 10);
  advance(2000);
  chat->stopCountdown();
  EXPECT_EQ("", text(chat->getCountdownText()));
  // Ten less the two seconds that passed. The value is frozen rather than cleared, and twenty more
  // seconds neither change it nor send an answer.
  EXPECT_EQ(8, chat->getCountdown());
  advance(20000);
  EXPECT_EQ(8, chat->getCountdown());
  EXPECT_EQ(0, callsStarting("respondToChatInvitation"));
}

TEST_F(PagerWindow, FlashingShowsThreeCaptionColouredPhasesAndEndsInTheNormalColours) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 30);
  const COLORREF normal = pager->headerBackColor(), caption = ::GetSysColor(COLOR_ACTIVECAPTION);
  // If the scheme's normal colour equalled the caption colour, the phases below could not be told
  // apart, so the test stops here.
  ASSERT_NE(normal, caption);
  pager->startFlashing();
  // The first sample is taken before the clock moves: flashing colours the header at once and does
  // not wait for the first tick.
  std::vector<int> phases{pager->headerBackColor() == caption ? 1 : 0};
  for (int tick = 0; tick < 7; ++tick) {
    uitest::Clock::advance(250);
    pump();
    phases.push_back(pager->headerBackColor() == caption ? 1 : 0);
  }
  // Eight samples, one at the start and seven at 250 ms steps. The caption colour shows at 0, 500
  // and 1000 ms; from 1250 ms on the header stays normal.
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 1, 0, 0, 0}), phases);
  EXPECT_EQ(0, pager->getFlashCount());
  EXPECT_EQ(normal, pager->headerBackColor());
}

// The pager is dragged by its header as the user does it: press, move, release. The input is
// queued before the move begins, so every point lies on the header, where it is delivered.
void drag(CfrmPager *pager, int dx, int dy) {
  RECT r{};
  pager->header().GetWindowRect(&r);
  // The point lies 100 pixels in and 6 down, on the header's caption and away from its right end.
  // The rectangle is read anew for each drag, so the previous one has to be pumped first.
  const POINT from{r.left + 100, r.top + 6}, to{from.x + dx, from.y + dy};
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{from.x + dx / 2, from.y + dy / 2});
  win32ui::injectMouse(WM_MOUSEMOVE, to);
  win32ui::injectMouse(WM_LBUTTONUP, to);
}

TEST_F(PagerWindow, ADragUndocksThePagerAndTheSnapButtonDocksItAgain) {
  CfrmPager *lower = m_pagers->showInstantMessage(kBob, "Bob", "first", "", "");
  CfrmPager *upper = m_pagers->showInstantMessage(kBob, "Bob", "second", "", "");
  pump();
  const RECT before = rectOf(upper);
  // Docked pagers keep 10 pixels from the right edge of the 1024-pixel screen, and neighbours in
  // the stack are 3 pixels apart.
  EXPECT_EQ(1014, before.right);
  EXPECT_EQ(rectOf(lower).top - 3, before.bottom) << "stacked above the first";
  EXPECT_FALSE(upper->hasSnapButton());

  drag(upper, -40, 5);
  pump();
  EXPECT_EQ(0, upper->isDocked());
  EXPECT_EQ(5, upper->getPositionFlags());
  EXPECT_TRUE(upper->hasSnapButton());
  // The window follows the pointer exactly: 40 to the left and 5 down, without snapping back to
  // its place in the stack.
  EXPECT_EQ(before.left - 40, rectOf(upper).left);
  EXPECT_EQ(before.top + 5, rectOf(upper).top);
  // further, clear of the stack
  for (int step = 0; step < 6; ++step) {
    drag(upper, -40, 0);
    pump();
  }
  const RECT moved = rectOf(upper);
  // The first drag moved it 40 pixels and the six in the loop 240, together 280.
  EXPECT_EQ(before.left - 280, moved.left);

  // restacks and a new pager leave it where the user put it
  m_pagers->stackPagers();
  CfrmPager *third = m_pagers->showInstantMessage(kBob, "Bob", "third", "", "");
  pump();
  EXPECT_EQ(moved.left, rectOf(upper).left);
  EXPECT_EQ(moved.top, rectOf(upper).top);
  EXPECT_EQ(rectOf(lower).top - 3, rectOf(third).bottom) << "the undocked pager leaves no gap";

  // the header's snap button, clicked
  RECT snap{};
  // The rectangle comes in the header's own coordinates, while the click needs screen coordinates.
  // Mapping two points converts both corners at once.
  ASSERT_TRUE(upper->header().getButtonRect(0, &snap));
  ::MapWindowPoints(upper->header().GetSafeHwnd(), nullptr, reinterpret_cast<POINT *>(&snap), 2);
  uitest::Input::click((snap.left + snap.right) / 2, (snap.top + snap.bottom) / 2, false);
  pump();
  EXPECT_EQ(1, upper->isDocked());
  EXPECT_FALSE(upper->hasSnapButton());
  EXPECT_EQ(1014, rectOf(upper).right);
  // The place is decided by the queue and not by the time of docking: the pager returns to second
  // place and the third, which had taken it, moves up.
  EXPECT_EQ(rectOf(lower).top - 3, rectOf(upper).bottom) << "back in the stack, in the queue's order";
  EXPECT_EQ(rectOf(upper).top - 3, rectOf(third).bottom);
}

TEST_F(PagerWindow, ADockedPagerThatGrowsRestacksTheOthers) {
  CfrmPager *lower = m_pagers->showInstantMessage(kBob, "Bob", "short", "", "");
  CfrmPager *upper = m_pagers->showInstantMessage(kBob, "Bob", "short too", "", "");
  pump();
  const int height = rectOf(lower).bottom - rectOf(lower).top;
  uitest::Recorder recorder;
  recorder.watch(upper->GetSafeHwnd());
  // The upper pager's moves are watched while the lower one grows. Its WM_MOVE carries the new
  // position, so equal values in all entries mean it did not pass through a place in between.
  recorder.only({WM_MOVE});
  recorder.start();
  lower->setMessageText("one\ntwo\nthree\nfour\nfive", -1, TRUE);
  recorder.stop();
  EXPECT_GT(rectOf(lower).bottom - rectOf(lower).top, height);
  // That is 758, 10 pixels above the bottom of the 768-pixel screen. The growing pager extends
  // upward and pushes the others along.
  EXPECT_EQ(728 + 30, rectOf(lower).bottom) << "the stack's base stays";
  EXPECT_EQ(rectOf(lower).top - 3, rectOf(upper).bottom);
  EXPECT_FALSE(recorder.entries().empty());
  for (const auto &entry : recorder.entries())
    EXPECT_EQ(recorder.entries().back().lp, entry.lp) << "straight to its place";
}

TEST_F(PagerWindow, PicturesAreScaledToFitAndOnlyBitmapsAreShown) {
  struct Case {
    const char *name;
    int width, height;
    int divisor;
    bool shown;
  };
  // A height below zero marks a bitmap stored from the top row down and is valid; a width below
  // zero is not. The divisor is the smallest that fits: 400 / 2 = 200 is too wide, 400 / 3 gives
  // 134. Refused pictures carry a 0 that is not compared.
  const Case cases[] = {
      {"wide.bmp", 400, 100, 3, true},   {"fits.bmp", 150, 150, 1, true},   {"topdown.bmp", 150, -300, 2, true},
      {"negative.bmp", -40, 40, 0, false}, {"huge.bmp", 10000, -7000, 0, false},
  };
  for (const Case &c : cases) {
    CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", c.name, "", writeBitmap(path(c.name), c.width, c.height, false).c_str());
    ASSERT_NE(nullptr, pager);
    pump();
    const SIZE size = pager->getPictureSize();
    EXPECT_EQ(c.shown, size.cx > 0) << c.name;
    EXPECT_EQ(c.shown, pager->pictureControl().IsWindowVisible() != FALSE) << c.name;
    if (!c.shown)
      continue;
    EXPECT_EQ(c.divisor, pager->getDivisor()) << c.name;
    EXPECT_LE(size.cx, 155) << c.name;
    EXPECT_LE(size.cy, 155) << c.name;
    // The division rounds up. For wide.bmp it is (400 + 2) / 3 = 134, with the frame 136; for
    // topdown.bmp (150 + 1) / 2 = 75, with the frame 77.
    EXPECT_EQ((c.width + c.divisor - 1) / c.divisor + 2, size.cx) << c.name << ": the frame adds 2";
  }
  // not a bitmap, or cut short
  std::ofstream(path("p.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n0000IHDR";
  // The text ends at its first zero byte, so the file holds three bytes, far short of a bitmap's
  // headers. The temporary stream is closed at the end of the statement, before a pager opens the
  // file.
  std::ofstream(path("cut.bmp"), std::ios::binary) << "BM\x10\x00\x00";
  for (const char *name : {"p.png", "cut.bmp", "missing.bmp"}) {
    CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", name, "", path(name).c_str());
    EXPECT_EQ(0, pager->getPictureSize().cx) << name;
    EXPECT_FALSE(pager->pictureControl().IsWindowVisible()) << name;
  }
}

TEST_F(PagerWindow, TheShownPictureKeepsItsPlaceAndAClickOpensTheImageFile) {
  const std::string thumb = writeBitmap(path("thumb.bmp"), 60, 40), image = writeBitmap(path("image.bmp"), 400, 100);
  CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", "see", image.c_str(), thumb.c_str());
  pump();
  // Two paths are kept: the thumbnail is what the window draws, the full image is what a click
  // opens. The thumbnail's 60 pixels and the frame give 62.
  EXPECT_EQ(thumb, text(pager->getPicturePath()));
  EXPECT_EQ(image, text(pager->getPictureFile()));
  EXPECT_EQ(62, pager->getPictureSize().cx) << "the thumbnail is shown, at divisor 1";
  RECT r{};
  pager->pictureControl().GetWindowRect(&r);
  uitest::Input::click((r.left + r.right) / 2, (r.top + r.bottom) / 2, false);
  pump();
  EXPECT_EQ((std::vector<std::string>{image}), takeShellOpens()) << "the image itself, as one text";

  // A file that is not named as a bitmap is shown but never handed to the shell.
  const std::string odd = writeBitmap(path("note.exe"), 30, 30);
  CfrmPager *other = m_pagers->showInstantMessage(kBob, "Bob", "odd", "", odd.c_str());
  pump();
  EXPECT_GT(other->getPictureSize().cx, 0);
  other->clickPicture();
  EXPECT_TRUE(takeShellOpens().empty());
  // Without a picture shown, nothing.
  CfrmPager *none = m_pagers->showInstantMessage(kBob, "Bob", "plain", "", "");
  none->clickPicture();
  EXPECT_TRUE(takeShellOpens().empty());
  EXPECT_FALSE(none->pictureControl().IsWindowVisible()) << "a note without a picture shows no picture area";
}

TEST_F(PagerWindow, TheBannerWarnsOfInsecureAndUnauthenticatedSendersLiterally) {
  CfrmPager *bob = m_pagers->showInstantMessage(kBob, "Bob", "hi", "", "");
  CfrmPager *carl = m_pagers->showInstantMessage(kCarl, "Carl", "hi", "", "");
  CfrmPager *dora = m_pagers->showInstantMessage(kDora, "A&B", "hi", "", "");
  CfrmPager *error = m_pagers->showError("Caption", "Text");
  pump();
  EXPECT_EQ("", text(bob->getBannerText()));
  EXPECT_EQ("Carl is not a secure user.", text(carl->getBannerText()));
  EXPECT_EQ("A&B is an unauthenticated user.", text(dora->getBannerText()));
  CString shown;
  // The control's own text is read as well as the stored one, since an ampersand could be lost on
  // the way into the window.
  dora->GetDlgItem(CfrmPager::IDC_BANNER)->GetWindowText(shown);
  EXPECT_EQ("A&B is an unauthenticated user.", text(shown)) << "the '&' shows, no mnemonic";
  EXPECT_TRUE(dora->layout().bannerShown);
  EXPECT_FALSE(bob->layout().bannerShown);
  EXPECT_EQ("", text(error->getBannerText())) << "user -2";

  // Made without the manager in order to have user -1, so the test creates, destroys and deletes
  // it itself. User -1 is nobody, and an update for that number must not bring up a banner.
  auto *anonymous = new CfrmPagerIMS;
  ASSERT_TRUE(anonymous->Create(-1, m_engine, 99, CUIScheme::getInstance()));
  EXPECT_EQ("", text(anonymous->getBannerText())) << "user -1";
  anonymous->onUserUpdate(-1, "x");
  EXPECT_EQ("", text(anonymous->getBannerText()));
  anonymous->DestroyWindow();
  delete anonymous;

  // an update that changes nothing lays nothing out; one that changes the level does
  uitest::Recorder recorder;
  recorder.watch(carl->GetSafeHwnd());
  recorder.only({WM_WINDOWPOSCHANGED});
  recorder.start();
  carl->onUserUpdate(int(kCarl), "Carl");
  pump();
  // The member's data are the same as before, so the update must not cause even one position
  // change; otherwise the stack would be laid out again for each repeated status.
  EXPECT_TRUE(recorder.entries().empty());
  // Measured while the banner still shows. The next update changes its wording and the one after
  // removes it, which has to make the window shorter.
  const int height = rectOf(carl).bottom - rectOf(carl).top;
  m_facade->member(kCarl, "Carl", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED);
  carl->onUserUpdate(int(kCarl), "Carl");
  EXPECT_EQ("Carl is an unauthenticated user.", text(carl->getBannerText()));
  m_facade->member(kCarl, "Carl", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED);
  carl->onUserUpdate(int(kCarl), "Carl");
  recorder.stop();
  EXPECT_EQ("", text(carl->getBannerText()));
  EXPECT_FALSE(carl->layout().bannerShown);
  EXPECT_LT(rectOf(carl).bottom - rectOf(carl).top, height);
  EXPECT_FALSE(recorder.entries().empty());
  bob->onUserUpdate(int(kCarl), "Carl");
  EXPECT_EQ("", text(bob->getBannerText())) << "another user's update";
}

// A peer chooses its name and the note: neither carries the pager off the screen.
TEST_F(PagerWindow, HostileSizesStayInsideTheScreen) {
  std::string note;
  for (int i = 0; note.size() < 10000; ++i)
    note += "word" + std::to_string(i) + " ";
  // The loop ends a little past 10000 characters, in the middle of nowhere in particular, so the
  // note is cut to the exact length.
  note.resize(10000);
  const std::string name(300, 'N');
  m_facade->member(kCarl, name, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NONSECURE);
  // each alone: where a second column would begin is the stack's matter
  auto check = [&](CfrmPager *pager) {
    pump();
    const RECT r = rectOf(pager);
    EXPECT_GE(r.left, 0) << "content width " << pager->layout().contentWidth;
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, 1024);
    EXPECT_LE(r.bottom, 768);
    // A fatal check leaves just this lambda and not the whole test; it keeps the access to button
    // 2 below from running without one.
    ASSERT_EQ(3, pager->getButtonCount());
    RECT button{};
    pager->getButton(2)->GetWindowRect(&button);
    EXPECT_LE(button.bottom, r.bottom) << "the buttons stay reachable";
  };
  CfrmPager *longNote = m_pagers->showInstantMessage(kBob, "Bob", note.c_str(), "", "");
  check(longNote);
  // Closed before the next pager is shown, so that one also starts at the foot of the stack and is
  // measured on its own.
  m_pagers->closePagersFor(EPagerKind_IMS, longNote->getKey());
  CfrmPager *longName = m_pagers->showInstantMessage(kCarl, name.c_str(), "hi", "", "");
  check(longName);
  const std::string header = text(longName->header().displayText());
  // The prefix has 17 characters and the name 300, so an uncut caption would have 317. Anything
  // below that, ending in dots, shows that it was shortened to fit.
  EXPECT_LT(header.size(), std::string("Sticky Note from ").size() + 300);
  EXPECT_EQ("...", header.substr(header.size() - 3)) << "the caption is cut";
}

// ---- pictures of the windows (in the test program with the client's own resources) ----
#ifdef MARVANE_PAGER_GOLDENS

class PagerPictures : public PagerFixture {
protected:
  void expectPicture(CfrmPager *pager, const char *name) {
    // Layout work still in the queue is finished before the window is drawn and compared.
    pump();
    // the creation time as a fixed text: the picture does not depend on the day it is drawn
    pager->GetDlgItem(CfrmPager::IDC_CREATED)->SetWindowText(TEXT("12/14/26 10:00:00"));
    ::RedrawWindow(pager->GetSafeHwnd(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    uitest::expectGolden(uihost::captureWindow(pager->GetSafeHwnd()), name, true);
  }
};

TEST_F(PagerPictures, StickyNoteWithPictureAndLink) {
  const std::string picture = writeBitmap(path("p.bmp"), 120, 80);
  CfrmPager *pager = m_pagers->showInstantMessage(kCarl, "Carl", "Plans are at www.example.org today", "",
                                                  picture.c_str());
  ASSERT_NE(nullptr, pager);
  // the picture renders on its own thread
  for (int i = 0; i < 200 && !pager->pictureControl().hasImage(); ++i) {
    ::Sleep(10);
    // The thread finishes in real time, which the layer's clock does not move, so the loop sleeps
    // for up to 200 times 10 ms and pumps in between to let its result arrive.
    pump();
  }
  // Without this check a slow rendering would be reported as a wrong picture instead of a missing
  // one.
  ASSERT_TRUE(pager->pictureControl().hasImage());
  expectPicture(pager, "pager_sticky_note");
}

TEST_F(PagerPictures, ChatRequestWithCountdownAndBanner) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kDora, "A&B", "Plan", 0, 30);
  ASSERT_NE(nullptr, pager);
  expectPicture(pager, "pager_chat_request");
}

TEST_F(PagerPictures, TwoProgressRows) {
  // Built directly, so no service has to play a transfer. User -2 brings no banner, and the test
  // owns the window: it destroys it and then deletes the object.
  auto *pager = new CfrmPagerProgress(nullptr);
  ASSERT_TRUE(pager->Create(-2, m_engine, 1, CUIScheme::getInstance()));
  pager->setTransaction(2, "", -1, 3);
  pager->addItem("Bob", int(kBob));
  pager->addItem("Carl", int(kCarl));
  pager->markItemResponding(int(kBob));
  pager->markItemResponding(int(kCarl));
  pager->setItemProgress(int(kBob), 1);
  pager->setItemProgressPos(int(kBob), 60);
  // The two rows are meant to differ: Bob's is under way at 60 while Carl's has ended with a text,
  // so one picture covers both forms.
  pager->endItem(int(kCarl), "Denied");
  pager->setCaption("File Transfer Status");
  pager->moveTo(20, 20, 5);
  // Shown without taking the focus, so the window that was active before stays active.
  pager->ShowWindow(SW_SHOWNOACTIVATE);
  expectPicture(pager, "pager_progress_rows");
  pager->DestroyWindow();
  delete pager;
}
#endif

} // namespace
