// The desktop client as it starts, in one test process: the engine with its facade and every
// service of this tree over the fake middleware (which plays the peers), the fakes of the
// outside services, and the real main window offscreen, in the test program's device home
// (tests/HUX/HUX_TestDevice). The start-up flow runs as in the client, so the window is made,
// placed and bound by the engine itself.
//
// The test program links HUX_TestDevice.cpp and defines SERVICE_LIBRARY_DIR (the folder of the
// service libraries) and FAKE_OUTSIDE_LIBRARY (the outside services' fakes).
#pragma once

#include "CfrmMain.h"
#include "EngineServicesTest.h"
#include "UiTest.h"

#include "win32_ui.h"

#include <string>
#include <utility>
#include <vector>

namespace maintest {

class ServicesMainWindowFixture : public huxtest::EngineServicesTest {
protected:
  void SetUp() override {
    huxtest::EngineServicesTest::SetUp();
    win32ui::setScreenSize(1024, 768);
    // Every test starts as a first start: the window's place from an earlier test is gone.
    for (const char *name : {"MainWndLeft", "MainWndTop", "MainWndWidth", "MainWndHeight", "MainWndOnlineHeight",
                             "MainWndGroupsHeight", "MainWndGroupWidth", "MainWndOnlineVisible",
                             "MainWndGroupsVisible"})
      section("WinPos").deletePreference(name);
  }

  void TearDown() override {
    huxtest::EngineServicesTest::TearDown();
    for (const auto &set : m_set)
      section(set.first).deletePreference(set.second.c_str());
    m_set.clear();
  }

  // The client's start: true when the flow went on and the main window exists (then in m_window).
  bool start() {
    bool started = startEngine();
    m_window = CfrmMain::getInstance();
    return started && m_window != nullptr && m_window->GetSafeHwnd() != nullptr;
  }
  // The client's shutdown steps; the engine and its window are gone afterwards.
  void stop() override {
    huxtest::EngineServicesTest::stop();
    m_window = nullptr;
  }

  // A preference of the client ("General", "WinPos", ...) for this test; removed at its end.
  void setPreference(const char *sectionName, const char *name, const std::string &value) {
    section(sectionName).setPreference(name, LUM_CString(value.c_str()));
    m_set.emplace_back(sectionName, name);
  }

  // The peer leaves the network.
  void leave(LUM_VREN_HUid huid) { m_fake->leave(huid); }
  // The engine knows the peer with this status (the services post from their threads).
  bool waitForUser(LUM_VREN_HUid huid, LUM_MMS_EUserStatus wanted = LUM_MMS_EUserStatus_ONLINE) {
    return pumpUntil([&] {
      LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus(-1);
      return m_engine->getUserStatus(int(huid), status) && status == wanted;
    });
  }

  CfrmMain *m_window = nullptr;
  std::vector<std::pair<std::string, std::string>> m_set;
};

} // namespace maintest
