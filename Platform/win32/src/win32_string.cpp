// UTF-8 <-> UTF-16 conversion and the WCHAR string functions.
#include "win32_string.h"
#include "win32_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Stands in for each invalid UTF-8 sequence when the conversion is not strict. The opposite
// direction writes '?' instead.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s (n bytes available). Returns the bytes used (at least
// 1) and the code point, or ok = false for an invalid sequence (then 1 byte is used).
size_t decodeUtf8(const unsigned char *s, size_t n, char32_t &cp, bool &ok) {
  ok = true;
  unsigned char c = s[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  // The lead byte gives the length and the top bits of the code point. `min` is the smallest value
  // that needs this length, used below to reject longer spellings of small values.
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    ok = false;
    return 1;
  }
  // A sequence cut off by the end of the input is invalid and is not read past n.
  if (n < len) {
    ok = false;
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      ok = false;
      // One byte is used whatever the length announced, so decoding resumes at the very next byte:
      // E2 41 gives one invalid byte and then 'A', which is not swallowed.
      return 1;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms, values past Unicode's end and surrogates. C0 80 decodes to 0, which is
  // below 0x80, so it cannot smuggle in a terminator.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    return 1;
  }
  return len;
}

// Decodes one UTF-16 code point; a lone surrogate is invalid.
size_t decodeUtf16(const WCHAR *s, size_t n, char32_t &cp, bool &ok) {
  ok = true;
  char16_t c = s[0];
  if (c < 0xD800 || c > 0xDFFF) {
    cp = c;
    return 1;
  }
  if (c <= 0xDBFF && n >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[1]) - 0xDC00);
    return 2;
  }
  ok = false;
  return 1;
}

// Returns the bytes written, 1 to 4, without a terminator. The caller passes a valid code point;
// the range is not checked here. U+20AC becomes E2 82 AC.
size_t encodeUtf8(char32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

size_t encodeUtf16(char32_t cp, WCHAR out[2]) {
  if (cp < 0x10000) {
    out[0] = WCHAR(cp);
    return 1;
  }
  // The inverse of the pair rule in decodeUtf16: 0x1F600 leaves 0xF600, which splits into 0x3D and
  // 0x200 and gives D83D DE00.
  cp -= 0x10000;
  out[0] = WCHAR(0xD800 + (cp >> 10));
  out[1] = WCHAR(0xDC00 + (cp & 0x3FF));
  return 2;
}

bool supportedCodePage(UINT cp) {
  // 0 is CP_ACP's numeric value on Windows; every narrow code page here is UTF-8.
  return cp == 0 || cp == CP_UTF8 || cp == 1 || cp == 2 || cp == 3 || cp == 20127 || cp == 1252 || cp == 28591;
}

// Converts whole input; returns false on invalid input when strict. The output is
// produced through emit(unit), which the caller counts or stores.
template <typename Emit>
bool utf8ToUtf16(const char *src, size_t n, bool strict, Emit emit) {
  const auto *s = reinterpret_cast<const unsigned char *>(src);
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    bool ok;
    // decodeUtf8 uses at least one byte even on invalid input, so the loop ends for any text. Zero
    // bytes are converted like others, because n and not a terminator sets the end.
    i += decodeUtf8(s + i, n - i, cp, ok);
    if (!ok) {
      // Units emitted before the invalid sequence stay with the caller; a strict failure does not
      // take them back.
      if (strict) return false;
      cp = kReplacement;
    }
    WCHAR units[2];
    size_t k = encodeUtf16(cp, units);
    for (size_t j = 0; j < k; ++j) emit(units[j]);
  }
  return true;
}

template <typename Emit>
bool utf16ToUtf8(const WCHAR *src, size_t n, bool strict, bool &usedDefault, Emit emit) {
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    bool ok;
    i += decodeUtf16(src + i, n - i, cp, ok);
    char bytes[4];
    size_t k;
    if (!ok) {
      if (strict) return false;
      // Set for a lone surrogate, the one input this direction cannot express.
      usedDefault = true;
      bytes[0] = '?';
      k = 1;
    } else {
      k = encodeUtf8(cp, bytes);
    }
    for (size_t j = 0; j < k; ++j) emit(bytes[j]);
  }
  return true;
}

} // namespace

