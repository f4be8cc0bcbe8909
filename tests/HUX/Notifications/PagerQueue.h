// The pager tests' message queue: shell requests to the engine are left in it for the test to
// take, everything else is dispatched; the layer's clock runs in quarter-second steps.
#pragma once

#include "UiTest.h"
#include "win32_ui.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pagertest {

// Every message in the queue, except the shell requests (`shellOpen`), which stay.
inline void pumpKeepingShellOpens(UINT shellOpen) {
  MSG message;
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (message.message == shellOpen && shellOpen != 0)
        break;
      PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
      TranslateMessage(&message);
      DispatchMessageA(&message);
      any = true;
    }
    if (!any)
      break;
  }
}

// The targets posted for the shell to the engine's window, taken from its queue.
inline std::vector<std::string> takeShellOpensOf(HWND engine, UINT shellOpen) {
  std::vector<std::string> targets;
  MSG message;
  while (PeekMessageA(&message, engine, shellOpen, shellOpen, PM_REMOVE)) {
    auto *text = reinterpret_cast<CString *>(message.wParam);
    targets.push_back(text != nullptr ? std::string(static_cast<LPCTSTR>(*text)) : std::string("(none)"));
    delete text;
  }
  return targets;
}

// Time on the layer's clock, the timers due served in steps of a quarter second.
inline void advanceKeepingShellOpens(DWORD ms, UINT shellOpen) {
  for (DWORD step = 0; step < ms; step += 250) {
    uitest::Clock::advance(std::min<DWORD>(250, ms - step));
    pumpKeepingShellOpens(shellOpen);
  }
}

} // namespace pagertest
