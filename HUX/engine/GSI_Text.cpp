#include "GSI_Text.h"

namespace {

// Converts text one code point at a time: decodeUtf8 feeds appendUtf16 on the way to wide text,
// and GSI_narrow joins surrogates itself before it feeds appendUtf8 on the way back. GSI_copyName
// converts through GSI_wide and then tests the fit, while GSI_copyShown starts from wide text and
// only has to cut it. Buffer sizes count UTF-16 units including the terminator, so a character
// above U+FFFF takes two of them. No state is kept between calls.
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void appendUtf16(std::u16string &out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
    return;
  }
  // The 20 bits left are split in halves of ten: U+1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  c -= 0x10000;
  out += char16_t(0xD800 + (c >> 10));
  out += char16_t(0xDC00 + (c & 0x3FF));
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at `at` in UTF-8 and the bytes it takes; U+FFFD for one byte of a broken sequence.
char32_t decodeUtf8(const std::string &s, size_t at, size_t &used) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  // Stays 1 on every failing return, so the loop in GSI_wide moves on by one byte, tries again
  // there and cannot stall.
  used = 1;
  if (lead < 0x80)
    return lead;
  int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (extra < 0 || at + size_t(extra) >= s.size())
    return kReplacement;
  // The mask keeps the lead's payload bits: for E2 82 AC, extra is 2, the mask is 0x0F, and c
  // grows from 2 to 0x82 to 0x20AC.
  char32_t c = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char next = byte(at + size_t(i));
    if ((next & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (E0 80 80 yields 0, below the 0x800 a three-byte form must reach),
  // surrogates and values past the Unicode range.
  if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return kReplacement;
  used = size_t(extra) + 1;
  return c;
}

} // namespace

CString GSI_narrow(const WCHAR *text) {
  if (text == nullptr)
    return CString();
  std::string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    char16_t c = text[i];
    // Reading one unit ahead stays inside the text, since c is not the terminator; at worst the
    // terminator itself is read, and it is no low surrogate.
    if (isHigh(c) && isLow(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (isHigh(c) || isLow(c)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, c);
    }
  }
  return CString(out.c_str());
}

std::u16string GSI_wide(const CString &text) {
  std::string in(static_cast<LPCTSTR>(text), size_t(text.GetLength()));
  std::u16string out;
  for (size_t at = 0, used = 0; at < in.size(); at += used)
    appendUtf16(out, decodeUtf8(in, at, used));
  return out;
}

bool GSI_copyName(const CString &text, WCHAR *buffer, size_t chars) {
  std::u16string wide = GSI_wide(text);
  if (chars == 0)
    return false;
  buffer[0] = 0;
  if (wide.size() + 1 > chars)
    return false;
  wide.copy(buffer, wide.size());
  buffer[wide.size()] = 0;
  return true;
}

void GSI_copyShown(const WCHAR *text, WCHAR *buffer, size_t chars) {
  if (chars == 0)
    return;
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) {
      size_t width = isHigh(text[n]) && isLow(text[n + 1]) ? 2 : 1;
      // The 1 reserves the terminator's place: with chars 4, two letters and then a pair give 2 +
      // 2 + 1 = 5, so the pair is left out whole.
      if (n + width + 1 > chars)
        break;
      for (size_t i = 0; i < width; ++i, ++n)
        buffer[n] = text[n];
    }
  }
  buffer[n] = 0;
}
