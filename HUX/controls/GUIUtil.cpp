// GUI utility functions (desktop). Paths use '/'; help pages open as file:/// addresses.
#include "GUIUtil.h"

#include "CUIScheme.h"
#include "LUM_CApp.h"
#include "shellapi.h"
#include "shlobj.h"
#include "win32_registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tstring = std::basic_string<TCHAR>;

const TCHAR kSeparator = TEXT('/');

tstring str(LPCTSTR s) { return s ? tstring(s) : tstring(); }

bool isFolder(const tstring &path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const tstring &path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

tstring withSeparator(tstring path) {
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path;
}

// How long the desktop's opener may take to say that nothing on this machine opens the target.
const DWORD kOpenerVerdictMs = 15000;

// The desktop's opener (xdg-open) answers only once it has looked for a program: it ends with
// a non-zero code when none opens the target, and ends or stays while a program shows it. The
// answer is awaited with the windows kept alive; an opener still running counts as opened.
int openerVerdict(HANDLE process) {
  const DWORD deadline = GetTickCount() + kOpenerVerdictMs;
  for (;;) {
    const DWORD now = GetTickCount();
    // The unsigned difference read as a signed int stays right when the tick count wraps: deadline
    // 5 and now 0xFFFFFFFB leave 10 ms. Once the deadline has passed it is negative, and the wait
    // becomes 0.
    const DWORD left = int(deadline - now) > 0 ? deadline - now : 0;
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    // WAIT_OBJECT_0 + 1 means that messages are waiting. A timeout or a failed wait ends here with
    // 42, which callers read as opened because it is above 32.
    if (woke != WAIT_OBJECT_0 + 1) return 42;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // PeekMessage has already taken WM_QUIT off the queue, so it is posted again with its exit
        // code; otherwise the outer message loop would never see it and the program would not end.
        PostQuitMessage(int(msg.wParam));
        return 42;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code) || code == 0) return 42;
  // The last error is set because shellOpenWithErrorBox takes its text from GetLastError.
  SetLastError(code == 2 ? ERROR_FILE_NOT_FOUND : 1155); // 2: the file is not there; else no program opens it
  return code == 2 ? SE_ERR_FNF : SE_ERR_NOASSOC;
}

int shellExecute(LPCTSTR file, LPCTSTR parameters) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS hands over the process handle that openerVerdict waits on, and it must
  // be closed here. SEE_MASK_FLAG_NO_UI leaves error messages to the callers.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = TEXT("open");
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) return int(reinterpret_cast<INT_PTR>(info.hInstApp));
  // A successful call need not yield a process; with nothing to wait for, the shell's own answer
  // is returned.
  if (info.hProcess == nullptr) return int(reinterpret_cast<INT_PTR>(info.hInstApp));
  const int verdict = openerVerdict(info.hProcess);
  CloseHandle(info.hProcess);
  return verdict;
}

CString loadString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

} // namespace

// Fills %1 to %9 (also written %n!s!) with the values given; other text stays.
CString fillInserts(const CString &format, const std::vector<CString> &values) {
  const tstring f = format.str();
  tstring out;
  for (size_t i = 0; i < f.size(); ++i) {
    // Only a % followed by 1 to 9 is an insert, so "%%", "%0" and a % at the end stay as they are.
    // With the single value "a", "%1!s! of %2" becomes "a of ": an insert without a value
    // vanishes. Inserted values are not scanned again.
    if (f[i] != TEXT('%') || i + 1 >= f.size() || f[i + 1] < TEXT('1') || f[i + 1] > TEXT('9')) {
      out += f[i];
      continue;
    }
    const size_t n = size_t(f[i + 1] - TEXT('1'));
    if (n < values.size()) out += values[n].str();
    ++i;
    // Here i stands on the digit. At the end of the text i + 1 equals the length, which compare
    // still accepts and finds unequal.
    if (f.compare(i + 1, 3, TEXT("!s!")) == 0) i += 3;
  }
  return CString(out.c_str());
}

