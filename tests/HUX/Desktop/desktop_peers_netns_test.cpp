// marvane-desktop between devices: the program as users run it in one network namespace, two
// device hosts with the membership service in others. The peers reach the user's main window
// and the client's automation object lists them; the screenshot is the README's picture. A peer's
// sticky note comes up as a pager; with that peer in Do Not Disturb, the Actions menu greys what
// its context menu greys; file offers stack up as pagers and the folder browser opens
// above them; a file dropped from another program on a peer who is not authenticated asks to
// authenticate him, and the program goes on taking input. Two users, each with the program on a
// screen of their own, authenticate each other from the menu.
#include "DesktopSession.h"
#include "ServiceDevices.h"
#include "SessionBus.h"
#include "XProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <thread>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

// The screen of the tests' displays; where a file pager's buttons are: the middle of their row
// above its bottom edge, and the third button (Choose Destination) from its left edge.
constexpr int kScreenWidth = 1024, kScreenHeight = 768, kPagerButtonsFromBottom = 16, kChooseDestinationX = 200;
// In the main window: the Actions title of its menu bar and the first user's row of its list;
// in a menu, where its items' texts begin (right of their icons).
constexpr int kActionsTitleX = 63, kMenuBarY = 34, kFirstUserX = 51, kFirstUserY = 107, kMenuTextX = 30;
// The items the Actions menu begins with, which an unauthenticated user's context menu holds after
// its first (Authenticate), and three of them.
constexpr size_t kSharedItems = 7, kStickyNoteItem = 0, kChatItem = 1, kSendFilesItem = 4, kContextFirst = 1;

// The lines of text a menu shows, top to bottom: true where the line is greyed (drawn without
// black, as a disabled item is). The icons at the left and the separators' thin lines are left
// out; empty when the menu cannot be read.
std::vector<bool> greyedLines(const VirtualDisplay &display, unsigned long menu) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!display.position(menu, x, y) || !display.size(menu, width, height))
    return {};
  testsupport::XProperties x11(display.display());
  const std::vector<uint32_t> pixels = x11.pixels(x, y, width, height);
  std::vector<bool> lines;
  int start = -1, darkest = 255;
  for (int row = 0; row <= height && !pixels.empty(); ++row) {
    int rowDarkest = 255;
    for (int column = kMenuTextX; row < height && column < width - 4; ++column) {
      const uint32_t pixel = pixels[size_t(row) * size_t(width) + size_t(column)];
      rowDarkest = std::min(rowDarkest, int(((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)) / 3);
    }
    if (rowDarkest < 0xE0) { // text, on the menu's white
      darkest = start < 0 ? rowDarkest : std::min(darkest, rowDarkest);
      start = start < 0 ? row : start;
    } else if (start >= 0) {
      if (row - start >= 4)
        lines.push_back(darkest >= 0x50);
      start = -1;
    }
  }
  return lines;
}

// The menu the clicks open, read once it is drawn and closed again with Escape; a screenshot
// named `shot` of it open. Empty when no menu opened.
std::vector<bool> menuLines(DesktopSession &session, const std::string &clicks, const std::string &shot) {
  const VirtualDisplay &display = session.display();
  const std::vector<unsigned long> idle = display.menusShown();
  if (!display.xdotool(clicks))
    return {};
  const unsigned long menu = display.waitForMenu(idle, std::chrono::seconds(30));
  EXPECT_NE(0u, menu) << "no menu opened for " << clicks;
  if (menu == 0)
    return {};
  std::vector<bool> lines, last;
  VirtualDisplay::waitUntil(
      [&] {
        last = lines;
        lines = greyedLines(display, menu);
        return lines.size() > kSharedItems && lines == last;
      },
      std::chrono::seconds(30));
  session.screenshot(shot);
  display.key("Escape");
  EXPECT_TRUE(display.waitUntilGone(menu)) << "Escape left the menu open";
  return lines;
}

