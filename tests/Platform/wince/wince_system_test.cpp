// The handheld's platform queries: the platform name, the storage query, start-up shortcuts
// as autostart entries (also hostile names and targets).
#include "ShellTest.h"
#include "TempDir.h"
#include "win32_error.h"
#include "win32_string.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// A file that is missing or can't be opened reads as an empty string, so a comparison with
// expected content fails instead of throwing.
std::string fileText(const std::filesystem::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A test device's home, and a user session of the test's own (its HOME and XDG_CONFIG_HOME in
// a temporary folder) for the autostart entries.
class System : public ShellTest {
protected:
  // The base set-up runs first, then the variables are replaced. The device folder made here is
  // also why "device" appears when a test lists everything under home_.
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(device_);
    set("MARVANE_HOME", device_.string());
    set("HOME", home_.str());
    set("XDG_CONFIG_HOME", (home_.path() / "config").string());
  }
  // Gives each variable back the value it had before the test, or removes it if it had none. The
  // base class is torn down last, mirroring SetUp.
  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
    ShellTest::TearDown();
  }
  // The old value has to be saved before setenv, otherwise TearDown would restore the test's own
  // value.
  void set(const std::string &name, const std::string &value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string &name) {
    remember(name);
    unsetenv(name.c_str());
  }
  // Saves a variable the first time it is touched and ignores later calls. XDG_CONFIG_HOME, set in
  // SetUp and again inside a test, therefore still goes back to its value from before SetUp.
  void remember(const std::string &name) {
    for (const auto &s : saved_)
      if (s.first == name) return;
    const char *old = getenv(name.c_str());
    // The text is copied because a later setenv may invalidate getenv's pointer. nullopt keeps
    // "was unset" apart from "was empty".
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  // Matches only the XDG_CONFIG_HOME chosen in SetUp; a test that changes the variable has to work
  // out its own folder.
  std::filesystem::path autostart() const { return home_.path() / "config" / "autostart"; }
  testsupport::TempDir home_;
  // Must stay declared after home_, since members are initialised in declaration order and this
  // one reads home_.
  const std::filesystem::path device_ = home_.path() / "device";
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(System, PlatformTypeIsPocketPC) {
  WCHAR name[32] = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(name), name, 0));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name)), u"PocketPC");
  // The size is passed in bytes: 4 characters give 8, while "PocketPC" with its terminator needs
  // 18, so the query has to refuse.
  WCHAR small[4] = {};
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(small), small, 0));
}

TEST_F(System, StoreInformationIsTheDataFolderFileSystem) {
  STORE_INFORMATION si{};
  ASSERT_TRUE(GetStoreInformation(&si));
  struct statvfs vfs;
  ASSERT_EQ(statvfs(home_.str().c_str(), &vfs), 0);
  // The structure's sizes are 32 bits wide, so larger values stop at the maximum instead of
  // wrapping: 8 GiB is expected as 4294967295, not 0.
  auto sat = [](unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(v); };
  EXPECT_EQ(si.dwStoreSize, sat((unsigned long long)vfs.f_blocks * vfs.f_frsize));
  // free space moves with other writers on the machine: within a few MB of the moment before
  long long expected = sat((unsigned long long)vfs.f_bavail * vfs.f_frsize);
  EXPECT_NEAR(double(si.dwFreeSize), double(expected), 64.0 * 1024 * 1024);
  EXPECT_FALSE(GetStoreInformation(nullptr));
}

