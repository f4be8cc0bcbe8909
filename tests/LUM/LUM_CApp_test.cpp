// The application object: names, copies, command line and folders.
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "NEB_CIniManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::DeviceHome;
namespace fs = std::filesystem;

std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// The program name at the front is dropped, so the result holds the arguments alone.
std::vector<std::string> split(const TCHAR *commandLine) {
  LUM_CArray<LUM_CString> args;
  LUM_CApp::splitCommandLine(commandLine, args);
  std::vector<std::string> out;
  for (int i = 0; i < args.getNumberOfElements(); ++i)
    out.push_back(utf8(args[i]));
  return out;
}

// Follows links, as stat does. A path that cannot be read gives 0xFFFF, which no masked mode can
// equal since 0777 is 0x1FF, so a missing folder fails the comparison instead of passing as mode
// 0.
unsigned modeOf(const fs::path &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0xFFFF;
}

// Each test gets its own device folders and an initialized application object. The destructor body
// runs before the members are destroyed, so both singletons shut down while the device folders
// still exist.
class App : public ::testing::Test {
protected:
  App() : app(LUM_CApp::getInstance()) { app->initialize(); }
  // Asks for the instance again instead of using app, because a test may have shut down the object
  // app points to.
  ~App() override {
    LUM_CApp::getInstance()->shutdown();
    NEB_CIniManager::getInstance()->shutdown();
  }

  // The innermost of three levels: for user 1000 it is marvane-1000/Marvane Networks/Marvane below
  // the device's temporary folder. Two parent_path() steps lead back to marvane-1000.
  fs::path userTemp() const {
    return device.tempDir() / ("marvane-" + std::to_string(geteuid())) / "Marvane Networks" / "Marvane";
  }

  // Must stay declared before app: members are initialized in this order, so the device is set up
  // before getInstance() is first called.
  DeviceHome device;
  LUM_CApp *app;
};

TEST_F(App, NamesAndInstanceNumbers) {
  LUM_CString text;
  app->getAppName(text);
  EXPECT_EQ("Marvane", utf8(text));
  app->getCompanyName(text);
  EXPECT_EQ("Marvane Networks", utf8(text));
  app->getFullCompanyName(text);
  EXPECT_EQ("Marvane Networks, Inc", utf8(text));
  app->getFullAppName(text);
  EXPECT_EQ(0, text.strncmp(_T("Marvane"), 7)) << "the display name begins with the application name";
  EXPECT_EQ(1, app->getAppBrand());

  app->getAppNameAndInstance(text);
  EXPECT_EQ("Marvane", utf8(text));
  // Instance 0 adds nothing to the name, while any number set here is appended to it, as in
  // Marvane3.
  app->setAppInstance(3);
  app->getAppNameAndInstance(text);
  EXPECT_EQ("Marvane3", utf8(text));
  EXPECT_EQ(0, app->initialize()) << "a second initialize changes nothing";
  EXPECT_EQ(3, app->getAppInstance());
}

TEST_F(App, ShutdownLeavesAFreshObjectAndInitializeResetsTheInstance) {
  app->shutdown();
  LUM_CApp *fresh = LUM_CApp::getInstance();
  EXPECT_FALSE(fresh->isInitialized());
  EXPECT_EQ(0, fresh->getAppBrand());
  // Set before initialize() on purpose: the 0 expected below shows that initialize() overwrites an
  // earlier number.
  fresh->setAppInstance(2);
  fresh->initialize();
  EXPECT_TRUE(fresh->isInitialized());
  EXPECT_EQ(0, fresh->getAppInstance());
  app = fresh;
}