namespace {

// The answer of a conversion call: the count written (or needed), or 0 with the reason.
int conversionResult(bool ok, bool overflow, size_t count) {
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (count > size_t(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return int(count);
}

} // namespace

// With cchWideChar = 0 nothing is stored and the result is the size needed. A length of -1
// includes the terminator in both the conversion and the count, so "abc" answers 4; with an
// explicit length of 3 it answers 3 and no terminator is written.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar) {
  if (!src || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !dst) ||
      !supportedCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cbMultiByte == -1 ? std::strlen(src) + 1 : size_t(cbMultiByte);
  bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  size_t count = 0;
  bool overflow = false;
  bool ok = utf8ToUtf16(src, n, strict, [&](WCHAR u) {
    if (cchWideChar > 0) {
      // Counting goes on after the buffer is full, but the call then answers 0. The buffer keeps
      // the units that fitted, with no terminator added.
      if (count < size_t(cchWideChar))
        dst[count] = u;
      else
        overflow = true;
    }
    ++count;
  });
  return conversionResult(ok, overflow, count);
}

// Sizes, the -1 length and the counting call work as in MultiByteToWideChar, with bytes as the
// output unit. Lone surrogates become '?' whatever defaultChar says, unless WC_ERR_INVALID_CHARS
// makes them fail.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  (void)defaultChar;
  if (!src || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !dst) ||
      !supportedCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cchWideChar == -1 ? wcslen(src) + 1 : size_t(cchWideChar);
  bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  size_t count = 0;
  bool overflow = false;
  bool usedDefault = false;
  bool ok = utf16ToUtf8(src, n, strict, usedDefault, [&](char b) {
    if (cbMultiByte > 0) {
      if (count < size_t(cbMultiByte))
        dst[count] = b;
      else
        overflow = true;
    }
    ++count;
  });
  // Written before the result is judged, so it is set on overflow and strict failure too, but not
  // when the arguments were refused.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return conversionResult(ok, overflow, count);
}

namespace win32 {

// Null gives an empty string. Invalid bytes become U+FFFD, so this conversion does not fail.
std::u16string toUtf16(const char *utf8) {
  std::u16string out;
  if (!utf8) return out;
  utf8ToUtf16(utf8, std::strlen(utf8), false, [&](WCHAR u) { out.push_back(u); });
  return out;
}

// Uses the string's own length, so embedded zeros survive, unlike with the pointer version, which
// stops at the first.
std::u16string toUtf16(const std::string &utf8) {
  std::u16string out;
  utf8ToUtf16(utf8.data(), utf8.size(), false, [&](WCHAR u) { out.push_back(u); });
  return out;
}

std::string toUtf8(const WCHAR *utf16) {
  std::string out;
  if (!utf16) return out;
  bool used = false;
  utf16ToUtf8(utf16, wcslen(utf16), false, used, [&](char b) { out.push_back(b); });
  return out;
}

std::string toUtf8(const std::u16string &utf16) {
  std::string out;
  bool used = false;
  utf16ToUtf8(utf16.data(), utf16.size(), false, used, [&](char b) { out.push_back(b); });
  return out;
}

} // namespace win32

// Strict: any invalid byte gives size_t(-1), though dst may already hold the units before it. With
// a null dst the result is the count needed without the terminator.
size_t mbstowcs16(WCHAR *dst, const char *src, size_t max) {
  if (!src) return size_t(-1);
  size_t count = 0;
  bool ok = utf8ToUtf16(src, std::strlen(src), true, [&](WCHAR u) {
    if (dst && count < max) dst[count] = u;
    ++count;
  });
  if (!ok) return size_t(-1);
  if (!dst) return count;
  if (count < max) {
    dst[count] = 0;
    return count;
  }
  // The text filled the buffer exactly or was longer; either way no terminator was written. A
  // result equal to max tells the caller so.
  return max;
}

// Returns the bytes written without the terminator, or the bytes needed when dst is null. A lone
// surrogate fails with size_t(-1).
size_t wcs16tombs(char *dst, const WCHAR *src, size_t max) {
  if (!src) return size_t(-1);
  size_t count = 0;
  bool used = false;
  // Like the C function, never write a partial character.
  size_t n = wcslen(src);
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    bool ok;
    i += decodeUtf16(src + i, n - i, cp, ok);
    if (!ok) return size_t(-1);
    char bytes[4];
    size_t k = encodeUtf8(cp, bytes);
    // Checked per character, not per byte. With max = 4 and two 3-byte characters, the first is
    // written, the second would reach 6, and the result is 3 with no terminator.
    if (dst && count + k > max) return count;
    if (dst) std::memcpy(dst + count, bytes, k);
    count += k;
  }
  (void)used;
  if (dst && count < max) dst[count] = 0;
  return count;
}

