// The desktop installer helper library as an installer calls it: loaded by its path and its
// functions found by name, on a test device with the firewall, service, account and registry
// stand-ins. (Configuring, allowing and the version gate of the shared firewall functions are
// covered with the privileged network service.)
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_CIniManager.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "TempDir.h"
#include "TestService.h"
#include "win32_account.h"
#include "win32_firewall.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests create nothing at this path. It is passed to the firewall calls as text and compared
// with the path field of the firewall file.
const char *const kClient = "/opt/marvane/bin/Marvane";
const TCHAR *const kIpNat = _T("System\\CurrentControlSet\\Services\\IpNat\\Parameters");
// Holds BroadcastTrafficAllowed, the mark that decides whether disallowInboundBroadcastTraffic
// undoes the IpNat value (answer 10) or leaves it (answer 9).
const TCHAR *const kGeneral = _T("SOFTWARE\\Marvane Networks\\Marvane\\General");

// The library's functions, found by name as an installer finds them.
struct Installer {
  int (*configureXpSp2Firewall)(const char *, const char *);
  int (*unconfigureXpSp2Firewall)(const char *);
  int (*allowInboundBroadcastTraffic)();
  int (*disallowInboundBroadcastTraffic)();
  int (*removeRMU)();
  int (*registerNORS)(const char *, const char *);
  int (*loadINIFile)(const char *);
  int (*getLastError)();
};

// The result comes back through a reference because ASSERT_NE needs a void function. F is deduced
// from the Installer field, and dlsym checks no signature, so a wrong field type would show up
// only when the function is called. A failed assertion leaves just this helper; the caller goes on
// to the next name.
template <typename F> void find(void *library, const char *name, F &function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  ASSERT_NE(nullptr, function) << name;
}

