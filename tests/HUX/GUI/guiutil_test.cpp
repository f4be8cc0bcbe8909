// The GUI utility functions: the text tables, the default browser from the registry, opening
// through the shell, the help-page box, the writable-folder browser and menu copies.
#include "CUIScheme.h"
#include "DeviceHome.h"
#include "GUIUtil.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "win32_registry.h"
#include "win32_system.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// Runs the GUI utilities against a private home folder, registry classes written by the test and
// small shell scripts that stand for real programs. The helpers prepare a class value or a script,
// the utility under test picks it up, and the result is read back from its return value, a file or
// a captured message box. The fixture sets up the application object and narrows the program
// search path before each test, and afterwards undoes the hook, the Windows version and the scheme
// object that a test may have left.
void setClassValue(const std::string &key, const std::string &value) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Classes\\" + key).c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &h, nullptr));
  // The null name addresses the key's default value. The size counts the closing zero, so
  // "htmlfile" is stored as 9 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                          DWORD(value.size() + 1)));
  RegCloseKey(h);
}

// Writes a shell script with the given body and marks it executable. The stream is a temporary
// that closes at the end of its statement, so the script is complete on disk before its mode
// changes and before anything can start it.
void makeProgram(const fs::path &path, const std::string &body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

class GuiUtil : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize();
    fs::create_directories(home.path() / "bin");
    home.set("PATH", (home.path() / "bin").string()); // only our own programs may start
  }
  // The hook goes first because a test's hook refers to that test's local variables, which no
  // longer exist here. The version and the scheme are process-wide and would otherwise carry over
  // into the next test.
  void TearDown() override {
    win32::setMessageBoxHook(nullptr);
    win32::resetWindowsVersion();
    CUIScheme::release();
    GuiTest::TearDown();
  }
  // Built with the fixture, before SetUp runs, and destroyed after TearDown, so the application
  // object is initialized while the private home is in place.
  testsupport::DeviceHome home;
};

TEST_F(GuiUtil, TextTables) {
  // The forbidden characters and the parentheses are dropped, not replaced, so "a:b (1).txt"
  // closes up to "ab 1.txt". Blanks and letters outside ASCII stay.
  EXPECT_STREQ(makeValidFileName("a:b (1).txt"), "ab 1.txt");
  EXPECT_STREQ(makeValidFileName("()/\\:*?\"<>|name"), "name");
  EXPECT_STREQ(makeValidFileName("Grüße.doc"), "Grüße.doc");
  // A quote turns into %20 just as a blank does. Text that is already escaped is escaped again:
  // the percent sign of %20 becomes %25, which gives %2520.
  const std::pair<const char *, const char *> escapes[] = {
      {"a b&c", "a%20b%26c"}, {"100%", "100%25"}, {"\"#x\"", "%20%23x%20"}, {"%20", "%2520"}, {"plain", "plain"}};
  for (auto &e : escapes) EXPECT_STREQ(escapeUrlText(e.first), e.second) << e.first;
  const struct {
    unsigned major, minor, build;
    const char *text;
  } versions[] = {{1, 5, 0, "0150"}, {2, 0, 37, "2037"}, {0, 0, 0, "0000"}, {10, 12, 345, "1012345"}};
  // The three numbers are joined and filled with zeros on the left to four digits: 1, 5, 0 gives
  // 150 and then 0150. Longer results are not cut, so 10, 12, 345 gives 1012345.
  for (auto &v : versions) EXPECT_STREQ(versionText(v.major, v.minor, v.build), v.text);
  // The position in the table is the system class. Classes 1 to 3 share a code, as do 4 and 5, and
  // both ends, 0 and 10, give 0000.
  const char *const codes[] = {"0000", "0001", "0001", "0001", "0002", "0002", "0003", "0004", "0005", "0006", "0000"};
  for (int osClass = 0; osClass <= 10; ++osClass) EXPECT_STREQ(osCodeText(osClass), codes[osClass]) << osClass;
}

TEST_F(GuiUtil, OSCodeFollowsTheVersionSetting) {
  const std::pair<const char *, const char *> presets[] = {{"xp-sp2", "0006"}, {"2000", "0003"}, {"98", "0001"},
                                                           {"me", "0004"},     {"95", "0001"},   {"2003", "0006"}};
  for (auto &p : presets) {
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(p.first, &version));
    win32::setWindowsVersion(version);
    // Dropping the scheme object after each version change keeps one made under the previous
    // preset from deciding the next code.
    CUIScheme::release();
    EXPECT_STREQ(getOSCodeText(), p.second) << p.first;
  }
}

