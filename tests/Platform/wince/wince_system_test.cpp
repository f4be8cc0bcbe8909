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
#include <sstream>

namespace {

std::string fileText(const std::filesystem::path &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A test device's home for the files the calls write.
class System : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    const char *old = getenv("MARVANE_HOME");
    oldHome_ = old ? old : "";
    hadHome_ = old != nullptr;
    setenv("MARVANE_HOME", home_.str().c_str(), 1);
  }
  void TearDown() override {
    if (hadHome_) setenv("MARVANE_HOME", oldHome_.c_str(), 1);
    else unsetenv("MARVANE_HOME");
    ShellTest::TearDown();
  }
  std::filesystem::path autostart() const { return home_.path() / "config" / "autostart"; }
  testsupport::TempDir home_;
  std::string oldHome_;
  bool hadHome_ = false;
};

TEST_F(System, PlatformTypeIsPocketPC) {
  WCHAR name[32] = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(name), name, 0));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name)), u"PocketPC");
  WCHAR small[4] = {};
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(small), small, 0));
}

TEST_F(System, StoreInformationIsTheDataFolderFileSystem) {
  STORE_INFORMATION si{};
  ASSERT_TRUE(GetStoreInformation(&si));
  struct statvfs vfs;
  ASSERT_EQ(statvfs(home_.str().c_str(), &vfs), 0);
  auto sat = [](unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(v); };
  EXPECT_EQ(si.dwStoreSize, sat((unsigned long long)vfs.f_blocks * vfs.f_frsize));
  // free space moves with other writers on the machine: within a few MB of the moment before
  long long expected = sat((unsigned long long)vfs.f_bavail * vfs.f_frsize);
  EXPECT_NEAR(double(si.dwFreeSize), double(expected), 64.0 * 1024 * 1024);
  EXPECT_FALSE(GetStoreInformation(nullptr));
}

TEST_F(System, StartUpShortcutBecomesAnAutostartEntryAndGoesWithTheShortcut) {
  WCHAR link[] = u"\\windows\\startUp\\zov.lnk";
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
    std::u16string link(c.link), target(c.target);
    BOOL made = SHCreateShortcut(reinterpret_cast<LPWSTR>(link.data()), reinterpret_cast<LPWSTR>(target.data()));
    EXPECT_EQ(bool(made), c.made) << win32::toUtf8(link);
    if (!c.made) continue;
    std::string text = fileText(autostart() / c.file);
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    int lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 5) << text;
  }
  // nothing but the two entries, and nothing outside the folder
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::recursive_directory_iterator(home_.path()))
    names.push_back(std::filesystem::relative(e.path(), home_.path()).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config", "config/autostart", "config/autostart/d.desktop",
                                             "config/autostart/q.desktop"}));
}

} // namespace
