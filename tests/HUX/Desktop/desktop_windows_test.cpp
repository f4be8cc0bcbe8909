// The desktop client's windows on a private X display, with and without a window manager
// (openbox): the main window minimised by its own button and brought back by the tray icon, the
// tray menu's Open and a second copy of the program; the menu bar's first click, the focus after
// a picker, and no maximise offered for the main window. A notification area of the test suite
// docks the tray icon. Without Xvfb, xdotool or openbox the tests skip and say why.
#include "DesktopSession.h"
#include "XProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

enum class Manager { None, Openbox };
// The main window's menu bar: the height of its titles below the window's top, and where the
// Actions and Manage titles are from the window's left.
constexpr int kMenuBarY = 34, kActionsTitleX = 63, kManageTitleX = 115;
// How the minimised main window is brought back.
enum class Way { TrayDoubleClick, TrayMenuOpen, SecondCopy };

std::string wayName(Way way) {
  switch (way) {
  case Way::TrayDoubleClick: return "TrayIconsDoubleClick";
  case Way::TrayMenuOpen: return "TrayMenusOpen";
  case Way::SecondCopy: return "SecondCopy";
  }
  return "";
}

class DesktopWindows : public ::testing::TestWithParam<std::tuple<Way, Manager>> {
protected:
  void SetUp() override {
    std::string why = m_session.unavailable();
    if (why.empty() && std::get<1>(GetParam()) == Manager::Openbox && std::system("command -v openbox >/dev/null 2>&1") != 0)
      why = "openbox is not installed: the windows under a window manager are not tested";
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override {
    m_session.stop();
    for (auto &copy : m_copies)
      copy->killNow();
    for (auto &helper : m_helpers)
      helper->killNow();
  }

  const VirtualDisplay &display() const { return m_session.display(); }

  // A program of the desktop on the test's display (the window manager, the notification area).
  DeviceHost &helper(const std::string &program, const std::vector<std::string> &arguments = {}) {
    DeviceHost::Options options;
    options.program = program;
    options.programName = std::filesystem::path(program).filename();
    options.sharedHome = m_session.home().str();
    options.environment = {"DISPLAY=" + display().display()};
    options.arguments = arguments;
    m_helpers.push_back(std::make_unique<DeviceHost>(options));
    return *m_helpers.back();
  }

  // The window manager of the parameter, once it has got to its event loop.
  void startManager() {
    if (std::get<1>(GetParam()) != Manager::Openbox)
      return;
    helper("/usr/bin/openbox", {"--sm-disable"});
    m_managerProbe = std::make_unique<testsupport::XProperties>(display().display());
    ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return m_managerProbe->managerAnswers(); }, std::chrono::seconds(30)))
        << "openbox did not start";
  }

  // The notification area; the place where it docked the client's icon.
  bool dockedIcon(DeviceHost &tray, long &x, long &y) {
    if (!tray.until([&] { return tray.count("docked ") > 0; }))
      return false;
    for (const std::string &line : tray.lines())
      if (line.rfind("docked ", 0) == 0) {
        std::istringstream in(line.substr(7));
        return static_cast<bool>(in >> x >> y);
      }
    return false;
  }

  bool shown(unsigned long window) const {
    for (unsigned long w : display().windowsNamed(DesktopSession::kProgramName))
      if (w == window)
        return true;
    return false;
  }

  // A click on the window's own minimise box, at the caption's right end left of the maximise
  // and close boxes.
  void minimiseByItsButton(unsigned long window) const {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(display().position(window, x, y));
    ASSERT_TRUE(display().size(window, width, height));
    ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(x + width - 47) + " " + std::to_string(y + 11) +
                                  " click 1"));
  }

  // Minimised: off the screen, and focused no more.
  void expectMinimised(unsigned long window, const std::string &why) {
    ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !shown(window); }, std::chrono::seconds(30))) << why << m_session.program().errors();
    EXPECT_NE(window, display().focused()) << why;
  }
  // Back: shown where it was, with the focus.
  void expectRestored(unsigned long window, int x, int y, const std::string &why) const {
    ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return shown(window) && display().focused() == window; },
                                          std::chrono::seconds(30)))
        << why << ": " << (shown(window) ? "shown" : "not shown") << ", the focus on \""
        << display().nameOf(display().focused()) << "\"";
    // and nothing else of the program's name with it (the hidden engine window the second copy
    // brings forward stays hidden)
    EXPECT_EQ(std::vector<unsigned long>{window}, display().windowsNamed(DesktopSession::kProgramName)) << why;
    int nowX = 0, nowY = 0;
    EXPECT_TRUE(display().position(window, nowX, nowY));
    EXPECT_EQ(x, nowX) << why;
    EXPECT_EQ(y, nowY) << why;
  }

  // The tray menu, the menu new since `before`, opens at the icon: a corner of it at the place
  // clicked, all of it on the screen (the icon is at the screen's top right).
  void expectMenuAtTheIcon(const std::vector<unsigned long> &before, unsigned long &menu) const {
    menu = display().waitForMenu(before, std::chrono::seconds(30));
    ASSERT_NE(0u, menu) << "no tray menu";
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(display().position(menu, x, y));
    ASSERT_TRUE(display().size(menu, width, height));
    const std::string place = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                              std::to_string(y) + " for a click at " + std::to_string(m_iconX) + "," +
                              std::to_string(m_iconY);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + width <= 1024 && y + height <= 768) << place;
    EXPECT_TRUE(std::abs(x - m_iconX) <= 1 || std::abs(x + width - m_iconX) <= 1) << place;
    EXPECT_TRUE(std::abs(y - m_iconY) <= 1 || std::abs(y + height - m_iconY) <= 1) << place;
  }

  void startWithTray(bool trayFirst = true);
  void restoreBy(Way way);

  DesktopSession m_session;
  std::unique_ptr<testsupport::XProperties> m_managerProbe; // kept while the display lives
  std::vector<std::unique_ptr<DeviceHost>> m_helpers;
  std::vector<std::unique_ptr<DeviceHost>> m_copies;
  unsigned long m_main = 0;
  int m_x = 0, m_y = 0;
  long m_iconX = 0, m_iconY = 0;
};