// A visible window that is not one of `before`, once it stands still (a pager slides into
// place); 0 when none came to rest.
unsigned long stillWindow(const VirtualDisplay &display, const std::vector<unsigned long> &before) {
  unsigned long window = 0;
  int x = -1, y = -1;
  const bool still = VirtualDisplay::waitUntil(
      [&] {
        unsigned long now = 0;
        for (unsigned long shown : display.windowsNamed(".*"))
          if (std::find(before.begin(), before.end(), shown) == before.end())
            now = shown;
        int nowX = 0, nowY = 0;
        const bool still = now != 0 && now == window && display.position(now, nowX, nowY) && nowX == x && nowY == y;
        window = now;
        display.position(window, x, y);
        return still;
      },
      std::chrono::seconds(60));
  return still ? window : 0;
}

class DesktopWithPeers : public testsupport::ServiceDevices {
protected:
  DesktopWithPeers() : ServiceDevices(3) { m_secure = true; }

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    const std::string why = m_session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override { m_session.stop(); }

  DesktopSession m_session;
};

TEST_F(DesktopWithPeers, PeersOnTheNetworkShowInTheUsersMainWindow) {
  testsupport::SessionBus bus(m_session.home().str(), m_bridge.device(0));
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}, m_bridge.device(0)));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0)));
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  DeviceHost &bo = device(1, "Bo", {"ims create"});
  device(2, "Cleo", {});

  std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  std::string members;
  EXPECT_TRUE(tool->until(
      [&] {
        members = tool->command("members", "members ");
        return members.find(" Bo") != std::string::npos && members.find(" Cleo") != std::string::npos;
      },
      std::chrono::seconds(120)))
      << members << "\n" << program.errors();
  // the rows are painted with the next frame
  std::this_thread::sleep_for(std::chrono::seconds(1));
  m_session.screenshot("desktop-8-main-window-with-peers");
  tool->killNow();

  // Bo's sticky note comes up as a pager on the user's screen.
  const VirtualDisplay &display = m_session.display();
  const std::vector<unsigned long> before = display.windowsNamed(".*");
  const std::string anna = huidOf(bo, "Anna Lind");
  ASSERT_FALSE(anna.empty()) << bo.transcript();
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            bo.command("ims sendInstantMsg " + anna + " - - Lunch at noon?", "ims sendInstantMsg"));
  // the pager slides into place: pictured once it stands still
  const unsigned long pager = stillWindow(display, before);
  ASSERT_NE(0u, pager) << program.errors();
  int width = 0, height = 0;
  ASSERT_TRUE(display.size(pager, width, height));
  EXPECT_LE(100, width);
  EXPECT_LE(60, height);
  m_session.screenshot("desktop-12-pager");

  // Bo selected: the Actions menu greys what Bo's context menu greys, the items Do Not Disturb
  // rules out among them
  int mainX = 0, mainY = 0;
  ASSERT_TRUE(display.position(main, mainX, mainY));
  const std::string boRow = "mousemove " + std::to_string(mainX + kFirstUserX) + " " + std::to_string(mainY + kFirstUserY);
  const std::string actionsTitle =
      "mousemove " + std::to_string(mainX + kActionsTitleX) + " " + std::to_string(mainY + kMenuBarY) + " click 1";
  ASSERT_TRUE(display.xdotool(boRow + " click 1"));
  // the items both menus hold, as the context menu shows them
  auto shared = [](const std::vector<bool> &context) {
    return context.size() < kContextFirst + kSharedItems
               ? context
               : std::vector<bool>(context.begin() + kContextFirst, context.begin() + kContextFirst + kSharedItems);
  };
  std::vector<bool> context = shared(menuLines(m_session, boRow + " click 3", "menus-3-bo-available-context"));
  ASSERT_EQ(kSharedItems, context.size());
  EXPECT_FALSE(context[kChatItem]) << "a chat with Bo, available, is greyed";
  std::vector<bool> actions = menuLines(m_session, actionsTitle, "menus-4-bo-available-actions");
  actions.resize(std::min(actions.size(), kSharedItems));
  EXPECT_EQ(context, actions);
  EXPECT_EQ("mms setUserDND 0x00000000", bo.command("mms setUserDND 1", "mms setUserDND"));
  // once Anna's client knows
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        context = shared(menuLines(m_session, boRow + " click 3", "menus-5-bo-in-do-not-disturb-context"));
        return context.size() == kSharedItems && context[kChatItem];
      },
      std::chrono::seconds(60)))
      << ::testing::PrintToString(context);
  actions = menuLines(m_session, actionsTitle, "menus-6-bo-in-do-not-disturb-actions");
  ASSERT_GE(actions.size(), kSharedItems);
  actions.resize(kSharedItems);
  EXPECT_EQ(context, actions);
  for (size_t item : {kStickyNoteItem, kChatItem, kSendFilesItem})
    EXPECT_TRUE(actions[item]) << "item " << item << " of Actions is not greyed";
}

