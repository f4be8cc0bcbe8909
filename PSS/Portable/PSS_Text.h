// Conversions between the build's strings, the wide strings of the COM interface and the
// UTF-8 the print server takes.
#pragma once

#include "LUM_CString.h"

#include <string>

inline std::u16string PSS_wide(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  return std::u16string(static_cast<const WCHAR *>(wide));
}

inline LUM_CString PSS_text(const WCHAR *text) { return text != nullptr ? LUM_CString(text) : LUM_CString(); }

inline std::string PSS_utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

inline LUM_CString PSS_fromUtf8(const std::string &text) { return LUM_CString(text.c_str()); }