// The tray host docks the icon, whether it started before the program or after; the program's
// main window has the focus afterwards.
void DesktopWindows::startWithTray(bool trayFirst) {
  startManager();
  DeviceHost *tray = nullptr;
  auto startTray = [&] {
    tray = &helper(UI_TRAY_HOST_PATH);
    ASSERT_TRUE(tray->waitForLine("tray ready")) << tray->errors();
  };
  if (trayFirst) {
    ASSERT_NO_FATAL_FAILURE(startTray());
  }
  // the copies find each other in the user's window session
  DeviceHost &program = m_session.start(m_session.installed({"MARVANE_WINDOW_SESSION=on"}));
  m_main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, m_main);
  if (!trayFirst) {
    ASSERT_NO_FATAL_FAILURE(startTray());
  }
  ASSERT_TRUE(dockedIcon(*tray, m_iconX, m_iconY)) << tray->transcript() << program.errors();
  ASSERT_TRUE(display().position(m_main, m_x, m_y));
}

void DesktopWindows::restoreBy(Way way) {
  const std::string at = std::to_string(m_iconX) + " " + std::to_string(m_iconY);
  switch (way) {
  case Way::TrayDoubleClick:
    ASSERT_TRUE(display().xdotool("mousemove " + at + " click --repeat 2 --delay 80 1"));
    break;
  case Way::TrayMenuOpen: {
    const std::vector<unsigned long> before = display().menusShown();
    ASSERT_TRUE(display().xdotool("mousemove " + at + " click 3"));
    unsigned long menu = 0;
    ASSERT_NO_FATAL_FAILURE(expectMenuAtTheIcon(before, menu));
    // the menu takes the keys though no window of the program has the focus
    ASSERT_TRUE(display().key("o"));
    break;
  }
  case Way::SecondCopy: {
    // the second copy hands over to the first and ends
    m_copies.push_back(std::make_unique<DeviceHost>(m_session.installed({"MARVANE_WINDOW_SESSION=on"})));
    ASSERT_TRUE(m_copies.back()->waitForExit(std::chrono::seconds(60))) << m_copies.back()->errors();
    break;
  }
  }
}

// Minimised by its own box and brought back, again and again: each cycle starts from the
// state the last one left.
TEST_P(DesktopWindows, TheMainWindowMinimisedByItsButtonComesBackEachTime) {
  const Way way = std::get<0>(GetParam());
  ASSERT_NO_FATAL_FAILURE(startWithTray());
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::string why = "cycle " + std::to_string(cycle) + ": ";
    minimiseByItsButton(m_main);
    ASSERT_NO_FATAL_FAILURE(expectMinimised(m_main, why + "the minimise box"));
    if (cycle == 1 && way == Way::TrayMenuOpen)
      m_session.screenshot("windows-1-minimised");
    ASSERT_NO_FATAL_FAILURE(restoreBy(way));
    ASSERT_NO_FATAL_FAILURE(expectRestored(m_main, m_x, m_y, why + wayName(way)));
    if (cycle == 1 && way == Way::TrayDoubleClick)
      m_session.screenshot("windows-2-restored");
  }
}

