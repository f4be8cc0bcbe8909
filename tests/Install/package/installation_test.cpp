// The installation as a package installs it: cmake --install of each component into a prefix
// below a temporary root, the installed programs moved and started, and marvane-install
// configuring and removing the system over the root's machine folder, unit and bus folders,
// account files and a systemctl of the tests' own. Nothing of the machine itself is touched.
#include "InstallRoot.h"
#include "NetnsBridge.h"
#include "VirtualDisplay.h"

#include "objbase.h"
#include "win32_account.h"
#include "win32_registry.h"
#include "win32_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>

using namespace installtest;

namespace {

const char *const kDesktopFiles[] = {
    "bin/marvane-desktop", "bin/marvane-diagnostic", "lib/marvane/LUM_CHS.so", "lib/marvane/LUM_FTS.so",
    "lib/marvane/LUM_IMS.so", "lib/marvane/LUM_MMS.so", "lib/marvane/MarvaneBrand.so", "lib/marvane/NEB_DBG.so",
    "lib/marvane/NEB_INST.so", "lib/marvane/NEB_PDS.so", "lib/marvane/NEB_PIM_OUTLOOK.so", "lib/marvane/NEB_PSS.so",
    "lib/marvane/NEB_PWS", "lib/marvane/NEB_SEC_Rel.so", "lib/marvane/NEB_VREN.so", "lib/marvane/NEB_WBS.so",
    "lib/marvane/PrivacyPolicy.htm", "lib/marvane/Quick Reference Guide for Desktop.htm",
    "lib/marvane/com-servers.txt", "lib/marvane/help.htm", "lib/marvane/ipseccmd", "lib/marvane/ipseccmdsp2",
    "lib/marvane/ipsecpol", "lib/marvane/libNEBCmdBar32.so", "lib/marvane/libNEB_UserMonitor.so",
    "lib/marvane/libcomctl.so", "lib/marvane/libgdi.so", "lib/marvane/libhuxgui.so", "lib/marvane/liblumcore.so",
    "lib/marvane/liblumcore_ce.so", "lib/marvane/libmfc.so", "lib/marvane/libmfc_ce.so",
    "lib/marvane/libplatform_com.so", "lib/marvane/libplatform_win32.so", "lib/marvane/libshell.so",
    "lib/marvane/libuihost.so", "lib/marvane/libvrencore.so", "lib/marvane/libwin32ui.so", "lib/marvane/libwince.so",
    "lib/marvane/marvane-desktop", "lib/marvane/marvane-diagnostic", "lib/marvane/marvane-install",
    "lib/marvane/regsvr32", "lib/firewalld/services/marvane.xml",
    "share/dbus-1/system-services/" MARVANE_SERVICE_BUS_NAME ".service",
    "share/dbus-1/system.d/" MARVANE_SERVICE_BUS_NAME ".conf", "share/doc/marvane/changelog.Debian.gz",
    "share/doc/marvane/copyright",
    "share/man/man1/marvane-desktop.1.gz", "share/man/man1/marvane-diagnostic.1.gz"};
const char *const kHandheldFiles[] = {
    "bin/marvane-handheld", "lib/marvane/LUM_CHS_CE.so", "lib/marvane/LUM_FTS_CE.so", "lib/marvane/LUM_IMS_CE.so",
    "lib/marvane/LUM_MMS_CE.so", "lib/marvane/MarvaneCE", "lib/marvane/NEB_DBG_CE.so", "lib/marvane/NEB_PDS_CE.so",
    "lib/marvane/NEB_PIM_OUTLOOK_CE.so", "lib/marvane/NEB_PSS_CE.so", "lib/marvane/NEB_SEC_RelCE.so", "lib/marvane/NEB_VREN_CE.so",
    "lib/marvane/cesetup.so", "lib/marvane/libhuxce.so", "lib/marvane/libhuxgui_ce.so",
    "lib/marvane/libvrencore_ce.so", "lib/marvane/marvane-ce-setup", "lib/marvane/marvane-handheld",
    "lib/marvane/handheld-help.htm", "lib/marvane/quickref.htm", "share/doc/marvane-handheld/changelog.Debian.gz",
    "share/doc/marvane-handheld/copyright", "share/man/man1/marvane-handheld.1.gz"};

// The files and links below a folder, relative to it.
std::set<std::string> filesBelow(const fs::path &folder) {
  std::set<std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory() || it->is_symlink()) files.insert(it->path().lexically_relative(folder).string());
  return files;
}

