// Start-up shortcuts: "\windows\startUp\<name>.lnk" stands for the desktop autostart entry
// "<name>.desktop", which runs the shortcut's target when the user's session starts.
#include "wince_internal.h"

#include "win32_error.h"

#include "aygshell.h"
#include "win32_string.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
const std::u16string kStartUp = u"\\windows\\startup\\";

std::u16string lowered(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// The user session's autostart folder, where the desktop session looks at login. The device
// home (MARVANE_HOME) is no place for it: the handheld's launcher sets that for every start, and
// nothing reads an entry there. A relative XDG_CONFIG_HOME is ignored, as the base directory
// rules say.
std::string autostartFolder() {
  if (const char *config = getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return std::string(config) + "/autostart";
  if (const char *home = getenv("HOME"); home && *home) return std::string(home) + "/.config/autostart";
  return std::string();
}

// The shortcut's name without ".lnk", when it is a plain file name in the start-up folder.
bool shortcutName(const std::u16string &path, std::u16string &name) {
  const std::u16string low = lowered(path);
  if (low.compare(0, kStartUp.size(), kStartUp) != 0 || low.size() < kStartUp.size() + 5 ||
      low.compare(low.size() - 4, 4, u".lnk") != 0)
    return false;
  name = path.substr(kStartUp.size(), path.size() - kStartUp.size() - 4);
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') return false;
  return true;
}

bool hasControl(const std::u16string &s) {
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The target as one quoted argument of the entry's Exec line: the characters the format
// reserves inside quotes escaped (and the backslashes once more for the key file), '%' doubled.
std::string execArgument(const std::string &arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return quoted + "\"";
}

// A key file value: backslashes escaped.
std::string keyValue(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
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

bool writeReplacing(const std::string &file, const std::string &text) {
  const std::string temp = file + ".tmp";
  FILE *f = fopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temp.c_str(), file.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}
} // namespace

std::string wince::autostartEntryFor(const std::u16string &shortcutPath) {
  std::u16string name;
  const std::string folder = autostartFolder();
  if (folder.empty() || !shortcutName(shortcutPath, name)) return std::string();
  return folder + "/" + win32::toUtf8(name) + ".desktop";
}

BOOL SHCreateShortcut(LPWSTR shortcut, LPWSTR target) {
  if (!shortcut || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string path(reinterpret_cast<const char16_t *>(shortcut));
  std::u16string program(reinterpret_cast<const char16_t *>(target));
  if (program.size() >= 2 && program.front() == u'"' && program.back() == u'"')
    program = program.substr(1, program.size() - 2);
  const std::string file = wince::autostartEntryFor(path);
  if (file.empty() || program.empty() || hasControl(program)) {
    SetLastError(file.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  shortcutName(path, name);
  if (!makeFolders(file.substr(0, file.rfind('/')))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + keyValue(win32::toUtf8(name)) +
                           "\nExec=" + execArgument(win32::toUtf8(program)) + "\nX-GNOME-Autostart-enabled=true\n";
  if (!writeReplacing(file, text)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
