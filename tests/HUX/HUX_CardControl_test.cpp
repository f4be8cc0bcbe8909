// The card-control manager's table: every status value with and without the card-control pager
// open, the main window's instant-network button at the ends of a switch, the renewal-failed
// rule and the card events.
#include "CAppEngine.h"
#include "CCardControlMgr.h"
#include "CPagerManager.h"
#include "CfrmMain.h"
#include "CfrmPagerKinds.h"
#include "FakeGui.h"
#include "HUX_FakeFacade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Start of the lines the fake card-control pager prints; expectations add the call and its
// arguments.
const char kPager[] = "gui CfrmPagerCardControl(0)::";

// Sends status values to the real manager through the engine window and compares the calls that
// the fake windows print. The manager, the pagers and the main window are singletons released
// after each test, so no flag or open pager carries over.
class CardControl : public ::testing::Test {
protected:
  void SetUp() override {
    // Installed first, so calls made while the objects are created are collected too; run() clears
    // them before it counts.
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_pagers = CPagerManager::getInstance();
    m_pagers->setContext(nullptr, nullptr, m_engine);
    m_main = CfrmMain::getInstance();
    m_cards = CCardControlMgr::getInstance();
  }
  void TearDown() override {
    CCardControlMgr::release();
    CPagerManager::release();
    CfrmMain::release();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    CGSI::release();
    // Comes last because the printer holds this fixture's pointer, and the releases above may
    // still print.
    fakegui::setPrinter(nullptr);
  }
  // The engine window's row, as the facade's sink posts it.
  void post(UINT status) {
    // SendMessage returns after the window has handled the message, so the calls are complete when
    // run() copies them.
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_VREN_CARD_CONTROL_STATUS), status, 0);
  }
  // Returns the calls of this one status. They also stay in m_calls until the next run, which the
  // test of the ends relies on.
  std::vector<std::string> run(UINT status) {
    m_calls.clear();
    post(status);
    return m_calls;
  }
  // Asks the manager itself for the text, so most expectations check where a text goes and not its
  // wording.
  static std::string text(UINT status) {
    CString value;
    CCardControlMgr::getStatusText(status, value);
    return static_cast<LPCTSTR>(value);
  }
  // Looked up anew on each call, since a status can open the pager. Null means that no
  // card-control pager is open.
  CfrmPagerCardControl *pager() {
    return dynamic_cast<CfrmPagerCardControl *>(m_pagers->findPager(EPagerKind_CARDCONTROL, 0));
  }
  // The -1 stands for no pager. In the tests the state is 1 while a switch runs and 2 once it has
  // finished.
  int mode() { return pager() != nullptr ? pager()->getState() : -1; }
  // The pager's buttons: "<id>:<label>".
  std::vector<std::string> buttons() {
    std::vector<std::string> out;
    // The pager is tested in the loop's condition, so without one the result is an empty list.
    for (int i = 0; pager() != nullptr && i < pager()->getButtonCount(); ++i) {
      CString label;
      pager()->getButton(i)->GetWindowText(label);
      out.push_back(std::to_string(pager()->getButton(i)->GetDlgCtrlID()) + ":" + static_cast<LPCTSTR>(label));
    }
    return out;
  }

  CAppEngine *m_engine = nullptr;
  CPagerManager *m_pagers = nullptr;
  CfrmMain *m_main = nullptr;
  CCardControlMgr *m_cards = nullptr;
  std::vector<std::string> m_calls;
};

// Without the pager only the address warnings and the ends of a switch change anything.
TEST_F(CardControl, WithoutThePagerOnlyAddressWarningsAndTheEndsAct) {
  // The values run in rising order on one manager, so state carries over: 10 notes a failed
  // renewal, and 32 later finds it and sets the button to 1 instead of 0.
  for (UINT status = 0; status <= 33; ++status) {
    if (status == 18 || status == 20)
      continue; // these open the pager
    // Stays empty for the values not named below, which means that the status must cause no call
    // at all.
    std::vector<std::string> expected;
    if (status >= 13 && status <= 16)
      expected = {"gui CfrmMain::showAddressWarning " + std::to_string(status)};
    else if (status == 29 || status == 30)
      expected = {"gui CfrmMain::setInstantNetworkButton 1"};
    else if (status == 31)
      expected = {"gui CfrmMain::setInstantNetworkButton 0"};
    else if (status == 32) // 10 came before: the failure completed the switch
      expected = {"gui CfrmMain::setInstantNetworkButton 1"};
    EXPECT_EQ(expected, run(status)) << status;
  }
  EXPECT_FALSE(m_cards->renewalFailed()) << "10 then 32 consumed the flag";
}

