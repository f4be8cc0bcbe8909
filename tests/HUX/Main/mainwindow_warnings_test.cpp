// The main window's address warnings, the message after leaving an instant network and the
// daily question when discovery finds nobody: texts, check boxes, the preferences they keep,
// the help topics they open and the discovery timer on the test clock.
#include "MainDialogsTest.h"

#include "CAppPreferences.h"
#include "FakeGui.h"
#include "NEB_CDialogBase.h"
#include "UiTest.h"

#include <cstdio>
#include <memory>

using maintest::DialogScript;
using maintest::PeersFixture;

namespace {

// One modal run of the window's message dialogs as the test answered it.
struct Shown {
  NEB_DialogContent content;
};

class Warnings : public PeersFixture {
protected:
  void TearDown() override {
    fakegui::answerDialogsFromScript();
    for (const char *name : {"DisplayNullIpDialog", "DisplayMediaDisconnectedDialog",
                             "DisplayPrivateAddrNotFromLocalDhcpDialog", "VREN_LeftAHNMessage"})
      section("VREN").deletePreference(name);
    section("General").deletePreference("LastNoDiscoveryWarning");
    PeersFixture::TearDown();
  }
  // Every run is answered with this button and check box state and noted.
  void answerDialogs(INT_PTR button, int check) {
    NEB_CDialog::setModalAnswer([this, button, check](const NEB_DialogContent &content, INT_PTR &result, int &state) {
      m_shown.push_back({content});
      result = button;
      state = check;
      return true;
    });
  }
  static std::string preference(const char *sectionName, const char *name) {
    return static_cast<const TCHAR *>(section(sectionName).getPreference(name, LUM_CString("(none)"), false));
  }
  std::vector<std::string> helpTopics() {
    std::vector<std::string> topics;
    for (const std::string &line : calls())
      if (line.rfind("gui showHelpTopic", 0) == 0)
        topics.push_back(line.substr(std::string("gui showHelpTopic").size()));
    return topics;
  }
  static std::string today() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
  }
  std::vector<Shown> m_shown;
};

std::string buttons(const NEB_DialogContent &content) {
  std::string out;
  for (size_t i = 0; i < content.buttonIds.size(); ++i)
    out += (i == 0 ? "" : ",") + std::string(content.buttonCaptions[i]) + "=" + std::to_string(content.buttonIds[i]);
  return out;
}

// Each reason's caption, text, check box and help topic; the preference of 13, 14 and 16 keeps
// whether the box was checked; Help opens the reason's topic.
TEST_F(Warnings, AddressWarningsByReason) {
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  const struct {
    UINT reason;
    const char *caption;
    const char *textStart;
    bool checkBox;
    const char *topic;
    const char *preference;
  } cases[] = {
      {13, "Marvane Instant Network Warning", "Your WiFi adapter is in the \"Media Disconnected\" state.\n\n", true,
       " #Media_Disconnected_Warning", "DisplayMediaDisconnectedDialog"},
      {14, "Marvane Instant Network Warning", "A network IP address has not been assigned.\n\n", true,
       " #No_Addr_Warning", "DisplayNullIpDialog"},
      {15, "Error Entering Marvane Instant Network", "An error has occurred where the assigned IP address is invalid.",
       false, " #Bad_Addr_Error", nullptr},
      {16, "Marvane Instant Network Warning",
       "Your WiFi adapter has been assigned an IP address which was not issued by the local Marvane DHCP server.",
       true, " #Private_Addr_Not_From_Local_DHCP_Warning", "DisplayPrivateAddrNotFromLocalDhcpDialog"},
      {99, "", "ERROR: Invalid reason code", false, " ", nullptr},
  };
  for (const auto &c : cases) {
    // Help with the box left clear: shown again next time.
    m_shown.clear();
    clearCalls();
    answerDialogs(9, 0);
    m_window->showAddressWarning(c.reason);
    ASSERT_EQ(1u, m_shown.size()) << c.reason;
    const NEB_DialogContent &shown = m_shown[0].content;
    EXPECT_EQ(c.caption, std::string(shown.title)) << c.reason;
    EXPECT_EQ(0u, std::string(shown.text).find(c.textStart)) << c.reason;
    EXPECT_EQ(c.checkBox ? "Do not display this message again" : "", std::string(shown.checkText)) << c.reason;
    EXPECT_EQ("Ok=1,Help=9", buttons(shown)) << c.reason;
    EXPECT_EQ(400, shown.width);
    EXPECT_EQ("Tahoma", std::string(shown.fontFace));
    EXPECT_EQ(13, shown.fontHeight);
    EXPECT_EQ(nullptr, shown.icon);
    EXPECT_NE(nullptr, shown.smallIcon);
    EXPECT_EQ(0u, shown.style & DS_SYSMODAL);
    EXPECT_EQ(std::vector<std::string>{c.topic}, helpTopics()) << c.reason;
    if (c.preference != nullptr) {
      EXPECT_EQ("1", preference("VREN", c.preference)) << c.reason;
    }
    // Ok with the box checked: the warning with a preference stays away, the others come back.
    m_shown.clear();
    clearCalls();
    answerDialogs(1, 1);
    m_window->showAddressWarning(c.reason);
    EXPECT_TRUE(helpTopics().empty()) << c.reason;
    m_window->showAddressWarning(c.reason);
    EXPECT_EQ(c.preference != nullptr ? 1u : 2u, m_shown.size()) << c.reason;
    if (c.preference != nullptr) {
      EXPECT_EQ("0", preference("VREN", c.preference)) << c.reason;
    }
  }
}

