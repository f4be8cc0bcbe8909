// Window-layer tests: the offscreen screen, a clock the test drives, input at screen
// points through the real input path, a message recorder, and golden images.
#pragma once

#include "ui_host.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace uitest {

// The layer's clock, moved only by the test.
struct Clock {
  static std::atomic<DWORD> &now() {
    static std::atomic<DWORD> t{100000};
    return t;
  }
  static void install() {
    win32ui::setClockForTests([] { return now().load(); });
  }
  static void advance(DWORD ms) {
    now() += ms;
    win32ui::clockAdvanced();
  }
};

// Records the messages that reach the windows it watches, in order.
class Recorder {
public:
  struct Entry {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  Recorder() {
    win32ui::setMessageObserver([this](HWND h, UINT m, WPARAM wp, LPARAM lp) {
      std::lock_guard<std::mutex> g(lock_);
      if (!recording_ || (!watched_.empty() && !watched_.count(h))) return;
      if (!interesting_.empty() && !interesting_.count(m)) return;
      entries_.push_back({h, m, wp, lp});
    });
  }
  ~Recorder() { win32ui::setMessageObserver(nullptr); }
  void watch(HWND h) {
    std::lock_guard<std::mutex> g(lock_);
    watched_.insert(h);
  }
  // Only these messages are kept (empty: all).
  void only(std::set<UINT> msgs) {
    std::lock_guard<std::mutex> g(lock_);
    interesting_ = std::move(msgs);
  }
  void start() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
    recording_ = true;
  }
  void stop() {
    std::lock_guard<std::mutex> g(lock_);
    recording_ = false;
  }
  std::vector<Entry> entries() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_;
  }
  // "name:WM_X" items, naming windows by the names given.
  std::vector<std::string> sequence(const std::vector<std::pair<HWND, std::string>> &names) {
    std::vector<std::string> out;
    for (const Entry &e : entries()) {
      std::string who = "?";
      for (auto &n : names)
        if (n.first == e.hwnd) who = n.second;
      out.push_back(who + ":" + messageName(e.msg));
    }
    return out;
  }
  static std::string messageName(UINT m) {
    switch (m) {
#define NAME(x) \
  case x: return #x;
      NAME(WM_CREATE) NAME(WM_DESTROY) NAME(WM_MOVE) NAME(WM_SIZE) NAME(WM_ACTIVATE) NAME(WM_SETFOCUS)
      NAME(WM_KILLFOCUS) NAME(WM_ENABLE) NAME(WM_SETTEXT) NAME(WM_PAINT) NAME(WM_CLOSE) NAME(WM_ERASEBKGND)
      NAME(WM_SHOWWINDOW) NAME(WM_ACTIVATEAPP) NAME(WM_GETMINMAXINFO) NAME(WM_WINDOWPOSCHANGING)
      NAME(WM_WINDOWPOSCHANGED) NAME(WM_NCCREATE) NAME(WM_NCDESTROY) NAME(WM_NCCALCSIZE) NAME(WM_NCPAINT)
      NAME(WM_NCACTIVATE) NAME(WM_KEYDOWN) NAME(WM_KEYUP) NAME(WM_CHAR) NAME(WM_SYSKEYDOWN) NAME(WM_SYSKEYUP)
      NAME(WM_SYSCHAR) NAME(WM_INITDIALOG) NAME(WM_COMMAND) NAME(WM_SYSCOMMAND) NAME(WM_TIMER)
      NAME(WM_LBUTTONDOWN) NAME(WM_LBUTTONUP) NAME(WM_LBUTTONDBLCLK) NAME(WM_MOUSEMOVE) NAME(WM_PARENTNOTIFY)
      NAME(WM_CAPTURECHANGED) NAME(WM_MOUSEACTIVATE) NAME(WM_SETCURSOR) NAME(WM_NCHITTEST) NAME(WM_GETDLGCODE)
      NAME(WM_NEXTDLGCTL) NAME(WM_USER)
#undef NAME
    default: return "0x" + hex(m);
    }
  }

