// Test helpers of the test manager: a view that records every result, a manager whose
// names and addresses come from the test (this device's names seam), the tool's settings
// written into the device's user hive, and the log file read back with its clock fields
// replaced.
#pragma once

#include <arpa/inet.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_CDiagnosticSettings.h"
#include "NEB_CLocalIdentity.h"
#include "NEB_CRegistryKey.h"
#include "NEB_CTestManager.h"
#include "Reach_TestReporter.h"

namespace reachtest {

struct ViewResult {
  std::string label;
  int quality;
  int column;
  int64_t received;
  int64_t total;
};

class RecordingView : public NEB_IResultView {
public:
  void updateResult(const LUM_CString &label, int quality, int column, int64_t received, int64_t total) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_results.push_back({utf8(label), quality, column, received, total});
    }
    m_changed.notify_all();
  }
  std::vector<ViewResult> results() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_results;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_results.clear();
  }
  // Waits until the results seen so far satisfy the test; false after the limit.
  bool waitUntil(const std::function<bool(const std::vector<ViewResult> &)> &test,
                 std::chrono::milliseconds limit = kLimit) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] { return test(m_results); });
  }
  // The latest result of the label in each column (quality -1 where none came).
  static std::map<int, ViewResult> latest(const std::vector<ViewResult> &results, const std::string &label) {
    std::map<int, ViewResult> found;
    for (const ViewResult &result : results)
      if (result.label == label)
        found[result.column] = result;
    return found;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<ViewResult> m_results;
};

// A device's host name, and its addresses when given (else the system's).
class ChosenIdentity : public NEB_CLocalIdentity {
public:
  explicit ChosenIdentity(const std::string &hostName) : m_hostName(hostName) {}

protected:
  LUM_CString readHostName() const override { return LUM_CString(m_hostName.c_str()); }

private:
  std::string m_hostName;
};

class ChosenAddresses : public NEB_CLocalAddresses {
public:
  explicit ChosenAddresses(std::vector<std::string> addresses, const char *mask = "255.255.255.0")
      : m_addresses(std::move(addresses)), m_mask(mask) {}
  std::vector<NEB_TLocalAddress> list() const override {
    std::vector<NEB_TLocalAddress> list;
    for (const std::string &text : m_addresses)
      list.push_back({inet_addr(text.c_str()), inet_addr(m_mask)});
    return list;
  }

private:
  std::vector<std::string> m_addresses;
  const char *m_mask;
};

// The manager with the test's host name; it counts the probe failures it is told of.
class TestManager : public NEB_CTestManager {
public:
  TestManager(NEB_IResultView *view, const std::string &hostName, bool logging = true)
      : NEB_CTestManager(view, logging, std::make_unique<ChosenIdentity>(hostName), nullptr) {}
  // The probes end before the counts they report into.
  ~TestManager() override { shutdown(); }

  using NEB_CTestManager::resultLogger;

  // Every line handed to the log, with what the log answered.
  int logText(const LUM_CString &text, int milliseconds) override {
    int result = NEB_CTestManager::logText(text, milliseconds);
    {
      std::lock_guard<std::mutex> guard(m_errorLock);
      m_logResults.push_back({utf8(text), result});
    }
    m_errorCame.notify_all();
    return result;
  }
  // Waits until the log answered a line holding the part with the result.
  bool waitForLogResult(const std::string &part, int result) {
    std::unique_lock<std::mutex> guard(m_errorLock);
    return m_errorCame.wait_for(guard, kLimit, [&] {
      for (const auto &entry : m_logResults)
        if (entry.second == result && entry.first.find(part) != std::string::npos)
          return true;
      return false;
    });
  }

  void onProbeError(int kind, int port, const LUM_CString &address, DWORD code, const LUM_CString &text) override {
    {
      std::lock_guard<std::mutex> guard(m_errorLock);
      ++m_errors[kind];
    }
    m_errorCame.notify_all();
    NEB_CTestManager::onProbeError(kind, port, address, code, text);
  }
  bool waitForErrors(int kind, int count) {
    std::unique_lock<std::mutex> guard(m_errorLock);
    return m_errorCame.wait_for(guard, kLimit, [&] { return m_errors[kind] >= count; });
  }

private:
  std::mutex m_errorLock;
  std::condition_variable m_errorCame;
  std::map<int, int> m_errors;
  std::vector<std::pair<std::string, int>> m_logResults;
};

// A device for the manager: its hives and folders, the application object and the settings
// store (one per process) made for it and gone with it.
class ManagerDevice {
public:
  ManagerDevice() { LUM_CApp::getInstance()->initialize(); }
  ~ManagerDevice() {
    NEB_CDiagnosticSettings::destroyInstance();
    LUM_CApp::getInstance()->shutdown();
  }

  // Writes one value of the tool's settings (read at the next construction or start).
  static void set(const char *name, const std::string &value) {
    NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), _T("Software\\Marvane Networks\\Marvane Diagnostic"));
    NEB_CRegistryData data;
    data.setString(LUM_CString(value.c_str()));
    ASSERT_EQ(0, key.setValueData(LUM_CString(name), data));
  }
  // The default log file: "MarvaneDiagnostics.txt" in the application data folder.
  static std::string logPath(const std::string &name = "MarvaneDiagnostics.txt") {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppDataDir(folder);
    return utf8(folder) + "/" + name;
  }

  testsupport::DeviceHome home;
};

// The log's lines as written (CR LF cut off; a line without one is left out: still being
// written).
inline std::vector<std::string> logLines(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  std::string text = all.str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// True when the text matches the pattern, in which '9' stands for any digit.
inline bool matchesDigits(const std::string &text, const std::string &pattern) {
  if (text.size() != pattern.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
      return false;
  return true;
}

// True for a line that begins with the time of day ("12:00:01 ").
inline bool isStamped(const std::string &line) { return matchesDigits(line.substr(0, 9), "99:99:99 "); }

// The text of each stamped line ("12:00:01 text"), without its stamp.
inline std::vector<std::string> loggedTexts(const std::string &path) {
  std::vector<std::string> texts;
  for (const std::string &line : logLines(path))
    if (isStamped(line))
      texts.push_back(line.substr(9));
  return texts;
}

inline size_t countContaining(const std::vector<std::string> &lines, const std::string &part) {
  size_t found = 0;
  for (const std::string &line : lines)
    if (line.find(part) != std::string::npos)
      ++found;
  return found;
}

// Waits until the log holds a line with the part (at least count of them).
inline bool waitForLogLine(const std::string &path, const std::string &part, size_t count = 1) {
  auto end = Clock::now() + kLimit;
  while (Clock::now() < end) {
    if (countContaining(loggedTexts(path), part) >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // polls a file, no other signal
  }
  return false;
}

} // namespace reachtest
