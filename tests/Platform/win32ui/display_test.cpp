// The display host on a real X server: a private Xvfb, a program on it, and the user's
// input through XTest (xdotool). Without Xvfb or xdotool the tests skip and say why.
#include "PipedChild.h"
#include "TempDir.h"
#include "XProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(20);

using testsupport::Child;
using testsupport::findProgram;

class Display : public ::testing::Test {
protected:
  void SetUp() override {
    std::string xvfb = findProgram("Xvfb");
    m_xdotool = findProgram("xdotool");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed: the display host is not tested";
    if (m_xdotool.empty()) GTEST_SKIP() << "xdotool is not installed: the display host is not tested";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Xvfb picks a free display and writes its number to descriptor 3
    // no auto-repeat: a key held a moment on a busy machine stays one key; no reset when the last
    // client leaves, which would put back the default layout as soon as setxkbmap has set ours
    bool started = m_server.start({xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                   "-ardelay", "60000", "-noreset"},
                                  baseEnv(), false, fds[1]);
    close(fds[1]);
    m_server.out = fds[0];
    std::string number = started ? m_server.line() : std::string();
    if (number.empty()) GTEST_SKIP() << "Xvfb did not start: the display host is not tested";
    m_display = ":" + number;
    // the user's layout: US international, with a dead acute on the apostrophe key. xdotool presses
    // a keysym by the key that carries it; one the layout lacks it binds to a spare key for the
    // press and unbinds again, and a program that reads the keymap after the unbinding sees a key
    // without a symbol (the dead key then lost now and then)
    std::string setxkbmap = findProgram("setxkbmap");
    if (setxkbmap.empty()) GTEST_SKIP() << "setxkbmap is not installed: the display host is not tested";
    {
      Child layout;
      ASSERT_TRUE(layout.start({setxkbmap, "-display", m_display, "-layout", "us", "-variant", "intl"}, baseEnv(), false));
      ASSERT_EQ(layout.wait(), 0);
    }
    ASSERT_EQ(layoutVariant(setxkbmap), "intl") << "the server did not keep the layout";
    std::vector<std::string> env = baseEnv();
    env.push_back("DISPLAY=" + m_display);
    env.push_back("MARVANE_HOME=" + m_home.str());
    env.push_back("MARVANE_WINDOW_SESSION=off");
    env.push_back("LANG=C.UTF-8");
    m_env = env;
    startPeer(m_peer, true);
  }
  void startPeer(Child &peer, bool keepPlaces) {
    ASSERT_TRUE(peer.start({UI_DISPLAY_PEER_PATH}, m_env, true));
    std::string ready = peer.line();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    std::istringstream in(ready.substr(6));
    if (keepPlaces) in >> m_dialog[0] >> m_dialog[1] >> m_dialog[2] >> m_dialog[3];
    for (const char *name : {"edit", "button", "combo", "list", "tool"}) {
      std::istringstream place(peer.line());
      std::string what;
      std::vector<long> r(4);
      place >> what >> r[0] >> r[1] >> r[2] >> r[3];
      ASSERT_EQ(what, name);
      if (keepPlaces) m_places[what] = r;
    }
    // the windows are on the server, drawn and focused, before anybody clicks or types
    ASSERT_TRUE(answers(peer, "pixels", "pixels same"));
    ASSERT_TRUE(answers(peer, "focus", "focus 1 im"));
  }
  void TearDown() override {
    if (m_peer.in >= 0) m_peer.ask("quit");
    m_peer.stop();
    m_server.stop();
  }
  static std::vector<std::string> baseEnv() {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("LANG=", 0) == 0 ||
          v.rfind("LC_ALL=", 0) == 0 || v.rfind("MARVANE_", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
        continue;
      env.push_back(v);
    }
    // no desktop bus: the tray is the X one the test starts, or none
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus");
    return env;
  }
  // The layout variant the server has now, as setxkbmap reports it.
  std::string layoutVariant(const std::string &setxkbmap) {
    Child query;
    if (!query.start({setxkbmap, "-display", m_display, "-query"}, baseEnv(), true)) return std::string();
    close(query.in);
    query.in = -1;
    std::string variant;
    for (std::string l = query.line(); !l.empty(); l = query.line())
      if (l.rfind("variant:", 0) == 0) std::istringstream(l.substr(8)) >> variant;
    query.wait();
    return variant;
  }
  // XTest input: xdotool's own arguments, run to their end.
  void xdo(std::vector<std::string> args) {
    args.insert(args.begin(), m_xdotool);
    std::vector<std::string> env = baseEnv();
    env.push_back("DISPLAY=" + m_display);
    Child c;
    ASSERT_TRUE(c.start(args, env, false));
    ASSERT_EQ(c.wait(), 0);
  }
  void clickAt(long x, long y) { xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
  void clickOn(const std::string &what) {
    const std::vector<long> &r = m_places[what];
    clickAt((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  }
  // Asks until the answer comes; the program takes the server's events when it gets to them.
  bool answers(const std::string &command, const std::string &expected) { return answers(m_peer, command, expected); }
  bool answers(Child &peer, const std::string &command, const std::string &expected) {
    auto until = Clock::now() + kLimit;
    std::string got;
    while (Clock::now() < until) {
      got = peer.ask(command);
      if (got == expected) return true;
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
    }
    ADD_FAILURE() << command << ": " << got << ", not " << expected;
    return false;
  }

  testsupport::TempDir m_home;
  Child m_server, m_peer;
  std::string m_display, m_xdotool;
  std::vector<std::string> m_env;
  long m_dialog[4] = {};
  std::map<std::string, std::vector<long>> m_places;
};
} // namespace

TEST_F(Display, ADialogShowsAtItsPlaceWithTheLayersPixels) {
  EXPECT_EQ(m_dialog[0], 100);
  EXPECT_EQ(m_dialog[1], 80);
  // the server's pixels at the layer's rectangles, the topmost tool window's corner over
  // the dialog included, equal the layer's rendering
  EXPECT_TRUE(answers("pixels", "pixels same"));
  // a click on the dialog activates it; the topmost tool window stays above it
  clickAt(m_dialog[0] + 300, m_dialog[1] + 200);
  EXPECT_TRUE(answers("pixels", "pixels same"));
}

// Task bars and window switchers tell the program's windows apart: the caption is the title,
// the class is the program's with the window's role, and the window's icon is the X window's.
TEST_F(Display, EachWindowShowsItsCaptionClassRoleAndIcon) {
  testsupport::XProperties x(m_display);
  xcb_window_t dialog = x.named("Display");
  ASSERT_NE(dialog, 0u) << "no X window with the dialog's caption as _NET_WM_NAME";
  EXPECT_EQ(x.bytes(dialog, "WM_CLASS"), std::string("ui_display_peer\0ui_display_peer\0", 32));
  EXPECT_EQ(x.bytes(dialog, "WM_WINDOW_ROLE"), "PeerDialog");
  // _NET_WM_ICON: width, height, then that many ARGB pixels, for each size
  std::string icon = x.bytes(dialog, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 8u);
  uint32_t size[2];
  std::memcpy(size, icon.data(), 8);
  EXPECT_EQ(size[0], 32u);
  EXPECT_EQ(size[1], 32u);
  ASSERT_GE(icon.size(), 8 + 4 * size_t(size[0]) * size[1]);
  int opaque = 0, clear = 0;
  for (size_t i = 0; i < size_t(size[0]) * size[1]; ++i) {
    uint32_t argb;
    std::memcpy(&argb, icon.data() + 8 + 4 * i, 4);
    (argb >> 24 ? opaque : clear) += 1;
  }
  EXPECT_GT(opaque, 0) << "the icon is transparent";
  EXPECT_GT(clear, 0) << "the icon's mask is lost";
  // the topmost tool window has a role of its own
  bool tool = false;
  for (xcb_window_t w : x.windows()) tool = tool || x.bytes(w, "WM_WINDOW_ROLE") == "PeerTool";
  EXPECT_TRUE(tool);
  // so has a tool popup that is not topmost (a command bar's drop-down), with the program's class
  ASSERT_EQ(m_peer.ask("tip"), "tip");
  xcb_window_t tip = 0;
  for (auto until = Clock::now() + kLimit; Clock::now() < until && tip == 0;) {
    for (xcb_window_t w : x.windows())
      if (x.bytes(w, "WM_WINDOW_ROLE") == "PeerTip") tip = w;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
  ASSERT_NE(tip, 0u) << "no X window with the tip's role";
  EXPECT_EQ(x.bytes(tip, "WM_CLASS"), std::string("ui_display_peer\0ui_display_peer\0", 32));
}

// Windows shown and closed again and again (a pager per note) leave nothing behind: the windows
// that show one icon share one picture of it.
TEST_F(Display, WindowsShownAndClosedLeaveNoMemoryBehind) {
  ASSERT_TRUE(answers("popups 20", "popups 20"));
  auto heap = [&] { return std::strtoll(m_peer.ask("heap").c_str() + 5, nullptr, 10); };
  const long long before = heap();
  for (int round = 0; round < 30; ++round) // 300 in all, asked in rounds a busy machine answers in time
    ASSERT_TRUE(answers("popups 10", "popups 10"));
  // the windows' records go with the loop's next turns; a picture of the icon took 4 kB each
  long long now = 0;
  const auto deadline = Clock::now() + kLimit;
  while ((now = heap()) - before >= 300 * 1024 && Clock::now() < deadline)
    ASSERT_TRUE(answers("popups 1", "popups 1"));
  EXPECT_LT(now - before, 300 * 1024);
}

// The server's screens are the layer's monitors: its one screen, then the two monitors
// xrandr makes of it.
TEST_F(Display, TheServersMonitorsAreTheLayers) {
  EXPECT_TRUE(answers("monitors", "monitors 1 0,0,1024,768 work 0,0,1024,768 primary;"));
  std::string xrandr = findProgram("xrandr");
  if (xrandr.empty()) GTEST_SKIP() << "xrandr is not installed: several monitors are not tested";
  std::vector<std::string> env = baseEnv();
  env.push_back("DISPLAY=" + m_display);
  // the server's one output becomes the left monitor (the primary); the right one has none
  for (std::vector<std::string> args : {std::vector<std::string>{xrandr, "--setmonitor", "LEFT", "600/160x768/200+0+0", "screen"},
                                        std::vector<std::string>{xrandr, "--setmonitor", "RIGHT", "424/110x500/130+600+0", "none"}}) {
    Child set;
    ASSERT_TRUE(set.start(args, env, false));
    set.wait();
  }
  Child list;
  ASSERT_TRUE(list.start({xrandr, "--listmonitors"}, env, true));
  close(list.in);
  list.in = -1;
  bool taken = false;
  for (std::string l = list.line(); !l.empty(); l = list.line()) taken = taken || l.find("RIGHT") != std::string::npos;
  list.wait();
  if (!taken) GTEST_SKIP() << "this X server keeps one monitor (xrandr --setmonitor is not applied): several monitors are not tested";
  // the running program hears of them; the virtual screen and its windows stay as they were
  EXPECT_TRUE(answers("monitors", "monitors 2 0,0,600,768 work 0,0,600,768 primary; 600,0,1024,500 work 600,0,1024,500;"));
  EXPECT_TRUE(answers("pixels", "pixels same"));
}

TEST_F(Display, ADialogTakesClicksAndKeysOfTheUsersLayout) {
  clickOn("button");
  EXPECT_TRUE(answers("clicks", "clicks 1"));
  clickOn("edit");
  xdo({"type", "abc"});
  EXPECT_TRUE(answers("text", "text abc"));
}

// Keys typed while the program is busy all wait on the display; whatever it posts to itself in
// answer to the first comes before the keys typed after it, as on Windows, where posted
// messages come before input (a menu bar's keyboard mode, posted on Alt's release, takes the
// menu letters typed straight after).
TEST_F(Display, WhatTheProgramPostsInAnswerToAKeyComesBeforeTheKeysTypedAfter) {
  clickOn("edit");
  EXPECT_TRUE(answers("focus", "focus 1 im"));
  ASSERT_EQ("holding", m_peer.ask("hold"));
  xdo({"key", "a", "b", "c"});
  ASSERT_EQ("resumed", m_peer.ask("resume"));
  EXPECT_TRUE(answers("keys", "keys A+BC"));
}

TEST_F(Display, ADeadKeyComposesWithTheNextLetter) {
  clickOn("edit");
  EXPECT_TRUE(answers("focus", "focus 1 im"));
  xdo({"key", "dead_acute", "e"}); // the layout's dead key, then the letter it goes on
  EXPECT_TRUE(answers("text", "text \xC3\xA9"));
}

TEST_F(Display, ADropListClosesOnAClickOutside) {
  clickOn("combo");
  EXPECT_TRUE(answers("dropped", "dropped 1"));
  EXPECT_TRUE(answers("pixels", "pixels same")); // the list is on the server
  clickAt(700, 550);
  EXPECT_TRUE(answers("dropped", "dropped 0"));
}

TEST_F(Display, TheWheelScrollsAList) {
  clickOn("list");
  xdo({"click", "5"}); // a notch down: three lines
  EXPECT_TRUE(answers("top", "top 3"));
  xdo({"click", "4"});
  EXPECT_TRUE(answers("top", "top 0"));
}

// Text, a file list, a private format and a bitmap (as image/png) through the X clipboard,
// one program to another and back.
TEST_F(Display, ClipboardTextAndFilesRoundTripBetweenPrograms) {
  Child other;
  startPeer(other, false);
  const std::string kPicture = "3x2 ff0000 00ff00 0000ff 102030 ffffff 000000";
  const std::string files = "/tmp/Gr\xC3\xBC\xC3\x9F" "e one.txt;/tmp/two";
  EXPECT_EQ(m_peer.ask("copy Gr\xC3\xBC\xC3\x9F" "e from one"), "copied");
  EXPECT_TRUE(answers(other, "paste", "paste Gr\xC3\xBC\xC3\x9F" "e from one|" + files + "|01020003|" + kPicture));
  EXPECT_EQ(other.ask("copy back again"), "copied");
  EXPECT_TRUE(answers("paste", "paste back again|" + files + "|01020003|" + kPicture));
  other.ask("quit");
}

// Files dragged from another program (XDND) reach the dialog that accepts files as
// WM_DROPFILES, at the point of the drop, and the dragging program learns the copy.
TEST_F(Display, FilesDraggedFromAnotherProgramArriveAsDroppedFiles) {
  Child other; // its dialog lies over the first one's: the drop is its
  startPeer(other, false);
  ASSERT_TRUE(answers("source", "source ready"));
  xdo({"mousemove", "660", "470", "mousedown", "1"});
  const std::string files = "/tmp/Gr\xC3\xBC\xC3\x9F" "e one.txt;/tmp/two";
  ASSERT_EQ(m_peer.ask("drag " + files), "dragging");
  // the drag follows the pointer over the dialog's empty lower right part
  const long x = m_dialog[0] + 300, y = m_dialog[1] + 200;
  for (long step = 1; step <= 4; ++step)
    xdo({"mousemove", std::to_string(660 + (x - 660) * step / 4), std::to_string(470 + (y - 470) * step / 4)});
  // the button goes up once the target has taken the drag
  std::string action;
  while ((action = m_peer.line()) != "action 1" && !action.empty()) continue;
  EXPECT_EQ(action, "action 1");
  EXPECT_TRUE(answers(other, "drops", "drops none"));
  xdo({"mouseup", "1"});
  EXPECT_EQ(m_peer.line(), "dragged 1");
  EXPECT_TRUE(answers(other, "drops", "drops " + files + " " + std::to_string(x) + " " + std::to_string(y)));
  EXPECT_TRUE(answers("drops", "drops none"));
  other.ask("quit");
}

// A box that the program opens from a drop (asking whether to take the files) shows on the
// display and takes the keys: the drop reaches the program once the display's events are served,
// not inside their handling, where the box's loop would find the display waiting.
TEST_F(Display, ABoxOpenedByADropShowsAndTakesTheKeys) {
  Child other; // its dialog lies over the first one's: the drop is its
  startPeer(other, false);
  ASSERT_TRUE(answers(other, "askondrop", "asking"));
  ASSERT_TRUE(answers("source", "source ready"));
  xdo({"mousemove", "660", "470", "mousedown", "1"});
  const std::string files = "/tmp/one.txt;/tmp/two";
  ASSERT_EQ(m_peer.ask("drag " + files), "dragging");
  const long x = m_dialog[0] + 300, y = m_dialog[1] + 200;
  for (long step = 1; step <= 4; ++step)
    xdo({"mousemove", std::to_string(660 + (x - 660) * step / 4), std::to_string(470 + (y - 470) * step / 4)});
  std::string action;
  while ((action = m_peer.line()) != "action 1" && !action.empty()) continue;
  ASSERT_EQ(action, "action 1");
  xdo({"mouseup", "1"});
  EXPECT_EQ(m_peer.line(), "dragged 1");
  testsupport::XProperties screen(m_display);
  xcb_window_t box = 0;
  for (auto until = Clock::now() + kLimit; Clock::now() < until && !(box && screen.viewable(box));) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
    box = screen.named("Files Dropped");
  }
  ASSERT_TRUE(box && screen.viewable(box)) << "the box did not show";
  for (auto until = Clock::now() + kLimit; Clock::now() < until && screen.focus() != box;) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
  EXPECT_EQ(box, screen.focus()) << "the box has not the focus";
  xdo({"key", "Return"});
  // asked only once the box is gone (its loop would take the question and leave it unanswered)
  for (auto until = Clock::now() + kLimit; Clock::now() < until && screen.viewable(box);) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
  ASSERT_FALSE(screen.viewable(box)) << "Return left the box open";
  EXPECT_TRUE(answers(other, "drops", "drops " + files + " " + std::to_string(x) + " " + std::to_string(y) + " answered 1"));
  other.ask("quit");
}

namespace {
struct Box {
  long x = 0, y = 0, width = 0, height = 0;
  bool contains(long px, long py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
// A top-level X window's place on the screen (no window manager runs: it is the root's child).
Box boxOf(const std::string &display, xcb_window_t w) {
  Box b;
  xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
  xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g != nullptr) b = Box{g->x, g->y, g->width, g->height};
  std::free(g);
  xcb_disconnect(c);
  return b;
}
} // namespace

// Each kind of menu, opened while a notice that takes no activation arrives over its right part:
// the layer's popup menu (the tray's, the handheld command bar's, an edit's) and a topmost popup
// that holds the mouse itself and runs its own loop (the desktop's context menus and the menus of
// its chat and note windows). The menu stays above the notice on the display; a click where the
// two overlap chooses the menu's item and the notice hears nothing; once the menu is gone, a click
// on the same spot is the notice's.
TEST_F(Display, EveryKindOfMenuStaysAboveAWindowArrivingWhileItIsOpen) {
  struct Case {
    const char *kind, *role;
  } cases[] = {{"popup", "#32768"}, {"own", "PeerOwnMenu"}};
  int noticeClicks = 0;
  // The notices of the cases before: the peer destroys one as it opens the next menu, and on a
  // busy machine the display may still show it for a while.
  std::vector<xcb_window_t> earlier;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    testsupport::XProperties x(m_display);
    auto withRole = [&](const char *role) {
      for (xcb_window_t w : x.windows())
        if (x.bytes(w, "WM_WINDOW_ROLE") == role && x.viewable(w)) return w;
      return xcb_window_t(XCB_WINDOW_NONE);
    };
    auto shownNotice = [&] {
      for (xcb_window_t w : x.windows())
        if (x.bytes(w, "WM_NAME") == "Notice" && x.viewable(w) &&
            std::find(earlier.begin(), earlier.end(), w) == earlier.end())
          return w;
      return xcb_window_t(XCB_WINDOW_NONE);
    };
    ASSERT_EQ(m_peer.ask(std::string("menu ") + c.kind), std::string("menu ") + c.kind);
    xcb_window_t menu = XCB_WINDOW_NONE, notice = XCB_WINDOW_NONE;
    for (auto until = Clock::now() + kLimit; Clock::now() < until && (!menu || !notice);) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
      menu = withRole(c.role);
      notice = shownNotice();
    }
    ASSERT_NE(menu, xcb_window_t(XCB_WINDOW_NONE)) << "no menu on the display";
    ASSERT_NE(notice, xcb_window_t(XCB_WINDOW_NONE)) << "no notice on the display";
    earlier.push_back(notice);
    // the display restacks once it has shown the notice
    auto placeOf = [&](xcb_window_t w) {
      const std::vector<xcb_window_t> order = x.windows();
      return long(std::find(order.begin(), order.end(), w) - order.begin());
    };
    // The display maps a window before it has moved it to its place and restacked it: on a busy
    // machine both can come a while after the notice shows.
    bool above = false, over = false;
    Box m, n;
    long atX = 0, atY = 0;
    for (auto until = Clock::now() + kLimit; Clock::now() < until && !(above && over);) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
      above = placeOf(menu) > placeOf(notice);
      m = boxOf(m_display, menu);
      n = boxOf(m_display, notice);
      atX = std::max(m.x, n.x) + 8;
      atY = std::max(m.y, n.y) + 8;
      over = m.contains(atX, atY) && n.contains(atX, atY);
    }
    EXPECT_TRUE(above) << "the notice is above the menu";
    ASSERT_TRUE(over) << "the notice lies beside the menu";
    // the item under the point: the popup's from 101, the other's from 201, 20 pixels each
    auto choice = [&](long chosen, int clicks) { return "menuchoice " + std::to_string(chosen) + " " + std::to_string(clicks); };
    clickAt(atX, atY);
    long chosen = 0;
    for (auto until = Clock::now() + kLimit; Clock::now() < until && chosen == 0;) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
      std::istringstream in(m_peer.ask("menuchoice"));
      std::string word;
      in >> word >> chosen;
    }
    const long first = std::string(c.kind) == "popup" ? 101 : 201;
    EXPECT_TRUE(chosen >= first && chosen < first + 6) << "the click chose " << chosen;
    EXPECT_EQ(m_peer.ask("menuchoice"), choice(chosen, noticeClicks)) << "the notice heard the click on the menu";
    bool gone = false;
    for (auto until = Clock::now() + kLimit; Clock::now() < until && !gone;) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 20);
      gone = withRole(c.role) == XCB_WINDOW_NONE;
    }
    ASSERT_TRUE(gone) << "the menu stayed open";
    // the menu gone, the spot is the notice's
    clickAt(atX, atY);
    ++noticeClicks;
    EXPECT_TRUE(answers("menuchoice", choice(chosen, noticeClicks)));
  }
}

