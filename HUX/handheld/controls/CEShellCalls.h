// The handheld shell's calls that the client imports by ordinal from "aygshell.dll" (input-panel
// wish, dialog set-up, window set-up), and the input panel's state. A call the shell does not
// offer is skipped.
#pragma once

#include "aygshell.h"
#include "sipapi.h"

namespace ceshell {

void sipPreference(HWND window, SIPSTATE state);
void initDialog(HWND dialog, DWORD flags);
// Ordinal 69 with the value 2, called once a window is set up.
void windowSetup(HWND window);
// Whether the input panel is up; info receives its state either way.
bool sipIsUp(SIPINFO &info);
bool sipIsUp();

} // namespace ceshell
