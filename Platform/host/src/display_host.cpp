// The display host. Qt's events are taken inside the layer's message calls of the thread
// that started it (the layer's poll hook), so no other thread touches windows: input is
// replayed through the layer's input driver, and after every poll each visible top-level
// window's X window follows its rectangle, stacking, type and pixels.
#include "display_host.h"
#include "display_clipboard.h"
#include "display_drop.h"
#include "display_end.h"
#include "display_tray.h"
#include "host_window.h"
#include "window_identity.h"

#include "../../gdi/src/gdi_internal.h"

#include "win32_msgqueue.h"
#include "win32_system.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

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
    // The user's input goes to the layer one event at a time, the next once the program took
    // the last: what the program posts in answer to a key (the menu bar's keyboard mode after
    // Alt) comes before the keys typed after it, as it would on Windows, however many of them
    // waited on the display meanwhile.
    while (!m_inputs.empty() && !win32::inputWaiting()) {
      HostWindow::Input in = std::move(m_inputs.front());
      m_inputs.pop_front();
      in();
    }
    sync();
    if (m_clipboard) m_clipboard->serve();
    if (m_tray) m_tray->serve();
    // shows what changed; input that comes meanwhile waits for the next poll (input held back by
    // ExcludeUserInputEvents would wait for the next event from the server)
    QCoreApplication::processEvents();
    m_busy = false;
    return true;
  }
  // The thread's message waits sleep in Qt's event loop, so that the display's events wake it
  // and nothing else does: false inside our own replay, where Qt's events wait for its end.
  bool block(DWORD milliseconds) {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (GetCurrentThreadId() != m_thread || m_busy || dispatcher == nullptr) return false;
    if (milliseconds == 0) return true;
    QTimer due; // the layer's next timer or the caller's time limit
    if (milliseconds != INFINITE) {
      due.setTimerType(Qt::PreciseTimer);
      due.setSingleShot(true);
      due.start(int(std::min<DWORD>(milliseconds, INT32_MAX)));
    }
    m_busy = true;
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    m_busy = false;
    return true;
  }

  // scale: the handheld's whole screen in one window enlarged by it; 0: a window per window
  void begin(int scale) {
    m_scale = scale;
    m_thread = GetCurrentThreadId();
    m_clipboard = std::make_unique<DisplayClipboard>(m_thread);
    m_tray = std::make_unique<DisplayTray>(m_thread);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    win32::setDisplayWait({[this](DWORD milliseconds) { return block(milliseconds); },
                           [dispatcher] { dispatcher->wakeUp(); }});
  }