private:
  static std::string hex(UINT v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
  }
  std::mutex lock_;
  std::set<HWND> watched_;
  std::set<UINT> interesting_;
  std::vector<Entry> entries_;
  bool recording_ = false;
};

// Input as a user gives it, at screen points and keys; each call lets the queue run.
struct Input {
  static void click(int x, int y, bool pumpAfter = true) {
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{x, y});
    win32ui::injectMouse(WM_LBUTTONDOWN, POINT{x, y});
    win32ui::injectMouse(WM_LBUTTONUP, POINT{x, y});
    if (pumpAfter) uihost::pump();
  }
  static void key(BYTE vk, bool pumpAfter = true) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    if (pumpAfter) uihost::pump();
  }
  static void withKey(BYTE modifier, BYTE vk) {
    keybd_event(modifier, 0, 0, 0);
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }
};

// Golden images live beside the test sources. A golden that shows text carries the font
// files' checksums; with other fonts it is skipped, since glyphs differ.
inline std::string goldenDir() {
#ifdef MARVANE_GOLDEN_DIR
  return MARVANE_GOLDEN_DIR;
#else
  return "golden";
#endif
}

inline std::string readFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Compares exactly. MARVANE_UPDATE_GOLDENS=1 writes missing or different goldens instead.
// On a difference the actual, expected and diff images go to $TEST_OUTPUT_DIR (or /tmp).
inline void expectGolden(const uihost::Image &actual, const std::string &name, bool hasText) {
  const std::string base = goldenDir() + "/" + name;
  const bool update = getenv("MARVANE_UPDATE_GOLDENS") && std::string(getenv("MARVANE_UPDATE_GOLDENS")) == "1";
  if (update) {
    uihost::savePng(actual, base + ".png");
    if (hasText) {
      std::ofstream(base + ".fonts") << uihost::fontChecksums();
    }
    return;
  }
  if (hasText && readFile(base + ".fonts") != uihost::fontChecksums()) {
    GTEST_SKIP() << "golden " << name << " was drawn with other font files; its text cannot match here";
    return;
  }
  uihost::Image expected;
  ASSERT_TRUE(uihost::loadPng(base + ".png", expected)) << "no golden " << base << ".png";
  if (expected == actual) return;
  const char *outDir = getenv("TEST_OUTPUT_DIR");
  std::string out = std::string(outDir ? outDir : "/tmp") + "/golden-" + name;
  uihost::Image diff = actual;
  int differing = 0;
  for (int y = 0; y < diff.height; ++y)
    for (int x = 0; x < diff.width; ++x) {
      bool same = y < expected.height && x < expected.width && expected.at(x, y) == actual.at(x, y);
      diff.pixels[size_t(y) * size_t(diff.width) + size_t(x)] = same ? 0xFFFFFF : 0xFF0000;
      if (!same) ++differing;
    }
  uihost::savePng(actual, out + "-actual.png");
  uihost::savePng(expected, out + "-expected.png");
  uihost::savePng(diff, out + "-diff.png");
  ADD_FAILURE() << "golden " << name << ": " << differing << " pixels differ (size " << actual.width << "x"
                << actual.height << " against " << expected.width << "x" << expected.height << "); see " << out
                << "-*.png";
}

// Starts the offscreen screen once per test program, on the main thread.
class UiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uihost::start(screenWidth(), screenHeight());
    Clock::install();
  }
  static int screenWidth() {
#ifdef UNICODE
    return 240;
#else
    return 640;
#endif
  }
  static int screenHeight() {
#ifdef UNICODE
    return 320;
#else
    return 480;
#endif
  }
  void TearDown() override {
    // every test leaves an empty screen and a quiet queue
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM lp) {
          reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops) DestroyWindow(h);
    uihost::pump();
  }
};

} // namespace uitest
