// Activation and stacking of a program's windows on a real X server, with no window manager
// and under openbox: a modal's owner comes back to the front when the modal closes, a click on
// any window raises and activates it, and a button release ends a drag; Alt+F4 closes as the
// window decides, and only a window with a maximise box maximises. Without Xvfb, xdotool
// (or openbox, for its half) the tests skip and say why.
#include "PipedChild.h"
#include "TempDir.h"
#include "VirtualDisplay.h"
#include "XProperties.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using testsupport::Child;
using testsupport::findProgram;
constexpr auto kLimit = std::chrono::seconds(20);

// The peer's windows (300 x 220 each): Main at (40,40), Sheet at (200,120) owned by Main, Other
// at (360,200); a point of each that no other window covers.
struct Spot {
  const char *window;
  long x, y;
};
constexpr Spot kSpots[] = {{"Main", 100, 100}, {"Sheet", 420, 160}, {"Other", 600, 380}};

class DisplayStacking : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!m_display.ok()) GTEST_SKIP() << m_display.why() << ": the stacking of windows is not tested";
    std::string why;
    if (!m_display.canType(why)) GTEST_SKIP() << why << ": the stacking of windows is not tested";
    std::vector<std::string> env = baseEnv();
    if (GetParam()) {
      std::string openbox = findProgram("openbox");
      if (openbox.empty()) GTEST_SKIP() << "openbox is not installed: stacking under a window manager is not tested";
      // its own settings only: a home of the test's
      std::vector<std::string> wmEnv = env;
      wmEnv.push_back("HOME=" + m_home.str());
      wmEnv.push_back("XDG_CONFIG_HOME=" + m_home.str() + "/config");
      ASSERT_TRUE(m_wm.start({openbox, "--sm-disable"}, wmEnv, false));
      m_managerProbe = std::make_unique<testsupport::XProperties>(m_display.display());
      ASSERT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return m_managerProbe->managerAnswers(); }, kLimit))
          << "openbox did not start";
    }
    env.push_back("MARVANE_HOME=" + m_home.str());
    ASSERT_TRUE(m_peer.start({UI_STACKING_PEER_PATH}, env, true));
    ASSERT_EQ(m_peer.line(), "ready");
    // every window found where the tests look for it: under a window manager, in the list it
    // keeps, which it fills one window at a time a moment after each shows
    testsupport::XProperties x(m_display.display());
    for (const Spot &s : kSpots)
      ASSERT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return managedAndNamed(x, s.window); }, kLimit))
          << s.window;
  }
  bool managedAndNamed(testsupport::XProperties &x, const char *window) {
    xcb_window_t w = x.named(window);
    return w != 0 && (!GetParam() || x.isListed(w));
  }
  void TearDown() override {
    if (m_peer.in >= 0) m_peer.ask("quit");
    m_peer.stop();
    m_wm.stop();
  }
  std::vector<std::string> baseEnv() const {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("MARVANE_", 0) == 0 ||
          v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
          v.rfind("HOME=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("DISPLAY=" + m_display.display());
    env.push_back("MARVANE_WINDOW_SESSION=off");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus");
    return env;
  }
  // The caption of the frontmost of the peer's windows on the server.
  std::string front() {
    testsupport::XProperties x(m_display.display());
    std::vector<xcb_window_t> order = x.stacking();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      std::string name = x.bytes(*it, "_NET_WM_NAME");
      if (name == "Modal") return name;
      for (const Spot &s : kSpots)
        if (name == s.window) return name;
    }
    return "none";
  }
  // The caption of the window with the server's input focus.
  std::string focused() {
    testsupport::XProperties x(m_display.display());
    return x.bytes(x.focus(), "_NET_WM_NAME");
  }
  // Waits until `window` is active in the program and focused on the server, and `top` is in
  // front; what was seen last otherwise.
  std::string settles(const std::string &top, const std::string &window) {
    const std::string want = "front " + top + " active " + window + " focus " + window;
    std::string seen;
    testsupport::VirtualDisplay::waitUntil(
        [&] {
          std::string state = m_peer.ask("state");
          std::string active = state.substr(0, state.find(" capture"));
          seen = "front " + front() + " " + active + " focus " + focused();
          return seen == want;
        },
        kLimit);
    return seen;
  }
  void clickOn(const std::string &window) {
    for (const Spot &s : kSpots) {
      if (window != s.window) continue;
      ASSERT_TRUE(m_display.xdotool("mousemove " + std::to_string(s.x) + " " + std::to_string(s.y) + " click 1"));
    }
  }

  testsupport::VirtualDisplay m_display{"1024x768x24"};
  std::unique_ptr<testsupport::XProperties> m_managerProbe; // kept while the display lives
  testsupport::TempDir m_home;
  Child m_wm, m_peer;
};