// Two peers offer files: their pagers stack up at the screen's bottom right, always on top.
// Choose Destination on one opens the folder browser above both of them (the stacking the
// display reports), all of it on the screen.
TEST_F(DesktopWithPeers, ChooseDestinationOpensTheFolderBrowserAboveThePagers) {
  m_session.start(m_session.installed({}, {}, m_bridge.device(0)));
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  DeviceHost &bo = device(1, "Bo", {"fts create"});
  DeviceHost &cleo = device(2, "Cleo", {"fts create"});
  testsupport::TempDir files;
  const std::string offered = (files.path() / "budget-2027.bin").string();
  std::ofstream(offered) << "figures";
  const VirtualDisplay &display = m_session.display();
  std::vector<unsigned long> pagers;
  for (DeviceHost *peer : {&bo, &cleo}) {
    const std::string anna = huidOf(*peer, "Anna Lind");
    ASSERT_FALSE(anna.empty()) << peer->transcript();
    std::vector<unsigned long> before = display.windowsNamed(".*");
    before.insert(before.end(), pagers.begin(), pagers.end());
    const std::string answer = peer->command("fts send " + anna + " " + offered, "fts send");
    ASSERT_EQ(0u, answer.rfind("fts send 0x00000000", 0)) << answer;
    const unsigned long pager = stillWindow(display, before);
    ASSERT_NE(0u, pager) << m_session.program().errors();
    pagers.push_back(pager);
  }
  // the newer pager sits above the older; its third button is Choose Destination
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(display.position(pagers.back(), x, y));
  ASSERT_TRUE(display.size(pagers.back(), width, height));
  ASSERT_TRUE(display.xdotool("mousemove " + std::to_string(x + kChooseDestinationX) + " " +
                              std::to_string(y + height - kPagerButtonsFromBottom) + " click 1"));
  const unsigned long browser = display.waitForFocus("Browse for Folder");
  ASSERT_NE(0u, browser) << "no folder browser; the focus is on " << display.nameOf(display.focused());
  testsupport::XProperties x11(display.display());
  const std::vector<xcb_window_t> stacking = x11.stacking();
  auto place = [&](unsigned long window) {
    return std::find(stacking.begin(), stacking.end(), xcb_window_t(window)) - stacking.begin();
  };
  for (unsigned long pager : pagers)
    EXPECT_GT(place(browser), place(pager)) << "the folder browser is under a pager";
  int bx = 0, by = 0, bw = 0, bh = 0;
  ASSERT_TRUE(display.position(browser, bx, by));
  ASSERT_TRUE(display.size(browser, bw, bh));
  EXPECT_TRUE(bx >= 0 && by >= 0 && bx + bw <= kScreenWidth && by + bh <= kScreenHeight)
      << bw << "x" << bh << "+" << bx << "+" << by;
  m_session.screenshot("choose-destination-above-the-pagers");
  ASSERT_TRUE(display.key("Escape"));
}