TEST_F(System, StartUpShortcutBecomesAnAutostartEntryAndGoesWithTheShortcut) {
  WCHAR link[] = u"\\windows\\startUp\\zov.lnk";
  // The target arrives already quoted, and the Exec line below still holds a single pair of
  // quotes.
  WCHAR target[] = u"\"/opt/marvane/bin/MarvaneCE\"";
  ASSERT_TRUE(SHCreateShortcut(link, target));
  const auto entry = autostart() / "zov.desktop";
  EXPECT_EQ(fileText(entry), "[Desktop Entry]\nType=Application\nName=zov\nExec=\"/opt/marvane/bin/MarvaneCE\"\n"
                             "X-GNOME-Autostart-enabled=true\n");
  EXPECT_NE(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES);
  // the folder's name in any case, as the handheld writes it
  EXPECT_TRUE(DeleteFileW(u"\\Windows\\StartUp\\ZOV.lnk") || DeleteFileW(link));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(DeleteFileW(link));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(System, HostileShortcutNamesAndTargetsWriteNothingElseAndRunOneProgram) {
  struct Case {
    const char16_t *link;
    const char16_t *target;
    bool made;
    const char *file;
    const char *exec;
  };
  // Refused rows include names that leave "." or nothing once ".lnk" is removed. In accepted rows
  // the quoting puts a backslash before a quote, $, backtick or backslash, and the desktop file's
  // string escaping doubles each backslash: $HOME becomes \\$HOME and one backslash becomes four.
  // A percent sign is doubled so that %u isn't taken as a field code.
  const Case cases[] = {
      {u"\\windows\\startUp\\..\\x.lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\a/b.lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\..lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\.lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\x.txt", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\x.lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\a\nb.lnk", u"/bin/true", false, nullptr, nullptr},
      {u"\\windows\\startUp\\nl.lnk", u"/bin/true\nExec=/bin/evil", false, nullptr, nullptr},
      {u"\\windows\\startUp\\empty.lnk", u"", false, nullptr, nullptr},
      {u"\\windows\\startUp\\q.lnk", u"/a b/x\" ; rm -rf ~ \"", true, "q.desktop",
       "Exec=\"/a b/x\\\\\" ; rm -rf ~ \\\\\"\""},
      {u"\\windows\\startUp\\d.lnk", u"/x/$HOME`id`%u\\y", true, "d.desktop",
       "Exec=\"/x/\\\\$HOME\\\\`id\\\\`%%u\\\\\\\\y\""},
  };
  for (const Case &c : cases) {
    // The call takes non-const pointers, so each row's literals are copied into writable strings.
    std::u16string link(c.link), target(c.target);
    BOOL made = SHCreateShortcut(reinterpret_cast<LPWSTR>(link.data()), reinterpret_cast<LPWSTR>(target.data()));
    EXPECT_EQ(bool(made), c.made) << win32::toUtf8(link);
    // Refused rows have no file or exec to compare; the folder listing after the loop shows that
    // they left nothing behind.
    if (!c.made) continue;
    std::string text = fileText(autostart() / c.file);
    // The newlines on both sides require a whole line, so extra text after the expected command
    // fails.
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    int lines = 0;
    for (char ch : text) lines += ch == '\n';
    // Header, Type, Name, Exec and the autostart flag make five; a sixth would mean that a name or
    // target had added a key.
    EXPECT_EQ(lines, 5) << text;
  }
  // nothing but the two entries, and nothing outside the folder
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::recursive_directory_iterator(home_.path()))
    names.push_back(std::filesystem::relative(e.path(), home_.path()).string());
  // Directory iteration has no fixed order, so the paths are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config", "config/autostart", "config/autostart/d.desktop",
                                             "config/autostart/q.desktop", "device"}));
}

// The entry goes where the user's session looks at login, whatever the device home is: the
// session's XDG_CONFIG_HOME, else ~/.config (a relative XDG_CONFIG_HOME counts as unset), and
// DeleteFileW and GetFileAttributesW look in the same place.
TEST_F(System, TheAutostartEntryIsTheSessionsNeverTheDevices) {
  const struct {
    std::optional<std::string> config; // none: unset
    std::filesystem::path folder;
  } cases[] = {
      {(home_.path() / "session").string(), home_.path() / "session" / "autostart"},
      {std::nullopt, home_.path() / ".config" / "autostart"},
      {"", home_.path() / ".config" / "autostart"},
      {"relative/config", home_.path() / ".config" / "autostart"},
  };
  WCHAR link[] = u"\\windows\\startUp\\zov.lnk";
  WCHAR target[] = u"/opt/marvane/bin/marvane-handheld";
  for (const auto &c : cases) {
    const std::string config = c.config.value_or("(unset)");
    if (c.config) set("XDG_CONFIG_HOME", *c.config);
    else unset("XDG_CONFIG_HOME");
    ASSERT_TRUE(SHCreateShortcut(link, target)) << config;
    EXPECT_TRUE(std::filesystem::exists(c.folder / "zov.desktop")) << config;
    EXPECT_FALSE(std::filesystem::exists(device_ / "config")) << config;
    EXPECT_NE(GetFileAttributesW(link), INVALID_FILE_ATTRIBUTES) << config;
    // Several cases share ~/.config/autostart, so each removes its entry; a leftover could make
    // the next case's existence check pass wrongly.
    EXPECT_TRUE(DeleteFileW(link)) << config;
    EXPECT_FALSE(std::filesystem::exists(c.folder / "zov.desktop")) << config;
  }
  // no session to find: nothing is written
  unset("XDG_CONFIG_HOME");
  // Both variables have to go, because HOME alone would still supply the ~/.config fallback.
  unset("HOME");
  EXPECT_FALSE(SHCreateShortcut(link, target));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

} // namespace
