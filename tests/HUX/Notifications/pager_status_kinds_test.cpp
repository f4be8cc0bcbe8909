// The error, authentication, card-control and resource connection pagers, as the engine's
// managers show them, with the layer's clock in the test's hands.
#include "CCardControlMgr.h"
#include "CSecurityManager.h"
#include "CfrmMain.h"
#include "FakeGui.h"
#include "PagerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace pagertest;

// Drives four kinds of pager from start to outcome and checks what they post, print or show.
// Authentication pagers post their commands to the security manager's window, where the tests take
// them from the queue before the manager can act. Card-control pagers follow status messages sent
// to the engine, and their side effects are read from the lines printed by the fake main window.
// Error and resource pagers are shown and ended through the pager manager. Timers move only when a
// test advances the clock, and a later pump delivers what is due.
class StatusPagers : public PagerFixture {
protected:
  void SetUp() override {
    PagerFixture::SetUp();
    // The callback holds this fixture's address and fills m_lines, so TearDown has to take it away
    // before the fixture is gone.
    fakegui::setPrinter([this](const std::string &line) { m_lines.push_back(line); });
    // Registering the same text gives the same message number across the session, so the test can
    // filter for the message by name without sharing a constant with the pagers.
    m_command = ::RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND");
  }
  void TearDown() override {
    // Unhooked first, so nothing printed during the releases below reaches m_lines. The card
    // manager is then released before the base fixture's teardown and the main window after it.
    fakegui::setPrinter(nullptr);
    CCardControlMgr::release();
    PagerFixture::TearDown();
    CfrmMain::release();
  }
  int linesEqual(const std::string &wanted) const {
    int n = 0;
    // Whole lines are compared and counted, so a test can tell an action that ran once from one
    // that ran twice.
    for (const std::string &line : m_lines)
      n += line == wanted ? 1 : 0;
    return n;
  }
  // The commands posted to the security manager's window since the last call, taken from its
  // queue before it acts on them: "<command> <request>".
  std::vector<std::string> takeCommands() {
    std::vector<std::string> out;
    HWND manager = m_engine->getSecurityManager()->GetSafeHwnd();
    MSG message;
    // The same number as lower and upper bound takes this one message and leaves the others
    // queued. PM_REMOVE means the manager does not get the command, so a test has to come here
    // before it calls pump().
    while (PeekMessageA(&message, manager, m_command, m_command, PM_REMOVE))
      out.push_back(std::to_string(message.wParam) + " " + std::to_string(message.lParam));
    return out;
  }
  // A press as the button reports it, left for the test to dispatch.
  static void click(CfrmPager *pager, UINT id) {
    for (int i = 0; i < pager->getButtonCount(); ++i)
      if (UINT(pager->getButton(i)->GetDlgCtrlID()) == id) {
        // SendMessage returns after the pager has handled the press, so whatever it posts is
        // already queued when click() ends. Nothing is pumped here, which leaves those posts for
        // takeCommands().
        pager->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(pager->getButton(i)->GetSafeHwnd()));
        return;
      }
    ADD_FAILURE() << "no button " << id;
  }
  void cardStatus(UINT status) {
    // The status goes in as the message's first parameter. The engine handles it before the call
    // returns, and the pump delivers what that handling posted.
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_VREN_CARD_CONTROL_STATUS), status, 0);
    pump();
  }
  CfrmPagerCardControl *cardPager() {
    // The card-control pager is looked up under key 0. The result is null when there is none, so
    // callers assert on it before use.
    return dynamic_cast<CfrmPagerCardControl *>(m_pagers->findPager(EPagerKind_CARDCONTROL, 0));
  }
  // One timer period on the layer's clock, its messages handled.
  void tick(DWORD ms) {
    // The clock moves first, then the due timer is handled. Tests that need many steps loop over
    // this, so that a period gets its own pump.
    uitest::Clock::advance(ms);
    pump();
  }

  std::vector<std::string> m_lines;
  UINT m_command = 0;
};

// ---- error ----