// ---- WCHAR string functions -------------------------------------------------------

size_t wcslen(const WCHAR *s) {
  const WCHAR *p = s;
  while (*p) ++p;
  return size_t(p - s);
}

// Tests the bound before reading, so s needs no terminator within max units.
size_t wcsnlen(const WCHAR *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

WCHAR *wcscpy(WCHAR *dst, const WCHAR *src) {
  WCHAR *d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

// Fills the rest of dst with zeros when src is shorter than n. When src has n or more units, dst
// gets no terminator.
WCHAR *wcsncpy(WCHAR *dst, const WCHAR *src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

WCHAR *wcscat(WCHAR *dst, const WCHAR *src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Adds up to n units and then a terminator, so dst needs room for its present text plus n + 1.
WCHAR *wcsncat(WCHAR *dst, const WCHAR *src, size_t n) {
  WCHAR *d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

// Compares code units, not code points. A character written as a surrogate pair therefore sorts
// before U+E000 and above, although its code point is higher.
int wcscmp(const WCHAR *a, const WCHAR *b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return int(*a) - int(*b);
}

int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Stops at a shared terminator, so text behind it is not compared even when n is larger.
    if (a[i] != b[i] || !a[i]) return int(a[i]) - int(b[i]);
  }
  return 0;
}

// Folds both sides with towlower, so characters outside its tables compare as they are. The result
// is the difference of the folded units.
int _wcsicmp(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    int ca = towlower(*a);
    int cb = towlower(*b);
    if (ca != cb || !ca) return ca - cb;
  }
}

int _wcsnicmp(const WCHAR *a, const WCHAR *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = towlower(a[i]);
    int cb = towlower(b[i]);
    if (ca != cb || !ca) return ca - cb;
  }
  return 0;
}

// No locale is consulted; collation is plain code unit order.
int wcscoll(const WCHAR *a, const WCHAR *b) { return wcscmp(a, b); }

const WCHAR *wcschr(const WCHAR *s, WCHAR c) {
  for (;; ++s) {
    // Tested before the terminator, so searching for 0 finds the end of the string instead of
    // failing.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
WCHAR *wcschr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcschr(const_cast<const WCHAR *>(s), c)); }

const WCHAR *wcsrchr(const WCHAR *s, WCHAR c) {
  const WCHAR *found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR *wcsrchr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcsrchr(const_cast<const WCHAR *>(s), c)); }

const WCHAR *wcsstr(const WCHAR *s, const WCHAR *sub) {
  size_t n = wcslen(sub);
  // An empty search text is found at the start, even of an empty string.
  if (n == 0) return s;
  for (; *s; ++s) {
    // wcsncmp stops at the terminator of s, so a match tried near the end does not read past it.
    if (*s == *sub && wcsncmp(s, sub, n) == 0) return s;
  }
  return nullptr;
}
WCHAR *wcsstr(WCHAR *s, const WCHAR *sub) { return const_cast<WCHAR *>(wcsstr(const_cast<const WCHAR *>(s), sub)); }

const WCHAR *wcspbrk(const WCHAR *s, const WCHAR *set) {
  for (; *s; ++s) {
    for (const WCHAR *p = set; *p; ++p) {
      if (*p == *s) return s;
    }
  }
  return nullptr;
}
WCHAR *wcspbrk(WCHAR *s, const WCHAR *set) {
  return const_cast<WCHAR *>(wcspbrk(const_cast<const WCHAR *>(s), set));
}

// The terminator of the set is not a member, so c = 0 answers false.
static bool inSet(WCHAR c, const WCHAR *set) {
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}

size_t wcsspn(const WCHAR *s, const WCHAR *set) {
  size_t n = 0;
  while (s[n] && inSet(s[n], set)) ++n;
  return n;
}

size_t wcscspn(const WCHAR *s, const WCHAR *set) {
  size_t n = 0;
  while (s[n] && !inSet(s[n], set)) ++n;
  return n;
}

