#include "LUM_CPeerText.h"

#include <string>

namespace {

bool isHighHalf(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowHalf(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Characters that would break a line, reorder the text around them, or act as controls.
bool isRemoved(unsigned long c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

} // namespace

// Works on UTF-16 in both widths: a surrogate pair is one character.
LUM_CString LUM_CPeerText::plainText(const LUM_CString &text, int maxCharacters) {
  LUM_CCharBuffer<WCHAR> units = text.wc_str();
  const WCHAR *at = units;
  std::u16string kept;
  int characters = 0;
  for (; at != nullptr && *at != 0; ++at) {
    char16_t unit = *at;
    unsigned long codePoint = unit;
    bool pair = isHighHalf(unit) && isLowHalf(at[1]);
    if (pair)
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<unsigned long>(at[1]) - 0xDC00);
    else if (isHighHalf(unit) || isLowHalf(unit))
      continue;
    if (isRemoved(codePoint)) {
      at += pair ? 1 : 0;
      continue;
    }
    if (maxCharacters >= 0 && characters == maxCharacters)
      break;
    ++characters;
    kept.push_back(unit);
    if (pair)
      kept.push_back(*++at);
  }
  return LUM_CString(kept.c_str());
}