bool isElf(const fs::path &file) { return readFile(file).rfind("\x7f" "ELF", 0) == 0; }

class Installation : public ::testing::Test {
protected:
  InstallRoot m_root;
};

// Each component holds exactly its files: the desktop's with the scheme pictures, nothing of
// the tests.
TEST_F(Installation, EachComponentHoldsExactlyItsFiles) {
  const struct {
    const char *component;
    std::set<std::string> expected;
  } components[] = {
      {"desktop", std::set<std::string>(std::begin(kDesktopFiles), std::end(kDesktopFiles))},
      {"handheld", std::set<std::string>(std::begin(kHandheldFiles), std::end(kHandheldFiles))},
  };
  std::set<std::string> desktop = components[0].expected;
  for (const std::string &picture : filesBelow(fs::path(PROGRAM_DIR) / "scheme"))
    desktop.insert("lib/marvane/scheme/" + picture);
  for (const auto &c : components) {
    SCOPED_TRACE(c.component);
    fs::remove_all(m_root.prefix());
    ASSERT_TRUE(m_root.install(c.component));
    EXPECT_EQ(std::string(c.component) == "desktop" ? desktop : c.expected, filesBelow(m_root.prefix()));
    EXPECT_EQ(std::string(c.component) == "desktop", fs::exists(m_root.path() / "etc/ufw/applications.d/marvane"))
        << "ufw's profile beside the prefix, in the desktop's package only";
    fs::remove_all(m_root.path() / "etc/ufw");
    for (const auto &link : fs::directory_iterator(m_root.prefix() / "bin"))
      EXPECT_EQ(fs::path("../lib/marvane") / link.path().filename(), fs::read_symlink(link.path()));
  }
  // the privileged service's unit, beside the prefix, is the desktop's
  EXPECT_EQ(std::set<std::string>{"ZIVEve.service"}, filesBelow(m_root.unitFolder()));
}

