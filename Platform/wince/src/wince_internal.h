// What the handheld shell's sources share: the screen's rows and the input panel's state.
#pragma once

#include "wince.h"

namespace wince::detail {
RECT screenRect();
RECT bottomRow();
// Where the panel is while up: the 80 pixels above the bottom row.
RECT panelRect();
// The screen between the task bar and the panel (up) or the bottom row (down).
RECT visibleDesktop(bool panelUp);
bool panelUp();
// Moves the panel; false when it already was there.
bool setPanel(bool up);
HWND createInputPanel();
bool isShellWindow(HWND hwnd);
// Repaints the task bar's icons (any thread).
void trayChanged();
void registerAygshell();
} // namespace wince::detail
