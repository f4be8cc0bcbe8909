// Local accounts over useradd, userdel and smbpasswd (see win32_account.h).
#include "win32_account.h"
#include "win32_process.h"
#include "win32_samba.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace win32::account {

namespace {

const char kUserAdd[] = "/usr/sbin/useradd";
const char kUserDel[] = "/usr/sbin/userdel";
const char kGroupAdd[] = "/usr/sbin/groupadd";

// Runs a tool by absolute path; its exit code, or -1 when it could not run or end in time.
int runTool(const std::vector<std::string> &args, const std::string &input = std::string()) {
  return runProgram(args, 60000, input);
}

// Samba keeps the network passwords only where it is installed and configured, and never for
// accounts of an account root of a test's own.
bool sambaKeepsPasswords() {
  return root().empty() && samba::installed() && samba::serverReadsConfig() &&
         access(samba::mainConfig().c_str(), R_OK) == 0;
}

std::vector<std::string> withRoot(std::vector<std::string> args) {
  std::string prefix = root();
  if (!prefix.empty())
    args.insert(args.begin() + 1, {"--prefix", prefix});
  return args;
}

// A name that a tool could take for an option or that could break a file line.
bool plainName(const std::string &name) {
  if (name.empty() || name.size() > 32 || name[0] == '-')
    return false;
  for (char c : name)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return false;
  return true;
}

} // namespace

std::string root() {
  const char *configured = getenv("MARVANE_ACCOUNT_ROOT");
  return configured && *configured == '/' ? configured : "";
}

bool find(const std::string &name, bool &exists, uid_t &uid) {
  exists = false;
  std::ifstream passwd(root() + "/etc/passwd");
  if (!passwd)
    return false;
  std::string line;
  while (std::getline(passwd, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || line.compare(0, colon, name) != 0 || colon != name.size())
      continue;
    size_t uidStart = line.find(':', colon + 1);
    if (uidStart == std::string::npos)
      continue;
    exists = true;
    uid = uid_t(strtoul(line.c_str() + uidStart + 1, nullptr, 10));
    return true;
  }
  return true;
}

bool nameOf(uid_t uid, std::string &name) {
  std::ifstream passwd(root() + "/etc/passwd");
  std::string line;
  while (std::getline(passwd, line)) {
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos)
      continue;
    char *end = nullptr;
    unsigned long found = strtoul(line.c_str() + second + 1, &end, 10);
    if (end != line.c_str() + second + 1 && *end == ':' && found == uid) {
      name = line.substr(0, first);
      return true;
    }
  }
  return false;
}

DWORD add(const std::string &name, const std::string &comment) {
  if (!plainName(name) || comment.find_first_of(":\n") != std::string::npos)
    return ERROR_INVALID_PARAMETER;
  int code = runTool(withRoot({kUserAdd, "--system", "--badname", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", "-c", comment,
                               "--", name}));
  if (code == 0)
    return ERROR_SUCCESS;
  return code == 9 ? NERR_UserExists : ERROR_ACCESS_DENIED;
}

DWORD remove(const std::string &name) {
  if (!plainName(name))
    return ERROR_INVALID_PARAMETER;
  // Samba keeps its own entry of the account: it goes first, while the name still resolves. An
  // account that never got a network password has none, so a failure here does not stop the rest.
  if (sambaKeepsPasswords())
    runTool({samba::program("smbpasswd"), "-c", samba::mainConfig(), "-x", "--", name});
  int code = runTool(withRoot({kUserDel, "--", name}));
  if (code == 0)
    return ERROR_SUCCESS;
  return code == 6 ? NERR_UserNotFound : ERROR_ACCESS_DENIED;
}

DWORD addGroup(const std::string &name) {
  if (!plainName(name))
    return ERROR_INVALID_PARAMETER;
  int code = runTool(withRoot({kGroupAdd, "--system", "--", name}));
  if (code == 0)
    return ERROR_SUCCESS;
  return code == 9 ? NERR_GroupExists : ERROR_ACCESS_DENIED;
}

DWORD setNetworkPassword(const std::string &name, const std::string &password) {
  bool exists = false;
  uid_t uid = 0;
  if (!plainName(name) || password.find('\n') != std::string::npos)
    return ERROR_INVALID_PARAMETER;
  if (!find(name, exists, uid))
    return ERROR_ACCESS_DENIED;
  if (!exists)
    return NERR_UserNotFound;
  if (!sambaKeepsPasswords())
    return ERROR_SUCCESS;
  // Twice on standard input: the new password and its confirmation.
  std::string input = password + "\n" + password + "\n";
  int code = runTool({samba::program("smbpasswd"), "-c", samba::mainConfig(), "-a", "-s", "--", name}, input);
  std::fill(input.begin(), input.end(), '\0');
  return code == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace win32::account