// Writes into s, and keeps its position in *state, so separate strings can be split side by side.
// Pass s first and null afterwards. "a,,b" with "," gives "a" and then "b", because runs of
// delimiters are skipped.
WCHAR *wcstok(WCHAR *s, const WCHAR *delim, WCHAR **state) {
  if (!s) s = *state;
  if (!s) return nullptr;
  s += wcsspn(s, delim);
  if (!*s) {
    *state = nullptr;
    return nullptr;
  }
  WCHAR *end = s + wcscspn(s, delim);
  if (*end) {
    *end = 0;
    *state = end + 1;
  } else {
    *state = nullptr;
  }
  return s;
}

// The copy comes from malloc and belongs to the caller, who frees it; null when memory runs out.
WCHAR *_wcsdup(const WCHAR *s) {
  size_t n = wcslen(s) + 1;
  auto *d = static_cast<WCHAR *>(std::malloc(n * sizeof(WCHAR)));
  if (d) std::memcpy(d, s, n * sizeof(WCHAR));
  return d;
}

WCHAR *_wcslwr(WCHAR *s) {
  for (WCHAR *p = s; *p; ++p) *p = towlower(*p);
  return s;
}

WCHAR *_wcsupr(WCHAR *s) {
  for (WCHAR *p = s; *p; ++p) *p = towupper(*p);
  return s;
}

WCHAR *_wcsset(WCHAR *s, WCHAR c) {
  for (WCHAR *p = s; *p; ++p) *p = c;
  return s;
}

WCHAR *_wcsnset(WCHAR *s, WCHAR c, size_t n) {
  for (size_t i = 0; i < n && s[i]; ++i) s[i] = c;
  return s;
}

WCHAR *_wcsrev(WCHAR *s) {
  std::reverse(s, s + wcslen(s));
  return s;
}

// ---- numbers from WCHAR text --------------------------------------------------------
// Number syntax is ASCII, so the text is narrowed unit by unit (anything else stops the
// number) and the C library parses it; the end pointer maps back by position.

namespace {

template <typename T, typename Parse>
T parseWide(const WCHAR *s, WCHAR **end, Parse parse) {
  std::string narrow;
  size_t n = 0;
  while (s[n]) {
    // Exactly one char per unit, which keeps positions equal in both texts. 0x01 is neither a
    // space nor part of a number, so parsing stops there.
    narrow.push_back(s[n] < 0x80 ? char(s[n]) : '\x01');
    ++n;
  }
  char *nend = nullptr;
  T value = parse(narrow.c_str(), &nend);
  // For "42" followed by a non-ASCII letter the parser stops at offset 2, and *end points at that
  // letter. When no number is found, *end is s itself.
  if (end) *end = const_cast<WCHAR *>(s) + (nend - narrow.c_str());
  return value;
}

} // namespace

long wcstol(const WCHAR *s, WCHAR **end, int base) {
  return parseWide<long>(s, end, [base](const char *p, char **e) { return std::strtol(p, e, base); });
}
unsigned long wcstoul(const WCHAR *s, WCHAR **end, int base) {
  return parseWide<unsigned long>(s, end, [base](const char *p, char **e) { return std::strtoul(p, e, base); });
}
long long wcstoll(const WCHAR *s, WCHAR **end, int base) {
  return parseWide<long long>(s, end, [base](const char *p, char **e) { return std::strtoll(p, e, base); });
}
unsigned long long wcstoull(const WCHAR *s, WCHAR **end, int base) {
  return parseWide<unsigned long long>(s, end,
                                       [base](const char *p, char **e) { return std::strtoull(p, e, base); });
}
double wcstod(const WCHAR *s, WCHAR **end) {
  return parseWide<double>(s, end, [](const char *p, char **e) { return std::strtod(p, e); });
}
int _wtoi(const WCHAR *s) { return int(wcstol(s, nullptr, 10)); }
long _wtol(const WCHAR *s) { return wcstol(s, nullptr, 10); }
double _wtof(const WCHAR *s) { return wcstod(s, nullptr); }
long long _wtoi64(const WCHAR *s) { return wcstoll(s, nullptr, 10); }
long long _wcstoi64(const WCHAR *s, WCHAR **end, int base) { return wcstoll(s, end, base); }
unsigned long long _wcstoui64(const WCHAR *s, WCHAR **end, int base) { return wcstoull(s, end, base); }
long long _atoi64(const char *s) { return std::strtoll(s, nullptr, 10); }
long long _strtoi64(const char *s, char **end, int base) { return std::strtoll(s, end, base); }
unsigned long long _strtoui64(const char *s, char **end, int base) { return std::strtoull(s, end, base); }