// A file dragged from another program (as from a file manager) onto Bo, who is not
// authenticated: the question whether to authenticate him first comes up and takes the keys. No
// leaves the program taking input: its menus open from the keyboard and the mouse. Dropped again,
// Yes starts the authentication: Bo's device is asked.
TEST_F(DesktopWithPeers, DropOnAPeerWhoIsNotAuthenticatedAsksAndTheProgramGoesOn) {
  testsupport::SessionBus bus(m_session.home().str(), m_bridge.device(0));
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}, m_bridge.device(0)));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}, {}, m_bridge.device(0)));
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  DeviceHost &bo = device(1, "Bo", {});
  std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable(), m_bridge.device(0));
  ASSERT_NE(nullptr, tool);
  std::string status;
  ASSERT_TRUE(tool->until(
      [&] {
        status = tool->command("security Bo", "security ");
        return status.size() > 2 && status.compare(status.size() - 2, 2, " 1") == 0;
      },
      std::chrono::seconds(120)))
      << status << "\n" << program.errors();
  tool->killNow();
  // the rows are painted with the next frame
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const VirtualDisplay &display = m_session.display();
  int mainX = 0, mainY = 0, mainWidth = 0, mainHeight = 0;
  ASSERT_TRUE(display.position(main, mainX, mainY));
  ASSERT_TRUE(display.size(main, mainWidth, mainHeight));
  const int boX = mainX + kFirstUserX, boY = mainY + kFirstUserY;
  // the other program's window at the screen's bottom right, clear of the main window
  const int sourceX = kScreenWidth - 140, sourceY = kScreenHeight - 120;
  ASSERT_TRUE(mainX + mainWidth < sourceX || mainY + mainHeight < sourceY)
      << "the main window " << mainWidth << "x" << mainHeight << "+" << mainX << "+" << mainY << " covers the source";
  testsupport::TempDir files;
  const std::string dropped = (files.path() / "minutes.txt").string();
  std::ofstream(dropped) << "minutes";
  DeviceHost::Options options;
  options.program = FILE_DRAG_SOURCE_PROGRAM;
  options.programName = "file_drag_source";
  options.sharedHome = m_session.home().str();
  options.environment = {"DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb"};
  options.arguments = {std::to_string(sourceX), std::to_string(sourceY), "120", "100", dropped};
  DeviceHost source(options);
  ASSERT_TRUE(source.waitForLine("ready")) << source.errors();

  // pressed on the source, moved over Bo's row in steps, held there, let go
  auto dragOntoBo = [&] {
    std::string drag = "mousemove " + std::to_string(sourceX + 60) + " " + std::to_string(sourceY + 50) +
                       " mousedown 1";
    for (int step = 1; step <= 10; ++step)
      drag += " sleep 0.1 mousemove " + std::to_string(sourceX + 60 + (boX - sourceX - 60) * step / 10) + " " +
              std::to_string(sourceY + 50 + (boY - sourceY - 50) * step / 10);
    return display.xdotool(drag + " sleep 0.3 mousemove " + std::to_string(boX + 2) + " " + std::to_string(boY) +
                           " sleep 0.5 mouseup 1");
  };
  const size_t before = source.lines().size();
  ASSERT_TRUE(dragOntoBo());
  const unsigned long question = display.waitForFocus("Authentication Required");
  ASSERT_NE(0u, question) << "no question after the drop; the focus is on " << display.nameOf(display.focused())
                          << "\n" << source.transcript() << program.errors();
  EXPECT_TRUE(source.waitFor([](const std::string &line) { return line == "dragged 1"; }, std::chrono::seconds(30),
                             before))
      << "the drop was not taken as a copy: " << source.transcript();
  m_session.screenshot("drop-1-authentication-required");
  ASSERT_TRUE(display.key("n"));
  ASSERT_TRUE(display.waitUntilGone(question)) << "No left the question open";
  ASSERT_TRUE(m_session.focusReturnsTo(main));

  // the program takes input: the keyboard's menu command and the mouse's context menu
  const unsigned long about = m_session.menuCommand(main, "h a");
  ASSERT_NE(0u, about) << program.errors();
  EXPECT_EQ("About", display.nameOf(about));
  ASSERT_TRUE(display.key("Escape"));
  ASSERT_TRUE(m_session.focusReturnsTo(main));
  const std::vector<unsigned long> idle = display.menusShown();
  ASSERT_TRUE(display.xdotool("mousemove " + std::to_string(boX) + " " + std::to_string(boY) + " click 3"));
  const unsigned long context = display.waitForMenu(idle);
  ASSERT_NE(0u, context) << "no context menu after the question";
  ASSERT_TRUE(display.key("Escape"));
  ASSERT_TRUE(display.waitUntilGone(context));
  EXPECT_TRUE(lineStarting(bo, "mms event authrequest", 0, std::chrono::seconds(1)).empty())
      << "No started the authentication";

  // again, and Yes: Bo's device is asked to authenticate
  const size_t asked = bo.lines().size();
  ASSERT_TRUE(dragOntoBo());
  const unsigned long again = display.waitForFocus("Authentication Required");
  ASSERT_NE(0u, again) << "no question after the second drop; the focus is on "
                       << display.nameOf(display.focused());
  ASSERT_TRUE(display.key("y"));
  EXPECT_TRUE(display.waitUntilGone(again)) << "Yes left the question open";
  EXPECT_FALSE(lineStarting(bo, "mms event authrequest", asked, std::chrono::seconds(60)).empty())
      << bo.transcript() << program.errors();
  m_session.screenshot("drop-2-authentication-started");
}

