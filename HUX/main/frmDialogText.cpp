// The shared text tests of the main window's dialogs.
#include "frmDialogText.h"

namespace {
// Plain char may be signed; without the cast, bytes from 0x80 up would be negative and fail the
// comparisons below.
unsigned char byteAt(const CString &text, int i) { return static_cast<unsigned char>(text[i]); }
bool isHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace

bool isPrintableText(const CString &text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (byteAt(text, i) > 0x20)
      return true;
  return false;
}

// The length separates the two kinds: for key length 1, "0123456789" gives 1, while "abcde" gives
// 2 although all its characters are hexadecimal digits.
int checkWepKeyText(const CString &text, int keyLength) {
  int hexLength = 0, asciiLength = 0;
  if (keyLength == 1) {
    hexLength = 10;
    asciiLength = 5;
  } else if (keyLength == 2) {
    hexLength = 26;
    asciiLength = 13;
  } else {
    return 0;
  }
  const int length = text.GetLength();
  int hex = 0, ascii = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = byteAt(text, i);
    hex += isHexDigit(c) ? 1 : 0;
    ascii += (c >= 0x01 && c <= 0x7F) ? 1 : 0;
  }
  if (length == hexLength && hex == length)
    return 1;
  if (length == asciiLength && ascii == length)
    return 2;
  return 0;
}

// Control characters go first, so blanks next to them still reach the trimming. Inner blanks stay,
// but a tab between words is dropped and joins them.
CString cleanDialogText(const CString &text) {
  CString cleaned;
  for (int i = 0; i < text.GetLength(); ++i)
    if (byteAt(text, i) >= 0x20)
      cleaned += text[i];
  cleaned.TrimLeft(" ");
  cleaned.TrimRight(" ");
  return cleaned;
}