TEST_F(StatusPagers, AnErrorClosesOnOkAndOnAnyOtherCommand) {
  // Command 0 is the OK button's. Command 7 belongs to no button and is therefore sent straight to
  // the window; it has to close the error as well.
  for (UINT command : {0u, 7u}) {
    CfrmPager *pager = m_pagers->showError("Printing Error", "The printer is off.");
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ((std::vector<std::string>{"0:OK"}), buttons(pager));
    EXPECT_EQ("The printer is off.", text(pager->getMessageText()));
    // The key is copied while the pager exists, since the lookup after closing may not touch the
    // pager any more.
    const UINT key = pager->getKey();
    if (command == 0)
      click(pager, 0);
    else
      pager->SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    pump();
    EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_ERROR, key)) << command;
  }
}

TEST_F(StatusPagers, ThreeErrorsStackEachUnderItsOwnKey) {
  CfrmPager *first = m_pagers->showError("E", "one");
  CfrmPager *second = m_pagers->showError("E", "two");
  CfrmPager *third = m_pagers->showError("E", "three");
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first->getKey(), second->getKey());
  EXPECT_NE(second->getKey(), third->getKey());
  // stacked: no two overlap
  for (auto pair : {std::make_pair(first, second), std::make_pair(second, third), std::make_pair(first, third)}) {
    RECT a = rectOf(pair.first), b = rectOf(pair.second), both{};
    // IntersectRect returns zero when two rectangles share no area, so touching edges would pass.
    // All three pairs are tried, the outer two included.
    EXPECT_FALSE(IntersectRect(&both, &a, &b));
  }
  // Only the pressed one goes; the others stay.
  const UINT pressed = second->getKey();
  press(second, 0); // deletes it
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_ERROR, pressed));
  EXPECT_EQ(first, m_pagers->findPager(EPagerKind_ERROR, first->getKey()));
  EXPECT_EQ(third, m_pagers->findPager(EPagerKind_ERROR, third->getKey()));
}

// ---- authentication ----

TEST_F(StatusPagers, EachSecurityButtonPostsOnceAndDecidesNothing) {
  CSecurityManager *manager = m_engine->getSecurityManager();
  ASSERT_NE(nullptr, manager);
  struct Case {
    int waiting;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {0, {"2145:Accept", "2146:Decline", "2154:&Help"}},
      {1, {"2153:Cancel"}},
  };
  UINT request = 60;
  for (const Case &c : cases) {
    for (size_t b = 0; b < c.buttons.size(); ++b) {
      // A new number for each button, 61 to 63 for the request's three and 64 for the pending
      // one's Cancel, so a command can be traced to its pager.
      ++request;
      CfrmPager *pager = c.waiting == 0 ? m_pagers->showAuthenticationRequest(request, kBob, "Bob", 30, manager)
                                        : m_pagers->showAuthenticationPending(request, kBob, "Bob", manager);
      ASSERT_NE(nullptr, pager);
      EXPECT_EQ(c.buttons, buttons(pager));
      // stoul stops at the colon, so "2145:Accept" gives 2145, the button's control id and also
      // the command expected in the queue.
      const UINT id = UINT(std::stoul(c.buttons[b]));
      // Empties the queue, so the list compared after the press holds that press alone. For Accept
      // it is "2145 61": the command, then the request.
      takeCommands();
      click(pager, id);
      EXPECT_EQ((std::vector<std::string>{std::to_string(id) + " " + std::to_string(request)}), takeCommands());
      EXPECT_EQ(pager, m_pagers->findPager(EPagerKind_SECURITY, request)) << "the pager does not close itself";
      // The press leaves the pager open, because the decision lies with the manager, which did not
      // see the command. The test therefore closes it itself.
      m_pagers->closePagersFor(EPagerKind_SECURITY, request);
    }
  }
  // The outcomes leave Close, which posts 2142 once.
  for (int outcome = 0; outcome < 3; ++outcome) {
    ++request;
    // Outcome 0 needs an incoming request, as the initiator is the one who cancels; denied and
    // timed out are outcomes of a request the local user sent.
    auto *pager = static_cast<CfrmPagerSecurity *>(
        outcome == 0 ? m_pagers->showAuthenticationRequest(request, kBob, "Bob", 30, manager)
                     : m_pagers->showAuthenticationPending(request, kBob, "Bob", manager));
    if (outcome == 0)
      pager->showCancelledByInitiator();
    else if (outcome == 1)
      pager->showDenied();
    else
      pager->showTimedOut();
    EXPECT_EQ((std::vector<std::string>{"2142:Close"}), buttons(pager)) << outcome;
    takeCommands();
    click(pager, 2142);
    EXPECT_EQ((std::vector<std::string>{"2142 " + std::to_string(request)}), takeCommands());
    m_pagers->closePagersFor(EPagerKind_SECURITY, request);
  }
}