// Without a notification area on the desktop NIM_ADD fails; with one, the icon is docked
// there and a click on it brings the icon's callback message with the button's messages; once
// that tray has ended, NIM_ADD fails again until another one comes. The
// program asks for its icon's 16 x 16 image (red); the tray's slots are 24 pixels, and it shows
// the group's image nearest that size (the 32 x 32 one, blue), not the small one enlarged.
TEST_F(Display, TrayIconsNeedTheDesktopsTrayAndTakeClicks) {
  EXPECT_EQ(m_peer.ask("tray"), "tray 0");
  Child tray;
  ASSERT_TRUE(tray.start({UI_TRAY_HOST_PATH}, m_env, true));
  ASSERT_EQ(tray.line(), "tray ready");
  EXPECT_TRUE(answers("tray", "tray 1")); // the program hears the tray announce itself
  std::istringstream docked(tray.line());
  std::string what;
  long x = 0, y = 0;
  docked >> what >> x >> y;
  ASSERT_EQ(what, "docked");
  testsupport::XProperties screen(m_display);
  long colour = -1;
  for (auto until = Clock::now() + kLimit; Clock::now() < until && colour != 0x0000FF;) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
    colour = screen.pixel(int(x), int(y));
  }
  EXPECT_EQ(colour, 0x0000FF) << "the tray shows the icon's 32 x 32 image; 0xff0000 is the 16 x 16 one";
  clickAt(x, y);
  EXPECT_TRUE(answers("traymsgs", "traymsgs 513 514")); // WM_LBUTTONDOWN, WM_LBUTTONUP

  // the tray ends: an icon added now fails, until the next tray announces itself
  tray.stop();
  EXPECT_TRUE(answers("trayagain", "trayagain 0"));
  Child next;
  ASSERT_TRUE(next.start({UI_TRAY_HOST_PATH}, m_env, true));
  ASSERT_EQ(next.line(), "tray ready");
  EXPECT_TRUE(answers("trayagain", "trayagain 1"));
  EXPECT_EQ(next.line().rfind("docked ", 0), 0u);
}

// The handheld's 240 x 320 screen shows whole in one window, enlarged by the largest whole
// number the display has room for (2 on 1024 x 768), with the layer's pixels; a click on it
// reaches the control under it on the handheld's screen.
TEST_F(Display, TheHandheldsScreenShowsEnlargedInOneWindow) {
  Child hand;
  ASSERT_TRUE(hand.start({UI_DISPLAY_PEER_PATH, "handheld"}, m_env, true));
  std::istringstream ready(hand.line());
  std::string word;
  long left = 0, top = 0, scale = 0;
  ready >> word >> left >> top >> scale;
  ASSERT_EQ(word, "ready");
  EXPECT_EQ(scale, 2);
  std::istringstream button(hand.line());
  long r[4] = {};
  button >> word >> r[0] >> r[1] >> r[2] >> r[3];
  ASSERT_EQ(word, "button");
  EXPECT_TRUE(answers(hand, "pixels", "pixels same"));
  clickAt(left + (r[0] + r[2]) / 2 * scale, top + (r[1] + r[3]) / 2 * scale);
  EXPECT_TRUE(answers(hand, "clicks", "clicks 1"));
  EXPECT_TRUE(answers(hand, "pixels", "pixels same"));
  hand.ask("quit");
}