private:
  static Qt::WindowFlags flagsFor(HWND hwnd) {
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE)), ex = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
    Qt::WindowFlags f;
    bool captionless = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
    // menus, drop lists and tips: above all, never activated, not managed. The toolkit keeps a
    // tip on top whatever it is told, and makes the X window anew at its first show when the
    // flags it was given lack that (dropping the class and role it was named with): it is told so.
    if (captionless && (ex & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW))) f = Qt::ToolTip | Qt::WindowStaysOnTopHint;
    else if (ex & WS_EX_TOOLWINDOW) f = Qt::Tool;
    else if (GetWindow(hwnd, GW_OWNER)) f = Qt::Dialog;
    else f = Qt::Window;
    if (ex & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if (ex & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
    return f;
  }

  // The handheld: its screen, enlarged, in one window in the middle of the display.
  void syncScreen() {
    QImage pixels;
    {
      std::lock_guard<std::recursive_mutex> g(gdi::lock());
      const qint64 key = gdi::screen().cacheKey();
      if (key != m_screenCopied || !m_screen) pixels = gdi::screen().copy();
      m_screenCopied = key;
    }
    if (!m_screen) {
      m_screen = std::make_unique<HostWindow>(nullptr, Qt::Window, [this](HostWindow::Input in) { m_inputs.push_back(in); });
      m_screen->setScale(m_scale);
      QSize size = pixels.size() * m_scale;
      QRect work = QGuiApplication::primaryScreen()->availableGeometry();
      m_screen->setGeometry(QRect(work.center() - QPoint(size.width() / 2, size.height() / 2), size));
      m_screen->setMinimumSize(size);
      m_screen->setMaximumSize(size);
      m_screen->setTitle(QStringLiteral("Marvane"));
      m_screen->show();
      m_screen->requestActivate();
    }
    if (!pixels.isNull()) m_screen->setPixels(pixels);
    bool grab = GetCapture() != nullptr;
    if (grab != m_grabbed && (!grab || m_screen->isExposed())) {
      m_screen->setMouseGrabEnabled(grab);
      m_grabbed = grab;
    }
    syncCursor();
  }

  void sync() {
    if (m_scale) return syncScreen();
    // the window manager's activation moves the layer's: a window it focused becomes active
    auto *focus = dynamic_cast<HostWindow *>(QGuiApplication::focusWindow());
    if (focus != m_focus) {
      m_focus = focus;
      if (focus) m_stacking.clear(); // it may have restacked our windows too (never when it focused another program)
      // The focus that answers our own request is not the window manager's choice: when the layer
      // has left that window since (a prompt replaced by the next one), its newer one stands.
      const bool answer = focus && focus->hwnd() == m_askedFor;
      if (focus) m_askedFor = nullptr;
      if (focus && !answer && IsWindow(focus->hwnd()) && focus->hwnd() != GetActiveWindow())
        SetActiveWindow(focus->hwnd());
    }
    std::vector<HWND> tops; // front to back
    EnumThreadWindows(
        m_thread,
        [](HWND h, LPARAM lp) {
          reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    std::vector<HWND> shown, kept; // on the screen; and those with the minimised, which keep their X window
    for (HWND hwnd : tops) {
      RECT r{};
      if (!IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r) || r.right <= r.left || r.bottom <= r.top) continue;
      kept.push_back(hwnd);
      std::unique_ptr<HostWindow> &w = m_windows[hwnd];
      Qt::WindowFlags flags = flagsFor(hwnd) | Qt::FramelessWindowHint;
      if (!w) {
        w = std::make_unique<HostWindow>(
            hwnd, flags, [this](HostWindow::Input in) { m_inputs.push_back(in); }, &m_drops);
        w->create();
        nameWindow(*w, hwnd);
        m_cursorStale = true;
        watchIconic(hwnd, *w);
      }
      else if (w->type() != flags) {
        w->setType(flags);
        m_stacking.clear(); // the toolkit may map the window anew, on top of all
      }
      w->offerMaximise(GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX);
      // a minimised window is neither shown, placed nor stacked until it is restored
      if (followIconic(hwnd, *w)) continue;
      shown.push_back(hwnd);
      QRect place(r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (w->geometry() != place) w->setGeometry(place);
      // the caption names the window to the desktop's task bars, switchers and tools
      WCHAR caption[256] = {};
      GetWindowTextW(hwnd, caption, 256);
      QString title = QString::fromUtf16(reinterpret_cast<const char16_t *>(caption));
      if (w->title() != title) w->setTitle(title);
      HICON icon = iconFor(hwnd);
      if (icon != w->shownIcon()) w->showIcon(icon, displayIcon(icon));
      copyPixels(hwnd, *w, place);
    }
    // owned windows are the window manager's transients of their owners: kept above them (Qt
    // tells it so of dialogs and tools)
    for (HWND hwnd : shown) {
      HostWindow *w = m_windows[hwnd].get();
      HWND owner = GetWindow(hwnd, GW_OWNER);
      auto o = m_windows.find(owner ? GetAncestor(owner, GA_ROOT) : nullptr);
      QWindow *parent = o != m_windows.end() ? o->second.get() : nullptr;
      if (w->transientParent() != parent) w->setTransientParent(parent);
      if (!w->isVisible()) {
        w->show();
        m_stacking.clear(); // mapped on top of all: stacked where the layer has it
      }
    }
    // windows hidden or gone
    for (auto it = m_windows.begin(); it != m_windows.end();) {
      if (std::find(kept.begin(), kept.end(), it->first) == kept.end()) {
        if (m_focus == it->second.get()) m_focus = nullptr;
        m_copied.erase(it->first);
        m_iconified.erase(it->first);
        it = m_windows.erase(it);
      }
      else ++it;
    }
    // and the layer's its own: once the active window is on the server, it asks for the focus
    HWND active = GetActiveWindow();
    if (active != m_active) {
      m_active = active;
      m_activationAsked = false;
    }
    auto act = m_windows.find(active);
    if (!m_activationAsked && act != m_windows.end() && act->second->isExposed() && focus != act->second.get()) {
      act->second->requestActivate();
      m_askedFor = active;
      m_activationAsked = true;
      m_stacking.clear(); // the window manager raises the window it activates: the owned go above again
    }
    // the layer's z-order, bottom to top (after the activation, which a window manager follows
    // with a raise of its own)
    if (shown != m_stacking) {
      QWindow *below = nullptr;
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        HostWindow *w = m_windows[*it].get();
        w->raise();
        // the window manager stacks only the windows it manages (one crashed when asked to stack
        // a window above a menu); the server stacks the others by the raise alone
        if (!managed(*w)) continue;
        if (below) restackAbove(*w, *below);
        below = w;
      }
      // those the window manager leaves alone (pagers) were raised over all its windows: each
      // goes right below the window the layer has above it (a dialog of a pager above the pagers)
      HostWindow *above = nullptr;
      for (HWND h : shown) {
        HostWindow *w = m_windows[h].get();
        if (above && !managed(*w)) stackBelow(*w, *above);
        above = w;
      }
      m_stacking = shown;
    }
    // popups and tracking loops see every click, outside their windows too
    HWND capture = GetCapture();
    HWND grab = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
    if (grab != m_grab) {
      if (m_grab && m_grabbed && m_windows.count(m_grab)) releaseGrab(*m_windows[m_grab]);
      m_grab = grab;
      m_grabbed = false;
      m_keysGrabbed = false;
    }
    // the server grabs for a window it shows only (a window just mapped may not be yet)
    auto g = m_windows.find(grab);
    if (grab && !m_grabbed && g != m_windows.end() && g->second->isExposed())
      m_grabbed = takeGrab(*g->second);
    // a flashing window asks for attention with the urgency hint, until it is activated
    for (auto &w : m_windows) {
      bool flash = win32ui::flashing(w.first) && w.first != active;
      if (flash && !m_alerted.count(w.first)) w.second->alert(0);
      if (flash) m_alerted.insert(w.first);
      else m_alerted.erase(w.first);
    }
    syncCursor();
  }

  // The window's part of the layer's screen, copied only when something was drawn on the screen
  // or the window moved since its last copy: an unchanged window costs nothing while idle.
  void copyPixels(HWND hwnd, HostWindow &w, const QRect &place) {
    std::lock_guard<std::recursive_mutex> g(gdi::lock());
    // every drawing on the screen detaches it for writing, which gives it a new key
    const Copied now{gdi::screen().cacheKey(), place};
    auto last = m_copied.find(hwnd);
    if (last != m_copied.end() && last->second.key == now.key && last->second.place == place) return;
    w.copyPixels(gdi::screen(), place);
    m_copied[hwnd] = now;
  }

  // Menus, drop lists and tips bypass the window manager.
  static bool managed(const HostWindow &w) {
    return (w.type() & Qt::WindowType_Mask) != Qt::ToolTip && !(w.type() & Qt::BypassWindowManagerHint);
  }

  // A menu that pops up while no window of the program has the display's focus (the tray menu
  // over a minimised program) takes the keyboard with the pointer: it cannot be focused itself.
  bool takeGrab(HostWindow &w) {
    if (!w.setMouseGrabEnabled(true)) return false;
    m_keysGrabbed = (w.type() & Qt::WindowType_Mask) == Qt::ToolTip && !QGuiApplication::focusWindow() &&
                    w.setKeyboardGrabEnabled(true);
    return true;
  }
  void releaseGrab(HostWindow &w) {
    w.setMouseGrabEnabled(false);
    if (m_keysGrabbed) w.setKeyboardGrabEnabled(false);
    m_keysGrabbed = false;
  }

  // A minimised window is iconified by the window manager, or taken off the screen where none
  // runs; it comes back where it was once the layer restores it. True while it is minimised.
  bool followIconic(HWND hwnd, HostWindow &w) {
    if (!IsIconic(hwnd)) {
      if (m_iconified.erase(hwnd)) {
        w.showNormal();
        m_activationAsked = false; // the active window asks for the focus again
      }
      return false;
    }
    if (m_iconified.insert(hwnd).second) {
      if (windowManagerRuns()) w.showMinimized();
      else w.hide();
    }
    return true;
  }

  // The window manager's iconify and restore (its task bar, its keys) reach the layer as
  // SW_MINIMIZE and SW_RESTORE.
  void watchIconic(HWND hwnd, HostWindow &w) {
    QObject::connect(&w, &QWindow::windowStateChanged, [this, hwnd](Qt::WindowState state) {
      m_inputs.push_back([hwnd, state] {
        const bool minimised = state == Qt::WindowMinimized;
        if (IsWindow(hwnd) && minimised != bool(IsIconic(hwnd))) ShowWindow(hwnd, minimised ? SW_MINIMIZE : SW_RESTORE);
      });
    });
  }

  // A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
  static bool windowManagerRuns() {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(sizeof kName - 1), kName), nullptr);
    bool runs = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
      xcb_get_property_reply_t *p = xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      runs = p && xcb_get_property_value_length(p) == 4;
      std::free(p);
    }
    std::free(atom);
    return runs;
  }

  // The layer's standard cursors as the display's.
  void syncCursor() {
    HCURSOR cursor = GetCursor();
    if (cursor == m_cursor && !m_cursorStale) return;
    m_cursor = cursor;
    m_cursorStale = false;
    static const struct {
      int id;
      Qt::CursorShape shape;
    } kShapes[] = {{32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},   {32514, Qt::WaitCursor},
                   {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor}, {32642, Qt::SizeFDiagCursor},
                   {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor}, {32645, Qt::SizeVerCursor},
                   {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
                   {32650, Qt::BusyCursor}};
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (const auto &s : kShapes)
      if (LoadCursorW(nullptr, MAKEINTRESOURCEW(s.id)) == cursor) shape = s.shape;
    for (auto &w : m_windows) w.second->setCursor(shape);
    if (m_screen) m_screen->setCursor(shape);
  }

  DWORD m_thread = 0;
  int m_scale = 0;
  std::unique_ptr<HostWindow> m_screen;
  bool m_busy = false;
  std::map<HWND, std::unique_ptr<HostWindow>> m_windows;
  std::vector<HWND> m_stacking;
  std::deque<HostWindow::Input> m_inputs;
  HWND m_grab = nullptr, m_active = nullptr;
  HWND m_askedFor = nullptr; // the window whose activation the display was asked for last
  HostWindow *m_focus = nullptr;
  bool m_activationAsked = false;
  bool m_grabbed = false;
  bool m_keysGrabbed = false;
  std::unique_ptr<DisplayClipboard> m_clipboard;
  std::unique_ptr<DisplayTray> m_tray;
  // A drop is the target's once this poll has returned: in turn with the input before it, it goes
  // to the thread's queue as a sent message does, so that a box or dialog the target opens runs its
  // loop with the display served (inside our replay the display waits for the step's end).
  DisplayDrop m_drops{[this](HostWindow::Input in) {
    m_inputs.push_back([thread = m_thread, in = std::move(in)] { win32::callOnThread(thread, in); });
  }};
  std::set<HWND> m_alerted;
  struct Copied {
    qint64 key;
    QRect place;
  };
  std::map<HWND, Copied> m_copied;
  qint64 m_screenCopied = 0;
  std::set<HWND> m_iconified;
  HCURSOR m_cursor = nullptr;
  bool m_cursorStale = false;
};