TEST_F(CardControl, EachValueOnTheOpenPager) {
  auto status = [](UINT value) { return std::string(kPager) + "setItemStatusText -1 " + text(value); };
  auto line = [](const std::string &value) { return std::string(kPager) + "addStatusLine " + value; };
  const std::vector<std::string> lines = run(18);
  // Guards the indexes below: the first line and the last three are checked, and what lies between
  // them is left open.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ("gui CfrmMain::resetInstantNetworkButton", lines[0]);
  EXPECT_EQ(std::string(kPager) + "setItemStatusText -1 Connecting ...", lines[lines.size() - 3]);
  EXPECT_EQ(std::string(kPager) + "startProgressTimer", lines[lines.size() - 2]);
  EXPECT_EQ(std::string(kPager) + "addStatusLine Connecting ...", lines.back());

  // Plain values put the same text in the status field and in the list of lines. 10 is among them
  // and sets the flag checked right after.
  for (UINT value : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 10u, 19u, 21u, 22u, 24u, 26u, 28u})
    EXPECT_EQ((std::vector<std::string>{status(value), line(text(value))}), run(value)) << value;
  EXPECT_TRUE(m_cards->renewalFailed());
  // 6 replaces the list's text with a longer hint and sets a help topic. The topic stays with the
  // pager, so the Help button appears at the end of this test.
  EXPECT_EQ((std::vector<std::string>{status(6), line("Please ensure your WiFi device is installed and enabled.  If it "
                                                      "is, your WiFi device may not be compatible with the Marvane "
                                                      "Instant Network and you may need to upgrade your device or "
                                                      "device drivers."),
                                      std::string(kPager) + "setHelpTopic #InstantNetworksCompatibility"}),
            run(6));
  EXPECT_EQ((std::vector<std::string>{status(9), line("Failed to renew IP address, ^bplease try again^b.")}), run(9));
  EXPECT_EQ(status(11), run(11).at(0));
  // A find result of 0 means that the line starts with this text; the rest of the long message is
  // not compared.
  EXPECT_EQ(0u, run(11).at(1).find(line("Marvane has detected that a network bridge is configured on your wireless")));
  EXPECT_EQ(0u, run(12).at(1).find(line("Marvane has detected that a network bridge is configured.  Please")));
  // The address warnings add a line but leave the status field as it is, and the main window is
  // told as well. 15 differs by also disabling Cancel, before the main window hears of it.
  for (UINT value : {13u, 14u, 16u})
    EXPECT_EQ((std::vector<std::string>{line(text(value)), "gui CfrmMain::showAddressWarning " + std::to_string(value)}),
              run(value));
  EXPECT_EQ((std::vector<std::string>{line(text(15)), std::string(kPager) + "disableCancel",
                                      "gui CfrmMain::showAddressWarning 15"}),
            run(15));
  // Values without a text to show, and one far outside the table, must be ignored without touching
  // the pager.
  for (UINT value : {17u, 23u, 25u, 33u, 1000u})
    EXPECT_TRUE(run(value).empty()) << value << " is not shown";
  EXPECT_EQ((std::vector<std::string>{status(27), line(text(27)), std::string(kPager) + "setItemProgressPos -1 0"}),
            run(27));
  // None of the failures and warnings above ended the switch; the state changes with 29.
  EXPECT_EQ(1, mode());
  EXPECT_EQ((std::vector<std::string>{status(29), line("Completed successfully"),
                                      std::string(kPager) + "setItemProgressPos -1 100", std::string(kPager) + "finish",
                                      "gui CfrmMain::setInstantNetworkButton 1"}),
            run(29));
  EXPECT_EQ(2, mode());
  // the incompatible adapter's topic stayed: Close and Help
  EXPECT_EQ((std::vector<std::string>{"0:Close", "1:&Help"}), buttons());
}

TEST_F(CardControl, TheEndsOfASwitchFlipOrKeepTheButton) {
  struct Case {
    std::vector<UINT> statuses;
    std::string lastLine;
    std::string statusLine; // on the pager at the end
  };
  // All cases run on the same manager, one after the other. In {20, 10, 32} the 10 sets the flag,
  // so 32 ends with button 1 and clears it. In the last case a new switch, 18 then 32, therefore
  // ends with 0.
  const Case cases[] = {
      {{20, 30}, "gui CfrmMain::setInstantNetworkButton 1", "Completed with warnings"},
      {{18, 31}, "gui CfrmMain::setInstantNetworkButton 0", "Settings restored"},
      {{18, 32}, "gui CfrmMain::setInstantNetworkButton 0", "Settings restored"},
      // a failure after a failed renewal on the way out still completed the switch, once
      {{20, 10, 32}, "gui CfrmMain::setInstantNetworkButton 1", "Settings restored"},
      {{20, 10, 32, 18, 32}, "gui CfrmMain::setInstantNetworkButton 0", "Settings restored"},
  };
  for (const Case &c : cases) {
    // run() clears the calls each time, so after the loop m_calls holds those of the last status
    // alone.
    for (UINT value : c.statuses)
      run(value);
    ASSERT_GE(m_calls.size(), 2u);
    EXPECT_EQ(c.lastLine, m_calls.back()) << c.statuses.size();
    // the completion, then the main window's button; the pager ends with Close
    EXPECT_EQ(std::string(kPager) + "finish", m_calls[m_calls.size() - 2]);
    EXPECT_EQ((std::vector<std::string>{"0:Close"}), buttons());
    // Searches all the calls, because the place of this line among them is not fixed.
    bool found = false;
    for (const std::string &call : m_calls)
      found = found || call == std::string(kPager) + "addStatusLine " + c.statusLine;
    EXPECT_TRUE(found) << c.statusLine;
    EXPECT_FALSE(m_cards->renewalFailed());
  }
}

TEST_F(CardControl, CardEvents) {
  huxtest::FakeFacade::install(); // no middleware facade: the flag stays 0
  // Works like run() but for the card events, and returns a copy, so the next event does not
  // change it.
  auto event = [this](UINT value) {
    m_calls.clear();
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_VREN_WIRELESS_CARD_AVAILABILITY), value, 0);
    return m_calls;
  };
  EXPECT_TRUE(event(0).empty()) << "an arrival does nothing";
  EXPECT_EQ((std::vector<std::string>{"gui CfrmMain::showLeftInstantNetworkMessage 0"}), event(1));
  EXPECT_EQ((std::vector<std::string>{"gui CfrmMain::askRejoinInstantNetwork"}), event(2));
  // A value outside the known events is ignored.
  EXPECT_TRUE(event(7).empty());
}

} // namespace
