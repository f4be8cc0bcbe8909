// printf-style formatting with the Windows conventions for both character widths.
// Numbers are formatted by the C library; text arguments of either width are converted
// to the width of the format. Windows reads %ld as a 32-bit long, so l-sized integers
// are cut to 32 bits (a caller's 64-bit long with a value beyond 32 bits is not Windows
// code's habit); I64 and ll are 64 bits; %n writes nothing.
#include "win32_string.h"

#include <string>

namespace {

// Formats text by walking the format once, rebuilding each conversion as a narrow specification
// and passing numbers to snprintf, while characters, strings and pointers are converted and padded
// here. The argument list travels inside a struct by reference, so every step takes from the same
// list in order. The public functions differ mainly in where the finished string goes: a bounded
// buffer, an unbounded one, a stream, or nowhere when only the length is wanted. Wide output to a
// stream is turned into UTF-8 first.
struct Args {
  va_list ap;
};

// The size prefix as read from the format. Long32 stands for a single l, which cuts integers to 32
// bits but makes a character or string argument wide.
enum class Size { None, Char, Short, Long32, LongLong, SizeT, LongDouble, Wide, Narrow };

template <typename C>
void appendAscii(std::basic_string<C> &out, const char *s, int n) {
  for (int i = 0; i < n; ++i) out.push_back(C((unsigned char)s[i]));
}

// Pads with spaces to width, counted in units of the output after conversion, so bytes of UTF-8 in
// a narrow format. A width of -1 or one already reached adds nothing; "ab" with width 5 gets three
// spaces.
template <typename C>
void appendPadded(std::basic_string<C> &out, const std::basic_string<C> &text, int width, bool left) {
  int pad = width > int(text.size()) ? width - int(text.size()) : 0;
  if (!left) out.append(size_t(pad), C(' '));
  out += text;
  if (left) out.append(size_t(pad), C(' '));
}

// Text of the other width, converted; precision counts source characters.
template <typename C>
std::basic_string<C> textOf(const char *s, int precision);
template <>
std::basic_string<char> textOf<char>(const char *s, int precision) {
  if (!s) s = "(null)";
  // With a precision, no more than that many characters are read, so the source needs no
  // terminator within that range.
  size_t n = precision >= 0 ? strnlen(s, size_t(precision)) : std::strlen(s);
  return std::string(s, n);
}
template <>
std::basic_string<WCHAR> textOf<WCHAR>(const char *s, int precision) {
  // Replacing the pointer first lets the precision apply to the placeholder too: a null with %.3s
  // gives "(nu".
  if (!s) s = "(null)";
  size_t n = precision >= 0 ? strnlen(s, size_t(precision)) : std::strlen(s);
  return win32::toUtf16(std::string(s, n));
}
template <typename C>
std::basic_string<C> textOf(const WCHAR *s, int precision);
template <>
std::basic_string<char> textOf<char>(const WCHAR *s, int precision) {
  if (!s) return "(null)";
  size_t n = precision >= 0 ? wcsnlen(s, size_t(precision)) : wcslen(s);
  return win32::toUtf8(std::u16string(s, n));
}
template <>
std::basic_string<WCHAR> textOf<WCHAR>(const WCHAR *s, int precision) {
  if (!s) return u"(null)";
  size_t n = precision >= 0 ? wcsnlen(s, size_t(precision)) : wcslen(s);
  return std::u16string(s, n);
}

// Parses flags, width, precision, size prefix and conversion letter in that order. Arguments must
// be taken in the same order: a starred width, a starred precision, then the value.
template <typename C>
std::basic_string<C> format(const C *fmt, Args &args) {
  std::basic_string<C> out;
  constexpr bool wide = sizeof(C) == 2;
  for (const C *p = fmt; *p; ++p) {
    if (*p != C('%')) {
      out.push_back(*p);
      continue;
    }
    const C *start = p;
    ++p;
    if (*p == C('%')) {
      out.push_back(C('%'));
      continue;
    }
    // Collects flags, width and precision as narrow text with stars already replaced by numbers,
    // so snprintf later receives just the one value.
    std::string spec = "%";
    bool left = false;
    while (*p == C('-') || *p == C('+') || *p == C(' ') || *p == C('#') || *p == C('0')) {
      if (*p == C('-')) left = true;
      spec.push_back(char(*p++));
    }
    int width = -1;
    if (*p == C('*')) {
      width = va_arg(args.ap, int);
      // A negative starred width means left alignment: -6 becomes the flag "-" and width 6, giving
      // "%-6".
      if (width < 0) {
        left = true;
        spec.push_back('-');
        width = -width;
      }
      ++p;
    } else if (*p >= C('0') && *p <= C('9')) {
      width = 0;
      while (*p >= C('0') && *p <= C('9')) width = width * 10 + int(*p++ - C('0'));
    }
    if (width >= 0) spec += std::to_string(width);
    int precision = -1;
    if (*p == C('.')) {
      ++p;
      // A point without digits means precision 0. A negative starred precision is left out of
      // spec, and textOf treats it as no limit.
      precision = 0;
      if (*p == C('*')) {
        precision = va_arg(args.ap, int);
        ++p;
      } else {
        while (*p >= C('0') && *p <= C('9')) precision = precision * 10 + int(*p++ - C('0'));
      }
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    Size size = Size::None;
    if (*p == C('h')) {
      ++p;
      size = Size::Short;
      if (*p == C('h')) {
        ++p;
        size = Size::Char;
      }
    } else if (*p == C('l')) {
      ++p;
      size = Size::Long32;
      if (*p == C('l')) {
        ++p;
        size = Size::LongLong;
      }
    } else if (*p == C('w')) {
      ++p;
      size = Size::Wide;
    } else if (*p == C('L')) {
      ++p;
      size = Size::LongDouble;
    } else if (*p == C('I')) {
      if (p[1] == C('6') && p[2] == C('4')) {
        p += 3;
        size = Size::LongLong;
      } else if (p[1] == C('3') && p[2] == C('2')) {
        p += 3;
        size = Size::None;
      } else {
        ++p;
        size = Size::SizeT;
      }
    } else if (*p == C('z') || *p == C('j') || *p == C('t')) {
      ++p;
      size = Size::SizeT;
    }
    C conv = *p;
    char buf[512];
    // Completes spec with the length modifier and the letter, then formats the value. The value
    // was fetched once by the caller, so formatting it a second time does not consume another
    // argument.
    auto number = [&](const char *lengthMod, auto value) {
      std::string s = spec + lengthMod + char(conv);
      int n = std::snprintf(buf, sizeof buf, s.c_str(), value);
      // snprintf returns the full length even when the output was cut. For %600d it returns 600,
      // which exceeds buf, so a string of 601 characters takes the second attempt.
      if (n >= int(sizeof buf)) {
        std::string big(size_t(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), s.c_str(), value);
        appendAscii(out, big.c_str(), n);
      } else if (n > 0) {
        appendAscii(out, buf, n);
      }
    };
    switch (conv) {
    case C('d'):
    case C('i'):
      // Arguments smaller than int arrive promoted to int, so they are read as int and then
      // narrowed: 300 with %hhd prints 44, and 70000 with %hd prints 4464.
      switch (size) {
      case Size::Char: number("", int((signed char)va_arg(args.ap, int))); break;
      case Size::Short: number("", int(short(va_arg(args.ap, int)))); break;
      // Read at the full width of long to keep the list in step, then cut to 32 bits: 4294967297
      // prints as 1.
      case Size::Long32: number("", int(int32_t(va_arg(args.ap, long)))); break;
      case Size::LongLong: number("ll", va_arg(args.ap, long long)); break;
      case Size::SizeT: number("ll", (long long)va_arg(args.ap, ptrdiff_t)); break;
      default: number("", va_arg(args.ap, int)); break;
      }
      break;
    case C('u'):
    case C('o'):
    case C('x'):
    case C('X'):
      // As for signed values, but narrowed without a sign: -1 with %hx prints ffff.
      switch (size) {
      case Size::Char: number("", unsigned((unsigned char)va_arg(args.ap, unsigned))); break;
      case Size::Short: number("", unsigned((unsigned short)va_arg(args.ap, unsigned))); break;
      case Size::Long32: number("", unsigned(uint32_t(va_arg(args.ap, unsigned long)))); break;
      case Size::LongLong: number("ll", va_arg(args.ap, unsigned long long)); break;
      case Size::SizeT: number("ll", (unsigned long long)va_arg(args.ap, size_t)); break;
      default: number("", va_arg(args.ap, unsigned)); break;
      }
      break;
    case C('e'):
    case C('E'):
    case C('f'):
    case C('F'):
    case C('g'):
    case C('G'):
    case C('a'):
    case C('A'):
      // A float argument arrives as a double, so only the L prefix needs a different type here.
      if (size == Size::LongDouble)
        number("L", va_arg(args.ap, long double));
      else
        number("", va_arg(args.ap, double));
      break;
    case C('p'): {
      // Windows shows a pointer as zero-padded upper-case hexadecimal.
      char hex[32];
      // Sixteen digits without a 0x prefix: address 0x1234 gives 0000000000001234. Of the options
      // in the format, only the width and left alignment apply.
      int n = std::snprintf(hex, sizeof hex, "%016llX", (unsigned long long)(uintptr_t)va_arg(args.ap, void *));
      std::basic_string<C> text;
      appendAscii(text, hex, n);
      appendPadded(out, text, width, left);
      break;
    }
    case C('c'):
    case C('C'): {
      // In a wide format %c is wide and %C narrow; in a narrow one the reverse.
      bool argWide = size == Size::Long32 || size == Size::Wide ? true
                     : size == Size::Short                      ? false
                     : (conv == C('c')) == wide;
      std::basic_string<C> text;
      if (argWide) {
        // The character is read as int because of promotion, and the added zero ends the
        // one-character string for textOf.
        WCHAR w[2] = {WCHAR(va_arg(args.ap, int)), 0};
        text = textOf<C>(w, -1);
        // textOf stops at a terminator, so a zero character would vanish; it is added back and
        // counts as one character of output.
        if (!w[0]) text.push_back(C(0));
      } else {
        char c[2] = {char(va_arg(args.ap, int)), 0};
        text = textOf<C>(c, -1);
        if (!c[0]) text.push_back(C(0));
      }
      appendPadded(out, text, width, left);
      break;
    }
    case C('s'):
    case C('S'): {
      // A prefix outranks the letter: l or w makes the argument wide, h makes it narrow. Without
      // one, %s has the width of the format and %S the other width.
      bool argWide = size == Size::Long32 || size == Size::Wide ? true
                     : size == Size::Short                      ? false
                     : (conv == C('s')) == wide;
      std::basic_string<C> text =
          argWide ? textOf<C>(va_arg(args.ap, const WCHAR *), precision) : textOf<C>(va_arg(args.ap, const char *), precision);
      appendPadded(out, text, width, left);
      break;
    }
    // The pointer is still taken from the list, so that the conversions after it read their own
    // arguments.
    case C('n'):
      (void)va_arg(args.ap, void *);
      break;
    default:
      // Not a conversion: the text stays as written.
      if (!*p) {
        out.append(start, p);
        return out;
      }
      // Copies everything from the percent sign through the unknown letter, so "%y" stays "%y". No
      // value is taken for it.
      out.append(start, p + 1);
      break;
    }
  }
  return out;
}

template <typename C>
int boundedCopy(C *buf, size_t count, const std::basic_string<C> &text) {
  // With count 4, "abcde" stores "abcd" and returns -1, "abcd" fills the buffer without a
  // terminator and returns 4, and "abc" is terminated and returns 3. Callers must not count on a
  // terminator unless the result is from 0 to below count.
  if (text.size() > count) {
    if (buf) std::copy(text.begin(), text.begin() + long(count), buf);
    return -1;
  }
  std::copy(text.begin(), text.end(), buf);
  if (text.size() < count) buf[text.size()] = 0;
  return int(text.size());
}

// Works on a copy of the list, so the caller's list is not advanced and can serve again, for
// instance to measure first and then format.
template <typename C>
std::basic_string<C> formatList(const C *fmt, va_list args) {
  Args a;
  va_copy(a.ap, args);
  std::basic_string<C> text = format(fmt, a);
  va_end(a.ap);
  return text;
}

// Returns the number of bytes written, not characters, or -1 for a short write, when part of the
// text may already have gone out.
int writeFile(FILE *f, const std::string &text) {
  size_t n = std::fwrite(text.data(), 1, text.size(), f);
  return n == text.size() ? int(n) : -1;
}

} // namespace

int _vsnwprintf(WCHAR *buf, size_t count, const WCHAR *format, va_list args) {
  return boundedCopy(buf, count, formatList(format, args));
}

int _snwprintf(WCHAR *buf, size_t count, const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buf, count, format, args);
  va_end(args);
  return n;
}

