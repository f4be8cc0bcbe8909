// marvane-ce-setup from an install folder of its own (the program copied, the libraries beside
// it linked, com-servers.txt written), against a test device without a display: its boxes go to
// the error output and take their declining answer.
#include "DeviceHome.h"
#include "SetupDevice.h"
#include "TempDir.h"

#include "aygshell.h"
#include "win32_string.h"
#include "wince.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace setuptest;

namespace {

const char16_t kRecord[] = u"Software\\Apps\\Marvane Handheld";
const char16_t kClientSettings[] = u"Software\\Marvane Networks\\Marvane Workgroup";
// The handheld's calendar store, the PIM adapter over the device's own iCalendar file.
const char16_t kCalendarStore[] = u"CLSID\\{9D9625A6-B9D2-418A-A628-F0D137E8B60D}\\InprocServer32";

class SetupProgram : public ::testing::Test {
protected:
  void SetUp() override {
    m_home.unset("MARVANE_WINDOW_SESSION");
    m_home.unset("DISPLAY");
    m_home.set("QT_QPA_PLATFORM", "offscreen");
    makeInstallFolder(folder());
  }
  static void makeInstallFolder(const std::filesystem::path &install) {
    namespace fs = std::filesystem;
    fs::copy_file(CE_SETUP_PROGRAM, install / "marvane-ce-setup");
    fs::copy_file(REGSVR32_PROGRAM, install / "regsvr32");
    // the set-up library under test (the sanitizer's build has its own) and the rest of the folder
    fs::create_symlink(CESETUP_LIBRARY, install / "cesetup.so");
    for (const auto &entry : fs::directory_iterator(PROGRAM_DIR))
      if (entry.path().extension() == ".so" && entry.path().filename() != "cesetup.so")
        fs::create_symlink(entry.path(), install / entry.path().filename());
    fs::copy_file(fs::path(PROGRAM_DIR) / "com-servers.txt", install / "com-servers.txt");
  }

  std::filesystem::path folder() const { return m_install.path(); }
  // Runs the set-up with the device's environment; its exit code. Its error output is kept.
  int run(const std::string &command) { return spawn({(folder() / "marvane-ce-setup").string(), command}); }
  // A program of the folder with the device's environment; its exit code. Its error output is kept.
  int spawn(const std::vector<std::string> &words) {
    const std::string &program = words.front();
    std::vector<char *> argv;
    for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errors = (m_home.path() / "setup-errors.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    int status = 0;
    const bool started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::string errors() const {
    std::ifstream in(m_home.path() / "setup-errors.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::u16string folderText() const { return win32::toUtf16(folder().string()); }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_install;
};

// Remove on a fresh device changes nothing; install registers the handheld's services and
// writes the help path and the record, twice the same; remove takes the services, the record,
// the start-up shortcut and the maker's tree away.
TEST_F(SetupProgram, InstallTwiceThenRemoveLeavesTheDeviceAsItWas) {
  EXPECT_EQ(0, run("remove")) << errors();
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kRecord));
  EXPECT_EQ(1, run("installed"));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "installing" : "installing again");
    ASSERT_EQ(0, run("install")) << errors();
    // the question after installing, declined without a display
    EXPECT_NE(std::string::npos, errors().find("Would you like to start the application now?")) << errors();
    EXPECT_EQ(1u, dwordValue(HKEY_LOCAL_MACHINE, kRecord, u"Instl"));
    EXPECT_EQ(folderText(), stringValue(HKEY_LOCAL_MACHINE, kRecord, u"InstallDir"));
    EXPECT_EQ(folderText() + u"/handheld-help.htm", stringValue(HKEY_LOCAL_MACHINE, kClientSettings, u"Help"));
    EXPECT_EQ(9u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID")); // the handheld's eight services and its calendar store
    const std::u16string store = stringValue(HKEY_CLASSES_ROOT, kCalendarStore, nullptr);
    EXPECT_EQ(u"NEB_PIM_OUTLOOK_CE.so", store.substr(store.rfind(u'/') + 1)) << win32::toUtf8(store);
    EXPECT_EQ(0, run("installed"));
  }

  const std::u16string shortcut = u"\\Windows\\Startup\\zov.lnk";
  std::u16string target = folderText() + u"/marvane-handheld";
  ASSERT_TRUE(SHCreateShortcut(const_cast<LPWSTR>(wide(shortcut.c_str())), const_cast<LPWSTR>(wide(target.c_str()))));
  ASSERT_TRUE(std::filesystem::exists(wince::autostartEntryFor(shortcut)));
  ASSERT_EQ(0, run("remove")) << errors();
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kRecord));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Marvane Networks"));
  EXPECT_EQ(0u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kCalendarStore));
  EXPECT_FALSE(std::filesystem::exists(wince::autostartEntryFor(shortcut)));
  EXPECT_EQ(1, run("installed"));
}

