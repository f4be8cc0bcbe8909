// Programs change their icons from any thread; the icons on the display change on the
// display's thread at its next poll. A click on an icon reaches the icon's window as its
// callback message, with the mouse messages a click makes.
#include "display_tray.h"

#include "../../gdi/src/gdi_internal.h"

#include "win32_system.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>

namespace uihost {
namespace {
xcb_atom_t atomNamed(xcb_connection_t *c, const std::string &name) {
  xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// Adds events to those this connection hears from a window, keeping the ones the toolkit chose.
void hearFrom(xcb_connection_t *c, xcb_window_t window, uint32_t events) {
  xcb_get_window_attributes_reply_t *a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  if (!a) return;
  const uint32_t mask = a->your_event_mask | events;
  std::free(a);
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
}

// The X screen the display's default is (":0.1" is screen 1).
int defaultScreen() {
  const char *display = std::getenv("DISPLAY");
  const char *dot = display ? std::strrchr(display, '.') : nullptr;
  const char *colon = display ? std::strrchr(display, ':') : nullptr;
  return dot && colon && dot > colon ? std::atoi(dot + 1) : 0;
}

// The icon as the tray shows it: every image of its group when it was loaded from one, so that
// the tray takes the one nearest its own size rather than scaling the one the program asked for.
std::vector<QImage> picturesOf(HICON icon) {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  auto *i = static_cast<gdi::Icon *>(gdi::lookup(icon, gdi::Kind::Icon));
  if (!i) return {};
  if (!i->family.empty()) return i->family;
  QImage picture = gdi::pictureOf(icon);
  return picture.isNull() ? std::vector<QImage>() : std::vector<QImage>{picture};
}

// The mouse messages a click on an icon makes, in their order.
std::vector<UINT> messagesOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::Trigger: return {WM_LBUTTONDOWN, WM_LBUTTONUP};
  case QSystemTrayIcon::Context: return {WM_RBUTTONDOWN, WM_RBUTTONUP};
  case QSystemTrayIcon::MiddleClick: return {WM_MBUTTONDOWN, WM_MBUTTONUP};
  case QSystemTrayIcon::DoubleClick: return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  default: return {};
  }
}
} // namespace

DisplayTray::DisplayTray(DWORD displayThread) : m_thread(displayThread) {
  m_available = QSystemTrayIcon::isSystemTrayAvailable();
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  m_x = x11 ? x11->connection() : nullptr;
  if (m_x) {
    // a tray that starts announces itself to the root window's structure listeners
    m_manager = atomNamed(m_x, "MANAGER");
    m_selection = atomNamed(m_x, "_NET_SYSTEM_TRAY_S" + std::to_string(defaultScreen()));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_x));
    for (int i = defaultScreen(); i > 0 && screens.rem > 1; --i) xcb_screen_next(&screens);
    hearFrom(m_x, screens.data->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    watchTrayWindow();
    qGuiApp->installNativeEventFilter(this);
  }
  shell::setTrayAvailable([this] { return m_available.load(); });
  shell::setTrayObserver([this](DWORD op, const shell::TrayIcon &icon) { changed(op, icon); });
}

DisplayTray::~DisplayTray() {
  if (m_x && qGuiApp) qGuiApp->removeNativeEventFilter(this);
  shell::setTrayObserver(nullptr);
  shell::setTrayAvailable(nullptr);
}

bool DisplayTray::nativeEventFilter(const QByteArray &type, void *message, qintptr *) {
  if (type != "xcb_generic_event_t" || !message) return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  const uint8_t kind = event->response_type & 0x7F;
  bool trayChanged = false;
  if (kind == XCB_CLIENT_MESSAGE) {
    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
    trayChanged = m->type == m_manager && m->format == 32 && m->data.data32[1] == m_selection;
  } else if (kind == XCB_DESTROY_NOTIFY) {
    trayChanged = m_trayWindow != XCB_WINDOW_NONE &&
                  reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_trayWindow;
  }
  // asked once the toolkit has seen the event too: it finds the tray by it
  if (trayChanged)
    QTimer::singleShot(0, this, [this] {
      watchTrayWindow();
      checkTray();
    });
  return false;
}

void DisplayTray::watchTrayWindow() {
  xcb_get_selection_owner_reply_t *owner =
      xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, m_selection), nullptr);
  m_trayWindow = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
  std::free(owner);
  if (m_trayWindow != XCB_WINDOW_NONE) hearFrom(m_x, m_trayWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

// A tray that came tells the program's windows so, as the desktop's task bar does when it
// starts: they add the icons it could not take before.
void DisplayTray::announceTray() {
  static const UINT created = RegisterWindowMessageW(reinterpret_cast<LPCWSTR>(u"TaskbarCreated"));
  EnumWindows(
      [](HWND window, LPARAM message) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) PostMessageW(window, UINT(message), 0, 0);
        return TRUE;
      },
      LPARAM(created));
}

void DisplayTray::changed(DWORD op, const shell::TrayIcon &icon) {
  Change c{op, icon, op == NIM_DELETE ? std::vector<QImage>() : picturesOf(icon.icon)};
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_changes.push_back(std::move(c));
  }
  win32::wakeThread(m_thread);
}

void DisplayTray::checkTray() {
  const bool was = m_available.exchange(QSystemTrayIcon::isSystemTrayAvailable());
  if (!was && m_available) announceTray();
}

void DisplayTray::serve() {
  std::vector<Change> changes;
  {
    std::lock_guard<std::mutex> g(m_lock);
    changes.swap(m_changes);
  }
  for (const Change &c : changes) apply(c);
}

void DisplayTray::apply(const Change &c) {
  auto key = std::make_pair(c.icon.hwnd, c.icon.id);
  if (c.op == NIM_DELETE) {
    m_icons.erase(key);
    return;
  }
  std::unique_ptr<QSystemTrayIcon> &shown = m_icons[key];
  if (!shown) {
    shown = std::make_unique<QSystemTrayIcon>();
    HWND hwnd = c.icon.hwnd;
    UINT id = c.icon.id;
    connect(shown.get(), &QSystemTrayIcon::activated, this, [hwnd, id](QSystemTrayIcon::ActivationReason r) {
      // the mouse is on the icon, outside our windows: the program asks the cursor's place
      // to open its menu there
      const QPoint at = QCursor::pos();
      SetCursorPos(at.x(), at.y());
      for (UINT msg : messagesOf(r)) shell::trayMouse(hwnd, id, msg);
    });
  }
  if (!c.pictures.empty()) {
    QIcon pictures;
    for (const QImage &picture : c.pictures) pictures.addPixmap(QPixmap::fromImage(picture));
    shown->setIcon(pictures);
  }
  shown->setToolTip(QString::fromStdU16String(c.icon.tip));
  shown->show();
}

} // namespace uihost
