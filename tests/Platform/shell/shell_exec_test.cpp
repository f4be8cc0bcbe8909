// Opening programs, documents, folders and URLs: what each handler receives as its argument
// vector, the errors, and waiting for the child through its handle.
#include "DeviceHome.h"
#include "ShellTest.h"
#include "shellapi.h"
#include "win32_registry.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using testsupport::DeviceHome;

// A handler that writes its arguments, each ended by a zero byte, to a file beside it.
struct Recorder {
  // Writes the script in one statement, so the temporary stream is closed before the file is made
  // executable and run. The output path stands between single quotes in the script, so the folder
  // must not contain one.
  explicit Recorder(const std::filesystem::path &folder, const std::string &name = "recorder")
      : program(folder / name), output(folder / (name + ".out")) {
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << output.string()
                           << "'\n";
    chmod(program.c_str(), 0755);
  }
  // Splits the output at its zero bytes, so empty arguments survive: "a", zero, zero gives {"a",
  // ""}. Bytes after the last zero are dropped, and a handler that never ran, leaving no file,
  // gives an empty vector.
  std::vector<std::string> args() const {
    std::ifstream in(output, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t from = 0, zero;
    while ((zero = all.find('\0', from)) != std::string::npos) {
      out.push_back(all.substr(from, zero - from));
      from = zero + 1;
    }
    return out;
  }
  std::filesystem::path program, output;
};

// Sets the default value (null name) of a key under the user's Software\Classes. A failed ASSERT
// leaves only this helper, not the test that called it.
void setClassValue(const std::string &key, const std::string &value) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Classes\\" + key).c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &h, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                          DWORD(value.size() + 1)));
  RegCloseKey(h);
}

// Opens and waits for the handler; answers hInstApp (42 on success).
int openAndWait(const std::string &file, const std::string &params = std::string(), const char *verb = nullptr) {
  // These strings must outlive the call, because info holds only pointers into them.
  tstring f = tstr(file), p = tstr(params), v = verb ? tstr(verb) : tstring();
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // The first flag asks for a process handle, which is then ours to close; the second keeps error
  // dialogs from appearing.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb ? v.c_str() : nullptr;
  info.lpFile = f.c_str();
  info.lpParameters = params.empty() ? nullptr : p.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteEx(&info);
  int code = int(reinterpret_cast<ULONG_PTR>(info.hInstApp));
  if (!ok) {
    EXPECT_EQ(nullptr, info.hProcess);
    return code;
  }
  EXPECT_NE(nullptr, info.hProcess);
  if (info.hProcess) {
    // The handler has to finish before args() reads its output, or the record could be missing or
    // half written.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 60000));
    CloseHandle(info.hProcess);
  }
  return code;
}

class ShellExecTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    // only our own programs: a desktop opener of the machine must never start from a test
    home.set("PATH", bin().string());
  }
  std::filesystem::path bin() const { return home.path() / "bin"; }
  DeviceHome home;
};

