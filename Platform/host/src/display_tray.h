// The notification-area icons on the desktop's tray (the system tray protocol of X or the
// desktop's status notifier, as the toolkit finds them). Without a tray NIM_ADD fails; a tray
// that comes later is announced to the program's windows with the registered "TaskbarCreated".
// An X tray is followed as it announces itself (its MANAGER message on the root window) and as
// its window goes away.
#pragma once

#include "shellapi.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QSystemTrayIcon;

namespace uihost {

class DisplayTray : public QObject, public QAbstractNativeEventFilter {
public:
  explicit DisplayTray(DWORD displayThread);
  ~DisplayTray() override;
  // Called inside the display's poll: shows the changes the program made since.
  void serve();
  // Sees the X events before the toolkit: a tray that announces itself or goes away.
  bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
  struct Change {
    DWORD op;
    shell::TrayIcon icon;
    std::vector<QImage> pictures; // the icon's images, of one size or several
  };
  void changed(DWORD op, const shell::TrayIcon &icon);
  void checkTray();
  // Watches the window that holds the tray selection now, to hear when it goes.
  void watchTrayWindow();
  static void announceTray();
  void apply(const Change &c);

  DWORD m_thread;
  std::atomic<bool> m_available{false};
  xcb_connection_t *m_x = nullptr; // null on other displays
  xcb_atom_t m_manager = XCB_ATOM_NONE, m_selection = XCB_ATOM_NONE;
  xcb_window_t m_trayWindow = XCB_WINDOW_NONE;
  std::mutex m_lock;
  std::vector<Change> m_changes;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> m_icons;
};

} // namespace uihost