TEST_F(GuiUtil, DefaultBrowserFromTheRegistry) {
  const std::string bin = (home.path() / "bin").string();
  const std::string spaced = (home.path() / "My Browser" / "browse").string();
  makeProgram(bin + "/browse", "exit 0");
  makeProgram(spaced, "exit 0");
  // The result is the program alone, in quotes and without its options. A command without %1, with
  // an unbalanced quote, empty or with a 300-letter program name gives an empty string.
  const struct {
    const char *name;
    std::string command;
    std::string expected;
  } cases[] = {
      {"the usual form", "C:\\Prog\\browser.exe -nohome \"%1\"", "\"C:\\Prog\\browser.exe\""},
      {"a quoted program with blanks", "\"" + spaced + "\" --new-tab \"%1\"", "\"" + spaced + "\""},
      {"an existing program, placeholder bare", bin + "/browse %1", "\"" + bin + "/browse\""},
      {"a program whose name is its last word", bin + "/browse \"%1\"", "\"" + bin + "/browse\""},
      {"no placeholder", bin + "/browse", ""},
      {"unbalanced quotes", "\"" + bin + "/browse %1", ""},
      {"empty", "", ""},
      {"overlong", bin + "/" + std::string(300, 'b') + " \"%1\"", ""},
  };
  // The lookup takes two steps: .htm names the class htmlfile, and the open command is read below
  // that class. The loop therefore only has to rewrite the command.
  setClassValue(".htm", "htmlfile");
  for (auto &c : cases) {
    setClassValue("htmlfile\\shell\\open\\command", c.command);
    EXPECT_STREQ(getDefaultBrowser(), c.expected.c_str()) << c.name;
  }
  // The class now named has no open command, so the browser is empty although the command below
  // htmlfile still exists.
  setClassValue(".htm", "nothing");
  EXPECT_STREQ(getDefaultBrowser(), "");
}

// Waits for a file a child program writes, for at most a minute.
std::string waitForFile(const fs::path &path) {
  for (int i = 0; i < 600 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(0));
  // If the wait ran out, the stream does not open, getline stores nothing and the caller compares
  // against an empty string.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST_F(GuiUtil, ShellOpenCreatesAMissingFolderAndOpensIt) {
  const fs::path out = home.path() / "opened.txt";
  // The script writes to a .part file and then renames it, so the waiting test cannot see the file
  // before its line is complete. The mv has a full path because PATH holds only the test's bin
  // folder.
  makeProgram(home.path() / "bin" / "folder-opener", "printf '%s\\n' \"$1\" > '" + out.string() + ".part' && /bin/mv '" +
                                                         out.string() + ".part' '" + out.string() + "'");
  setClassValue("Folder\\shell\\open\\command", "folder-opener \"%1\"");
  const fs::path folder = home.path() / "Received Files";
  shellOpen(folder.c_str());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(waitForFile(out), folder.string());
  EXPECT_TRUE(ensureFolderExists((home.path() / "a" / "b" / "c").c_str()));
  EXPECT_TRUE(fs::is_directory(home.path() / "a" / "b" / "c"));
  std::ofstream(home.path() / "file") << "x";
  // A regular file stands where a parent folder would be needed, so the folder cannot be made and
  // the call has to report it.
  EXPECT_FALSE(ensureFolderExists((home.path() / "file" / "below").c_str()));
}

TEST_F(GuiUtil, AMissingHelpPageIsToldWithItsPath) {
  std::vector<std::pair<std::string, std::string>> boxes;
  // The hook records each box and answers OK itself, so the test runs on without a user.
  win32::setMessageBoxHook([&](const std::string &caption, const std::string &text, UINT) {
    boxes.push_back({caption, text});
    return IDOK;
  });
  showHelpTopic("#ShutdownWindowsFirewall");
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  const std::string page = std::string(static_cast<const char *>(folder)) + "/help.htm#ShutdownWindowsFirewall";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Error finding help file");
  EXPECT_EQ(boxes[0].second, "Sorry, Windows was unable to find the help file: " + page);
  boxes.clear();
  // The shell reports success with a value above 32, so 32 or less means the file was not opened.
  EXPECT_LE(shellOpenWithErrorBox((home.path() / "nowhere.txt").c_str()), 32);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Error");
  EXPECT_FALSE(boxes[0].second.empty());
}

