// A private X display for a test: an Xvfb server on a free display number, the user's keys
// and clicks through XTest (xdotool), the window that has the input focus, and screenshots of
// the whole screen as PNG files. Without Xvfb (or xdotool, for input) the display is not ok and
// says why, so that the test can skip saying so.
#pragma once

#include "XProperties.h"
#include "ui_host.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace testsupport {

class VirtualDisplay {
public:
  explicit VirtualDisplay(const std::string &screen = "640x480x24") {
    int numbers[2];
    if (pipe(numbers) != 0) {
      m_why = "no pipe";
      return;
    }
    std::string fd = std::to_string(numbers[1]);
    // -noreset: as a user's session does, the display stays while one program hands over to
    // another (the handheld's set-up, whose last window closes as the client it started connects)
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset", "-screen", "0", screen};
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
      m_server = -1;
      m_why = "Xvfb is not installed";
    }
    posix_spawn_file_actions_destroy(&actions);
    close(numbers[1]);
    std::string number;
    pollfd ready{numbers[0], POLLIN, 0};
    char c = 0;
    while (m_server > 0 && poll(&ready, 1, 20000) == 1 && read(numbers[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(numbers[0]);
    if (m_server > 0 && number.empty())
      m_why = "Xvfb did not start";
    else if (m_server > 0)
      m_display = ":" + number;
  }
  ~VirtualDisplay() { end(); }
  // The display goes away under its clients, as when the X server dies.
  void end() {
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      waitpid(m_server, nullptr, 0);
      m_server = -1;
    }
  }
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;

  bool ok() const { return !m_display.empty(); }
  const std::string &why() const { return m_why; }
  const std::string &display() const { return m_display; }

  // Whether the user's input can be played (xdotool is installed); the reason when not.
  bool canType(std::string &why) const {
    if (std::system("command -v xdotool >/dev/null 2>&1") == 0)
      return true;
    why = "xdotool is not installed: the user's input cannot be played";
    return false;
  }

  // xdotool with these arguments on this display; its output, and whether it succeeded.
  bool xdotool(const std::string &arguments, std::string *output = nullptr) const {
    return run("xdotool " + arguments + " 2>/dev/null", output) == 0;
  }
  // A key pressed on the display.
  bool key(const std::string &keys = "shift") const { return xdotool("key --delay 40 " + keys); }
  // Text typed into the window that has the focus (plain characters only).
  bool type(const std::string &text) const { return xdotool("type --delay 30 '" + text + "'"); }

  // The window with the input focus, and its name; 0 and empty without one.
  unsigned long focused() const {
    std::string id;
    return xdotool("getwindowfocus -f", &id) && !id.empty() ? std::strtoul(id.c_str(), nullptr, 10) : 0;
  }
  std::string nameOf(unsigned long window) const {
    std::string name;
    xdotool("getwindowname " + std::to_string(window), &name);
    return name;
  }
  // The visible windows named `name` exactly, oldest first. A window that goes while xdotool
  // looks at it fails the whole search with an X error: the search is made again.
  std::vector<unsigned long> windowsNamed(const std::string &name) const {
    std::vector<unsigned long> windows;
    for (int attempt = 0; attempt < kSearches; ++attempt) {
      std::string text;
      run("xdotool search --onlyvisible --name '^" + name + "$' 2>&1", &text);
      windows.clear();
      bool interrupted = false;
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
          end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
          windows.push_back(std::strtoul(line.c_str(), nullptr, 10));
        else
          interrupted = true;
      }
      if (!interrupted)
        break;
    }
    std::sort(windows.begin(), windows.end());
    return windows;
  }
  // Waits until `window` is shown no more (hidden, closed or gone); false when it stayed.
  bool waitUntilGone(unsigned long window, std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) const {
    return waitUntil([&] { return !viewable(window); }, limit);
  }
  // The popup menus on the screen, oldest first: the layer's menus and the command bar's
  // drop-downs, told by the role their X windows carry (their window class). Menus pass the
  // window manager by, so they are the root's own children; other windows coming and going
  // meanwhile (tips, frames, tray icons) are not among them.
  std::vector<unsigned long> menusShown() const {
    XProperties x(m_display);
    std::vector<unsigned long> menus;
    for (xcb_window_t window : x.windows())
      if (isMenuRole(x.bytes(window, "WM_WINDOW_ROLE")) && x.viewable(window))
        menus.push_back(window);
    std::sort(menus.begin(), menus.end());
    return menus;
  }
  // Waits for a menu that is not among `before` (the one a click or a key opened); its id, 0
  // when none came.
  unsigned long waitForMenu(const std::vector<unsigned long> &before,
                            std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) const {
    unsigned long menu = 0;
    waitUntil(
        [&] {
          for (unsigned long shown : menusShown())
            if (menu == 0 && std::find(before.begin(), before.end(), shown) == before.end())
              menu = shown;
          return menu != 0;
        },
        limit);
    return menu;
  }
  // A window's size in pixels; false when it is gone.
  bool size(unsigned long window, int &width, int &height) const {
    std::string text;
    if (!xdotool("getwindowgeometry " + std::to_string(window), &text))
      return false;
    size_t at = text.find("Geometry: ");
    return at != std::string::npos && std::sscanf(text.c_str() + at, "Geometry: %dx%d", &width, &height) == 2;
  }
  // A window's place on the screen; false when it is gone.
  bool position(unsigned long window, int &x, int &y) const {
    std::string text;
    if (!xdotool("getwindowgeometry " + std::to_string(window), &text))
      return false;
    size_t at = text.find("Position: ");
    return at != std::string::npos && std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) == 2;
  }
  // Waits until the focused window's name is `name`; its id, 0 when it did not come in time.
  unsigned long waitForFocus(const std::string &name,
                             std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) const {
    unsigned long window = 0;
    waitUntil([&] { return nameOf(window = focused()) == name; }, limit);
    return nameOf(window) == name ? window : 0;
  }
  // Waits until another named window than `window` has the focus; the new one, 0 when none
  // came. A window may take the focus a moment before its name is set, and a closing one may
  // pass it through a nameless window: neither counts.
  unsigned long waitForFocusAway(unsigned long window,
                                 std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) const {
    return waitForFocusAway(std::vector<unsigned long>{window}, limit);
  }
  // The same away from all of `windows`: a window that closes may hand the focus back to its
  // owner a moment before the window it leads to takes it.
  unsigned long waitForFocusAway(const std::vector<unsigned long> &windows,
                                 std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) const {
    unsigned long now = 0;
    const bool came = waitUntil(
        [&] {
          now = focused();
          return now != 0 && std::find(windows.begin(), windows.end(), now) == windows.end() && !nameOf(now).empty();
        },
        limit);
    return came ? now : 0;
  }

  // The whole screen as a PNG file (its folder made when missing); false when it failed.
  bool screenshot(const std::filesystem::path &file) const {
    std::filesystem::create_directories(file.parent_path());
    uihost::Image image;
    return capture(image) && uihost::savePng(image, file.string());
  }

  // The whole screen; false when it could not be read.
  bool capture(uihost::Image &image) const {
    xcb_connection_t *connection = xcb_connect(m_display.c_str(), nullptr);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
      xcb_disconnect(connection);
      return false;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr);
    const bool read = reply != nullptr && reply->depth == 24;
    if (read) {
      image.width = screen->width_in_pixels;
      image.height = screen->height_in_pixels;
      image.pixels.resize(size_t(image.width) * size_t(image.height));
      const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply));
      for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = pixels[i] & 0xFFFFFF;
    }
    free(reply);
    xcb_disconnect(connection);
    return read;
  }

  // Polls `done` every `every` until it holds or the limit passes.
  static bool waitUntil(const std::function<bool()> &done, std::chrono::steady_clock::duration limit,
                        std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(every);
    }
    return true;
  }

private:
  // How often a search interrupted by a vanishing window is made before its part is taken.
  static constexpr int kSearches = 20;
  static bool isMenuRole(const std::string &role) { return role == "#32768" || role == "NEBCmdBar32"; }

  bool viewable(unsigned long window) const { return XProperties(m_display).viewable(xcb_window_t(window)); }

  // A shell command with this display; its output without the last line break, and its status.
  int run(const std::string &command, std::string *output) const {
    FILE *pipe = popen(("DISPLAY=" + m_display + " " + command).c_str(), "r");
    if (pipe == nullptr)
      return -1;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      text += buffer;
    const int status = pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
      text.pop_back();
    if (output != nullptr)
      *output = text;
    return status;
  }

  pid_t m_server = -1;
  std::string m_display;
  std::string m_why;
};

} // namespace testsupport
