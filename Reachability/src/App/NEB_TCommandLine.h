// What the program's arguments ask for: "-getinfo" with the support file's path (any letter
// case) and "-reportwnd" with the window to tell, in hexadecimal. The system hands the
// program its arguments already split, so a quoted path with blanks is one argument.
#pragma once

#include <cstdint>
#include <vector>

#include "LUM_CString.h"

struct NEB_TCommandLine {
  bool getInfo = false;
  LUM_CString path;
  uintptr_t window = 0; // 0: no window (also for a handle that cannot be read)

  // An option that is the last argument, and every other argument, is ignored.
  static NEB_TCommandLine parse(const std::vector<LUM_CString> &arguments);
  // Hexadecimal digits ("0012AB3C"); 0 for anything else.
  static uintptr_t readHandle(const LUM_CString &text);
};
