// Conversions between the build's strings and the wide strings of the COM interface.
#pragma once

#include "LUM_CString.h"
#include "LUM_FTS_IService.h"

#include <string>

inline std::u16string FTS_wide(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  return std::u16string(static_cast<const WCHAR *>(wide));
}

inline LUM_CString FTS_text(const WCHAR *text) { return text != nullptr ? LUM_CString(text) : LUM_CString(); }

// A name into a record's 1025-character field: at most 1024 characters and a terminator.
inline void FTS_copyName(WCHAR (&field)[LUM_FTS_NAME_CHARS], const LUM_CString &name) {
  std::u16string wide = FTS_wide(name);
  size_t count = std::min<size_t>(wide.size(), LUM_FTS_NAME_CHARS - 1);
  wide.copy(field, count);
  field[count] = 0;
}
