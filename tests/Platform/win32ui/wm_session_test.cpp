// Window messages between processes: this test process and copies of a peer program share
// one window session under a test MARVANE_HOME, offscreen, without XDG_RUNTIME_DIR or a
// session bus.
#include "DeviceHome.h"
#include "PrivateBus.h"
#include "ui_host.h"
#include "win32_ctl.h"
#include "win32_error.h"
#include "win32_ui.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of environ to the program. The constructor of Peer hands it to
// posix_spawn, so a peer starts with this process's environment as it stands at that moment.
extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;
// Each call of line(), wait() and pumpUntil() counts its own 20 seconds, so a test with several
// waits can take several times as long before it fails.
constexpr auto kLimit = std::chrono::seconds(20);

// One run of the peer program; its first line of output is kept.
class Peer {
public:
  // Starts the peer with its standard output on a pipe and its standard error in errFile. A failed
  // spawn leaves m_pid at -1 and the pipe without a writer: line() then returns an empty text at
  // once, and parseReady turns that into a null handle.
  explicit Peer(const std::vector<std::string> &args, const std::string &errFile) {
    int out[2];
    // Both ends close on exec, so no peer inherits them by accident. The copy that adddup2 makes
    // at descriptor 1 loses the flag and stays open in the peer.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> all{WM_SESSION_PEER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of "all", which must neither change nor go away before
    // posix_spawn returns.
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Appending lets several peers of one test share the file without overwriting each other's
    // output.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end still open, the pipe would never report its end after the
    // peer has gone, and line() would run to its limit.
    close(out[1]);
    m_out = out[0];
  }
  // Kills a peer that is still running and reaps it, so no test leaves a process or a zombie
  // behind. After wait() or killNow() has reaped it, m_pid is -1 and nothing is signalled.
  ~Peer() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  pid_t pid() const { return m_pid; }
  // The first line, read while this thread's queue is served.
  std::string line() {
    std::string text;
    auto until = Clock::now() + kLimit;
    while (Clock::now() < until) {
      // The peer may be waiting for an answer from a window of this thread; without serving the
      // queue here, both sides would wait.
      uihost::pump();
      pollfd p{m_out, POLLIN, 0};
      // The wait for output is cut into pieces of 50 ms so that the queue gets its turn between
      // them.
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      // Reading one byte at a time leaves the following lines in the pipe for the next call. The
      // end of the output finishes a line just as a newline does, and so gives an empty text when
      // nothing came before it.
      if (read(m_out, &c, 1) != 1 || c == '\n') return text;
      text += c;
    }
    return text;
  }
  // The exit code, the queue served meanwhile; -1 when it did not end in time.
  int wait() {
    auto until = Clock::now() + kLimit;
    while (Clock::now() < until) {
      uihost::pump();
      int status = 0;
      // WNOHANG returns at once while the peer runs, which keeps this loop serving messages.
      pid_t r = waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        // The process is reaped and its number may be used again, so the destructor must not
        // signal it.
        m_pid = -1;
        // A peer ended by a signal also gives -1, the same as one that ran out of time.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // Sleeps up to 20 ms, less when a message arrives. The peer's end does not wake it and is
      // noticed on the next pass.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return -1;
  }
  // Blocks until the peer is reaped, so the process is certainly gone on return. Call it only
  // while the peer runs.
  void killNow() {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  // -1 stands for nothing to kill or reap: not started, or already reaped.
  pid_t m_pid = -1;
  int m_out = -1;
};

// The peer's "ready" line in parts. The numbers stand in the order of the names on its command
// line; a null hwnd means that the peer did not get ready.
struct Ready {
  HWND hwnd = nullptr;
  std::vector<UINT> numbers;
};
// For example "ready 0001000A 49200 49201" gives the handle 0x1000A and the numbers 49200 and
// 49201. A text with another first word, or an empty one, gives a null handle.
Ready parseReady(const std::string &line) {
  Ready r;
  std::istringstream in(line);
  std::string word, handle;
  in >> word >> handle;
  if (word != "ready") return r;
  r.hwnd = reinterpret_cast<HWND>(uintptr_t(std::stoul(handle, nullptr, 16)));
  UINT n;
  while (in >> n) r.numbers.push_back(n);
  return r;
}

// The counters outlive a single test, so SetUp sets them back to 0.
std::atomic<int> g_echoes{0};
std::atomic<int> g_replies{0};
std::atomic<WPARAM> g_replyParam{0};

// The window procedure of the local window, which plays copy number 0 beside the peers. An Echo
// answers twice its lParam, so a sender can tell a real answer from the 0 of a failed send.
LRESULT localProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Registering a name again gives the same number, so the lookup can be repeated for each
  // message.
  if (msg == RegisterWindowMessageA("Marvane.Test.Echo")) {
    ++g_echoes;
    return lp * 2;
  }
  if (msg == RegisterWindowMessageA("WM_QUILLFEN_CHECK")) return 0x10000; // this copy is number 0
  if (msg == RegisterWindowMessageA("WM_NEB_DIAGINFOSUCCESS")) {
    // Stored before the count goes up, so whoever sees the new count also finds the parameter.
    g_replyParam = wp;
    ++g_replies;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Gives each test a window of its own in the session, under the same title as the peer's. The
// peers are locals of the test bodies, so they are killed before TearDown destroys that window.
class WmSession : public ::testing::Test {
protected:
  void SetUp() override {
    // The environment is settled before uihost::start, joinSession and the first peer, since all
    // of them run under it.
    m_home.unset("MARVANE_WINDOW_SESSION");
    m_home.unset("XDG_RUNTIME_DIR");
    m_home.unset("DBUS_SESSION_BUS_ADDRESS");
    // the session's processes listen to the system bus: never the machine's in a test
    m_home.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (m_home.path() / "no-bus").string());
    m_home.set("QT_QPA_PLATFORM", "offscreen");
    uihost::start(640, 480);
    ASSERT_TRUE(win32ui::joinSession());
    WNDCLASSA wc{};
    wc.lpfnWndProc = localProc;
    wc.lpszClassName = "MarvaneLocalEngine";
    RegisterClassA(&wc);
    // what the peers send this process
    for (const char *name : {"Marvane.Test.Echo", "WM_NEB_DIAGINFOSUCCESS"})
      ChangeWindowMessageFilter(RegisterWindowMessageA(name), MSGFLT_ADD);
    // Made without WS_VISIBLE and under the peer's title, so that a search by title has two
    // windows to find.
    m_local = CreateWindowExA(0, "MarvaneLocalEngine", "Peer Title", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(m_local, nullptr);
    g_echoes = 0;
    g_replies = 0;
  }
  void TearDown() override {
    DestroyWindow(m_local);
    // A class can be unregistered only once its windows are gone, hence after DestroyWindow. The
    // next test registers it afresh.
    UnregisterClassA("MarvaneLocalEngine", nullptr);
  }
  std::string errFile() const { return (m_home.path() / "peer-stderr.txt").string(); }
  // Returns after the peer's first line, which it prints once its names are registered and its
  // window exists, so a test can send to ready.hwnd straight away. Tests must check that handle
  // for null first.
  std::unique_ptr<Peer> engine(int instance, std::vector<std::string> names, Ready &ready) {
    std::vector<std::string> args{"engine", std::to_string(instance)};
    args.insert(args.end(), names.begin(), names.end());
    auto peer = std::make_unique<Peer>(args, errFile());
    ready = parseReady(peer->line());
    return peer;
  }
  // Serves this thread's queue until the condition holds.
  template <typename F> bool pumpUntil(F done) {
    auto until = Clock::now() + kLimit;
    while (!done()) {
      if (Clock::now() > until) return false;
      uihost::pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }

  testsupport::DeviceHome m_home;
  HWND m_local = nullptr;
};

// The form the peer's "reply" mode takes, which refuses a text that is not eight digits long:
// 0x1000A becomes "0001000A".
std::string hex8(HWND h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", unsigned(reinterpret_cast<uintptr_t>(h)));
  return buf;
}

std::vector<HWND> allTopLevels() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}
} // namespace

// Alpha is registered here first and Beta in the peer first, so both orders are covered.
TEST_F(WmSession, RegisteredNamesHaveOneNumberWhoeverRegistersFirst) {
  UINT a = RegisterWindowMessageA("Marvane.Test.Alpha");
  Ready ready;
  auto peer = engine(0, {"Marvane.Test.Beta", "MARVANE.TEST.ALPHA", "Marvane.Test.OnlyThere"}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  ASSERT_EQ(ready.numbers.size(), 3u);
  EXPECT_EQ(ready.numbers[1], a) << "the name differs only in case";
  EXPECT_EQ(RegisterWindowMessageA("Marvane.Test.Beta"), ready.numbers[0]);
  EXPECT_NE(ready.numbers[0], a);
  // a number that only the other process registered still has its name here
  char name[64] = {};
  // Registered messages and clipboard formats share one table of names, so the clipboard call can
  // turn a message number back into its name.
  EXPECT_GT(GetClipboardFormatNameA(ready.numbers[2], name, sizeof name), 0);
  EXPECT_STREQ(name, "Marvane.Test.OnlyThere");
}

TEST_F(WmSession, TheOtherCopysHiddenWindowIsFoundListedAndAsked) {
  Ready ready;
  auto peer = engine(3, {}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  EXPECT_EQ(hex8(ready.hwnd).size(), 8u);
  EXPECT_EQ(FindWindowA("MarvanePeerEngine", nullptr), ready.hwnd);
  EXPECT_EQ(FindWindowA(nullptr, "Peer Title"), m_local) << "this process's windows come first";
  // The search starts after m_local, which leaves the peer's window as the next match.
  EXPECT_EQ(FindWindowExA(nullptr, m_local, nullptr, "Peer Title"), ready.hwnd);
  EXPECT_TRUE(IsWindow(ready.hwnd));
  EXPECT_FALSE(IsWindowVisible(ready.hwnd));
  char text[64] = {}, cls[64] = {};
  EXPECT_EQ(GetWindowTextA(ready.hwnd, text, sizeof text), 10);
  EXPECT_STREQ(text, "Peer Title");
  EXPECT_EQ(GetWindowTextLengthA(ready.hwnd), 10);
  EXPECT_GT(GetClassNameA(ready.hwnd, cls, sizeof cls), 0);
  EXPECT_STREQ(cls, "MarvanePeerEngine");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(ready.hwnd, &pid), 0u);
  EXPECT_EQ(pid_t(pid), peer->pid());

  // the instance search of a second copy: every window titled like the program answers
  // its copy's number with bit 16 set
  std::vector<HWND> tops = allTopLevels();
  EXPECT_NE(std::find(tops.begin(), tops.end(), m_local), tops.end());
  EXPECT_NE(std::find(tops.begin(), tops.end(), ready.hwnd), tops.end());
  UINT check = RegisterWindowMessageA("WM_QUILLFEN_CHECK");
  std::vector<LRESULT> numbers;
  for (HWND h : tops) {
    char title[64] = {};
    GetWindowTextA(h, title, sizeof title);
    if (std::string(title) == "Peer Title") numbers.push_back(SendMessageA(h, check, 0, 0));
  }
  // Copy 0 answers 0 | 0x10000 and copy 3 answers 3 | 0x10000. The order also checks that this
  // process's windows are listed first.
  EXPECT_EQ(numbers, (std::vector<LRESULT>{0x10000, 0x10003}));
}

TEST_F(WmSession, SetForegroundAndShowBringTheOtherCopysWindowToTheFront) {
  Ready ready;
  auto peer = engine(0, {}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  UINT state = RegisterWindowMessageA("Marvane.Test.State");
  EXPECT_EQ(SendMessageA(ready.hwnd, state, 0, 0) & 1, 0);
  EXPECT_TRUE(SetForegroundWindow(ready.hwnd));
  ShowWindow(ready.hwnd, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(ready.hwnd));
  // The peer answers this from its own side: 1 for shown plus 2 for active.
  EXPECT_EQ(SendMessageA(ready.hwnd, state, 0, 0), 3) << "shown and active";
}

TEST_F(WmSession, AHandleOnACommandLineGetsThePostedReply) {
  Peer tool({"reply", hex8(m_local)}, errFile());
  EXPECT_EQ(tool.wait(), 0);
  // The tool's exit code says only that the post was accepted; the message itself arrives when
  // this queue is served.
  EXPECT_TRUE(pumpUntil([] { return g_replies.load() == 1; }));
  EXPECT_EQ(g_replyParam.load(), WPARAM(1));
}

TEST_F(WmSession, OnlyIntegersCross) {
  Ready ready;
  auto peer = engine(0, {}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  char buf[64] = "changed";
  struct Case {
    UINT msg;
    const char *what;
  };
  // The peer registers Echo too but leaves it out of its message filter, so the declaration made
  // in SetUp here must not open the peer to it.
  const Case refused[] = {{WM_SETTEXT, "WM_SETTEXT"},
                          {WM_GETTEXT, "WM_GETTEXT"},
                          {0x004A, "WM_COPYDATA"},
                          {WM_NOTIFY, "WM_NOTIFY"},
                          {WM_TIMER, "WM_TIMER (a callback address)"},
                          {WM_USER + 1, "a class's private message"},
                          {WM_APP + 1, "a program's message it did not declare"},
                          {RegisterWindowMessageA("Marvane.Test.Undeclared"), "a registered name it did not declare"},
                          {RegisterWindowMessageA("Marvane.Test.Echo"), "a name only this process declared"}};
  for (const Case &c : refused) {
    SetLastError(0);
    EXPECT_EQ(SendMessageA(ready.hwnd, c.msg, sizeof buf, reinterpret_cast<LPARAM>(buf)), 0) << c.what;
    // The answer 0 alone could come from a window procedure; the error code shows that the send
    // was refused.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << c.what;
    EXPECT_FALSE(PostMessageA(ready.hwnd, c.msg, sizeof buf, reinterpret_cast<LPARAM>(buf))) << c.what;
  }
  char text[64] = {};
  GetWindowTextA(ready.hwnd, text, sizeof text);
  // A WM_SETTEXT that got through would have made the title "changed". The check of buf below does
  // the same for WM_GETTEXT, which would have written into it.
  EXPECT_STREQ(text, "Peer Title");
  EXPECT_TRUE(IsWindow(ready.hwnd)) << "the peer is unharmed";
  EXPECT_STREQ(buf, "changed");
}

TEST_F(WmSession, SendsBothWaysAtOnceDoNotDeadlock) {
  Ready ready;
  auto peer = engine(0, {}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  // the peer asks back while this send waits
  UINT sendBack = RegisterWindowMessageA("Marvane.Test.SendBack");
  // The peer sends Echo with 21 to m_local, gets 42 and adds 1000. This ends only if localProc can
  // run while this thread is still waiting inside SendMessageA.
  EXPECT_EQ(SendMessageA(ready.hwnd, sendBack, WPARAM(m_local), 21), 1042);
  // both send to each other at the same time
  UINT go = RegisterWindowMessageA("Marvane.Test.Go");
  // The send above has already counted one echo.
  g_echoes = 0;
  constexpr int kRounds = 40;
  // Posted rather than sent, so this thread goes on to its own sends while the peer makes its 40.
  ASSERT_TRUE(PostMessageA(ready.hwnd, go, WPARAM(m_local), kRounds));
  UINT check = RegisterWindowMessageA("WM_QUILLFEN_CHECK");
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(SendMessageA(ready.hwnd, check, 0, 0), 0x10000);
  // Echoes that did not arrive during the loop above are served here.
  EXPECT_TRUE(pumpUntil([] { return g_echoes.load() == kRounds; }));
}

TEST_F(WmSession, AnEndedPeersWindowsStopExistingAndNewHandlesDiffer) {
  Ready first;
  auto peer = engine(0, {}, first);
  ASSERT_NE(first.hwnd, nullptr);
  ASSERT_TRUE(IsWindow(first.hwnd));
  peer->killNow();
  auto ended = Clock::now();
  while (IsWindow(first.hwnd) && Clock::now() - ended < std::chrono::seconds(1)) {
  }
  EXPECT_FALSE(IsWindow(first.hwnd)) << "within a second";
  UINT state = RegisterWindowMessageA("Marvane.Test.State");
  EXPECT_EQ(SendMessageA(first.hwnd, state, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(first.hwnd, state, 0, 0));
  EXPECT_EQ(FindWindowA("MarvanePeerEngine", nullptr), nullptr);
  std::vector<HWND> tops = allTopLevels();
  EXPECT_EQ(std::find(tops.begin(), tops.end(), first.hwnd), tops.end());
  char text[16] = "x";
  EXPECT_EQ(GetWindowTextA(first.hwnd, text, sizeof text), 0);

  // the next copy may take the ended one's place, never its handles
  Ready second;
  auto next = engine(0, {}, second);
  ASSERT_NE(second.hwnd, nullptr);
  EXPECT_NE(second.hwnd, first.hwnd);
  HWND mine = CreateWindowExA(0, "MarvaneLocalEngine", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(mine, first.hwnd);
  EXPECT_NE(mine, second.hwnd);
  DestroyWindow(mine);
}

// A process that moves to another session (a test's next device) keeps its windows of the
// first: the new session's handles never take one of their numbers, which would hand a live
// window's messages to the newcomer, or free the newcomer with the old one.
TEST_F(WmSession, WindowsMadeAfterJoiningAnotherSessionTakeNoOldHandle) {
  // A handle already given up in the first session must not come back either, so one is made and
  // destroyed before the move.
  HWND destroyed = CreateWindowExA(0, "MarvaneLocalEngine", "gone", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(destroyed, nullptr);
  DestroyWindow(destroyed);
  testsupport::DeviceHome next;
  ASSERT_TRUE(win32ui::joinSession());
  std::vector<HWND> made;
  for (int i = 0; i < 3; ++i) {
    HWND h = CreateWindowExA(0, "MarvaneLocalEngine", "new", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, m_local);
    EXPECT_NE(h, destroyed);
    made.push_back(h);
  }
  char text[64] = {};
  GetWindowTextA(m_local, text, sizeof text);
  EXPECT_STREQ(text, "Peer Title") << "the first session's window is still itself";
  for (HWND h : made) DestroyWindow(h);
}

// The login manager's shutdown and sleep and the time service's new zone reach a process's
// windows as their window messages, in order; the same signals from a program that is not the
// service are not heard.
TEST_F(WmSession, TheLoginSessionsEventsReachTheWindows) {
  // Started before the peer is spawned, because the system bus address set in SetUp leads nowhere.
  testsupport::PrivateBus bus; // the peer's system bus
  ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
  Ready ready;
  auto peer = engine(1, {}, ready);
  ASSERT_NE(ready.hwnd, nullptr);
  // Sends the signal on the given connection, so the same signal can come from the faker or from
  // the owner of the service's name.
  auto emit = [](sdbus::IConnection &c, const char *path, const char *iface, const char *name, auto... args) {
    auto object = sdbus::createObject(c, path);
    object->emitSignal(name).onInterface(iface).withArguments(args...);
  };
  const char *manager = "org.freedesktop.login1.Manager";
  {
    // a program without the service's name fakes a shutdown; the bus has passed it on when
    // it answers the program's next call
    auto faker = sdbus::createSystemBusConnection();
    // Sent before the real signals: had the peer heeded it, its first line would be "event 17 0"
    // and the check for the suspend event would fail.
    emit(*faker, "/org/freedesktop/login1", manager, "PrepareForShutdown", true);
    auto daemon = sdbus::createProxy(*faker, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    daemon->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
  }
  auto login = sdbus::createSystemBusConnection("org.freedesktop.login1");
  emit(*login, "/org/freedesktop/login1", manager, "PrepareForSleep", true);
  EXPECT_EQ(peer->line(), "event 536 4"); // WM_POWERBROADCAST, PBT_APMSUSPEND
  // One signal for the end of sleep brings two messages, read as two lines in this order.
  emit(*login, "/org/freedesktop/login1", manager, "PrepareForSleep", false);
  EXPECT_EQ(peer->line(), "event 536 18"); // PBT_APMRESUMEAUTOMATIC
  EXPECT_EQ(peer->line(), "event 536 7");  // PBT_APMRESUMESUSPEND
  auto timedate = sdbus::createSystemBusConnection("org.freedesktop.timedate1");
  // The arguments follow the standard PropertiesChanged signal: the interface, the changed
  // properties with their values, and the names of the invalidated ones, here none.
  emit(*timedate, "/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties", "PropertiesChanged",
       std::string("org.freedesktop.timedate1"),
       std::map<std::string, sdbus::Variant>{{"Timezone", sdbus::Variant(std::string("Europe/Zurich"))}},
       std::vector<std::string>{});
  EXPECT_EQ(peer->line(), "event 30 0"); // WM_TIMECHANGE
  emit(*login, "/org/freedesktop/login1", manager, "PrepareForShutdown", true);
  // The peer answers this query with TRUE; the WM_ENDSESSION after it carries 1 as its wParam.
  EXPECT_EQ(peer->line(), "event 17 0"); // WM_QUERYENDSESSION
  EXPECT_EQ(peer->line(), "event 22 1"); // WM_ENDSESSION, the session ends
}