// A file that cannot be opened reads as "", the same as an empty one, so a test that cares about
// the difference must also ask whether the file exists.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// folderOf and nameOf split one build path into the two arguments of registerNORS: "/a/b.so" gives
// "/a" and "b.so".
std::string folderOf(const std::string &path) { return std::filesystem::path(path).parent_path().string(); }
std::string nameOf(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Loads the installer library once per suite and gives each test its own device home with Windows
// XP SP2 as the starting version. Tests prepare firewall, registry and service state through the
// helpers, call the library through inst, and read the state back without the library's help. The
// library is not unloaded, so its last step code survives from one test to the next; tests
// therefore compare it with a value read beforehand or cause a known failure first.
class InstallerLibrary : public ::testing::Test {
protected:
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so the tests reach them
  // through dlsym as an installer would. The derived fixtures run this again for their own suites,
  // where dlopen hands back the library that is already loaded.
  static void SetUpTestSuite() {
    s_library = dlopen(NEB_INST_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, s_library) << dlerror();
    find(s_library, "configureXpSp2Firewall", s_installer.configureXpSp2Firewall);
    find(s_library, "unconfigureXpSp2Firewall", s_installer.unconfigureXpSp2Firewall);
    find(s_library, "allowInboundBroadcastTraffic", s_installer.allowInboundBroadcastTraffic);
    find(s_library, "disallowInboundBroadcastTraffic", s_installer.disallowInboundBroadcastTraffic);
    find(s_library, "removeRMU", s_installer.removeRMU);
    find(s_library, "registerNORS", s_installer.registerNORS);
    find(s_library, "loadINIFile", s_installer.loadINIFile);
    find(s_library, "getLastError", s_installer.getLastError);
  }

  void SetUp() override {
    // Stops the test here if loading failed, before it can call through the null pointers in
    // s_installer.
    ASSERT_NE(nullptr, s_library);
    windows("xp-sp2");
    LUM_CApp::getInstance()->initialize();
  }

  // May be called again in the middle of a test; the next library call is expected to follow the
  // new version.
  void windows(const char *preset) { m_home.set("MARVANE_WINDOWS_VERSION", preset); }
  // Replaces the whole firewall file. An entry is a line of four tab-separated fields: "app", 1 or
  // 0 for enabled, the path and the name. Empty text still creates the file, which means a
  // firewall without entries, whereas no file at all means no firewall.
  void firewallFile(const std::string &lines) {
    std::filesystem::create_directories(m_home.machineDir());
    std::ofstream(win32::firewallStateFile()) << lines;
  }
  static std::string firewallFile() { return readFile(win32::firewallStateFile()); }

  // Creates the IpNat key on the way if need be. Writing goes through the product's registry
  // classes while the reader below uses the plain registry calls.
  static void allowInbound(int value) {
    NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), kIpNat);
    NEB_CRegistryData data;
    data.setInt(value);
    ASSERT_EQ(0, key.setValueData(_T("AllowInboundNonUnicastTraffic"), data));
  }
  // -1: no such value.
  static int allowInbound() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpNat, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return -1;
    DWORD type = 0, value = 0, size = sizeof(value);
    LONG read = RegQueryValueExA(key, "AllowInboundNonUnicastTraffic", nullptr, &type,
                                 reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    // A value of another type also counts as absent, so a test that expects 0 or 1 checks the type
    // as well.
    return read == ERROR_SUCCESS && type == REG_DWORD ? int(value) : -1;
  }
  static std::string machineString(const char *path, const char *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return "(missing)";
    // The buffer is zeroed and size leaves out its last byte, so the text ends properly even if it
    // was stored without a terminator. A value too long for it fails to read and gives
    // "(missing)".
    char text[256] = {};
    DWORD type = 0, size = sizeof(text) - 1;
    LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? text : "(missing)";
  }
  static bool machineKeyExists(const char *path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  static void service(const char *name, DWORD state, const char *onStart = "run") {
    win32::ServiceRecord record;
    record.name = name;
    record.state = state;
    record.onStart = onStart;
    ASSERT_TRUE(win32::writeServiceRecord(record));
  }
  // 0 stands for a record that cannot be read; it is no real state, since SERVICE_STOPPED is 1.
  static DWORD serviceState(const char *name) {
    win32::ServiceRecord record;
    return win32::readServiceRecord(name, record) ? record.state : 0;
  }

  // Runs the check in a child that may read the device's machine folder but not write it: as
  // root the child becomes nobody, otherwise the write rights are taken away. The child's
  // verdict: 0 when every expectation held, else the number of the one that failed.
  int asReader(const std::function<int()> &check) {
    std::filesystem::path machine = m_home.machineDir();
    // Gathered before the fork so that the child, which changes the rights, and the parent, which
    // restores them, work on the same list. Files in subfolders are not included.
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(machine))
      if (entry.is_regular_file())
        files.push_back(entry.path());
    // The child gets a copy of the loaded library and its state. Step codes set there and failed
    // expectations never reach the parent, so a check must call getLastError itself and report by
    // number.
    pid_t child = fork();
    if (child == 0) {
      // Permission bits do not hold root back, so root has to become another user. The home is
      // opened up first because that user must be able to pass through it to the machine folder.
      if (getuid() == 0) {
        chmod(m_home.str().c_str(), 0755);
        chmod(machine.c_str(), 0755);
        for (const auto &file : files)
          chmod(file.c_str(), 0644);
        // The group goes first: once the user is no longer root, the process may not change its
        // group. 90 lies outside the numbers the checks return.
        if (setgid(65534) != 0 || setuid(65534) != 0)
          _exit(90);
      } else {
        for (const auto &file : files)
          chmod(file.c_str(), 0444);
        chmod(machine.c_str(), 0555);
      }
      // _exit ends the child without running destructors or exit handlers, which would otherwise
      // clean up a home the parent still uses.
      _exit(check());
    }
    int status = 0;
    // If fork fails, child is -1, waitpid is skipped and the answer is -1.
    bool ended = child > 0 && waitpid(child, &status, 0) == child;
    // The child's chmod calls changed the real files, so the parent puts the rights back before
    // the test reads or writes them again and before the home is removed.
    chmod(machine.c_str(), 0755);
    for (const auto &file : files)
      chmod(file.c_str(), 0644);
    chmod(m_home.str().c_str(), 0700);
    // A child killed by a signal gives -1, so a crash cannot pass for the verdict 0.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void *s_library;
  static Installer s_installer;
  const Installer &inst = s_installer;
  testsupport::DeviceHome m_home;
};