// A quoted program name ends at its closing quote, so the blank in "Marvane Client" does not split
// it, and without a closing quote it swallows the whole line. Quotes do not group later arguments:
// "quoted words" becomes two, each keeping its quote mark. A run of blanks separates like a single
// one.
TEST_F(App, CommandLinesSplitAtBlanks) {
  struct Case {
    const TCHAR *line;
    std::vector<std::string> args;
  } cases[] = {
      {_T("\"/opt/Marvane Client/marvane\" -instance 2"), {"-instance", "2"}},
      {_T("\"/opt/marvane\""), {}},
      {_T("marvane"), {}},
      {_T("marvane a    b"), {"a", "b"}},
      {_T("marvane \"quoted words\""), {"\"quoted", "words\""}},
      {_T("\"unterminated -x"), {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.args, split(c.line)) << utf8(c.line);

  LUM_CArray<LUM_CString> own;
  app->getCommandLineArgs(own); // this test program's own arguments, whatever they are
  EXPECT_GE(own.getNumberOfElements(), 0);
}

TEST_F(App, ProgramAndInstallFolders) {
  LUM_CString path;
  // With true the answer is the executable itself, with false the folder that holds it.
  app->getAppPath(path, true);
  EXPECT_EQ(fs::canonical("/proc/self/exe").string(), utf8(path));
  app->getAppPath(path, false);
  EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string(), utf8(path));
#ifndef MARVANE_HANDHELD
  app->getInstallPath(path);
  EXPECT_TRUE(fs::exists(fs::path(utf8(path)) / "liblumcore.so")) << utf8(path);
#endif
}

TEST_F(App, DataFolderIsMadeOnceUnderTheDevice) {
  LUM_CString path;
  app->getAppDataDir(path);
#ifdef MARVANE_HANDHELD
  fs::path expected = device.appDataDir() / "Marvane Networks" / "Marvane" / "Data";
#else
  fs::path expected = device.appDataDir() / "Marvane Networks" / "Marvane";
#endif
  EXPECT_EQ(expected.string(), utf8(path));
  EXPECT_TRUE(fs::is_directory(expected));
  // Removing the folder shows whether the next call makes it again or just returns the remembered
  // path.
  fs::remove_all(expected);
  app->getAppDataDir(path);
  EXPECT_EQ(expected.string(), utf8(path));
  EXPECT_FALSE(fs::exists(expected)) << "later calls answer without checking";
}

#ifndef MARVANE_HANDHELD
TEST_F(App, TwoInstanceNumbersGiveTwoKeysAndTwoDataFolders) {
  LUM_CString firstFolder, firstName;
  app->getAppDataDir(firstFolder);
  app->getAppNameAndInstance(firstName);
  // The data folder is remembered after the first call, so the second number needs a fresh object
  // to get a folder of its own.
  app->shutdown();

  app = LUM_CApp::getInstance();
  app->initialize();
  app->setAppInstance(2);
  LUM_CString secondFolder, secondName;
  app->getAppDataDir(secondFolder);
  app->getAppNameAndInstance(secondName);

  EXPECT_EQ((device.appDataDir() / "Marvane Networks" / "Marvane").string(), utf8(firstFolder));
  EXPECT_EQ((device.appDataDir() / "Marvane Networks" / "Marvane2").string(), utf8(secondFolder));
  EXPECT_TRUE(fs::is_directory(utf8(secondFolder)));

  LUM_CPreferences first(firstName, _T("General"), _T(""));
  LUM_CPreferences second(secondName, _T("General"), _T(""));
  first.setPreference(_T("Window"), _T("left"));
  // Window was set under the first name, so the second falls back to the default passed in. A
  // shared key would give "left" here.
  EXPECT_EQ("right", utf8(second.getPreference(_T("Window"), _T("right"), false)));
  EXPECT_EQ("left", utf8(first.getPreference(_T("Window"), _T("right"), false)));
}
#endif

TEST_F(App, TemporaryFolderIsPrivateToTheUser) {
#ifndef MARVANE_HANDHELD
  // A shared temporary folder is not honoured.
  LUM_CPreferences general(_T("Marvane"), _T("General"), _T(""));
  // Stored before the folder is first asked for, so that the call below meets the setting; the
  // expected path is still the user's own.
  general.setPreference(_T("PerUserTempDir"), _T("0"));
  fs::path expected = userTemp();
#else
  fs::path expected = device.appDataDir() / "Marvane Networks" / "Marvane" / "Data" / "Temp";
#endif
  LUM_CString path;
  app->getAppTempDir(path);
  EXPECT_EQ(expected.string(), utf8(path));
  EXPECT_EQ(0700u, modeOf(expected));
#ifndef MARVANE_HANDHELD
  EXPECT_EQ(0700u, modeOf(expected.parent_path().parent_path()));
  app->shutdown();
  app = LUM_CApp::getInstance();
  app->initialize();
  // The data folder of this instance would end in Marvane2, but the temporary path keeps plain
  // Marvane.
  app->setAppInstance(2);
  app->getAppTempDir(path);
  EXPECT_EQ(expected.string(), utf8(path)) << "copies share the temporary folder";
#endif
}

#ifndef MARVANE_HANDHELD
TEST_F(App, DefaultOfPerUserTempDirIsWrittenBack) {
  LUM_CString path;
  app->getAppTempDir(path);
  LUM_CPreferences general(_T("Marvane"), _T("General"), _T(""));
  // "unset" would come back if getAppTempDir() had not stored the value, so the 1 must have been
  // written by the call above.
  EXPECT_EQ("1", utf8(general.getPreference(_T("PerUserTempDir"), _T("unset"), false)));
}

using AppDeathTest = App;

TEST_F(AppDeathTest, TemporaryFolderOpenToOthersIsRefused) {
  fs::path root = userTemp().parent_path().parent_path();
  fs::create_directories(userTemp());
  // Set explicitly so that the result does not depend on the umask. The mode is wrong at the
  // outermost level, two above the folder asked for.
  fs::permissions(root, fs::perms(0755));
  LUM_CString path;
  // EXPECT_EXIT runs the call in a child process, so the exit leaves this process and its fixture
  // intact; the text is matched against the child's standard error.
  EXPECT_EXIT(app->getAppTempDir(path), ::testing::ExitedWithCode(1), "refused temporary directory");
}

TEST_F(AppDeathTest, TemporaryFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  fs::create_directories(userTemp());
  // All three levels get the accepted mode first, which leaves the owner as the reason for the
  // refusal.
  for (fs::path level : {userTemp(), userTemp().parent_path(), userTemp().parent_path().parent_path()})
    fs::permissions(level, fs::perms(0700));
  // Only the innermost folder changes hands, so the check has to reach the last level and not stop
  // at the outermost.
  ASSERT_EQ(0, chown(userTemp().c_str(), 65534, 65534));
  LUM_CString path;
  EXPECT_EXIT(app->getAppTempDir(path), ::testing::ExitedWithCode(1), "refused temporary directory");
}

TEST_F(AppDeathTest, TemporaryFolderThatIsALinkIsRefused) {
  fs::path root = userTemp().parent_path().parent_path();
  fs::create_directories(device.path() / "elsewhere");
  fs::create_directories(root.parent_path());
  // The link takes the place of the per-user folder and leads to a real directory, so following it
  // would succeed.
  fs::create_directory_symlink(device.path() / "elsewhere", root);
  LUM_CString path;
  EXPECT_EXIT(app->getAppTempDir(path), ::testing::ExitedWithCode(1), "refused temporary directory");
}

TEST_F(App, FirstRunIsTheFirstTimeTheUserMeetsTheInstallationsGuid) {
  EXPECT_FALSE(app->isFirstTimeRun()) << "no installation guid: not a first run";

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks\\Marvane\\General", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The size counts the terminating null: four characters of {g1} and one more make 5 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "ProductGuid", 0, REG_SZ, reinterpret_cast<const BYTE *>("{g1}"), 5));
  RegCloseKey(key);
  EXPECT_FALSE(app->isFirstTimeRun()) << "the first answer holds for the process";

  struct Step {
    const char *label;
    bool expected;
  } steps[] = {{"new guid for this user", true}, {"same guid again", false}};
  // The order matters: the first round meets the guid and records it for the user, which makes the
  // second round answer false. Each round needs a fresh object because the answer is kept until
  // shutdown.
  for (const Step &step : steps) {
    app->shutdown();
    app = LUM_CApp::getInstance();
    app->initialize();
    EXPECT_EQ(step.expected, app->isFirstTimeRun()) << step.label;
  }
}
#endif

} // namespace
