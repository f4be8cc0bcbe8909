// %NAME% expansion for REG_EXPAND_SZ text and preference values.
#include "registry_store.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Replaces %NAME% references by the values of environment variables, for narrow and UTF-16 callers
// alike. Both exported functions go through expandInto, which takes wide text through UTF-8 so
// that a single expand() serves both. Inserted values are not searched for further references.
extern char **environ;

namespace {

// Windows names are found without case; a program written for it also expects TEMP and TMP.
bool lookupVariable(const std::string &name, std::string &value) {
  // The exact spelling goes first, since the environment may hold two names that differ only in
  // case.
  if (const char *exact = getenv(name.c_str())) {
    value = exact;
    return true;
  }
  for (char **entry = environ; entry && *entry; ++entry) {
    const char *equals = strchr(*entry, '=');
    // Without the length check, PATH would also match an entry that starts with "PATHEXT=".
    if (equals && size_t(equals - *entry) == name.size() && strncasecmp(*entry, name.c_str(), name.size()) == 0) {
      value = equals + 1;
      return true;
    }
  }
  if (strcasecmp(name.c_str(), "TEMP") == 0 || strcasecmp(name.c_str(), "TMP") == 0) {
    const char *folder = getenv("TMPDIR");
    value = folder && *folder ? folder : "/tmp";
    return true;
  }
  return false;
}

std::string expand(const std::string &source) {
  std::string out;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t open = source.find('%', pos);
    if (open == std::string::npos) {
      out.append(source, pos, std::string::npos);
      break;
    }
    out.append(source, pos, open - pos);
    size_t close = source.find('%', open + 1);
    if (close == std::string::npos) {
      out.append(source, open, std::string::npos);
      break;
    }
    std::string value;
    // Two percent signs with nothing between them name no variable and stay as written.
    if (close > open + 1 && lookupVariable(source.substr(open + 1, close - open - 1), value)) {
      out += value;
      pos = close + 1;
    } else {
      // Unknown names stay as written; the closing '%' may open the next reference.
      out.append(source, open, close - open);
      // In "50% of %HOME%" the name " of " is normally unknown, so "% of " is copied and the
      // search resumes at the second '%', which then opens HOME.
      pos = close;
    }
  }
  return out;
}

template <class C> DWORD expandInto(const C *source, C *destination, DWORD size) {
  if (!source)
    return 0;
  std::basic_string<C> result;
  if constexpr (sizeof(C) == 1) {
    result = expand(source);
  } else {
    std::string utf8 = expand(win32reg::toUtf8(source, std::char_traits<C>::length(source)));
    result = win32reg::toUtf16(utf8.data(), utf8.size());
  }
  // The count includes the terminator, so "abc" needs 4. A missing or too small buffer is left
  // untouched, and the caller learns the size from the result.
  DWORD needed = DWORD(result.size() + 1);
  if (destination && size >= needed)
    std::char_traits<C>::copy(destination, result.c_str(), needed);
  return needed;
}

} // namespace

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) { return expandInto(lpSrc, lpDst, nSize); }
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) { return expandInto(lpSrc, lpDst, nSize); }