namespace {

tstring appFolder() {
  LUM_CString path;
  LUM_CApp::getInstance()->getAppPath(path, false);
  return withSeparator(tstring(static_cast<const TCHAR *>(path)));
}

void showPage(LPCTSTR fileName, LPCTSTR anchor) {
  // The page is kept apart from the anchor because the presence test needs a plain file name,
  // while the browser gets both.
  const tstring page = appFolder() + fileName;
  const tstring path = page + str(anchor);
  // a browser would open a missing page without complaint; the user is told instead, and
  // also when no program opens pages at all (the desktop has no opener)
  const bool present = ::access(page.c_str(), F_OK) == 0;
  const int result = present ? openFileInBrowser(path.c_str()) : SE_ERR_FNF;
  if (present && result > 32) return;
  const bool noOpener = present && result == SE_ERR_NOASSOC;
  // Just two outcomes are reported: a missing page and no opener. Other failures end silently.
  if (!noOpener && result != SE_ERR_FNF) return;
  const CString text =
      fillInserts(loadString(noOpener ? IDS_HELPFILE_NO_OPENER : IDS_HELPFILE_NOT_FOUND), {CString(path.c_str())});
  MessageBox(nullptr, text, loadString(noOpener ? IDS_HELPFILE_NO_OPENER_CAPTION : IDS_HELPFILE_NOT_FOUND_CAPTION),
             MB_OK);
}

// Our item lists hold the folder's path in their first item.
tstring itemListPath(LPCITEMIDLIST pidl) {
  if (!pidl) return tstring();
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  // The count includes its own two bytes, so 2 or less means an item without content, such as the
  // list's terminator.
  if (cb <= sizeof(USHORT)) return tstring();
  const char *p = reinterpret_cast<const char *>(pidl) + sizeof(USHORT);
  return tstring(p, strnlen(p, cb - sizeof(USHORT)));
}

// Lives on browseForFolder's stack; the pointer stays valid because SHBrowseForFolder returns only
// after the dialog has closed.
struct BrowseContext {
  tstring initial;
};

// The data argument is the lParam given in BROWSEINFO. Each change of selection runs
// folderAcceptable, which may create and delete a probe file in the selected folder.
int browseCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) {
  auto *context = reinterpret_cast<BrowseContext *>(data);
  if (msg == BFFM_INITIALIZED) {
    SendMessage(hwnd, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(context->initial.c_str()));
  } else if (msg == BFFM_SELCHANGED) {
    const tstring path = itemListPath(reinterpret_cast<LPCITEMIDLIST>(lParam));
    SendMessage(hwnd, BFFM_ENABLEOK, 0, folderAcceptable(path.c_str()) ? 1 : 0);
  }
  return 0;
}

// Quotes must pair up; the command names the page by a "%1".
bool balancedQuotes(const tstring &s) {
  size_t n = 0;
  for (TCHAR c : s) n += c == TEXT('"');
  return n % 2 == 0;
}

void eraseFirst(tstring &s, const tstring &what) {
  size_t at = s.find(what);
  if (at != tstring::npos) s.erase(at, what.size());
}

tstring trimmed(const tstring &s) {
  size_t b = s.find_first_not_of(TEXT(' ')), e = s.find_last_not_of(TEXT(' '));
  return b == tstring::npos ? tstring() : s.substr(b, e - b + 1);
}

tstring unquoted(tstring s) {
  tstring out;
  for (TCHAR c : s)
    if (c != TEXT('"')) out += c;
  return out;
}

} // namespace

int shellOpenWithErrorBox(LPCTSTR target) {
  const int result = shellExecute(target, nullptr);
  if (result > 32) return result;
  TCHAR *text = nullptr;
  // FormatMessage allocates the text, which LocalFree must release. If it finds no message, text
  // stays null and the box is shown empty.
  FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                GetLastError(), 0x0400, reinterpret_cast<LPTSTR>(&text), 0, nullptr);
  MessageBox(nullptr, text ? text : TEXT(""), TEXT("Error"), MB_ICONINFORMATION);
  if (text) LocalFree(text);
  return result;
}

void shellOpen(LPCTSTR path) {
  // Only the answer "not found" leads to creating the path as a folder and trying once more; the
  // second result is dropped.
  if (shellExecute(path, nullptr) == SE_ERR_FNF && ensureFolderExists(path)) shellExecute(path, nullptr);
}

