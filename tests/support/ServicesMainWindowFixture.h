// The desktop client as it starts, in one test process: the engine with its facade and every
// service of this tree over the fake middleware (which plays the peers), the fakes of the
// outside services, and the real main window offscreen, in the test program's device home
// (tests/HUX/HUX_TestDevice). The start-up flow runs as in the client, so the window is made,
// placed and bound by the engine itself.
//
// The test program links HUX_TestDevice.cpp and defines SERVICE_LIBRARY_DIR (the folder of the
// service libraries) and FAKE_OUTSIDE_LIBRARY (the outside services' fakes).
#pragma once

#include "CAppEngine.h"
#include "CfrmMain.h"
#include "FakeOutsideServices.h"
#include "FakeSecureMiddleware.h"
#include "HUX_TestDevice.h"
#include "MmsPeerInfo.h"
#include "UiTest.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "win32_system.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace maintest {

class ServicesMainWindowFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (s_outside != nullptr)
      return;
    for (const char *service : huxtest::kServices)
      ASSERT_EQ(S_OK, huxtest::registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    ASSERT_EQ(S_OK, huxtest::registerLibrary(FAKE_OUTSIDE_LIBRARY));
    void *fakes = dlopen(FAKE_OUTSIDE_LIBRARY, RTLD_NOW);
    ASSERT_NE(nullptr, fakes);
    s_outside = reinterpret_cast<FakeOutsideControlFunction>(dlsym(fakes, "fakeOutsideControl"))();
  }

  void SetUp() override {
    ASSERT_NE(nullptr, s_outside);
    s_outside->reset();
    win32::resetWindowsVersion();
    win32ui::setScreenSize(1024, 768);
    // Every test starts as a first start: the window's place from an earlier test is gone.
    for (const char *name : {"MainWndLeft", "MainWndTop", "MainWndWidth", "MainWndHeight", "MainWndOnlineHeight",
                             "MainWndGroupsHeight", "MainWndGroupWidth", "MainWndOnlineVisible",
                             "MainWndGroupsVisible"})
      section("WinPos").deletePreference(name);
    renewMiddleware();
  }

  void TearDown() override {
    stop();
    m_fake.reset();
    for (const auto &set : m_set)
      section(set.first).deletePreference(set.second.c_str());
    m_set.clear();
    huxtest::quietBoxes();
    win32::resetWindowsVersion();
  }

  // The client's start: engine window, services, the start-up flow; true when the flow went on
  // and the main window exists (then in m_window).
  bool start() {
    m_engine = CAppEngine::getInstance();
    if (m_engine == nullptr || !m_engine->createEngineWindow())
      return false;
    m_engine->createServices();
    bool started = m_engine->runStartupFlow();
    pump();
    m_window = CfrmMain::getInstance();
    return started && m_window != nullptr && m_window->GetSafeHwnd() != nullptr;
  }
  // The client's shutdown steps; the engine and its window are gone afterwards.
  void stop() {
    if (m_engine == nullptr)
      return;
    m_engine->destroyOpenWindows();
    m_engine->deactivateMainWindow();
    m_engine->preShutdownCleanup();
    m_engine->destroyServices();
    m_engine->destroyMainWindow();
    pump();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    m_engine = nullptr;
    m_window = nullptr;
  }

  // A middleware without peers, for a further start() in the same test after stop(); no security
  // unless the test installs it. The old one goes first: its end uninstalls the middleware.
  void renewMiddleware() {
    m_fake.reset();
    m_fake = std::make_unique<testsupport::FakeSecureMiddleware>();
    m_fake->provider = false;
  }

  // A preference of the client ("General", "WinPos", ...) for this test; removed at its end.
  void setPreference(const char *sectionName, const char *name, const std::string &value) {
    section(sectionName).setPreference(name, LUM_CString(value.c_str()));
    m_set.emplace_back(sectionName, name);
  }

  // A peer that arrived and whose user information the membership service read; its user id.
  LUM_VREN_HUid peer(const mmstest::PeerInfo &info, bool secure = false, bool trusted = false,
                     const std::string &certificate = "") {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xBE100000u + ++s_peers, 0x5EED, 3, 4);
    played.secure = secure;
    played.trusted = trusted;
    played.certificateUser = certificate;
    LUM_VREN_HUid huid = m_fake->addPeer(played);
    m_fake->arrive(huid);
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  // The peer sends changed user information.
  void update(LUM_VREN_HUid huid, const mmstest::PeerInfo &info) {
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 1));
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

  // Serves this thread's windows until nothing is left.
  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT)
        DispatchMessageA(&message);
  }
  // Serves the windows until the test holds or the limit passed.
  static bool pumpUntil(const std::function<bool()> &test,
                        std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pump();
      if (test())
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static LUM_CPreferences &section(const std::string &name) {
    static std::vector<std::pair<std::string, std::unique_ptr<LUM_CPreferences>>> sections;
    for (auto &open : sections)
      if (open.first == name)
        return *open.second;
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    sections.emplace_back(name, std::make_unique<LUM_CPreferences>(application, name.c_str(), ""));
    return *sections.back().second;
  }

  // The outside services' fakes: answers, failures at creation, events (reset for each test).
  static inline FakeOutsideControl *s_outside = nullptr;
  static inline unsigned s_peers = 0;
  std::unique_ptr<testsupport::FakeSecureMiddleware> m_fake;
  CAppEngine *m_engine = nullptr;
  CfrmMain *m_window = nullptr;
  std::vector<std::pair<std::string, std::string>> m_set;
};

} // namespace maintest
