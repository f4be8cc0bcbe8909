// The service activity strip: which pane each service message reaches and in which order, the
// requests the panes pass on to the frame, the tab a service selects, and on the test clock the
// blinking of a busy tab that is not shown and the frame's activity indicator.
#include "CCEChatWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCETransferStatusWnd.h"
#include "CCEUserInfoWnd.h"
#include "CEDirectoryTest.h"
#include "CeFake.h"

#include <memory>
#include <set>

namespace {

// Drives a real strip with its three panes inside the shown owner window, which stands for the
// frame and notes what reaches it. Routing is checked by recording the deliveries of one message
// at a time. Blinking and the indicator are checked by stepping the test clock in ticks of 300 ms
// and reading the icons after each one. Because the owner's notes pile up until they are read, the
// tests empty them with messages() before the stretch they measure.
class ActivityStrip : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    showOwner();
    strip = std::make_unique<CCEServiceActivityStrip>();
    ASSERT_TRUE(strip->Create(WS_CHILD | WS_VISIBLE, RECT{0, 100, 240, 268}, CWnd::FromHandle(m_owner),
                              CWnd::FromHandle(m_owner), 1002));
    // Drops whatever the owner was told while the strip was created, so each test starts with an
    // empty list.
    messages();
  }
  void TearDown() override {
    // The strip goes first, while its parent window still exists; the base class destroys the
    // owner.
    strip.reset();
    DirectoryTest::TearDown();
  }
  // The recorded receivers of the registered messages, a run of one window's deliveries as one.
  std::vector<std::string> receivers(uitest::Recorder &recorder) {
    const std::vector<std::pair<HWND, std::string>> names = {{strip->m_hWnd, "strip"},
                                                             {strip->transferPane().m_hWnd, "transfer"},
                                                             {strip->chatPane().m_hWnd, "chat"},
                                                             {strip->infoPane().m_hWnd, "info"}};
    std::vector<std::string> runs;
    for (const std::string &entry : recorder.sequence(names)) {
      // An entry begins with the window's name up to the colon. Only neighbouring repeats are
      // folded: strip, strip, transfer, strip becomes strip, transfer, strip, so a return to the
      // strip after a pane still shows.
      const std::string who = entry.substr(0, entry.find(':'));
      if (runs.empty() || runs.back() != who) runs.push_back(who);
    }
    return runs;
  }
  // The tab's icon at each of the next ticks of 300 ms.
  std::vector<int> iconsOver(int tab, int ticks) {
    std::vector<int> icons;
    otherIcons.clear();
    for (int i = 0; i < ticks; ++i) {
      // The pump after each step lets the timer message that has come due be handled before the
      // icons are read. One call covers ticks * 300 ms, and a further call carries on from there
      // without restarting the strip's blinking.
      uitest::Clock::advance(300);
      uihost::pump();
      icons.push_back(strip->getItemImage(tab));
      // This finds the other tab only for 0 and 1, so tab must be one of these.
      otherIcons.push_back(strip->getItemImage(1 - tab));
    }
    return icons;
  }
  // Reading empties the owner's whole list, so messages of other kinds are discarded here and
  // cannot be checked afterwards.
  std::vector<std::string> indicators() {
    std::vector<std::string> shown;
    for (const std::string &line : messages())
      if (line.rfind("WM_SHOW_SERVICEACTIVITY", 0) == 0) shown.push_back(line);
    return shown;
  }

  std::unique_ptr<CCEServiceActivityStrip> strip;
  std::vector<int> otherIcons; // of the other of tabs 0 and 1, at the same ticks
};