void *InstallerLibrary::s_library = nullptr;
Installer InstallerLibrary::s_installer{};

// Comparing whole sets fails both for a missing function and for an additional export.
TEST_F(InstallerLibrary, ExportsExactlyTheInstallerFunctions) {
  std::string command = "nm -D --defined-only '" NEB_INST_PATH "'";
  FILE *nm = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, nm);
  std::set<std::string> names;
  std::array<char, 512> line{};
  while (fgets(line.data(), int(line.size()), nm)) {
    std::istringstream words(line.data());
    std::string address, kind, name;
    // nm prints address, kind and name for a defined symbol; lines with fewer than three words are
    // passed over.
    if (words >> address >> kind >> name)
      names.insert(name);
  }
  // A non-zero status means nm could not run or read the library, and is reported here instead of
  // as a puzzling difference between the sets.
  ASSERT_EQ(0, pclose(nm));
  EXPECT_EQ((std::set<std::string>{"allowInboundBroadcastTraffic", "configureXpSp2Firewall",
                                   "disallowInboundBroadcastTraffic", "getLastError", "loadINIFile", "registerNORS",
                                   "removeRMU", "unconfigureXpSp2Firewall"}),
            names);
}

// The client is authorised, the IpNat value is 1 and the mark is "1", so both undo calls would
// have work to do. On the two older systems they answer 1 and leave all three alone.
TEST_F(InstallerLibrary, UndoingAnswersOneAndChangesNothingBeforeServicePack2) {
  const std::string file = "app\t1\t/opt/marvane/bin/Marvane\tMarvane\n";
  firewallFile(file);
  allowInbound(1);
  NEB_CRegistryKey general(_T("HKEY_LOCAL_MACHINE"), kGeneral);
  NEB_CRegistryData turnedOn;
  turnedOn.setString(_T("1"));
  ASSERT_EQ(0, general.setValueData(_T("BroadcastTrafficAllowed"), turnedOn));
  for (const char *preset : {"2000", "xp-sp1"}) {
    SCOPED_TRACE(preset);
    windows(preset);
    EXPECT_EQ(1, inst.unconfigureXpSp2Firewall(kClient));
    EXPECT_EQ(1, inst.disallowInboundBroadcastTraffic());
    EXPECT_EQ(file, firewallFile());
    EXPECT_EQ(1, allowInbound());
    EXPECT_EQ("1", machineString(kGeneral, "BroadcastTrafficAllowed"));
  }
  // The same state under SP3 gives 6 and 10, which shows that the version alone held the calls
  // back above.
  windows("xp-sp3");
  EXPECT_EQ(6, inst.unconfigureXpSp2Firewall(kClient));
  EXPECT_EQ(10, inst.disallowInboundBroadcastTraffic());
}

// Walks through the answers: 3 enables an entry already listed, 4 adds a new one, 6 removes one
// and 5 finds nothing to remove.
TEST_F(InstallerLibrary, TheClientIsAuthorisedAndRemovedAgain) {
  firewallFile("app\t0\t/opt/marvane/bin/Marvane\tMarvane\n");
  EXPECT_EQ(3, inst.configureXpSp2Firewall("Marvane", kClient)) << "disabled in the file";
  EXPECT_EQ("app\t1\t/opt/marvane/bin/Marvane\tMarvane\n", firewallFile());
  EXPECT_EQ(6, inst.unconfigureXpSp2Firewall(kClient));
  EXPECT_EQ("", firewallFile());
  EXPECT_EQ(5, inst.unconfigureXpSp2Firewall(kClient)) << "not in the list any more";
  EXPECT_EQ(4, inst.configureXpSp2Firewall("Marvane", kClient));
  EXPECT_EQ(6, inst.unconfigureXpSp2Firewall(kClient));
}