bool pollDisplay() { return DisplayHost::instance().poll(); }

// The display's screens become the layer's monitors (the primary first), the virtual screen
// spans them all in the display's own coordinates, and the primary's work area is the
// layer's; with `announce`, every top-level window of this program gets WM_SETTINGCHANGE
// with SPI_SETWORKAREA.
void takeScreens(bool announce) {
  QScreen *primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  std::vector<win32ui::MonitorArea> list;
  auto add = [&list](QScreen *s) {
    QRect g = s->geometry(), a = s->availableGeometry();
    list.push_back(win32ui::MonitorArea{RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1},
                                        RECT{a.left(), a.top(), a.right() + 1, a.bottom() + 1}});
  };
  add(primary);
  for (QScreen *s : primary->virtualSiblings())
    if (s != primary) add(s);
  QRect all = primary->virtualGeometry();
  const int cx = std::max(1, all.right() + 1), cy = std::max(1, all.bottom() + 1);
  if (GetSystemMetrics(SM_CXVIRTUALSCREEN) != cx || GetSystemMetrics(SM_CYVIRTUALSCREEN) != cy ||
      GetSystemMetrics(SM_XVIRTUALSCREEN) != 0 || GetSystemMetrics(SM_YVIRTUALSCREEN) != 0 || !announce)
    win32ui::setScreenSize(cx, cy);
  win32ui::setMonitors(list.data(), int(list.size()));
  if (!announce) return;
  EnumWindows(
      [](HWND window, LPARAM) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) PostMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
        return TRUE;
      },
      0);
}

