// A program of three top-level windows on a real X display, driven by the stacking tests:
// "Main" (a minimise box only), "Sheet" (owned by Main; minimise and maximise boxes; it refuses
// to close) and "Other", overlapping. It prints "ready", then answers one command a line on
// standard input:
//   modal <caption>  answers "modal", then runs a message box "Modal" owned by that window
//   state            "active <caption of the active window> capture <0|1> cursor <x> <y>"
//   rect <caption>   "rect <left> <top> <right> <bottom>"
//   minimise <caption>  minimises the window, answers "minimised"
//   pixel <x> <y>    "pixel <rrggbb>": the colour the program drew at that point of the screen
//   closes           "closes <what the windows heard of closing since the last time>": a
//                    "syscommand <caption>" for SC_CLOSE and a "close <caption>" for WM_CLOSE, in
//                    their order
//   zoomed <caption> "zoomed <0|1>"
//   maxbox <caption> "maxbox <x> <y>": a point of the window's maximise box on the screen
//                    ("maxbox none" without one)
//   quit
// Commands are posted to a hidden window, so that they are served inside modal loops too.
#include "ui_host.h"
#include "win32_system.h"
#include "win32_ui.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {
HWND g_main, g_sheet, g_other, g_commands;
constexpr UINT kCommand = WM_APP + 1;
std::string g_closes;

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string captionOf(HWND h) {
  char text[64] = {};
  if (h) GetWindowTextA(h, text, sizeof text);
  return h ? std::string(text) : std::string("none");
}

void answer(const std::string &cmd) {
  if (cmd.rfind("modal ", 0) == 0) {
    HWND owner = FindWindowA(nullptr, cmd.substr(6).c_str());
    say("modal");
    MessageBoxA(owner, "Close me.", "Modal", MB_OK);
  } else if (cmd == "state") {
    POINT pt{};
    GetCursorPos(&pt);
    say("active " + captionOf(GetActiveWindow()) + " capture " + (GetCapture() ? "1" : "0") + " cursor " +
        std::to_string(pt.x) + " " + std::to_string(pt.y));
  } else if (cmd.rfind("rect ", 0) == 0) {
    RECT r{};
    GetWindowRect(FindWindowA(nullptr, cmd.substr(5).c_str()), &r);
    say("rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
        std::to_string(r.bottom));
  } else if (cmd.rfind("minimise ", 0) == 0) {
    ShowWindow(FindWindowA(nullptr, cmd.substr(9).c_str()), SW_MINIMIZE);
    say("minimised");
  } else if (cmd.rfind("pixel ", 0) == 0) {
    int x = 0, y = 0;
    std::sscanf(cmd.c_str(), "pixel %d %d", &x, &y);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    say(std::string("pixel ") + hex);
  } else if (cmd == "closes") {
    say("closes" + g_closes);
    g_closes.clear();
  } else if (cmd.rfind("zoomed ", 0) == 0) {
    say(std::string("zoomed ") + (IsZoomed(FindWindowA(nullptr, cmd.substr(7).c_str())) ? "1" : "0"));
  } else if (cmd.rfind("maxbox ", 0) == 0) {
    HWND window = FindWindowA(nullptr, cmd.substr(7).c_str());
    RECT r{};
    GetWindowRect(window, &r);
    std::string found = " none";
    for (int y = r.top; y < r.top + 30 && found == " none"; ++y)
      for (int x = r.right - 1; x > r.left && found == " none"; --x)
        if (SendMessageW(window, WM_NCHITTEST, 0, LPARAM(DWORD(MAKELONG(x, y)))) == HTMAXBUTTON)
          found = " " + std::to_string(x - 4) + " " + std::to_string(y + 4);
    say("maxbox" + found);
  } else if (cmd == "quit") {
    PostQuitMessage(0);
  }
}

LRESULT commandProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCommand) {
    auto *line = reinterpret_cast<std::string *>(lp);
    answer(*line);
    delete line;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The peer's windows hear their closing; Sheet stays.
LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) g_closes += " syscommand " + captionOf(hwnd);
  if (msg == WM_CLOSE) {
    g_closes += " close " + captionOf(hwnd);
    if (hwnd == g_sheet) return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND topLevel(const char *caption, DWORD boxes, int x, int y, HWND owner) {
  return CreateWindowExA(0, "PeerWindow", caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | boxes, x, y, 300,
                         220, owner, nullptr, nullptr, nullptr);
}
} // namespace

int main() {
  uihost::start(640, 480);
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"PeerWindow");
  RegisterClassW(&wc);
  wc.lpfnWndProc = commandProc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"PeerCommands");
  RegisterClassW(&wc);
  g_commands = CreateWindowExA(0, "PeerCommands", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  g_main = topLevel("Main", WS_MINIMIZEBOX, 40, 40, nullptr);
  g_sheet = topLevel("Sheet", WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 200, 120, g_main);
  g_other = topLevel("Other", 0, 360, 200, nullptr);
  say("ready");
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      PostMessageA(g_commands, kCommand, 0, LPARAM(new std::string(line)));
      if (line == "quit") break;
    }
  }).detach();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