// Both components moved to another prefix (with a blank in its name): every program and library
// still finds every library it needs, and the launcher finds its folder through its link.
TEST_F(Installation, AMovedInstallationFindsItsLibraries) {
  ASSERT_TRUE(m_root.install("desktop"));
  ASSERT_TRUE(m_root.install("handheld"));
  const fs::path moved = m_root.path() / "moved prefix";
  fs::rename(m_root.prefix(), moved);
  int checked = 0;
  for (const auto &entry : fs::directory_iterator(moved / "lib/marvane")) {
    if (!entry.is_regular_file() || !isElf(entry.path())) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string output;
    EXPECT_EQ(0, run({"/usr/bin/ldd", entry.path().string()}, &output)) << output;
    EXPECT_EQ(std::string::npos, output.find("not found")) << output;
    EXPECT_EQ(std::string::npos, output.find(BUILD_DIR)) << output;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  // regsvr32 runs from the moved folder and registers a moved server into the root's hive
  std::string output;
  EXPECT_EQ(0, run({(moved / "lib/marvane/regsvr32").string(), "/s", (moved / "lib/marvane/LUM_MMS.so").string()},
                   &output))
      << output;
  EXPECT_NE(std::string::npos, machineHiveDump().find("LUM_MMS.so"));
}

// The installed desktop client, started through its link on a display of its own, comes to its
// first-run dialog and ends when its window is closed.
TEST_F(Installation, TheInstalledDesktopClientStartsToItsFirstRunDialog) {
  testsupport::VirtualDisplay display;
  if (!display.ok()) GTEST_SKIP() << display.why();
  std::string why;
  if (!display.canType(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(m_root.install("desktop"));
  // the services registered as configure registers them; the device keeps off the machine's ports
  std::string output;
  for (const char *server : {"LUM_MMS.so", "NEB_VREN.so", "LUM_IMS.so", "LUM_CHS.so", "LUM_FTS.so", "NEB_PSS.so",
                             "NEB_PDS.so", "NEB_WBS.so", "NEB_DBG.so", "NEB_PIM_OUTLOOK.so"})
    ASSERT_EQ(0, run({(m_root.folder() / "regsvr32").string(), "/s", (m_root.folder() / server).string()}, &output))
        << output;
  std::ofstream(m_root.folder() / "marvane.ini") << "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
  setenv("DISPLAY", display.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marvane-test-bus", 1);
  const std::string program = (m_root.prefix() / "bin/marvane-desktop").string();
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t client = -1;
  ASSERT_EQ(0, posix_spawn(&client, program.c_str(), nullptr, nullptr, argv, environ));
  unsigned long dialog = 0, main = 0;
  const bool shown = testsupport::VirtualDisplay::waitUntil(
      [&] {
        const std::vector<unsigned long> named = display.windowsNamed("Marvane Workgroup");
        if (named.size() < 2) return false;
        main = named.front();
        dialog = named.back();
        return display.focused() == dialog;
      },
      std::chrono::seconds(90));
  EXPECT_TRUE(shown) << "no first-run dialog";
  EXPECT_TRUE(display.screenshot(fs::path(SCREENSHOT_DIR) / "installed-desktop-first-run.png"));
  // the user closes the dialog, then the main window
  EXPECT_TRUE(display.key("Escape"));
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil(
      [&] { return display.windowsNamed("Marvane Workgroup").size() < 2; }, std::chrono::seconds(30)));
  if (display.windowsNamed("Marvane Workgroup").size() == 1)
    display.xdotool("windowactivate --sync " + std::to_string(main) + " key --delay 40 alt+F4");
  int status = 0;
  const bool ended = testsupport::VirtualDisplay::waitUntil(
      [&] { return waitpid(client, &status, WNOHANG) == client; }, std::chrono::seconds(60));
  if (!ended) {
    kill(client, SIGKILL);
    waitpid(client, &status, 0);
  }
  EXPECT_TRUE(ended) << "the client did not end when its window was closed";
}

// marvane-install over the root, without root's own files: run as root (groupadd and useradd
// need it even for account files of their own).
class Installer : public Installation {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "groupadd and useradd need root, also for a folder's own account files";
    m_beforeInstall = m_root.listing();
    ASSERT_TRUE(m_root.install("desktop"));
  }
  int installer(const std::string &command, std::string &output) {
    return run({(m_root.folder() / "marvane-install").string(), command}, &output);
  }
  static std::string classServer(const std::string &clsid) {
    HKEY key = nullptr;
    char path[4096] = {};
    DWORD type = 0, size = sizeof path - 1;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\InprocServer32").c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return std::string();
    RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(path), &size);
    RegCloseKey(key);
    return path;
  }
  static std::vector<std::string> classIds() {
    std::vector<std::string> ids;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key) != ERROR_SUCCESS) return ids;
    for (DWORD index = 0;; ++index) {
      char name[128];
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      ids.emplace_back(name, size);
    }
    RegCloseKey(key);
    return ids;
  }

  std::string m_beforeInstall;
};