// Screens that come, go or change, and panels that change a work area, are heard as on the
// desktop.
void watchScreen(QScreen *screen) {
  QObject::connect(screen, &QScreen::availableGeometryChanged, [] { takeScreens(true); });
  QObject::connect(screen, &QScreen::geometryChanged, [] { takeScreens(true); });
}
} // namespace

bool wanted() {
  const char *display = std::getenv("DISPLAY");
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  return display && *display && (!platform || std::strcmp(platform, "xcb") == 0);
}

bool start(int cx, int cy) {
  // Wayland sessions run us through XWayland: only X lets a program place its windows. A
  // display that cannot be opened leaves the layer offscreen rather than ending the program.
  const char *asked = std::getenv("QT_QPA_PLATFORM");
  std::string before = asked ? asked : "";
  setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
  // the layer's pixels are the screen's: 96 DPI, never scaled
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
  // the desktop's tray icons are widgets of the toolkit
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "marvane";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  // an untitled window is named after the program
  QCoreApplication::setApplicationName(QString::fromStdString(programName()));
  QScreen *screen = QGuiApplication::primaryScreen();
  bool onDisplay = screen && QGuiApplication::platformName() == QLatin1String("xcb");
  // the desktop's screen is made at the display's size at once (the handheld keeps its own)
  if (onDisplay && win32::windowsVersion().platformId != VER_PLATFORM_WIN32_CE) {
    const QRect all = screen->virtualGeometry();
    gdi::presetScreenSize(all.right() + 1, all.bottom() + 1);
    // each top-level window shows in an X window of its own, over the display's own desktop
    gdi::showDesktopElsewhere();
  }
  win32ui::startup();
  // programs we start choose as they would have
  if (asked) setenv("QT_QPA_PLATFORM", before.c_str(), 1);
  else unsetenv("QT_QPA_PLATFORM");
  if (!onDisplay) return false;
  QRect work = screen->availableGeometry();
  if (win32::windowsVersion().platformId == VER_PLATFORM_WIN32_CE) {
    // the handheld keeps its own screen, shown as large as whole pixels fit the work area
    win32ui::setScreenSize(cx, cy);
    DisplayHost::instance().begin(std::max(1, std::min(work.width() / std::max(1, cx), work.height() / std::max(1, cy))));
  } else {
    takeScreens(false);
    for (QScreen *s : QGuiApplication::screens()) watchScreen(s);
    auto *app = QGuiApplication::instance();
    QObject::connect(static_cast<QGuiApplication *>(app), &QGuiApplication::screenAdded, [](QScreen *s) {
      watchScreen(s);
      takeScreens(true);
    });
    // a screen that goes is still among its siblings while the signal runs
    QObject::connect(static_cast<QGuiApplication *>(app), &QGuiApplication::screenRemoved, app,
                     [] { takeScreens(true); }, Qt::QueuedConnection);
    QObject::connect(static_cast<QGuiApplication *>(app), &QGuiApplication::primaryScreenChanged, [] { takeScreens(true); });
    DisplayHost::instance().begin(0);
  }
  win32ui::setDisplayPoll(pollDisplay);
  watchDisplayEnd();
  return true;
}

} // namespace uihost::display
