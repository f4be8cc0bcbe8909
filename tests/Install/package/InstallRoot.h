// What the installation tests share: a temporary root that stands for the machine (the install
// prefix, the machine folder, the unit and bus folders, the account files, root's home), every
// path of the platform layer pointed into it, programs run in it, and a listing of it.
#pragma once

#include "TempDir.h"

#include "win32_registry.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace installtest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with the process's environment; its exit code (-1: it did not run or end),
// its standard output and error in `output`.
inline int run(const std::vector<std::string> &arguments, std::string *output = nullptr,
               const fs::path &outputFile = fs::path()) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  const fs::path file = outputFile.empty() ? fs::temp_directory_path() / ("install-test-" + std::to_string(getpid()))
                                           : outputFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  int status = 0;
  const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  const bool ended = started && waitpid(child, &status, 0) == child && WIFEXITED(status);
  if (output) *output = readFile(file);
  if (outputFile.empty()) fs::remove(file);
  return ended ? WEXITSTATUS(status) : -1;
}

// Every key and value below a key of the machine hive, one a line.
inline void dumpKey(HKEY key, const std::string &path, std::ostringstream &out) {
  for (DWORD index = 0;; ++index) {
    char name[512];
    BYTE data[8192];
    DWORD nameSize = sizeof name, type = 0, dataSize = sizeof data;
    if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    out << "  " << path << " : " << name << " (" << type << ") ";
    if (type == REG_SZ || type == REG_EXPAND_SZ)
      out << std::string(reinterpret_cast<const char *>(data), dataSize ? dataSize - 1 : 0);
    else
      for (DWORD i = 0; i < dataSize; ++i) out << std::hex << int(data[i]) << ' ' << std::dec;
    out << "\n";
  }
  std::vector<std::string> children;
  for (DWORD index = 0;; ++index) {
    char name[512];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name, size);
  }
  for (const std::string &child : children) {
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    out << "  " << path << "\\" << child << "\n";
    dumpKey(sub, path + "\\" + child, out);
    RegCloseKey(sub);
  }
}

inline std::string machineHiveDump() {
  std::ostringstream out;
  dumpKey(HKEY_LOCAL_MACHINE, "HKLM", out);
  return out.str();
}

// The machine as the tests see it: the install prefix, the machine folder (MARVANE_HOME/machine
// with the machine hive), the bus folders (MARVANE_HOME/dbus), the unit folder, the account
// files, the fake systemctl's state and root's home, all below one temporary folder, with the
// platform layer's environment pointed there.
class InstallRoot {
public:
  InstallRoot() {
    // the unit and bus folders exist on a machine before the package comes (systemd's, dbus's)
    for (const char *folder : {"home/dbus/system-services", "home/dbus/system.d", "units", "systemctl", "roothome",
                               "accounts/etc"})
      fs::create_directories(path() / folder);
    // (the shadow files only where this user may read them: the account tools need root anyway)
    for (const char *file : {"passwd", "group", "shadow", "gshadow"})
      if (access((fs::path("/etc") / file).c_str(), R_OK) == 0)
        fs::copy_file(fs::path("/etc") / file, path() / "accounts/etc" / file);
    set("MARVANE_HOME", (path() / "home").string());
    set("MARVANE_SERVICE_BACKEND", "systemd");
    set("MARVANE_FIREWALL_BACKEND", "standin"); // never the machine's nftables
    set("MARVANE_IPSEC_BACKEND", "standin");
    set("MARVANE_WIRELESS_BACKEND", "standin"); // never the machine's radio
    set("MARVANE_SYSTEMD_UNIT_DIR", (path() / "units").string());
    // the folders of the package's unit and bus files: none there unless a test puts the
    // installed ones there (never the machine's own)
    set("MARVANE_SYSTEMD_PACKAGE_UNIT_DIR", (path() / "package/units").string());
    set("MARVANE_PACKAGE_BUS_DIR", (path() / "package/dbus").string());
    set("MARVANE_SYSTEMCTL", FAKE_SYSTEMCTL);
    set("FAKE_SYSTEMCTL_DIR", (path() / "systemctl").string());
    set("MARVANE_ACCOUNT_ROOT", (path() / "accounts").string());
    set("HOME", (path() / "roothome").string());
    set("QT_QPA_PLATFORM", "offscreen");
    set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/marvane-test-bus");
    for (const char *name : {"MARVANE_MACHINE_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY",
                             "MARVANE_WINDOW_SESSION", "DBUS_SESSION_BUS_ADDRESS"})
      unsetenv(name);
  }

  const fs::path &path() const { return m_root.path(); }
  fs::path prefix() const { return path() / "usr"; }
  fs::path folder() const { return prefix() / "lib/marvane"; }
  fs::path machine() const { return path() / "home/machine"; }
  fs::path accounts() const { return path() / "accounts"; }
  // where an installation puts the privileged service's unit: /lib beside the prefix /usr
  fs::path unitFolder() const { return path() / "lib/systemd/system"; }

  // cmake --install of a component into the prefix; false when it failed.
  bool install(const std::string &component) const {
    std::string output;
    const bool ok = run({CMAKE_PROGRAM, "--install", BUILD_DIR, "--component", component, "--prefix",
                         prefix().string()},
                        &output) == 0;
    if (!ok) std::fprintf(stderr, "%s\n", output.c_str());
    return ok;
  }

  // Every file, folder and link below the root but the account files: path, type, mode and
  // content (a link's target; the machine hive as its keys and values).
  std::string listing() const {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(path()); it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = it->path().lexically_relative(path()).string();
      // the account files are compared by their entries; the fake systemctl's log is no state
      if (relative == "accounts" || relative.rfind("accounts/", 0) == 0 || relative == "systemctl/calls.log")
        continue;
      struct stat st {};
      lstat(it->path().c_str(), &st);
      std::ostringstream line;
      line << std::oct << (st.st_mode & 07777) << std::dec << ' ';
      if (S_ISLNK(st.st_mode)) {
        line << "-> " << fs::read_symlink(it->path()).string();
      } else if (S_ISDIR(st.st_mode)) {
        line << "folder";
      } else if (it->path().filename() == "registry.db") {
        line << "hive\n" << machineHiveDump();
      } else {
        line << "file " << std::hash<std::string>()(readFile(it->path()));
      }
      entries[relative] = line.str();
    }
    std::string text;
    for (const auto &[name, entry] : entries) text += name + " " + entry + "\n";
    return text;
  }

  // The names of the account file's entries (passwd, group).
  std::set<std::string> accountNames(const char *file) const {
    std::ifstream in(accounts() / "etc" / file);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) names.insert(line.substr(0, line.find(':')));
    return names;
  }

private:
  void set(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

  testsupport::TempDir m_root;
};

} // namespace installtest
