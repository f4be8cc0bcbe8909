// marvane-install: the desktop installer's work on this machine, which the package's maintainer
// scripts run as root. "configure" makes the machine folder, copies marvane.ini into the machine
// hive, makes the system group the privileged service admits, registers the desktop's COM servers
// and the privileged service, and opens the machine's firewall for the client (firewalld, ufw or
// nftables, whichever the machine runs); "remove" undoes
// what configure registered and has the privileged service withdraw the shares it published.
// Every step is printed; a failing one is reported
// and the others still run; the exit code is 0 only when every step succeeded. The paths follow
// the platform layer's environment (MARVANE_HOME, MARVANE_MACHINE_DIR, MARVANE_ACCOUNT_ROOT,
// MARVANE_SYSTEMD_UNIT_DIR, and for the files the package ships MARVANE_SYSTEMD_PACKAGE_UNIT_DIR and
// MARVANE_PACKAGE_BUS_DIR), so a test installs into folders of its own. Whatever the programs it
// runs print is printed after its prefix too.
#include "ComServerList.h"
#include "InstallerFirewall.h"
#include "NEB_INST.h"

#include "win32_account.h"
#include "win32_firewall.h"
#include "win32_registry.h"
#include "win32_svc.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char kDefaultGroup[] = "marvane";
const char kServiceName[] = "ZIVEve";
// The groups configure made, one a line, so that purging the package deletes them and no group
// it found.
const char kGroupRecord[] = "installer-group";

std::string programFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, size_t(length));
  return program.substr(0, program.find_last_of('/'));
}

bool exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

template <class Function> Function entryPoint(void *library, const char *name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

bool loadInstaller(const std::string &folder, Installer &installer) {
  void *library = dlopen((folder + "/NEB_INST.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  installer.configureFirewall = entryPoint<decltype(installer.configureFirewall)>(library, "configureXpSp2Firewall");
  installer.unconfigureFirewall =
      entryPoint<decltype(installer.unconfigureFirewall)>(library, "unconfigureXpSp2Firewall");
  installer.allowBroadcast = entryPoint<decltype(installer.allowBroadcast)>(library, "allowInboundBroadcastTraffic");
  installer.disallowBroadcast =
      entryPoint<decltype(installer.disallowBroadcast)>(library, "disallowInboundBroadcastTraffic");
  installer.removeAccount = entryPoint<decltype(installer.removeAccount)>(library, "removeRMU");
  installer.registerServer = entryPoint<decltype(installer.registerServer)>(library, "registerNORS");
  installer.loadIni = entryPoint<decltype(installer.loadIni)>(library, "loadINIFile");
  installer.lastError = entryPoint<decltype(installer.lastError)>(library, "getLastError");
  return installer.configureFirewall && installer.unconfigureFirewall && installer.allowBroadcast &&
         installer.disallowBroadcast && installer.removeAccount && installer.registerServer && installer.loadIni &&
         installer.lastError;
}


// Prints what a program of ours wrote into `from`, each line after our prefix and its name.
void relayOutput(FILE *from, const std::string &name) {
  std::rewind(from);
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  while ((length = getline(&line, &capacity, from)) > 0) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    std::printf("marvane-install: %s: %s\n", name.c_str(), line);
  }
  std::fflush(stdout);
  std::free(line);
}

// Runs a program of the install folder with the arguments, its output and errors relayed as ours
// once it ended (through a file, not a pipe: a daemon it starts may keep open what it inherited);
// its exit code, or -1 when it could not run.
int runProgram(const std::string &folder, const std::string &name, const std::vector<std::string> &arguments) {
  const std::string program = folder + "/" + name;
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  std::unique_ptr<FILE, int (*)(FILE *)> output(std::tmpfile(), std::fclose);
  if (!output) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(output.get()), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(output.get()), STDERR_FILENO);
  pid_t child = -1;
  const bool spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return -1;
  int status = 0;
  pid_t waited = -1;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  relayOutput(output.get(), name);
  return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The group the privileged service admits besides root: its "AllowedGroup" preference.
std::string allowedGroup() {
  HKEY key = nullptr;
  char name[256] = {};
  DWORD type = 0, size = sizeof name - 1;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks\\Marvane\\PWS", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    const LONG result = RegQueryValueExA(key, "AllowedGroup", nullptr, &type, reinterpret_cast<LPBYTE>(name), &size);
    RegCloseKey(key);
    if (result == ERROR_SUCCESS && type == REG_SZ && name[0] != '\0') return name;
  }
  return kDefaultGroup;
}

bool makeFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return exists(path);
  return false;
}

