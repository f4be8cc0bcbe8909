#include "GUI_LinkAddress.h"

#include "NEB_CTextFormat.h"

#include <arpa/inet.h>
#include <idn2.h>
#include <netinet/in.h>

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

bool isAsciiHostCharacter(char32_t c) {
  return (c >= U'a' && c <= U'z') || isAsciiDigit(c) || c == U'-' || c == U'.';
}

std::string utf8(const Points &points) {
  std::string out;
  for (char32_t c : points)
    appendUtf8(out, c);
  return out;
}

// A label of international letters as IDNA2008 takes it: as it stands, nothing mapped (no case
// folding, no width or compatibility forms, no normalisation), every code point one the protocol
// allows in its place. The lookup leaves out the rules of context (a middle dot only between two
// "l"s, a katakana middle dot only beside kana or han) and of hyphens at a label's ends, yet the
// owner of a zone may put any label in it: the label passes the checks of registration too.
bool isInternationalLabel(const Points &label) {
  const std::string text = utf8(label);
  const uint8_t *const bytes = reinterpret_cast<const uint8_t *>(text.c_str());
  uint8_t *lookedUp = nullptr, *registered = nullptr;
  const int lookup = idn2_lookup_u8(bytes, &lookedUp, IDN2_NO_TR46);
  idn2_free(lookedUp);
  if (lookup != IDN2_OK)
    return false;
  const int registration = idn2_register_u8(bytes, nullptr, &registered, IDN2_NO_TR46);
  idn2_free(registered);
  return registration == IDN2_OK;
}

// A label that a browser reads as a number: decimal digits, or "0x" and hexadecimal digits.
bool isNumberLabel(const Points &label) {
  if (label.empty())
    return false;
  if (label.size() >= 2 && label[0] == U'0' && label[1] == U'x') {
    for (size_t i = 2; i < label.size(); ++i)
      if (!isHexDigit(label[i]))
        return false;
    return true;
  }
  for (char32_t c : label)
    if (!isAsciiDigit(c))
      return false;
  return true;
}

Points::size_type splitAt(const Points &text, size_t from) {
  const size_t dot = text.find(U'.', from);
  return dot == Points::npos ? text.size() : dot;
}

// A host whose last label is a number is an IPv4 address to a browser, however it is written:
// it is read only as four decimal numbers from 0 to 255 without leading zeros (and may end in the
// root's "."), the one form whose address the text plainly shows.
bool isDottedDecimal(Points host) {
  if (!host.empty() && host.back() == U'.')
    host.pop_back();
  int parts = 0;
  for (size_t at = 0; at <= host.size(); ++parts) {
    const size_t end = splitAt(host, at);
    const Points part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == U'0'))
      return false;
    unsigned value = 0;
    for (char32_t c : part) {
      if (!isAsciiDigit(c))
        return false;
      value = value * 10 + unsigned(c - U'0');
    }
    if (value > 255)
      return false;
    at = end + 1;
  }
  return parts == 4;
}

// A host name as it is read, ASCII letters in lower case: ASCII letters, digits, "-" and ".", or
// labels of international letters that pass IDNA2008's lookup as they stand. A %-escape, a
// character IDNA refuses or would map (a look-alike of "/", ".", "@", "?" or "#" among them) and
// a number standing for an address other than four decimal parts open nothing: the text would
// show one host and the browser open another.
ELinkRefusal readHostName(const Points &in, Points &host) {
  if (in.empty())
    return ELinkRefusal_UNREADABLE;
  for (size_t i = in.find(U'%'); i != Points::npos; i = in.find(U'%', i + 1))
    if (i + 2 < in.size() && isHexDigit(in[i + 1]) && isHexDigit(in[i + 2]))
      return ELinkRefusal_ESCAPED_HOST;
  host = lowered(in);
  bool international = false;
  for (char32_t c : host) {
    if (c >= 0x80)
      international = true;
    else if (!isAsciiHostCharacter(c))
      return ELinkRefusal_UNREADABLE;
  }
  Points last;
  for (size_t at = 0; at <= host.size();) {
    const size_t end = splitAt(host, at);
    const Points label = host.substr(at, end - at);
    if (international && label.find_first_not_of(points("abcdefghijklmnopqrstuvwxyz0123456789-")) != Points::npos &&
        !isInternationalLabel(label))
      return ELinkRefusal_HOST_CHARACTER;
    if (end < host.size() || !label.empty())
      last = label;
    at = end + 1;
  }
  if (isNumberLabel(last) && !isDottedDecimal(host))
    return ELinkRefusal_NUMBER_HOST;
  return ELinkRefusal_NONE;
}

// An IPv6 literal in brackets, as the system's own reader (inet_pton) reads it; its letters in
// lower case.
bool readIpv6(const Points &in, Points &host) {
  if (in.size() < 4 || in.front() != U'[' || in.back() != U']')
    return false;
  std::string inside;
  for (size_t i = 1; i + 1 < in.size(); ++i) {
    if (!isHexDigit(in[i]) && in[i] != U':' && in[i] != U'.')
      return false;
    inside += char(in[i]);
  }
  in6_addr address{};
  if (inet_pton(AF_INET6, inside.c_str(), &address) != 1)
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
  if (!hostText.empty() && hostText.front() == U'[') {
    if (!readIpv6(hostText, host))
      return ELinkRefusal_UNREADABLE;
  } else if (const ELinkRefusal why = readHostName(hostText, host); why != ELinkRefusal_NONE) {
    return why;
  }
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
  else if (why == ELinkRefusal_HOST_CHARACTER)
    reason = TEXT("Its host holds a character no host name holds, such as a look-alike of \"/\" or \".\": "
                  "the site it shows is not the site it would open.");
  else if (why == ELinkRefusal_ESCAPED_HOST)
    reason = TEXT("Its host is written in %-escapes: the site it shows is not the site it would open.");
  else if (why == ELinkRefusal_NUMBER_HOST)
    reason = TEXT("Its host is a number, not an address of four decimal numbers from 0 to 255: "
                  "the address it shows is not the address it would open.");
  return CString(TEXT("This link was not opened:\n")) + (markup ? toMarkupText(shown, 0) : shown) + TEXT("\n") + reason;
}

} // namespace gui
