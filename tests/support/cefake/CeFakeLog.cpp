#include "CeFake.h"

#include "CEEventRecords.h"
#include "CEMessages.h"
#include "NEB_TTabItemInfo.h"
#include "win32_ui.h"

#include <memory>
#include <mutex>

namespace cefake {
namespace {
std::mutex &lock() {
  static std::mutex s_lock;
  return s_lock;
}
std::vector<std::string> &lines() {
  static std::vector<std::string> s_lines;
  return s_lines;
}
} // namespace

std::vector<std::string> log() {
  std::lock_guard<std::mutex> guard(lock());
  return lines();
}
void clearLog() {
  std::lock_guard<std::mutex> guard(lock());
  lines().clear();
}
void record(const std::string &line) {
  std::lock_guard<std::mutex> guard(lock());
  lines().push_back(line);
}

std::string messageName(UINT message) {
  for (const CEAppMessage &entry : g_ceAppMessages)
    if (*entry.number == message && message != 0) {
      std::string name;
      for (const WCHAR *c = entry.name; *c; ++c) name += char(*c);
      return name;
    }
  return std::to_string(message);
}

// The user list's, the activity strip's and the real panes' messages, and the strip's tab changes ("strip tab 1"),
// as lines of the log.
// A message the class layer leaves to the default procedure reaches the observer a second time,
// nested in the first call: one line per delivery.
void watchUserList() {
  struct Delivery {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT code; // of a notification, whose record two notifications in a row may share
  };
  auto last = std::make_shared<Delivery>(Delivery{nullptr, 0, 0, 0, 0});
  win32ui::setMessageObserver([last](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT code = message == WM_NOTIFY && lParam != 0 ? reinterpret_cast<const NMHDR *>(lParam)->code : 0;
    const Delivery now{window, message, wParam, lParam, code};
    const bool again = last->window == window && last->message == message && last->wParam == wParam &&
                       last->lParam == lParam && last->code == code;
    if (message == WM_NOTIFY && lParam != 0 && wParam == 1002) {
      *last = now;
      const auto *notice = reinterpret_cast<const NEB_NMTABSTRIP *>(lParam);
      if (!again && int(notice->hdr.code) == NEB_TSN_SELCHANGE)
        record("strip tab " + std::to_string(notice->newIndex));
      return;
    }
    if (message < 0xC000) return;
    // The frame's own panes: the user list (1001), the activity strip (1002), the send-files
    // (1003), print-files (1004), shared-folders (1005), sticky-note (1006), calendar (1008) and
    // shared-web-pages (1009) panes, not the strip's or the calendar's pages.
    const HWND parent = ::GetParent(window);
    if (parent == nullptr || ::GetParent(parent) != nullptr) return;
    const int id = ::GetDlgCtrlID(window);
    const char *role = id == 1001   ? "userList "
                       : id == 1002 ? "strip "
                       : id == 1003 ? "sendFiles "
                       : id == 1004 ? "printFiles "
                       : id == 1005 ? "sharedFolders "
                       : id == 1006 ? "stickyNote "
                       : id == 1008 ? "calendar "
                       : id == 1009 ? "sharedWebPages "
                                    : nullptr;
    if (role == nullptr) return;
    *last = now;
    if (!again) record(role + messageName(message));
  });
}

Answers &answers() {
  static Answers s_answers;
  return s_answers;
}

} // namespace cefake

// The service stubs' record, when a test uses them in its own process.
void ceFakeRecord(const std::string &call) { cefake::record(call); }
