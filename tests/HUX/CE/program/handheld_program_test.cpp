// marvane-handheld as users run it, on a private X display: a fresh device is set up on its
// first start (the set-up's question, answered Yes, starts the client in the device's home) and
// later starts run the client alone; its start-up entry, run as a session runs it at login, starts
// the client in the device's home. A set-up device shows the handheld's screen as one window,
// with the frame, the task bar and the command bar, point for point the test host's offscreen
// start enlarged; taps on the bar open its menus, a tap on the frame's icon in the task bar opens
// the icon's menu, the Options sheet once closed leaves the frame as the X server showed it
// before, and the panel button raises the input panel. A second copy brings the first to
// the front and ends; a first copy that does not answer and a missing brand library are told to
// the user; in each of these three cases the copy ends without asking COM for a service (a
// recording stand-in of the services says). Each step leaves a screenshot in build/screenshots.
// Without Xvfb or xdotool the tests skip and say why.
#include "CeHost.h"
#include "DeviceHost.h"
#include "VirtualDisplay.h"

#include "ui_host.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <map>
#include <set>

namespace {

using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

constexpr int kScale = 2; // the handheld's 240 x 320 screen on a 1024 x 768 display
constexpr const char *kTitle = "Marvane";
constexpr const char *kServices[] = {"LUM_MMS_CE", "NEB_VREN_CE", "LUM_FTS_CE", "LUM_CHS_CE",
                                     "LUM_IMS_CE", "NEB_PSS_CE",  "NEB_DBG_CE", "NEB_PDS_CE"};

// The processes running with the device's home (the client the set-up started in a session of
// its own): found by the home's unique path in their environment.
std::vector<pid_t> processesOfHome(const std::string &home) {
  std::vector<pid_t> found;
  const std::string wanted = "MARVANE_HOME=" + home;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');)
      if (variable == wanted) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

// An Exec value of a desktop entry as a session reads it: the key file's escapes first, then
// the arguments, each plain or in double quotes (inside them a backslash keeps the next of '"',
// '`', '$' and '\\'), "%%" a percent sign and the other field codes dropped. Empty when the
// value breaks the rules (an open quote, a reserved character outside quotes).
std::vector<std::string> execArguments(const std::string &value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  std::vector<std::string> arguments;
  std::string argument;
  bool inArgument = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      if (inArgument) arguments.push_back(argument);
      argument.clear();
      inArgument = false;
    } else if (c == '"') {
      inArgument = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\"`$\\", text[i + 1])) ++i;
        argument += text[i];
      }
      if (i == text.size()) return {};
    } else if (c == '%') {
      if (++i < text.size() && text[i] == '%') argument += '%', inArgument = true;
    } else if (std::strchr("\\`$'><~|&;*?#()", c)) {
      return {};
    } else {
      argument += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(argument);
  return arguments;
}

