// The Run key's values as desktop autostart entries.
#include "registry_store.h"
#include "win32_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string lowered(std::string s) {
  for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Test devices keep it under their own home, like every other folder of theirs.
std::string autostartFolder() {
  if (const char *home = getenv("MARVANE_HOME"); home && *home) return std::string(home) + "/config/autostart";
  if (const char *config = getenv("XDG_CONFIG_HOME"); config && *config) return std::string(config) + "/autostart";
  if (const char *home = getenv("HOME"); home && *home) return std::string(home) + "/.config/autostart";
  return std::string();
}

// One entry per value, named after it with only safe characters.
std::string entryName(const std::string &value) {
  std::string out = "marvane-run-";
  for (unsigned char c : value) out += (isalnum(c) || c == '-' || c == '_' || c == '.') ? char(c) : '_';
  return out + ".desktop";
}

// An argument of the entry's Exec line: quoted, with the characters the format reserves escaped
// (and the backslashes escaped once more for the key file), '%' doubled.
std::string execArgument(const std::string &arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    // Escaped once for the quoted argument and once more for the key file's string: a
    // backslash becomes four, the others a doubled backslash before them.
    if (c == '\\') {
      quoted += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '%') quoted += '%';
    if (c == '\n' || c == '\r') continue; // a key file line ends there
    quoted += c;
  }
  return quoted + "\"";
}

std::string oneLine(const std::string &s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

bool makeFolders(const std::string &path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

} // namespace

void win32::mirrorRunValue(const std::string &userPath, const std::string &name, const std::optional<std::string> &command) {
  if (lowered(userPath) != "software\\microsoft\\windows\\currentversion\\run" || name.empty()) return;
  const std::string folder = autostartFolder();
  if (folder.empty()) return;
  const std::string file = folder + "/" + entryName(name);
  if (!command) {
    unlink(file.c_str());
    return;
  }
  // A Run value that names an existing program whole, blanks and all, is that program (as
  // Windows tries the longest existing path first); anything else is a command line.
  std::vector<std::string> argv = access(command->c_str(), X_OK) == 0 ? std::vector<std::string>{*command}
                                                                        : win32::splitCommandLine(*command);
  if (argv.empty() || !makeFolders(folder)) return;
  std::string exec;
  for (const std::string &a : argv) exec += (exec.empty() ? "" : " ") + execArgument(a);
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + oneLine(name) + "\nExec=" + exec +
                           "\nX-GNOME-Autostart-enabled=true\n";
  const std::string temp = file + ".tmp";
  FILE *f = fopen(temp.c_str(), "w");
  if (!f) return;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp.c_str(), file.c_str()) != 0) unlink(temp.c_str());
}