// Null and empty texts are turned down before a step is recorded. A tab or line break would split
// an entry of the firewall file into extra fields or lines, and fails as step 11.
TEST_F(InstallerLibrary, BadTextsFailWithoutTouchingTheFirewallOrTheStepCode) {
  const std::string file = "app\t1\t/opt/other\tOther\n";
  firewallFile(file);
  struct Case {
    const char *name;
    const char *path;
    // 0 means that the step code must stay as it was before the call.
    int stepAfter;
  } cases[] = {
      {"Marvane", nullptr, 0}, {nullptr, kClient, 0}, {"", kClient, 0}, {"Marvane", "", 0},
      {"Marvane", "/opt/evil\tpath", 11}, {"Marvane", "/opt/evil\nlocked", 11}, {"Mar\nvane", kClient, 11},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + (c.path ? c.path : "(null)"));
    int before = inst.getLastError();
    EXPECT_EQ(0, inst.configureXpSp2Firewall(c.name, c.path));
    EXPECT_EQ(c.stepAfter ? c.stepAfter : before, inst.getLastError());
    EXPECT_EQ(file, firewallFile());
  }
  int before = inst.getLastError();
  EXPECT_EQ(0, inst.unconfigureXpSp2Firewall(nullptr));
  EXPECT_EQ(0, inst.unconfigureXpSp2Firewall(""));
  EXPECT_EQ(before, inst.getLastError());
  EXPECT_EQ(file, firewallFile());
}

// Adding fails at step 11 and removing at step 5. That 5 comes from getLastError and is not the
// answer 5 of unconfigureXpSp2Firewall, which is 0 here.
TEST_F(InstallerLibrary, AFirewallFileThatCannotBeWrittenFailsAtTheChangingStep) {
  const std::string file = "app\t1\t/opt/other\tOther\n";
  firewallFile(file);
  int verdict = asReader([&] {
    if (inst.configureXpSp2Firewall("Marvane", kClient) != 0)
      return 1;
    if (inst.getLastError() != 11)
      return 2;
    if (inst.unconfigureXpSp2Firewall("/opt/other") != 0)
      return 3;
    if (inst.getLastError() != 5)
      return 4;
    return 0;
  });
  EXPECT_EQ(0, verdict);
  EXPECT_EQ(file, firewallFile());
}

// With the machine folder there but no firewall file, both calls fail at step 1 and must not
// create the file. An empty file is enough for the next call to add the client and answer 4.
TEST_F(InstallerLibrary, WithoutAFirewallTheManagerCannotBeMadeAndTheStepStays) {
  std::filesystem::create_directories(m_home.machineDir());
  EXPECT_EQ(0, inst.configureXpSp2Firewall("Marvane", kClient));
  EXPECT_EQ(1, inst.getLastError());
  EXPECT_EQ(0, inst.unconfigureXpSp2Firewall(kClient));
  EXPECT_EQ(1, inst.getLastError());
  EXPECT_FALSE(std::filesystem::exists(win32::firewallStateFile()));

  firewallFile("");
  EXPECT_EQ(4, inst.configureXpSp2Firewall("Marvane", kClient));
  EXPECT_EQ(1, inst.getLastError()) << "a success leaves the last failure's step";
}

