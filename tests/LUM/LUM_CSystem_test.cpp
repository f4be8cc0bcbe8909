/*
 * Checks the static system helpers: wait times, folders, memory load, error texts, Windows version
 * tests and names. The surroundings are controlled through environment variables, the last error
 * value and the configurable Windows version. Environment changes are undone by a scope object and
 * version changes by the fixture, so later tests find the state they expect. The version and
 * desktop tests are compiled only without MARVANE_HANDHELD.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LUM_CSystem.h"
#include "TempDir.h"

namespace {

// Copies the characters, so the result does not depend on the temporary buffer from mb_str().
std::string utf8(const LUM_CString &text) { return std::string((const char *)text.mb_str()); }

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
  // A null value removes the variable for the scope. The old value is copied before the change,
  // because setenv may invalidate the pointer that getenv returned.
  ScopedEnv(const char *name, const char *value) : m_name(name) {
    const char *old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had)
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

private:
  std::string m_name;
  std::string m_old;
  // Tells a variable that was not set from one that was set to nothing, so the destructor can
  // remove the first and restore the second.
  bool m_had = false;
};

TEST(LUM_CSystem, MillisecondsBecomeANegativeDueTime) {
  // The unit is 100 ns, 10000 to the millisecond, so 1500 ms give 15000000. Windows timers read a
  // negative due time as relative to now.
  EXPECT_EQ(LUM_CSystem::msTo64bitWaitTime(1500), -15000000);
  EXPECT_EQ(LUM_CSystem::msTo64bitWaitTime(0), 0);
  EXPECT_EQ(LUM_CSystem::msTo64bitWaitTime(1), -10000);
  // A whole day exceeds 32 bits, so the multiplication has to be done in 64.
  EXPECT_EQ(LUM_CSystem::msTo64bitWaitTime(86400000), -864000000000LL);
}

TEST(LUM_CSystem, TempDirHasNoTrailingSeparator) {
  testsupport::TempDir home;
  ScopedEnv marvaneHome("MARVANE_HOME", nullptr);
  // The slash is added on purpose; the result must come back without it.
  ScopedEnv tmpdir("TMPDIR", (home.str() + "/").c_str());
  EXPECT_EQ(utf8(LUM_CSystem::systemTempDir()), home.str());
}

TEST(LUM_CSystem, DocumentsFolderFollowsTheDeviceHomeAndIsNotCreated) {
  testsupport::TempDir home;
  ScopedEnv marvaneHome("MARVANE_HOME", home.str().c_str());
  // Called only for its side effects: asking for the folder must not create it.
  LUM_CSystem::systemDocDir();
  EXPECT_FALSE(std::filesystem::exists(home / "Documents"));
  std::filesystem::create_directory(home / "Documents");
  EXPECT_EQ(utf8(LUM_CSystem::systemDocDir()), home.str() + "/Documents");
}

TEST(LUM_CSystem, MemoryLoadIsAPercentage) {
  int load = LUM_CSystem::getMemoryPercentUsage();
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
}

TEST(LUM_CSystem, ErrorMessagesComeFromTheSystem) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(LUM_CSystem::getLastErrorMessage().isEmpty());
  // A code without a system text gives an empty message here, while the socket variant below falls
  // back to the decimal number, 2147483393.
  SetLastError(0x7FFFFF01);
  EXPECT_TRUE(LUM_CSystem::getLastErrorMessage().isEmpty());
#ifdef MARVANE_HANDHELD
  SetLastError(0x7FFFFF01);
#else
  WSASetLastError(0x7FFFFF01);
#endif
  EXPECT_EQ(utf8(LUM_CSystem::getLastSocketErrorMessage()), std::to_string(0x7FFFFF01));
}

#ifndef MARVANE_HANDHELD

class LUM_CSystemVersion : public testing::Test {
protected:
  // The version is shared by the whole process, so it is put back after each test, including one
  // that failed.
  void TearDown() override { win32::resetWindowsVersion(); }
  void use(const char *preset) {
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(preset, &version)) << preset;
    win32::setWindowsVersion(version);
  }
};

// Me counts as 98, and 95 and 2003 match no test at all. The Home edition is also XP, and the
// service pack tests mean "this one or later", so SP3 satisfies both.
TEST_F(LUM_CSystemVersion, VersionTestsFollowThePlatformSetting) {
  struct Case {
    const char *preset;
    int win98OrMe, win2k, xp, xpHome, xpSp1, xpSp2;
  } cases[] = {
      {"95", 0, 0, 0, 0, 0, 0},      {"98", 1, 0, 0, 0, 0, 0},          {"me", 1, 0, 0, 0, 0, 0},
      {"2000", 0, 1, 0, 0, 0, 0},    {"2000-sp4", 0, 1, 0, 0, 0, 0},    {"xp", 0, 0, 1, 0, 0, 0},
      {"xp-sp1", 0, 0, 1, 0, 1, 0},  {"xp-sp2", 0, 0, 1, 0, 1, 1},      {"xp-sp3", 0, 0, 1, 0, 1, 1},
      {"xp-home", 0, 0, 1, 1, 0, 0}, {"xp-home-sp2", 0, 0, 1, 1, 1, 1}, {"2003", 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    use(c.preset);
    EXPECT_EQ(LUM_CSystem::isWin98OrME(), c.win98OrMe) << c.preset;
    EXPECT_EQ(LUM_CSystem::isWin2K(), c.win2k) << c.preset;
    EXPECT_EQ(LUM_CSystem::isWinXP(), c.xp) << c.preset;
    EXPECT_EQ(LUM_CSystem::isWinXPHome(), c.xpHome) << c.preset;
    EXPECT_EQ(LUM_CSystem::isWinXPSp1Later(), c.xpSp1) << c.preset;
    EXPECT_EQ(LUM_CSystem::isWinXPSp2Later(), c.xpSp2) << c.preset;
  }
}

TEST_F(LUM_CSystemVersion, DefaultDesktopIsXpProfessionalSp2) {
  // Sets the default explicitly, so the result does not depend on which test ran before.
  win32::resetWindowsVersion();
  EXPECT_EQ(LUM_CSystem::isWinXP(), 1);
  EXPECT_EQ(LUM_CSystem::isWinXPHome(), 0);
  EXPECT_EQ(LUM_CSystem::isWinXPSp2Later(), 1);
}

TEST(LUM_CSystem, NamesAndFoldersOfTheDesktop) {
  // 15 characters is the Windows limit for a computer name.
  EXPECT_LE(LUM_CSystem::deviceName().strlen(), 15);
  EXPECT_FALSE(LUM_CSystem::loginName().isEmpty());
  // No drives and no Windows system folder here.
  EXPECT_EQ(LUM_CSystem::isFAT32(LUM_CString(_T("C:"))), 0);
  EXPECT_EQ(LUM_CSystem::isNTFS(LUM_CString(_T("C:"))), 0);
  EXPECT_TRUE(LUM_CSystem::windowsSystemDir().isEmpty());
  // Nothing to compare: the test only requires that the call returns for a null window.
  LUM_CSystem::sendWindowCloseCommand(NULL);
}

#endif

} // namespace
