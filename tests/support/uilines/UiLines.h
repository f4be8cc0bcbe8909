// The window lines both client hosts take after "ui": a window's controls, a click, typing, a
// list's rows, a key, a capture, the answer the next box gives, and the notification windows.
// Each host hands in what only it knows (its printer, its own list controls, its boxes' answers,
// its main window and pagers); the lines read the same in both.
#pragma once

#include "windows.h"

#include <functional>
#include <sstream>
#include <string>

namespace uilines {

struct Host {
  std::function<void(const std::string &)> print;
  // Prints the rows of a list control of the host's own classes; false when `control` is none.
  std::function<bool(HWND control)> ownRows;
  // Queues the answer of the next box or dialog of this kind ("box", "file", ...); false when the
  // host has no such kind.
  std::function<bool(const std::string &kind, const std::string &value)> answer;
  // The window "ui capture" pictures.
  std::function<HWND()> mainWindow;
  // Prints the open notification windows, one line each; empty when the host has none.
  std::function<void()> pagers;
};

// Runs "ui <what> ..." when `what` is one of the shared lines; false otherwise (nothing read).
//   ui window <title>             "window <hwnd> <left> <top> <width> <height>", "control <id>
//                                 <class> <enabled> <visible> <text>" per child, "window done"
//   ui click <hwnd> <id>          a button pressed, or the command <id> when there is no such control
//   ui type <hwnd> <id> <text>    typed into the edit one character at a time
//   ui text <hwnd> <id>           "text <caption>"
//   ui rows <hwnd> <id>           "row ..." per row, "rows done"
//   ui key <hwnd> <id> [ctrl+]<k> a letter or digit pressed and let go on the focused control
//   ui capture <png>              the main window's picture
//   ui answer <kind> <value>      what the next box (or the host's other dialogs) answers
//   ui pagers                     the notification windows, then "pagers shown"
//   ui menus                      "menuitem <popup hwnd> <x> <y> <enabled> <text>" per item of each
//                                 open popup menu (the middle of the item in the popup's client
//                                 area, for a tap), then "menus done"
// A control id 0 is the window itself.
bool run(const std::string &what, std::istringstream &in, const Host &host);

// Helpers the hosts' own lines share.
std::string handleText(HWND window);
HWND handleOf(const std::string &text);
std::string oneLine(std::string text);
std::string textOf(HWND window);
std::string classOf(HWND window);
// The first visible top-level window of this thread with exactly this caption.
HWND windowTitled(const std::string &title);
// The first control with this id among the window's descendants.
HWND descendantWithId(HWND window, int id);
// The control <id> of `window` (itself for 0), also among its descendants.
HWND controlOf(HWND window, int id);
void typeInto(HWND control, const std::string &text);

} // namespace uilines
