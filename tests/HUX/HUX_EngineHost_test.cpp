// The desktop client from start to end, one engine host process per client: the windows the
// start-up shows and the refusals that end it, the shutdown and what it stores, the end of the
// session by signal, the shell-open message, the local status, the start with the session.
#include "EngineHost.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using testsupport::DeviceHost;
using testsupport::EngineHostOptions;
using testsupport::traceText;

// Each client listens where the system gives it room, so that clients of parallel tests do not
// meet on one port.
const char kFreePorts[] = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
const char kStarted[] = "gui CfrmMain::OnDiscoveryActive 1";

const std::vector<std::string> kShutdownTraces = {
    "beginning shutdown",   "displaying shutdown window",  "destroying windows",
    "deactivating main window", "starting shutdown timer", "destroying services",
    "entering function",    "destroying security manager", "destroying GSI",
    "destroying pager manager", "exiting function",        "destroying main window",
    "cleaning up shutdown window", "shutdown sequence complete"};

std::string loginName() {
  const passwd *entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EngineHostTest : public ::testing::Test {
protected:
  DeviceHost &start(EngineHostOptions options) {
    if (options.ini.empty())
      options.ini = kFreePorts;
    options.provider = ENGINE_HOST_PROVIDER;
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    return *m_hosts.back();
  }
  // Until the client runs (true) or its process ended (false).
  static bool started(DeviceHost &host, size_t from = 0) {
    bool running = false;
    host.waitFor(
        [&](const std::string &line) {
          running = line == kStarted;
          return running || line.rfind("exit ", 0) == 0;
        },
        DeviceHost::WAIT_LIMIT, from);
    return running;
  }
  static std::vector<std::string> windowLines(DeviceHost &host, size_t from = 0) {
    std::vector<std::string> found;
    std::vector<std::string> all = host.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind("gui ", 0) == 0 || all[i].rfind("box ", 0) == 0)
        found.push_back(all[i]);
    return found;
  }
  static std::vector<std::string> traces(DeviceHost &host, size_t from = 0) {
    std::vector<std::string> found;
    std::vector<std::string> all = host.lines();
    for (size_t i = from; i < all.size(); ++i)
      if (!traceText(all[i]).empty())
        found.push_back(traceText(all[i]));
    return found;
  }
  // Whether `wanted` appear in this order among `lines` (others between them).
  static bool inOrder(const std::vector<std::string> &lines, const std::vector<std::string> &wanted) {
    size_t next = 0;
    for (const std::string &line : lines)
      if (next < wanted.size() && line == wanted[next])
        ++next;
    return next == wanted.size();
  }

  std::vector<std::unique_ptr<DeviceHost>> m_hosts;
};

// With the security provider installed, as a client is: the first start also makes the local
// certificate.
TEST_F(EngineHostTest, AFirstStartShowsTheMainWindowTheFirstRunAndCertificateDialogsThenGoesOnline) {
  EngineHostOptions options;
  options.withProvider = true;
  DeviceHost &host = start(options);
  ASSERT_TRUE(started(host)) << host.transcript() << host.errors();
  const std::string user = loginName();
  std::vector<std::string> expected = {
      "gui NEB_CSplashScreen::Create 2000",
      "gui CfrmMain::init",
      "gui CfrmMain::create",
      "gui CfrmMain::setMyNameText Unknown",
      "gui CfrmMain::setListOptions 1 0",
      "gui CfrmMain::setSplitterPositions -1 -1 250 400 150 150 80",
      "gui CfrmMain::showMyStatus 3",
      "gui CfrmMain::setAlwaysOnTop 0",
      "gui CfrmMain::showAndActivate",
      "gui CfrmFirstTime::DoModal Marvane Workgroup | " + user + " |  |  -> 1",
      "gui CfrmMain::setMyNameText " + user,
      "gui CfrmNewCertificateDlg::DoModal 0 " + hostName() + " -> 1",
      "gui CfrmMain::selectGroup ",
      kStarted};
  EXPECT_EQ(expected, windowLines(host)) << host.transcript();
  // The tray icon carries the application's name and the user's.
  host.send("trayicons");
  EXPECT_TRUE(host.waitForLine("trayicon 1 Marvane Workgroup: " + user)) << host.transcript();
}

struct Refusal {
  const char *name;
  const char *answers;
  std::string ini;
  bool withProvider;
  const char *shown; // the window or box line that came before the end
};

