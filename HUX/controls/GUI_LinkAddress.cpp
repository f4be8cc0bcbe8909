#include "GUI_LinkAddress.h"

#include "NEB_CTextFormat.h"

#include <cstdint>
#include <string>

namespace gui {

namespace {

using Points = std::u32string;

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}

// UTF-8 bytes as code points; false for bytes that are no UTF-8.
bool decodeUtf8(const std::string &bytes, Points &out) {
  out.clear();
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t c = static_cast<unsigned char>(bytes[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || bytes.size() - i <= size_t(extra))
      return false;
    uint32_t point = extra == 0 ? c : c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const uint32_t next = static_cast<unsigned char>(bytes[i + size_t(k)]);
      if ((next & 0xC0) != 0x80)
        return false;
      point = point << 6 | (next & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    out += char32_t(point);
    i += size_t(extra) + 1;
  }
  return true;
}

// The text as Unicode code points: UTF-8 in the narrow build, UTF-16 in the wide one. False for
// a text that is neither.
[[maybe_unused]] bool decodeChars(const char *p, Points &out) { return decodeUtf8(p, out); }

[[maybe_unused]] bool decodeChars(const char16_t *p, Points &out) {
  out.clear();
  for (size_t i = 0; p[i] != 0;) {
    const uint32_t c = p[i];
    if (c >= 0xDC00 && c <= 0xDFFF)
      return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const uint32_t low = p[i + 1];
      if (low < 0xDC00 || low > 0xDFFF)
        return false;
      out += char32_t(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else {
      out += char32_t(c);
      ++i;
    }
  }
  return true;
}

bool decode(const CString &text, Points &out) { return decodeChars(static_cast<LPCTSTR>(text), out); }

[[maybe_unused]] void encodeChars(const Points &points, std::string &out) {
  for (char32_t c : points)
    appendUtf8(out, c);
}

[[maybe_unused]] void encodeChars(const Points &points, std::u16string &out) {
  for (char32_t c : points) {
    if (c >= 0x10000)
      out += char16_t(0xD800 + ((c - 0x10000) >> 10)), out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    else
      out += char16_t(c);
  }
}

CString encode(const Points &points) {
  std::basic_string<TCHAR> out;
  encodeChars(points, out);
  return CString(out.c_str());
}

Points points(const char *ascii) { return Points(ascii, ascii + std::char_traits<char>::length(ascii)); }

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

Points lowered(Points text) {
  for (char32_t &c : text)
    c = lower(c);
  return text;
}

bool startsWith(const Points &text, const char *prefix) {
  const Points start = points(prefix);
  return text.size() >= start.size() && lowered(text.substr(0, start.size())) == start;
}

// Blanks and control characters, ASCII and beyond: no link holds one.
bool isBlankOrControl(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isHexDigit(char32_t c) { return isAsciiDigit(c) || (lower(c) >= U'a' && lower(c) <= U'f'); }
int hexValue(char32_t c) { return isAsciiDigit(c) ? int(c - U'0') : int(lower(c) - U'a' + 10); }

// A host name as it is read: %XX escapes decoded (as UTF-8), ASCII letters in lower case. Letters
// and digits of any script, "-", "." and "_" only: anything else is no name a browser looks up.
bool readHostName(const Points &in, Points &host) {
  std::string bytes;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != U'%') {
      appendUtf8(bytes, in[i]);
      continue;
    }
    if (i + 2 >= in.size() || !isHexDigit(in[i + 1]) || !isHexDigit(in[i + 2]))
      return false;
    bytes += char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
    i += 2;
  }
  if (!decodeUtf8(bytes, host) || host.empty())
    return false;
  for (char32_t &c : host) {
    c = lower(c);
    const bool allowed = c >= 0x80 ? !isBlankOrControl(c)
                                   : (c >= U'a' && c <= U'z') || isAsciiDigit(c) || c == U'-' || c == U'.' || c == U'_';
    if (!allowed)
      return false;
  }
  return true;
}

// An IPv6 literal in brackets: hexadecimal digits, ":" and "." (its last part may be IPv4).
bool readIpv6(const Points &in, Points &host) {
  if (in.size() < 4 || in.front() != U'[' || in.back() != U']')
    return false;
  for (size_t i = 1; i + 1 < in.size(); ++i)
    if (!isHexDigit(in[i]) && in[i] != U':' && in[i] != U'.')
      return false;
  host = lowered(in);
  return true;
}

// The address after "scheme:" as a browser reads it for the web and file-transfer schemes.
ELinkRefusal readSpecial(const Points &scheme, const Points &rest, Points &address) {
  size_t at = 0;
  while (at < rest.size() && (rest[at] == U'/' || rest[at] == U'\\'))
    ++at;
  size_t end = at;
  while (end < rest.size() && rest[end] != U'/' && rest[end] != U'\\' && rest[end] != U'?' && rest[end] != U'#')
    ++end;
  const Points authority = rest.substr(at, end - at);
  if (authority.find(U'@') != Points::npos)
    return ELinkRefusal_USER_INFORMATION;
  Points hostText, port;
  if (!authority.empty() && authority.front() == U'[') {
    const size_t close = authority.find(U']');
    if (close == Points::npos)
      return ELinkRefusal_UNREADABLE;
    hostText = authority.substr(0, close + 1);
    const Points after = authority.substr(close + 1);
    if (!after.empty() && after.front() != U':')
      return ELinkRefusal_UNREADABLE;
    port = after.empty() ? Points() : after.substr(1);
  } else {
    const size_t colon = authority.find(U':');
    hostText = authority.substr(0, colon);
    port = colon == Points::npos ? Points() : authority.substr(colon + 1);
  }
  Points host;
  if (!(!hostText.empty() && hostText.front() == U'[' ? readIpv6(hostText, host) : readHostName(hostText, host)))
    return ELinkRefusal_UNREADABLE;
  // the port as a number: leading zeros dropped, the scheme's own port left out
  unsigned long number = 0;
  for (char32_t c : port) {
    if (!isAsciiDigit(c))
      return ELinkRefusal_UNREADABLE;
    number = number * 10 + (c - U'0');
    if (number > 65535)
      return ELinkRefusal_UNREADABLE;
  }
  const unsigned long ownPort = scheme == points("https") ? 443 : scheme == points("ftp") ? 21 : 80;
  // the path with "\" read as "/"; the query and fragment as they stand
  Points path = rest.substr(end);
  const size_t tail = path.find_first_of(points("?#"));
  for (size_t i = 0; i < path.size() && i < tail; ++i)
    if (path[i] == U'\\')
      path[i] = U'/';
  if (path.empty() || path.front() != U'/')
    path.insert(path.begin(), U'/');
  address = scheme + points("://") + host;
  if (!port.empty() && number != ownPort)
    address += U':' + points(std::to_string(number).c_str());
  address += path;
  return ELinkRefusal_NONE;
}

} // namespace

bool isMailAddress(const CString &word) {
  const std::basic_string<TCHAR> text(static_cast<LPCTSTR>(word));
  const size_t at = text.find(TCHAR('@'));
  return at != text.npos && at > 0 && at + 1 < text.size() && text.find(TCHAR('@'), at + 1) == text.npos &&
         text.find(TCHAR('.'), at + 2) != text.npos && text.find_first_of(TEXT(":/")) == text.npos;
}

ELinkRefusal readLinkAddress(const CString &shown, CString &address) {
  address.Empty();
  Points text;
  if (!decode(shown, text))
    return ELinkRefusal_UNREADABLE;
  if (text.empty())
    return ELinkRefusal_NOT_AN_ADDRESS;
  for (char32_t c : text)
    if (isBlankOrControl(c))
      return ELinkRefusal_UNREADABLE;
  Points read;
  ELinkRefusal why = ELinkRefusal_NOT_AN_ADDRESS;
  for (const char *scheme : {"http", "https", "ftp"})
    if (startsWith(text, (std::string(scheme) + ":").c_str()))
      why = readSpecial(points(scheme), text.substr(std::char_traits<char>::length(scheme) + 1), read);
  if (startsWith(text, "mailto:")) {
    if (!isMailAddress(encode(text.substr(7))))
      return ELinkRefusal_NOT_AN_ADDRESS;
    address = shown;
    return ELinkRefusal_NONE;
  }
  // a host name without its scheme, unless an "@" before the end of its host makes it a mail
  // address (or a user name)
  if (why == ELinkRefusal_NOT_AN_ADDRESS && (startsWith(text, "www.") || startsWith(text, "ftp.")) &&
      text.size() > 4) {
    const size_t hostEnd = text.find_first_of(points("/\\?#"));
    if (text.substr(0, hostEnd).find(U'@') == Points::npos)
      why = readSpecial(points("http"), points("//") + text, read);
    else if (!isMailAddress(shown))
      return ELinkRefusal_USER_INFORMATION;
  }
  if (why == ELinkRefusal_NOT_AN_ADDRESS && isMailAddress(shown)) {
    address = CString(TEXT("mailto:")) + shown;
    return ELinkRefusal_NONE;
  }
  if (why == ELinkRefusal_NONE)
    address = encode(read);
  return why;
}

bool linkAddress(const CString &shown, CString &address) {
  return readLinkAddress(shown, address) == ELinkRefusal_NONE;
}

CString linkRefusalCaption() { return CString(TEXT("Link Not Opened")); }

CString linkRefusalText(const CString &shown, ELinkRefusal why, bool markup) {
  const TCHAR *reason = TEXT("It is not a web, file-transfer or mail address.");
  if (why == ELinkRefusal_USER_INFORMATION)
    reason = TEXT("It names a user before its host: the site it shows is not the site it would open.");
  else if (why == ELinkRefusal_UNREADABLE)
    reason = TEXT("Its host or port cannot be read as a web address.");
  return CString(TEXT("This link was not opened:\n")) + (markup ? toMarkupText(shown, 0) : shown) + TEXT("\n") + reason;
}

} // namespace gui
