// Child processes, and opening programs, documents, folders and URLs the way the shell does:
// every path or URL is one element of the handler's argument vector, and nothing is run
// through a shell.
#include "shell_internal.h"
#include "shellapi.h"
#include "win32_process.h"
#include "win32_registry.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace shellimpl;

namespace {

// A child process as a waitable handle: a thread of ours reaps it and signals the handle.
class ProcessObject : public win32::Waitable {
public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  // The state does not depend on which thread asks, so the argument is unused. Once true it stays
  // true, and every waiter sees the end.
  bool signalled(DWORD) const override { return ended_; }
  pid_t pid() const { return pid_; }
  bool ended() const { return ended_; }
  DWORD exitCode() const { return exitCode_; }
  // The code is stored before the flag, so a thread that sees ended() true also reads the final
  // code. An exit with 3 gives 3; a death by signal 9 gives 128 + 9 = 137.
  void finish(int status) {
    exitCode_ = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
    ended_ = true;
  }

private:
  pid_t pid_;
  std::atomic<bool> ended_{false};
  std::atomic<DWORD> exitCode_{STILL_ACTIVE};
};

// Gives null for a handle to some other kind of object, which the callers report as an invalid
// handle or as process id 0.
std::shared_ptr<ProcessObject> processOf(HANDLE h) {
  return std::dynamic_pointer_cast<ProcessObject>(win32::objectOf(h));
}

// Starts argv and reaps the child whether or not anybody keeps its handle.
DWORD start(const std::vector<std::string> &argv, const std::string &folder, std::shared_ptr<ProcessObject> &out) {
  win32::SpawnOptions options;
  // Only a pointer into the string is stored, so folder must outlive the spawn call, as a
  // parameter of this function does. Without a folder the option keeps its default.
  if (!folder.empty()) options.workDir = folder.c_str();
  pid_t pid = 0;
  DWORD err = win32::spawnProcess(argv, options, pid);
  if (err != ERROR_SUCCESS) return err;
  out = std::make_shared<ProcessObject>(pid);
  // The lambda holds its own share of the object, so it lives until the child has been reaped even
  // if every handle was closed long before. The thread is detached because nobody joins it.
  std::thread([process = out] {
    int status = 0;
    // A signal delivered to this thread can interrupt the wait with EINTR, which says nothing
    // about the child, so the wait is repeated.
    while (waitpid(process->pid(), &status, 0) < 0 && errno == EINTR) {
    }
    // The object is a Waitable, so its state is changed inside changeWaitableState and not
    // directly from this thread.
    win32::changeWaitableState([&] { process->finish(status); });
  }).detach();
  return ERROR_SUCCESS;
}

// The X bit on a folder means it may be searched, so access() alone would accept folders; hence
// the file test first.
bool executable(const std::string &path) { return isFile(path) && ::access(path.c_str(), X_OK) == 0; }

// A program named without a folder is looked for on PATH, as a command interpreter would.
std::string findProgram(const std::string &name, const std::string &folder) {
  if (name.empty()) return std::string();
  // An absolute path is returned untested; whether it exists or may be run is left to the caller.
  if (name[0] == '/') return name;
  // A relative path with a slash is read from the given folder, or from the current one when none
  // is given, and PATH is not consulted.
  if (name.find('/') != std::string::npos) {
    char cwd[4096];
    std::string base = !folder.empty() ? folder : (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string());
    return base + "/" + name;
  }
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  // For "/a::/b" the parts are "/a", an empty one and "/b". The empty one is skipped by the test
  // to > from, so it does not stand for the current folder. The comparison is <= so that the loop
  // ends by passing the size, after the last part was tried.
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    std::string candidate = dirs.substr(from, to - from) + "/" + name;
    if (to > from && executable(candidate)) return candidate;
    from = to + 1;
  }
  return std::string();
}

// Reads the default value of a key below HKEY_CLASSES_ROOT. A missing key, a value that is not
// text and one that does not fit the buffer all give an empty string, which callers take as
// "nothing registered".
std::string classValue(const std::string &key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::string();
  char buf[2048];
  DWORD size = sizeof buf, type = 0;
  LONG rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || !size) return std::string();
  // A stored text need not end with a zero, so its length is bounded by the size the registry
  // reported.
  return std::string(buf, strnlen(buf, size));
}