// A notification area that starts after the program still gets its icon, and the icon works;
// so does the one that starts when that one has ended.
using DesktopTrayStartedLater = DesktopWindows;
TEST_P(DesktopTrayStartedLater, GetsTheIconThatBringsTheMainWindowBack) {
  ASSERT_NO_FATAL_FAILURE(startWithTray(false));
  minimiseByItsButton(m_main);
  ASSERT_NO_FATAL_FAILURE(expectMinimised(m_main, "the minimise box"));
  ASSERT_NO_FATAL_FAILURE(restoreBy(std::get<0>(GetParam())));
  ASSERT_NO_FATAL_FAILURE(expectRestored(m_main, m_x, m_y, "the late tray's icon"));

  // The next tray comes once the program has heard this one go. The toolkit docks the icon anew
  // on each change of tray it hears of: a tray that is already there when the program hears the
  // last one go gets the icon twice, and the first copy closes at once (this tray, unlike a
  // desktop's, leaves its place empty). The program hears the display's events in their order:
  // once the server has ended the tray, the click on the minimise box comes after its end.
  m_helpers.back()->killNow();
  testsupport::XProperties x11(display().display());
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return x11.selectionOwner("_NET_SYSTEM_TRAY_S0") == 0; },
                                        std::chrono::seconds(20)))
      << "the ended tray still holds the selection";
  minimiseByItsButton(m_main);
  ASSERT_NO_FATAL_FAILURE(expectMinimised(m_main, "the minimise box"));
  DeviceHost &next = helper(UI_TRAY_HOST_PATH);
  ASSERT_TRUE(next.waitForLine("tray ready")) << next.errors();
  ASSERT_TRUE(dockedIcon(next, m_iconX, m_iconY)) << next.transcript() << m_session.program().errors();
  ASSERT_NO_FATAL_FAILURE(restoreBy(std::get<0>(GetParam())));
  ASSERT_NO_FATAL_FAILURE(expectRestored(m_main, m_x, m_y, "the next tray's icon"));
}

// Under a window manager, as users click: the menu bar and the pickers.
using DesktopUnderOpenbox = DesktopWindows;

// A menu of the main window's bar, clicked at its title: the menu that opens, 0 when the click
// opened nothing.
unsigned long clickedMenu(const VirtualDisplay &display, unsigned long main, int titleX) {
  const std::vector<unsigned long> before = display.menusShown();
  int x = 0, y = 0;
  if (!display.position(main, x, y) ||
      !display.xdotool("mousemove " + std::to_string(x + titleX) + " " + std::to_string(y + kMenuBarY) + " click 1"))
    return 0;
  return display.waitForMenu(before);
}

// The first click on a title opens its menu: after the tray menu was used and closed, and after
// Escape closed the menu of another title.
TEST_P(DesktopUnderOpenbox, TheMenuBarOpensOnTheFirstClickAfterTheTrayMenuAndAfterEscape) {
  ASSERT_NO_FATAL_FAILURE(startWithTray());
  // the main window has no maximise box: the window manager offers no maximise either
  testsupport::XProperties x11(display().display());
  EXPECT_FALSE(x11.listsAtom(xcb_window_t(m_main), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_TRUE(x11.listsAtom(xcb_window_t(m_main), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MINIMIZE"));
  const std::vector<unsigned long> idle = display().menusShown();
  ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(m_iconX) + " " + std::to_string(m_iconY) + " click 3"));
  unsigned long trayMenu = 0;
  ASSERT_NO_FATAL_FAILURE(expectMenuAtTheIcon(idle, trayMenu));
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(trayMenu)) << "Escape left the tray menu open";

  const unsigned long actions = clickedMenu(display(), m_main, kActionsTitleX);
  ASSERT_NE(0u, actions) << "the first click on Actions after the tray menu opened nothing";
  m_session.screenshot("menus-1-actions-after-the-tray-menu");
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(actions)) << "Escape left the Actions menu open";
  const unsigned long manage = clickedMenu(display(), m_main, kManageTitleX);
  ASSERT_NE(0u, manage) << "the first click on Manage after Escape opened nothing";
  m_session.screenshot("menus-2-manage-after-escape");
  ASSERT_TRUE(display().key("Escape"));
  EXPECT_TRUE(display().waitUntilGone(manage)) << "Escape left the Manage menu open";
}