TEST_F(ActivityStrip, ThreeTabsWithTheirPanesHiddenUntilATabIsChosen) {
  ASSERT_EQ(3, strip->slotCount());
  const struct {
    const char *label;
    int icon;
    COLORREF colour;
  } tabs[] = {{"File/Print Status", 17, RGB(239, 244, 11)}, {"Chat", 18, RGB(148, 173, 239)}, {"Info", 0, RGB(134, 248, 7)}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs[i].label, win32::toUtf8(static_cast<LPCTSTR>(strip->getItemText(i))));
    EXPECT_EQ(tabs[i].icon, strip->getItemImage(i));
    EXPECT_EQ(tabs[i].colour, strip->getItemColor(i));
  }
  // No tab is chosen at first, so all three panes must be hidden, though already sized to the
  // page.
  EXPECT_EQ(-1, strip->getCurSel());
  RECT page{}, pane{};
  strip->getDisplayRect(page);
  for (CWnd *each : {static_cast<CWnd *>(&strip->transferPane()), static_cast<CWnd *>(&strip->chatPane()),
                     static_cast<CWnd *>(&strip->infoPane())}) {
    EXPECT_FALSE(each->IsWindowVisible());
    // The pane's rectangle comes in screen coordinates and has to be mapped into the strip's
    // before it can be compared with the page.
    each->GetWindowRect(&pane);
    ::MapWindowPoints(nullptr, strip->m_hWnd, reinterpret_cast<POINT *>(&pane), 2);
    EXPECT_EQ(cetest::str(page), cetest::str(pane)) << "every pane fills the page";
  }
  const struct {
    int service, tab;
    CWnd *shown;
  } services[] = {{1, 0, &strip->transferPane()}, {2, 1, &strip->chatPane()}, {0, 2, &strip->infoPane()}};
  // Service numbers are not tab positions: service 1 is tab 0, service 2 is tab 1 and service 0 is
  // tab 2.
  for (const auto &s : services) {
    strip->showService(s.service);
    EXPECT_EQ(s.tab, strip->getCurSel()) << s.service;
    for (CWnd *each : {static_cast<CWnd *>(&strip->transferPane()), static_cast<CWnd *>(&strip->chatPane()),
                       static_cast<CWnd *>(&strip->infoPane())})
      EXPECT_EQ(each == s.shown, bool(each->IsWindowVisible())) << s.service;
  }
  // The loop ended on service 0, so the info tab at position 2 has to stay selected.
  strip->showService(7);
  EXPECT_EQ(2, strip->getCurSel()) << "other services are ignored";
}

TEST_F(ActivityStrip, EachServiceMessageReachesItsPanesInOrder) {
  // The names are in order of delivery. A strip at the end means that the same message was
  // recorded at the strip again after the panes had it.
  const struct {
    UINT *message;
    std::vector<std::string> receivers;
  } routes[] = {
      {&WM_FTS_STATUS, {"strip", "transfer", "strip"}},
      {&WM_FTS_QUERY, {"strip", "transfer", "strip"}},
      {&WM_FTS_SHAREDFILE_TRANS_START, {"strip", "transfer", "strip"}},
      {&WM_FTS_SHAREDFILE_ERROR, {"strip", "transfer", "strip"}},
      {&WM_FTS_FILESAVEASUPDATE, {"strip", "transfer", "strip"}},
      {&WM_NEWPRINTJOB, {"strip", "transfer", "strip"}},
      {&WM_PSS_PRINTINGSTATUS, {"strip", "transfer", "strip"}},
      {&WM_NEWFILETRANSFER, {"strip", "transfer", "strip"}},
      {&WM_CHS_INVITATION, {"strip", "chat", "strip"}},
      {&WM_CHS_USERSTATUS, {"strip", "chat", "strip"}},
      {&WM_CHS_MESSAGEARRIVED, {"strip", "chat", "strip"}},
      {&WM_CHS_IMAGEARRIVED, {"strip", "chat", "strip"}},
      {&WM_CHS_STATUSMESSAGE, {"strip", "chat", "strip"}},
      {&WM_CHS_SUBJECTUPDATE, {"strip", "chat", "strip"}},
      {&WM_NEWCHATSESSION, {"strip", "chat", "strip"}},
      {&WM_NEWCHATINVALIDUSERS, {"strip", "chat", "strip"}},
      {&WM_NEWCHATSUBJECT, {"strip", "chat", "strip"}},
      {&WM_NEWCHATUSERLINE, {"strip", "chat", "strip"}},
      {&WM_DISPLAYNAMECHANGE, {"strip", "transfer", "chat", "info", "strip"}},
      {&WM_USER_SELCHANGE, {"strip", "transfer", "chat", "info", "strip"}},
      {&WM_APP_CANCELALLFLOATERS, {"strip", "transfer", "chat", "info", "strip"}},
      {&WM_COMPTR_NOTIFY, {"strip", "transfer", "chat", "info", "strip"}},
      {&WM_APP_SHUTDOWN, {"strip", "transfer", "chat", "info", "strip"}},
      {&WM_USER_NEW, {"strip", "info"}},
      {&WM_USER_INFOCHANGE, {"strip", "chat", "info"}},
      {&WM_GROUPNAMECHANGE, {"strip", "info", "strip"}},
      {&WM_ACTIVE_FTS, {"strip"}},
  };
  for (const auto &route : routes) {
    // A new recorder for each route, limited to its one message, keeps deliveries of the previous
    // route and unrelated traffic out of the result.
    uitest::Recorder recorder;
    recorder.only({*route.message});
    recorder.start();
    // no record: the panes free none (the chat pane takes no session handle 0 either)
    strip->SendMessage(*route.message, 0, 0);
    // Posted deliveries count too, so the queue is emptied before the recording is read.
    uihost::pump();
    EXPECT_EQ(route.receivers, receivers(recorder)) << cefake::messageName(*route.message);
  }
  EXPECT_TRUE(messages().empty()) << "none of them reaches the frame";
}

