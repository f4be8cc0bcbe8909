// The main window as the client starts it: the engine with its real services over the fake
// middleware, the window made by the start-up flow, the features the services report.
#include "ServicesMainWindowFixture.h"

#include "NEBCmdBar32.h"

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

} // namespace
