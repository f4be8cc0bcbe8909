// Version setting, message boxes, names, folders, memory, errors and random numbers.
#include <windows.h>
#include <secext.h>

#include <gtest/gtest.h>

#include <TempDir.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <vector>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// Sets or clears an environment variable for one test.
class EnvGuard {
public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // not survive a later setenv or unsetenv. A null value removes the variable, which is different
  // from setting it to empty text.
  EnvGuard(const char *name, const char *value) : m_name(name) {
    const char *old = std::getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Guards in nested blocks are destroyed in reverse order, so an inner guard puts back the value
  // the outer one had set, and the outer one then restores what was there before the test.
  ~EnvGuard() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

private:
  std::string m_name;
  // Tells a variable that was unset apart from one that was set to empty text, so that the
  // destructor knows whether to unset it.
  bool m_had = false;
  std::string m_old;
};

// A path that is missing or cannot be examined counts as no directory. stat follows symbolic
// links, so a link to a folder counts as one.
bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Win32Version : public ::testing::Test {
protected:
  // Clears the variable before the test body runs, so a value from the developer's shell cannot
  // change the expected default. As a member it lives until the fixture is destroyed, after
  // TearDown.
  EnvGuard m_env{"MARVANE_WINDOWS_VERSION", nullptr};
  // A version set with setWindowsVersion is not tied to the fixture object, so it has to be
  // dropped here or it would reach the next test.
  void TearDown() override { win32::resetWindowsVersion(); }
};

TEST_F(Win32Version, DesktopDefaultIsXpProfessionalSp2) {
  OSVERSIONINFOEXA info{};
  // The caller states the record's size, and the call tells the plain record from the extended one
  // by it. The extended size is what makes the service pack number and suite mask below available.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info)));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
  EXPECT_EQ(info.wServicePackMajor, 2);
  EXPECT_EQ(info.wSuiteMask & VER_SUITE_PERSONAL, 0); // Professional, not Home

  OSVERSIONINFOW wide{};
  wide.dwOSVersionInfoSize = sizeof wide;
  ASSERT_TRUE(GetVersionExW(&wide));
  EXPECT_EQ(std::u16string(wide.szCSDVersion), u"Service Pack 2");
}

TEST_F(Win32Version, WrongRecordSizeFails) {
  OSVERSIONINFOA info{};
  // One byte less than the plain record matches neither accepted size, so the call has to refuse
  // it.
  info.dwOSVersionInfoSize = sizeof info - 1;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The plain record must not receive the extended fields.
  struct {
    OSVERSIONINFOA info;
    // These bytes lie directly behind the plain record, where the extended fields would go. A
    // write past the plain size would change at least one of the 0xAB values.
    unsigned char guard[16];
  } plain{};
  plain.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  std::memset(plain.guard, 0xAB, sizeof plain.guard);
  ASSERT_TRUE(GetVersionExA(&plain.info));
  for (unsigned char g : plain.guard) EXPECT_EQ(g, 0xAB);
}

// Walks down the order of precedence: a version set explicitly comes first, then a preset named by
// the environment, then the default. The versions used differ in minor number or platform, so each
// check shows which source answered.
TEST_F(Win32Version, SettingEnvironmentAndHandheldDefaultTakeTurns) {
  win32::WindowsVersion v;
  ASSERT_TRUE(win32::windowsVersionPreset("2000-sp4", &v));
  {
    EnvGuard env("MARVANE_WINDOWS_VERSION", "98");
    EXPECT_EQ(win32::windowsVersion().minor, 10u); // the environment names a preset
    win32::setWindowsVersion(v);
    EXPECT_EQ(win32::windowsVersion().minor, 0u); // an explicit setting wins
    win32::resetWindowsVersion();
    // The handheld default is chosen while the environment still names a preset, so it has no
    // visible effect yet. When the guard's block ends, the same choice shows through as the CE
    // platform without another call.
    win32::selectHandheldDefaultVersion();
    EXPECT_EQ(win32::windowsVersion().platformId, VER_PLATFORM_WIN32_WINDOWS); // env still wins
  }
  EXPECT_EQ(win32::windowsVersion().platformId, VER_PLATFORM_WIN32_CE);
  {
    EnvGuard env("MARVANE_WINDOWS_VERSION", "no-such-version");
    EXPECT_EQ(win32::windowsVersion().platformId, VER_PLATFORM_WIN32_CE); // unknown names are ignored
  }
  EXPECT_FALSE(win32::windowsVersionPreset("vista", &v));
}

TEST(Win32MessageBox, HookDecidesAndDefaultAnswersWithoutAUser) {
  std::string caption, text;
  UINT type = 0;
  win32::setMessageBoxHook([&](const std::string &c, const std::string &t, UINT ty) {
    caption = c;
    text = t;
    type = ty;
    return IDRETRY;
  });
  // The wide texts reach the hook as UTF-8: the single UTF-16 unit 00FC arrives as the two bytes
  // C3 BC. The hook's return value becomes the answer of MessageBoxW.
  EXPECT_EQ(MessageBoxW(nullptr, u"Datei \u00FC", u"Oops", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  EXPECT_EQ(caption, "Oops");
  EXPECT_EQ(text, "Datei \xC3\xBC");
  EXPECT_EQ(type, MB_RETRYCANCEL | MB_ICONERROR);
  // The hook refers to local variables of this test, so it must be gone before they are. Removing
  // it also brings back the built-in answers that the table below checks.
  win32::setMessageBoxHook(nullptr);

  // Without a hook the answer depends on the button set alone. Cancel is not simply preferred
  // where it exists: OK/Cancel answers OK, while Retry/Cancel answers Cancel.
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDOK},        {MB_YESNO, IDNO},
               {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDIGNORE}};
  // The built-in path writes the box to stderr. Capturing it covers the whole loop, so the two
  // searches below show that caption and text were printed, not which call printed them.
  testing::internal::CaptureStderr();
  for (const auto &c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", c.type), c.answer);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Caption"), std::string::npos);
  EXPECT_NE(printed.find("text"), std::string::npos);
}

