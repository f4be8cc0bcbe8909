// The firewall switch for folder sharing against the firewall stand-in's profile.
#include "NEB_CSysConfigManager.h"
#include "NetcfgMachine.h"

#include <filesystem>
#include <fstream>

namespace {

const TCHAR *const kCfsKey = _T("SOFTWARE\\Marvane Networks\\Marvane\\CFS");

class NEB_CSysConfigManagerTest : public netcfgtest::NetcfgMachine {
protected:
  void SetUp() override { useWindows("xp-sp2"); }
  // The singleton outlives the fixture, so it is shut down before the base class resets the
  // Windows version; otherwise its state could reach the next test.
  void TearDown() override {
    NEB_CSysConfigManager::getInstance()->shutdown();
    NetcfgMachine::TearDown();
  }
  // Replaces the whole profile. The machine folder is created first because an output stream does
  // not create missing directories.
  void profile(const std::string &lines) {
    std::filesystem::create_directories(m_home.machineDir());
    std::ofstream(win32::firewallStateFile()) << lines;
  }
  std::string profile() {
    std::ifstream file(win32::firewallStateFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Yields "(missing)" when the value cannot be read, which keeps "never recorded" apart from a
  // recorded "0".
  std::string status() { return machineString(_T("HKEY_LOCAL_MACHINE"), kCfsKey, _T("FirewallStatus")); }
  int configure(bool enable) { return NEB_CSysConfigManager::getInstance()->configureFirewallForFolderSharing(enable); }
};

TEST_F(NEB_CSysConfigManagerTest, OlderWindowsIsNotSupportedAndNothingChanges) {
  const std::string closed = "445 TCP 0\n139 TCP 0\n137 UDP 0\n138 UDP 0\n";
  profile(closed);
  // Each version must be refused with 580 before the profile or the registry is touched.
  for (const char *windows : {"2000", "xp", "xp-sp1"}) {
    useWindows(windows);
    EXPECT_EQ(configure(true), 580) << windows;
  }
  EXPECT_EQ(profile(), closed);
  EXPECT_EQ(status(), "(missing)");
}

TEST_F(NEB_CSysConfigManagerTest, OpeningAndClosingUndoOnlyItsOwnChange) {
  profile("445 TCP 0\n139 TCP 0\n137 UDP 0\n138 UDP 0\n");
  EXPECT_EQ(configure(true), 0);
  EXPECT_EQ(profile(), "445 TCP 1\n139 TCP 1\n137 UDP 1\n138 UDP 1\n");
  EXPECT_EQ(status(), "1");
  EXPECT_EQ(configure(false), 0);
  EXPECT_EQ(profile(), "445 TCP 0\n139 TCP 0\n137 UDP 0\n138 UDP 0\n");
  EXPECT_EQ(status(), "0");

  // Ports the user opened are left open.
  profile("445 TCP 1\n139 TCP 1\n137 UDP 1\n138 UDP 1\n");
  // All four ports are open already, so the call succeeds but records 0, and the close that
  // follows has nothing to undo.
  EXPECT_EQ(configure(true), 0);
  EXPECT_EQ(status(), "0");
  EXPECT_EQ(configure(false), 0);
  EXPECT_EQ(profile(), "445 TCP 1\n139 TCP 1\n137 UDP 1\n138 UDP 1\n");
}

TEST_F(NEB_CSysConfigManagerTest, APortOpenedBeforeAFailureIsClosedAgainLater) {
  // Both rows fail at the second port, after 445 has been opened: once because 139 is locked, once
  // because it has no line.
  const struct {
    const char *name;
    const char *secondPort;
  } cases[] = {{"refuses the change", "139 TCP 0 locked\n"}, {"is not listed", ""}};
  for (const auto &c : cases) {
    profile(std::string("445 TCP 0\n") + c.secondPort + "137 UDP 0\n138 UDP 0\n");
    EXPECT_EQ(configure(true), 581) << c.name;
    EXPECT_EQ(profile(), std::string("445 TCP 1\n") + c.secondPort + "137 UDP 0\n138 UDP 0\n")
        << "the walk stops at the failing port";
    EXPECT_EQ(status(), "1") << "the opened port is remembered";

    profile("445 TCP 1\n139 TCP 0\n137 UDP 0\n138 UDP 0\n"); // the failing port is mended
    // The recorded 1 from the failed opening lets this close shut 445, though that opening
    // returned 581.
    EXPECT_EQ(configure(false), 0) << c.name;
    EXPECT_EQ(profile(), "445 TCP 0\n139 TCP 0\n137 UDP 0\n138 UDP 0\n");
    EXPECT_EQ(status(), "0");
  }
}

TEST_F(NEB_CSysConfigManagerTest, AFailedCloseKeepsTheRecordForTheNextTry) {
  profile("445 TCP 0\n139 TCP 0\n137 UDP 0\n138 UDP 0\n");
  ASSERT_EQ(configure(true), 0);
  // Locking 139 after a full opening makes the close fail with 582; the status stays 1, so a later
  // close still knows there are ports to shut.
  profile("445 TCP 1\n139 TCP 1 locked\n137 UDP 1\n138 UDP 1\n");
  EXPECT_EQ(configure(false), 582);
  EXPECT_EQ(status(), "1");
}

TEST_F(NEB_CSysConfigManagerTest, WithoutAFirewallOpeningFails) {
  EXPECT_EQ(configure(true), 581);
  EXPECT_EQ(status(), "(missing)");
}

} // namespace
