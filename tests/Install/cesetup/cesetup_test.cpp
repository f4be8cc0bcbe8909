// The set-up library as the handheld installer calls it, loaded by path over a test device: a
// stand-in client shows a window of the client's class in the device's window session and
// records its starts; the boxes are answered by the hook.
#include "DeviceHome.h"
#include "SetupDevice.h"
#include "TempDir.h"
#include "cesetup.h"

#include "aygshell.h"
#include "ui_host.h"
#include "win32_string.h"
#include "win32_system.h"
#include "win32_ui.h"
#include "wince.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

using namespace setuptest;

namespace {

const std::string kClientRunning = "Please shut down currently running Marvane application before proceeding with "
                                   "the installation. After shutting down Marvane, click Retry to continue with the "
                                   "installation or click Cancel to abort the installation.";
const std::string kAnotherProduct =
    "Another Marvane Product already exists. Please uninstall the existing product first.";
const std::string kStartNow = "Marvane was successfully installed. Would you like to start the application now?";

constexpr UINT kIconMask = 0xF0u;

struct Box {
  std::string caption, text;
  UINT type;
};

class SetupLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    m_home.unset("MARVANE_WINDOW_SESSION");
    m_home.set("QT_QPA_PLATFORM", "offscreen");
    m_home.unset("DISPLAY");
    static const bool started = [] {
      uihost::start(240, 320);
      return true;
    }();
    (void)started;
    ASSERT_TRUE(win32ui::joinSession());
    m_library = dlopen(CESETUP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    installInit = reinterpret_cast<decltype(&Install_Init)>(dlsym(m_library, "Install_Init"));
    installExit = reinterpret_cast<decltype(&Install_Exit)>(dlsym(m_library, "Install_Exit"));
    uninstallInit = reinterpret_cast<decltype(&Uninstall_Init)>(dlsym(m_library, "Uninstall_Init"));
    uninstallExit = reinterpret_cast<decltype(&Uninstall_Exit)>(dlsym(m_library, "Uninstall_Exit"));
    ASSERT_TRUE(installInit && installExit && uninstallInit && uninstallExit);
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      m_boxes.push_back(Box{caption, text, type});
      return m_answer ? m_answer(m_boxes.back()) : IDCANCEL;
    });
  }
  void TearDown() override {
    win32::setMessageBoxHook(nullptr);
    for (pid_t client : processesOfHome(m_home.str())) endClient(client);
    if (m_library) dlclose(m_library);
  }

  // The stand-in client, started as a user would start the client.
  pid_t startClient() {
    char *argv[] = {const_cast<char *>(CLIENT_STANDIN), nullptr};
    pid_t child = -1;
    EXPECT_EQ(0, posix_spawn(&child, CLIENT_STANDIN, nullptr, nullptr, argv, environ));
    return child;
  }
  static void endClient(pid_t client) {
    ::kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
  }
  static bool clientWindow() { return FindWindowW(wide(u"WCE_Quillfen_MainWnd"), nullptr) != nullptr; }
  // The starts the stand-in recorded: "<process> <home>" a line.
  std::vector<std::string> clientStarts() const {
    std::ifstream in(m_home.path() / "client-starts");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // An install folder, with a blank in its name, whose client is the stand-in.
  std::u16string installFolder() {
    const std::filesystem::path folder = m_install.path() / "Program Files";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(CLIENT_STANDIN, folder / "MarvaneCE");
    return win32::toUtf16(folder.string());
  }
  static LPCWSTR w(const std::u16string &text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_install;
  void *m_library = nullptr;
  decltype(&Install_Init) installInit = nullptr;
  decltype(&Install_Exit) installExit = nullptr;
  decltype(&Uninstall_Init) uninstallInit = nullptr;
  decltype(&Uninstall_Exit) uninstallExit = nullptr;
  std::function<int(const Box &)> m_answer;
  std::vector<Box> m_boxes;
};

// While the client runs: the box with Retry and Cancel; Cancel cancels, Retry once the client has
// closed goes on.
TEST_F(SetupLibrary, TheRunningClientIsToldCancelCancelsAndRetryOnceItClosedGoesOn) {
  const pid_t client = startClient();
  ASSERT_TRUE(waitUntil(clientWindow)) << "the stand-in's window never came";
  const std::u16string folder = u"/opt/marvane";
  EXPECT_EQ(codeINSTALL_INIT_CANCEL, installInit(nullptr, TRUE, FALSE, w(folder)));
  ASSERT_EQ(1u, m_boxes.size());
  EXPECT_EQ("Installation Error", m_boxes[0].caption);
  EXPECT_EQ(kClientRunning, m_boxes[0].text);
  EXPECT_EQ(UINT(MB_RETRYCANCEL), m_boxes[0].type & MB_TYPEMASK);

  // Retry while it still runs asks again; the user closes the client and retries
  int asked = 0;
  m_answer = [&](const Box &) {
    if (++asked == 2) {
      endClient(client);
      EXPECT_TRUE(waitUntil([] { return !clientWindow(); })) << "the session kept the ended client's window";
    }
    return IDRETRY;
  };
  EXPECT_EQ(codeINSTALL_INIT_CONTINUE, installInit(nullptr, TRUE, FALSE, w(folder)));
  EXPECT_EQ(2, asked);
  EXPECT_EQ(3u, m_boxes.size());
}

// The device's record: another install folder's is another product (the stop box, cancel), the
// own one or none goes on, and a reinstallation over the product does not look at records.
TEST_F(SetupLibrary, RecordsOfEarlierInstallations) {
  const std::u16string folder = u"/opt/marvane", other = u"/usr/local/marvane";
  const struct {
    const char *name;
    BOOL previouslyInstalled;
    const char16_t *recordFolder; // null: no record
    DWORD installed;
    codeINSTALL_INIT result;
    bool box;
  } cases[] = {
      {"no record", FALSE, nullptr, 1, codeINSTALL_INIT_CONTINUE, false},
      {"another folder's record", FALSE, other.c_str(), 1, codeINSTALL_INIT_CANCEL, true},
      {"the own record", FALSE, folder.c_str(), 1, codeINSTALL_INIT_CONTINUE, false},
      {"a record that says not installed", FALSE, other.c_str(), 0, codeINSTALL_INIT_CONTINUE, false},
      {"reinstalling, another folder's record", TRUE, other.c_str(), 1, codeINSTALL_INIT_CONTINUE, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, wide(u"Software\\Apps\\Marvane Handheld"));
    m_boxes.clear();
    if (c.recordFolder != nullptr) writeRecord(c.recordFolder, c.installed);
    EXPECT_EQ(c.result, installInit(nullptr, TRUE, c.previouslyInstalled, w(folder)));
    ASSERT_EQ(c.box ? 1u : 0u, m_boxes.size());
    if (c.box) {
      EXPECT_EQ("Installation Error", m_boxes[0].caption);
      EXPECT_EQ(kAnotherProduct, m_boxes[0].text);
      EXPECT_EQ(UINT(MB_ICONSTOP), m_boxes[0].type & kIconMask);
    }
  }
}

// After installing: No starts nothing, Yes starts the client once (strings 12 and 13 name the
// same program) in the device's home, a missing install folder starts nothing; always done.
TEST_F(SetupLibrary, AfterInstallingTheQuestionStartsTheClientOnceOnYes) {
  const std::u16string folder = installFolder();
  const struct {
    const char *name;
    int answer;
    std::u16string folder;
    size_t starts;
  } cases[] = {
      {"No", IDNO, folder, 0},
      {"Yes, the folder is missing", IDYES, folder + u"/gone", 0},
      {"Yes", IDYES, folder, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.clear();
    m_answer = [&](const Box &) { return c.answer; };
    EXPECT_EQ(codeINSTALL_EXIT_DONE, installExit(nullptr, w(c.folder), 0, 0, 0, 0, 0));
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Install", m_boxes[0].caption);
    EXPECT_EQ(kStartNow, m_boxes[0].text);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), m_boxes[0].type & (MB_TYPEMASK | kIconMask));
    // every start has been made when the call returns; the new process shows its environment a
    // moment after the spawn has returned (the kernel wakes the parent before it sets it up)
    if (c.starts > 0) waitUntil([&] { return processesOfHome(m_home.str()).size() >= c.starts; });
    EXPECT_EQ(c.starts, processesOfHome(m_home.str()).size());
  }
  ASSERT_TRUE(waitUntil([&] { return !clientStarts().empty(); })) << "the client never started";
  ASSERT_TRUE(waitUntil(clientWindow));
  const std::vector<std::string> starts = clientStarts();
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ(m_home.str(), starts[0].substr(starts[0].find(' ') + 1)); // the client sees the device's home
}