// EXPECT_EXIT runs the block in a child process, so the test program itself survives. The detached
// thread there never finishes, so an ExitProcess that waited for other threads would hang instead
// of giving code 3.
TEST(Win32ExitProcess, EndsWithTheCodeAtOnce) {
  EXPECT_EXIT(
      {
        std::thread busy([] {
          for (;;) Sleep(1000);
        });
        busy.detach();
        ExitProcess(3);
      },
      testing::ExitedWithCode(3), "");
}

TEST(Win32Ids, ThreadIdsDifferAndStayStable) {
  DWORD self = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), self);
  DWORD other = 0;
  // The join has to come before the checks: it guarantees that the other thread has stored its id
  // and that the value is visible here.
  std::thread t([&] { other = GetCurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, self);
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
  // A forked child's thread has its own id.
  EXPECT_EXIT(
      {
        bool ok = GetCurrentThreadId() == DWORD(gettid()) && GetCurrentThreadId() != self;
        _exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Win32Names, ComputerNameIsCutAndSizesFollowWindows) {
  // The name has 23 characters, of which the first 15 are kept, ending at the "l" of "long".
  EnvGuard env("MARVANE_COMPUTER_NAME", "device-with-a-long-name");
  char buf[32];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetComputerNameA(buf, &size));
  EXPECT_STREQ(buf, "device-with-a-l"); // MAX_COMPUTERNAME_LENGTH characters
  EXPECT_EQ(size, 15u);                   // without the terminator
  // The size means different things by outcome: success reports 15 characters without the
  // terminator, while failure reports 16, the room needed with it.
  size = 4;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 16u);
  WCHAR wide[16];
  // The wide call counts characters, not bytes. Sixteen is the exact fit for 15 characters and the
  // terminator.
  size = 16;
  ASSERT_TRUE(GetComputerNameW(wide, &size));
  EXPECT_EQ(std::u16string(wide), u"device-with-a-l");
}

// Both outcomes report 5 here, four letters and the terminator, whereas GetComputerName leaves the
// terminator out on success. The error for a short buffer differs between the two calls as well.
TEST(Win32Names, UserNameCountsItsTerminator) {
  EnvGuard env("MARVANE_USER_NAME", "anna");
  char buf[8];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetUserNameA(buf, &size));
  EXPECT_STREQ(buf, "anna");
  EXPECT_EQ(size, 5u);
  size = 3;
  EXPECT_FALSE(GetUserNameA(buf, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 5u);
}