// Two users, each with marvane-desktop on a screen of their own, their devices in network
// namespaces of their own.
class TwoDesktops : public testsupport::ServiceDevices {
protected:
  struct User {
    explicit User(const char *userName) : name(userName) {}
    const char *name;
    DesktopSession session;
    std::unique_ptr<testsupport::SessionBus> bus;
    unsigned long main = 0;
    std::unique_ptr<DeviceHost> tool;
  };

  TwoDesktops() : ServiceDevices(2) {}

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    const std::string why = m_anna.session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override {
    for (User *user : {&m_anna, &m_bert}) {
      if (user->tool != nullptr)
        user->tool->killNow();
      user->session.stop();
    }
  }

  // The user's program registered, started and through its first run; its tool connected.
  void start(User &user, int device, const std::string &email) {
    const std::string netns = m_bridge.device(device);
    user.bus = std::make_unique<testsupport::SessionBus>(user.session.home().str(), netns);
    ASSERT_TRUE(user.bus->start()) << user.bus->error();
    {
      DeviceHost registration(user.session.installed({user.bus->addressVariable()}, {"-RegServer"}, netns));
      ASSERT_TRUE(registration.waitForExit()) << registration.errors();
    }
    user.session.start(user.session.installed({user.bus->addressVariable()}, {}, netns));
    user.main = user.session.firstRun(user.name, email);
    ASSERT_NE(0u, user.main);
    user.tool = user.session.connectedTool(user.bus->addressVariable(), netns);
    ASSERT_NE(nullptr, user.tool);
  }

  // The security status (0 none, 1 not authenticated, 2 authenticated) the user's client keeps
  // for the peer so named, as its automation object gives it; -1 when it lists nobody so named.
  static int securityOf(User &user, const std::string &peer) {
    const std::string line = user.tool->command("security " + peer, "security ");
    const size_t at = line.rfind(' ');
    return line == "security none" || at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 1);
  }

  // Anna asks to authenticate Bert from her menu and Bert accepts on his pager: both screens show
  // the code-word prompt with the focus. Screenshots of the chooser and the pager named after `shots`.
  bool codeWordsOnBothScreens(const std::string &shots) {
    const VirtualDisplay &annaScreen = m_anna.session.display(), &bertScreen = m_bert.session.display();
    const unsigned long chooser = m_anna.session.menuCommand(m_anna.main, "m s a");
    EXPECT_EQ("Authenticate User", annaScreen.nameOf(chooser));
    if (chooser == 0)
      return false;
    // Bert is offered, the only one: Space chooses him, Enter starts
    const std::vector<unsigned long> before = bertScreen.windowsNamed(".*");
    annaScreen.key("space");
    m_anna.session.screenshot(shots + "-anna-chooser");
    annaScreen.key("Return");
    const unsigned long pager = stillWindow(bertScreen, before);
    int width = 0, height = 0;
    EXPECT_TRUE(pager != 0 && bertScreen.size(pager, width, height)) << "no request on Bert's screen";
    if (pager == 0)
      return false;
    m_bert.session.screenshot(shots + "-bert-request");
    // Accept, the pager's first button
    bertScreen.xdotool("mousemove --window " + std::to_string(pager) + " 40 " + std::to_string(height - 16) + " click 1");
    const bool anna = annaScreen.waitForFocus("Bert Berg Certificate") != 0;
    const bool bert = bertScreen.waitForFocus("Anna Lind Certificate") != 0;
    EXPECT_TRUE(anna && bert);
    return anna && bert;
  }
  std::string errors() {
    return "Anna:\n" + m_anna.session.program().errors() + "\nBert:\n" + m_bert.session.program().errors();
  }

  User m_anna{"Anna Lind"};
  User m_bert{"Bert Berg"};
};