// For class "txtfile" and verb "open" the key is txtfile\shell\open\command. An empty class gives
// no command instead of a lookup from the root.
std::string commandOf(const std::string &cls, const std::string &verb) {
  return cls.empty() ? std::string() : classValue(cls + "\\shell\\" + verb + "\\command");
}

// The handler's argument vector: its command split by Windows' rules, "%1" and "%L" in any
// argument replaced by the target (which stays inside that one argument); without either,
// the target is added as the last argument.
std::vector<std::string> handlerArgv(const std::string &command, const std::string &target) {
  std::vector<std::string> argv = win32::splitCommandLine(command);
  bool placed = false;
  // Starts at 1 so the handler's program name is not altered. The command "viewer --file=%1" with
  // target "/tmp/a b.txt" gives two arguments, viewer and --file=/tmp/a b.txt: the split came
  // first, so the blank does not divide the target.
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string &a = argv[i];
    for (const char *marker : {"%1", "%L", "%l"}) {
      size_t at;
      while ((at = a.find(marker)) != std::string::npos) {
        a.replace(at, 2, target);
        placed = true;
      }
    }
  }
  if (!placed) argv.push_back(target);
  return argv;
}

bool isUrl(const std::string &s, std::string &scheme) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false; // one letter would be a drive
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = isalpha(static_cast<unsigned char>(c)) || (i && (isdigit(static_cast<unsigned char>(c)) || c == '+' ||
                                                               c == '-' || c == '.'));
    if (!ok) return false;
  }
  scheme = s.substr(0, colon);
  for (char &c : scheme) c = char(tolower(static_cast<unsigned char>(c)));
  return true;
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes above 127 are where
  // char is signed.
  for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A start that worked has seErr 0 and a process; a failure has a code and no process.
struct Outcome {
  int seErr = 0; // 0 or an SE_ERR_ code
  std::shared_ptr<ProcessObject> process;
};

Outcome failWith(int seErr) {
  Outcome o;
  o.seErr = seErr;
  return o;
}

Outcome run(const std::vector<std::string> &argv, const std::string &folder) {
  Outcome o;
  if (argv.empty()) return failWith(SE_ERR_NOASSOC);
  std::vector<std::string> resolved = argv;
  // The first argument becomes the full path that was found, so the child sees that path as its
  // own name and not the text of the command.
  resolved[0] = findProgram(argv[0], folder);
  if (resolved[0].empty()) return failWith(SE_ERR_NOASSOC);
  DWORD err = start(resolved, folder, o.process);
  // Spawn errors become the shell's smaller set of codes. Any error without a counterpart ends as
  // SE_ERR_NOASSOC.
  if (err == ERROR_FILE_NOT_FOUND) return failWith(SE_ERR_FNF);
  if (err == ERROR_ACCESS_DENIED) return failWith(SE_ERR_ACCESSDENIED);
  if (err == ERROR_DIRECTORY) return failWith(SE_ERR_PNF);
  if (err != ERROR_SUCCESS) return failWith(SE_ERR_NOASSOC);
  return o;
}

// The desktop's own opener stands in where our registry has no handler for "open".
Outcome openWithDesktop(const std::string &verb, const std::string &target, const std::string &folder) {
  // The desktop opener has no notion of other verbs: "print" without a registered command fails
  // here instead of opening the document.
  if (verb != "open" && verb != "explore") return failWith(SE_ERR_NOASSOC);
  std::string opener = findProgram("xdg-open", std::string());
  if (opener.empty()) return failWith(SE_ERR_NOASSOC);
  // The target is passed as one argument of its own, so blanks or quotes in it need no escaping.
  return run({opener, target}, folder);
}