// The keys of a desktop entry file ("[Desktop Entry]" its first line); empty when it is not one.
std::map<std::string, std::string> desktopEntry(const std::filesystem::path &file) {
  std::ifstream in(file);
  std::string line;
  std::map<std::string, std::string> keys;
  if (!std::getline(in, line) || line != "[Desktop Entry]") return keys;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

class HandheldProgram : public ::testing::Test {
protected:
  HandheldProgram() : m_display("1024x768x24") {}
  void SetUp() override {
    if (!m_display.ok()) GTEST_SKIP() << m_display.why() << ": the handheld program on a display is not tested";
    std::string why;
    if (!m_display.canType(why)) GTEST_SKIP() << why;
  }
  // A client the set-up started lives in a session of its own: it ends with the test.
  void TearDown() override {
    for (pid_t client : processesOfHome(handheldHome().string())) ::kill(client, SIGKILL);
  }

  // The launcher installed beside the handheld program, its set-up, services and libraries, in a
  // home of its own; the device keeps off the machine's ports. A device set up before starting
  // (setUp) was set up without a display, which declines to start the client. With a probe log,
  // the services are reached through the recording stand-in, which writes there each class the
  // copy asks COM for.
  DeviceHost::Options installed(const std::vector<std::string> &leftOut = {},
                                const std::filesystem::path &probeLog = {}, bool setUp = true) const {
    DeviceHost::Options options;
    options.program = HANDHELD_LAUNCHER;
    options.programName = "marvane-handheld";
    options.libraries = {HANDHELD_PROGRAM, REGSVR32_PROGRAM, CE_SETUP_PROGRAM, COM_SERVER_LIST};
    if (setUp) {
      std::filesystem::create_directories(handheldHome());
      options.runFirst = {{{"marvane-ce-setup", "install"},
                           {"DISPLAY=", "QT_QPA_PLATFORM=offscreen", "MARVANE_HOME=" + handheldHome().string()}}};
    }
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.withProvider = m_withProvider;
    options.provider = PROVIDER_LIBRARY;
    options.providerName = "NEB_SEC_RelCE.so";
    options.leftOut = leftOut;
    options.installFiles = {{"marvane.ini", "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n"}};
    options.sharedHome = m_home.str();
    // a copy that the test stops must not be hung up with the test's group
    options.ownProcessGroup = true;
    // copies of the program find each other through the device's window session
    options.environment = {"DISPLAY=" + m_display.display(), "QT_QPA_PLATFORM=xcb", "MARVANE_WINDOW_SESSION=on",
                           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus",
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus"};
    if (!probeLog.empty()) {
      for (const char *service : kServices) {
        options.leftOut.push_back(std::string(service) + ".so");
        options.installLinks.push_back({std::string(service) + ".so", COM_PROBE_LIBRARY});
      }
      options.environment.push_back("CE_COM_PROBE_LOG=" + probeLog.string());
    }
    return options;
  }
  // A second copy of the installation a host runs, on the same device.
  DeviceHost::Options secondCopy(const DeviceHost &installation, const std::filesystem::path &probeLog) const {
    DeviceHost::Options options = installed({}, probeLog, false);
    options.sharedInstall = installation.programFolder().string();
    return options;
  }
  std::unique_ptr<DeviceHost> start(const std::vector<std::string> &leftOut = {},
                                    const std::filesystem::path &probeLog = {}) {
    auto host = std::make_unique<DeviceHost>(installed(leftOut, probeLog));
    EXPECT_TRUE(host->ranFirst()) << "the device was not set up";
    return host;
  }
  // The classes a copy asked COM for, as the probe wrote them.
  static std::vector<std::string> classesAskedFor(const std::filesystem::path &probeLog) {
    std::vector<std::string> classes;
    std::ifstream in(probeLog);
    for (std::string line; std::getline(in, line);) classes.push_back(line);
    return classes;
  }
  std::filesystem::path probeLog(const std::string &copy) const { return m_probes.path() / (copy + ".log"); }
  // The handheld's screen window; 0 when it did not come in time.
  unsigned long screenWindow() const {
    std::vector<unsigned long> windows;
    VirtualDisplay::waitUntil([&] { return !(windows = m_display.windowsNamed(kTitle)).empty(); },
                              std::chrono::seconds(60));
    return windows.empty() ? 0 : windows.front();
  }
  // A tap at a point of the handheld's screen.
  bool tap(unsigned long window, int x, int y) const {
    return m_display.xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x * kScale + 1) +
                             " " + std::to_string(y * kScale + 1) + " click 1");
  }
  // The screen of the test's display, left in the screenshots folder too. The checks take the
  // picture as captured, never read back from that folder: runs at once (of this test or of
  // another step of the same name) write the same files.
  uihost::Image shot(const std::string &name) const {
    uihost::Image image;
    EXPECT_TRUE(m_display.capture(image)) << name;
    EXPECT_TRUE(leaveInScreenshots(image, name)) << name;
    return image;
  }
  // A picture left in the screenshots folder for people to look at.
  static bool leaveInScreenshots(const uihost::Image &image, const std::string &name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return uihost::savePng(image, (std::filesystem::path(SCREENSHOT_DIR) / (name + ".png")).string());
  }
  // The screen once two pictures in a row agree (the windows have painted).
  uihost::Image settledShot(const std::string &name) const {
    uihost::Image last = shot(name), now;
    EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return (now = shot(name)) == last || ((last = now), false); },
                                          std::chrono::seconds(20)))
        << "the screen never stood still: " << name;
    return now;
  }
  // A fresh device with security first asks for its certificate, the names offered in the
  // details dialog: Enter generates it. False when the question does not come or does not go.
  bool answerCertificateQuestion(unsigned long screen) const {
    int x = 0, y = 0;
    if (!m_display.position(screen, x, y) ||
        !VirtualDisplay::waitUntil([&] { return certificateQuestion(shot("handheld-certificate"), x, y); },
                                   std::chrono::seconds(60)) ||
        !m_display.key("Return"))
      return false;
    return VirtualDisplay::waitUntil([&] { return !certificateQuestion(shot("handheld-certificate"), x, y); },
                                     std::chrono::seconds(60));
  }
  // Whether the certificate details dialog is up: its grey title band across the list, the
  // dialog centred above the input panel it raised.
  static bool certificateQuestion(const uihost::Image &screen, int wx, int wy) {
    if (screen.width < wx + 240 * kScale || screen.height < wy + 320 * kScale) return false;
    for (int x : {60, 120, 180})
      if (screen.at(wx + x * kScale, wy + 68 * kScale) != 0x808080) return false;
    return true;
  }
  // Whether the two pictures differ inside the handheld's rectangle of the screen window.
  static bool differ(const uihost::Image &a, const uihost::Image &b, int wx, int wy, RECT area) {
    for (int y = area.top * kScale; y < area.bottom * kScale; ++y)
      for (int x = area.left * kScale; x < area.right * kScale; ++x)
        if (a.at(wx + x, wy + y) != b.at(wx + x, wy + y)) return true;
    return false;
  }
  // The same start offscreen: the test host (the application object, frame and services over the
  // stand-ins of the panes the program shows empty) once its whole screen has settled.
  static uihost::Image offscreenStart(const std::string &name) {
    testsupport::CeHostOptions ce;
    DeviceHost::Options options = testsupport::ceHostOptions(ce);
    options.installFiles = {{"marvane.ini", "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n"}};
    DeviceHost host(options);
    // the host saves its screen in its own home; the settled one is then left beside the others
    const std::string file = host.homeFolder() + "/screen.png";
    uihost::Image last, now;
    EXPECT_TRUE(host.waitForLine("started")) << host.errors();
    EXPECT_TRUE(VirtualDisplay::waitUntil(
        [&] {
          if (host.command("ui screen " + file, "screen") != "screen saved" || !uihost::loadPng(file, now)) return false;
          const bool settled = now.width > 0 && now == last;
          last = now;
          return settled;
        },
        std::chrono::seconds(30)))
        << "the offscreen start never stood still " << host.errors();
    leaveInScreenshots(now, name);
    return now;
  }
  // The points of the handheld's screen where the X server's picture (the screen enlarged kScale
  // times at wx, wy) shows another colour than the offscreen one: none of the point's enlarged
  // pixels comes within 24 of it in every channel (a shade of an edge does).
  static int pointsShownOtherwise(const uihost::Image &shown, int wx, int wy, const uihost::Image &offscreen) {
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
      return true;
    };
    int off = 0;
    for (int y = 0; y < offscreen.height; ++y)
      for (int x = 0; x < offscreen.width; ++x) {
        bool matched = false;
        for (int sy = y * kScale; !matched && sy < (y + 1) * kScale; ++sy)
          for (int sx = x * kScale; !matched && sx < (x + 1) * kScale; ++sx)
            matched = near(shown.at(wx + sx, wy + sy), offscreen.at(x, y));
        if (!matched) ++off;
      }
    return off;
  }
  // The device's data folder is its XDG_DATA_HOME.
  std::filesystem::path handheldHome() const { return m_home.path() / "AppData" / "marvane-handheld"; }

  VirtualDisplay m_display;
  // The security provider installed beside the program.
  bool m_withProvider = true;
  testsupport::TempDir m_home;
  testsupport::TempDir m_probes;
};

