// The desktop client's engine as it starts, in one test process: the engine with its facade and
// every service of this tree over the fake middleware (which plays the peers) and the fakes of
// the outside services, in the test program's device home (tests/HUX/HUX_TestDevice). The
// start-up and shutdown steps run as in the client.
//
// The test program links HUX_TestDevice.cpp and defines SERVICE_LIBRARY_DIR (the folder of the
// service libraries) and FAKE_OUTSIDE_LIBRARY (the outside services' fakes).
#pragma once

#include "CAppEngine.h"
#include "FakeGui.h"
#include "FakeOutsideServices.h"
#include "FakeSecureMiddleware.h"
#include "HUX_TestDevice.h"
#include "MmsPeerInfo.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace huxtest {

struct RecordedBox {
  std::string caption, text;
  UINT type;
};

class EngineServicesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (s_outside != nullptr)
      return;
    for (const char *service : kServices)
      ASSERT_EQ(S_OK, registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    ASSERT_EQ(S_OK, registerLibrary(FAKE_OUTSIDE_LIBRARY));
    void *fakes = dlopen(FAKE_OUTSIDE_LIBRARY, RTLD_NOW);
    ASSERT_NE(nullptr, fakes);
    s_outside = reinterpret_cast<FakeOutsideControlFunction>(dlsym(fakes, "fakeOutsideControl"))();
  }

  void SetUp() override {
    ASSERT_NE(nullptr, s_outside);
    s_outside->reset();
    win32::resetWindowsVersion();
    renewMiddleware();
  }

  void TearDown() override {
    stop();
    m_fake.reset();
    fakegui::setPrinter(nullptr);
    quietBoxes();
    win32::resetWindowsVersion();
  }

  // The client's start: engine window, services, the start-up flow (true when it went on).
  bool startEngine() {
    m_engine = CAppEngine::getInstance();
    if (m_engine == nullptr || !m_engine->createEngineWindow())
      return false;
    m_engine->createServices();
    bool started = m_engine->runStartupFlow();
    pump();
    return started;
  }
  // The client's shutdown steps, then the engine is gone.
  virtual void stop() {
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
  }

  // A middleware without peers, for a further start in the same test after stop(); no security
  // unless the test installs it. The old one goes first: its end uninstalls the middleware.
  void renewMiddleware() {
    m_fake.reset();
    m_fake = std::make_unique<testsupport::FakeSecureMiddleware>();
    m_fake->provider = false;
  }

  // A peer that arrived and whose user information the membership service read; its user id.
  LUM_VREN_HUid peer(const mmstest::PeerInfo &info, bool secure = false, bool trusted = false,
                     const std::string &certificate = "") {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xBE000000u + ++s_peers, 0x5EED, 3, 4);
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

  // Serves this thread's windows until nothing is left.
  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT)
        DispatchMessageA(&message);
  }
  // Serves the windows until the test holds or the limit passed (the services post from their
  // threads).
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

  // The stand-in windows' calls as lines, and message boxes answered from a queue (Yes or OK
  // when it is empty).
  void recordCallsAndBoxes() {
    fakegui::setPrinter([this](const std::string &line) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls.push_back(line);
    });
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.push_back({caption, text, type});
      int answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
      if (!m_boxAnswers.empty()) {
        answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
      }
      return answer;
    });
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  bool called(const std::string &line) {
    std::vector<std::string> all = calls();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  void clearCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_boxes.clear();
  }
  std::vector<RecordedBox> boxes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_boxes;
  }
  void answerBox(int answer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_boxAnswers.push_back(answer);
  }

  // The outside services' fakes: answers, failures at creation, events (reset for each test).
  static inline FakeOutsideControl *s_outside = nullptr;
  static inline unsigned s_peers = 0;
  std::unique_ptr<testsupport::FakeSecureMiddleware> m_fake;
  CAppEngine *m_engine = nullptr;
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::vector<RecordedBox> m_boxes;
  std::deque<int> m_boxAnswers;
};

} // namespace huxtest
