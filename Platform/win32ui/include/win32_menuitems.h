// The items of the popup menus open on this thread, where they lie: what a test's stylus needs to
// tap one. GetMenuItemRect and MN_GETHMENU as the window system has them.
#pragma once

#include "win32_ui.h"

// Sent to an open popup menu's window ("#32768"): answers the menu it shows.
#define MN_GETHMENU 0x01E1

// The rectangle, in screen coordinates, of an item of a popup menu open on this thread (the
// window is not needed); FALSE when that menu is not open or has no such item.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect);