TEST_F(HandheldProgram, AFreshHomeShowsTheFrameWithItsBarsAndTheirMenusAndPanel) {
  auto program = start();
  const unsigned long screen = screenWindow();
  if (screen == 0) shot("handheld-start-failed");
  ASSERT_NE(0u, screen) << program->errors();
  EXPECT_EQ(1u, m_display.windowsNamed(kTitle).size());
  int width = 0, height = 0, x = 0, y = 0;
  ASSERT_TRUE(m_display.size(screen, width, height));
  ASSERT_TRUE(m_display.position(screen, x, y));
  EXPECT_EQ(240 * kScale, width);
  EXPECT_EQ(320 * kScale, height);
  // the home is the user's alone
  EXPECT_EQ(std::filesystem::perms::owner_all,
            std::filesystem::status(handheldHome()).permissions() & std::filesystem::perms::all);
  ASSERT_TRUE(answerCertificateQuestion(screen));
  // the task bar across the top, the command bar and the panel button in the bottom row
  ASSERT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        uihost::Image now;
        return m_display.capture(now) && now.width == 1024;
      },
      std::chrono::seconds(30)));
  const uihost::Image started = settledShot("handheld-start");

  // the same start offscreen, enlarged, is what the X server shows: a bar or pane missing or
  // moved by a few points changes thousands of points, text edges shaded otherwise far fewer
  const uihost::Image offscreen = offscreenStart("handheld-start-offscreen");
  ASSERT_EQ(240, offscreen.width);
  ASSERT_EQ(320, offscreen.height);
  const int off = pointsShownOtherwise(started, x, y, offscreen);
  EXPECT_LE(off, 240 * 320 / 100) << off << " points of the X server's start differ from the offscreen one";

  // the first menu button of the command bar opens its popup above the bar
  ASSERT_TRUE(tap(screen, 12, 320 - 13));
  uihost::Image menu;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return differ(started, menu = shot("handheld-menu"), x, y, RECT{0, 150, 120, 320 - 26}); },
      std::chrono::seconds(30)))
      << program->errors();
  ASSERT_TRUE(m_display.key("Escape"));
  // the next tap goes to the frame, not to a menu still open
  const auto closed = [&](const RECT &area) {
    return VirtualDisplay::waitUntil([&] { return !differ(started, shot("handheld-menu-closed"), x, y, area); },
                                     std::chrono::seconds(30));
  };
  ASSERT_TRUE(closed(RECT{0, 150, 120, 320 - 26})) << "Escape left the command bar's menu open";

  // the frame's icon at the task bar's right end: a tap pops up its menu above the panel button
  ASSERT_TRUE(tap(screen, 240 - 12, 13));
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return differ(started, shot("handheld-tray"), x, y, RECT{120, 26, 240, 320 - 26}); },
      std::chrono::seconds(30)))
      << program->errors();
  ASSERT_TRUE(m_display.key("Escape"));
  ASSERT_TRUE(closed(RECT{120, 26, 240, 320 - 26})) << "Escape left the icon's menu open";

  // Manage > Options... (the menu's last item), closed: without a tap, the X server shows the
  // frame as it was before the sheet, which the offscreen start matched, the user list drawn
  const RECT frameArea{0, 26, 240, 320 - 26};
  ASSERT_TRUE(tap(screen, 93, 320 - 13));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return differ(started, shot("handheld-manage"), x, y, frameArea); },
                                        std::chrono::seconds(30)))
      << program->errors();
  ASSERT_TRUE(m_display.key("Up Return"));
  const RECT listArea{0, 26, 240, 120};
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return differ(started, shot("handheld-options"), x, y, listArea); },
                                        std::chrono::seconds(30)))
      << "the sheet did not cover the list\n" << program->errors();
  // Cancel (OK would ask for the e-mail address the first page lacks), above the input panel
  // the first page raised
  ASSERT_TRUE(tap(screen, 202, 197));
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return !differ(started, shot("handheld-options-closed"), x, y, frameArea); }, std::chrono::seconds(30)))
      << "the frame after the sheet is not what it was before it\n" << program->errors();

  // the panel button raises the panel above the bottom row
  ASSERT_TRUE(tap(screen, 240 - 13, 320 - 13));
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return differ(started, shot("handheld-panel"), x, y, RECT{0, 320 - 26 - 80, 240, 320 - 26}); },
      std::chrono::seconds(30)))
      << program->errors();
  std::filesystem::remove(std::filesystem::path(SCREENSHOT_DIR) / "handheld-menu-closed.png");
  EXPECT_TRUE(program->lines().empty()) << program->transcript();
}

