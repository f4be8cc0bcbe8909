// Class ids as text, and ProgIDs through HKEY_CLASSES_ROOT.
#include "com_runtime.h"
#include "com_internal.h"

#include "win32_string.h"

#include <cstdio>
#include <cstring>

namespace {

// Value of one hex digit in either case, 'b' giving 'b' - 'a' + 10 = 11. Any other character gives
// -1, on which readHex refuses the text.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos].
bool readHex(std::string_view text, size_t pos, int digits, uint64_t &value) {
  value = 0;
  // There is no length check here: guidFromString has already made sure of 38 characters, and the
  // last index it has read is 35 + 1 = 36.
  for (int i = 0; i < digits; ++i) {
    int digit = hexValue(text[pos + i]);
    if (digit < 0)
      return false;
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 << 4 | 15 = 31. The
    // eight digits of Data1 are the longest run asked for, so 64 bits cannot overflow.
    value = value << 4 | unsigned(digit);
  }
  return true;
}

// Copies the text with its terminator into task memory, which the caller of the public function
// owns and gives back with CoTaskMemFree. Null means the allocation failed; the callers turn that
// into E_OUTOFMEMORY.
LPOLESTR taskString(const std::u16string &text) {
  auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (copy) {
    memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
    copy[text.size()] = 0;
  }
  return copy;
}

} // namespace

namespace com {

std::string guidToString(const GUID &guid) {
  // The braced form is 38 characters, 39 with the terminator, so it is never cut short.
  char text[40];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
           unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
           guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

bool guidFromString(std::string_view text, GUID &guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  uint64_t value = 0;
  // Filled apart from the caller's GUID, so that a text refused halfway leaves the output as it
  // was.
  GUID parsed{};
  if (!readHex(text, 1, 8, value))
    return false;
  parsed.Data1 = uint32_t(value);
  if (!readHex(text, 10, 4, value))
    return false;
  parsed.Data2 = uint16_t(value);
  if (!readHex(text, 15, 4, value))
    return false;
  parsed.Data3 = uint16_t(value);
  // Where the two digits of each Data4 byte start: 20 and 22 lie between the dashes at 19 and 24,
  // the other six follow the last dash without a gap.
  static const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, bytePos[i], 2, value))
      return false;
    parsed.Data4[i] = uint8_t(value);
  }
  guid = parsed;
  return true;
}

// Null, empty and unconvertible text all come back as an empty string, so callers cannot tell
// these cases apart.
std::string narrow(LPCOLESTR text) {
  if (!text || !*text)
    return std::string();
  // With a length of -1 the terminator is converted and counted too: "ab" gives 3, and the resize
  // below cuts the result back to 2.
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return std::string();
  std::string result(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.resize(size_t(length) - 1);
  return result;
}

std::u16string widen(std::string_view text) {
  if (text.empty())
    return std::u16string();
  // The size is passed explicitly, as a string_view need not be terminated. No terminator is
  // counted, so the result needs no trimming.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  if (length <= 0)
    return std::u16string();
  std::u16string result(size_t(length), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
  return result;
}

} // namespace com

// Returns the characters written with the terminator, 39 for a class id. A null or too short
// buffer gives 0 and is left untouched.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::u16string text = com::widen(com::guidToString(rguid));
  if (!lpsz || cchMax < int(text.size()) + 1)
    return 0;
  memcpy(lpsz, text.data(), text.size() * sizeof(OLECHAR));
  lpsz[text.size()] = 0;
  return int(text.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz) {
  if (!lplpsz)
    return E_INVALIDARG;
  *lplpsz = taskString(com::widen(com::guidToString(rclsid)));
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR *lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid)
    return E_INVALIDARG;
  // Null text is not an error: it stands for GUID_NULL, as in CLSIDFromString.
  if (!lpsz) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  return com::guidFromString(com::narrow(lpsz), *lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid)
    return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  std::string text = com::narrow(lpsz);
  // The opening brace alone decides the reading. A malformed braced text fails here and is not
  // tried as a ProgID.
  if (!text.empty() && text[0] == '{')
    return com::guidFromString(text, *pclsid) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid)
    return E_INVALIDARG;
  std::string progId = com::narrow(lpszProgID);
  // ProgIDs are plain names: a path separator would reach into other keys.
  if (progId.empty() || progId.find('\\') != std::string::npos)
    return CO_E_CLASSSTRING;
  std::optional<std::string> text = com::detail::classesRootString(progId + "\\CLSID");
  if (!text) {
    // A version-independent ProgID without its own CLSID names its current version.
    std::optional<std::string> current = com::detail::classesRootString(progId + "\\CurVer");
    // CurVer is followed one step only, and its text must pass the same separator check because it
    // becomes part of a key path as well.
    if (current && !current->empty() && current->find('\\') == std::string::npos)
      text = com::detail::classesRootString(*current + "\\CLSID");
  }
  if (!text)
    return CO_E_CLASSSTRING;
  return com::guidFromString(*text, *lpclsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *lplpszProgID) {
  if (!lplpszProgID)
    return E_INVALIDARG;
  *lplpszProgID = nullptr;
  // The class's ProgID value is returned as it is stored; a class without one counts as not
  // registered, and the output stays null.
  std::optional<std::string> progId = com::detail::classesRootString(com::detail::classKey(clsid) + "\\ProgID");
  if (!progId)
    return REGDB_E_CLASSNOTREG;
  *lplpszProgID = taskString(com::widen(*progId));
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}