// A modal opened from one window and closed with Enter; then a click on a window.
struct StackingCase {
  const char *opener;
  const char *front, *active; // after the modal closed
  const char *click;
  const char *frontAfter, *activeAfter;
};
constexpr StackingCase kCases[] = {
    {"Sheet", "Sheet", "Sheet", "Other", "Other", "Other"},
    {"Other", "Other", "Other", "Sheet", "Sheet", "Sheet"},
    // an owned window stays above its owner
    {"Main", "Sheet", "Main", "Other", "Other", "Other"},
    {"Other", "Other", "Other", "Main", "Sheet", "Main"},
    {"Sheet", "Sheet", "Sheet", "Main", "Sheet", "Main"},
};

TEST_P(DisplayStacking, TheModalsOwnerComesBackAndAClickRaisesAWindow) {
  for (const StackingCase &c : kCases) {
    SCOPED_TRACE(std::string("modal from ") + c.opener);
    ASSERT_EQ(m_peer.ask(std::string("modal ") + c.opener), "modal");
    ASSERT_EQ(settles("Modal", "Modal"), "front Modal active Modal focus Modal");
    ASSERT_TRUE(m_display.key("Return"));
    EXPECT_EQ(settles(c.front, c.active), std::string("front ") + c.front + " active " + c.active + " focus " + c.active);
    clickOn(c.click);
    EXPECT_EQ(settles(c.frontAfter, c.activeAfter),
              std::string("front ") + c.frontAfter + " active " + c.activeAfter + " focus " + c.activeAfter);
  }
}

// A caption dragged and let go: the window moved by the drag alone, and the mouse moved after
// the release moves nothing.
TEST_P(DisplayStacking, AButtonReleaseEndsADrag) {
  ASSERT_TRUE(m_display.xdotool("mousemove 600 210 mousedown 1"));
  ASSERT_TRUE(m_display.xdotool("mousemove 620 230 mousemove 640 250"));
  ASSERT_TRUE(m_display.xdotool("mouseup 1"));
  ASSERT_TRUE(m_display.xdotool("mousemove 680 300"));
  // A window manager that still held the pointer at the release may take that move itself: the
  // mouse moves on (after the release still) until the window sees it.
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil(
      [&] {
        if (m_peer.ask("state") == "active Other capture 0 cursor 680 300")
          return true;
        m_display.xdotool("mousemove 679 300 mousemove 680 300");
        return false;
      },
      kLimit))
      << m_peer.ask("state");
  EXPECT_EQ(m_peer.ask("rect Other"), "rect 400 240 700 460");
}

// Alt+F4 (the window manager's close under openbox, the program's own key without one) reaches
// the window as the user's close, SC_CLOSE then WM_CLOSE: Sheet refuses and stays on the server
// under its own X window; Other closes and leaves it.
TEST_P(DisplayStacking, AltF4ClosesAsTheWindowDecides) {
  testsupport::XProperties x(m_display.display());
  // the window manager names the frame it made a moment after the window was shown
  xcb_window_t sheet = 0;
  ASSERT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return (sheet = x.named("Sheet")) != 0; }, kLimit));
  for (const char *window : {"Sheet", "Other"}) {
    SCOPED_TRACE(window);
    clickOn(window);
    // active with the focus (in front or not: no other window covers the place clicked)
    ASSERT_TRUE(testsupport::VirtualDisplay::waitUntil(
        [&] { return m_peer.ask("state").rfind(std::string("active ") + window + " ", 0) == 0 && focused() == window; },
        kLimit))
        << m_peer.ask("state") << ", focus on " << focused();
    ASSERT_TRUE(m_display.key("alt+F4"));
    const std::string expected = std::string(" syscommand ") + window + " close " + window;
    std::string heard;
    EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil(
        [&] {
          heard += m_peer.ask("closes").substr(6);
          return heard.size() >= expected.size();
        },
        kLimit));
    EXPECT_EQ(expected, heard);
  }
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return x.named("Sheet") == sheet; }, kLimit))
      << "Sheet shows under another X window: " << x.named("Sheet") << " for " << sheet;
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return x.named("Other") == 0; }, kLimit));
}