// configure: every desktop class from the installed folder, the privileged service's unit and
// bus files naming the installed program, marvane.ini in the machine hive, the group; no
// firewall is reported and the rest done; a second configure changes nothing more; nothing of
// root's own.
TEST_F(Installer, ConfigureSetsTheMachineUpAndTwiceChangesNothingMore) {
  std::ofstream(m_root.folder() / "marvane.ini") << "[VREN]\nTCPPort:=0\nUDPPort:=0\n[/VREN]\n";
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, output.find("firewall: none")) << output;
  EXPECT_EQ(std::string::npos, output.find("FAILED")) << output;

  // the unit runs the installed service, systemd was asked to reload, the bus files name it
  const std::string unit = readFile(m_root.path() / "units/ZIVEve.service");
  EXPECT_NE(std::string::npos, unit.find("ExecStart=\"" + (m_root.folder() / "NEB_PWS").string() + "\"")) << unit;
  EXPECT_NE(std::string::npos, readFile(m_root.path() / "systemctl/calls.log").find("daemon-reload"));
  bool named = false;
  for (const auto &entry : fs::directory_iterator(m_root.path() / "home/dbus/system-services"))
    named = named || readFile(entry.path()).find("Exec='" + (m_root.folder() / "NEB_PWS").string() + "'") !=
                         std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(fs::exists(m_root.path() / "home/dbus/system.d"));
  // marvane.ini in the machine hive, the group made and recorded
  const std::string hive = machineHiveDump();
  EXPECT_NE(std::string::npos, hive.find("Marvane\\VREN : UDPPort")) << hive;
  EXPECT_EQ(1u, m_root.accountNames("group").count("marvane"));
  EXPECT_EQ("marvane\n", readFile(m_root.machine() / "installer-group"));
  // nothing of the user running it
  EXPECT_TRUE(fs::is_empty(m_root.path() / "roothome"));
  EXPECT_FALSE(fs::exists(m_root.path() / "home/config"));
  EXPECT_FALSE(fs::exists(m_root.path() / "home/AppData"));

  const std::string once = m_root.listing();
  const std::string groups = readFile(m_root.accounts() / "etc/group");
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, output.find("made earlier")) << output;
  EXPECT_EQ(once, m_root.listing());
  EXPECT_EQ(groups, readFile(m_root.accounts() / "etc/group"));

  // each desktop class is made from the installed folder (its services keep off the machine's
  // ports: marvane.ini gave them none)
  const std::vector<std::string> ids = classIds();
  size_t fromFolder = 0;
  std::vector<IUnknown *> objects;
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (const std::string &id : ids) {
    const std::string server = classServer(id);
    if (server.empty()) continue; // the privileged service's class is a local server
    SCOPED_TRACE(id + " " + server);
    EXPECT_EQ(m_root.folder().string(), fs::path(server).parent_path().string());
    ++fromFolder;
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromString(reinterpret_cast<LPCOLESTR>(win32::toUtf16(id).c_str()), &clsid));
    IUnknown *object = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void **>(&object)));
    if (object) objects.push_back(object);
  }
  // all alive together, as in the client, which keeps every service it made
  for (IUnknown *object : objects) object->Release();
  CoUninitialize();
  EXPECT_EQ(10u, fromFolder); // the desktop's ten servers
}

// A step that fails is reported and the others still run; the exit code says so. Run again once
// the fault is gone, configure completes what is missing.
TEST_F(Installer, AFailingStepIsReportedTheRestRunAndTheNextConfigureCompletes) {
  const fs::path server = m_root.folder() / "NEB_WBS.so", aside = m_root.path() / "NEB_WBS.so";
  fs::rename(server, aside);
  std::string output;
  EXPECT_EQ(1, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, output.find("registering NEB_WBS.so: FAILED")) << output;
  EXPECT_NE(std::string::npos, output.find("registering NEB_DBG.so: done")) << output;
  EXPECT_NE(std::string::npos, output.find("registering the privileged service NEB_PWS: done")) << output;
  EXPECT_NE(std::string::npos, output.find("firewall: none")) << output;
  EXPECT_EQ(10u, classIds().size()); // nine servers and the privileged service
  fs::rename(aside, server);
  EXPECT_EQ(0, installer("configure", output)) << output;
  EXPECT_EQ(11u, classIds().size());
}

// remove, purge and the package's files deleted leave the root as it was before the package; the
// peer account the service made meanwhile and the group made by configure are gone.
TEST_F(Installer, RemoveAndPurgeLeaveTheMachineAsItWas) {
  const std::set<std::string> users = m_root.accountNames("passwd"), groups = m_root.accountNames("group");
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::add("ApprovedMarvaneUsers", "Marvane peers"));
  ASSERT_EQ(1u, m_root.accountNames("passwd").count("ApprovedMarvaneUsers"));

  EXPECT_EQ(0, installer("remove", output)) << output;
  EXPECT_EQ(std::string::npos, output.find("FAILED")) << output;
  EXPECT_FALSE(fs::exists(m_root.path() / "units/ZIVEve.service"));
  EXPECT_EQ(0u, classIds().size());
  EXPECT_EQ(0, run({POSTRM_SCRIPT, "purge"}, &output)) << output;
  const std::set<std::string> installed = filesBelow(m_root.prefix());
  for (const std::string &file : installed) fs::remove(m_root.prefix() / file);
  for (const char *folder : {"lib/marvane/scheme", "lib/marvane", "lib/firewalld/services", "lib/firewalld", "lib", "bin",
                             "share/doc/marvane", "share/doc", "share/man/man1", "share/man",
                             "share/dbus-1/system-services", "share/dbus-1/system.d", "share/dbus-1", "share", ""})
    fs::remove(m_root.prefix() / folder);
  fs::remove_all(m_root.path() / "lib");
  // ufw's profile, beside the prefix; the folders only where the package made them
  std::error_code kept;
  for (const char *path : {"etc/ufw/applications.d/marvane", "etc/ufw/applications.d", "etc/ufw", "etc"})
    fs::remove(m_root.path() / path, kept);
  EXPECT_EQ(m_beforeInstall, m_root.listing());
  EXPECT_EQ(users, m_root.accountNames("passwd"));
  EXPECT_EQ(groups, m_root.accountNames("group"));
}