TEST_F(StatusPagers, TheCountdownsEndPostsOnceAndShowsTheTimedOutCaption) {
  CSecurityManager *manager = m_engine->getSecurityManager();
  CfrmPager *pager = m_pagers->showAuthenticationRequest(80, kBob, "Bob", 2, manager);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ("Authentication Request", text(pager->getCaption()));
  EXPECT_EQ("Bob wishes to authenticate with you.  Do you accept?", text(pager->getMessageText()));
  // Five seconds for a countdown of two: the three extra ones would show a second time-out command
  // if the timer kept running.
  for (int i = 0; i < 5; ++i) {
    uitest::Clock::advance(1000);
    // pump() is not used in this loop, since it would also let the manager act on the posted
    // command. Filtering by the pager's window handles its timer and leaves 2147 in the queue.
    MSG message;
    // the pager's own timer only; the manager's queue is read below
    while (PeekMessageA(&message, pager->GetSafeHwnd(), 0, 0, PM_REMOVE))
      DispatchMessageA(&message);
  }
  EXPECT_EQ((std::vector<std::string>{"2147 80"}), takeCommands());
  EXPECT_EQ("Authentication Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"2142:Close"}), buttons(pager));
  EXPECT_FALSE(pager->isActive());
}

TEST_F(StatusPagers, APendingRequestFlashesAsWaitingUntilItsOutcome) {
  CSecurityManager *manager = m_engine->getSecurityManager();
  auto *pager = static_cast<CfrmPagerSecurity *>(m_pagers->showAuthenticationPending(90, kDora, "A^B", manager));
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ("Pending Authentication Request", text(pager->getCaption()));
  EXPECT_EQ("", text(pager->getCountdownText())) << "no countdown runs";
  EXPECT_TRUE(pager->isActive());
  // Flashing looks the pager up by user, while the outcome below is addressed by request number
  // 90.
  EXPECT_TRUE(m_pagers->flashSecurityPager(int(kDora)));
  EXPECT_EQ(5, pager->getFlashCount());
  EXPECT_TRUE(m_pagers->showSecurityDenied(90));
  // The peer's name shows literally in the marked-up outcome.
  EXPECT_EQ("A^^B has denied your request.", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{"2142:Close"}), buttons(pager)) << "Close replaces Cancel";
  EXPECT_FALSE(pager->isActive());
  // Once the outcome is shown the pager no longer waits, so the same lookup by user finds nothing
  // to flash.
  EXPECT_FALSE(m_pagers->flashSecurityPager(int(kDora)));
}

TEST_F(StatusPagers, TheSecurityOutcomeTexts) {
  CSecurityManager *manager = m_engine->getSecurityManager();
  auto *timedOut = static_cast<CfrmPagerSecurity *>(m_pagers->showAuthenticationPending(91, kBob, "Bob", manager));
  auto *cancelled =
      static_cast<CfrmPagerSecurity *>(m_pagers->showAuthenticationRequest(92, kBob, "Bob", 30, manager));
  ASSERT_TRUE(timedOut && cancelled);
  // Two pagers for the same user are open, so the request number decides which one takes the
  // outcome; 91 must not disturb 92.
  EXPECT_TRUE(m_pagers->showSecurityTimedOut(91));
  EXPECT_EQ("The request to Bob has timed-out.", text(timedOut->getMessageText()));
  EXPECT_TRUE(m_pagers->showSecurityPeerCancelled(92));
  EXPECT_EQ("The initiator cancelled the authentication request.", text(cancelled->getMessageText()));
  EXPECT_EQ("", text(cancelled->getCountdownText())) << "the countdown stopped";
  EXPECT_FALSE(cancelled->isActive());
  EXPECT_EQ(CfrmPagerSecurity::STATE_CANCELLED, cancelled->getState());
  EXPECT_EQ(CfrmPagerSecurity::STATE_PENDING_EXPIRED, timedOut->getState());
}

