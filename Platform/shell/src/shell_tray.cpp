// The notification area: the icons the program shows there and the mouse actions on them.
// The display host shows the icons; here they are a model it and the tests read.
#include "shell_internal.h"
#include "shellapi.h"

#include <cstddef>
#include <mutex>
#include <type_traits>

using namespace shellimpl;

namespace {
// Guards the icons, the observer and the availability question below. All four are allocated once
// and never deleted, so they still work while other statics are destroyed at exit.
std::mutex &trayLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::vector<shell::TrayIcon> &icons() {
  static auto *v = new std::vector<shell::TrayIcon>;
  return *v;
}
shell::TrayObserver &observer() {
  static auto *o = new shell::TrayObserver;
  return *o;
}
std::function<bool()> &available() {
  static auto *a = new std::function<bool()>;
  return *a;
}

bool trayShown() {
  std::function<bool()> ask;
  {
    std::lock_guard<std::mutex> g(trayLock());
    // Copied under the lock and called outside it, so the question may itself call tray functions:
    // the mutex is not recursive. With none set the tray counts as shown.
    ask = available();
  }
  return !ask || ask();
}

// The caller holds trayLock, and the iterator is good only until the list changes.
std::vector<shell::TrayIcon>::iterator find(HWND hwnd, UINT id) {
  for (auto it = icons().begin(); it != icons().end(); ++it)
    if (it->hwnd == hwnd && it->id == id) return it;
  return icons().end();
}

// The tip a record carries: the short records hold 64 characters, the long ones 128.
template <class R> u16 tipOf(const R &data, size_t tipChars) {
  using C = std::remove_cv_t<std::remove_reference_t<decltype(data.szTip[0])>>;
  std::basic_string<C> s;
  for (size_t i = 0; i < tipChars && data.szTip[i]; ++i) s += data.szTip[i];
  if constexpr (sizeof(C) == 1) return win32::toUtf16(s);
  else return u16(s.begin(), s.end());
}

template <class R> BOOL notify(DWORD message, R *data, DWORD shortSize, DWORD longSize) {
  if (!data) return FALSE;
  const DWORD size = data->cbSize;
  const bool shortRecord = size == shortSize;
  // cbSize tells which record layout the caller filled in, and with it how much of the tip may be
  // read; an unknown size is refused before any other field is read.
  if (!shortRecord && size != longSize && size != sizeof(R)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (message == NIM_ADD && !trayShown()) return FALSE;
  const size_t tipChars = shortRecord ? 64 : 128;
  shell::TrayIcon changed;
  shell::TrayObserver tell;
  {
    std::lock_guard<std::mutex> g(trayLock());
    auto it = find(data->hWnd, data->uID);
    if (message == NIM_ADD) {
      if (it != icons().end() || !IsWindow(data->hWnd)) return FALSE;
      icons().push_back(shell::TrayIcon{data->hWnd, data->uID, 0, nullptr, u16()});
      // push_back may move the list, so the iterator is taken anew. A new icon then takes its
      // fields through the same flags as NIM_MODIFY; those not flagged keep 0, null or empty.
      it = icons().end() - 1;
    } else if (it == icons().end()) {
      return FALSE;
    }
    if (message == NIM_DELETE) {
      changed = *it;
      icons().erase(it);
    } else if (message == NIM_ADD || message == NIM_MODIFY) {
      if (data->uFlags & NIF_MESSAGE) it->callbackMessage = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) {
        if (it->icon) DestroyIcon(it->icon);
        it->icon = data->hIcon ? CopyIcon(data->hIcon) : nullptr; // the caller may destroy its own
      }
      if (data->uFlags & NIF_TIP) it->tip = tipOf(*data, tipChars);
      changed = *it;
    } else {
      // Only a known icon gets this far; nothing is changed and the observer is not told.
      return message == NIM_SETVERSION || message == NIM_SETFOCUS;
    }
    tell = observer();
  }
  if (tell) tell(message, changed);
  // Destroyed after the observer's turn, since the observer is still handed the deleted icon's
  // handle.
  if (message == NIM_DELETE && changed.icon) DestroyIcon(changed.icon);
  return TRUE;
}
} // namespace

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  return notify(message, data, NOTIFYICONDATAA_V1_SIZE, NOTIFYICONDATAA_V2_SIZE);
}
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  return notify(message, data, NOTIFYICONDATAW_V1_SIZE, NOTIFYICONDATAW_V2_SIZE);
}

namespace shell {
std::vector<TrayIcon> trayIcons() {
  // The icon handles in the copy still belong to the list and end when that icon is changed or
  // deleted.
  std::lock_guard<std::mutex> g(trayLock());
  return icons();
}

void setTrayObserver(TrayObserver o) {
  std::lock_guard<std::mutex> g(trayLock());
  observer() = std::move(o);
}

void setTrayAvailable(std::function<bool()> a) {
  std::lock_guard<std::mutex> g(trayLock());
  available() = std::move(a);
}

bool trayMouse(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    std::lock_guard<std::mutex> g(trayLock());
    auto it = find(hwnd, id);
    if (it == icons().end()) return false;
    callback = it->callbackMessage;
  }
  // Posted after the lock is released. An icon whose records never carried NIF_MESSAGE has
  // callback 0 and answers false.
  return callback && PostMessageW(hwnd, callback, WPARAM(id), LPARAM(mouseMessage));
}
} // namespace shell