// A device set up before the folder had its calendar store: its record lists the other services
// only (a record without the list, as earlier set-ups wrote, lacks them all), and the store is
// not registered. The launcher's check at the next start registers what the record lacks and
// lists it, so the check after finds nothing to do.
TEST_F(SetupProgram, TheCheckAtStartRegistersTheServicesADeviceSetUpEarlierLacks) {
  writeRecord(folderText(), 1);
  std::u16string listed;
  std::ifstream in(folder() / "com-servers.txt");
  for (std::string file, width; in >> file >> width;)
    if (width == "wide" && file != "NEB_PIM_OUTLOOK_CE.so") listed += win32::toUtf16(file) + u'\0';
  listed += u'\0';
  HKEY record = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecord), 0, KEY_SET_VALUE, &record));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(record, wide(u"Services"), 0, REG_MULTI_SZ,
                                          reinterpret_cast<const BYTE *>(listed.data()),
                                          DWORD(listed.size() * sizeof(char16_t))));
  RegCloseKey(record);

  EXPECT_EQ(0, run("installed")) << errors();
  const std::u16string registered = stringValue(HKEY_CLASSES_ROOT, kCalendarStore, nullptr);
  EXPECT_EQ(u"NEB_PIM_OUTLOOK_CE.so", registered.substr(registered.rfind(u'/') + 1)) << win32::toUtf8(registered);
  EXPECT_EQ(1u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID")) << "only what the record lacked";
  EXPECT_EQ(folderText(), stringValue(HKEY_LOCAL_MACHINE, kRecord, u"InstallDir"));

  // listed now: the store taken away again stays away, as the check registers only what the
  // record lacks
  const std::string store = (folder() / "NEB_PIM_OUTLOOK_CE.so").string();
  ASSERT_EQ(0, spawn({(folder() / "regsvr32").string(), "/u", "/s", store}));
  EXPECT_EQ(0, run("installed")) << errors();
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kCalendarStore));
}

// A service that cannot be registered: the set-up names it, ends with 1 and writes no record;
// the next installation, with the service fixed, completes.
TEST_F(SetupProgram, AServiceThatFailsToRegisterLeavesNoRecordAndTheNextInstallCompletes) {
  std::filesystem::copy_file(REFUSING_SERVER, folder() / "Refusing_CE.so");
  const std::filesystem::path list = folder() / "com-servers.txt";
  std::ifstream in(list);
  const std::string servers((std::istreambuf_iterator<char>(in)), {});
  in.close();
  std::ofstream(list) << servers << "Refusing_CE.so wide\n";

  EXPECT_EQ(1, run("install"));
  EXPECT_NE(std::string::npos, errors().find("Refusing_CE.so could not be registered")) << errors();
  EXPECT_EQ(std::string::npos, errors().find("Would you like to start")) << errors();
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kRecord));
  EXPECT_EQ(1, run("installed"));

  std::ofstream(list) << servers;
  EXPECT_EQ(0, run("install")) << errors();
  EXPECT_EQ(1u, dwordValue(HKEY_LOCAL_MACHINE, kRecord, u"Instl"));
}

