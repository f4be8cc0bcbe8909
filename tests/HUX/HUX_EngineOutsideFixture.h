// The fixture of the engine's tests with the outside services and the automation object: the
// engine, its facade and the services of this tree in this process over the fake middleware,
// which plays the peers, with the fakes of the three outside services (their answers and events
// scripted) and the stand-ins of the client's windows, whose calls the test reads as lines.
#pragma once

#include "CUserAction.h"
#include "CfrmDBPicker.h"
#include "EngineServicesTest.h"
#include "GSI_Records.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace outsidetest {

using namespace std::chrono_literals;
using mmstest::PeerInfo;
using OutsideBox = huxtest::RecordedBox;

inline const bool s_outsideNoDisplay = [] { return unsetenv("DISPLAY") == 0; }();

class EngineOutside : public huxtest::EngineServicesTest {
protected:
  void SetUp() override {
    huxtest::EngineServicesTest::SetUp();
    recordCallsAndBoxes();
    ASSERT_TRUE(start());
  }

  void TearDown() override {
    huxtest::EngineServicesTest::TearDown();
    for (const char *name : {"PromptFwIcsService", "NorsCutoffTime", "NORS_ModeSetting"})
      section("General").deletePreference(name);
    section("NORS").deletePreference("AutoUpdateCutoffTime");
  }

  bool start() {
    bool started = startEngine();
    clear();
    s_outside->takeCalls();
    return started;
  }

  static std::string preference(const char *sectionName, const char *name) {
    return static_cast<const TCHAR *>(section(sectionName).getPreference(name, LUM_CString("(none)"), false));
  }
  static void setPreference(const char *sectionName, const char *name, const std::string &value) {
    section(sectionName).setPreference(name, LUM_CString(value.c_str()));
  }

  using huxtest::EngineServicesTest::peer;
  // A peer that arrived with a display name; its user id.
  UINT peer(const std::string &name) {
    PeerInfo info;
    info.friendly = name;
    LUM_VREN_HUid huid = peer(info);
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

  // The lines of windows of one class, in order.
  std::vector<std::string> linesOf(const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : calls())
      if (line.rfind(prefix, 0) == 0)
        found.push_back(line);
    return found;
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
    std::vector<std::string> taken = s_outside->takeCalls();
    m_serviceCalls.insert(m_serviceCalls.end(), taken.begin(), taken.end());
  }
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_boxes.clear();
    m_serviceCalls.clear();
  }

  std::vector<std::string> m_serviceCalls;
};

} // namespace outsidetest