// With systemd absent (no systemctl) or installed but not running (a container, a chroot, an
// image being built: every systemctl call fails): configure makes the unit, remove deletes it, a
// configure after that makes it anew; a unit that cannot be deleted fails the removal.
TEST_F(Installer, TheUnitGoesWhetherOrNotSystemdRuns) {
  const struct {
    const char *machine;
    std::string systemctl;
  } cases[] = {{"systemd absent", (m_root.path() / "no-systemctl").string()},
               {"systemd not running", "/bin/false"}};
  const fs::path unit = m_root.path() / "units/ZIVEve.service";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.machine);
    setenv("MARVANE_SYSTEMCTL", c.systemctl.c_str(), 1);
    std::string output;
    EXPECT_EQ(0, installer("configure", output)) << output;
    EXPECT_TRUE(fs::exists(unit)) << output;
    EXPECT_EQ(0, installer("remove", output)) << output;
    EXPECT_EQ(std::string::npos, output.find("FAILED")) << output;
    EXPECT_FALSE(fs::exists(unit)) << output;
    EXPECT_EQ(0, installer("configure", output)) << output;
    EXPECT_EQ(std::string::npos, output.find("Couldn't")) << output;
    EXPECT_TRUE(fs::exists(unit)) << output;

    // a unit that stays (here a folder with something in it) is a failed removal, said so
    fs::remove(unit);
    fs::create_directories(unit / "kept");
    EXPECT_NE(0, installer("remove", output)) << output;
    EXPECT_NE(std::string::npos, output.find("the privileged service NEB_PWS and withdrawing its shares: FAILED"))
        << output;
    fs::remove_all(unit);
    EXPECT_EQ(0, installer("remove", output)) << output;
  }
}

// With the unit and bus files the package ships, the registration writes none of its own and
// leaves those to the package, but for a policy admitting another group than the package's,
// which goes with the removal. The package's files are what the registration writes without them.
TEST_F(Installer, ThePackagesUnitAndBusFilesServeAndAreWhatTheRegistrationWrites) {
  const std::string bus = MARVANE_SERVICE_BUS_NAME;
  const fs::path shippedBus = m_root.prefix() / "share/dbus-1";
  const std::map<std::string, fs::path> written = {
      {"unit", m_root.path() / "units/ZIVEve.service"},
      {"activation", m_root.path() / "home/dbus/system-services" / (bus + ".service")},
      {"policy", m_root.path() / "home/dbus/system.d" / (bus + ".conf")}};
  const std::map<std::string, fs::path> shipped = {{"unit", m_root.unitFolder() / "ZIVEve.service"},
                                                   {"activation", shippedBus / "system-services" / (bus + ".service")},
                                                   {"policy", shippedBus / "system.d" / (bus + ".conf")}};
  // without them (the package's folders elsewhere): the registration's own files, as shipped
  // but for the installed folder's path
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  for (const auto &[name, file] : written) {
    SCOPED_TRACE(name);
    std::string text = readFile(file);
    // (the tests' backends are the stand-ins; the installer's own are the machine's)
    for (const auto &[from, to] : std::map<std::string, std::string>{
             {m_root.folder().string(), "/usr/lib/marvane"},
             {"MARVANE_IPSEC_BACKEND=standin", "MARVANE_IPSEC_BACKEND=xfrm"},
             {"MARVANE_FIREWALL_BACKEND=standin", "MARVANE_FIREWALL_BACKEND=nftables"},
             {"MARVANE_WIRELESS_BACKEND=standin", "MARVANE_WIRELESS_BACKEND=nl80211"}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    EXPECT_EQ(readFile(shipped.at(name)), text);
  }
  ASSERT_EQ(0, installer("remove", output)) << output;
  fs::remove(m_root.path() / "systemctl/calls.log");

  setenv("MARVANE_SYSTEMD_PACKAGE_UNIT_DIR", m_root.unitFolder().c_str(), 1);
  setenv("MARVANE_PACKAGE_BUS_DIR", shippedBus.c_str(), 1);
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, output.find("registering the privileged service NEB_PWS: done")) << output;
  for (const auto &[name, file] : written) EXPECT_FALSE(fs::exists(file)) << name << "\n" << output;
  EXPECT_EQ(std::string::npos, readFile(m_root.path() / "systemctl/calls.log").find("daemon-reload"));
  // another group: a policy of the registration's own admits it, beside the package's
  std::ofstream(m_root.folder() / "marvane.ini") << "[PWS]\nAllowedGroup:=mvstaff\n[/PWS]\n";
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, readFile(written.at("policy")).find("<policy group=\"mvstaff\">"));
  EXPECT_NE(std::string::npos, readFile(shipped.at("policy")).find("<policy group=\"marvane\">"));

  EXPECT_EQ(0, installer("remove", output)) << output;
  EXPECT_EQ(std::string::npos, output.find("FAILED")) << output;
  for (const auto &[name, file] : written) EXPECT_FALSE(fs::exists(file)) << name;
  for (const auto &[name, file] : shipped) EXPECT_TRUE(fs::exists(file)) << name;
  // what the programs it ran printed carries the installer's prefix
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(0u, line.rfind("marvane-install: ", 0)) << line;
}

