// Process and machine queries: ids, exit, message boxes, version, memory, names, folders.
#include "win32_system.h"
#include "secext.h"
#include "win32_msgboxdisplay.h"
#include "win32_msgqueue.h"
#include "win32_error.h"
#include "win32_string.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <cctype>
#include <unistd.h>
#include <vector>

// ---- ids and exit --------------------------------------------------------------------------

namespace {
// Holds the calling thread's kernel id once asked for; 0 means not asked yet, which works because
// no Linux thread has id 0.
thread_local DWORD t_threadId = 0;
// A forked child runs on a thread with an id of its own.
void forgetThreadIdInChild() { t_threadId = 0; }
// The variable exists so that the registration runs during static initialisation. Only the forking
// thread lives on in the child, and the handler runs on it, so clearing that one thread's cached
// id is enough.
const int g_atForkRegistered = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
} // namespace

DWORD GetCurrentThreadId() {
  if (!t_threadId) t_threadId = DWORD(gettid());
  return t_threadId;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

void ExitProcess(UINT exitCode) {
  // Like the Windows call, end at once: other threads are not asked to stop, so static
  // destructors must not run under them.
  std::fflush(nullptr);
  // _exit skips stdio's own flush, hence the explicit one before it. A waiting parent sees only
  // the low 8 bits of the status, so 256 arrives as 0.
  _exit(int(exitCode));
}

// ---- message boxes --------------------------------------------------------------------------

namespace {

// Allocated once and never deleted, so code still running during static destruction can take the
// lock. The other lock and state accessors here do the same.
std::mutex &boxLock() {
  static auto *m = new std::mutex;
  return *m;
}
win32::MessageBoxHook &boxHook() {
  static auto *h = new win32::MessageBoxHook;
  return *h;
}

// Without a user, a box answers OK where it has an OK button, else the declining button.
int defaultAnswer(UINT type) {
  // The mask keeps just the button set, so icon and default-button flags have no say: MB_YESNO |
  // MB_ICONQUESTION is 0x24, masks to 4 and answers IDNO.
  switch (type & MB_TYPEMASK) {
  case MB_ABORTRETRYIGNORE: return IDIGNORE;
  case MB_YESNOCANCEL: return IDCANCEL;
  case MB_YESNO: return IDNO;
  case MB_RETRYCANCEL: return IDCANCEL;
  default: return IDOK;
  }
}

// Guarded by boxLock, like the hook.
win32::MessageBoxDisplay &boxDisplay() {
  static auto *d = new win32::MessageBoxDisplay;
  return *d;
}

// Tries the hook, then the display, then falls back to stderr with a default answer. Both
// callbacks are copied under the lock and called after it is released, so a callback may show
// another box or replace itself without deadlocking on the non-recursive mutex.
int messageBox(HWND owner, const std::string &text, const std::string &caption, UINT type) {
  win32::MessageBoxHook hook;
  win32::MessageBoxDisplay display;
  {
    std::lock_guard<std::mutex> lock(boxLock());
    hook = boxHook();
    display = boxDisplay();
  }
  if (hook) return hook(caption, text, type);
  if (display) return display(owner, caption, text, type);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return defaultAnswer(type);
}

} // namespace

// Null text becomes an empty string, while a null caption becomes "Error", the title Windows gives
// such a box. An empty but non-null caption is kept.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return messageBox(owner, win32::toUtf8(text), caption ? win32::toUtf8(caption) : "Error", type);
}

// An empty display removes the current one, and boxes without a hook then go to stderr.
void win32::setMessageBoxDisplay(MessageBoxDisplay display) {
  std::lock_guard<std::mutex> lock(boxLock());
  boxDisplay() = std::move(display);
}

namespace {
std::mutex &soundLock() {
  static auto *m = new std::mutex;
  return *m;
}
win32::SoundSink &soundSink() {
  static auto *sink = new win32::SoundSink;
  return *sink;
}
} // namespace

void win32::setSoundSink(SoundSink sink) {
  std::lock_guard<std::mutex> g(soundLock());
  soundSink() = std::move(sink);
}