// Without the security provider a fresh home starts straight into the frame, as the test host
// does offscreen: no certificate question and no box in the way.
TEST_F(HandheldProgram, AFreshHomeWithoutTheSecurityProviderStartsWithoutSecurity) {
  m_withProvider = false;
  auto program = start();
  const unsigned long screen = screenWindow();
  ASSERT_NE(0u, screen) << program->errors();
  int x = 0, y = 0;
  ASSERT_TRUE(m_display.position(screen, x, y));
  const uihost::Image offscreen = offscreenStart("handheld-no-provider-offscreen");
  int off = 0;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return (off = pointsShownOtherwise(settledShot("handheld-no-provider"), x, y, offscreen)) <= 240 * 320 / 100; },
      std::chrono::seconds(60)))
      << off << " points differ from the offscreen start " << program->errors();
  EXPECT_TRUE(program->lines().empty()) << program->transcript();
}

// A second copy on the same home finds the first, brings it to the front and ends at once,
// without asking COM for any service; the first, over the same probe, asked for all eight.
TEST_F(HandheldProgram, ASecondCopyActivatesTheFirstAndEndsBeforeCom) {
  auto first = start({}, probeLog("first"));
  ASSERT_NE(0u, screenWindow()) << first->errors();
  // the services also ask for each other: the eight classes, some more than once
  auto distinctClasses = [&] {
    const std::vector<std::string> asked = classesAskedFor(probeLog("first"));
    return std::set<std::string>(asked.begin(), asked.end()).size();
  };
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return distinctClasses() == 8; }, std::chrono::seconds(30)))
      << "the probe saw " << distinctClasses() << " classes";
  DeviceHost second(secondCopy(*first, probeLog("second")));
  ASSERT_TRUE(second.waitForExit(std::chrono::seconds(60))) << second.errors();
  EXPECT_EQ(0, second.exitCode()) << second.errors();
  EXPECT_TRUE(classesAskedFor(probeLog("second")).empty());
  EXPECT_FALSE(first->waitForExit(std::chrono::seconds(1)));
  EXPECT_EQ(1u, m_display.windowsNamed(kTitle).size());
}