// ---- card control ----

TEST_F(StatusPagers, EnteringAndLeavingShowTheirCaptions) {
  cardStatus(18);
  ASSERT_NE(nullptr, cardPager());
  EXPECT_EQ("Entering Marvane Instant Network", text(cardPager()->getCaption()));
  // The second status arrives while the first pager may still be up; the lookup under key 0 has to
  // show the new caption either way.
  cardStatus(20);
  ASSERT_NE(nullptr, cardPager());
  EXPECT_EQ("Leaving Marvane Instant Network", text(cardPager()->getCaption()));
}

TEST_F(StatusPagers, AnIncompatibleAdapterEndsWithCloseAndHelp) {
  cardStatus(18);
  cardStatus(6);
  // The statuses are gathered while the switch runs. Neither text nor buttons appear after 18 and
  // 6; the closing status 31 brings out all three lines together.
  EXPECT_EQ("", text(cardPager()->getDetailText())) << "the status lines wait for the end";
  EXPECT_TRUE(buttons(cardPager()).empty());
  cardStatus(31);
  CfrmPagerCardControl *pager = cardPager();
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ((std::vector<std::string>{"0:Close", "1:&Help"}), buttons(pager));
  EXPECT_EQ("Connecting ...\nPlease ensure your WiFi device is installed and enabled.  If it is, your WiFi device may "
            "not be compatible with the Marvane Instant Network and you may need to upgrade your device or device "
            "drivers.\nSettings restored",
            text(pager->getDetailText()));
  EXPECT_FALSE(pager->isTransactionActive());
  press(pager, 1);
  // Help opens one topic and keeps the pager, so Close must still work afterwards.
  EXPECT_EQ(1, linesEqual("gui showHelpTopic #InstantNetworksCompatibility"));
  EXPECT_EQ(pager, cardPager()) << "Help leaves the pager";
  press(pager, 0);
  EXPECT_EQ(nullptr, cardPager());
}

TEST_F(StatusPagers, ASuccessfulSwitchEndsWithCloseOnly) {
  cardStatus(18);
  cardStatus(27);
  cardStatus(29);
  ASSERT_NE(nullptr, cardPager());
  EXPECT_EQ((std::vector<std::string>{"0:Close"}), buttons(cardPager()));
  EXPECT_EQ("Connecting ...\nWaiting for network address or other users to connect ...\nCompleted successfully",
            text(cardPager()->getDetailText()));
  // The single bar is asked for as item -1. It jumps to 100 at the end, although no timer period
  // has passed in this test.
  EXPECT_EQ(100, cardPager()->getItemProgressPos(-1));
}

TEST_F(StatusPagers, CancelWhileSwitchingDisablesItselfAndRunsTheNetworkButtonOnce) {
  cardStatus(18);
  cardStatus(27);
  CfrmPagerCardControl *pager = cardPager();
  ASSERT_NE(nullptr, pager);
  // Cancel appears with status 27; after 18 alone there is no button yet.
  EXPECT_EQ((std::vector<std::string>{"2:Cancel"}), buttons(pager));
  EXPECT_TRUE(pager->isTransactionActive());
  press(pager, 2);
  // The button stays but is disabled, which keeps a second press from running the network button
  // again while the switch is being undone.
  EXPECT_EQ((std::vector<std::string>{"2:Cancel(off)"}), buttons(pager));
  EXPECT_EQ(1, linesEqual("gui CfrmMain::onConnectNeighbours"));
  EXPECT_EQ(pager, cardPager()) << "Cancel does not close";
}

