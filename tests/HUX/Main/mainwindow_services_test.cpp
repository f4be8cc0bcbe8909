// The main window as the client starts it: the engine with its real services over the fake
// middleware, the window made by the start-up flow, the features the services report.
#include "ServicesMainWindowFixture.h"

#include "CUIScheme.h"
#include "NEBCmdBar32.h"

#include <mutex>
#include <vector>
#include <string>

using maintest::ServicesMainWindowFixture;

namespace {

std::string buttonTexts(NEB_CCmdBar &bar, int index) {
  char text[128] = {}, bold[128] = {};
  C32BUTTONINFO info{};
  info.mask = C32BIF_TEXT | C32BIF_TEXT2;
  info.text = text;
  info.textSize = sizeof(text);
  info.text2 = bold;
  info.text2Size = sizeof(bold);
  bar.getButton(index, &info);
  return std::string(bold) + "|" + text;
}

// A first start: the window is made, placed at its default size in the middle of the work
// area and shows the user's own name; a peer that arrives becomes known to the engine.
TEST_F(ServicesMainWindowFixture, AFirstStartShowsTheWindowAndThePeersArrive) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(m_window->IsWindowVisible());
  RECT r{};
  m_window->GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 400);
  EXPECT_EQ((r.left + r.right) / 2, 512);
  std::string name = buttonTexts(m_window->buttonBar(), m_window->nameButtonId());
  EXPECT_NE(name.find("|(Online)"), std::string::npos) << name;
  EXPECT_NE(name.find('|'), 0u) << name; // the own name in bold

  mmstest::PeerInfo bert;
  LUM_VREN_HUid huid = peer(bert);
  ASSERT_TRUE(waitForUser(huid));
  leave(huid);
  EXPECT_TRUE(pumpUntil([&] {
    LUM_MMS_EUserStatus status;
    return !m_engine->getUserStatus(int(huid), status) || status == LUM_MMS_EUserStatus_OFFLINE;
  }));
}

// The main window and every window in it are shown and painted before networking comes on: the
// peers' connections and arrivals, which the window's thread handles as well, come after the
// window is on the display instead of before it; without the preference to start minimised.
TEST_F(ServicesMainWindowFixture, TheWindowIsPaintedBeforeThePeersConnect) {
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "started minimised" : "started shown");
    setPreference("General", "StartMinFlag", minimised ? "1" : "0");
    bool activated = false, shown = false;
    std::vector<HWND> unpainted;
    m_fake->whenNetworkingActivated = [&] {
      activated = true;
      CfrmMain *window = CfrmMain::getInstance();
      HWND main = window != nullptr ? window->GetSafeHwnd() : nullptr;
      shown = main != nullptr && ::IsWindowVisible(main);
      if (main == nullptr || ::GetUpdateRect(main, nullptr, FALSE))
        unpainted.push_back(main);
      for (HWND child = ::GetWindow(main, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child) && ::GetUpdateRect(child, nullptr, FALSE))
          unpainted.push_back(child);
    };
    ASSERT_TRUE(start());
    EXPECT_TRUE(activated);
    EXPECT_TRUE(shown);
    if (!minimised) {
      EXPECT_TRUE(unpainted.empty()) << unpainted.size() << " windows not painted yet";
    }
    EXPECT_EQ(!minimised, bool(m_window->IsWindowVisible()));
    stop();
    renewMiddleware();
  }
}

