#include "MMS_Text.h"

#include "com_runtime.h"

#include <cstring>

namespace mms {

namespace {
bool isHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

int wideLength(const WCHAR *text) {
  int length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}
} // namespace

void copyToField(WCHAR *field, int chars, const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  int length = wideLength(source);
  if (length > chars - 1) {
    length = chars - 1;
    if (length > 0 && isHighSurrogate(source[length - 1]))
      --length;
  }
  std::memcpy(field, source, sizeof(WCHAR) * size_t(length));
  field[length] = 0;
}

LUM_CString cut(const LUM_CString &text, int maxChars) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  if (wideLength(wide) <= maxChars)
    return text;
  WCHAR *field = new WCHAR[size_t(maxChars) + 1];
  copyToField(field, maxChars + 1, text);
  LUM_CString result(static_cast<const WCHAR *>(field));
  delete[] field;
  return result;
}

LUM_CString fromWide(const WCHAR *text) { return text != nullptr ? LUM_CString(text) : LUM_CString(); }

LPWSTR taskString(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  size_t length = size_t(wideLength(wide));
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(WCHAR) * (length + 1)));
  if (copy != nullptr)
    std::memcpy(copy, static_cast<const WCHAR *>(wide), sizeof(WCHAR) * (length + 1));
  return copy;
}

} // namespace mms