// With no sink set, the event is dropped silently.
void win32::playSound(const SoundEvent &event) {
  SoundSink sink;
  {
    std::lock_guard<std::mutex> g(soundLock());
    sink = soundSink();
  }
  if (sink) sink(event); // outside the lock: a sink may take its time or make sounds itself
}

// Reports TRUE even when no sink is there to play the beep.
BOOL MessageBeep(UINT type) {
  win32::SoundEvent e;
  e.kind = win32::SoundEvent::Kind::Beep;
  e.beepType = type;
  e.async = true; // MessageBeep never waits for its sound
  win32::playSound(e);
  return TRUE;
}
HWND GetActiveWindow() { return win32::layerActiveWindow(); }

// ---- version ------------------------------------------------------------------------------------

namespace {

// Guarded by versionLock. The explicit version outranks the environment, while handheld merely
// selects which built-in default applies when neither of those is present.
struct VersionState {
  std::optional<win32::WindowsVersion> explicitVersion;
  bool handheld = false;
};

std::mutex &versionLock() {
  static auto *m = new std::mutex;
  return *m;
}
VersionState &versionState() {
  static auto *s = new VersionState;
  return *s;
}

// An unset, empty or unknown name gives nullopt, so windowsVersion moves on to its defaults
// instead of failing. The variable is read again at each call that gets this far.
std::optional<win32::WindowsVersion> versionFromEnvironment() {
  const char *name = std::getenv("MARVANE_WINDOWS_VERSION");
  win32::WindowsVersion v;
  if (name && *name && win32::windowsVersionPreset(name, &v)) return v;
  return std::nullopt;
}

// Info is the plain structure and C its character type, from which the matching extended structure
// Ex is chosen. The caller's dwOSVersionInfoSize says which of the two it passed; any other size
// is refused before a field is written.
template <typename Info, typename C>
BOOL fillVersion(Info *info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using Ex = std::conditional_t<sizeof(C) == 1, OSVERSIONINFOEXA, OSVERSIONINFOEXW>;
  if (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(Ex)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  win32::WindowsVersion v = win32::windowsVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platformId;
  std::basic_string<C> sp;
  if constexpr (sizeof(C) == 1)
    sp = v.servicePack;
  else
    sp = win32::toUtf16(v.servicePack);
  // szCSDVersion has room for 128 characters, so the text is cut at 127 to leave space for the
  // terminator.
  size_t n = std::min<size_t>(sp.size(), 127);
  std::copy(sp.begin(), sp.begin() + long(n), info->szCSDVersion);
  info->szCSDVersion[n] = 0;
  // Only the extended size promises memory beyond szCSDVersion. The cast relies on the extended
  // structure beginning with the same fields as the plain one.
  if (info->dwOSVersionInfoSize == sizeof(Ex)) {
    Ex *ex = reinterpret_cast<Ex *>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = v.suiteMask;
    ex->wProductType = v.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

} // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) { return fillVersion<OSVERSIONINFOA, char>(info); }
BOOL GetVersionExW(LPOSVERSIONINFOW info) { return fillVersion<OSVERSIONINFOW, WCHAR>(info); }

namespace win32 {

WindowsVersion desktopDefaultVersion() { return WindowsVersion{}; }

// Starts from a default WindowsVersion, which is also the desktop default, so the service pack,
// suite and product type are overwritten to keep desktop values out of them.
WindowsVersion handheldDefaultVersion() {
  WindowsVersion v;
  v.major = 5;
  v.minor = 0;
  v.build = 1400;
  v.platformId = VER_PLATFORM_WIN32_CE;
  v.servicePack = "";
  v.servicePackMajor = 0;
  v.suiteMask = 0;
  v.productType = 0;
  return v;
}

// Writes *out only on a match; an unknown name returns false and leaves it untouched. The
// comparison is exact, so "xp" is found and "XP" is not.
bool windowsVersionPreset(const std::string &name, WindowsVersion *out) {
  struct Preset {
    const char *name;
    DWORD major, minor, build, platform;
    const char *sp;
    WORD spMajor;
    WORD suite;
    BYTE product;
  };
  // The values in a row follow the order of Preset's fields, so a new field needs a value in the
  // same place in each row.
  static const Preset presets[] = {
      {"95", 4, 0, 950, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0, 0},
      {"98", 4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0, 0},
      {"me", 4, 90, 3000, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0, 0},
      {"2000", 5, 0, 2195, VER_PLATFORM_WIN32_NT, "", 0, 0, VER_NT_WORKSTATION},
      {"2000-sp4", 5, 0, 2195, VER_PLATFORM_WIN32_NT, "Service Pack 4", 4, 0, VER_NT_WORKSTATION},
      {"xp", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "", 0, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION},
      {"xp-sp1", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 1", 1, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION},
      {"xp-sp2", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION},
      {"xp-sp3", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 3", 3, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION},
      {"xp-home", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "", 0, VER_SUITE_SINGLEUSERTS | VER_SUITE_PERSONAL,
       VER_NT_WORKSTATION},
      {"xp-home-sp2", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 2", 2,
       VER_SUITE_SINGLEUSERTS | VER_SUITE_PERSONAL, VER_NT_WORKSTATION},
      {"2003", 5, 2, 3790, VER_PLATFORM_WIN32_NT, "", 0, 0, VER_NT_SERVER},
  };
  // Shares handheldDefaultVersion, so the preset and the handheld default cannot drift apart.
  if (name == "ce") {
    *out = handheldDefaultVersion();
    return true;
  }
  for (const auto &p : presets) {
    if (name == p.name) {
      WindowsVersion v;
      v.major = p.major;
      v.minor = p.minor;
      v.build = p.build;
      v.platformId = p.platform;
      v.servicePack = p.sp;
      v.servicePackMajor = p.spMajor;
      v.servicePackMinor = 0;
      v.suiteMask = p.suite;
      v.productType = p.product;
      *out = v;
      return true;
    }
  }
  return false;
}

// Outranks the environment and the handheld choice until resetWindowsVersion is called.
void setWindowsVersion(const WindowsVersion &version) {
  std::lock_guard<std::mutex> lock(versionLock());
  versionState().explicitVersion = version;
}

// Brings back the environment's version or a default. The handheld flag is kept, so a handheld
// process returns to the handheld default.
void resetWindowsVersion() {
  std::lock_guard<std::mutex> lock(versionLock());
  versionState().explicitVersion.reset();
}

void selectHandheldDefaultVersion() {
  std::lock_guard<std::mutex> lock(versionLock());
  versionState().handheld = true;
}

// The first source that has a version wins: explicit, environment, built-in default.
// versionFromEnvironment runs with versionLock held, so neither it nor windowsVersionPreset may
// take that lock.
WindowsVersion windowsVersion() {
  std::lock_guard<std::mutex> lock(versionLock());
  const VersionState &s = versionState();
  if (s.explicitVersion) return *s.explicitVersion;
  if (auto env = versionFromEnvironment()) return *env;
  return s.handheld ? handheldDefaultVersion() : desktopDefaultVersion();
}

// A hook answers ahead of the display; passing an empty one lets boxes reach the display or stderr
// again.
void setMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(boxLock());
  boxHook() = std::move(hook);
}

} // namespace win32

// ---- memory ---------------------------------------------------------------------------------

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  // If the file cannot be opened, the loop ends at once and the physical and page file figures
  // stay 0.
  std::ifstream in("/proc/meminfo");
  std::string key;
  unsigned long long value;
  std::string unit;
  unsigned long long total = 0, available = 0, free = 0, swapTotal = 0, swapFree = 0;
  bool haveAvailable = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    // A line such as "MemTotal: 8388608 kB" yields the key with its colon and the number; the unit
    // is not read. Lines that do not start with a word and a number are skipped.
    if (!(ls >> key >> value)) continue;
    // The kernel gives these figures in units of 1024 bytes.
    value *= 1024;
    if (key == "MemTotal:") total = value;
    else if (key == "MemAvailable:") available = value, haveAvailable = true;
    else if (key == "MemFree:") free = value;
    else if (key == "SwapTotal:") swapTotal = value;
    else if (key == "SwapFree:") swapFree = value;
  }
  // Older kernels have no MemAvailable line; free memory is then the nearest figure.
  if (!haveAvailable) available = free;
  // Keeps the percentage below within 0 to 100; a larger value would make the unsigned subtraction
  // wrap.
  if (available > total) available = total;
  status->dwLength = sizeof(MEMORYSTATUS);
  // With 8 GiB in total and 2 GiB available, 200 / 8 is 25 and the load is 75. A total of 0
  // reports 0 rather than dividing by it.
  status->dwMemoryLoad = total ? DWORD(100 - (available * 100) / total) : 0;
  status->dwTotalPhys = SIZE_T(total);
  status->dwAvailPhys = SIZE_T(available);
  // The page file figures cover physical memory plus swap, not swap alone.
  status->dwTotalPageFile = SIZE_T(total + swapTotal);
  status->dwAvailPageFile = SIZE_T(available + swapFree);
  // A fixed figure of 128 TiB less one byte, not a measurement, so it does not shrink as the
  // process maps memory.
  status->dwTotalVirtual = SIZE_T(0x7FFFFFFFFFFFULL);
  status->dwAvailVirtual = SIZE_T(0x7FFFFFFFFFFFULL);
}

// ---- names --------------------------------------------------------------------------------------

namespace {

std::string computerName() {
  // The override is returned whole, without the cut at the first dot that the host name gets
  // below.
  if (const char *env = std::getenv("MARVANE_COMPUTER_NAME"); env && *env) return env;
  char host[HOST_NAME_MAX + 1] = {};
  // gethostname may leave a truncated name unterminated; the zeroed buffer and the length one
  // short of it guarantee a terminator.
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  std::string name(host);
  // Keeps the first label: "host.local" becomes "host". Without a dot, find gives npos and the
  // whole name stays.
  name = name.substr(0, name.find('.'));
  return name;
}

// Asks the override, the passwd entry of the effective user, then USER and LOGNAME; empty when
// none has a name.
std::string userName() {
  if (const char *env = std::getenv("MARVANE_USER_NAME"); env && *env) return env;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd *result = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
  // name points into buf and is copied into the returned string before buf goes away.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
    return result->pw_name;
  for (const char *var : {"USER", "LOGNAME"}) {
    if (const char *env = std::getenv(var); env && *env) return env;
  }
  return std::string();
}

// The account's full name: the first field of the passwd entry's comment (GECOS), where the
// conventional '&' stands for the login name with a capital; the login name when the comment
// holds none. MARVANE_USER_NAME stands in for both, as for the login name.
std::string userFullName() {
  if (const char *env = std::getenv("MARVANE_USER_NAME"); env && *env) return env;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd *result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) return userName();
  std::string gecos = result->pw_gecos ? result->pw_gecos : "";
  // For the login "sam", the comment "& Admin,Room 4" is cut to "& Admin" here and becomes "Sam
  // Admin" in the loop below.
  gecos = gecos.substr(0, gecos.find(','));
  const std::string login = result->pw_name ? result->pw_name : "";
  // The search resumes behind the inserted name, so an '&' within the login name itself is not
  // expanded again.
  for (size_t at = gecos.find('&'); at != std::string::npos; at = gecos.find('&', at + login.size())) {
    std::string capital = login;
    // The cast matters because toupper is undefined for negative char values, which bytes above
    // 0x7F can be.
    if (!capital.empty()) capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
    gecos.replace(at, 1, capital);
    if (capital.empty()) break;
  }
  // A comment of just spaces and tabs counts as none.
  const bool blank = gecos.find_first_not_of(" \t") == std::string::npos;
  return blank ? userName() : gecos;
}

// For char the bytes pass through unchanged; for wide characters the text goes through toUtf16.
// This is where the A and W forms part.
template <typename C>
std::basic_string<C> widen(const std::string &s) {
  if constexpr (sizeof(C) == 1)
    return s;
  else
    return win32::toUtf16(s);
}

// Copies text with its terminator when it fits in size characters.
template <typename C>
bool copyOut(const std::basic_string<C> &text, C *buffer, DWORD size) {
  // size counts the terminator, so "abc" needs 4. Nothing is written on failure, which lets
  // callers use a null buffer to ask for the size.
  if (!buffer || text.size() + 1 > size) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return true;
}

// On success *size excludes the terminator, on overflow it includes it: "HOST" needs 5 going in
// and reports 4 coming out.
template <typename C>
BOOL getComputerName(C *buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::basic_string<C> name = widen<C>(computerName());
  if (name.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Cut before the size check, so a buffer of MAX_COMPUTERNAME_LENGTH + 1 characters is enough for
  // whatever name the host has.
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  if (!copyOut(name, buffer, *size)) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  *size = DWORD(name.size());
  return TRUE;
}

// The text is passed in so that login names and, through displayName, full names share the same
// size rules.
template <typename C>
BOOL getUserName(C *buffer, LPDWORD size, const std::string &text) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::basic_string<C> name = widen<C>(text);
  if (name.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Unlike the computer name, the count includes the terminator.
  DWORD needed = DWORD(name.size() + 1);
  // A null buffer is treated as too small, which gives the caller the needed count.
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  copyOut(name, buffer, needed);
  *size = needed;
  return TRUE;
}

// Creates each missing level in turn, open to the owner alone: "/a//b" makes "/a" and then "/a/b".
// It stops at the first failure and leaves the levels already made.
bool makeFolders(const std::string &path) {
  std::string partial;
  std::istringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    // A leading or doubled slash yields an empty part, which names no folder.
    if (part.empty()) continue;
    partial += part;
    // EEXIST is accepted because the upper levels are usually there already, and another process
    // may create one at the same time.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    partial += '/';
  }
  return true;
}

// An empty variable counts as unset.
std::string envOr(const char *name, const std::string &fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string homeFolder() {
  if (const char *h = std::getenv("HOME"); h && *h) return h;
  passwd pw{};
  passwd *result = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return std::string();
}

std::string tempFolder() {
  std::string dir;
  if (const char *home = std::getenv("MARVANE_HOME"); home && *home) {
    dir = std::string(home) + "/tmp";
    // The folder under MARVANE_HOME is created on demand; TMPDIR or /tmp is taken as it stands.
    makeFolders(dir);
  } else {
    dir = envOr("TMPDIR", "/tmp");
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/";
}

// The result excludes the terminator when the text fits and includes it when it does not, so a
// result of at least size means "retry with this much". For "/tmp/", size 6 returns 5, while size
// 5 returns 6 and leaves the buffer untouched.
template <typename C>
DWORD stringResult(const std::string &text, C *buffer, DWORD size) {
  std::basic_string<C> t = widen<C>(text);
  if (!copyOut(t, buffer, size)) return DWORD(t.size() + 1);
  return DWORD(t.size());
}

// A null module means the running executable; anything else goes to dlinfo and so must be a handle
// from dlopen. Failure gives an empty string.
std::string moduleFileName(HMODULE module) {
  if (!module) {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
  link_map *map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return map->l_name;
}

template <typename C>
DWORD getModuleFileName(HMODULE module, C *buffer, DWORD size) {
  std::string name = moduleFileName(module);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::basic_string<C> t = widen<C>(name);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Unlike stringResult, this fills the buffer with what fits and returns size itself: "/opt/app"
  // with size 5 stores "/opt" and returns 5.
  if (t.size() + 1 > size) {
    std::copy(t.begin(), t.begin() + long(size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  copyOut(t, buffer, size);
  // Clears an older error, which a caller checking for truncation could mistake for one from this
  // call.
  SetLastError(ERROR_SUCCESS);
  return DWORD(t.size());
}

// The shell folder for a CSIDL, or empty when there is none.
std::string shellFolder(int csidl) {
  const char *home = std::getenv("MARVANE_HOME");
  bool redirected = home && *home;
  // Drops flag bits above the folder number: CSIDL_PERSONAL with CSIDL_FLAG_CREATE is 0x8005 and
  // masks to 5.
  switch (csidl & 0xFF) {
  case CSIDL_PERSONAL:
    // a device whose home is apart from the user's files may keep its documents with them
    if (const char *d = std::getenv("MARVANE_DOCUMENTS_DIR"); d && *d) return d;
    if (redirected) return std::string(home) + "/Documents";
    if (const char *d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d) return d;
    // Without the check, an unknown home would turn into "/Documents" at the root of the file
    // system.
    return homeFolder().empty() ? std::string() : homeFolder() + "/Documents";
  // Roaming and local application data share one folder here.
  case CSIDL_APPDATA:
  case CSIDL_LOCAL_APPDATA:
    if (redirected) return std::string(home) + "/AppData";
    if (const char *d = std::getenv("XDG_DATA_HOME"); d && *d) return d;
    return homeFolder().empty() ? std::string() : homeFolder() + "/.local/share";
  case CSIDL_COMMON_APPDATA:
    if (redirected) return std::string(home) + "/CommonAppData";
    return envOr("MARVANE_MACHINE_DIR", "/var/lib/marvane");
  default:
    return std::string();
  }
}

// No size is passed, so path must have room for MAX_PATH characters.
template <typename C>
BOOL getSpecialFolder(C *path, int csidl, BOOL create) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so the failures below leave an empty string behind.
  path[0] = 0;
  std::string folder = shellFolder(csidl);
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    // A missing folder is made only when the create argument or the flag inside csidl asks for it;
    // otherwise it is reported as not found.
    if (!(create || (csidl & CSIDL_FLAG_CREATE)) || !makeFolders(folder)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
  }
  std::basic_string<C> t = widen<C>(folder);
  if (!copyOut(t, path, MAX_PATH)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

// An empty value copied into a buffer also returns 0. Success does not reset the last error, so a
// caller telling the two apart has to clear it beforehand.
template <typename C>
DWORD getEnvironmentVariable(const std::string &name, C *buffer, DWORD size) {
  const char *v = std::getenv(name.c_str());
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return stringResult(std::string(v), buffer, size);
}

// GetUserNameEx for the one format there is here, the account's full name.
template <typename Char> BOOL displayName(EXTENDED_NAME_FORMAT format, Char *buffer, PULONG size) {
  if (format != NameDisplay) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  // A local DWORD stands between the PULONG argument and getUserName. A null size is passed on as
  // null, so that getUserName reports the invalid parameter.
  DWORD count = size ? DWORD(*size) : 0;
  const BOOL done = getUserName(buffer, size ? &count : nullptr, userFullName());
  // Unlike GetUserName, a success counts the characters without the terminator.
  if (size) *size = ULONG(done ? count - 1 : count);
  return done;
}

} // namespace

// The buffer's type selects the template instance, here and in the wrappers below.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) { return getComputerName(buffer, size); }
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) { return getComputerName(buffer, size); }
BOOL GetUserNameA(LPSTR buffer, LPDWORD size) { return getUserName(buffer, size, userName()); }
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) { return getUserName(buffer, size, userName()); }
BOOL GetUserNameExA(EXTENDED_NAME_FORMAT format, LPSTR buffer, PULONG size) {
  return displayName(format, buffer, size);
}
BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, PULONG size) {
  return displayName(format, buffer, size);
}
DWORD GetTempPathA(DWORD size, LPSTR buffer) { return stringResult(tempFolder(), buffer, size); }
DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return stringResult(tempFolder(), buffer, size); }
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return getModuleFileName(module, buffer, size);
}
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return getModuleFileName(module, buffer, size);
}

// No system directory exists here, so both forms return 0 with an empty string rather than a
// made-up path.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  if (buffer && size) buffer[0] = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  if (buffer && size) buffer[0] = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

namespace {

template <typename C>
BOOL getVolumeInformation(const std::string &root, C *volumeName, DWORD volumeNameSize, LPDWORD serial,
                          LPDWORD maxComponentLength, LPDWORD fsFlags, C *fsName, DWORD fsNameSize) {
  std::string path = win32::volumePath(root);
  struct statfs fs;
  if (path.empty() || statfs(path.c_str(), &fs) != 0) {
    // errno has a meaning only if statfs ran; an empty path, as for a drive letter, skipped it.
    SetLastError(path.empty() ? ERROR_NOT_SUPPORTED : win32::errnoToWin32(errno));
    return FALSE;
  }
  if (volumeName && volumeNameSize) volumeName[0] = 0;
  if (serial) {
    // Folds the 64-bit file system id into 32 bits by XOR of its halves: 0x12345678 and 0x000000FF
    // give 0x12345687. The uint32_t casts keep a negative half from spreading its sign into the
    // other.
    uint64_t id = (uint64_t(uint32_t(fs.f_fsid.__val[0])) << 32) | uint32_t(fs.f_fsid.__val[1]);
    *serial = DWORD(id ^ (id >> 32));
  }
  if (maxComponentLength) *maxComponentLength = DWORD(fs.f_namelen);
  if (fsFlags) *fsFlags = 0;
  if (fsName && fsNameSize) {
    std::basic_string<C> name = widen<C>(win32::fileSystemName(uint64_t(fs.f_type)));
    // The outputs above are already filled in when a short name buffer makes the call fail.
    if (!copyOut(name, fsName, fsNameSize)) {
      SetLastError(ERROR_BAD_LENGTH);
      return FALSE;
    }
  }
  return TRUE;
}

} // namespace

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPSTR fsName, DWORD fsNameSize) {
  // A null root means the root of the file system, not the current folder's volume.
  return getVolumeInformation(root ? std::string(root) : std::string("/"), volumeName, volumeNameSize, serial,
                              maxComponentLength, fsFlags, fsName, fsNameSize);
}
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName, DWORD fsNameSize) {
  return getVolumeInformation(root ? win32::toUtf8(root) : std::string("/"), volumeName, volumeNameSize, serial,
                              maxComponentLength, fsFlags, fsName, fsNameSize);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  return name ? getEnvironmentVariable(std::string(name), buffer, size) : 0;
}
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  return name ? getEnvironmentVariable(win32::toUtf8(name), buffer, size) : 0;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) { return getSpecialFolder(path, csidl, create); }
BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  return getSpecialFolder(path, csidl, create);
}