// The display name from inside a mount namespace of its own, where `passwd` stands in for
// /etc/passwd: "display=<name>" on the output (the test below runs itself there).
std::string displayNameWith(const std::string &passwd) {
  // The private mount namespace keeps the replaced passwd file from the rest of the system. The
  // shell receives the file as $0 and the program as $1; the program is named by this process's
  // id, since /proc/self would mean whichever command opens it. The probe variable makes the
  // second run print and return instead of starting a third, and MARVANE_USER_NAME is removed
  // because it would override the passwd entry.
  const std::string command = "env -u MARVANE_USER_NAME MARVANE_GECOS_PROBE=1 unshare --mount --propagation private "
                              "sh -c 'mount --bind \"$0\" /etc/passwd && exec \"$1\" "
                              "--gtest_filter=Win32Names.TheDisplayNameIsThePasswdEntrysFullName' '" +
                              passwd + "' /proc/" + std::to_string(getpid()) + "/exe 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no pipe";
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  // The marker is 8 characters long, so the name starts at at + 8 and ends before the newline:
  // with the marker at 40 and the newline at 52, it has 52 - 40 - 8 = 4 characters. Without a
  // marker the whole output comes back behind "none: ", which the caller takes as a reason to
  // skip.
  const size_t at = output.find("display=");
  return at == std::string::npos ? "none: " + output : output.substr(at + 8, output.find('\n', at) - at - 8);
}