// Allowing answers 8 when it changes the value itself, and sets the mark. The first undo uses the
// mark up: it answers 10, sets value and mark to 0 and restarts the service. The second finds no
// mark and answers 9.
TEST_F(InstallerLibrary, BroadcastTrafficIsUndoneOnlyWhenThisLibraryAllowedIt) {
  firewallFile("");
  service("SharedAccess", SERVICE_RUNNING);
  ASSERT_EQ(8, inst.allowInboundBroadcastTraffic());
  EXPECT_EQ(10, inst.disallowInboundBroadcastTraffic());
  EXPECT_EQ(0, allowInbound());
  EXPECT_EQ("0", machineString(kGeneral, "BroadcastTrafficAllowed"));
  EXPECT_EQ(unsigned(SERVICE_RUNNING), serviceState("SharedAccess")) << "stopped and started again";
  EXPECT_EQ(9, inst.disallowInboundBroadcastTraffic());
  EXPECT_EQ(0, allowInbound());

  // A service that exits as soon as it starts shows that the restart reached it; a stopped one
  // is left alone.
  struct Case {
    DWORD state;
    const char *onStart;
    // Running with "exit" must end stopped, which happens only if the service was started again.
    // Stopped with "run" would end running if it had been started, so staying stopped shows that
    // it was not touched.
    DWORD after;
  } cases[] = {{SERVICE_RUNNING, "exit", SERVICE_STOPPED}, {SERVICE_STOPPED, "run", SERVICE_STOPPED}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.onStart);
    // The previous undo cleared the mark, so each round must allow again or the undo would answer
    // 9 without reaching the service. The record is written after this call so that the undo is
    // what meets it.
    ASSERT_EQ(8, inst.allowInboundBroadcastTraffic());
    service("SharedAccess", c.state, c.onStart);
    EXPECT_EQ(10, inst.disallowInboundBroadcastTraffic());
    EXPECT_EQ(c.after, serviceState("SharedAccess"));
  }
}

// A value already 1 makes allowing answer 7 and set no mark, so the undo answers 9 and the user's
// own setting survives.
TEST_F(InstallerLibrary, AValueAllowedBeforeInstallationStays) {
  firewallFile("");
  allowInbound(1);
  EXPECT_EQ(7, inst.allowInboundBroadcastTraffic());
  EXPECT_EQ(9, inst.disallowInboundBroadcastTraffic());
  EXPECT_EQ(1, allowInbound());
}

TEST_F(InstallerLibrary, AReadOnlyMachineHiveStopsAllowingAtTheIpNatKey) {
  firewallFile("");
  // Writing the value first makes sure that the hive and the parent key exist. With Parameters
  // then deleted, allowing has to create the key, which is the step that a read-only hive refuses.
  allowInbound(0);
  ASSERT_EQ(0, NEB_CRegistryKey(_T("HKEY_LOCAL_MACHINE"), _T("System\\CurrentControlSet\\Services\\IpNat"))
                   .deleteSubKey(_T("Parameters")));
  ASSERT_FALSE(machineKeyExists(kIpNat));
  int verdict = asReader([&] {
    if (inst.allowInboundBroadcastTraffic() != 0)
      return 1;
    // The step code is read in the child, whose copy of the library made the failing call; 2
    // reports a wrong step.
    return inst.getLastError() == 1 ? 0 : 2;
  });
  EXPECT_EQ(0, verdict);
  EXPECT_FALSE(machineKeyExists(kIpNat));
}

// removeRMU answers 1 both when it deletes the account and when there is none, so the account is
// looked up separately to tell the two apart.
TEST_F(InstallerLibrary, ThePeerAccountIsRemovedOrWasNeverThere) {
  if (geteuid() != 0)
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  testsupport::TempDir accounts;
  // The account tools work on these four empty files under the test's own root, not on the
  // system's accounts.
  std::filesystem::create_directories(accounts.path() / "etc");
  for (const char *file : {"passwd", "group", "shadow", "gshadow"})
    std::ofstream(accounts.path() / "etc" / file);
  m_home.set("MARVANE_ACCOUNT_ROOT", accounts.str());
  bool exists = false;
  uid_t uid = 0;

  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::add("ApprovedMarvaneUsers", "peers"));
  EXPECT_EQ(1, inst.removeRMU());
  ASSERT_TRUE(win32::account::find("ApprovedMarvaneUsers", exists, uid));
  EXPECT_FALSE(exists);
  EXPECT_EQ(1, inst.removeRMU()) << "no such account";

  // The account tool cannot open the shadow file.
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::add("ApprovedMarvaneUsers", "peers"));
  // A folder in place of the file makes opening it fail even for root, whom permission bits would
  // not stop.
  std::filesystem::remove(accounts.path() / "etc" / "shadow");
  std::filesystem::create_directory(accounts.path() / "etc" / "shadow");
  EXPECT_EQ(0, inst.removeRMU());
  ASSERT_TRUE(win32::account::find("ApprovedMarvaneUsers", exists, uid));
  EXPECT_TRUE(exists);
}