// Anna authenticates Bert from her menu: the chooser offers him (once cancelled, it opens again),
// his pager asks him, and both screens show the code words. First the words read out differ: Anna's Enter takes the safe
// default, Cancel, and both screens say the authentication was cancelled; nobody is
// authenticated. Then they match: both approve, both see the success, and each client keeps the
// other as authenticated.
TEST_F(TwoDesktops, AuthenticateUserFromTheMenuWithTheCodeWordsComparedOnBothScreens) {
  start(m_anna, 0, "anna@example.org");
  start(m_bert, 1, "bert@example.org");
  ASSERT_TRUE(m_anna.tool->until([&] { return securityOf(m_anna, m_bert.name) == 1; }, std::chrono::seconds(120)))
      << m_anna.tool->command("members", "members ");
  ASSERT_TRUE(m_bert.tool->until([&] { return securityOf(m_bert, m_anna.name) == 1; }, std::chrono::seconds(120)));
  const VirtualDisplay &annaScreen = m_anna.session.display(), &bertScreen = m_bert.session.display();

  // a chooser cancelled leaves the menus working: the next command opens it again
  const unsigned long chooser = m_anna.session.menuCommand(m_anna.main, "m s a");
  EXPECT_EQ("Authenticate User", annaScreen.nameOf(chooser));
  ASSERT_TRUE(annaScreen.key("Escape"));
  ASSERT_TRUE(m_anna.session.focusReturnsTo(m_anna.main));

  ASSERT_TRUE(codeWordsOnBothScreens("auth-1")) << errors();
  m_anna.session.screenshot("auth-1-anna-code-words");
  m_bert.session.screenshot("auth-1-bert-code-words");
  ASSERT_TRUE(annaScreen.key("Return"));
  EXPECT_NE(0u, annaScreen.waitForFocus("Authentication Cancelled")) << errors();
  EXPECT_NE(0u, bertScreen.waitForFocus("Authentication Cancelled")) << errors();
  EXPECT_TRUE(bertScreen.windowsNamed("Anna Lind Certificate").empty());
  m_anna.session.screenshot("auth-2-anna-cancelled");
  m_bert.session.screenshot("auth-2-bert-cancelled");
  for (User *user : {&m_anna, &m_bert}) {
    ASSERT_TRUE(user->session.display().key("Return"));
    EXPECT_TRUE(user->session.focusReturnsTo(user->main)) << user->name;
  }
  EXPECT_EQ(1, securityOf(m_anna, m_bert.name));
  EXPECT_EQ(1, securityOf(m_bert, m_anna.name));
  EXPECT_TRUE(m_anna.session.trustedPeers().empty());
  EXPECT_TRUE(m_bert.session.trustedPeers().empty());

  ASSERT_TRUE(codeWordsOnBothScreens("auth-3")) << errors();
  ASSERT_TRUE(annaScreen.key("a")); // Approve
  // Anna waits for Bert, her words still on show
  EXPECT_NE(0u, annaScreen.waitForFocus("Authentication in Progress")) << errors();
  m_anna.session.screenshot("auth-4-anna-waiting");
  ASSERT_TRUE(bertScreen.key("a"));
  EXPECT_NE(0u, annaScreen.waitForFocus("Authentication Successful")) << errors();
  EXPECT_NE(0u, bertScreen.waitForFocus("Authentication Successful")) << errors();
  m_anna.session.screenshot("auth-5-anna-successful");
  m_bert.session.screenshot("auth-5-bert-successful");
  EXPECT_TRUE(m_anna.tool->until([&] { return securityOf(m_anna, m_bert.name) == 2; }));
  EXPECT_TRUE(m_bert.tool->until([&] { return securityOf(m_bert, m_anna.name) == 2; }));
  // each keeps the other's certificate among the trusted
  for (auto [user, peer] : {std::pair{&m_anna, &m_bert}, std::pair{&m_bert, &m_anna}}) {
    const std::vector<std::string> trusted = user->session.trustedPeers();
    ASSERT_EQ(1u, trusted.size()) << user->name;
    EXPECT_NE(std::string::npos, trusted[0].find(std::string("/CN=") + peer->name + "/")) << trusted[0];
  }
  for (User *user : {&m_anna, &m_bert}) {
    ASSERT_TRUE(user->session.display().key("Return"));
    EXPECT_TRUE(user->session.focusReturnsTo(user->main)) << user->name;
  }
  m_anna.session.screenshot("auth-6-anna-main-window");
}

} // namespace