// The account's display name is the first field of its passwd entry's comment ('&' the login
// name with a capital), else the login name; MARVANE_USER_NAME stands in for it.
TEST(Win32Names, TheDisplayNameIsThePasswdEntrysFullName) {
  // This branch runs in the child started by displayNameWith. It prints its result rather than
  // checking it, because the parent knows which name to expect.
  if (std::getenv("MARVANE_GECOS_PROBE") != nullptr) {
    char name[256] = {};
    ULONG size = sizeof name;
    std::printf("display=%s\n", GetUserNameExA(NameDisplay, name, &size) ? name : "(failed)");
    return;
  }
  {
    EnvGuard env("MARVANE_USER_NAME", "anna");
    WCHAR wide[16] = {};
    ULONG size = 16;
    ASSERT_TRUE(GetUserNameExW(NameDisplay, wide, &size));
    EXPECT_EQ(std::u16string(u"anna"), std::u16string(wide));
    EXPECT_EQ(4u, size) << "the characters without the terminator";
    // Two characters cannot hold "anna", and the size reported is then 5, terminator included,
    // although success reported 4.
    size = 2;
    EXPECT_FALSE(GetUserNameExW(NameDisplay, wide, &size));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(5u, size);
    // The failed call left 5 in size. Setting it back to the full buffer makes sure that the next
    // refusal is due to the name format and not to lack of room.
    size = 16;
    EXPECT_FALSE(GetUserNameExW(NameSamCompatible, wide, &size));
    EXPECT_EQ(DWORD(ERROR_NONE_MAPPED), GetLastError());
  }
  // The checks above need no privileges and have already run at this point, so only the passwd
  // cases are skipped for an ordinary user.
  if (geteuid() != 0 || std::system("command -v unshare >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "a passwd entry of our own needs root and unshare";
  const passwd *me = getpwuid(geteuid());
  ASSERT_NE(nullptr, me);
  // getpwuid returns storage that later calls may overwrite, so the login name is copied out.
  const std::string login = me->pw_name;
  std::string capital = login;
  // toupper is defined for unsigned char values and EOF, so a negative char has to be converted
  // first.
  capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
  // The name ends at the first comma, so the room and telephone fields drop away. An empty first
  // field falls back to the login name, and for a login "root" the comment "& Smith" gives "Root
  // Smith".
  const struct {
    const char *comment;
    std::string shown;
  } cases[] = {
      {"Åsa Berg,Room 12,555-1234,", "Åsa Berg"},
      {"", login},
      {",,,", login},
      {"& Smith", capital + " Smith"},
  };
  TempDir folder;
  for (const auto &c : cases) {
    // The real file is read afresh for each case, and lines of other accounts are copied
    // unchanged, so a case differs from the system's file in one comment.
    std::ifstream real("/etc/passwd");
    std::ofstream fake(folder.path() / "passwd");
    for (std::string line; std::getline(real, line);) {
      // The colon belongs to the prefix, so a longer account name that merely starts with this
      // login does not match.
      if (line.rfind(login + ":", 0) == 0) {
        // name:password:uid:gid:comment:home:shell, the comment replaced
        std::vector<std::string> fields;
        // Empty fields are kept, so the comment stays at index 4 even when a field before it is
        // empty. The last field has no colon after it; its substr then runs to the end of the line
        // and the loop stops.
        for (size_t from = 0;;) {
          const size_t colon = line.find(':', from);
          fields.push_back(line.substr(from, colon - from));
          if (colon == std::string::npos) break;
          from = colon + 1;
        }
        if (fields.size() >= 7) fields[4] = c.comment;
        line.clear();
        // A separator goes before each field except the first, so seven fields are joined by six
        // colons, as in the original line.
        for (size_t i = 0; i < fields.size(); ++i) line += (i ? ":" : "") + fields[i];
      }
      fake << line << "\n";
    }
    // The file must be flushed and closed before the child process mounts and reads it.
    fake.close();
    const std::string shown = displayNameWith((folder.path() / "passwd").string());
    // the probe never ran: no mount namespace or bind mount allowed here
    if (shown.find("none: ") == 0) GTEST_SKIP() << shown;
    EXPECT_EQ(c.shown, shown) << "comment \"" << c.comment << "\"";
  }
}

TEST(Win32Names, RealMachineNamesAreAvailable) {
  EnvGuard a("MARVANE_COMPUTER_NAME", nullptr);
  EnvGuard b("MARVANE_USER_NAME", nullptr);
  char buf[300];
  // Sixteen is the smallest size that is enough for the longest name the call returns, so the real
  // host name has to fit after any cutting. The check for a dot shows that no domain part is left
  // in it.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  EXPECT_TRUE(GetComputerNameA(buf, &size));
  EXPECT_EQ(std::string(buf).find('.'), std::string::npos);
  size = sizeof buf;
  EXPECT_TRUE(GetUserNameA(buf, &size));
  // The size includes the terminator, so a value above 1 means that the name has at least one
  // character.
  EXPECT_GT(size, 1u);
}

TEST(Win32Folders, TempPathFollowsMarvaneHomeThenTmpdir) {
  TempDir home;
  char buf[MAX_PATH];
  {
    // With MARVANE_HOME set, the path is its tmp subfolder with a closing slash, and that folder
    // must exist once the call returns.
    EnvGuard env("MARVANE_HOME", home.path().c_str());
    DWORD n = GetTempPathA(MAX_PATH, buf);
    EXPECT_EQ(std::string(buf), home.path().string() + "/tmp/");
    EXPECT_EQ(n, strlen(buf));
    EXPECT_TRUE(isDirectory(buf));
    // Too small: the size needed, terminator included.
    EXPECT_EQ(GetTempPathA(3, buf), n + 1);
  }
  EnvGuard noHome("MARVANE_HOME", nullptr);
  // The result ends in one slash however many the variable has: "/var/tmp//" becomes "/var/tmp/".
  EnvGuard tmp("TMPDIR", "/var/tmp//");
  GetTempPathA(MAX_PATH, buf);
  EXPECT_STREQ(buf, "/var/tmp/");
  WCHAR wide[MAX_PATH];
  GetTempPathW(MAX_PATH, wide);
  EXPECT_EQ(std::u16string(wide), u"/var/tmp/");
}

TEST(Win32Folders, DocumentsFolderIsFoundButNotCreatedUnlessAsked) {
  TempDir home;
  EnvGuard env("MARVANE_HOME", home.path().c_str());
  char path[MAX_PATH];
  // The three lookups depend on their order: the folder is missing at first, the second call
  // creates it, and the third then finds it without being asked to create. A failed lookup leaves
  // an empty path, not old text.
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(isDirectory(home.path().string() + "/Documents"));
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_EQ(std::string(path), home.path().string() + "/Documents");
  EXPECT_TRUE(isDirectory(path));
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));
  WCHAR wide[MAX_PATH];
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, wide, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(win32::toUtf8(wide), std::string(path));
  // Asking for creation does not help here: a folder number that is not supported fails either
  // way.
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x0026 /* program files */, TRUE));
}

