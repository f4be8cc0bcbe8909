// The client's registered messages between programs of one window session: another program
// gets the same number for each of the 90 names, and of the client's messages it may send the
// frame only a second copy's activation; anything else it sends is refused.
#include "CEFrameTest.h"

#include "win32_string.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>

extern char **environ;

namespace {

// The other program: this test program again, running only the child case, which writes one
// line per name ("WM_APP_IDLE 49152") and what sending two messages to the frame did.
TEST(CEMessagesChild, ReportsItsNumbersAndSends) {
  const char *report = std::getenv("CE_MESSAGES_REPORT");
  if (report == nullptr) GTEST_SKIP() << "run by CEMessagesBetweenPrograms only";
  uihost::start(240, 320);
  ASSERT_TRUE(win32ui::joinSession());
  RegisterAppMessages();
  std::ofstream out(report);
  for (const CEAppMessage &message : g_ceAppMessages)
    out << win32::toUtf8(message.name) << " " << *message.number << "\n";
  HWND frame = FindWindow(TEXT("WCE_Quillfen_MainWnd"), nullptr);
  out << "frame " << (frame != nullptr ? "found" : "missing") << "\n";
  SetLastError(0);
  SendMessage(frame, WM_MMS_EVENT, 0x1234, 0);
  out << "sent-WM_MMS_EVENT error " << GetLastError() << "\n";
  SetLastError(0);
  SendMessage(frame, WM_APP_REMOTEACTIVATE, 0, 0);
  out << "sent-WM_APP_REMOTEACTIVATE error " << GetLastError() << "\n";
}

class CEMessagesBetweenPrograms : public cetest::CEFrameTest {
protected:
  void SetUp() override {
    home.unset("MARVANE_WINDOW_SESSION");
    home.unset("XDG_RUNTIME_DIR");
    home.unset("DBUS_SESSION_BUS_ADDRESS");
    home.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
    CEFrameTest::SetUp();
    ASSERT_TRUE(win32ui::joinSession());
    RegisterAppMessages();
  }
  // Runs the child case and serves this thread's windows until it ends; its exit status.
  int runChild(const std::string &report) {
    home.set("CE_MESSAGES_REPORT", report);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=CEMessagesChild.ReportsItsNumbersAndSends";
    char *argv[] = {const_cast<char *>(self.c_str()), const_cast<char *>(filter.c_str()), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      uihost::pump();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(CEMessagesBetweenPrograms, NumbersAgreeAndOnlyActivationComesThrough) {
  ASSERT_NE(nullptr, createFrame());
  ShowWindow(m_hwnd, SW_HIDE);
  SetFocus(nullptr);
  cefake::clearLog();
  const std::string report = (home.path() / "report.txt").string();
  ASSERT_EQ(0, runChild(report));
  std::ifstream in(report);
  std::map<std::string, std::string> lines;
  std::string name, rest;
  while (in >> name && std::getline(in, rest)) lines[name] = rest.substr(1);
  for (const CEAppMessage &message : g_ceAppMessages)
    EXPECT_EQ(std::to_string(*message.number), lines[win32::toUtf8(message.name)]) << win32::toUtf8(message.name);
  EXPECT_EQ("found", lines["frame"]);
  EXPECT_EQ("error " + std::to_string(ERROR_ACCESS_DENIED), lines["sent-WM_MMS_EVENT"]);
  EXPECT_EQ("error 0", lines["sent-WM_APP_REMOTEACTIVATE"]);
  // the record address from another process reached nobody; the activation showed the frame
  EXPECT_TRUE(cefake::log().empty());
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
}

} // namespace
