// A stand-in for the handheld client, for the set-up's tests: it shows a top-level window of the
// client's class in the device's window session and records its start, with its process and the
// home it sees, as a line of "client-starts" in that home. It runs until it is ended.
#include "ui_host.h"
#include "win32_ui.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  uihost::start(240, 320);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(u"WCE_Quillfen_MainWnd");
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, reinterpret_cast<LPCWSTR>(u"Marvane"), WS_OVERLAPPED,
                                0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  const char *home = std::getenv("MARVANE_HOME");
  const std::string folder = home != nullptr ? home : ".";
  std::ofstream(folder + "/client-starts", std::ios::app) << getpid() << " " << folder << "\n";
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