// A first copy that does not answer: the second says so in a box and on its error output, and
// ends when the user closes the box, without having asked COM for a service.
TEST_F(HandheldProgram, AFirstCopyThatDoesNotAnswerIsToldAndTheSecondEnds) {
  auto first = start({}, probeLog("first"));
  const unsigned long screen = screenWindow();
  ASSERT_NE(0u, screen) << first->errors();
  ASSERT_TRUE(answerCertificateQuestion(screen));
  ASSERT_TRUE(first->stopAllThreads()) << "the first copy is not running\n" << first->errors();
  const unsigned long focusBefore = m_display.focused();
  DeviceHost second(secondCopy(*first, probeLog("second")));
  const std::string said = "does not answer";
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return second.errors().find(said) != std::string::npos; },
                                        std::chrono::seconds(60)))
      << second.errors();
  // The line on stderr comes before the box, and the second copy's screen window takes the focus
  // before the box is made in it: a Return pressed in between reaches no box. The user presses
  // Return again while the box stays.
  ASSERT_NE(0u, m_display.waitForFocusAway(focusBefore)) << "the second copy's screen never took the focus";
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return m_display.key("Return") && second.waitForExit(std::chrono::seconds(2)); },
      std::chrono::seconds(60)))
      << second.errors();
  EXPECT_EQ(1, second.exitCode());
  EXPECT_TRUE(classesAskedFor(probeLog("second")).empty());
  ::kill(first->pid(), SIGCONT);
}

