// Shared helpers of the shell library's tests, for both widths.
#pragma once

#include "UiTest.h"
#include "win32_string.h"

#include <string>

#ifdef UNICODE
using tstring = std::u16string;
inline tstring tstr(const std::string &s) { return win32::toUtf16(s); }
inline std::string fromT(const TCHAR *s) { return win32::toUtf8(s); }
#else
using tstring = std::string;
inline tstring tstr(const std::string &s) { return s; }
inline std::string fromT(const TCHAR *s) { return s; }
#endif