class StartupRefusal : public EngineHostTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StartupRefusal, EndsTheClientThroughTheWholeShutdown) {
  const Refusal &refusal = GetParam();
  EngineHostOptions options;
  options.answers = refusal.answers;
  options.ini = refusal.ini;
  options.withProvider = refusal.withProvider;
  int held = -1;
  std::string expectedBox;
  if (options.ini == "held") {
    // A port another program listens on.
    held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    ASSERT_EQ(0, bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address));
    ASSERT_EQ(0, listen(held, 1));
    getsockname(held, reinterpret_cast<sockaddr *>(&address), &length);
    int port = ntohs(address.sin_port);
    options.ini = "[VREN]\nTCPPort=" + std::to_string(port) + "\nUDPPort=0\n[/VREN]\n";
    expectedBox = "box Marvane Workgroup | Failed to listen on port " + std::to_string(port) + ".";
  }
  DeviceHost &host = start(options);
  EXPECT_FALSE(started(host)) << host.transcript();
  ASSERT_TRUE(host.waitForExit()) << host.transcript();
  if (held >= 0)
    close(held);
  std::vector<std::string> windows = windowLines(host);
  std::string shown = expectedBox.empty() ? refusal.shown : expectedBox;
  bool found = false;
  for (const std::string &line : windows)
    found = found || line.rfind(shown, 0) == 0;
  EXPECT_TRUE(found) << shown << "\n" << host.transcript();
  EXPECT_TRUE(inOrder(traces(host), kShutdownTraces)) << host.transcript();
  // Taken down once, although both the refusing step and the start-up ask for it.
  size_t windowsShown = 0;
  for (const std::string &line : windows)
    windowsShown += line.rfind("gui CfrmShutdown::Create", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1u, windowsShown) << host.transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusal,
    ::testing::Values(
        Refusal{"FirstRunCancelled", "CfrmFirstTime=2", kFreePorts, false, "gui CfrmFirstTime::DoModal"},
        Refusal{"CertificateCancelled", "CfrmNewCertificateDlg=2", kFreePorts, true,
                "gui CfrmNewCertificateDlg::DoModal 0"},
        Refusal{"JoinRoomCancelled", "CfrmJoinNetwork=2",
                std::string(kFreePorts) + "[General]\nForceRoomMembership=1\n[/General]\n", false,
                "gui CfrmJoinNetwork::DoModal -> 2"},
        Refusal{"PortHeld", "", "held", false, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

struct Ending {
  const char *name;
  int signal; // 0: the client's own quit
};

class SessionEnd : public EngineHostTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SessionEnd, ShutsDownInOrderAndTheNextStartHasTheStatusAndGeometryBack) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  ASSERT_EQ("status 1", host.command("status 1", "status"));
  size_t from = host.lineCount();
  if (GetParam().signal == 0)
    host.send("quit");
  else
    host.signal(GetParam().signal);
  ASSERT_TRUE(host.waitForExit()) << host.transcript();
  EXPECT_EQ(0, host.exitCode());
  EXPECT_TRUE(inOrder(traces(host, from), kShutdownTraces)) << host.transcript();

  size_t again = host.lineCount();
  host.start();
  ASSERT_TRUE(started(host, again)) << host.transcript();
  std::vector<std::string> windows = windowLines(host, again);
  EXPECT_TRUE(inOrder(windows, {"gui CfrmMain::setSplitterPositions 0 0 250 400 140 140 80",
                                "gui CfrmMain::showMyStatus 1"}))
      << host.transcript();
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionEnd,
                         ::testing::Values(Ending{"Quit", 0}, Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

// The shell-open message reaches the desktop's opener (a recording stand-in on the path) with
// the target as one argument, or shows the error box.
TEST_F(EngineHostTest, ShellOpenHandsOnlyPathsAndWebAddressesToTheOpenerAsOneArgument) {
  testsupport::TempDir folder;
  std::filesystem::path record = folder.path() / "opened.txt", opener = folder.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                        << "'; done\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  std::filesystem::path document = folder.path() / "a document.txt";
  std::ofstream(document) << "text";
  EngineHostOptions options;
  options.environment = {"PATH=" + folder.str() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  DeviceHost &host = start(options);
  ASSERT_TRUE(started(host)) << host.transcript();

  struct Case {
    std::string target;
    bool opens;
  } cases[] = {{document.string(), true},
               {"https://example.org/a page?x=1 2", true},
               {"ftp://ftp.example.org/pub", true},
               {"javascript:alert(1)", false},
               {folder.str() + "/missing file.txt", false},
               {"file:///etc/passwd", false},
               {"-e /bin/sh", false}};
  std::string opened;
  for (const Case &c : cases) {
    size_t from = host.lineCount();
    ASSERT_EQ("shellopen done", host.command("shellopen " + c.target, "shellopen")) << c.target;
    if (c.opens) {
      opened += c.target + "\n";
      EXPECT_TRUE(host.until([&] { return contents(record) == opened; })) << c.target << "\n" << contents(record);
    } else {
      EXPECT_TRUE(host.waitFor([&](const std::string &line) { return line.rfind("box Error | " + c.target, 0) == 0; },
                               DeviceHost::WAIT_LIMIT, from))
          << c.target << "\n"
          << host.transcript();
    }
  }
  EXPECT_EQ(opened, contents(record));
}

// No instant network, no IPsec and no connection sharing: the session may end.
TEST_F(EngineHostTest, TheEndOfTheSessionIsAllowedWhenNothingHoldsTheNetwork) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  EXPECT_EQ("queryend 1", host.command("queryend", "queryend"));
}

// Without a display there is no activity to watch: registration fails once, reported once,
// and no idle timer runs.
TEST_F(EngineHostTest, WithoutADisplayTheIdleTimerNeverRunsAndTheFailureIsReportedOnce) {
  EngineHostOptions options;
  options.environment = {"DISPLAY=", "MARVANE_ENGINE_PREFERENCES=General/LogFileEnabled=1"};
  DeviceHost &host = start(options);
  ASSERT_TRUE(started(host)) << host.transcript();
  EXPECT_EQ("idle 120000 0 0", host.command("idle", "idle"));
  host.send("quit");
  ASSERT_TRUE(host.waitForExit()) << host.transcript();
  // The client's log file holds the report.
  std::string log;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(host.homeFolder()))
    if (entry.path().extension() == ".log")
      log += contents(entry.path());
  size_t reports = 0;
  const std::string report = "Failed to register with User Monitor";
  for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1))
    ++reports;
  EXPECT_EQ(1u, reports) << log;
}