// A fresh device: the first start runs the set-up, whose question (Yes, the default button)
// starts the client in the device's home and leaves the record; the second start runs the client
// alone.
TEST_F(HandheldProgram, TheFirstStartSetsTheDeviceUpAndStartsTheClientTheNextOnlyTheClient) {
  const unsigned long focusBefore = m_display.focused();
  DeviceHost launcher(installed({}, {}, false));
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !m_display.windowsNamed("Install").empty(); },
                                        std::chrono::seconds(60)))
      << launcher.errors();
  settledShot("handheld-setup-question");
  ASSERT_NE(0u, m_display.waitForFocusAway(focusBefore)) << "the question never took the focus";
  ASSERT_TRUE(m_display.key("Return"));
  ASSERT_TRUE(launcher.waitForExit(std::chrono::seconds(60))) << launcher.errors();
  EXPECT_EQ(0, launcher.exitCode()) << launcher.errors();
  ASSERT_NE(0u, screenWindow()) << launcher.errors();
  const std::string home = handheldHome().string();
  std::vector<pid_t> clients = processesOfHome(home);
  EXPECT_EQ(1u, clients.size());
  EXPECT_TRUE(std::filesystem::exists(handheldHome() / "MarvaneCE.lock")); // the client's, in the home
  EXPECT_EQ(0, launcher.run({{"marvane-ce-setup", "installed"}, {"MARVANE_HOME=" + home}}));
  for (pid_t client : clients) ::kill(client, SIGKILL);
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.windowsNamed(kTitle).empty(); },
                                        std::chrono::seconds(60)));

  launcher.start();
  ASSERT_NE(0u, screenWindow()) << launcher.errors();
  EXPECT_TRUE(m_display.windowsNamed("Install").empty());
  EXPECT_FALSE(launcher.waitForExit(std::chrono::seconds(1))); // the launcher became the client
  launcher.signal(SIGKILL);
  launcher.waitForExit();
}

// A device set up from another install folder (a checkout tried before the package): while that
// folder holds its services, the launcher here is refused with the set-up's message and leaves
// the device to them; once the folder is gone, it sets the device up from here and the client
// then reaches its services through this folder's registrations. The set-up runs without a
// display: its boxes go to its error output with their declining answer.
TEST_F(HandheldProgram, ADeviceOfAnotherFolderIsRefusedUntilThatFolderIsGone) {
  m_withProvider = false;
  const auto withoutDisplay = [](DeviceHost::Options options) {
    options.environment.insert(options.environment.end(), {"DISPLAY=", "QT_QPA_PLATFORM=offscreen"});
    return options;
  };
  // set up, its client ending at once for want of a display
  auto checkout = std::make_unique<DeviceHost>(withoutDisplay(installed()));
  ASSERT_TRUE(checkout->ranFirst());
  checkout->waitForExit(std::chrono::seconds(60));
  const std::string home = "MARVANE_HOME=" + handheldHome().string();
  DeviceHost package(withoutDisplay(installed({}, probeLog("package"), false)));
  ASSERT_TRUE(package.waitForExit(std::chrono::seconds(60))) << package.errors();
  EXPECT_EQ(1, package.exitCode());
  EXPECT_NE(std::string::npos,
            package.errors().find("Another Marvane Product already exists. Please uninstall the existing product first."))
      << package.errors();
  EXPECT_EQ(0, checkout->run({{"marvane-ce-setup", "installed"}, {home}})) << "the device stays the checkout's";
  EXPECT_TRUE(classesAskedFor(probeLog("package")).empty());

  checkout.reset(); // the checkout is deleted
  package.start();
  ASSERT_TRUE(package.waitForExit(std::chrono::seconds(60))) << package.errors();
  EXPECT_EQ(0, package.exitCode()) << package.errors();
  EXPECT_EQ(0, package.run({{"marvane-ce-setup", "installed"}, {home}}));
  // the client now, on the display
  DeviceHost client(secondCopy(package, probeLog("client")));
  ASSERT_NE(0u, screenWindow()) << client.errors();
  const auto distinctClasses = [&] {
    const std::vector<std::string> asked = classesAskedFor(probeLog("client"));
    return std::set<std::string>(asked.begin(), asked.end()).size();
  };
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return distinctClasses() == 8; }, std::chrono::seconds(60)))
      << "the client reached " << distinctClasses() << " services " << client.errors();
  EXPECT_TRUE(client.lines().empty()) << client.transcript();
}