TEST_F(GuiUtil, WritableFoldersOnlyAndTheProbeLeavesNothing) {
  const fs::path folder = home.path() / "share";
  fs::create_directories(folder);
  // a stale probe name that is a link elsewhere is neither followed nor touched
  const fs::path target = home.path() / "target";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, folder / ".DUMMY.NEB");
  EXPECT_TRUE(isFolderWritable(folder.c_str()));
  EXPECT_TRUE(folderAcceptable(folder.c_str()));
  // Exactly one entry, the link made above, is left in the folder after two probes.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // The target already exists, so the helper returns at once and serves only to read its first
  // line.
  EXPECT_EQ(waitForFile(target), "keep");
  EXPECT_FALSE(isFolderWritable("/proc")); // no file can be made there, not even by root
  EXPECT_FALSE(folderAcceptable("/proc"));
  EXPECT_FALSE(folderAcceptable("//server/share"));
  EXPECT_FALSE(folderAcceptable(""));
  EXPECT_FALSE(isFolderWritable((home.path() / "missing").c_str()));
  EXPECT_FALSE(isFolderWritable(target.c_str()));
}

TEST_F(GuiUtil, FolderBrowserKeepsOkDisabledWhereNothingCanBeWritten) {
  const fs::path writable = home.path() / "share";
  fs::create_directories(writable);
  // Both variables start with the opposite of what the first dialog should give: okEnabled is true
  // and the result holds old text. A step that never ran, or a cancel that left the result alone,
  // would be noticed.
  bool okEnabled = true;
  CString result = "stale";
  {
    ModalScript script({[&](HWND dialog) { okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; },
                        [&](HWND dialog) { pressButton(dialog, IDCANCEL); }});
    EXPECT_FALSE(browseForFolder(nullptr, "Choose", "/proc", result));
    EXPECT_TRUE(script.finished());
  }
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(result.IsEmpty());
  {
    // okEnabled is still false from the first dialog, so only a real reading of the enabled button
    // can make it true. The reading comes before the press that closes the dialog.
    ModalScript script({[&](HWND dialog) { okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; },
                        [&](HWND dialog) { pressButton(dialog, IDOK); }});
    EXPECT_TRUE(browseForFolder(nullptr, "Choose", writable.c_str(), result));
  }
  EXPECT_TRUE(okEnabled);
  EXPECT_STREQ(result, writable.c_str());
}

TEST_F(GuiUtil, CopyMenuCopiesSubmenusToo) {
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 21, "&Inner");
  AppendMenu(sub, MF_STRING | MF_GRAYED, 22, "Gray");
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING | MF_CHECKED, 11, "&First");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More");
  EXPECT_EQ(copyMenu(nullptr), nullptr);
  HMENU copy = copyMenu(menu);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(GetMenuItemCount(copy), 3);
  char text[64];
  GetMenuString(copy, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, "&First");
  EXPECT_EQ(GetMenuItemID(copy, 0), 11u);
  EXPECT_NE(GetMenuState(copy, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_NE(GetMenuState(copy, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  HMENU copiedSub = GetSubMenu(copy, 2);
  ASSERT_NE(copiedSub, nullptr);
  // The copy needs a submenu handle of its own. DestroyMenu also destroys submenus, so with a
  // shared handle destroying the copy would take the original's submenu with it.
  EXPECT_NE(copiedSub, sub);
  ASSERT_EQ(GetMenuItemCount(copiedSub), 2);
  GetMenuString(copiedSub, 0, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Inner");
  EXPECT_EQ(GetMenuItemID(copiedSub, 1), 22u);
  EXPECT_NE(GetMenuState(copiedSub, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
  DestroyMenu(copy);
  DestroyMenu(menu);
}

TEST_F(GuiUtil, LogFolderIsMadeBelowTheApplicationData) {
  const CString folder = getLogFolder();
  EXPECT_TRUE(folder.Right(10) == "/Log Files");
  EXPECT_TRUE(fs::is_directory(folder.GetString()));
  // A position of 0 means that the path begins with the private home folder.
  EXPECT_EQ(fs::path(folder.GetString()).string().rfind(home.path().string(), 0), 0u);
}

} // namespace
