/*
 * Fits UTF-16 text into caller buffers, converted to UTF-8 for the narrow form, and asks stat what
 * a path is, following symbolic links.
 */
#include "shell_internal.h"

#include <cstring>
#include <sys/stat.h>

namespace shellimpl {

UINT copyCut(const u16 &text, LPWSTR buf, UINT count) {
  if (!buf || !count) return 0;
  size_t n = text.size() < count - 1 ? text.size() : count - 1;
  if (n && n < text.size() && (text[n - 1] & 0xFC00) == 0xD800) --n; // keep a pair whole
  std::memcpy(buf, text.data(), n * sizeof(WCHAR));
  buf[n] = 0;
  return UINT(n);
}

UINT copyCut(const u16 &text, LPSTR buf, UINT count) {
  if (!buf || !count) return 0;
  std::string a = utf8(text);
  size_t n = a.size() < count - 1 ? a.size() : count - 1;
  // With "aé" (3 bytes) and count 3, n is 2 and a[2] is a continuation byte, so n drops to 1 and
  // only "a" is copied.
  if (n < a.size())
    while (n && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80) --n; // cut before a whole sequence
  std::memcpy(buf, a.data(), n);
  buf[n] = 0;
  return UINT(n);
}

bool isFolder(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace shellimpl