// A picker opens over the window that asked for it and hands the focus back to that window, not
// to the main window: the chat's Add Users, cancelled with Escape.
TEST_P(DesktopUnderOpenbox, APickerHandsTheFocusBackToTheWindowThatOpenedIt) {
  ASSERT_NO_FATAL_FAILURE(startWithTray());
  unsigned long chat = m_session.menuCommand(m_main, "a c");
  ASSERT_NE(0u, chat) << m_session.program().errors();
  if (display().nameOf(chat) == "Set Chat Subject") {
    m_session.replaceText("Plans");
    ASSERT_TRUE(display().key("Return"));
    // the question is the main window's: the focus may pass by it on the way to the chat
    chat = display().waitForFocusAway({chat, m_main});
    ASSERT_NE(0u, chat) << m_session.program().errors();
  }
  int chatX = 0, chatY = 0, chatWidth = 0, chatHeight = 0;
  ASSERT_TRUE(display().position(chat, chatX, chatY));
  ASSERT_TRUE(display().size(chat, chatWidth, chatHeight));
  EXPECT_FALSE(chatX == 0 && chatY == 0) << "the chat window opened in the screen's corner";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const unsigned long picker = m_session.menuCommand(chat, "u a");
    ASSERT_NE(0u, picker) << m_session.program().errors();
    EXPECT_EQ("Add Users...", display().nameOf(picker));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(display().position(picker, x, y));
    ASSERT_TRUE(display().size(picker, width, height));
    // over the chat: the two overlap
    EXPECT_TRUE(x < chatX + chatWidth && chatX < x + width && y < chatY + chatHeight && chatY < y + height)
        << "picker at " << x << "," << y << ", chat at " << chatX << "," << chatY;
    if (round == 1)
      m_session.screenshot("pickers-1-chat-add-users");
    ASSERT_TRUE(display().key("Escape"));
    EXPECT_TRUE(m_session.focusReturnsTo(chat)) << "the focus is on " << display().nameOf(display().focused());
  }
}

// The calendar's week grid under the window manager, as a user clicks: the Calendar tab, then a
// cell of the week while another window is active; the cell clicked is the one
// selected (drawn in the selection's colour where the pointer was).
TEST_P(DesktopUnderOpenbox, AClickInTheCalendarsWeekGridSelectsTheCellUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(startWithTray());
  // Actions > Share Calendar
  const unsigned long calendar = m_session.menuCommand(m_main, "a l");
  ASSERT_NE(0u, calendar) << m_session.program().errors();
  ASSERT_EQ("Calendar", display().nameOf(calendar));
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(display().position(calendar, x, y));
  ASSERT_TRUE(display().size(calendar, width, height));
  // the window's frame, then the tab control and the grid as the window lays them out
  const int clientX = x + 3, clientY = y + 23;
  const std::string highlight = "0a246a";
  auto pixel = [&](int px, int py) {
    const std::filesystem::path file = m_session.home().path() / "screen.png";
    uihost::Image screen;
    if (!display().screenshot(file) || !uihost::loadPng(file.string(), screen) || px >= screen.width ||
        py >= screen.height)
      return std::string("?");
    char text[8];
    std::snprintf(text, sizeof text, "%06x", unsigned(screen.at(px, py)) & 0xFFFFFFu);
    return std::string(text);
  };
  // the Calendar tab, once the own calendar is open and the tabs show
  const std::string calendarTab = std::to_string(clientX + 278) + " " + std::to_string(clientY + 17);
  // Friday, beside the main window that comes up in the middle of the screen
  const int cellX = x + width - 70, cellY = clientY + (height - 26) / 2 + 20;
  ASSERT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        display().xdotool("mousemove " + calendarTab + " click 1");
        const std::string shown = pixel(cellX, cellY);
        return shown != "?" && shown != "d4d0c8";
      },
      std::chrono::seconds(30)));
  // another window active, then the click
  ASSERT_TRUE(display().xdotool("windowactivate --sync " + std::to_string(m_main)));
  ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(cellX) + " " + std::to_string(cellY) + " click 1"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return pixel(cellX, cellY) == highlight; }, std::chrono::seconds(20)))
      << "at the cell clicked: " << pixel(cellX, cellY);
  m_session.screenshot("calendar-1-cell-clicked");
}

INSTANTIATE_TEST_SUITE_P(Openbox, DesktopUnderOpenbox,
                         ::testing::Combine(::testing::Values(Way::TrayMenuOpen), ::testing::Values(Manager::Openbox)),
                         [](const auto &) { return std::string("UnderOpenbox"); });

INSTANTIATE_TEST_SUITE_P(Managers, DesktopTrayStartedLater,
                         ::testing::Combine(::testing::Values(Way::TrayDoubleClick),
                                            ::testing::Values(Manager::None, Manager::Openbox)),
                         [](const auto &info) { return std::get<1>(info.param) == Manager::None ? "Alone" : "UnderOpenbox"; });

INSTANTIATE_TEST_SUITE_P(Ways, DesktopWindows,
                         ::testing::Combine(::testing::Values(Way::TrayDoubleClick, Way::TrayMenuOpen, Way::SecondCopy),
                                            ::testing::Values(Manager::None, Manager::Openbox)),
                         [](const auto &info) {
                           return wayName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Manager::None ? "Alone" : "UnderOpenbox");
                         });

} // namespace
