#include "CeFake.h"

#include "CEEventRecords.h"
#include "CEMessages.h"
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

// A message the class layer leaves to the default procedure reaches the observer a second time,
// nested in the first call: one line per delivery.
void watchUserList() {
  struct Delivery {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  auto last = std::make_shared<Delivery>(Delivery{nullptr, 0, 0, 0});
  win32ui::setMessageObserver([last](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int id = ::GetDlgCtrlID(window);
    if (message < 0xC000 || (id != 1001 && id != 1006)) return;
    const Delivery now{window, message, wParam, lParam};
    const bool again = last->window == window && last->message == message && last->wParam == wParam &&
                       last->lParam == lParam;
    *last = now;
    if (!again) record((id == 1001 ? "userList " : "stickyNote ") + messageName(message));
  });
}

Answers &answers() {
  static Answers s_answers;
  return s_answers;
}

} // namespace cefake

// The service stubs' record, when a test uses them in its own process.
void ceFakeRecord(const std::string &call) { cefake::record(call); }
