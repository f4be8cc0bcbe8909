// The floor under the desktop program's start, for Desktop_bench: a program on the same window
// layer and linked with the same libraries, that shows one empty top-level window named as the
// program's main window and then only waits for messages. What the loader, the toolkit and the
// display cost any program here before its first window.
#include "atlbase.h"
#include "ui_host.h"

#include <cstdio>

// The program's libraries expect the COM module of the program that links them.
CComModule _Module;

namespace {
const char kClassName[] = "DesktopFloor";
const char kTitle[] = "Marvane Workgroup";
} // namespace

int main() {
  std::string reason;
  if (!uihost::startOnDisplay(1024, 768, reason)) {
    std::fprintf(stderr, "desktop_floor: %s\n", reason.c_str());
    return 1;
  }
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = kClassName;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 100, 100, 250, 400, nullptr, nullptr,
                                nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchMessageA(&message);
  return 0;
}