// A start at login: with "LaunchAtStartup" on, the client writes its autostart entry into the
// user session's autostart folder (never the device home), a valid entry whose Exec runs the
// launcher beside it, from a folder with a blank. Run as a session runs it (parsed by the
// desktop-entry rules, no shell, no MARVANE_HOME), it starts the client in the device home: a
// window of the client's class appears in that home's window session.
TEST_F(HandheldProgram, TheStartUpEntryStartsTheClientInTheDeviceHomeAtLogin) {
  DeviceHost::Options options = installed();
  options.installBelow = "Program Files";
  options.installFiles = {{"marvane.ini", "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n[General]\nLaunchAtStartup=1\n[/General]\n"}};
  auto program = std::make_unique<DeviceHost>(options);
  ASSERT_TRUE(program->ranFirst()) << "the device was not set up";
  const std::filesystem::path entry = m_home.path() / "config" / "autostart" / "zov.desktop";
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return std::filesystem::exists(entry); }, std::chrono::seconds(60)))
      << program->errors();
  EXPECT_FALSE(std::filesystem::exists(handheldHome() / "config" / "autostart"));
  std::map<std::string, std::string> keys = desktopEntry(entry);
  EXPECT_EQ("Application", keys["Type"]);
  EXPECT_EQ("zov", keys["Name"]);
  const std::filesystem::path launcher = program->programFolder() / "marvane-handheld";
  ASSERT_NE(std::string::npos, launcher.string().find(' '));
  EXPECT_EQ("\"" + launcher.string() + "\"", keys["Exec"]);
  const std::vector<std::string> command = execArguments(keys["Exec"]);
  ASSERT_EQ(std::vector<std::string>{launcher.string()}, command) << keys["Exec"];

  // the session ends: the client with it
  for (pid_t client : processesOfHome(handheldHome().string())) ::kill(client, SIGKILL);
  program->signal(SIGKILL);
  program->waitForExit();
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.windowsNamed(kTitle).empty(); },
                                        std::chrono::seconds(60)));
  // this test joins the device's window session to look for the client's window
  setenv("MARVANE_HOME", handheldHome().string().c_str(), 1);
  unsetenv("MARVANE_WINDOW_SESSION");
  uihost::start(240, 320);
  ASSERT_TRUE(win32ui::joinSession());
  ASSERT_TRUE(VirtualDisplay::waitUntil([] { return FindWindowA("WCE_Quillfen_MainWnd", nullptr) == nullptr; },
                                        std::chrono::seconds(60)));

  // the next login: the session's own variables, no MARVANE_HOME
  std::vector<std::string> session;
  for (char **variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const std::string name = text.substr(0, text.find('='));
    if (name.rfind("MARVANE_", 0) != 0 && name.rfind("XDG_", 0) != 0 && name != "HOME" && name != "TMPDIR" &&
        name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name.rfind("DBUS_", 0) != 0)
      session.push_back(text);
  }
  for (const std::string &variable :
       {"HOME=" + m_home.str(), "XDG_CONFIG_HOME=" + (m_home.path() / "config").string(),
        "XDG_DATA_HOME=" + (m_home.path() / "AppData").string(), "DISPLAY=" + m_display.display(),
        std::string("QT_QPA_PLATFORM=xcb"), std::string("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus"),
        std::string("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus")})
    session.push_back(variable);
  std::vector<char *> envp, argv;
  for (std::string &variable : session) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string errors = (m_probes.path() / "login-errors.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t login = -1;
  const int spawned = posix_spawn(&login, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(0, spawned);
  const auto loginErrors = [&] {
    std::ifstream in(errors);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  HWND client = nullptr;
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return (client = FindWindowA("WCE_Quillfen_MainWnd", nullptr)) != nullptr; },
                                        std::chrono::seconds(60)))
      << loginErrors();
  DWORD owner = 0;
  if (client != nullptr) GetWindowThreadProcessId(client, &owner);
  EXPECT_EQ(std::vector<pid_t>{login}, processesOfHome(handheldHome().string())) << "the client runs in the device home";
  EXPECT_EQ(DWORD(login), owner) << "the launcher became the client";
  ::kill(login, SIGKILL);
  waitpid(login, nullptr, 0);
}

