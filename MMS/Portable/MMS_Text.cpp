/*
 * Moves text between LUM_CString and wide memory by taking a wide copy, measuring it up to its
 * terminator and working on its 16-bit units. Cutting goes through copyToField, so the rule on
 * character pairs sits in one place. The checks for stored names rest on storable, which returns
 * its input unchanged when it has nothing to replace.
 */
#include "MMS_Text.h"

#include "com_runtime.h"

#include <cstring>
#include <string>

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
  // chars counts the terminator and must be at least 1. With chars 4 and "ab", a pair, then "c",
  // length drops from 5 to 3; unit 2 is the pair's first half, so only "ab" is copied.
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
  // length + 1 takes the terminator along with the text.
  if (copy != nullptr)
    std::memcpy(copy, static_cast<const WCHAR *>(wide), sizeof(WCHAR) * (length + 1));
  return copy;
}

namespace {
bool isControl(WCHAR ch) { return ch < 0x20 || ch == 0x7F; }
} // namespace

LUM_CString storable(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  int length = wideLength(source);
  bool clean = true;
  for (int i = 0; i < length && clean; ++i)
    clean = !isControl(source[i]);
  if (clean)
    return text;
  std::u16string copy(source, size_t(length));
  for (char16_t &ch : copy)
    if (isControl(ch))
      ch = u' ';
  return LUM_CString(copy.c_str());
}

int utf8Bytes(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  int bytes = 0;
  // A pair counts 2 + 2, the 4 bytes UTF-8 needs beyond U+FFFF; the euro sign, U+20AC, counts 3.
  for (const WCHAR *ch = wide; *ch != 0; ++ch)
    bytes += *ch < 0x80 ? 1 : *ch < 0x800 ? 2 : (*ch >= 0xD800 && *ch <= 0xDFFF) ? 2 : 3;
  return bytes;
}

// storable alters a text only where it finds a control character, so an equal result proves there
// was none.
bool isStorableName(const LUM_CString &name) {
  return !name.isEmpty() && storable(name) == name && name.strchr(_T('=')) < 0;
}

} // namespace mms