// Adds COM to the device so that a registration can be proved by creating the class. S_OK is
// demanded because a thread that is still initialised would get S_FALSE, so a missing
// CoUninitialize in an earlier test shows up here.
class InstallerRegistration : public InstallerLibrary {
protected:
  void SetUp() override {
    InstallerLibrary::SetUp();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override { CoUninitialize(); }

  // Releases the object at once, as just the result matters: REGDB_E_CLASSNOTREG before
  // registration, S_OK after it.
  static HRESULT createTestService() {
    ITestService *service = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER, IID_ITestService,
                                  reinterpret_cast<void **>(&service));
    if (service)
      service->Release();
    return hr;
  }
};

TEST_F(InstallerRegistration, TheServerRegistersItsClassAndPathStaysAsItWas) {
  const char *path = getenv("PATH");
  // Copied into a string because the pointer from getenv may no longer be valid once the
  // environment changes; PATH is fetched afresh after the call.
  const std::string pathBefore = path ? path : "";
  EXPECT_EQ(REGDB_E_CLASSNOTREG, createTestService()) << "a new device knows no class";
  EXPECT_EQ(1, inst.registerNORS(folderOf(COM_TEST_SERVER_PATH).c_str(), nameOf(COM_TEST_SERVER_PATH).c_str()));
  EXPECT_EQ(S_OK, createTestService());
  path = getenv("PATH");
  EXPECT_EQ(pathBefore, path ? path : "");
}

// An absolute file is loaded even though the folder does not exist. PATH must still be unset
// afterwards, not left behind as an empty variable.
TEST_F(InstallerRegistration, AnAbsoluteFileNeedsNoFolderOfItsOwnAndNoPath) {
  m_home.unset("PATH");
  EXPECT_EQ(1, inst.registerNORS("/nonexistent", COM_TEST_SERVER_PATH));
  EXPECT_EQ(nullptr, getenv("PATH"));
  EXPECT_EQ(S_OK, createTestService());
}

TEST_F(InstallerRegistration, LibrariesThatDoNotRegisterGiveZero) {
  testsupport::TempDir empty;
  const char *path = getenv("PATH");
  const std::string pathBefore = path ? path : "";
  // An empty optional becomes a null pointer in the call, which keeps a null argument distinct
  // from an empty string.
  const std::optional<std::string> none;
  struct Case {
    const char *name;
    std::optional<std::string> folder;
    std::optional<std::string> file;
  } cases[] = {
      {"no DllRegisterServer", folderOf(INST_TEST_UNREGISTRABLE_PATH), nameOf(INST_TEST_UNREGISTRABLE_PATH)},
      {"DllRegisterServer fails", "/nonexistent", INST_TEST_REFUSING_PATH},
      {"missing file", empty.str(), "missing.so"},
      {"not a library", folderOf(NEB_INST_PATH), "../CMakeCache.txt"},
      {"no folder", none, COM_TEST_SERVER_PATH},
      {"empty folder", "", COM_TEST_SERVER_PATH},
      {"no file", empty.str(), none},
      {"empty file", folderOf(COM_TEST_SERVER_PATH), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, inst.registerNORS(c.folder ? c.folder->c_str() : nullptr, c.file ? c.file->c_str() : nullptr));
    path = getenv("PATH");
    EXPECT_EQ(pathBefore, path ? path : "");
  }
  // Two of the cases name the real test server but give no usable folder; its class must still be
  // unknown at the end.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, createTestService());
}