// The administrator's "AllowedGroup" in marvane.ini holds from the first configure: that group is
// made (and no other), the service's bus policy admits it and the service reads it from the
// machine hive. A later group is recorded beside the first, and purge deletes every group made.
TEST_F(Installer, TheGroupOfMarvaneIniIsMadeAdmittedAndPurged) {
  const std::set<std::string> groups = m_root.accountNames("group");
  auto policies = [&] {
    std::string text;
    for (const auto &entry : fs::directory_iterator(m_root.path() / "home/dbus/system.d")) text += readFile(entry.path());
    return text;
  };
  std::ofstream(m_root.folder() / "marvane.ini") << "[PWS]\nAllowedGroup:=mvstaff\n[/PWS]\n";
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_EQ(1u, m_root.accountNames("group").count("mvstaff")) << output;
  EXPECT_EQ(0u, m_root.accountNames("group").count("marvane")) << output;
  EXPECT_NE(std::string::npos, policies().find("<policy group=\"mvstaff\">")) << policies();
  EXPECT_EQ(std::string::npos, policies().find("<policy group=\"marvane\">")) << policies();
  EXPECT_NE(std::string::npos, machineHiveDump().find("Marvane\\PWS : AllowedGroup (1) mvstaff"));
  EXPECT_EQ("mvstaff\n", readFile(m_root.machine() / "installer-group"));

  std::ofstream(m_root.folder() / "marvane.ini") << "[PWS]\nAllowedGroup:=mvdesk\n[/PWS]\n";
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, policies().find("<policy group=\"mvdesk\">")) << policies();
  EXPECT_EQ("mvstaff\nmvdesk\n", readFile(m_root.machine() / "installer-group"));

  ASSERT_EQ(0, installer("remove", output)) << output;
  EXPECT_EQ(0, run({POSTRM_SCRIPT, "purge"}, &output)) << output;
  EXPECT_EQ(groups, m_root.accountNames("group"));
}

// A group that was there before is used and stays when the package is purged.
TEST_F(Installer, AGroupThatWasThereIsUsedAndKept) {
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::addGroup("marvane"));
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, output.find("there already, used")) << output;
  EXPECT_FALSE(fs::exists(m_root.machine() / "installer-group"));
  ASSERT_EQ(0, installer("remove", output)) << output;
  ASSERT_EQ(0, run({POSTRM_SCRIPT, "purge"}, &output)) << output;
  EXPECT_EQ(1u, m_root.accountNames("group").count("marvane"));
  EXPECT_FALSE(fs::exists(m_root.machine()));
}