// With DialogsOnTop the warning is system modal and stays above every other window.
TEST_F(Warnings, DialogsOnTopMakesTheWarningTopmost) {
  setPreference("General", "DialogsOnTop", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startClean());
  bool topmost = false;
  DialogScript script({{"Error Entering Marvane Instant Network", [&](HWND dialog) {
                          topmost = (::GetWindowLong(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                          ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
                        }}});
  m_window->showAddressWarning(15);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(topmost);
}

// The media warning with its check box and the address error without one, as the user sees them.
TEST_F(Warnings, GoldensOfTheMediaAndAddressWarnings) {
  ASSERT_TRUE(startClean());
  const struct {
    UINT reason;
    const char *caption;
    const char *golden;
  } cases[] = {{13, "Marvane Instant Network Warning", "warning_media_disconnected"},
               {15, "Error Entering Marvane Instant Network", "warning_bad_address"}};
  for (const auto &c : cases) {
    DialogScript script({{c.caption, [&](HWND dialog) {
                            maintest::expectClientGolden(dialog, c.golden);
                            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
                          }}});
    m_window->showAddressWarning(c.reason);
    EXPECT_TRUE(script.finished()) << c.reason;
  }
}

// Shown only while wanted; its check box decides whether it comes again.
TEST_F(Warnings, TheLeftMessageUntilItsBoxIsChecked) {
  ASSERT_TRUE(startClean());
  answerDialogs(1, 0);
  m_window->showLeftInstantNetworkMessage(false);
  ASSERT_EQ(1u, m_shown.size());
  const NEB_DialogContent &shown = m_shown[0].content;
  EXPECT_EQ("Operation Successful", std::string(shown.title));
  EXPECT_EQ(0u, std::string(shown.text).find("Exit from Marvane Instant Network has successfully completed."));
  EXPECT_EQ("OK=1", buttons(shown));
  EXPECT_EQ("Do not display this message again", std::string(shown.checkText));
  EXPECT_EQ(310, shown.width);
  EXPECT_EQ("1", preference("VREN", "VREN_LeftAHNMessage"));
  answerDialogs(1, 1);
  m_window->showLeftInstantNetworkMessage(false);
  m_window->showLeftInstantNetworkMessage(false);
  EXPECT_EQ(2u, m_shown.size());
  EXPECT_EQ("0", preference("VREN", "VREN_LeftAHNMessage"));
}

// The wireless card back after standby while in an instant network: the question; staying ends
// with the left message, rejoining asks for the last network again without it.
TEST_F(Warnings, TheRejoinQuestionAfterStandby) {
  ASSERT_TRUE(startClean());
  for (INT_PTR answer : {2, 1}) {
    m_shown.clear();
    answerDialogs(answer, 0);
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_VREN_WIRELESS_CARD_AVAILABILITY), 2, 0);
    ASSERT_FALSE(m_shown.empty()) << answer;
    const NEB_DialogContent &asked = m_shown[0].content;
    EXPECT_EQ("Network Status Change", std::string(asked.title));
    EXPECT_EQ(0u, std::string(asked.text).find("You were previously in a Marvane Instant Network (ad hoc) before your "
                                               "computer went into standby/hibernate power mode.\n\nDo you wish"));
    EXPECT_EQ("Rejoin Marvane Instant Network=1,Stay In Current Network=2", buttons(asked));
    EXPECT_EQ(400, asked.width);
    if (answer == 2) {
      ASSERT_EQ(2u, m_shown.size());
      EXPECT_EQ("Operation Successful", std::string(m_shown[1].content.title));
    } else {
      EXPECT_EQ(1u, m_shown.size());
      EXPECT_FALSE(m_window->isInInstantNetwork());
    }
  }
}