void configureMachineFolder(Steps &steps) {
  const std::string folder = win32::machineStateFolder();
  steps.report("machine folder " + folder, makeFolder(folder));
}

bool recorded(const std::string &record, const std::string &group) {
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);)
    if (line == group) return true;
  return false;
}

// Makes the group when it is missing and adds it to the record of ours; a group that was there is
// used. A group made by an earlier configure (another "AllowedGroup" then) stays recorded.
void configureGroup(Steps &steps) {
  const std::string group = allowedGroup();
  const std::string record = win32::machineStateFolder() + "/" + kGroupRecord;
  const DWORD result = win32::account::addGroup(group);
  if (result == ERROR_SUCCESS) {
    std::ofstream(record, std::ios::app) << group << "\n";
    steps.report("system group " + group, recorded(record, group), "made");
  } else if (result == NERR_GroupExists) {
    steps.report("system group " + group, true, recorded(record, group) ? "made earlier" : "there already, used");
  } else {
    steps.report("system group " + group, false, "groupadd failed");
  }
}

void registerServers(const Installer &installer, const std::string &folder, Steps &steps) {
  for (const std::string &server : comServersOfWidth(folder, "narrow"))
    steps.report("registering " + server, installer.registerServer(folder.c_str(), server.c_str()) == 1);
}

// Whether the system service of the privileged service is there: its unit, whether or not
// systemd runs.
bool serviceRegistered() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG);
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

void registerService(const std::string &folder, Steps &steps) {
  setenv("MARVANE_SERVICE_BACKEND", "systemd", 1);
  const bool ran = runProgram(folder, "NEB_PWS", {"-Service"}) == 0;
  const bool there = serviceRegistered();
  steps.report("registering the privileged service NEB_PWS", ran && there,
               ran && !there ? std::string("no system service ") + kServiceName + " afterwards" : "");
}

// The service withdraws the shares it published (Samba, the print server) and its registrations;
// its system service must be gone afterwards, whether or not systemd runs, but for the unit the
// package ships, which goes with the package.
void unregisterService(const std::string &folder, Steps &steps) {
  setenv("MARVANE_SERVICE_BACKEND", "systemd", 1);
  const bool ran = runProgram(folder, "NEB_PWS", {"-UnregServer"}) == 0;
  const bool gone = !serviceRegistered() || win32::servicePackaged(kServiceName);
  steps.report("unregistering the privileged service NEB_PWS and withdrawing its shares", ran && gone,
               gone ? "" : std::string("the system service ") + kServiceName + " is still there");
}

void loadSettings(const Installer &installer, const std::string &folder, Steps &steps) {
  const std::string ini = folder + "/marvane.ini";
  if (!exists(ini)) {
    steps.note("settings " + ini, "none");
    return;
  }
  steps.report("settings " + ini, installer.loadIni(ini.c_str()) == 1);
}

int configure(const Installer &installer, const std::string &folder) {
  Steps steps;
  configureMachineFolder(steps);
  // the administrator's settings first: the group and the service's bus policy follow them
  loadSettings(installer, folder, steps);
  configureGroup(steps);
  registerServers(installer, folder, steps);
  registerService(folder, steps);
  openFirewall(installer, folder, steps);
  return steps.exitCode();
}

int remove(const Installer &installer, const std::string &folder) {
  Steps steps;
  closeFirewall(installer, folder, steps);
  steps.report("the peer account", installer.removeAccount() == 1);
  unregisterService(folder, steps);
  for (const std::string &server : comServersOfWidth(folder, "narrow")) {
    const std::string library = folder + "/" + server;
    steps.report("unregistering " + server, runProgram(folder, "regsvr32", {"/u", "/s", library}) == 0);
  }
  return steps.exitCode();
}

} // namespace

int main(int argc, char **argv) {
  const std::string command = argc == 2 ? argv[1] : "";
  if (command != "configure" && command != "remove") {
    std::fprintf(stderr, "usage: marvane-install configure|remove\n");
    return 2;
  }
  // The real backends, for this program and the privileged service whose unit it writes,
  // unless the environment chose others.
  setenv("MARVANE_FIREWALL_BACKEND", "nftables", 0);
  setenv("MARVANE_IPSEC_BACKEND", "xfrm", 0);
  setenv("MARVANE_WIRELESS_BACKEND", "nl80211", 0);
  const std::string folder = programFolder();
  Installer installer;
  if (!loadInstaller(folder, installer)) {
    std::fprintf(stderr, "marvane-install: the installer library NEB_INST.so beside the program is missing or "
                         "damaged\n");
    return 1;
  }
  return command == "configure" ? configure(installer, folder) : remove(installer, folder);
}