// Without the brand library the program tells the user and ends before any service exists: it
// asks COM for none.
TEST_F(HandheldProgram, WithoutTheBrandLibraryTheUserIsToldAndItEndsBeforeCom) {
  auto program = start({"MarvaneBrand.so"}, probeLog("alone"));
  std::vector<unsigned long> windows;
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !(windows = m_display.windowsNamed("Marvane.*")).empty(); },
                                        std::chrono::seconds(60)))
      << program->errors();
  // the key goes to the window with the focus, which the screen takes a moment after it shows
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == windows.front(); },
                                        std::chrono::seconds(60)))
      << "the focus is on \"" << m_display.nameOf(m_display.focused()) << "\"";
  settledShot("handheld-no-brand");
  ASSERT_TRUE(m_display.key("Return"));
  ASSERT_TRUE(program->waitForExit(std::chrono::seconds(60))) << program->errors();
  EXPECT_EQ(nullptr, std::strstr(program->errors().c_str(), "error")) << program->errors();
  EXPECT_TRUE(classesAskedFor(probeLog("alone")).empty());
}

} // namespace

namespace {

// A home that cannot be made ends the launcher with its reason before anything starts.
TEST(HandheldLauncher, AHomeThatCannotBeMadeEndsWithItsReason) {
  testsupport::TempDir folder;
  const std::string blocker = (folder.path() / "not-a-folder").string();
  std::ofstream(blocker) << "a file where the data folder should be";
  const std::string command = "env XDG_DATA_HOME='" + blocker + "' DISPLAY= '" HANDHELD_LAUNCHER "' extra 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
  EXPECT_NE(std::string::npos, output.find("cannot make the handheld's home")) << output;
  EXPECT_EQ(std::string::npos, output.find("MarvaneCE")) << output;
}

} // namespace

namespace {

// A device without the security provider (none installed beside the program) starts and runs
// without security: no box stops it, and its membership service answers.
TEST(HandheldWithoutSecurity, StartsWithoutABoxAndItsServicesAnswer) {
  testsupport::CeHostOptions ce; // no certificate: no provider installed
  DeviceHost::Options options = testsupport::ceHostOptions(ce);
  options.installFiles = {{"marvane.ini", "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n"}};
  DeviceHost host(options);
  ASSERT_TRUE(host.waitForLine("started")) << host.errors();
  // the frame made the membership service and it answers (user 0 is nobody it knows)
  const std::string answer = host.command("userinfo 0", "userinfo");
  EXPECT_EQ(0u, answer.rfind("userinfo 0x800404D9 ", 0)) << host.transcript();
  EXPECT_EQ("boxes done", host.command("ui boxes", "boxes done")) << "no box of the client's own";
  for (const std::string &line : host.lines()) EXPECT_NE(0u, line.rfind("box ", 0)) << line;
}

} // namespace