TEST_F(ActivityStrip, ThePanesRequestsGoOnToTheFrame) {
  const CString address(TEXT("http://a.example/"));
  for (UINT message : {WM_FTS_OVERWRITEQUERY, WM_SEC_AUTHENTICATEUSER, WM_ALERT_MAXIMUMCOUNT})
    strip->SendMessage(message, 9, 0);
  // The owner reads the CString through this pointer, so the address must stay alive until the
  // message has been handled.
  strip->SendMessage(WM_GO_TO_HYPERLINK, WPARAM(&address), 0);
  const std::vector<std::string> got = messages();
  // The count alert is raised before the hyperlink but listed after it: it is posted, and so
  // reaches the owner only when messages() pumps.
  const std::vector<std::string> expected = {"WM_FTS_OVERWRITEQUERY 9 0", "WM_SEC_AUTHENTICATEUSER 9 0",
                                             "WM_GO_TO_HYPERLINK http://a.example/",
                                             "WM_ALERT_MAXIMUMCOUNT 9 0"};
  EXPECT_EQ(expected, got) << "sent at once; the count alert posted";
}

TEST_F(ActivityStrip, OnlyAChatOnTheTransferTabBlinksTheChatIconAndAlternatesTheIndicator) {
  strip->showService(1);
  strip->SendMessage(WM_ACTIVE_CHS, 0, 0);
  EXPECT_TRUE(strip->isServiceActive(2));
  EXPECT_FALSE(strip->isServiceActive(1));
  messages();
  const std::vector<int> icons = iconsOver(1, 16);
  std::vector<int> expected(16, 18);
  // Indexes count from 0, so 6 and 14 are the 7th and 15th ticks, at 2100 and 4500 ms; the 2400 ms
  // between them are the eight ticks of a period.
  expected[6] = expected[14] = -1; // one tick in eight, the seventh after the start
  EXPECT_EQ(expected, icons) << "hidden for 300 ms every 2.4 s";
  EXPECT_EQ(std::vector<int>(16, 17), otherIcons) << "the idle transfer tab keeps its icon";
  // 16 ticks: decisions at the 5th, 10th and 15th
  EXPECT_EQ((std::vector<std::string>{"WM_SHOW_SERVICEACTIVITY 2 0", "WM_SHOW_SERVICEACTIVITY 0 0",
                                      "WM_SHOW_SERVICEACTIVITY 2 0"}),
            indicators());
  EXPECT_EQ(2, strip->indicator());
}

