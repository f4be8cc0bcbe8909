// Another process of the window session, driven by the session tests.
//   wm_session_peer engine <instance> <name>...  registers the names in the order given,
//       makes a hidden engine window and prints "ready <handle> <number of each name>";
//       then serves its queue until the window is closed, printing "event <message>
//       <wParam>" for each session event (end, power, clock) the window gets.
//   wm_session_peer reply <handle>  posts "WM_NEB_DIAGINFOSUCCESS" (1, 0) to a handle
//       given as eight hexadecimal digits, as the diagnostic tool does, and ends.
//   wm_session_peer flood <pid> <name>...  posts and sends each registered name, with
//       parameters that look like addresses, to every top-level window of process <pid>;
//       prints "<name> <windows> <posts taken> <sends answered> <refusals>" a line, then "done".
#include "ui_host.h"
#include "win32_error.h"
#include "win32_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
UINT g_check, g_state, g_sendBack, g_echo, g_go;
int g_instance = 0;

LRESULT engineProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_check) return LRESULT(g_instance | 0x10000);
  if (msg == g_state) // bit 0: shown, bit 1: the active window
    return (IsWindowVisible(hwnd) ? 1 : 0) | (GetForegroundWindow() == hwnd ? 2 : 0);
  if (msg == g_sendBack) // asks the sender back while its own send waits
    return SendMessageA(reinterpret_cast<HWND>(wp), g_echo, 0, lp) + 1000;
  if (msg == g_go) { // sends to the other side while it sends to us
    LRESULT sum = 0;
    for (int i = 0; i < int(lp); ++i) sum += SendMessageA(reinterpret_cast<HWND>(wp), g_echo, 0, i);
    return sum;
  }
  if (msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION || msg == WM_POWERBROADCAST || msg == WM_TIMECHANGE) {
    std::printf("event %u %lu\n", msg, static_cast<unsigned long>(wp));
    std::fflush(stdout);
    return msg == WM_QUERYENDSESSION || msg == WM_POWERBROADCAST ? TRUE : 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void registerTestMessages() {
  g_check = RegisterWindowMessageA("WM_QUILLFEN_CHECK");
  g_state = RegisterWindowMessageA("Marvane.Test.State");
  g_sendBack = RegisterWindowMessageA("Marvane.Test.SendBack");
  g_echo = RegisterWindowMessageA("Marvane.Test.Echo");
  g_go = RegisterWindowMessageA("Marvane.Test.Go");
  // the messages the session tests send this process; Echo it only sends
  for (UINT declared : {g_check, g_state, g_sendBack, g_go})
    ChangeWindowMessageFilter(declared, MSGFLT_ADD);
}

int engine(int argc, char **argv) {
  g_instance = std::atoi(argv[2]);
  std::string numbers;
  for (int i = 3; i < argc; ++i) numbers += " " + std::to_string(RegisterWindowMessageA(argv[i]));
  registerTestMessages();
  WNDCLASSA wc{};
  wc.lpfnWndProc = engineProc;
  wc.lpszClassName = "MarvanePeerEngine";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "MarvanePeerEngine", "Peer Title", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  std::printf("ready %08X%s\n", unsigned(reinterpret_cast<uintptr_t>(hwnd)), numbers.c_str());
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

int reply(const char *handle) {
  char *end = nullptr;
  unsigned long value = std::strtoul(handle, &end, 16);
  if (std::strlen(handle) != 8 || *end) return 2;
  UINT done = RegisterWindowMessageA("WM_NEB_DIAGINFOSUCCESS");
  return PostMessageA(reinterpret_cast<HWND>(uintptr_t(value)), done, 1, 0) ? 0 : 1;
}
std::vector<HWND> windowsOf(DWORD process) {
  std::vector<HWND> all, theirs;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  for (HWND h : all) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == process) theirs.push_back(h);
  }
  return theirs;
}

int flood(int argc, char **argv) {
  const std::vector<HWND> windows = windowsOf(DWORD(std::strtoul(argv[2], nullptr, 10)));
  constexpr WPARAM kWp = 0x41414141;
  constexpr LPARAM kLp = 0x42424242;
  for (int i = 3; i < argc; ++i) {
    const UINT msg = RegisterWindowMessageA(argv[i]);
    int posted = 0, answered = 0, refused = 0;
    for (HWND h : windows) {
      SetLastError(0);
      if (PostMessageA(h, msg, kWp, kLp)) ++posted;
      if (GetLastError() == ERROR_ACCESS_DENIED) ++refused;
      SetLastError(0);
      SendMessageA(h, msg, kWp, kLp);
      if (GetLastError() == ERROR_ACCESS_DENIED)
        ++refused;
      else
        ++answered;
    }
    std::printf("%s %zu %d %d %d\n", argv[i], windows.size(), posted, answered, refused);
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  uihost::start(640, 480);
  if (argc >= 3 && std::strcmp(argv[1], "engine") == 0) return engine(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "reply") == 0) return reply(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "flood") == 0) return flood(argc, argv);
  return 2;
}
