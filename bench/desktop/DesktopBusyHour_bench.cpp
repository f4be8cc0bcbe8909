// The product program through a busy hour: a peer (a device host in a network namespace of its
// own) sends MARVANE_BENCH_NOTES sticky notes (default 1,000) and invites to MARVANE_BENCH_CHATS
// chats (default 100, a few lines each way); the user closes every note's pager, accepts every
// chat and closes its window, as a user would, through the display. Prints the program's resident
// memory after start, after the hour and after MARVANE_BENCH_IDLE seconds of idling (default 60),
// each as a share of the first beside its goal. With MARVANE_BENCH_HEAPTRACK=<file> heaptrack
// records the program's heap from after start to the end. Needs root, Xvfb and xdotool; never
// run by the tests.
#include "DesktopSession.h"
#include "OutsideBench.h"
#include "ServiceDevices.h"
#include "SessionBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;
using benchsupport::residentKb;
using benchsupport::setting;

const int kNotes = setting("MARVANE_BENCH_NOTES", 1000);
const int kChats = setting("MARVANE_BENCH_CHATS", 100);
const int kIdleSeconds = setting("MARVANE_BENCH_IDLE", 60);
const int kLinesPerChat = 5;
const auto kWindowLimit = std::chrono::seconds(60);

class DesktopBusyHour : public testsupport::ServiceDevices {
protected:
  DesktopBusyHour() : ServiceDevices(2) { m_secure = true; }

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    const std::string why = m_session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override { m_session.stop(); }

  const VirtualDisplay &display() const { return m_session.display(); }

  // The visible windows that `before` does not hold; waits until at least one came.
  unsigned long newWindow(const std::vector<unsigned long> &before) const {
    unsigned long found = 0;
    VirtualDisplay::waitUntil(
        [&] {
          for (unsigned long window : display().windowsNamed(".*"))
            if (!std::binary_search(before.begin(), before.end(), window))
              found = window;
          return found != 0;
        },
        kWindowLimit);
    return found;
  }

  // A pager slides into its place: its place once it stands still; false when it went away.
  bool settledPlace(unsigned long pager, int &x, int &y, int &width, int &height) const {
    int lastX = -1, lastY = -1;
    const bool still = VirtualDisplay::waitUntil(
        [&] {
          if (!display().position(pager, x, y))
            return true;
          const bool same = x == lastX && y == lastY;
          lastX = x;
          lastY = y;
          return same;
        },
        kWindowLimit);
    return still && display().size(pager, width, height);
  }

  bool gone(unsigned long window) const {
    return VirtualDisplay::waitUntil(
        [&] {
          const std::vector<unsigned long> shown = display().windowsNamed(".*");
          return std::find(shown.begin(), shown.end(), window) == shown.end();
        },
        kWindowLimit);
  }

  // A click on a pager's button row: `fromRight` pixels left of its right edge, at the middle of
  // the buttons (they stand 13 pixels above the pager's bottom edge, the frame included).
  bool clickButton(unsigned long pager, int fromRight) const {
    int x = 0, y = 0, width = 0, height = 0;
    if (!settledPlace(pager, x, y, width, height))
      return false;
    return display().xdotool("mousemove " + std::to_string(x + width - fromRight) + " " +
                             std::to_string(y + height - kButtonsAboveBottom) + " click 1");
  }

  static constexpr int kButtonsAboveBottom = 16;
  static constexpr int kMessageBoxAboveBottom = 27;
  DesktopSession m_session;
};