class InstallerIniCopy : public InstallerLibrary {
protected:
  // Uses one file name for the whole test, so a second call replaces the first text.
  std::string write(const std::string &text) {
    std::string path = (m_home.path() / "marvane.ini").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  // loadINIFile must leave the manager shut down whether it succeeds or fails, so the tests ask
  // this after their calls.
  static bool managerLoaded() { return NEB_CIniManager::getInstance()->isInitialized(); }
};

// Both ports start as "1". "TCPPort = 7600" leaves the existing value alone, while "UDPPort :=
// 7600" replaces it with 7600. Security is closed inside VREN and so becomes the key
// VREN\\Security; General, opened after [/VREN], lands directly under the product key.
TEST_F(InstallerIniCopy, NestedSectionsLandInTheProductKeyAndOnlyForcedEntriesReplace) {
  NEB_CRegistryKey vren(_T("HKEY_LOCAL_MACHINE"), _T("Software\\Marvane Networks\\Marvane\\VREN"));
  NEB_CRegistryData old;
  old.setString(_T("1"));
  ASSERT_EQ(0, vren.setValueData(_T("TCPPort"), old));
  ASSERT_EQ(0, vren.setValueData(_T("UDPPort"), old));
  std::string path = write("; installation defaults\n"
                           "[VREN]\n"
                           "TCPPort = 7600\n"
                           "UDPPort := 7600\n"
                           "[Security]\n"
                           "Level = 2\n"
                           "[/Security]\n"
                           "[/VREN]\n"
                           "[General]\n"
                           "Language = en\n"
                           "[/General]\n");
  EXPECT_EQ(1, inst.loadINIFile(path.c_str()));
  EXPECT_FALSE(managerLoaded());
  EXPECT_EQ("1", machineString("Software\\Marvane Networks\\Marvane\\VREN", "TCPPort")) << "fills in only";
  EXPECT_EQ("7600", machineString("Software\\Marvane Networks\\Marvane\\VREN", "UDPPort")) << "forced";
  EXPECT_EQ("2", machineString("Software\\Marvane Networks\\Marvane\\VREN\\Security", "Level"));
  EXPECT_EQ("en", machineString("Software\\Marvane Networks\\Marvane\\General", "Language"));
}

TEST_F(InstallerIniCopy, FilesThatCannotBeReadOrParsedGiveZeroAndLeaveNoManagerBehind) {
  struct Case {
    const char *name;
    std::string path;
  } cases[] = {
      {"missing", (m_home.path() / "absent.ini").string()},
      {"a section closed under another name", write("[VREN]\nTCPPort = 1\n[/Other]\n")},
      {"a folder", m_home.str()},
      {"null", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The empty path of the last case is passed as a null pointer; the empty string itself is
    // tried after the loop.
    EXPECT_EQ(0, inst.loadINIFile(c.path.empty() ? nullptr : c.path.c_str()));
    EXPECT_FALSE(managerLoaded());
    EXPECT_FALSE(machineKeyExists("Software\\Marvane Networks\\Marvane\\VREN"));
  }
  EXPECT_EQ(0, inst.loadINIFile(""));
  EXPECT_FALSE(managerLoaded());
}

TEST_F(InstallerIniCopy, AMachineHiveThatRefusesTheCopyGivesZeroAndShutsTheManagerDown) {
  std::string path = write("[VREN]\nTCPPort = 7600\n[/VREN]\n");
  NEB_CRegistryKey general(_T("HKEY_LOCAL_MACHINE"), kGeneral); // the hive exists, the product key not
  ASSERT_FALSE(machineKeyExists("Software\\Marvane Networks\\Marvane\\VREN"));
  // The manager is checked in the child because that is where the file was loaded; 2 means it was
  // left initialised after the refused copy.
  int verdict = asReader([&] {
    if (inst.loadINIFile(path.c_str()) != 0)
      return 1;
    return managerLoaded() ? 2 : 0;
  });
  EXPECT_EQ(0, verdict);
  EXPECT_FALSE(machineKeyExists("Software\\Marvane Networks\\Marvane\\VREN"));
}

} // namespace