// ---- numbers to text ------------------------------------------------------------------

namespace {

// Digits come out lowest first into tmp and are copied back in reverse. Radix 2 needs at most 64
// of them for 64 bits, which tmp holds. buf has no size here: the caller provides room for sign,
// digits and terminator.
template <typename C>
C *unsignedToText(unsigned long long v, C *buf, int radix, bool negative) {
  // A radix outside 2 to 36 has no digits to use and gives an empty string.
  if (radix < 2 || radix > 36) {
    buf[0] = 0;
    return buf;
  }
  char tmp[72];
  int n = 0;
  // Runs once even for 0, which is why zero prints as "0".
  do {
    int d = int(v % unsigned(radix));
    tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
    v /= unsigned(radix);
  } while (v);
  C *p = buf;
  if (negative) *p++ = C('-');
  while (n) *p++ = C(tmp[--n]);
  *p = 0;
  return buf;
}

// Windows writes a '-' only in radix 10; other radixes show the two's complement.
template <typename C, typename S, typename U>
C *signedToText(S value, C *buf, int radix) {
  // Negated as unsigned, because the smallest value has no positive counterpart: INT_MIN gives
  // 2147483648 and prints with its '-'.
  if (radix == 10 && value < 0) return unsignedToText<C>(0ULL - (unsigned long long)(long long)value, buf, radix, true);
  // Passing through U keeps the type's width: an int of -255 in radix 16 gives ffffff01, not
  // sixteen digits.
  return unsignedToText<C>((unsigned long long)(U)value, buf, radix, false);
}

} // namespace

char *_itoa(int value, char *buf, int radix) { return signedToText<char, int, unsigned>(value, buf, radix); }
char *_ltoa(long value, char *buf, int radix) {
  // long is 32 bits in the Windows model.
  return signedToText<char, int32_t, uint32_t>(int32_t(value), buf, radix);
}
char *_ultoa(unsigned long value, char *buf, int radix) {
  return unsignedToText<char>(uint32_t(value), buf, radix, false);
}
char *_i64toa(long long value, char *buf, int radix) {
  return signedToText<char, long long, unsigned long long>(value, buf, radix);
}
char *_ui64toa(unsigned long long value, char *buf, int radix) {
  return unsignedToText<char>(value, buf, radix, false);
}
WCHAR *_itow(int value, WCHAR *buf, int radix) { return signedToText<WCHAR, int, unsigned>(value, buf, radix); }
WCHAR *_ltow(long value, WCHAR *buf, int radix) {
  return signedToText<WCHAR, int32_t, uint32_t>(int32_t(value), buf, radix);
}
WCHAR *_ultow(unsigned long value, WCHAR *buf, int radix) {
  return unsignedToText<WCHAR>(uint32_t(value), buf, radix, false);
}
WCHAR *_i64tow(long long value, WCHAR *buf, int radix) {
  return signedToText<WCHAR, long long, unsigned long long>(value, buf, radix);
}
WCHAR *_ui64tow(unsigned long long value, WCHAR *buf, int radix) {
  return unsignedToText<WCHAR>(value, buf, radix, false);
}

// ---- case and classes -------------------------------------------------------------------

WCHAR towupper(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? WCHAR(c - 32) : c;
  // Latin-1 lower case lies 32 above upper case. 0xF7 is the division sign within that range and
  // has no case.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return WCHAR(c - 32);
  // Its upper case lies outside Latin-1, so the offset of 32 does not apply.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the shifted runs.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : WCHAR(c - 1);
    // Dotless i maps to plain 'I'; the other three have no partner in the block and would be
    // changed wrongly by the even and odd rule.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c == 0x131 ? WCHAR('I') : c;
    return (c & 1) ? WCHAR(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return WCHAR(c - 32);
  // Final sigma shares its capital with the ordinary sigma. Subtracting 32 would give 0x3A2, which
  // is unassigned.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 32);
  // The second Cyrillic run lies 80 away from its capitals: 0x451 goes to 0x401.
  if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 80);
  return c;
}