TEST_F(DesktopBusyHour, MemoryAfterNotesAndChatsComesBackToTheFigureAfterStart) {
  testsupport::SessionBus bus(m_session.home().str(), m_bridge.device(0));
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}, m_bridge.device(0)));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0)));
  ASSERT_NE(0u, m_session.firstRun("Anna Lind", "anna@example.org"));
  DeviceHost &bo = device(1, "Bo", {"ims create", "chs create"});
  {
    std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
    ASSERT_NE(nullptr, tool);
    ASSERT_TRUE(tool->until([&] { return tool->command("members", "members ").find(" Bo") != std::string::npos; },
                            std::chrono::seconds(120)))
        << program.errors();
    tool->killNow();
  }
  const std::string anna = huidOf(bo, "Anna Lind");
  ASSERT_FALSE(anna.empty()) << bo.transcript();
  const pid_t pid = program.pid();

  // After start: the main window with its peer, settled.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long started = residentKb(pid);
  benchsupport::ToolRecording heap = benchsupport::recordHeap(pid);
  const auto busyBegins = std::chrono::steady_clock::now();

  std::vector<unsigned long> shown = display().windowsNamed(".*");
  for (int note = 1; note <= kNotes; ++note) {
    ASSERT_EQ("ims sendInstantMsg 0x00000000",
              bo.command("ims sendInstantMsg " + anna + " - - Note " + std::to_string(note) +
                             ": the minutes of the meeting are on http://intranet.example.org/minutes",
                         "ims sendInstantMsg"));
    const unsigned long pager = newWindow(shown);
    ASSERT_NE(0u, pager) << "note " << note << " brought no pager\n" << program.errors();
    if (note == 1)
      m_session.screenshot("busy-hour-note-pager");
    // Close is the last of Reply, Chat and Close.
    ASSERT_TRUE(clickButton(pager, 40)) << "note " << note;
    ASSERT_TRUE(gone(pager)) << "note " << note << ": its pager did not close\n" << program.errors();
  }
  const double notesSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - busyBegins).count();
  const long afterNotes = residentKb(pid);
  std::printf("resident memory after start (main window, one peer): %.1f MB\n", started / 1024.0);
  std::printf("after %d sticky notes (%.0f s): %.1f MB = %.0f %%\n", kNotes, notesSeconds, afterNotes / 1024.0,
              100.0 * afterNotes / started);
  std::fflush(stdout);

  for (int chat = 1; chat <= kChats; ++chat) {
    const std::vector<std::string> created =
        DeviceHost::split(bo.command("chs createNewSession " + anna + " Plans for week " + std::to_string(chat),
                                     "chs createNewSession"),
                          ' ');
    ASSERT_EQ(4u, created.size());
    ASSERT_EQ("0x00000000", created[2]) << bo.errors();
    const std::string session = created[3];
    const size_t from = bo.lineCount();
    const unsigned long invitation = newWindow(shown);
    ASSERT_NE(0u, invitation) << "chat " << chat << " brought no invitation\n" << program.errors();
    if (chat == 1)
      m_session.screenshot("busy-hour-chat-invitation");
    const std::vector<unsigned long> beforeAccept = display().windowsNamed(".*");
    // Accept is the first of Accept and Decline.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(settledPlace(invitation, x, y, width, height));
    ASSERT_TRUE(clickButton(invitation, width - 40)) << "chat " << chat;
    ASSERT_TRUE(gone(invitation)) << "chat " << chat << ": the invitation did not close\n" << program.errors();
    ASSERT_NE("", lineStarting(bo, "chs event status " + session + " " + anna + " 2", from))
        << "chat " << chat << ": not accepted\n" << bo.transcript();
    std::vector<unsigned long> afterAccept = display().windowsNamed(".*");
    unsigned long window = 0;
    for (unsigned long candidate : afterAccept)
      if (!std::binary_search(beforeAccept.begin(), beforeAccept.end(), candidate))
        window = candidate;
    if (window == 0)
      window = newWindow(beforeAccept);
    ASSERT_NE(0u, window) << "chat " << chat << ": no chat window\n" << program.errors();
    for (int line = 1; line <= kLinesPerChat; ++line)
      ASSERT_EQ("chs sendMessage 0x00000000",
                bo.command("chs sendMessage " + session + " Line " + std::to_string(line) + " of chat " +
                               std::to_string(chat),
                           "chs sendMessage"));
    if (chat == 1) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      m_session.screenshot("busy-hour-chat-window");
    }
    // The user clicks into the message box at the window's foot, answers, then closes the window:
    // File, Close.
    ASSERT_TRUE(settledPlace(window, x, y, width, height));
    ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(x + width / 3) + " " +
                                  std::to_string(y + height - kMessageBoxAboveBottom) + " click 1"));
    ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return display().focused() == window; }, kWindowLimit))
        << "chat " << chat << ": the chat window did not take the focus";
    for (int line = 1; line <= kLinesPerChat; ++line) {
      const size_t before = bo.lineCount();
      ASSERT_TRUE(display().type("Answer " + std::to_string(line)));
      ASSERT_TRUE(display().key("Return"));
      ASSERT_NE("", lineStarting(bo, "chs event message " + session + " " + anna + " ", before))
          << "chat " << chat << ": the answer did not arrive\n" << bo.transcript();
    }
    ASSERT_TRUE(display().key("alt"));
    ASSERT_TRUE(display().key("f c"));
    ASSERT_TRUE(gone(window)) << "chat " << chat << ": the chat window did not close\n" << program.errors();
    ASSERT_EQ("chs exitSession 0x00000000", bo.command("chs exitSession " + session, "chs exitSession"));
    shown = display().windowsNamed(".*");
  }
  const double busySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - busyBegins).count();
  const long afterBusy = residentKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const long afterIdle = residentKb(pid);

  benchsupport::printShare("after " + std::to_string(kNotes) + " sticky notes (" + std::to_string(int(notesSeconds)) +
                               " s) and " + std::to_string(kChats) + " chats of " + std::to_string(kLinesPerChat) +
                               " lines each way (" + std::to_string(int(busySeconds)) + " s in all)",
                           afterBusy, started);
  benchsupport::printShare("after " + std::to_string(kIdleSeconds) + " s idle", afterIdle, started);
  program.stop();
  heap.waitForEnd();
}

} // namespace