bool ensureFolderExists(LPCTSTR pathIn) {
  const tstring path = withSeparator(str(pathIn));
  // Each separator ends one level, parents first: "/a/b" is handled as "/", "/a/" and "/a/b/". The
  // root is never created. EEXIST is accepted because another process may make the folder between
  // the test and mkdir.
  for (size_t at = path.find(kSeparator); at != tstring::npos; at = path.find(kSeparator, at + 1)) {
    const tstring prefix = path.substr(0, at + 1);
    if (prefix.size() > 1 && !isFolder(prefix) && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (prefix == path) return true;
  }
  return false;
}

void showHelpTopic(LPCTSTR anchor) { showPage(TEXT("help.htm"), anchor); }
void showQuickReference(LPCTSTR anchor) { showPage(TEXT("Quick Reference Guide for Desktop.htm"), anchor); }
void showPrivacyPolicy(LPCTSTR anchor) { showPage(TEXT("PrivacyPolicy.htm"), anchor); }

// Characters are removed, not replaced: "a/b: c?.txt" becomes "ab c.txt". A name made up only of
// such characters comes back empty.
CString makeValidFileName(LPCTSTR name) {
  static const tstring removed = TEXT("()/\\:*?\"<>|");
  tstring out;
  for (TCHAR c : str(name))
    if (removed.find(c) == tstring::npos) out += c;
  return CString(out.c_str());
}

bool folderAcceptable(LPCTSTR pathIn) {
  const tstring path = str(pathIn);
  // Network paths are refused by their first two characters, before the disk is touched. A lone
  // "/" passes on to the write test.
  if (path.empty() || path.compare(0, 2, TEXT("//")) == 0 || path.compare(0, 2, TEXT("\\\\")) == 0) return false;
  return isFolderWritable(path.c_str());
}

bool browseForFolder(HWND owner, LPCTSTR title, LPCTSTR initialFolder, CString &result) {
  BrowseContext context{str(initialFolder)};
  result.Empty();
  std::vector<TCHAR> displayName(MAX_PATH, 0); // the shell writes the chosen name's last part here
  BROWSEINFO bi{};
  bi.hwndOwner = owner;
  bi.pszDisplayName = displayName.data();
  bi.lpszTitle = title;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&context);
  LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
  if (chosen) {
    const tstring path = itemListPath(chosen);
    // The owner may have been destroyed while the dialog ran; the result then stays empty and the
    // call returns false, as after a cancel.
    if (!owner || IsWindow(owner)) result = path.c_str();
    CoTaskMemFree(chosen);
  }
  return !result.IsEmpty();
}

bool isFolderWritable(LPCTSTR folderIn) {
  const tstring folder = withSeparator(str(folderIn));
  if (!isFolder(folder)) return false;
  // a probe of our own: made new under a fresh name (never through an existing name or
  // link), hidden, and always removed
  std::string probe = folder + ".DUMMY.NEB.XXXXXX";
  // mkostemp writes the chosen name over the six X characters, so probe must be a modifiable
  // string; unlink later uses the changed name.
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  static const char text[] = "write test";
  // Creating a file can succeed where writing fails, for instance on a full disk, so all 10 bytes
  // must be written.
  const bool written = ::write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1);
  ::close(fd);
  ::unlink(probe.c_str());
  return written;
}

CString versionText(unsigned major, unsigned minor, unsigned build) {
  CString digits;
  // The numbers are joined without separators: 1, 2, 3 gives "123", then "0123". Longer results
  // are not cut: 1, 10, 2 gives "1102", as does 11, 0, 2.
  digits.Format(TEXT("%u%u%u"), major, minor, build);
  while (digits.GetLength() < 4) digits = CString(TEXT("0")) + digits;
  return digits;
}

CString getVersionText() {
  // the program file's product version, as its version resource gives it
  LUM_CString program;
  LUM_CApp::getInstance()->getAppPath(program, true);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(program, &handle);
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  // The tests must run in this order, since each needs the data of the one before. The fixed
  // pointer points into block, which must outlive its use.
  if (!size || !GetFileVersionInfo(program, handle, size, block.data()) ||
      !VerQueryValue(block.data(), TEXT("\\"), reinterpret_cast<LPVOID *>(&fixed), &length) || !fixed)
    return versionText(0, 0, 0);
  return versionText(HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                     HIWORD(fixed->dwProductVersionLS));
}

CString osCodeText(int osClass) {
  switch (osClass) {
  case 1:
  case 2:
  case 3: return loadString(IDS_OSCODE_WIN32S_9X);
  case 4:
  case 5: return loadString(IDS_OSCODE_NT);
  case 6: return loadString(IDS_OSCODE_2000);
  case 7: return loadString(IDS_OSCODE_ME);
  case 8: return loadString(IDS_OSCODE_CLASS8);
  case 9: return loadString(IDS_OSCODE_XP);
  default: return loadString(IDS_OSCODE_OTHER);
  }
}

CString getOSCodeText() {
  CUIScheme *scheme = CUIScheme::getInstance();
  // Without a scheme, class 0 falls to the default case and gives the "other" text.
  return osCodeText(scheme ? scheme->getOSClass() : 0);
}