// 150 s of discovery without anybody: the question, once a day; an unreadable date counts as
// none; Yes opens the troubleshooting topic.
TEST_F(Warnings, DiscoveryWithoutUsersAsksOnceADay) {
  ASSERT_TRUE(startClean());
  uitest::Clock::install();
  recordCallsAndBoxes();
  answerDialogs(1, 0);
  const struct {
    const char *stored;
    bool asked;
  } cases[] = {{"-", true}, {"2006x", true}, {"20000101", true}, {nullptr, false}};
  for (const auto &c : cases) {
    const std::string stored = c.stored != nullptr ? c.stored : today();
    section("General").setPreference("LastNoDiscoveryWarning", LUM_CString(stored.c_str()));
    m_shown.clear();
    clearCalls();
    m_window->OnDiscoveryActive(1);
    uitest::Clock::advance(149000);
    pump();
    EXPECT_TRUE(m_shown.empty()) << stored;
    uitest::Clock::advance(1000);
    pumpUntil([&] { return !m_shown.empty() || preference("General", "LastNoDiscoveryWarning") == today(); });
    pump();
    EXPECT_EQ(c.asked ? 1u : 0u, m_shown.size()) << stored;
    EXPECT_EQ(today(), preference("General", "LastNoDiscoveryWarning")) << stored;
    if (c.asked) {
      EXPECT_EQ("No Users Discovered", std::string(m_shown[0].content.title));
      EXPECT_EQ("&Yes=1,&No=2", buttons(m_shown[0].content));
      EXPECT_EQ(350, m_shown[0].content.width);
      EXPECT_EQ(std::vector<std::string>{" #DiscoveryTroubleshooting"}, helpTopics());
    }
    // the timer ran out: no second question later
    uitest::Clock::advance(300000);
    pump();
    EXPECT_EQ(c.asked ? 1u : 0u, m_shown.size()) << stored;
  }
}

// A visible user or the end of discovery stops the timer; the end of discovery also ends an
// open question.
TEST_F(Warnings, DiscoveryTimerStopsAndAnOpenQuestionEnds) {
  ASSERT_TRUE(startClean());
  uitest::Clock::install();
  answerDialogs(1, 0);
  m_window->OnDiscoveryActive(1);
  m_window->stopDiscoveryTimer();
  m_window->OnDiscoveryActive(1);
  m_window->OnDiscoveryActive(0);
  uitest::Clock::advance(200000);
  pump();
  EXPECT_TRUE(m_shown.empty());
  // The real question this time, driven once its modal run has begun (the script's own posts
  // would keep the timer from ever falling due).
  bool ended = false;
  std::unique_ptr<DialogScript> script;
  NEB_CDialog::setModalAnswer([&](const NEB_DialogContent &, INT_PTR &, int &) {
    if (!script)
      script = std::make_unique<DialogScript>(std::vector<DialogScript::Step>{{"No Users Discovered", [&](HWND) {
                                                                                 m_window->OnDiscoveryActive(0);
                                                                                 ended = true;
                                                                               }}});
    return false;
  });
  m_window->OnDiscoveryActive(1);
  uitest::Clock::advance(150000);
  EXPECT_TRUE(pumpUntil([&] { return ended; }));
  pump();
  ASSERT_NE(nullptr, script);
  EXPECT_TRUE(script->finished());
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "No Users Discovered"));
}

} // namespace