// Runs the whole formatting just to measure it. The length excludes the terminator, so a buffer
// needs one more.
int _vscwprintf(const WCHAR *format, va_list args) { return int(formatList(format, args).size()); }

int vswprintf(WCHAR *buf, const WCHAR *format, va_list args) {
  std::u16string text = formatList(format, args);
  std::copy(text.begin(), text.end(), buf);
  // There is no count to check against, so the caller's buffer must hold the whole text and this
  // terminator.
  buf[text.size()] = 0;
  return int(text.size());
}

int swprintf(WCHAR *buf, const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(buf, format, args);
  va_end(args);
  return n;
}

// The whole text is formatted before it is converted, so the result counts UTF-8 bytes: one "é"
// counts as 2.
int vfwprintf(FILE *f, const WCHAR *format, va_list args) {
  return writeFile(f, win32::toUtf8(formatList(format, args)));
}

int fwprintf(FILE *f, const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfwprintf(f, format, args);
  va_end(args);
  return n;
}

int vwprintf(const WCHAR *format, va_list args) { return vfwprintf(stdout, format, args); }

int wprintf(const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfwprintf(stdout, format, args);
  va_end(args);
  return n;
}

// Returns 0 on success rather than a length, and adds no newline.
int fputws(const WCHAR *s, FILE *f) { return writeFile(f, win32::toUtf8(s)) < 0 ? -1 : 0; }

