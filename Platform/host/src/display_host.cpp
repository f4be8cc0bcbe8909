// The display host. Qt's events are taken inside the layer's message calls of the thread
// that started it (the layer's poll hook), so no other thread touches windows: input is
// replayed through the layer's input driver, and after every poll each visible top-level
// window's X window follows its rectangle, stacking, type and pixels.
#include "display_host.h"
#include "display_clipboard.h"
#include "host_window.h"

#include "../../gdi/src/gdi_internal.h"

#include "win32_system.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace uihost::display {
namespace {

class DisplayHost {
public:
  static DisplayHost &instance() {
    static auto *h = new DisplayHost;
    return *h;
  }
  bool poll() {
    if (GetCurrentThreadId() != m_thread) return false;
    if (m_busy) return true; // a window procedure that waits inside our replay
    m_busy = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::vector<HostWindow::Input> inputs;
    inputs.swap(m_inputs);
    for (auto &in : inputs) in();
    sync();
    if (m_clipboard) m_clipboard->serve();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_busy = false;
    return true;
  }
  void begin() {
    m_thread = GetCurrentThreadId();
    m_clipboard = std::make_unique<DisplayClipboard>(m_thread);
  }

private:
  static Qt::WindowFlags flagsFor(HWND hwnd) {
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE)), ex = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
    Qt::WindowFlags f;
    bool captionless = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
    // menus, drop lists and tips: above all, never activated, not managed
    if (captionless && (ex & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW))) f = Qt::ToolTip;
    else if (ex & WS_EX_TOOLWINDOW) f = Qt::Tool;
    else f = Qt::Window;
    if (ex & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if (ex & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
    return f;
  }

  void sync() {
    std::vector<HWND> tops; // front to back
    EnumThreadWindows(
        m_thread,
        [](HWND h, LPARAM lp) {
          reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    std::vector<HWND> shown;
    for (HWND hwnd : tops) {
      RECT r{};
      if (!IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r) || r.right <= r.left || r.bottom <= r.top) continue;
      shown.push_back(hwnd);
      std::unique_ptr<HostWindow> &w = m_windows[hwnd];
      Qt::WindowFlags flags = flagsFor(hwnd) | Qt::FramelessWindowHint;
      if (!w) w = std::make_unique<HostWindow>(hwnd, flags, [this](HostWindow::Input in) { m_inputs.push_back(in); });
      else if (w->flags() != flags) w->setFlags(flags);
      QRect place(r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (w->geometry() != place) w->setGeometry(place);
      {
        std::lock_guard<std::recursive_mutex> g(gdi::lock());
        w->setPixels(gdi::screen().copy(place));
      }
      if (!w->isVisible()) w->show();
    }
    // windows hidden or gone
    for (auto it = m_windows.begin(); it != m_windows.end();) {
      if (std::find(shown.begin(), shown.end(), it->first) == shown.end()) it = m_windows.erase(it);
      else ++it;
    }
    // the layer's z-order, bottom to top
    if (shown != m_stacking) {
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) m_windows[*it]->raise();
      m_stacking = shown;
    }
    // popups and tracking loops see every click, outside their windows too
    HWND capture = GetCapture();
    HWND grab = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
    if (grab != m_grab) {
      if (m_grab && m_windows.count(m_grab)) m_windows[m_grab]->setMouseGrabEnabled(false);
      if (grab && m_windows.count(grab)) m_windows[grab]->setMouseGrabEnabled(true);
      m_grab = grab;
    }
    HWND active = GetActiveWindow();
    if (active != m_active) {
      m_active = active;
      if (active && m_windows.count(active)) m_windows[active]->requestActivate();
    }
  }

  DWORD m_thread = 0;
  bool m_busy = false;
  std::map<HWND, std::unique_ptr<HostWindow>> m_windows;
  std::vector<HWND> m_stacking;
  std::vector<HostWindow::Input> m_inputs;
  HWND m_grab = nullptr, m_active = nullptr;
  std::unique_ptr<DisplayClipboard> m_clipboard;
};

bool pollDisplay() { return DisplayHost::instance().poll(); }
} // namespace

bool wanted() {
  const char *display = std::getenv("DISPLAY");
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  return display && *display && (!platform || std::strcmp(platform, "xcb") == 0);
}

bool start() {
  // Wayland sessions run us through XWayland: only X lets a program place its windows.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  win32ui::startup();
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  QRect all = screen->geometry(), work = screen->availableGeometry();
  win32ui::setScreenSize(all.width(), all.height());
  RECT workArea{work.left(), work.top(), work.right() + 1, work.bottom() + 1};
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &workArea, 0);
  DisplayHost::instance().begin();
  win32ui::setDisplayPoll(pollDisplay);
  return true;
}

} // namespace uihost::display