namespace win32 {

// Turns slashes around first, then strips trailing ones, so "\data\" becomes "/data" and "C:\"
// becomes "C:" and so an empty result. A lone "/" is kept.
std::string volumePath(const std::string &root) {
  std::string path = root;
  for (char &c : path) {
    if (c == '\\') c = '/';
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A drive ("C:") names nothing here.
  if (path.size() == 2 && path[1] == ':' && std::isalpha((unsigned char)path[0])) return std::string();
  return path;
}

// Maps the type number from statfs to a name; an unknown one comes back as its hex text, so 0x1234
// gives "0x1234" and the result is never empty.
std::string fileSystemName(uint64_t type) {
  struct Known {
    uint64_t magic;
    const char *name;
  };
  static const Known known[] = {
      {0x4d44, "FAT32"},     {0x5346544e, "NTFS"},   {0x7366746e, "NTFS"},   {0x2011bab0, "exFAT"},
      {0xef53, "ext4"},      {0x9123683e, "btrfs"},  {0x58465342, "xfs"},    {0x01021994, "tmpfs"},
      {0x794c7630, "overlay"}, {0x6969, "nfs"},      {0xff534d42, "cifs"},   {0x65735546, "fuse"},
      {0x9660, "iso9660"},   {0x15013346, "udf"},    {0x2fc12fc1, "zfs"},
  };
  for (const auto &k : known) {
    if (k.magic == type) return k.name;
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", (unsigned long long)type);
  return hex;
}

// The folder comes without a trailing slash, and is empty when the executable's path cannot be
// read.
std::string installFolder() {
  std::string exe = moduleFileName(nullptr);
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

} // namespace win32
