/*
 * Turns the disk shares of the store into one Samba configuration file and ties that file into the
 * main configuration with an include line. apply() is the central path: it ensures the include,
 * builds the text, replaces the file and has smbd reload. bringInLine() first moves aside a file
 * that fails whollyOwn() and then runs apply(), while withdraw() takes the include and the file
 * away again. apply() and withdraw() hold g_writeLock across their reads and writes; bringInLine()
 * gets it through apply(), so it must not be called with the lock held.
 */
#include "CSambaShares.h"

#include "CMarvaneUser.h"
#include "NEB_PWS_Trace.h"

#include "win32_account.h"
#include "win32_process.h"
#include "win32_samba.h"
#include "win32_share.h"
#include "win32_svc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kHeader[] = "# Folder shares of the privileged service, written whole from its share store.";
const char kEnd[] = "# end";
const unsigned long kReadData = 0x1;
const unsigned long kWriteData = 0x2;

// One writer at a time: each write is made from the whole store.
std::mutex g_writeLock;

void trace(const char *method, const std::string &text) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CSambaShares", method, LUM_CString(text.c_str()));
}

// Tabs and line breaks fail along with the other control characters; bytes from 0x80 up pass, so
// UTF-8 text is accepted.
bool plainLine(const std::string &text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Account names as Samba lists them: a leading '@', '+' or '&' would name a group.
bool plainUserName(const std::string &name) {
  // A blank fails too, which matters because userList() joins names with blanks: "a b" would read
  // back as two users. The unsigned char parameter keeps std::isalnum defined for bytes of 0x80
  // and up.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  }) && name[0] != '-';
}

// Written to a temporary file beside the target and renamed over it; a link is followed, so
// the file it names is replaced and keeps its mode.
bool writeWhole(const fs::path &target, const std::string &text, mode_t mode) {
  std::error_code error;
  fs::path path = target;
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    // canonical() needs an existing target, so a dangling link ends here with false instead of
    // being replaced by a plain file.
    path = fs::canonical(target, error);
    if (error)
      return false;
  }
  fs::create_directories(path.parent_path(), error);
  // The caller's mode counts for a new file only; an existing file keeps its own permission bits,
  // 07777 cutting off the file type.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0)
    mode = info.st_mode & 07777;
  fs::path temporary = path;
  temporary += ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // The data, its mode and the flush to disk must all succeed before the rename, so the target's
  // name never leads to a half-written file. A short write counts as a failure.
  bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string readWhole(const fs::path &path, bool &read) {
  std::ifstream in(path, std::ios::binary);
  // Tells a file that cannot be opened from an empty one, since both return an empty string;
  // bringInLine() and withdraw() act on the difference.
  read = bool(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int runTool(const std::vector<std::string> &args) {
  pid_t pid = -1;
  int exitCode = -1;
  // The result is the tool's own exit code only when it was seen to end. A failed start or a wait
  // that ran out gives -1, and a process that is still there is terminated first.
  bool ended = win32::spawnProcess(args, win32::SpawnOptions(), pid) == ERROR_SUCCESS &&
               win32::waitForProcess(pid, 30000, -1, nullptr, -1, std::string(), &exitCode) == win32::WaitOutcome::Ended;
  if (pid > 0 && !ended)
    win32::terminateProcess(pid);
  return ended ? exitCode : -1;
}

// smbd rereads its configuration; one that does not run reads it when it starts.
void reload() {
  if (!win32::samba::serverReadsConfig())
    return;
  // A failure is traced and not returned, so apply() and withdraw() can succeed without a running
  // smbd.
  if (runTool({win32::samba::program("smbcontrol"), "-s", win32::samba::mainConfig(), "smbd", "reload-config"}) != 0)
    trace("reload", "smbd was not told to reload (it may not run)");
}

// The set gives sorted names without duplicates, so the same access list yields the same text: bob
// and alice become "alice bob".
std::string userList(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : " ") + name;
  return text;
}

// The section of one folder share; its access list decides who may connect and who may write.
std::string sectionOf(const win32::shares::ShareRecord &share) {
  std::set<std::string> readers, writers;
  bool everyoneReads = false, everyoneWrites = false;
  // Entries add up: one entry with 0x1 and another with 0x2 for the same user put the name in both
  // sets. A trustee of another form, an id without a name or a name that plainUserName() refuses
  // grants nothing.
  for (const win32::shares::AccessEntry &entry : share.access.entries) {
    std::string name;
    if (entry.trustee == "everyone") {
      everyoneReads = everyoneReads || (entry.mask & kReadData) != 0;
      everyoneWrites = everyoneWrites || (entry.mask & kWriteData) != 0;
    } else if (entry.trustee.rfind("user:", 0) == 0 &&
               win32::account::nameOf(uid_t(strtoul(entry.trustee.c_str() + 5, nullptr, 10)), name) &&
               plainUserName(name)) {
      if (entry.mask & kReadData)
        readers.insert(name);
      if (entry.mask & kWriteData)
        writers.insert(name);
    }
  }
  // Samba checks `valid users` on connecting, before `write list` matters, so a user whose mask is
  // 0x2 alone must be among the readers too.
  readers.insert(writers.begin(), writers.end());
  std::string text = "[" + share.name + "]\n\tpath = " + share.path + "\n";
  // Samba would substitute '%' and could take a backslash as a line continuation. Such a remark is
  // dropped while the share itself stays.
  if (plainLine(share.remark) && share.remark.find_first_of("%\\\"") == std::string::npos)
    text += "\tcomment = " + share.remark + "\n";
  text += "\tbrowseable = yes\n\tguest ok = no\n";
  if (!everyoneReads && !everyoneWrites && readers.empty())
    return text + "\tavailable = no\n";
  // Once everyone may read or write, a `valid users` line would shut out those it does not name,
  // so it is left off. Everyone with 0x1 plus user:1000 with 0x2 gives `read only = yes` and a
  // `write list` holding that one account.
  if (!everyoneReads && !everyoneWrites)
    text += "\tvalid users = " + userList(readers) + "\n";
  if (everyoneWrites)
    return text + "\tread only = no\n";
  text += "\tread only = yes\n";
  if (!writers.empty())
    text += "\twrite list = " + userList(writers) + "\n";
  return text;
}

std::string configText(std::vector<std::string> *missing) {
  std::vector<win32::shares::ShareRecord> shares;
  win32::shares::enumShares(shares);
  std::string text = std::string(kHeader) + "\n";
  for (const win32::shares::ShareRecord &share : shares) {
    // Shares dropped by this test are passed over silently; only a folder that is gone puts a name
    // into `missing`.
    if (share.type != STYPE_DISKTREE || !CSambaShares::acceptsName(share.name) || !CSambaShares::acceptsPath(share.path))
      continue;
    std::error_code error;
    if (!fs::is_directory(share.path, error)) {
      if (missing)
        missing->push_back(share.name);
      continue;
    }
    text += sectionOf(share);
  }
  return text + kEnd + "\n";
}

// Only what the service writes: its header, sections, the settings it uses, its end line.
bool whollyOwn(const std::string &text) {
  // Must hold every setting sectionOf() writes. One added there and not here would make the next
  // bringInLine() take the service's own file for a damaged one.
  static const std::set<std::string> keys = {"path",      "comment",     "browseable", "guest ok",  "available",
                                             "read only", "valid users", "write list"};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader)
    return false;
  bool ended = false;
  while (std::getline(in, line)) {
    if (ended)
      return false;
    if (line == kEnd) {
      ended = true;
      continue;
    }
    if (line.size() > 2 && line.front() == '[' && line.back() == ']' &&
        CSambaShares::acceptsName(line.substr(1, line.size() - 2)))
      continue;
    // For "\tpath = /srv" the separator is found at 5, and the four characters from 1 on are the
    // key "path".
    size_t equals = line.find(" = ");
    if (line.empty() || line[0] != '\t' || equals == std::string::npos || !keys.count(line.substr(1, equals - 1)))
      return false;
  }
  return ended && in.eof();
}

std::string includeLine() { return "include = " + CSambaShares::configPath(); }

// ensureIncluded() and withoutInclude() share this test, so the line one adds is the line the
// other takes out. Leading blanks are ignored; the rest must match exactly.
bool isIncludeLine(const std::string &line) {
  size_t start = line.find_first_not_of(" \t");
  return start != std::string::npos && line.compare(start, std::string::npos, includeLine()) == 0;
}

// The main configuration without the include lines of the service's file: empty when it held
// nothing else. `found` says whether it had one.
std::string withoutInclude(const std::string &text, bool &found) {
  std::string kept;
  std::istringstream in(text);
  std::string line;
  found = false;
  while (std::getline(in, line)) {
    if (isIncludeLine(line)) {
      found = true;
      continue;
    }
    // getline() reaches the end of the stream on a last line without a line break, so "a\nb" comes
    // back as "a\nb" with no break added.
    kept += line + (in.eof() ? "" : "\n");
  }
  return kept;
}

// The main configuration includes the service's file; a missing one is made with that line.
bool ensureIncluded() {
  fs::path main = win32::samba::mainConfig();
  bool read = false;
  std::string text = readWhole(main, read);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (isIncludeLine(line))
      return true;
  // Without this the include would be glued to an unfinished last line and lost as a setting.
  if (!text.empty() && text.back() != '\n')
    text += "\n";
  return writeWhole(main, text + includeLine() + "\n", 0644);
}

std::string timeSuffix() {
  char text[32];
  time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

} // namespace

bool CSambaShares::acceptsName(const std::string &name) {
  static const char *const reserved[] = {"global", "homes", "printers", "print$", "ipc$"};
  if (name.empty() || name.size() > 80 || name.front() == ' ' || name.back() == ' ' || name.back() == '$')
    return false;
  for (const char *word : reserved)
    if (strcasecmp(name.c_str(), word) == 0)
      return false;
  // Brackets and line breaks are outside this set, so a name cannot close its own "[name]" header
  // or start another line.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == ' ' || c == '_' || c == '-' || c == '.';
  }) && name != "." && name != "..";
}