// Removal: the start-up shortcut (the autostart entry) and the maker's tree go; what is missing
// already is ignored.
TEST_F(SetupLibrary, RemovalTakesTheShortcutAndTheMakersTreeAndIgnoresWhatIsMissing) {
  const std::u16string shortcut = u"\\Windows\\Startup\\zov.lnk";
  std::u16string target = u"/opt/marvane/marvane-handheld";
  ASSERT_TRUE(SHCreateShortcut(const_cast<LPWSTR>(w(shortcut)), const_cast<LPWSTR>(w(target))));
  const std::string entry = wince::autostartEntryFor(shortcut);
  ASSERT_TRUE(std::filesystem::exists(entry));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                           wide(u"Software\\Marvane Networks\\Marvane Diagnostic\\Named-IP-Addresses"),
                                           0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  writeRecord(u"/opt/marvane", 1); // the installer's own record is not the library's to remove
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "removing" : "removing again");
    EXPECT_EQ(codeUNINSTALL_INIT_CONTINUE, uninstallInit(nullptr, w(u"/opt/marvane")));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(codeUNINSTALL_EXIT_DONE, uninstallExit(nullptr));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Marvane Networks"));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Marvane Handheld"));
  }
  EXPECT_TRUE(m_boxes.empty());
}

} // namespace
