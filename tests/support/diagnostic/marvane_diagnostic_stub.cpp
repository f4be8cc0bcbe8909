// A stand-in of the diagnostic program for the main window's tests. It writes the arguments it
// got, one a line, into the file that MARVANE_DIAGNOSTIC_RECORD names (whole, by a rename), then
// joins the user's window session and posts "WM_NEB_DIAGINFOSUCCESS" with the wParam that
// MARVANE_DIAGNOSTIC_REPLY gives (1 without it) to the window whose handle follows -reportwnd.
#include "win32_ui.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  const char *record = std::getenv("MARVANE_DIAGNOSTIC_RECORD");
  if (record != nullptr) {
    const std::string part = std::string(record) + ".part";
    {
      std::ofstream out(part, std::ios::binary);
      for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    }
    std::rename(part.c_str(), record);
  }
  HWND window = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-reportwnd")
      window = reinterpret_cast<HWND>(std::strtoul(argv[i + 1], nullptr, 16));
  const char *reply = std::getenv("MARVANE_DIAGNOSTIC_REPLY");
  if (window == nullptr || !win32ui::joinSession())
    return 1;
  const UINT message = ::RegisterWindowMessageA("WM_NEB_DIAGINFOSUCCESS");
  return ::PostMessageA(window, message, WPARAM(reply != nullptr ? std::atoi(reply) : 1), 0) ? 0 : 1;
}
