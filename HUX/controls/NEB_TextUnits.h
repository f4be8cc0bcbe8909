// Character boundaries in texts of the build's width: positions count bytes of UTF-8 in the
// narrow build and 16-bit units in the wide one, and no cut may fall inside a character.
#pragma once

#include "afxwin.h"

#include <string>

namespace tfunits {

// Whether the unit continues the character before it.
inline bool isContinuation(TCHAR c) {
#ifdef UNICODE
  return c >= 0xDC00 && c <= 0xDFFF;
#else
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
#endif
}

// The first character boundary at or after `at` (the text's length at most).
inline size_t nextBoundary(const std::basic_string<TCHAR> &text, size_t at) {
  if (at >= text.size()) return text.size();
  while (at < text.size() && at > 0 && isContinuation(text[at])) ++at;
  return at;
}

// The last character boundary at or before `at`.
inline size_t previousBoundary(const std::basic_string<TCHAR> &text, size_t at) {
  if (at >= text.size()) return text.size();
  while (at > 0 && isContinuation(text[at])) --at;
  return at;
}

// One past the last unit of the character that holds `at`.
inline size_t characterEnd(const std::basic_string<TCHAR> &text, size_t at) {
  if (at >= text.size()) return text.size();
  return nextBoundary(text, at + 1);
}

// Drops the last whole character (a UTF-8 sequence or a surrogate pair).
inline void dropLastCharacter(std::basic_string<TCHAR> &s) {
  if (s.empty()) return;
#ifdef UNICODE
  s.pop_back();
  if (!s.empty() && s.back() >= 0xD800 && s.back() < 0xDC00) s.pop_back();
#else
  while (s.size() > 1 && isContinuation(s.back())) s.pop_back();
  s.pop_back();
#endif
}

// The number of whole characters in a text.
inline int characterCount(const std::basic_string<TCHAR> &s) {
  int n = 0;
  for (TCHAR c : s) n += !isContinuation(c);
  return n;
}

// The text cut from its end by whole characters, while more than `keep` remain, until the rest
// followed by "..." fits `width` on the device context; the text itself when it fits whole.
inline std::basic_string<TCHAR> cutWithEllipsis(HDC dc, std::basic_string<TCHAR> s, int width, int keep) {
  auto extent = [dc](const std::basic_string<TCHAR> &t) {
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, t.c_str(), int(t.size()), &sz);
    return sz.cx;
  };
  if (extent(s) <= width) return s;
  while (characterCount(s) > keep) {
    dropLastCharacter(s);
    if (extent(s + TEXT("...")) <= width) break;
  }
  return s + TEXT("...");
}

} // namespace tfunits