CString getLogFolder() {
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  const tstring folder = withSeparator(tstring(static_cast<const TCHAR *>(data))) + TEXT("Log Files");
  // Only the last level is created, so the data folder must already exist. The path is returned
  // even if mkdir fails.
  if (::access(folder.c_str(), F_OK) != 0) ::mkdir(folder.c_str(), 0777);
  return CString(folder.c_str());
}

CString getDefaultBrowser() {
  CString fileClass, commandText;
  if (readRegistryDefault(HKEY_CLASSES_ROOT, TEXT(".htm"), fileClass) != ERROR_SUCCESS || fileClass.IsEmpty())
    return CString();
  const CString key = fileClass + TEXT("\\shell\\open\\command");
  if (readRegistryDefault(HKEY_CLASSES_ROOT, key, commandText) != ERROR_SUCCESS) return CString();
  tstring command = commandText.str();
  // The quote steps below rely on complete pairs. An empty result makes openFileInBrowser leave
  // the choice of program to the shell.
  if (command.find(TEXT("%1")) == tstring::npos || !balancedQuotes(command)) return CString();
  // The quoted form goes first, because removing the bare %1 would leave an empty pair of quotes
  // behind.
  eraseFirst(command, TEXT("\"%1\""));
  eraseFirst(command, TEXT("%1"));
  const size_t first = command.find(TEXT('"'));
  if (first != tstring::npos) {
    const size_t second = command.find(TEXT('"'), first + 1);
    // Everything from the closing quote on is dropped, arguments included: "/usr/bin/web" -url
    // "%1" ends as /usr/bin/web, which is quoted again at the end.
    if (second != tstring::npos) command.erase(second);
  }
  command = trimmed(command);
  // one trailing argument goes, unless it is part of the program's own name
  const size_t blank = command.find_last_of(TEXT(' '));
  // An unquoted /usr/bin/web -new %1 loses "-new" here, whereas a program path that contains a
  // blank is kept when the whole text names an executable file.
  if (blank != tstring::npos && !isExecutableFile(unquoted(command))) {
    const tstring last = command.substr(blank + 1);
    if (last.find(TEXT(".exe")) == tstring::npos && !isExecutableFile(unquoted(last)))
      command = trimmed(command.substr(0, blank));
  }
  command = unquoted(command);
  if (command.empty()) return CString();
  return CString((TEXT("\"") + command + TEXT("\"")).c_str());
}

int openFileInBrowser(LPCTSTR path) {
  const CString browser = getDefaultBrowser();
  tstring address;
  for (TCHAR c : str(path)) {
    if (c == TEXT('\\')) address += TEXT('/');
    else if (c == TEXT(' ')) address += TEXT("%20");
    else address += c;
  }
  if (!address.empty() && address[0] == TEXT('/')) address.erase(0, 1); // file:/// already names the root
  const tstring parameter = TEXT("\"file:///") + address + TEXT("\"");
  // Without a browser the address itself is the thing to open, so it goes without the quotes that
  // a command parameter needs.
  if (browser.IsEmpty()) return shellExecute(unquoted(parameter).c_str(), nullptr);
  return shellExecute(unquoted(browser.str()).c_str(), parameter.c_str());
}

int readRegistryDefault(HKEY root, LPCTSTR subKey, CString &value) {
  value.Empty();
  HKEY key = nullptr;
  LONG result = RegOpenKeyEx(root, subKey, 0, KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return int(result);
  BYTE buffer[260] = {};
  // One character of the zeroed buffer is held back, so a value stored without a terminator still
  // ends. A value too long for the rest fails, and the result stays empty.
  DWORD size = sizeof buffer - sizeof(TCHAR), type = 0;
  result = RegQueryValueEx(key, nullptr, nullptr, &type, buffer, &size);
  if (result == ERROR_SUCCESS) value = reinterpret_cast<const TCHAR *>(buffer);
  RegCloseKey(key);
  return int(result);
}

CString getPicturesFolder() {
  const char *set = std::getenv("XDG_PICTURES_DIR");
  if (set != nullptr && *set != 0)
    return set;
  const char *homeVar = std::getenv("HOME");
  const std::string home = homeVar != nullptr ? homeVar : "";
  const char *configVar = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  const std::string config = configVar != nullptr && *configVar != 0 ? configVar : home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The key must start the line, which skips commented entries; the first match wins. With HOME
    // as /home/u, "$HOME/Pics" becomes "/home/u/Pics".
    if (line.rfind(key, 0) != 0 || line.back() != '"')
      continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0)
      value = home + value.substr(5);
    return value.c_str();
  }
  return (home + "/Pictures").c_str();
}