// The window manager hears that only Sheet, with a maximise box, takes its maximise; Main's
// caption shows a minimise box with a greyed maximise box that does nothing when clicked.
TEST_P(DisplayStacking, OnlyAWindowWithAMaximiseBoxMaximises) {
  testsupport::XProperties x(m_display.display());
  auto functions = [&](const char *window) {
    const std::string hints = x.bytes(x.named(window), "_MOTIF_WM_HINTS");
    uint32_t value[2] = {};
    if (hints.size() >= sizeof value) std::memcpy(value, hints.data(), sizeof value);
    return (value[0] & 1) ? long(value[1]) : -1L; // the functions, when they are given
  };
  constexpr long kMaximise = 16;
  EXPECT_EQ(0, functions("Main") & kMaximise) << functions("Main");
  EXPECT_EQ(kMaximise, functions("Sheet") & kMaximise) << functions("Sheet");
  if (GetParam()) { // and the window manager offers it so
    EXPECT_FALSE(x.listsAtom(x.named("Main"), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_TRUE(x.listsAtom(x.named("Sheet"), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  }
  // a click on Main's greyed box, then on Sheet's: the second takes effect after the first
  for (const char *window : {"Main", "Sheet"}) {
    const std::string box = m_peer.ask(std::string("maxbox ") + window);
    ASSERT_NE("maxbox none", box);
    ASSERT_TRUE(m_display.xdotool("mousemove " + box.substr(7) + " click 1"));
  }
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil([&] { return m_peer.ask("zoomed Sheet") == "zoomed 1"; }, kLimit));
  EXPECT_EQ("zoomed 0", m_peer.ask("zoomed Main"));
  EXPECT_EQ("rect 40 40 340 260", m_peer.ask("rect Main"));
}

// The colour the X server shows at a point of the screen, as "rrggbb".
std::string serverPixel(const std::string &display, int x, int y) {
  xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
  std::string out = "none";
  if (c != nullptr && xcb_connection_has_error(c) == 0) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    if (image != nullptr && image->depth == 24) {
      uint32_t pixel = *reinterpret_cast<const uint32_t *>(xcb_get_image_data(image)) & 0xFFFFFF;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%06x", unsigned(pixel));
      out = hex;
    }
    std::free(image);
  }
  xcb_disconnect(c);
  return out;
}

// Other, in front of Sheet, is minimised (by the program, or by the window manager): where it
// covered Sheet, the server shows what Sheet draws there, not Other's old caption.
TEST_P(DisplayStacking, AnUncoveredWindowShowsItsOwnDrawing) {
  const int x = 420, y = 208; // in Other's caption and in Sheet's client area
  clickOn("Other");
  ASSERT_EQ(settles("Other", "Other"), "front Other active Other focus Other");
  const std::string covered = m_peer.ask("pixel " + std::to_string(x) + " " + std::to_string(y));
  ASSERT_TRUE(testsupport::VirtualDisplay::waitUntil(
      [&] { return "pixel " + serverPixel(m_display.display(), x, y) == covered; }, kLimit))
      << "the server shows the caption: " << covered;
  if (GetParam()) {
    testsupport::XProperties props(m_display.display());
    ASSERT_TRUE(m_display.xdotool("windowminimize " + std::to_string(props.named("Other"))));
  } else {
    ASSERT_EQ(m_peer.ask("minimise Other"), "minimised");
  }
  std::string drawn, shown;
  EXPECT_TRUE(testsupport::VirtualDisplay::waitUntil(
      [&] {
        drawn = m_peer.ask("pixel " + std::to_string(x) + " " + std::to_string(y));
        shown = "pixel " + serverPixel(m_display.display(), x, y);
        return drawn != covered && shown == drawn;
      },
      kLimit))
      << "covered " << covered << ", drawn " << drawn << ", shown " << shown;
}

// The display shows its own desktop, so the layer paints none into its screen: where no window
// of the program ever was, the screen's pixels are never written (black, not the desktop's blue),
// and their memory is never taken.
TEST_P(DisplayStacking, TheDesktopIsLeftToTheDisplay) { EXPECT_EQ(m_peer.ask("pixel 5 5"), "pixel 000000"); }

INSTANTIATE_TEST_SUITE_P(WindowManagers, DisplayStacking, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "Openbox" : "NoWindowManager"; });

} // namespace