// The optional buttons and the security icon follow what the services report: Notes replication
// when its service is there, the lock while security is installed, the print button with the
// preference when printer sharing (the printer sharing service registered here) is on. The
// instant network button needs the middleware's support, which this system does not have.
TEST_F(ServicesMainWindowFixture, TheButtonBarAndTheSecurityIconFollowTheServices) {
  const struct {
    const char *name;
    bool security;
    HRESULT notes;
  } cases[] = {{"replication, no security", false, S_OK}, {"security, no replication", true, E_FAIL}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    s_outside->noteCreation = c.notes;
    m_fake->provider = c.security;
    setPreference("General", "ShowPrintFilesButton", "1");
    ASSERT_TRUE(start());
    NEB_CCmdBar &bar = m_window->buttonBar();
    EXPECT_EQ(m_window->printButtonId(), 3);
    EXPECT_EQ(m_window->instantNetworkButtonId(), -1);
    if (c.notes == S_OK) {
      // status, name, separator, print, separator, replication, separator, filter
      EXPECT_EQ(bar.getButtonCount(), 8);
      EXPECT_EQ(m_window->replicateButtonId(), 5);
      EXPECT_EQ(m_window->filterButtonId(), 7);
      C32BUTTONINFO info{};
      info.mask = C32BIF_ENABLED | C32BIF_COMMAND | C32BIF_IMAGE;
      bar.getButton(m_window->replicateButtonId(), &info);
      EXPECT_EQ(info.enabled, 1);
      EXPECT_EQ(info.command, 3167);
      EXPECT_EQ(info.image, CUIScheme::getInstance()->getStatusIndex(TEXT("replicate")));
    } else {
      EXPECT_EQ(bar.getButtonCount(), 6);
      EXPECT_EQ(m_window->replicateButtonId(), -1);
      EXPECT_EQ(m_window->filterButtonId(), 5);
    }
    const _SB_TRAYICON *lock = m_window->statusBar().trayIcon(2);
    if (c.security) {
      ASSERT_NE(lock, nullptr);
      EXPECT_EQ(std::string(static_cast<LPCTSTR>(lock->tooltip)), "Security is active.");
      EXPECT_NE(lock->data, 0u); // the Security submenu opens from it
    } else {
      EXPECT_EQ(lock, nullptr);
    }
    stop();
    renewMiddleware();
  }
}

// The sharing icon: a client of another user's connection names the host, a host says so,
// otherwise there is none; without the sharing service nothing is asked.
TEST_F(ServicesMainWindowFixture, TheSharingIconShowsClientHostOrNothing) {
  const struct {
    const char *name;
    HRESULT creation;
    char sharing, hostKnown;
    const char *tooltip; // nullptr: no icon
  } cases[] = {{"client", S_OK, 1, 1, "Connected to Bert"},
               {"host", S_OK, 1, 0, "Currently sharing Internet Connection"},
               {"neither", S_OK, 0, 0, nullptr},
               {"no sharing service", E_FAIL, 1, 0, nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->sharingCreation = c.creation;
      s_outside->sharing = c.sharing;
      s_outside->hostKnown = c.hostKnown;
    }
    ASSERT_TRUE(start());
    // The host's name comes from the member list once the host is known.
    mmstest::PeerInfo bert;
    LUM_VREN_HUid host = peer(bert);
    ASSERT_TRUE(waitForUser(host));
    {
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->hostUser = unsigned(host);
    }
    if (c.hostKnown != 0)
      m_window->updateICSStatus();
    const _SB_TRAYICON *icon = m_window->statusBar().trayIcon(1);
    if (c.tooltip == nullptr) {
      EXPECT_EQ(icon, nullptr);
    } else {
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(std::string(static_cast<LPCTSTR>(icon->tooltip)), c.tooltip);
      EXPECT_NE(icon->icon, nullptr);
    }
    stop();
    s_outside->reset();
    renewMiddleware();
  }
}

// The service's progress reaches the icon only when a sharing flow ends (codes 46 to 49); a
// host that disconnects this client always updates it.
TEST_F(ServicesMainWindowFixture, TheSharingIconChangesAtTheEndOfASharingFlow) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_outside->fireSharing);
  EXPECT_EQ(m_window->statusBar().trayIcon(1), nullptr);
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->sharing = 1;
  }
  auto status = [&](unsigned code) {
    s_outside->fireSharing([code](_NEB_ICS_IServiceEvents *sink) { sink->onStatus(code); });
    pump();
  };
  for (unsigned code : {0u, 23u, 45u, 50u}) {
    status(code);
    EXPECT_EQ(m_window->statusBar().trayIcon(1), nullptr) << code;
  }
  status(46);
  EXPECT_TRUE(pumpUntil([&] { return m_window->statusBar().trayIcon(1) != nullptr; }));
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->sharing = 0;
  }
  status(49);
  EXPECT_TRUE(pumpUntil([&] { return m_window->statusBar().trayIcon(1) == nullptr; }));
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->sharing = 1;
  }
  m_window->OnICSHostDisconnect();
  EXPECT_NE(m_window->statusBar().trayIcon(1), nullptr);
}

} // namespace
