/*
 * Looks up named settings and hands them back with environment variables expanded. A lookup starts
 * from the caller's default, lets the ini manager replace or force it, and, unless forced, prefers
 * a registry value from the machine root, then from the user root. Writes and deletions touch only
 * the user root, under the one key path built in the constructor.
 */
#include "LUM_CPreferences.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CIniManager.h"
#include "win32_registry.h"

#include <cstring>

namespace {
const TCHAR kSourceFile[] = _T("LUM/src/CPreferences/portable/LUM_CPreferences.cpp");
// Registry values are read into a buffer of this many bytes; longer ones count as absent.
constexpr DWORD kValueBytes = 1024 * sizeof(TCHAR);
// Counts the closing zero, so the longest expanded text has 1023 characters.
constexpr DWORD kExpandChars = 1024;
} // namespace

LUM_CPreferences::LUM_CPreferences(const TCHAR *application, const TCHAR *section, const TCHAR *unused)
    : m_section(section), m_unused(unused), m_application(application) {
  LUM_CString company;
  LUM_CApp::getInstance()->getCompanyName(company);
  // Relative to a root, so one path serves both machine and user: company C, application App and
  // section Net give Software\C\App\Net.
  m_keyPath = LUM_CString(_T("Software\\")) + company + _T("\\") + m_application + _T("\\") + m_section;
}

LUM_CPreferences::~LUM_CPreferences() = default;

// Reads the value as text from the key path under root; false when the key or value is
// missing or the value does not fit.
bool LUM_CPreferences::readValue(HKEY root, const TCHAR *name, LUM_CString &value) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, m_keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  // One character more than the query may fill, because registry text can come without its closing
  // zero. With two-byte characters a full 2048-byte value puts the zero at index 1024, the extra
  // slot.
  TCHAR buffer[kValueBytes / sizeof(TCHAR) + 1];
  DWORD size = kValueBytes;
  DWORD type = REG_NONE;
  LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS)
    return false;
  if (type == REG_DWORD && size == 4) {
    // A number an administrator stored as such reads as its decimal text.
    int32_t number = 0;
    memcpy(&number, buffer, 4);
    // The number is signed, so a stored 0xFFFFFFFF reads as -1.
    value = LUM_CString(int(number));
    return true;
  }
  buffer[size / sizeof(TCHAR)] = 0;
  value = LUM_CString(static_cast<const TCHAR *>(buffer));
  return true;
}

LUM_CString LUM_CPreferences::expand(const LUM_CString &text) {
#ifdef MARVANE_HANDHELD
  return text; // the handheld has no environment variables
#else
  TCHAR buffer[kExpandChars];
  DWORD needed = ExpandEnvironmentStrings(text, buffer, kExpandChars);
  // The needed size includes the closing zero. Text that fails to expand or grows too long comes
  // back unexpanded, cut to 1023 characters.
  if (needed == 0 || needed > kExpandChars)
    return text.leftString(int(kExpandChars) - 1);
  return LUM_CString(static_cast<const TCHAR *>(buffer));
#endif
}

LUM_CString LUM_CPreferences::getPreference(const TCHAR *name, const LUM_CString &defaultValue, bool writeBack) {
  LUM_CString result = defaultValue;
  int forced = 0;
  NEB_CIniManager::getInstance()->queryPreference(m_section, LUM_CString(name), result, forced);
  if (!forced) {
    LUM_CString stored;
    // The machine value wins, since the user root is read only when the first read fails. A value
    // found here returns at once and is not written back.
    if (readValue(HKEY_LOCAL_MACHINE, name, stored) || readValue(HKEY_CURRENT_USER, name, stored))
      return expand(stored);
  }
  // Reached with a forced value or with none in the registry. The text is stored unexpanded, so
  // variable names in it are resolved anew at each read.
  if (writeBack)
    setPreference(name, result);
  return expand(result);
}

void LUM_CPreferences::setPreference(const TCHAR *name, const LUM_CString &value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, m_keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                     nullptr) != ERROR_SUCCESS) {
    if (LUM_CError::m_pcErrorHandlerGlb)
      LUM_CError::m_pcErrorHandlerGlb->reportError(
          kSourceFile, __LINE__, _T("LUM_CPreferences"), _T("setPreferences"), LUM_CPreferences_CANNOT_OPEN_KEY, 0,
          LUM_CString(_T("failed to open/create registry subkey '")) + m_keyPath + _T("'"), 0);
    return;
  }
  // The size is in bytes and includes the closing zero: "abc" is written as four characters.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                DWORD((value.strlen() + 1) * sizeof(TCHAR)));
  RegCloseKey(key);
}

void LUM_CPreferences::deletePreference(const TCHAR *name) {
  HKEY key = nullptr;
  // A value under the machine root stays, and getPreference will still find it.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, m_keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValue(key, name);
  RegCloseKey(key);
}