// A device set up from another install folder (a checkout tried before the package): while that
// folder holds the services it registered, setting up from this one is refused with the set-up's
// message and leaves the device as it was; once it lost them (deleted, or a service gone), this
// installation replaces the record and the registrations.
TEST_F(SetupProgram, ADeviceSetUpFromAnotherFolderIsRefusedWhileThatFolderHoldsItsServices) {
  testsupport::TempDir other;
  makeInstallFolder(other.path());
  const std::u16string otherText = win32::toUtf16(other.str());
  const struct {
    const char *name;
    std::function<void()> change;
    bool refused;
  } cases[] = {
      {"the other folder whole", [] {}, true},
      {"a service gone from it", [&] { std::filesystem::remove(other.path() / "NEB_VREN_CE.so"); }, false},
      {"the other folder deleted", [&] { std::filesystem::remove_all(other.path()); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeRecord(otherText, 1);
    c.change();
    EXPECT_EQ(1, run("installed")) << "no installation from this folder";
    EXPECT_EQ(c.refused ? 1 : 0, run("install")) << errors();
    const bool told =
        errors().find("Another Marvane Product already exists. Please uninstall the existing product first.") !=
        std::string::npos;
    EXPECT_EQ(c.refused, told) << errors();
    EXPECT_EQ(c.refused ? otherText : folderText(), stringValue(HKEY_LOCAL_MACHINE, kRecord, u"InstallDir"));
    EXPECT_EQ(c.refused ? 1 : 0, run("installed"));
    EXPECT_EQ(c.refused ? 0u : 9u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_EQ(c.refused, stringValue(HKEY_LOCAL_MACHINE, kClientSettings, u"Help") !=
                             folderText() + u"/handheld-help.htm");
  }
}

// Removal from a second folder while the device was set up from the first: refused, naming the
// first folder, and the first installation's registrations, record and settings stay as they
// were; from the first folder it then removes.
TEST_F(SetupProgram, RemoveFromAnotherFolderIsRefusedAndLeavesThatInstallation) {
  testsupport::TempDir first;
  makeInstallFolder(first.path());
  const std::string firstSetup = (first.path() / "marvane-ce-setup").string();
  ASSERT_EQ(0, spawn({firstSetup, "install"})) << errors();
  const std::u16string firstText = win32::toUtf16(first.str());
  const std::u16string help = stringValue(HKEY_LOCAL_MACHINE, kClientSettings, u"Help");
  ASSERT_EQ(firstText + u"/handheld-help.htm", help);
  ASSERT_EQ(9u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID"));
  const std::u16string store = stringValue(HKEY_CLASSES_ROOT, kCalendarStore, nullptr);

  EXPECT_EQ(1, run("remove"));
  EXPECT_NE(std::string::npos, errors().find("this device was set up from " + first.str())) << errors();
  EXPECT_EQ(9u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_EQ(store, stringValue(HKEY_CLASSES_ROOT, kCalendarStore, nullptr));
  EXPECT_EQ(1u, dwordValue(HKEY_LOCAL_MACHINE, kRecord, u"Instl"));
  EXPECT_EQ(firstText, stringValue(HKEY_LOCAL_MACHINE, kRecord, u"InstallDir"));
  EXPECT_EQ(help, stringValue(HKEY_LOCAL_MACHINE, kClientSettings, u"Help"));
  EXPECT_EQ(0, spawn({firstSetup, "installed"}));

  EXPECT_EQ(0, spawn({firstSetup, "remove"})) << errors();
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kRecord));
  EXPECT_EQ(0u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID"));
}

// The record's strings stored without their closing nulls, one with an odd byte at the end: each
// is read within its bytes (under the sanitizer a read beyond them ends the program), the odd
// byte is no character, and the folder and the services listed are those written.
TEST_F(SetupProgram, RecordStringsAreReadWithinTheirByteCount) {
  std::string services;
  std::ifstream in(folder() / "com-servers.txt");
  for (std::string file, width; in >> file >> width;)
    if (width == "wide") services += (services.empty() ? "" : std::string(1, '\0')) + file;
  const auto bytesOf = [](const std::u16string &text) {
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char16_t));
  };
  const struct {
    const char *name;
    std::string tail; // after the text's units, in place of the closing nulls
  } cases[] = {{"an odd byte after the units", "x"}, {"no closing null", ""}, {"an odd null byte", std::string(1, '\0')}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeRecord(folderText(), 1);
    const std::string dir = bytesOf(folderText()) + c.tail, list = bytesOf(win32::toUtf16(services)) + c.tail;
    HKEY record = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecord), 0, KEY_SET_VALUE, &record));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(record, wide(u"InstallDir"), 0, REG_SZ,
                                            reinterpret_cast<const BYTE *>(dir.data()), DWORD(dir.size())));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(record, wide(u"Services"), 0, REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE *>(list.data()), DWORD(list.size())));
    RegCloseKey(record);

    EXPECT_EQ(0, run("installed")) << errors();
    EXPECT_EQ(0u, subKeyCount(HKEY_CLASSES_ROOT, u"CLSID")) << "the record lists every service: none registered";
  }
}

} // namespace
