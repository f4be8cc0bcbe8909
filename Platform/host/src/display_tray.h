// The notification-area icons on the desktop's tray (the system tray protocol of X or the
// desktop's status notifier, as the toolkit finds them). Without a tray NIM_ADD fails; a tray
// that comes later is announced to the program's windows with the registered "TaskbarCreated".
#pragma once

#include "shellapi.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QSystemTrayIcon;

namespace uihost {

class DisplayTray : public QObject {
public:
  explicit DisplayTray(DWORD displayThread);
  ~DisplayTray() override;
  // Called inside the display's poll: shows the changes the program made since.
  void serve();

private:
  struct Change {
    DWORD op;
    shell::TrayIcon icon;
    QImage picture;
  };
  void changed(DWORD op, const shell::TrayIcon &icon);
  void checkTray();
  static void announceTray();
  void apply(const Change &c);

  DWORD m_thread;
  std::atomic<bool> m_available{false};
  // wakes the display's thread now and then to look whether a tray came or went: the thread
  // otherwise sleeps until the display or its queue stirs
  QTimer m_watch;
  std::mutex m_lock;
  std::vector<Change> m_changes;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> m_icons;
};

} // namespace uihost
