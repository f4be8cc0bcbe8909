// A test machine for the network configuration classes: a device home (machine hive and
// stand-in state in its machine folder), a chosen Windows version, the IPsec policy agent
// stand-in, and readers for what the stand-ins recorded.
#pragma once

#include "DeviceHome.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "NEB_CRegistryKey.h"
#include "win32_process.h"
#include "win32_svc.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace netcfgtest {

// Collects every trace text of the given mask bits.
class TraceCollector : public LUM_CErrorClient {
public:
  explicit TraceCollector(unsigned mask) { LUM_CError::m_pcErrorHandlerGlb->addClient(this, mask); }
  ~TraceCollector() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int) override { m_all += std::string(text.c_str()) + "\n"; }
  const std::string &all() const { return m_all; }

private:
  std::string m_all;
};

class NetcfgMachine : public ::testing::Test {
protected:
  void useWindows(const char *preset) {
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(preset, &version)) << preset;
    win32::setWindowsVersion(version);
  }
  void TearDown() override { win32::resetWindowsVersion(); }

  std::string machine() const { return m_home.machineDir().string(); }

  void installAgent(DWORD startType, DWORD state) {
    win32::ServiceRecord agent;
    agent.name = "PolicyAgent";
    agent.startType = startType;
    agent.state = state;
    ASSERT_TRUE(win32::writeServiceRecord(agent));
  }
  win32::ServiceRecord agent() {
    win32::ServiceRecord record;
    EXPECT_TRUE(win32::readServiceRecord("PolicyAgent", record));
    return record;
  }

  static std::string machineString(const TCHAR *hive, const TCHAR *path, const TCHAR *name) {
    NEB_CRegistryKey key(hive, path);
    LUM_CString value;
    if (key.getStringValue(value, name) != 0)
      return "(missing)";
    return value.c_str();
  }

  // Every command the IPsec tool stand-ins received, as program name and arguments.
  std::vector<std::vector<std::string>> toolLog() const {
    std::vector<std::vector<std::string>> commands;
    std::ifstream file(m_home.machineDir() / "ipsec-tools.log");
    std::string line;
    while (std::getline(file, line)) {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      std::string field;
      while (std::getline(parts, field, '\t'))
        fields.push_back(field);
      commands.push_back(fields);
    }
    return commands;
  }
  std::string toolLogText() const {
    std::ifstream file(m_home.machineDir() / "ipsec-tools.log");
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
  }
  void clearToolLog() { std::filesystem::remove(m_home.machineDir() / "ipsec-tools.log"); }
  // A command line as the system writes it, as the tool receives it.
  static std::vector<std::string> received(const std::string &commandLine) {
    return win32::splitCommandLine(commandLine);
  }

  testsupport::DeviceHome m_home;
};

} // namespace netcfgtest