TEST_F(ShellExecTest, EachTargetReachesItsHandlerAsOneArgument) {
  // The opener sits in bin() under the name looked up on PATH; the other two lie outside it and
  // can be reached only through the registry.
  Recorder doc(home.path(), "viewer"), folderView(home.path(), "browser"), opener(bin(), "xdg-open");
  // The extension names a class, and the class holds the command: .txt leads to txtfile, then to
  // its shell\open\command.
  setClassValue(".txt", "txtfile");
  setClassValue("txtfile\\shell\\open\\command", "\"" + doc.program.string() + "\" \"%1\"");
  // Here %1 has no quotes, unlike the viewer's command, yet a folder name with blanks must still
  // arrive as one argument.
  setClassValue("Folder\\shell\\open\\command", folderView.program.string() + " --folder %1");
  auto docs = home.path() / "dir with blanks";
  std::filesystem::create_directories(docs);
  const std::string plain = (docs / "my notes.txt").string();
  // Blanks, a semicolon, an ampersand and two kinds of command substitution: a shell given this
  // name unquoted would create a file called pwned.
  const std::string hostile = (docs / "a;b $(printf x > pwned) `printf y > pwned` & c.txt").string();
  std::ofstream(plain) << "x";
  std::ofstream(hostile) << "x";

  struct Case {
    std::string file;
    const Recorder *handler;
    std::vector<std::string> argv;
  } cases[] = {
      {plain, &doc, {plain}},
      {hostile, &doc, {hostile}},
      {"http://example.org/a?b=1&c=2;d=3", &opener, {"http://example.org/a?b=1&c=2;d=3"}},
      {"mailto:someone@example.org?subject=a&body=b", &opener, {"mailto:someone@example.org?subject=a&body=b"}},
      {docs.string(), &folderView, {"--folder", docs.string()}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The viewer serves two cases, so an old record must not stand in for a call that never came.
    std::filesystem::remove(c.handler->output);
    EXPECT_EQ(42, openAndWait(c.file));
    EXPECT_EQ(c.argv, c.handler->args());
  }
  EXPECT_FALSE(std::filesystem::exists("pwned")); // where a shell would have run it
  EXPECT_FALSE(std::filesystem::exists(home.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(docs / "pwned"));
}

TEST_F(ShellExecTest, AProgramRunsWithItsParametersSplitTheWindowsWay) {
  Recorder program(home.path() / "", "tool");
  // A backslash before a quote makes the quote literal, and the semicolon separates nothing, so
  // four arguments result.
  EXPECT_EQ(42, openAndWait(program.program.string(), "\"two words\" plain \"a \\\"quote\\\"\" x;y"));
  EXPECT_EQ((std::vector<std::string>{"two words", "plain", "a \"quote\"", "x;y"}), program.args());
}

TEST_F(ShellExecTest, MissingTargetsAndHandlersFailWithTheShellsCodes) {
  setClassValue(".txt", "txtfile");
  setClassValue("txtfile\\shell\\open\\command", "/bin/true %1");
  auto doc = home.path() / "doc.txt";
  std::ofstream(doc) << "x";
  // The folder exists and only the file is missing; in the next check the folder is missing too,
  // which gives the path error instead.
  EXPECT_EQ(SE_ERR_FNF, openAndWait((home.path() / "absent.txt").string()));
  EXPECT_EQ(SE_ERR_PNF, openAndWait((home.path() / "no such folder" / "absent.txt").string()));
  EXPECT_EQ(SE_ERR_NOASSOC, openAndWait("unknownscheme:whatever"));
  // The class has a command for open only, so another verb finds no handler although the document
  // exists.
  EXPECT_EQ(SE_ERR_NOASSOC, openAndWait(doc.string(), std::string(), "print"));
  // no desktop opener on PATH: a URL of a known scheme has no handler either
  EXPECT_EQ(SE_ERR_NOASSOC, openAndWait("https://example.org/"));
  EXPECT_EQ(DWORD(1155), GetLastError());
}

TEST_F(ShellExecTest, TheProcessHandleWaitsForTheChildAndGivesItsExitCode) {
  auto script = home.path() / "slow";
  auto flag = home.path() / "finished";
  // Opening the pipe blocks the script until a writer appears, so the child stays alive for as
  // long as the test needs. Both read and the colon are built into the shell, since PATH holds
  // only bin().
  std::ofstream(script) << "#!/bin/sh\nread line < '" << (home.path() / "go").string() << "'\n: > '"
                        << flag.string() << "'\nexit 7\n";
  chmod(script.c_str(), 0755);
  // The pipe must exist before the child starts, or its redirection fails at once.
  ASSERT_EQ(0, mkfifo((home.path() / "go").c_str(), 0600));
  tstring file = tstr(script.string());
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file.c_str();
  ASSERT_TRUE(ShellExecuteEx(&info));
  ASSERT_NE(nullptr, info.hProcess);
  // the child waits on the pipe: the handle is not signalled yet
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hProcess, 0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  // Opening for writing waits until the child has the pipe open, so it does not matter how far the
  // script has come.
  std::ofstream((home.path() / "go").string()) << "go\n";
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 60000));
  EXPECT_TRUE(std::filesystem::exists(flag));
  // The handle still answers after the child has ended, until it is closed.
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(7u, code);
  EXPECT_TRUE(CloseHandle(info.hProcess));
}