Outcome shellOpen(const std::string &verbIn, const std::string &file, const std::string &params,
                  const std::string &folder) {
  // Verbs are compared and looked up in lower case, and a missing verb means "open".
  const std::string verb = verbIn.empty() ? "open" : lower(verbIn);
  if (file.empty()) return failWith(SE_ERR_FNF);
  std::string scheme;
  // A text beginning with a slash is a path even when a colon follows later in its name.
  if (file[0] != '/' && isUrl(file, scheme)) {
    std::string command = commandOf(scheme, verb);
    if (!command.empty()) return run(handlerArgv(command, file), folder);
    // Only these schemes are passed to the desktop when the registry has no handler; any other
    // unregistered scheme is refused.
    static const char *const known[] = {"http", "https", "ftp", "mailto", "file"};
    for (const char *k : known)
      if (scheme == k) return openWithDesktop(verb, file, folder);
    return failWith(SE_ERR_NOASSOC);
  }
  std::string path = file;
  if (path[0] != '/') {
    char cwd[4096];
    std::string base = !folder.empty() ? folder : (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string());
    std::string local = base + "/" + path;
    // a bare program name is looked for on PATH, as the shell does
    path = (::access(local.c_str(), F_OK) == 0 || file.find('/') != std::string::npos) ? local
                                                                                        : findProgram(file, folder);
    if (path.empty()) return failWith(SE_ERR_FNF);
  }
  // Tells a missing file from a missing folder: for "/a/b/c.txt" the parent is "/a/b", and
  // SE_ERR_PNF is given if that is no folder. For "/c.txt" the parent text is empty, which stands
  // for the root, so the file is what is missing.
  if (::access(path.c_str(), F_OK) != 0) {
    std::string parent = path.substr(0, path.find_last_of('/'));
    return failWith(parent.empty() || isFolder(parent) ? SE_ERR_FNF : SE_ERR_PNF);
  }
  if (isFolder(path)) {
    // A command registered for "Folder" wins over one for "Directory"; the desktop is asked only
    // when neither has this verb.
    for (const char *cls : {"Folder", "Directory"}) {
      std::string command = commandOf(cls, verb);
      if (!command.empty()) return run(handlerArgv(command, path), folder);
    }
    return openWithDesktop(verb, path, folder);
  }
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // Two lookups lead to the command: the extension's key names a class, such as ".txt" naming
  // "txtfile", and that class holds the verb. A name without a dot has no class.
  std::string type = dot == std::string::npos ? std::string() : classValue(lower(name.substr(dot)));
  std::string command = commandOf(type, verb);
  if (!command.empty()) return run(handlerArgv(command, path), folder);
  // A file is run as a program only when its extension has no class, so an executable script with
  // a registered type is opened as a document.
  if (type.empty() && executable(path)) {
    if (verb != "open") return failWith(SE_ERR_NOASSOC);
    // The path is added as it stands and only the parameters are split, so a program in a folder
    // with blanks still starts. This is the one branch that uses params.
    std::vector<std::string> argv{path};
    for (auto &a : win32::splitCommandLine(params)) argv.push_back(a);
    return run(argv, folder);
  }
  return openWithDesktop(verb, path, folder);
}

DWORD lastErrorOf(int seErr) {
  switch (seErr) {
  case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
  case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
  case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
  default: return 1155; // ERROR_NO_ASSOCIATION
  }
}

// One body serves both structure widths, since the text fields are converted to UTF-8 before
// shellOpen sees them. hInstApp is set on success and on failure, which ShellExecuteA and
// ShellExecuteW rely on for their result.
template <class Info> BOOL shellExecuteEx(Info *info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so that a caller who closes the handle after a failure does not meet an old
  // value.
  info->hProcess = nullptr;
  Outcome o = shellOpen(utf8(w(info->lpVerb)), utf8(w(info->lpFile)), utf8(w(info->lpParameters)),
                        utf8(w(info->lpDirectory)));
  if (o.seErr) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(o.seErr));
    SetLastError(lastErrorOf(o.seErr));
    return FALSE;
  }
  // By the old convention a result above 32 means success and the SE_ERR_ codes lie below that; 42
  // only has to pass that test.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(42));
  // A handle is made only on request, since the caller must then close it. Without one the child
  // is still reaped by its thread.
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) && o.process) info->hProcess = win32::createHandle(o.process);
  return TRUE;
}
} // namespace

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) { return shellExecuteEx(info); }
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) { return shellExecuteEx(info); }

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  // Zeroing leaves fMask at 0, so no process handle is created that this function could not pass
  // on to its caller.
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ShellExecuteExA(&info);
  return info.hInstApp;
}
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ShellExecuteExW(&info);
  return info.hInstApp;
}

