// Where a message box shows when no hook answers it: the window layer plugs in its own
// dialog; without one the box goes to stderr and takes its default answer.
#pragma once

#include "win32_types.h"

#include <functional>
#include <string>

namespace win32 {
// Caption and text in UTF-8; answers the button pressed (IDOK ...).
using MessageBoxDisplay = std::function<int(HWND owner, const std::string &caption, const std::string &text, UINT type)>;
void setMessageBoxDisplay(MessageBoxDisplay display);
} // namespace win32