TEST_F(ShellExecTest, CreateProcessSplitsTheCommandLineAndFindsTheProgramOnPath) {
  Recorder tool(bin(), "tool");
  // The line reads: tool "a b" c\\d "". Backslashes not followed by a quote stay as they are, so
  // both remain, and the empty quotes make an empty argument.
  tstring line = tstr("tool \"a b\" c\\\\d \"\"");
  // CreateProcess takes a writable command line, hence the copy with its own terminator.
  std::vector<TCHAR> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFO si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With no application name, the first word of the line names the program and is searched for on
  // PATH.
  ASSERT_TRUE(CreateProcess(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
  EXPECT_EQ(pi.dwProcessId, GetProcessId(pi.hProcess));
  CloseHandle(pi.hProcess);
  EXPECT_EQ((std::vector<std::string>{"a b", "c\\\\d", ""}), tool.args());

  tstring missing = tstr("no-such-program-here x");
  std::vector<TCHAR> buf2(missing.begin(), missing.end());
  buf2.push_back(0);
  // An unknown program fails in the call itself, not later through a child's exit code.
  EXPECT_FALSE(CreateProcess(nullptr, buf2.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(ShellExecTest, FreeSpaceOfAFolderAndOfAMissingOne) {
  ULARGE_INTEGER avail{}, total{}, free{};
  tstring here = tstr(home.str());
  ASSERT_TRUE(GetDiskFreeSpaceEx(here.c_str(), &avail, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  // What the caller may use can be less than what is free, as with quotas or reserved blocks, but
  // not more.
  EXPECT_LE(avail.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  tstring missing = tstr(home.str() + "/absent/folder");
  EXPECT_FALSE(GetDiskFreeSpaceEx(missing.c_str(), &avail, &total, &free));
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
}

// The free space a test pins is what every existing folder reports; a missing folder still fails,
// and unpinned the file system's figures come back.
TEST_F(ShellExecTest, PinnedFreeSpace) {
  // 5 * 2^30 is 5368709120, more than 32 bits hold, so the shift needs the wide type.
  const unsigned long long fiveGB = 5ull << 30;
  shell::setFreeSpaceForTests(fiveGB);
  ULARGE_INTEGER avail{}, total{}, free{};
  tstring here = tstr(home.str());
  // Results are kept and checked only after the pin is lifted: a failed ASSERT returns at once and
  // would leave the pinned figure to later tests.
  const bool asked = GetDiskFreeSpaceEx(here.c_str(), &avail, &total, &free);
  tstring missing = tstr(home.str() + "/absent/folder");
  const bool missingAsked = GetDiskFreeSpaceEx(missing.c_str(), nullptr, nullptr, nullptr);
  shell::setFreeSpaceForTests(std::nullopt);
  ASSERT_TRUE(asked);
  EXPECT_EQ(fiveGB, avail.QuadPart);
  EXPECT_EQ(fiveGB, free.QuadPart);
  EXPECT_GE(total.QuadPart, fiveGB);
  EXPECT_FALSE(missingAsked);
  ASSERT_TRUE(GetDiskFreeSpaceEx(here.c_str(), &avail, &total, &free));
  // The real figures vary by machine, so only their order can be checked.
  EXPECT_LE(free.QuadPart, total.QuadPart);
}

} // namespace

namespace {

std::string readAll(const std::filesystem::path &p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StartWithSystemTest, TheRunKeyValueBecomesAnAutostartEntry) {
  testsupport::DeviceHome home;
  HKEY run = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, TEXT("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                                          0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr));
  const tstring name = tstr("Marvane - Client");
  const tstring command = tstr("\"/opt/mar vane/client\" --tray $HOME 100% a\\b");
  // The size is in bytes and includes the terminator, so it depends on the width of TCHAR.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                                         DWORD((command.size() + 1) * sizeof(TCHAR))));
  // In the file name the blanks become underscores and the hyphen stays; the Name line keeps the
  // original spelling.
  const auto entry = home.path() / "config" / "autostart" / "marvane-run-Marvane_-_Client.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  // Exec is escaped twice, once for the quoted argument and once for the string value: the one
  // backslash in a\b becomes two, then four, and $ gets two backslashes. A percent sign is doubled
  // because a single one starts a field code.
  EXPECT_EQ("[Desktop Entry]\nType=Application\nName=Marvane - Client\n"
            "Exec=\"/opt/mar vane/client\" \"--tray\" \"\\\\$HOME\" \"100%%\" \"a\\\\\\\\b\"\nX-GNOME-Autostart-enabled=true\n",
            readAll(entry));
  // Deleting the value removes the entry right away, while the key is still open.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValue(run, name.c_str()));
  EXPECT_FALSE(std::filesystem::exists(entry));
  RegCloseKey(run);

  // values of other keys stay in the registry only
  HKEY other = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, TEXT("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
                                          0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(other, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                                         DWORD((command.size() + 1) * sizeof(TCHAR))));
  RegCloseKey(other);
  // is_empty throws when the folder does not exist, so this relies on the folder staying after its
  // only entry was removed.
  EXPECT_TRUE(std::filesystem::is_empty(home.path() / "config" / "autostart"));
}

} // namespace