// Mirrors towupper, but not every pair returns to its start: final sigma goes up to 0x3A3 and
// comes down as 0x3C3, and dotless i comes back as 'i'.
WCHAR towlower(WCHAR c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? WCHAR(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return WCHAR(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? WCHAR(c + 1) : c;
    if (c == 0x130) return 'i';
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : WCHAR(c + 1);
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return WCHAR(c + 32);
  if (c >= 0x410 && c <= 0x42F) return WCHAR(c + 32);
  if (c >= 0x400 && c <= 0x40F) return WCHAR(c + 80);
  return c;
}

int iswspace(WCHAR c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
int iswdigit(WCHAR c) { return c >= '0' && c <= '9'; }
int iswxdigit(WCHAR c) { return iswdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Upper case means that towlower changes the character, so letters outside its tables are neither
// upper nor lower.
int iswupper(WCHAR c) { return towlower(c) != c; }
// 0xDF, the sharp s, is lower case but has no single capital in towupper, so it is named here.
int iswlower(WCHAR c) { return towupper(c) != c || c == 0xDF; }
int iswalpha(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return 1;
  // The two exceptions are the multiplication and division signs among the letters.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x52F) return 1;
  // Beyond the scripts the case tables know, letters are treated as such when they
  // are not punctuation or symbols of the general blocks.
  return c >= 0x530 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) &&
         !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xFF00 && c <= 0xFF0F);
}
int iswalnum(WCHAR c) { return iswalpha(c) || iswdigit(c); }
int iswpunct(WCHAR c) {
  if (c < 0x80) return c > 0x20 && c < 0x7F && !iswalnum(c);
  return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2BFF) ||
         (c >= 0x3000 && c <= 0x303F);
}

// ---- narrow helpers ----------------------------------------------------------------------

static int asciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
static int asciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The cast to unsigned char makes bytes of multibyte text compare as 128 to 255, whether or not
// char is signed. Non-ASCII letters differing in case stay different.
int _stricmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int ca = asciiLower((unsigned char)*a);
    int cb = asciiLower((unsigned char)*b);
    if (ca != cb || !ca) return ca - cb;
  }
}

int _strnicmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = asciiLower((unsigned char)a[i]);
    int cb = asciiLower((unsigned char)b[i]);
    if (ca != cb || !ca) return ca - cb;
  }
  return 0;
}

// Narrow text is UTF-8: case changes touch ASCII letters only, so multibyte sequences
// stay intact.
char *_strlwr(char *s) {
  for (char *p = s; *p; ++p) *p = char(asciiLower((unsigned char)*p));
  return s;
}

char *_strupr(char *s) {
  for (char *p = s; *p; ++p) *p = char(asciiUpper((unsigned char)*p));
  return s;
}

// Allocated with malloc like _wcsdup; the caller frees it.
char *_strdup(const char *s) {
  size_t n = std::strlen(s) + 1;
  auto *d = static_cast<char *>(std::malloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

char *_strrev(char *s) {
  std::reverse(s, s + std::strlen(s));
  return s;
}

char *_strset(char *s, int c) {
  for (char *p = s; *p; ++p) *p = char(c);
  return s;
}

char *_strnset(char *s, int c, size_t n) {
  for (size_t i = 0; i < n && s[i]; ++i) s[i] = char(c);
  return s;
}

// Null counts as an empty string here; the lstrcmp and lstrcpy functions below need real strings.
int lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }
int lstrlenW(LPCWSTR s) { return s ? int(wcslen(s)) : 0; }
int lstrcmpiA(LPCSTR a, LPCSTR b) {
  int r = _stricmp(a, b);
  // Reduces the difference to -1, 0 or 1, so callers may compare the result with those values.
  return (r > 0) - (r < 0);
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  int r = _wcsicmp(a, b);
  return (r > 0) - (r < 0);
}
int lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = std::strcmp(a, b);
  return (r > 0) - (r < 0);
}
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  int r = wcscmp(a, b);
  return (r > 0) - (r < 0);
}
LPSTR lstrcpyA(LPSTR dst, LPCSTR src) { return std::strcpy(dst, src); }
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) { return wcscpy(dst, src); }
// max includes the terminator: copying "abcdef" with max = 4 gives "abc". For a max of 0 or less
// dst is left untouched, without even a terminator.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max) {
  if (max <= 0) return dst;
  int i = 0;
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  if (max <= 0) return dst;
  int i = 0;
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}
