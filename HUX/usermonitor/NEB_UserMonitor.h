// The user monitor: tells registered windows, with the registered message
// "WM_NEB_UMDLL_ACTIVITY_DETECTED", that the user touched the keyboard or the mouse. On Linux it
// looks at the X server's idle time once a second while the user is active and posts when the
// idle time dropped; while the user is away it waits for the server's alarm at the first input.
// Without a display, registration answers 0 (no detection).
#pragma once

#include <windows.h>

extern "C" {
void NEB_UMDLL_SetHook();
void NEB_UMDLL_UnHook();
// 1 on success, 0 when activity cannot be detected.
int NEB_UMDLL_RegisterWindow(HWND window);
// 0 on failure.
int NEB_UMDLL_UnRegisterWindow(HWND window);
}