TEST(Win32Folders, DocumentsWithoutMarvaneHomeUseXdgOrHome) {
  EnvGuard noHome("MARVANE_HOME", nullptr);
  TempDir docs;
  char path[MAX_PATH];
  {
    // The XDG variable names the documents folder itself, so nothing is appended to it. HOME, used
    // further down, gets "/Documents" added.
    EnvGuard xdg("XDG_DOCUMENTS_DIR", docs.path().c_str());
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(std::string(path), docs.path().string());
  }
  EnvGuard xdg("XDG_DOCUMENTS_DIR", nullptr);
  EnvGuard homeVar("HOME", docs.path().c_str());
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE)); // ~/Documents missing
  // The create flag inside the folder number has the same effect as the last argument, which is
  // FALSE here.
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(std::string(path), docs.path().string() + "/Documents");
}

TEST(Win32Folders, ModuleFileNameIsTheRunningProgram) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The text after the last slash is the program's own name, so this check depends on the test
  // binary being called test_win32. The part before that slash is what installFolder returns.
  EXPECT_EQ(std::string(buf).substr(std::string(buf).rfind('/') + 1), "test_win32");
  EXPECT_EQ(win32::installFolder(), std::string(buf).substr(0, std::string(buf).rfind('/')));
  // Truncated: the size is returned with ERROR_INSUFFICIENT_BUFFER and a terminated text.
  char small[5];
  // Five bytes hold four characters and the terminator. The return value equals the buffer size,
  // so callers have to look at the last error to notice that the path was cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[4], '\0');

  // RTLD_NOLOAD gives a handle only if the library is already loaded, which shows that the test
  // does not bring it in itself. A handle from dlopen serves directly as a module handle, and the
  // dlclose below gives the extra reference back.
  void *lib = dlopen("libplatform_win32.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  ASSERT_GT(GetModuleFileNameA(static_cast<HMODULE>(lib), buf, MAX_PATH), 0u);
  EXPECT_NE(std::string(buf).find("libplatform_win32.so"), std::string::npos);
  dlclose(lib);
}

