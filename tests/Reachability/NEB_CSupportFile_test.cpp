// The tool's command line and the support file it writes for a client, in a device's hives.
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_CDiagnosticSettings.h"
#include "NEB_CSupportFile.h"
#include "NEB_CTestManager.h"
#include "NEB_TCommandLine.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using reachtest::utf8;

// Binary mode keeps CR LF pairs and zero bytes as they are on disk. A file that cannot be opened
// gives an empty string.
std::string fileText(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

TEST(CommandLine, OptionsAndTheirValues) {
  struct Case {
    std::vector<const char *> arguments;
    bool getInfo;
    const char *path;
    // The handle is read as hexadecimal digits without a prefix, so "ff" gives 0xFF. Text that is
    // not hexadecimal, or 17 digits, one more than a 64-bit value holds, gives 0 and leaves the
    // other options as they were.
    uintptr_t window;
  } cases[] = {
      {{"-getinfo", "/home/ann/My Files/support.txt", "-reportwnd", "0012AB3C"}, true, "/home/ann/My Files/support.txt",
       0x12AB3C},
      {{"-GETINFO", "a.txt", "-ReportWnd", "ff"}, true, "a.txt", 0xFF},
      {{"-reportwnd", "0012AB3C", "-getinfo", "b.txt"}, true, "b.txt", 0x12AB3C},
      {{"-getinfo"}, false, "", 0},                        // an option without its value
      {{"a.txt", "-reportwnd"}, false, "", 0},             // other arguments are ignored
      {{"-getinfo", "c.txt", "-reportwnd", "zz"}, true, "c.txt", 0}, // no handle
      {{"-getinfo", "c.txt", "-reportwnd", "12345678901234567"}, true, "c.txt", 0},
      {{}, false, "", 0},
  };
  for (const Case &each : cases) {
    std::vector<LUM_CString> arguments;
    std::string trace;
    for (const char *argument : each.arguments) {
      arguments.push_back(LUM_CString(argument));
      trace += std::string(argument) + " ";
    }
    SCOPED_TRACE(trace);
    NEB_TCommandLine line = NEB_TCommandLine::parse(arguments);
    EXPECT_EQ(each.getInfo, line.getInfo);
    EXPECT_EQ(each.path, utf8(line.path));
    EXPECT_EQ(each.window, line.window);
  }
}

class SupportFile : public ::testing::Test {
protected:
  // A destructor's body runs before the members are destroyed, so the settings instance goes while
  // m_home still exists, and the next test does not inherit it.
  ~SupportFile() override { NEB_CDiagnosticSettings::destroyInstance(); }
  testsupport::DeviceHome m_home;
};

TEST_F(SupportFile, HoldsTheSystemInformationInUtf8WithoutATerminatingZero) {
  std::string path = (m_home.path() / "a folder with blanks" / "support file.txt").string();
  std::filesystem::create_directories(m_home.path() / "a folder with blanks");
  // The temporary stream is closed at the end of this statement, so all 100000 bytes are in the
  // file before write opens the same path.
  std::ofstream(path) << std::string(100000, 'x'); // an older, longer file is emptied first
  ASSERT_EQ(1, NEB_CSupportFile::write(LUM_CString(path.c_str())));
  std::string text = fileText(path);
  EXPECT_EQ(utf8(NEB_CTestManager(nullptr, false).getSystemInfoText()), text);
  EXPECT_EQ(std::string::npos, text.find('\0'));
  // With fewer than two bytes, size() - 2 below would wrap to a huge number and substr would
  // throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ("\r\n", text.substr(text.size() - 2));
  // Each search starts where the last heading was found, so a heading that stands too early is not
  // found and the order is proved along with the presence.
  size_t at = 0;
  for (const char *section : {"**System Settings**\r\n", "**End of System Settings**\r\n", "**IP Settings**\r\n",
                              "**Other System IP Settings**\r\n", "**End of Other System IP Settings**\r\n",
                              "**End of IP Settings**\r\n"}) {
    size_t found = text.find(section, at);
    ASSERT_NE(std::string::npos, found) << section << " in order";
    at = found;
  }
}

TEST_F(SupportFile, FolderThatDoesNotExistGivesZero) {
  std::string path = (m_home.path() / "missing" / "support.txt").string();
  // The result is 1 for a written file and 0 for a failure; the missing folder is not created on
  // the way.
  EXPECT_EQ(0, NEB_CSupportFile::write(LUM_CString(path.c_str())));
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
