// Text helpers for the base-library tests, which run in both string widths: expected
// texts are written once in UTF-8 and compared with what a width's string holds.
#pragma once

#include <string>

#include "LUM_CString.h"
#include "windows.h"

namespace lumtest {

// The UTF-8 form of a build-width text, converted without LUM_CString's own conversions.
inline std::string utf8(const TCHAR *text) {
#ifdef UNICODE
  return win32::toUtf8(text);
#else
  return std::string(text);
#endif
}

inline std::string utf8(const LUM_CString &text) { return utf8(text.c_str()); }

// The build-width form of a UTF-8 text.
inline std::basic_string<TCHAR> tstr(const char *utf8Text) {
#ifdef UNICODE
  return win32::toUtf16(utf8Text);
#else
  return std::string(utf8Text);
#endif
}

inline LUM_CString lstr(const char *utf8Text) { return LUM_CString(tstr(utf8Text).c_str()); }

} // namespace lumtest
