// The handheld's command bar: the bottom row of the screen, left of the input-panel button,
// holding a menu bar (one button per top-level popup of a MENU resource). A tap on a button
// sends WM_INITMENUPOPUP for its popup to the owner, then opens the popup above the bar; a
// chosen entry posts WM_COMMAND to the owner.
#pragma once

#include "win32_ui.h"

#define CMDBAR_HEIGHT 26

// The bar of window parent (its owner); hidden until CommandBar_Show. It is an owned window,
// not a child, since the bottom row lies outside the frame: idCmdBar names no control.
HWND CommandBar_Create(HINSTANCE inst, HWND parent, int idCmdBar);
// Creates it with a window style of the caller's (WS_VISIBLE shows it at once).
HWND CommandBar_CreateEx(HINSTANCE inst, HWND parent, int idCmdBar, DWORD style);
// The menu resource idMenu of inst becomes the bar's menu bar at button position button (0).
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE inst, WORD idMenu, WORD button);
// The same from a menu resource named by text or number, or a menu handle when inst is null.
BOOL CommandBar_InsertMenubarEx(HWND bar, HINSTANCE inst, LPWSTR menuName, WORD button);
// The popup menu of the bar's button at index button (the menu bar's own menu for -1).
HMENU CommandBar_GetMenu(HWND bar, WORD button);
BOOL CommandBar_Show(HWND bar, BOOL show);
BOOL CommandBar_IsVisible(HWND bar);
int CommandBar_Height(HWND bar);
// Bar style bits of the class layer's bars, kept with the bar and answered back; they change
// nothing of its look.
BOOL CommandBar_SetStyle(HWND bar, DWORD styleBits);
DWORD CommandBar_GetStyle(HWND bar);
void CommandBar_Destroy(HWND bar);
// The number of menu-bar buttons and a button's rectangle in screen coordinates.
int CommandBar_ButtonCount(HWND bar);
BOOL CommandBar_GetButtonRect(HWND bar, int button, RECT *rect);
