/*
 * Checks callers' texts character by character against a narrow alphabet and then, for addresses
 * and interface names, lets the system's own parser or lookup decide. Texts are UTF-16, and the
 * alphabet test has to come before narrow, which keeps only the low byte of each character.
 */
#include "NEB_PWS_CArgumentChecks.h"


#include <arpa/inet.h>
#include <net/if.h>
#include <string>

namespace {

size_t length(LPCWSTR text) {
  size_t n = 0;
  while (text && text[n])
    ++n;
  return n;
}

bool isAsciiAlnum(WCHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// U+0131 would become the digit '1' (0x31) here, so callers must have refused non-ASCII characters
// already.
std::string narrow(LPCWSTR text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += static_cast<char>(text[i]);
  return out;
}

bool isDotted(LPCWSTR text, size_t count) {
  // 15 is the length of the longest form, 255.255.255.255.
  if (count == 0 || count > 15)
    return false;
  for (size_t i = 0; i < count; ++i)
    if (!(text[i] == '.' || (text[i] >= '0' && text[i] <= '9')))
      return false;
  in_addr address{};
  return inet_pton(AF_INET, narrow(text, count).c_str(), &address) == 1;
}

} // namespace

bool NEB_PWS_CArgumentChecks::isInterfaceName(LPCWSTR text) {
  size_t n = length(text);
  // IF_NAMESIZE counts the terminating zero, hence >= here.
  if (n == 0 || n >= IF_NAMESIZE)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (!(isAsciiAlnum(text[i]) || text[i] == '.' || text[i] == '-' || text[i] == '_'))
      return false;
  return if_nametoindex(narrow(text, n).c_str()) != 0;
}

bool NEB_PWS_CArgumentChecks::isAddress(LPCWSTR text) { return isDotted(text, length(text)); }

bool NEB_PWS_CArgumentChecks::isAddressList(LPCWSTR text) {
  size_t n = length(text);
  if (n == 0)
    return false;
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != ',')
      continue;
    if (!isDotted(text + start, i - start))
      return false;
    start = i + 1;
  }
  return true;
}

bool NEB_PWS_CArgumentChecks::isPreferenceName(LPCWSTR text) {
  size_t n = length(text);
  if (n == 0 || n > static_cast<size_t>(kMaxPreferenceName))
    return false;
  for (size_t i = 0; i < n; ++i)
    if (!isAsciiAlnum(text[i]))
      return false;
  return true;
}

// An empty value passes; only a null or overlong one is refused.
bool NEB_PWS_CArgumentChecks::isPreferenceValue(LPCWSTR text) {
  return text && length(text) <= static_cast<size_t>(kMaxPreferenceValue);
}
