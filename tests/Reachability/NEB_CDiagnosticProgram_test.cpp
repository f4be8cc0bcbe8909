// The program marvane-diagnostic run as the clients run it, in a device's hives: the
// command-line mode writes the support file, posts "WM_NEB_DIAGINFOSUCCESS" to the client's
// window (a window of this test, through the user's window session) and ends with 0;
// without "-getinfo" there is no display for its dialog, and it says so and ends with 1.
#include "DeviceHome.h"
#include "ui_host.h"
#include "win32_ui.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string errorText;
};

using Clock = std::chrono::steady_clock;
const std::chrono::seconds kLimit(20);

// Serves this thread's window queue for a moment.
void serveQueue() {
  uihost::pump();
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
}

// Runs the program with the arguments (already split, as the system hands them over); this
// thread's window queue is served meanwhile, as a client's would be.
Outcome run(const std::vector<std::string> &arguments, const std::filesystem::path &folder) {
  std::string errorFile = (folder / "stderr.txt").string();
  std::vector<std::string> all = {MARVANE_DIAGNOSTIC_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome outcome;
  int status = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    auto until = Clock::now() + kLimit;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < until)
      serveQueue();
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    } else if (ended == child && WIFEXITED(status)) {
      outcome.exitCode = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream file(errorFile);
  std::stringstream text;
  text << file.rdbuf();
  outcome.errorText = text.str();
  return outcome;
}

class DiagnosticProgram : public ::testing::Test {
protected:
  DiagnosticProgram() { m_home.unset("DISPLAY"); }
  testsupport::DeviceHome m_home;
};

std::atomic<int> g_results{0};
std::atomic<WPARAM> g_written{99};

LRESULT clientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == RegisterWindowMessageA("WM_NEB_DIAGINFOSUCCESS")) {
    g_written = wp;
    ++g_results;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A client's window in this user's window session, which the program joins too.
class DiagnosticProgramToClient : public DiagnosticProgram {
protected:
  void SetUp() override {
    m_home.unset("MARVANE_WINDOW_SESSION");
    m_home.unset("XDG_RUNTIME_DIR");
    m_home.unset("DBUS_SESSION_BUS_ADDRESS");
    // a window session listens for the login manager: never the machine's own bus
    m_home.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (m_home.path() / "no-bus").string());
    m_home.set("QT_QPA_PLATFORM", "offscreen");
    uihost::start(240, 320);
    ASSERT_TRUE(win32ui::joinSession());
    // the client takes the report from the program's process
    ChangeWindowMessageFilter(RegisterWindowMessageA("WM_NEB_DIAGINFOSUCCESS"), MSGFLT_ADD);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = clientProc;
    windowClass.lpszClassName = "ReachabilityClient";
    RegisterClassA(&windowClass);
    m_client = CreateWindowExA(0, "ReachabilityClient", "Client", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, m_client);
    g_results = 0;
    g_written = 99;
  }
  void TearDown() override {
    DestroyWindow(m_client);
    UnregisterClassA("ReachabilityClient", nullptr);
  }
  // The handle as the clients write it on the command line.
  std::string handleText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(reinterpret_cast<uintptr_t>(m_client)));
    return text;
  }
  bool resultCame() {
    auto until = Clock::now() + kLimit;
    while (g_results == 0 && Clock::now() < until)
      serveQueue();
    return g_results == 1;
  }

  HWND m_client = nullptr;
};

TEST_F(DiagnosticProgramToClient, ClientHearsTheFileWasWritten) {
  std::filesystem::create_directories(m_home.path() / "My Files");
  std::string path = (m_home.path() / "My Files" / "support file.txt").string();
  Outcome outcome = run({"-getinfo", path, "-reportwnd", handleText()}, m_home.path());
  EXPECT_EQ(0, outcome.exitCode) << outcome.errorText;
  ASSERT_TRUE(resultCame());
  EXPECT_EQ(WPARAM(1), g_written.load());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(DiagnosticProgramToClient, ClientHearsTheFileCouldNotBeWritten) {
  std::string path = (m_home.path() / "missing" / "support.txt").string();
  EXPECT_EQ(0, run({"-getinfo", path, "-reportwnd", handleText()}, m_home.path()).exitCode);
  ASSERT_TRUE(resultCame());
  EXPECT_EQ(WPARAM(0), g_written.load());
}

TEST_F(DiagnosticProgram, GetInfoWritesTheSupportFileInAnyLetterCase) {
  std::filesystem::create_directories(m_home.path() / "My Files");
  for (const char *option : {"-getinfo", "-GETINFO"}) {
    SCOPED_TRACE(option);
    std::string path = (m_home.path() / "My Files" / (std::string(option) + " support.txt")).string();
    // The handle names no window: nothing is posted, the file is written all the same.
    Outcome outcome = run({option, path, "-reportwnd", "0012AB3C"}, m_home.path());
    EXPECT_EQ(0, outcome.exitCode) << outcome.errorText;
    std::ifstream file(path, std::ios::binary);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ("**System Settings**\r", first);
  }
}

TEST_F(DiagnosticProgram, MissingFolderStillEndsNormally) {
  std::string path = (m_home.path() / "missing" / "support.txt").string();
  EXPECT_EQ(0, run({"-getinfo", path}, m_home.path()).exitCode);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiagnosticProgram, WithoutGetInfoItNeedsADisplay) {
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, std::vector<std::string>{"-getinfo"}}) {
    SCOPED_TRACE(arguments.size());
    Outcome outcome = run(arguments, m_home.path());
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.errorText.find("needs a display")) << outcome.errorText;
  }
  EXPECT_FALSE(std::filesystem::exists(m_home.path() / "-getinfo"));
}

} // namespace
