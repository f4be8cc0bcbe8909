// The user monitor on a private X display: a registered window hears the user's input, while
// active (the second's look at the idle time) and after a quiet spell (the server's alarm ends
// the monitor's wait), and again after each; an unregistered window hears nothing. Without
// Xvfb or xdotool the test skips and says why.
#include "NEB_UserMonitor.h"
#include "VirtualDisplay.h"

#include "ui_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using testsupport::VirtualDisplay;

class UserMonitor : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_display.ok())
      GTEST_SKIP() << m_display.why() << ": the user monitor is not tested";
    std::string why;
    if (!m_display.canType(why))
      GTEST_SKIP() << why;
    // the test's own windows stay offscreen; the monitor watches the display
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DISPLAY", m_display.display().c_str(), 1);
    uihost::start(640, 480);
    m_message = RegisterWindowMessageA("WM_NEB_UMDLL_ACTIVITY_DETECTED");
    m_window = CreateWindowExA(0, "STATIC", "watcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, m_window);
    NEB_UMDLL_SetHook();
  }
  void TearDown() override {
    NEB_UMDLL_UnHook();
    if (m_window != nullptr)
      DestroyWindow(m_window);
  }

  // Activity notices posted to the window so far (taken off its queue).
  int notices() {
    MSG msg;
    while (PeekMessageA(&msg, m_window, m_message, m_message, PM_REMOVE))
      ++m_notices;
    return m_notices;
  }
  bool noticeAfter(int seen) {
    return VirtualDisplay::waitUntil([&] { return notices() > seen; }, std::chrono::seconds(20));
  }
  // The pointer moved, as the user moves the mouse.
  bool move() { return m_display.xdotool("mousemove_relative 1 1"); }
  // Input ends the display's idle time; this waits until a quiet spell of `quiet` has passed.
  void quietFor(std::chrono::milliseconds quiet) {
    const auto until = std::chrono::steady_clock::now() + quiet;
    VirtualDisplay::waitUntil([&] { return std::chrono::steady_clock::now() >= until; }, quiet * 2);
  }

  VirtualDisplay m_display;
  HWND m_window = nullptr;
  UINT m_message = 0;
  int m_notices = 0;
};

TEST_F(UserMonitor, InputIsHeardWhileActiveAndAfterQuietSpells) {
  ASSERT_EQ(1, NEB_UMDLL_RegisterWindow(m_window));
  // A fresh display has been quiet a while: the monitor waits for the server's alarm.
  for (int round = 0; round < 2; ++round) {
    quietFor(std::chrono::milliseconds(1500));
    const int seen = notices();
    ASSERT_TRUE(move());
    EXPECT_TRUE(noticeAfter(seen)) << "after a quiet spell, round " << round;
  }
  // Input every few hundred milliseconds, never a quiet second: heard on the monitor's looks
  // at the idle time, about one a second (the alarm alone would give one notice at most).
  const int seen = notices();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(move());
    quietFor(std::chrono::milliseconds(250));
  }
  EXPECT_GE(notices(), seen + 2) << "while active";

  // Unregistered, the window hears nothing more.
  ASSERT_EQ(1, NEB_UMDLL_UnRegisterWindow(m_window));
  EXPECT_EQ(0, NEB_UMDLL_UnRegisterWindow(m_window));
  quietFor(std::chrono::milliseconds(1500));
  const int before = notices();
  ASSERT_TRUE(move());
  quietFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(before, notices());
}

} // namespace
