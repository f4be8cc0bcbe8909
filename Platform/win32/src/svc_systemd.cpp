#include "svc_systemd.h"

#include "win32_process.h"
#include "win32_svc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace win32::systemd {

namespace {

std::string systemctl() {
  const char *configured = getenv("MARVANE_SYSTEMCTL");
  if (configured && *configured == '/')
    return configured;
  return access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

// Runs systemctl with the arguments; false when it cannot run or ends with a failure.
bool run(std::vector<std::string> args, std::string *output = nullptr) {
  args.insert(args.begin(), systemctl());
  std::string collected;
  const bool done = runProgram(args, 30000, std::string(), &collected) == 0;
  while (!collected.empty() && (collected.back() == '\n' || collected.back() == '\r'))
    collected.pop_back();
  if (output)
    *output = collected;
  return done;
}

std::string unit(const std::string &name) { return name + ".service"; }

bool property(const std::string &name, const char *key, std::string &value) {
  return run({"show", "--property", key, "--value", unit(name)}, &value);
}

std::filesystem::path unitFolder() {
  const char *configured = getenv("MARVANE_SYSTEMD_UNIT_DIR");
  return configured && *configured == '/' ? configured : "/etc/systemd/system";
}

std::filesystem::path unitFile(const std::string &name) { return unitFolder() / unit(name); }

std::filesystem::path packageUnitFolder() {
  const char *configured = getenv("MARVANE_SYSTEMD_PACKAGE_UNIT_DIR");
  return configured && *configured == '/' ? configured : "/lib/systemd/system";
}

// A path as one word of ExecStart: quoted, with systemd's specifier and escape characters doubled.
bool execWord(const std::string &path, std::string &word) {
  if (path.find('"') != std::string::npos)
    return false;
  word = "\"";
  for (char c : path) {
    if (c == '%' || c == '\\')
      word += c;
    word += c;
  }
  word += '"';
  return true;
}

bool writeUnit(const std::string &name, const std::string &text) {
  std::error_code ignored;
  std::filesystem::create_directories(unitFolder(), ignored);
  std::ofstream out(unitFile(name), std::ios::trunc);
  out << text;
  return bool(out.flush());
}

// The backends the creating process chose for the IPsec tools, the firewall and the wireless
// driver go with the service (the installer chooses the real ones for the privileged service).
std::string backendEnvironment() {
  std::string lines;
  for (const char *name : {"MARVANE_IPSEC_BACKEND", "MARVANE_FIREWALL_BACKEND", "MARVANE_WIRELESS_BACKEND"}) {
    const char *value = getenv(name);
    if (value && *value && std::string(value).find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
      lines += std::string("Environment=") + name + "=" + value + "\n";
  }
  return lines;
}

} // namespace

bool packaged(const std::string &name) {
  std::error_code error;
  return std::filesystem::exists(packageUnitFolder() / unit(name), error);
}

DWORD create(const ServiceRecord &record) {
  if (std::filesystem::exists(unitFile(record.name)) || packaged(record.name))
    return ERROR_SERVICE_EXISTS;
  std::string exec;
  if (!execWord(record.binaryPath, exec))
    return ERROR_INVALID_PARAMETER;
  std::string text = "[Unit]\nDescription=" + record.displayName + "\n\n[Service]\nType=simple\nExecStart=" + exec + "\n";
  text += backendEnvironment();
  if (record.startType == SERVICE_AUTO_START)
    text += "\n[Install]\nWantedBy=multi-user.target\n";
  if (!writeUnit(record.name, text))
    return ERROR_ACCESS_DENIED;
  run({"daemon-reload"});
  return ERROR_SUCCESS;
}

DWORD remove(const std::string &name) {
  std::error_code error;
  if (!std::filesystem::remove(unitFile(name), error)) {
    if (error)
      return ERROR_ACCESS_DENIED;
    // (the package's unit goes with the package)
    return packaged(name) ? ERROR_SUCCESS : ERROR_SERVICE_DOES_NOT_EXIST;
  }
  run({"daemon-reload"});
  return ERROR_SUCCESS;
}

DWORD describe(const std::string &name, const std::string &description) {
  // (the package's unit carries the description it was built with)
  if (!std::filesystem::exists(unitFile(name)) && packaged(name))
    return ERROR_SUCCESS;
  std::ifstream in(unitFile(name));
  if (!in)
    return ERROR_SERVICE_DOES_NOT_EXIST;
  std::stringstream text;
  std::string line;
  // The description is the unit's comment: systemd's Description stays the display name.
  text << "# " << description << "\n";
  while (std::getline(in, line))
    if (line.rfind("# ", 0) != 0)
      text << line << "\n";
  in.close();
  return writeUnit(name, text.str()) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool selected() {
  const char *backend = getenv("MARVANE_SERVICE_BACKEND");
  return backend && std::string(backend) == "systemd";
}

// A unit of our own folder or the package's is there whether or not systemd runs (a container, a
// chroot, an image being built), so it can be deleted then too. Otherwise systemd is asked; where
// it cannot answer, no unit of ours is there and none can be loaded.
DWORD exists(const std::string &name) {
  std::error_code error;
  if (std::filesystem::exists(unitFile(name), error) || packaged(name))
    return ERROR_SUCCESS;
  std::string load;
  if (!property(name, "LoadState", load))
    return ERROR_SERVICE_DOES_NOT_EXIST;
  return load == "not-found" || load.empty() ? ERROR_SERVICE_DOES_NOT_EXIST : ERROR_SUCCESS;
}

DWORD state(const std::string &name, DWORD &current) {
  std::string active;
  if (!property(name, "ActiveState", active))
    return ERROR_ACCESS_DENIED;
  if (active == "active" || active == "reloading")
    current = SERVICE_RUNNING;
  else if (active == "activating")
    current = SERVICE_START_PENDING;
  else if (active == "deactivating")
    current = SERVICE_STOP_PENDING;
  else
    current = SERVICE_STOPPED;
  return ERROR_SUCCESS;
}

DWORD startType(const std::string &name, DWORD &type) {
  std::string fileState;
  if (!property(name, "UnitFileState", fileState))
    return ERROR_ACCESS_DENIED;
  if (fileState.rfind("masked", 0) == 0)
    type = SERVICE_DISABLED;
  else if (fileState.rfind("enabled", 0) == 0)
    type = SERVICE_AUTO_START;
  else
    type = SERVICE_DEMAND_START;
  return ERROR_SUCCESS;
}

DWORD start(const std::string &name) {
  DWORD current = SERVICE_STOPPED, type = SERVICE_DEMAND_START;
  if (state(name, current) != ERROR_SUCCESS || startType(name, type) != ERROR_SUCCESS)
    return ERROR_ACCESS_DENIED;
  if (type == SERVICE_DISABLED)
    return ERROR_SERVICE_DISABLED;
  if (current != SERVICE_STOPPED)
    return ERROR_SERVICE_ALREADY_RUNNING;
  return run({"start", "--no-block", unit(name)}) ? ERROR_SUCCESS : ERROR_SERVICE_REQUEST_TIMEOUT;
}

DWORD stop(const std::string &name) {
  DWORD current = SERVICE_STOPPED;
  if (state(name, current) != ERROR_SUCCESS)
    return ERROR_ACCESS_DENIED;
  if (current == SERVICE_STOPPED)
    return ERROR_SERVICE_NOT_ACTIVE;
  return run({"stop", "--no-block", unit(name)}) ? ERROR_SUCCESS : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
}

DWORD setStartType(const std::string &name, DWORD type) {
  bool done = false;
  if (type == SERVICE_DISABLED)
    done = run({"mask", unit(name)});
  else if (type == SERVICE_AUTO_START)
    done = run({"unmask", unit(name)}) && run({"enable", unit(name)});
  else
    done = run({"unmask", unit(name)});
  return done ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace win32::systemd
