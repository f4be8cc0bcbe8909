// Programs change their icons from any thread; the icons on the display change on the
// display's thread at its next poll. A click on an icon reaches the icon's window as its
// callback message, with the mouse messages a click makes.
#include "display_tray.h"

#include "../../gdi/src/gdi_internal.h"

#include "win32_system.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace uihost {
namespace {
// How often the display is asked whether a tray is there: a tray may start after us.
constexpr auto kTrayCheck = std::chrono::seconds(1);

// An icon's picture with its mask as transparency.
QImage pictureOf(HICON icon) {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  auto *i = static_cast<gdi::Icon *>(gdi::lookup(icon, gdi::Kind::Icon));
  if (!i || i->color.isNull()) return QImage();
  QImage out = i->color.convertToFormat(QImage::Format_ARGB32);
  if (i->mask.size() == out.size())
    for (int y = 0; y < out.height(); ++y) {
      auto *line = reinterpret_cast<uint32_t *>(out.scanLine(y));
      const auto *mask = reinterpret_cast<const uint32_t *>(i->mask.constScanLine(y));
      for (int x = 0; x < out.width(); ++x)
        line[x] = (mask[x] & 0xFFFFFF) ? 0 : (line[x] | 0xFF000000u);
    }
  return out;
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
  m_watch.setInterval(kTrayCheck);
  connect(&m_watch, &QTimer::timeout, this, [this] { checkTray(); });
  m_watch.start();
  shell::setTrayAvailable([this] { return m_available.load(); });
  shell::setTrayObserver([this](DWORD op, const shell::TrayIcon &icon) { changed(op, icon); });
}

DisplayTray::~DisplayTray() {
  shell::setTrayObserver(nullptr);
  shell::setTrayAvailable(nullptr);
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
  Change c{op, icon, op == NIM_DELETE ? QImage() : pictureOf(icon.icon)};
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
  if (!c.picture.isNull()) shown->setIcon(QIcon(QPixmap::fromImage(c.picture)));
  shown->setToolTip(QString::fromStdU16String(c.icon.tip));
  shown->show();
}

} // namespace uihost