TEST(Win32Folders, NoSystemFolderAndNoDrives) {
  // The buffer starts with text so that the check below can see it being emptied on failure.
  char buf[MAX_PATH] = "x";
  EXPECT_EQ(GetSystemDirectoryA(buf, MAX_PATH), 0u);
  EXPECT_STREQ(buf, "");
  char fs[32];
  EXPECT_FALSE(GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(Win32Folders, VolumeInformationOfAFolder) {
  TempDir dir;
  char fs[32] = {};
  DWORD maxName = 0, serial = 0;
  // The system asks with a trailing backslash.
  std::string root = dir.path().string() + "\\";
  ASSERT_TRUE(GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, &maxName, nullptr, fs, sizeof fs));
  EXPECT_GT(std::strlen(fs), 0u);
  EXPECT_GE(maxName, 255u);
  WCHAR wfs[32];
  ASSERT_TRUE(GetVolumeInformationW(u"/", nullptr, 0, nullptr, nullptr, nullptr, wfs, 32));
  EXPECT_FALSE(GetVolumeInformationA("/no/such/folder", nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  char tiny[2];
  // Two bytes leave room for one character and the terminator. A file system name that does not
  // fit makes the call fail instead of being cut.
  EXPECT_FALSE(GetVolumeInformationA("/", nullptr, 0, nullptr, nullptr, nullptr, tiny, sizeof tiny));

  // Drive letters have no counterpart and give an empty path. In other roots backslashes become
  // slashes and a closing one is dropped, but "/" alone stays, since dropping it would leave
  // nothing.
  struct Case {
    std::string root;
    std::string path;
  } paths[] = {{"C:", ""}, {"c:\\", ""}, {"/", "/"}, {"/mnt/usb\\", "/mnt/usb"}, {"\\srv\\share\\", "/srv/share"}};
  for (const auto &p : paths) EXPECT_EQ(win32::volumePath(p.root), p.path) << p.root;
  // Numbers with a known name are translated; another number is shown as its own hexadecimal text,
  // so the result is never empty for the values tried here.
  EXPECT_EQ(win32::fileSystemName(0x4d44), "FAT32");
  EXPECT_EQ(win32::fileSystemName(0x5346544e), "NTFS");
  EXPECT_EQ(win32::fileSystemName(0x12345), "0x12345");
}

TEST(Win32Memory, StatusIsConsistent) {
  MEMORYSTATUS ms{};
  // The amounts vary by machine, so the checks below compare them with each other. The record is
  // zeroed beforehand, so the length found in it was written by the call.
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwLength, sizeof ms);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  EXPECT_GT(ms.dwTotalPhys, 0u);
  EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
  EXPECT_GE(ms.dwTotalPageFile, ms.dwTotalPhys);
}

TEST(Win32Errors, LastErrorIsPerThread) {
  SetLastError(1234);
  // A new thread starts with error 0 although its creator has just set 1234, and the 5 it stores
  // must not show up in the creator afterwards.
  std::thread other([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(5);
  });
  other.join();
  EXPECT_EQ(GetLastError(), 1234u);
  WSASetLastError(WSAECONNREFUSED);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST(Win32Errors, ErrnoMapsToWindowsCodes) {
  // Each errno has a Windows code and a socket code. Errors without a socket meaning, such as
  // ENOENT, give WSAEINVAL, and EDOM shows the fallback on both sides.
  struct Case {
    int err;
    DWORD code;
    int wsa;
  } cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND, WSAEINVAL}, {EACCES, ERROR_ACCESS_DENIED, WSAEACCES},
      {EEXIST, ERROR_ALREADY_EXISTS, WSAEINVAL}, {ENOSPC, ERROR_DISK_FULL, WSAEINVAL},
      {ECONNREFUSED, ERROR_CONNECTION_REFUSED, WSAECONNREFUSED}, {EWOULDBLOCK, ERROR_NO_DATA, WSAEWOULDBLOCK},
      {ETIMEDOUT, ERROR_TIMEOUT, WSAETIMEDOUT}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, WSAEINVAL},
      {EDOM, ERROR_GEN_FAILURE, WSAEINVAL},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(win32::errnoToWin32(c.err), c.code) << c.err;
    EXPECT_EQ(win32::errnoToWsa(c.err), c.wsa) << c.err;
  }
  // Assigned directly before the call, since a library call in between could change errno. The
  // function both returns the translated code and stores it as the last error.
  errno = EACCES;
  EXPECT_EQ(win32::setLastErrorFromErrno(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Win32Errors, FormatMessageGivesSystemTexts) {
  char buf[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_INVALID_HANDLE,
                           0, buf, sizeof buf, nullptr);
  ASSERT_GT(n, 2u);
  EXPECT_EQ(std::string(buf), "The handle is invalid.\r\n");
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf, nullptr),
            0u); // from the errno text
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, WSAECONNRESET, 0, buf, sizeof buf, nullptr), 0u);

  SetLastError(0);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  // The text has 24 characters with its line end, so 5 bytes are too few. The call returns 0
  // instead of a shortened text.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_HANDLE, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  WCHAR *allocated = nullptr;
  // With the allocate flag the buffer argument is really the address of a pointer, hence the cast,
  // and the size of 0 is only a minimum. The caller owns the result and frees it with LocalFree.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_NOT_OWNER, 0,
                     reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(wcslen(allocated), n);
  LocalFree(allocated);
}

TEST(Win32Random, VerifyContextGivesDifferentBytes) {
  HCRYPTPROV prov = 0;
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  BYTE a[16] = {}, b[16] = {};
  ASSERT_TRUE(CryptGenRandom(prov, sizeof a, a));
  ASSERT_TRUE(CryptGenRandom(prov, sizeof b, b));
  // Two independent draws of 16 bytes are equal with a chance of 1 in 2 to the power of 128, so
  // equal arrays mean that the generator repeats itself.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  EXPECT_FALSE(CryptGenRandom(0, sizeof a, a));
}

TEST(Win32Random, UnavailableProviderAndKeyContainersFail) {
  // Starts at a value other than 0, so the check below shows that the failed call cleared it.
  HCRYPTPROV prov = 1;
  EXPECT_FALSE(CryptAcquireContextW(&prov, u"keys", nullptr, PROV_RSA_FULL, 0));
  EXPECT_EQ(prov, 0u);
  EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_KEYSET));
  win32::setRandomUnavailableForTests(true);
  EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  // Randomness has to be available for the moment of acquiring; it is switched off again
  // afterwards so that CryptGenRandom fails with a valid context in hand. The last switch back
  // keeps the failure from reaching later tests.
  win32::setRandomUnavailableForTests(false);
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  win32::setRandomUnavailableForTests(true);
  BYTE x[4];
  EXPECT_FALSE(CryptGenRandom(prov, sizeof x, x)); // an acquired context fails too
  win32::setRandomUnavailableForTests(false);
  CryptReleaseContext(prov, 0);
}

} // namespace
