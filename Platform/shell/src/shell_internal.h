// Helpers shared by the shell library's sources.
#pragma once

#include "win32_string.h"
#include "win32_types.h"

#include <string>

namespace shellimpl {
using u16 = std::u16string;

inline u16 w(LPCWSTR s) { return s ? u16(reinterpret_cast<const char16_t *>(s)) : u16(); }
inline u16 w(LPCSTR s) { return s ? win32::toUtf16(s) : u16(); }
inline std::string utf8(const u16 &s) { return win32::toUtf8(s); }

// Copies text into a buffer of count characters, cut on a whole character (never half of a
// pair, never part of a UTF-8 sequence) and terminated; answers the characters copied.
UINT copyCut(const u16 &text, LPWSTR buf, UINT count);
UINT copyCut(const u16 &text, LPSTR buf, UINT count);
// Same, for fixed record fields of N characters.
template <class C, size_t N> void copyField(C (&field)[N], const u16 &text) { copyCut(text, field, UINT(N)); }

// What a path names on disk.
bool isFolder(const std::string &path);
bool isFile(const std::string &path);
} // namespace shellimpl