// Each row: the statuses set one after the other and the status after each.
TEST_F(EngineHostTest, TheLocalStatusFollowsTheUsersChoicesAndIdleNeverReplacesAwayOrDoNotDisturb) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  struct Case {
    int set;
    int after;
  } cases[] = {{3, 3}, {0, 0}, {1, 1}, {0, 1}, {4, 4}, {0, 4}, {2, 4}, {9, 4}, {-1, 4}, {3, 3}, {0, 0}, {3, 3}};
  for (const Case &c : cases)
    EXPECT_EQ("status " + std::to_string(c.after), host.command("status " + std::to_string(c.set), "status"))
        << "set " << c.set;
}

// The idle timer turns only an available user idle; activity brings only idle back, and
// restarts the timer in every case.
TEST_F(EngineHostTest, TheIdleTimerAndActivityChangeOnlyAnAvailableOrIdleUser) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  struct Case {
    const char *command;
    int after;
  } cases[] = {{"activity", 3}, {"timer", 0}, {"timer", 0}, {"activity", 3}, {"status 1", 1}, {"timer", 1},
               {"activity", 1}, {"status 4", 4}, {"timer", 4}, {"activity", 4}, {"status 3", 3}, {"timer", 0}};
  for (const Case &c : cases)
    EXPECT_EQ("status " + std::to_string(c.after), host.command(c.command, "status")) << c.command;
}