TEST_F(StatusPagers, TheCardControlBarStopsFull) {
  cardStatus(18);
  CfrmPagerCardControl *pager = cardPager();
  ASSERT_NE(nullptr, pager);
  EXPECT_TRUE(pager->isProgressTimerRunning());
  EXPECT_EQ(0, pager->getItemProgressPos(-1));
  tick(1200);
  EXPECT_EQ(1, pager->getItemProgressPos(-1));
  // One step has been made already, so 120 more would reach 121. The bar has to stay at 100 and
  // not start over as the connection bar does.
  for (int i = 0; i < 120; ++i)
    tick(1200);
  EXPECT_EQ(100, pager->getItemProgressPos(-1));
  // The end status stops the timer, so a finished pager does not go on ticking.
  cardStatus(29);
  EXPECT_FALSE(pager->isProgressTimerRunning());
}

// ---- resource connection ----

TEST_F(StatusPagers, TheConnectionBarWrapsAndTheEndLeavesClose) {
  auto *pager = static_cast<CfrmPagerConnectResource *>(m_pagers->showConnectResource(0, "Docs", 55, int(kBob)));
  ASSERT_NE(nullptr, pager);
  EXPECT_TRUE(pager->isAnimating());
  EXPECT_TRUE(pager->isTransactionActive());
  EXPECT_TRUE(buttons(pager).empty());
  for (int i = 0; i < 100; ++i)
    tick(300);
  // The bar has 101 positions, 0 to 100, at 300 ms a step: tick 100 shows 100, tick 101 returns to
  // 0 and tick 102 shows 1.
  EXPECT_EQ(100, pager->getItemProgressPos(-1));
  tick(300);
  EXPECT_EQ(0, pager->getItemProgressPos(-1)) << "after 101 ticks";
  tick(300);
  EXPECT_EQ(1, pager->getItemProgressPos(-1));

  EXPECT_TRUE(m_pagers->finishPager(EPagerKind_CONNECTRESOURCE, 55));
  // Ending the pager takes away its progress row and stops the animation before Close is offered,
  // so no half-filled bar is left behind.
  EXPECT_EQ(0, pager->getRowCount());
  EXPECT_FALSE(pager->isAnimating());
  EXPECT_FALSE(pager->isTransactionActive());
  EXPECT_EQ((std::vector<std::string>{"0:Close"}), buttons(pager));
  press(pager, 0);
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_CONNECTRESOURCE, 55));
}

TEST_F(StatusPagers, WhileConnectingACommandClosesNothing) {
  CfrmPager *pager = m_pagers->showConnectResource(1, "Laser", 56, int(kBob));
  ASSERT_NE(nullptr, pager);
  // No button exists at this stage, so the command that Close will later use is sent by hand. It
  // must be ignored while the connection is being made.
  pager->SendMessage(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0);
  pump();
  EXPECT_EQ(pager, m_pagers->findPager(EPagerKind_CONNECTRESOURCE, 56));
}

// ---- pictures ----
#ifdef MARVANE_PAGER_GOLDENS

class StatusPagerPictures : public StatusPagers {
protected:
  void expectPicture(CfrmPager *pager, const char *name) {
    // Pending layout is finished first. Then the creation time is replaced by a fixed text, as it
    // would differ on every run, and the redraw with RDW_UPDATENOW paints window and children
    // before the capture.
    pump();
    pager->GetDlgItem(CfrmPager::IDC_CREATED)->SetWindowText(TEXT("12/14/26 10:00:00"));
    ::RedrawWindow(pager->GetSafeHwnd(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    uitest::expectGolden(uihost::captureWindow(pager->GetSafeHwnd()), name, true);
  }
};

TEST_F(StatusPagerPictures, AuthenticationRequest) {
  // The name holds an ampersand, so the picture also shows whether it is drawn as a character or
  // taken for a mnemonic.
  CfrmPager *pager = m_pagers->showAuthenticationRequest(70, kDora, "A&B", 30, m_engine->getSecurityManager());
  ASSERT_NE(nullptr, pager);
  expectPicture(pager, "pager_authentication_request");
}

TEST_F(StatusPagerPictures, CardControlEndedWithHelp) {
  cardStatus(18);
  cardStatus(6);
  cardStatus(31);
  ASSERT_NE(nullptr, cardPager());
  expectPicture(cardPager(), "pager_card_control_help");
}
#endif

} // namespace