// ---- CreateProcess --------------------------------------------------------------------------------
namespace {
template <class C>
BOOL createProcess(const C *application, const C *commandLine, const C *currentDirectory, LPPROCESS_INFORMATION pi) {
  std::vector<std::string> argv = win32::splitCommandLine(utf8(w(commandLine)));
  std::string folder = utf8(w(currentDirectory));
  // The application name decides what is run, and the command line supplies the arguments. With
  // "/usr/bin/tar" and "tar -x f" the child gets /usr/bin/tar, -x and f.
  std::string program = application ? utf8(w(application)) : (argv.empty() ? std::string() : argv[0]);
  // With no command line the program is the only argument; the slot must exist because argv[0] is
  // assigned below.
  if (argv.empty()) argv.push_back(program);
  program = findProgram(program, folder);
  // Checked before spawning, so a missing file and one without execute permission both report
  // ERROR_FILE_NOT_FOUND.
  if (program.empty() || !executable(program)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  argv[0] = program;
  std::shared_ptr<ProcessObject> process;
  DWORD err = start(argv, folder, process);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  if (pi) {
    pi->hProcess = win32::createHandle(process);
    // The main thread of the child has no handle or id here, so callers get null and 0 for them.
    pi->hThread = nullptr;
    pi->dwProcessId = DWORD(process->pid());
    pi->dwThreadId = 0;
  }
  return TRUE;
}
} // namespace

// The unnamed parameters, among them the creation flags, environment and startup information, have
// no effect on the child.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION pi) {
  return createProcess(application, commandLine, currentDirectory, pi);
}
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION pi) {
  return createProcess(application, commandLine, currentDirectory, pi);
}

// A running child is a success with the code STILL_ACTIVE, so the return value alone does not tell
// that it has ended. A null exitCode is reported like a bad handle.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = processOf(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = p->ended() ? p->exitCode() : STILL_ACTIVE;
  return TRUE;
}

// The exit code asked for is not used: a child killed here later reports 137, from 128 + SIGKILL.
// The call does not wait, so the handle becomes signalled some time after it returns.
BOOL TerminateProcess(HANDLE process, UINT) {
  auto p = processOf(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!p->ended()) ::kill(p->pid(), SIGKILL); // the reaping thread sees it end
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  auto p = processOf(process);
  return p ? DWORD(p->pid()) : 0;
}

// ---- free space ----------------------------------------------------------------------------------
namespace {
// Guards the value below, which a test may set while another thread asks for the free space.
std::mutex g_freeSpaceLock;
std::optional<unsigned long long> g_freeSpaceForTests;

BOOL diskFree(const std::string &folderIn, ULARGE_INTEGER *freeToCaller, ULARGE_INTEGER *total,
              ULARGE_INTEGER *totalFree) {
  std::string folder = folderIn.empty() ? "." : folderIn;
  struct statvfs st;
  if (statvfs(folder.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // f_bavail leaves out blocks reserved for the superuser, while f_bfree counts them, hence two
  // figures. With 1000 blocks of 4096 bytes the result is 4096000. The cast comes first so the
  // product is computed in 64 bits.
  if (freeToCaller) freeToCaller->QuadPart = (unsigned long long)st.f_bavail * st.f_frsize;
  if (total) total->QuadPart = (unsigned long long)st.f_blocks * st.f_frsize;
  if (totalFree) totalFree->QuadPart = (unsigned long long)st.f_bfree * st.f_frsize;
  std::lock_guard<std::mutex> guard(g_freeSpaceLock);
  // The override applies only after statvfs has succeeded, so a bad folder still fails. The total
  // is raised where needed so that free space does not exceed it.
  if (g_freeSpaceForTests) {
    if (freeToCaller) freeToCaller->QuadPart = *g_freeSpaceForTests;
    if (totalFree) totalFree->QuadPart = *g_freeSpaceForTests;
    if (total && total->QuadPart < *g_freeSpaceForTests) total->QuadPart = *g_freeSpaceForTests;
  }
  return TRUE;
}
} // namespace

// Passing an empty optional returns to the real figures.
void shell::setFreeSpaceForTests(std::optional<unsigned long long> bytes) {
  std::lock_guard<std::mutex> guard(g_freeSpaceLock);
  g_freeSpaceForTests = bytes;
}

// The three results are, in order, the space free to the caller, the total and the total free;
// each may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER *a, ULARGE_INTEGER *b, ULARGE_INTEGER *c) {
  return diskFree(utf8(w(folder)), a, b, c);
}
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER *a, ULARGE_INTEGER *b, ULARGE_INTEGER *c) {
  return diskFree(utf8(w(folder)), a, b, c);
}
