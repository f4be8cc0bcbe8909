#include "GUI_LinkAddress.h"

#include <string>

namespace gui {

namespace {

using Text = std::basic_string<TCHAR>;

Text lower(Text text) {
  for (TCHAR &c : text)
    if (c >= TCHAR('A') && c <= TCHAR('Z'))
      c = TCHAR(c - TCHAR('A') + TCHAR('a'));
  return text;
}

bool startsWith(const Text &text, const Text &prefix) { return lower(text.substr(0, prefix.size())) == prefix; }

// The host part of an address from `from` on: up to the first "/", "?" or "#".
Text hostPart(const Text &address, size_t from) {
  const size_t end = address.find_first_of(TEXT("/?#"), from);
  return address.substr(from, end == Text::npos ? Text::npos : end - from);
}

} // namespace

bool isMailAddress(const CString &word) {
  const Text text(static_cast<LPCTSTR>(word));
  const size_t at = text.find(TCHAR('@'));
  return at != Text::npos && at > 0 && at + 1 < text.size() && text.find(TCHAR('@'), at + 1) == Text::npos &&
         text.find(TCHAR('.'), at + 2) != Text::npos && text.find_first_of(TEXT(":/")) == Text::npos;
}

bool linkAddress(const CString &shown, CString &address) {
  const Text text(static_cast<LPCTSTR>(shown));
  for (TCHAR c : text)
    if (c <= TCHAR(' '))
      return false;
  for (const Text &scheme : {Text(TEXT("http://")), Text(TEXT("https://")), Text(TEXT("ftp://"))})
    if (startsWith(text, scheme)) {
      // user information before the host would show one site's name and open another
      if (text.size() == scheme.size() || hostPart(text, scheme.size()).find(TCHAR('@')) != Text::npos)
        return false;
      address = shown;
      return true;
    }
  const Text mailto(TEXT("mailto:"));
  if (startsWith(text, mailto)) {
    if (!isMailAddress(text.substr(mailto.size()).c_str()))
      return false;
    address = shown;
    return true;
  }
  // a host name without its scheme; "@" anywhere in its host part makes it no host name
  static const struct {
    const TCHAR *start, *scheme;
  } kHostWords[] = {{TEXT("www."), TEXT("http://")}, {TEXT("ftp."), TEXT("ftp://")}};
  for (const auto &word : kHostWords)
    if (startsWith(text, word.start) && text.size() > Text(word.start).size() &&
        hostPart(text, 0).find(TCHAR('@')) == Text::npos) {
      address = CString(word.scheme) + shown;
      return true;
    }
  if (isMailAddress(shown)) {
    address = CString(TEXT("mailto:")) + shown;
    return true;
  }
  return false;
}

} // namespace gui
