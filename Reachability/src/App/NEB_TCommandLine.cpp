/*
 * Reads the arguments in one pass from left to right, taking each known option together with its
 * value; a repeated option overwrites the earlier one.
 */
#include "NEB_TCommandLine.h"

NEB_TCommandLine NEB_TCommandLine::parse(const std::vector<LUM_CString> &arguments) {
  NEB_TCommandLine line;
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i].stricmp(_T("-getinfo")) == 0) {
      line.getInfo = true;
      // Stepping past the value keeps it from being read as an option itself.
      line.path = arguments[++i];
    } else if (arguments[i].stricmp(_T("-reportwnd")) == 0) {
      line.window = readHandle(arguments[++i]);
    }
  }
  return line;
}

uintptr_t NEB_TCommandLine::readHandle(const LUM_CString &text) {
  if (text.isEmpty() || text.strlen() > 16)
    return 0;
  uintptr_t value = 0;
  for (const TCHAR *at = text.c_str(); *at != 0; ++at) {
    int digit;
    if (*at >= '0' && *at <= '9')
      digit = *at - '0';
    else if (*at >= 'a' && *at <= 'f')
      digit = *at - 'a' + 10;
    else if (*at >= 'A' && *at <= 'F')
      digit = *at - 'A' + 10;
    else
      return 0;
    // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return value;
}
