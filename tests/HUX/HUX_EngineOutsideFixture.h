// The fixture of the engine's tests with the outside services and the automation object: the
// engine, its facade and the services of this tree in this process over the fake middleware,
// which plays the peers, with the fakes of the three outside services (their answers and events
// scripted) and the stand-ins of the client's windows, whose calls the test reads as lines.
#pragma once

#include <gtest/gtest.h>

#include "CAppEngine.h"
#include "CUserAction.h"
#include "CfrmDBPicker.h"
#include "FakeGui.h"
#include "FakeOutsideServices.h"
#include "FakeSecureMiddleware.h"
#include "GSI_Records.h"
#include "HUX_TestDevice.h"
#include "MmsPeerInfo.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "win32_system.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace outsidetest {

using namespace std::chrono_literals;
using mmstest::PeerInfo;

inline const bool s_outsideNoDisplay = [] { return unsetenv("DISPLAY") == 0; }();

struct OutsideBox {
  std::string caption, text;
  UINT type;
};

class EngineOutside : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (s_control != nullptr)
      return;
    for (const char *service : huxtest::kServices)
      ASSERT_EQ(S_OK, huxtest::registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    ASSERT_EQ(S_OK, huxtest::registerLibrary(FAKE_OUTSIDE_LIBRARY));
    void *fakes = dlopen(FAKE_OUTSIDE_LIBRARY, RTLD_NOW);
    ASSERT_NE(nullptr, fakes);
    s_control = reinterpret_cast<FakeOutsideControlFunction>(dlsym(fakes, "fakeOutsideControl"))();
  }

  void SetUp() override {
    ASSERT_NE(nullptr, s_control);
    s_control->reset();
    win32::resetWindowsVersion();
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
    m_fake = std::make_unique<testsupport::FakeSecureMiddleware>();
    m_fake->provider = false;
    ASSERT_TRUE(start());
  }

  void TearDown() override {
    stop();
    m_fake.reset();
    for (const char *name : {"PromptFwIcsService", "NorsCutoffTime", "NORS_ModeSetting"})
      section("General").deletePreference(name);
    section("NORS").deletePreference("AutoUpdateCutoffTime");
    fakegui::setPrinter(nullptr);
    huxtest::quietBoxes();
  }

  bool start() {
    m_engine = CAppEngine::getInstance();
    if (m_engine == nullptr || !m_engine->createEngineWindow())
      return false;
    m_engine->createServices();
    bool started = m_engine->runStartupFlow();
    pump();
    clear();
    s_control->takeCalls();
    return started;
  }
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
  }

  static LUM_CPreferences &section(const char *name) {
    static std::map<std::string, std::unique_ptr<LUM_CPreferences>> sections;
    auto &found = sections[name];
    if (!found) {
      LUM_CString application;
      LUM_CApp::getInstance()->getAppNameAndInstance(application);
      found = std::make_unique<LUM_CPreferences>(application, name, "");
    }
    return *found;
  }
  static std::string preference(const char *sectionName, const char *name) {
    return static_cast<const TCHAR *>(section(sectionName).getPreference(name, LUM_CString("(none)"), false));
  }
  static void setPreference(const char *sectionName, const char *name, const std::string &value) {
    section(sectionName).setPreference(name, LUM_CString(value.c_str()));
  }

  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT)
        DispatchMessageA(&message);
  }
  static bool pumpUntil(const std::function<bool()> &test, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pump();
      if (test())
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  // A peer that arrived with a display name; its user id.
  UINT peer(const std::string &name) {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xBE100000u + ++s_peers, 0x5EED, 3, 4);
    LUM_VREN_HUid huid = m_fake->addPeer(played);
    m_fake->arrive(huid);
    PeerInfo info;
    info.friendly = name;
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    EXPECT_TRUE(pumpUntil([&] { return std::string(m_engine->getUserDisplayName(int(huid))) == name; }));
    return UINT(huid);
  }

  void send(EEngineMessage row, WPARAM wParam, LPARAM lParam = 0) {
    m_engine->SendMessage(m_engine->getMessageId(row), wParam, lParam);
  }
  CUserInfoList users(const std::vector<UINT> &ids) {
    CUserInfoList list;
    for (UINT id : ids) {
      CUserInfo user;
      user.m_nUserId = int(id);
      user.m_strName = m_engine->getUserDisplayName(int(id));
      list.AddTail(user);
    }
    return list;
  }
  static void saveDatabases(const std::vector<std::pair<std::string, std::string>> &entries) {
    int error = 0;
    NEB_CDBInfoList list;
    for (const auto &entry : entries) {
      NEB_CDBInfo info;
      info.m_strPath = entry.first.c_str();
      info.m_strTitle = entry.second.c_str();
      list.AddTail(info);
    }
    CDBListStore::getInstance(error)->saveDatabaseList(list);
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  // The lines of windows of one class, in order.
  std::vector<std::string> linesOf(const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : calls())
      if (line.rfind(prefix, 0) == 0)
        found.push_back(line);
    return found;
  }
  bool called(const std::string &line) {
    std::vector<std::string> all = calls();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // A line that starts with `prefix` and holds `part`.
  bool hasLine(const std::string &prefix, const std::string &part) {
    for (const std::string &line : calls())
      if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos)
        return true;
    return false;
  }
  std::string lastLine() {
    std::vector<std::string> all = calls();
    return all.empty() ? std::string("(no line)") : all.back();
  }
  static std::string fullAppName() {
    LUM_CString name;
    LUM_CApp::getInstance()->getFullAppName(name);
    return static_cast<const TCHAR *>(name);
  }
  bool serviceCalled(const std::string &prefix) {
    for (const std::string &call : m_serviceCalls)
      if (call.rfind(prefix, 0) == 0)
        return true;
    return false;
  }
  void takeServiceCalls() {
    std::vector<std::string> taken = s_control->takeCalls();
    m_serviceCalls.insert(m_serviceCalls.end(), taken.begin(), taken.end());
  }
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_boxes.clear();
    m_serviceCalls.clear();
  }
  std::vector<OutsideBox> boxes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_boxes;
  }
  void answerBox(int answer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_boxAnswers.push_back(answer);
  }

  inline static FakeOutsideControl *s_control = nullptr;
  inline static unsigned s_peers = 0;
  std::unique_ptr<testsupport::FakeSecureMiddleware> m_fake;
  CAppEngine *m_engine = nullptr;
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_serviceCalls;
  std::vector<OutsideBox> m_boxes;
  std::deque<int> m_boxAnswers;
};

} // namespace outsidetest