TEST_F(ActivityStrip, TheCurrentTabNeverBlinks) {
  // Both services are busy and chat is the current tab, so the one run shows a steady current tab
  // and, through otherIcons, a blinking one.
  strip->showService(2);
  strip->SendMessage(WM_ACTIVE_CHS, 0, 0);
  strip->SendMessage(WM_ACTIVE_FTS, 0, 0);
  EXPECT_EQ(std::vector<int>(16, 18), iconsOver(1, 16));
  std::vector<int> transferBlinks(16, 17);
  transferBlinks[6] = transferBlinks[14] = -1;
  EXPECT_EQ(transferBlinks, otherIcons) << "while the busy transfer tab behind it blinks";
  // With the selection moved, the transfer tab that has just been blinking must keep its icon
  // although its service is still busy.
  strip->showService(1);
  EXPECT_EQ(std::vector<int>(16, 17), iconsOver(0, 16));
}

TEST_F(ActivityStrip, BothServicesBusyCycleTheIndicatorThroughNoneTransferAndChat) {
  // The info tab is selected, so neither busy service has the current tab.
  strip->showService(0);
  strip->SendMessage(WM_ACTIVE_FTS, 0, 0);
  strip->SendMessage(WM_ACTIVE_CHS, 0, 0);
  messages();
  // Only the passing of time matters here. A decision falls on every fifth tick, so 30 ticks give
  // six, two full rounds of 1, 2, 0.
  iconsOver(0, 30);
  EXPECT_EQ((std::vector<std::string>{"WM_SHOW_SERVICEACTIVITY 1 0", "WM_SHOW_SERVICEACTIVITY 2 0",
                                      "WM_SHOW_SERVICEACTIVITY 0 0", "WM_SHOW_SERVICEACTIVITY 1 0",
                                      "WM_SHOW_SERVICEACTIVITY 2 0", "WM_SHOW_SERVICEACTIVITY 0 0"}),
            indicators());
  strip->SendMessage(WM_INACTIVE_FTS, 0, 0);
  strip->SendMessage(WM_INACTIVE_CHS, 0, 0);
  // The last round ended at 0, where the indicator belongs with nothing busy. Ten ticks span two
  // decisions, enough to show a cycle that went on.
  iconsOver(0, 10);
  EXPECT_TRUE(indicators().empty()) << "idle at none: nothing more";
}

// The blink timer wakes the program only while there is something to blink or decide: none on
// a fresh strip, one from a busy service until the indicator is back at none.
TEST_F(ActivityStrip, ItsTimerRunsOnlyWhileAServiceIsBusy) {
  const UINT_PTR kBlinkTimer = 4545;
  // KillTimer succeeds only if the timer exists, which makes it a probe for a running timer. It
  // also stops the timer it finds, so a probe expected to succeed can only come last.
  EXPECT_FALSE(KillTimer(strip->m_hWnd, kBlinkTimer)) << "idle from the start";
  strip->showService(0);
  strip->SendMessage(WM_ACTIVE_CHS, 0, 0);
  messages();
  iconsOver(1, 5);
  EXPECT_EQ(std::vector<std::string>{"WM_SHOW_SERVICEACTIVITY 2 0"}, indicators()) << "ticking while busy";
  // The service is idle now, but the indicator still shows 2 until the next decision, five ticks
  // on. The timer has to run that long, or the frame would never be told 0.
  strip->SendMessage(WM_INACTIVE_CHS, 0, 0);
  iconsOver(1, 5);
  EXPECT_EQ(std::vector<std::string>{"WM_SHOW_SERVICEACTIVITY 0 0"}, indicators());
  EXPECT_EQ(0, strip->indicator());
  EXPECT_FALSE(KillTimer(strip->m_hWnd, kBlinkTimer)) << "stopped once back at none";
  strip->SendMessage(WM_ACTIVE_FTS, 0, 0);
  EXPECT_TRUE(KillTimer(strip->m_hWnd, kBlinkTimer)) << "started again by a busy service";
}

} // namespace