bool CSambaShares::acceptsPath(const std::string &path) {
  return !path.empty() && path.front() == '/' && plainLine(path) && path.find_first_of("%\\\"") == std::string::npos &&
         path.back() != ' ';
}

std::string CSambaShares::configPath() { return win32::machineStateFolder() + "/samba/shares.conf"; }

bool CSambaShares::apply(std::vector<std::string> *missing) {
  if (!win32::samba::installed())
    return true;
  std::lock_guard guard(g_writeLock);
  // The include comes first: when it cannot be made, the share file stays as it was and smbd is
  // not told anything.
  if (!ensureIncluded()) {
    trace("apply", "The Samba configuration could not be made to include " + configPath());
    return false;
  }
  if (!writeWhole(configPath(), configText(missing), 0644)) {
    trace("apply", "The share configuration could not be written: " + configPath());
    return false;
  }
  reload();
  return true;
}

void CSambaShares::bringInLine(const std::function<void(const std::string &)> &report) {
  if (!win32::samba::installed())
    return;
  bool read = false;
  std::string text = readWhole(configPath(), read);
  // A file that cannot be opened, as on a first start, is not damaged; apply() simply writes it.
  if (read && !whollyOwn(text)) {
    std::string aside = configPath() + ".damaged-" + timeSuffix();
    std::error_code error;
    fs::rename(configPath(), aside, error);
    report(error ? "The share configuration " + configPath() + " is damaged and could not be kept aside"
                 : "The share configuration " + configPath() + " was damaged: kept as " + aside +
                       ", written anew from the share store");
  }
  std::vector<std::string> missing;
  if (!apply(&missing))
    report("The share configuration " + configPath() + " could not be written, or " + win32::samba::mainConfig() +
           " not made to include it");
  for (const std::string &name : missing)
    report("The folder of the share \"" + name + "\" is gone: the share is left out");
}

bool CSambaShares::withdraw(const std::function<void(const std::string &)> &report) {
  std::lock_guard guard(g_writeLock);
  const fs::path main = win32::samba::mainConfig();
  bool read = false, found = false;
  const std::string kept = withoutInclude(readWhole(main, read), found);
  bool ok = true;
  std::error_code error;
  if (read && found) {
    // Only blanks and line breaks are left, so the main configuration is deleted rather than kept
    // as an empty file.
    if (kept.find_first_not_of(" \t\n") == std::string::npos)
      ok = fs::remove(main, error);
    else
      ok = writeWhole(main, kept, 0644);
    report(ok ? "The Samba configuration " + main.string() + " no longer includes the folder shares"
              : "The Samba configuration " + main.string() + " could not be written: it still includes " + configPath());
  }
  // Removed even when the main configuration could not be rewritten, so the folder shares are
  // withdrawn from disk either way. The result returned still tells of that failure.
  fs::remove(configPath(), error);
  fs::remove(fs::path(configPath()).parent_path(), error); // only when nothing else is there
  // The files above are cleaned up whether or not Samba is still installed; only the reload needs
  // it.
  if (win32::samba::installed())
    reload();
  return ok;
}