// With a firewall and inbound broadcast allowed before: configure authorises the client,
// remove takes it out again and leaves the allowance as it was.
TEST_F(Installer, WithAFirewallTheClientIsAuthorisedAndRemovedAndTheAllowanceStays) {
  fs::create_directories(m_root.machine());
  std::ofstream(m_root.machine() / "firewall.txt") << "7550 TCP 0\n";
  const char *ipNat = "System\\CurrentControlSet\\Services\\IpNat\\Parameters";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, ipNat, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "AllowInboundNonUnicastTraffic", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE *>(&one), sizeof one));
  RegCloseKey(key);
  const auto allowance = [&] {
    DWORD value = 0, type = 0, size = sizeof value;
    HKEY read = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ipNat, 0, KEY_READ, &read) != ERROR_SUCCESS) return DWORD(99);
    RegQueryValueExA(read, "AllowInboundNonUnicastTraffic", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(read);
    return value;
  };
  const std::string client = (m_root.folder() / "marvane-desktop").string();
  std::string output;
  ASSERT_EQ(0, installer("configure", output)) << output;
  EXPECT_NE(std::string::npos, readFile(m_root.machine() / "firewall.txt").find("app\t1\t" + client + "\tMarvane"))
      << readFile(m_root.machine() / "firewall.txt");
  EXPECT_EQ(1u, allowance());
  ASSERT_EQ(0, installer("remove", output)) << output;
  EXPECT_EQ(std::string::npos, readFile(m_root.machine() / "firewall.txt").find(client));
  EXPECT_EQ(1u, allowance());
}

// On a machine whose own nftables table refuses all it does not accept, the firewall steps are
// not done, say what the administrator must accept, and fail nothing else; nothing is added, and
// removing takes nothing of the administrator's. The installer runs in a network namespace.
TEST_F(Installer, AFirewallThatRefusesAllElseLeavesTheStepsNotDone) {
  testsupport::NetnsBridge bridge(1);
  if (!bridge.ok()) GTEST_SKIP() << bridge.why();
  const fs::path rules = m_root.path() / "admin.nft";
  std::ofstream(rules) << "table inet admin {\n  chain input {\n    type filter hook input priority filter; "
                          "policy drop;\n    ip saddr 10.77.0.200 tcp dport 7550 accept\n  }\n}\n";
  const std::string device = bridge.device(0);
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "netns", "exec", device, "nft", "-f", rules.string()}));
  const auto ruleset = [&] {
    return testsupport::NetnsBridge::output({"ip", "netns", "exec", device, "nft", "list", "ruleset"});
  };
  const std::string before = ruleset();
  // the machine's firewall, with neither firewalld nor ufw to be found
  setenv("MARVANE_FIREWALL_BACKEND", "nftables", 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_root.path() / "no-bus").string()).c_str(), 1);
  setenv("MARVANE_UFW", (m_root.path() / "no-ufw").c_str(), 1);
  const auto inside = [&](const std::string &command, std::string &output) {
    return run({"/sbin/ip", "netns", "exec", device, (m_root.folder() / "marvane-install").string(), command},
               &output);
  };
  std::string configured, removed;
  const int configure = inside("configure", configured), remove = inside("remove", removed);
  setenv("MARVANE_FIREWALL_BACKEND", "standin", 1);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  unsetenv("MARVANE_UFW");

  EXPECT_EQ(0, configure) << configured;
  const std::string client = (m_root.folder() / "marvane-desktop").string();
  EXPECT_NE(std::string::npos,
            configured.find("firewall: authorising " + client + ": NOT DONE - the input chain \"input\" of the "
                            "nftables table \"inet admin\" drops or rejects some of it: an administrator must "
                            "accept TCP and UDP port 7550 there"))
      << configured;
  EXPECT_NE(std::string::npos, configured.find("firewall: inbound broadcast traffic: NOT DONE - ")) << configured;
  EXPECT_EQ(std::string::npos, configured.find("FAILED")) << configured;
  EXPECT_EQ(0, remove) << removed;
  EXPECT_EQ(std::string::npos, removed.find("FAILED")) << removed;
  EXPECT_EQ(before, ruleset()) << "nothing added, and the administrator's own rule for the port stays";
}

} // namespace