int _vsnprintf(char *buf, size_t count, const char *format, va_list args) {
  return boundedCopy(buf, count, formatList(format, args));
}

int _snprintf(char *buf, size_t count, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buf, count, format, args);
  va_end(args);
  return n;
}

int _vscprintf(const char *format, va_list args) { return int(formatList(format, args).size()); }

int vsprintf_w32(char *buf, const char *format, va_list args) {
  std::string text = formatList(format, args);
  std::copy(text.begin(), text.end(), buf);
  buf[text.size()] = 0;
  return int(text.size());
}

int sprintf_w32(char *buf, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf_w32(buf, format, args);
  va_end(args);
  return n;
}

// Narrow text is written unchanged, since wide arguments already became UTF-8 during formatting.
int vfprintf_w32(FILE *f, const char *format, va_list args) { return writeFile(f, formatList(format, args)); }

int fprintf_w32(FILE *f, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf_w32(f, format, args);
  va_end(args);
  return n;
}

int vprintf_w32(const char *format, va_list args) { return vfprintf_w32(stdout, format, args); }

int printf_w32(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf_w32(stdout, format, args);
  va_end(args);
  return n;
}

// Output is cut at 1024 characters (with the terminator), as Windows does.
int wvsprintfA(LPSTR buf, LPCSTR format, va_list args) {
  // The full text is built first and cut afterwards, so the result is the length after the cut, at
  // most 1023.
  std::string text = formatList(format, args);
  if (text.size() > 1023) text.resize(1023);
  std::copy(text.begin(), text.end(), buf);
  buf[text.size()] = 0;
  return int(text.size());
}

int wvsprintfW(LPWSTR buf, LPCWSTR format, va_list args) {
  std::u16string text = formatList(format, args);
  // The limit counts UTF-16 units, so a buffer of 1024 WCHARs, or 2048 bytes, holds any result
  // with its terminator.
  if (text.size() > 1023) text.resize(1023);
  std::copy(text.begin(), text.end(), buf);
  buf[text.size()] = 0;
  return int(text.size());
}

int wsprintfA(LPSTR buf, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(buf, format, args);
  va_end(args);
  return n;
}

int wsprintfW(LPWSTR buf, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(buf, format, args);
  va_end(args);
  return n;
}