// The tray menu with the client's own entry on top and the whiteboard's (its service is there),
// and a double click on the icon brings the main window to the front.
TEST_F(EngineHostTest, TheTrayMenuAndTheIconsDoubleClick) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  size_t from = host.lineCount();
  host.send("traymenu");
  ASSERT_TRUE(host.waitForLine("traymenu done"));
  std::vector<std::string> menu;
  std::vector<std::string> all = host.lines();
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].rfind("menu ", 0) == 0)
      menu.push_back(all[i]);
  std::vector<std::string> expected = {"menu 57601 &Open Marvane Workgroup", "menu 0 ", "menu 3112 Send Sticky Note",
                                       "menu 3114 Chat", "menu 3204 Whiteboard", "menu 3113 Send Files", "menu 0 ",
                                       "menu 3122 &Available", "menu 3123 A&way", "menu 3124 &Do Not Disturb",
                                       "menu 0 ", "menu 3110 Options...", "menu 0 ", "menu 3101 E&xit"};
  EXPECT_EQ(expected, menu);
  from = host.lineCount();
  ASSERT_EQ("tray posted", host.command("tray 515", "tray"));
  EXPECT_TRUE(host.waitFor([](const std::string &line) { return line == "gui CfrmMain::showAndActivate"; },
                           DeviceHost::WAIT_LIMIT, from))
      << host.transcript();
  // Any other mouse message does nothing.
  from = host.lineCount();
  ASSERT_EQ("tray posted", host.command("tray 512", "tray"));
  EXPECT_EQ("status 3", host.command("status 3", "status"));
  for (const std::string &line : windowLines(host, from))
    EXPECT_EQ(0u, line.rfind("gui CfrmMain::showMyStatus", 0)) << line;
}

// The membership service's detailed errors: the two it explains in a box with the type's icon
// (an insert without its parameter stays empty), others silently; a fatal one ends the client
// once, a second fatal one while the first box is up is dropped.
TEST_F(EngineHostTest, DetailedErrorsShowTheirBoxesAndAFatalOneEndsTheClientOnce) {
  DeviceHost &host = start({});
  ASSERT_TRUE(started(host)) << host.transcript();
  const std::string writing = "||Error writing to file.  Please check access permissions and ensure enough disk "
                              "space is available.";
  struct Case {
    std::string command;
    std::string box; // empty: none
  } cases[] = {
      {"error 0 1380 /a/file", "box Marvane Workgroup | /a/file" + writing + " | 64 -> 1"},
      {"error 1 1381 /b", "box Marvane Workgroup | /b||Error reading file.  The format of the file may be invalid. | 48 -> 1"},
      {"error 1 1380", "box Marvane Workgroup | " + writing + " | 48 -> 1"},
      {"error 0 999 /c", ""},
  };
  for (const Case &c : cases) {
    size_t from = host.lineCount();
    ASSERT_EQ("error posted", host.command(c.command, "error"));
    // The status answer comes after the error was handled: the engine window's queue is in order.
    host.command("status 3", "status");
    std::vector<std::string> boxes;
    for (const std::string &line : windowLines(host, from))
      if (line.rfind("box ", 0) == 0)
        boxes.push_back(line);
    EXPECT_EQ(c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}, boxes) << c.command;
  }
  size_t from = host.lineCount();
  host.send("error 2 1380 /first");
  host.send("error 2 1381 /second");
  ASSERT_TRUE(host.waitForExit()) << host.transcript();
  std::vector<std::string> boxes;
  for (const std::string &line : windowLines(host, from))
    if (line.rfind("box ", 0) == 0)
      boxes.push_back(line);
  EXPECT_EQ(std::vector<std::string>{"box Marvane Workgroup | /first" + writing + " | 16 -> 1"}, boxes);
  EXPECT_TRUE(inOrder(traces(host, from), kShutdownTraces)) << host.transcript();
}

// The start with the session is an autostart entry whose command is the program's path, kept
// whole although it holds a blank; switched off, the entry goes.
TEST_F(EngineHostTest, StartWithTheSessionWritesTheAutostartEntryAndRemovesIt) {
  EngineHostOptions options;
  DeviceHost::Options hostOptions = testsupport::engineHostOptions(options);
  hostOptions.installFiles.push_back({"marvane.ini", kFreePorts});
  hostOptions.installBelow = "Program Files/Marvane";
  m_hosts.push_back(std::make_unique<DeviceHost>(hostOptions));
  DeviceHost &host = *m_hosts.back();
  ASSERT_TRUE(started(host)) << host.transcript();
  std::filesystem::path folder = std::filesystem::path(host.homeFolder()) / "config/autostart";
  std::filesystem::path entry = folder / "marvane-run-Marvane_Networks_-_Marvane.desktop";
  ASSERT_EQ("launch done", host.command("launch 1", "launch"));
  std::string program = (host.programFolder() / "marvane_engine_host").string();
  EXPECT_EQ("[Desktop Entry]\nType=Application\nName=Marvane Networks - Marvane\nExec=\"" + program +
                "\"\nX-GNOME-Autostart-enabled=true\n",
            contents(entry));
  ASSERT_EQ("launch done", host.command("launch 0", "launch"));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

} // namespace
