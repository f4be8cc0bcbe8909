/*
 * Reads, writes, enumerates and deletes values and sub-keys of one registry key, named by hive
 * text and path. The constructor creates the key if needed but keeps no handle; the operations
 * open m_hKey with the rights they need and close it before returning. Because openKey refuses a
 * second opening, a method must close the key before it calls another that opens it. Failures
 * return a code and leave a text for getLastError, and NEB_CRegistryData carries values in both
 * directions.
 */
#include "NEB_CRegistryKey.h"

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kNameLength = 256; // names of up to 255 characters and their zero
// Only a first guess at the data size; getValueNameAndData grows its buffer beyond it.
constexpr DWORD kEnumDataSize = 255;

HKEY rootOf(const LUM_CString &hive) {
  if (hive == _T("HKEY_CLASSES_ROOT"))
    return HKEY_CLASSES_ROOT;
  if (hive == _T("HKEY_CURRENT_USER"))
    return HKEY_CURRENT_USER;
  if (hive == _T("HKEY_LOCAL_MACHINE"))
    return HKEY_LOCAL_MACHINE;
  // Null marks an unsupported hive, which openKey, closeKeyIfOpen and createSubKey turn into an
  // error.
  return nullptr;
}

// Deletes a key and everything below it: the first sub-key again and again until none is left.
LONG deleteTree(HKEY parent, const TCHAR *name) {
  // Windows opens the parent itself for an empty name, so without this test the walk would delete
  // the parent's own sub-keys.
  if (!name || !*name)
    return ERROR_BADKEY;
  HKEY key = nullptr;
  LONG result = RegOpenKeyEx(parent, name, 0, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS)
    return result;
  for (;;) {
    TCHAR child[kNameLength];
    DWORD length = kNameLength;
    // The index stays 0 because each deletion moves the remaining sub-keys down; counting up would
    // skip some.
    result = RegEnumKeyEx(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS)
      break;
    if (result == ERROR_SUCCESS)
      result = deleteTree(key, child);
    // Stopping here also keeps the loop from meeting the same undeletable child forever. Sub-keys
    // deleted before the failure stay deleted.
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  RegCloseKey(key);
  // RegDeleteKey refuses a key that still has sub-keys, hence the walk first. The handle is closed
  // before this, since a deleted key lingers until its last handle is closed.
  return RegDeleteKey(parent, name);
}

} // namespace

NEB_CRegistryKey::NEB_CRegistryKey(const LUM_CString &hive, const LUM_CString &subKeyPath)
    : m_subKeyPath(subKeyPath), m_hive(hive), m_numberOfSubKeys(0), m_numberOfValues(0), m_hKey(nullptr),
      m_hRoot(rootOf(hive)), m_bOpen(false) {
  if (!m_hRoot)
    return;
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opens the key if it exists, else creates it. The result is not kept: a key that refuses full
  // access may still open later with the narrower rights an operation asks for.
  if (RegCreateKeyEx(m_hRoot, m_subKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                     &disposition) == ERROR_SUCCESS)
    RegCloseKey(key);
}

NEB_CRegistryKey::~NEB_CRegistryKey() { closeKeyIfOpen(); }

// Returns the code it was given, so a caller can record the text and return in one statement.
int NEB_CRegistryKey::fail(int code, const LUM_CString &text) {
  m_lastError = text;
  return code;
}

// Registry failures share one code; the system's own number survives only in the text.
int NEB_CRegistryKey::systemError(const TCHAR *text, LONG error) {
  return fail(NEB_CRegistryKey_SYSTEM_ERROR, LUM_CString(text) + int(error));
}

int NEB_CRegistryKey::openKey(REGSAM access) {
  if (!m_hRoot)
    return fail(NEB_CRegistryKey_HIVE_NOT_SUPPORTED, LUM_CString(_T("hive ")) + m_hive + _T(" not supported"));
  // A second open would overwrite m_hKey and lose the first handle.
  if (m_bOpen)
    return fail(NEB_CRegistryKey_ALREADY_OPEN, _T("Key was already opened"));
  LONG result = RegOpenKeyEx(m_hRoot, m_subKeyPath, 0, access, &m_hKey);
  if (result != ERROR_SUCCESS)
    return systemError(_T("RegOpenKeyEx failed"), result);
  m_bOpen = true;
  return 0;
}

int NEB_CRegistryKey::closeKeyIfOpen() {
  if (!m_hRoot)
    return fail(NEB_CRegistryKey_HIVE_NOT_SUPPORTED, LUM_CString(_T("hive ")) + m_hive + _T(" not supported"));
  // Having nothing to close is a success, so the destructor can call this after any operation.
  if (!m_bOpen)
    return 0;
  LONG result = RegCloseKey(m_hKey);
  // Handle and flag are reset before the result is checked, so a failed close is not tried again
  // on the same handle.
  m_hKey = nullptr;
  m_bOpen = false;
  if (result != ERROR_SUCCESS)
    return systemError(_T("RegCloseKey failed "), result);
  return 0;
}

int NEB_CRegistryKey::createSubKey(const LUM_CString &name) {
  if (!m_hRoot)
    return fail(NEB_CRegistryKey_HIVE_NOT_SUPPORTED, LUM_CString(_T("hive ")) + m_hive + _T(" not supported"));
  LUM_CString path = m_subKeyPath + _T("\\") + name;
  DWORD disposition = 0;
  LONG result = RegCreateKeyEx(m_hRoot, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_hKey,
                               &disposition);
  if (result != ERROR_SUCCESS)
    return systemError(_T("RegCreateKeyEx failed"), result);
  // m_hKey now holds the sub-key, not the object's own key; setting the flag lets closeKeyIfOpen
  // release it. A sub-key that already existed also ends here as a success.
  m_bOpen = true;
  return closeKeyIfOpen();
}

int NEB_CRegistryKey::deleteSubKey(const LUM_CString &name) {
  int result = openKey(DELETE);
  if (result != 0)
    return result;
  LONG walked = deleteTree(m_hKey, name);
  if (walked != ERROR_SUCCESS)
    result = systemError(_T("RegDeleteKey failed "), walked);
  // The key is closed even after a failure, or the next openKey would answer ALREADY_OPEN. The
  // operation's error takes precedence over one from closing; the other methods follow the same
  // pattern.
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

int NEB_CRegistryKey::deleteValue(const LUM_CString &name) {
  int result = openKey(KEY_ALL_ACCESS);
  if (result != 0)
    return result;
  LONG deleted = RegDeleteValue(m_hKey, name);
  if (deleted != ERROR_SUCCESS)
    result = systemError(_T("RegDeleteValue failed "), deleted);
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

int NEB_CRegistryKey::getCurrentKeyPath(LUM_CString &hive, LUM_CString &subKeyPath) const {
  hive = m_hive;
  subKeyPath = m_subKeyPath;
  return 0;
}

void NEB_CRegistryKey::getLastError(LUM_CString &text) {
  text = m_lastError;
  // Reading the text clears it, so a second call gets an empty one. Successful operations do not
  // clear it.
  m_lastError.clear();
}

int NEB_CRegistryKey::getSubKeyName(int index, LUM_CString &name) {
  int result = openKey(KEY_ENUMERATE_SUB_KEYS);
  if (result != 0)
    return result;
  TCHAR buffer[kNameLength];
  // Goes in as the buffer size with the closing zero and comes back as the name's length without
  // it, which is why it can serve as the string length below.
  DWORD length = kNameLength;
  LONG enumerated = RegEnumKeyEx(m_hKey, DWORD(index), buffer, &length, nullptr, nullptr, nullptr, nullptr);
  if (enumerated != ERROR_SUCCESS)
    result = systemError(_T("RegEnumKeyEx failed"), enumerated);
  else
    name = LUM_CString(buffer, int(length));
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

// Registry types as the value kinds; other types (expandable strings among them) are refused.
int NEB_CRegistryKey::dataFromValue(DWORD type, const BYTE *bytes, DWORD size, NEB_CRegistryData &data) {
  switch (type) {
  case REG_NONE:
  case REG_BINARY: {
    NEB_CBuffer buffer(const_cast<BYTE *>(bytes), size, true);
    return data.setBinary(buffer);
  }
  case REG_SZ: {
    int length = int(size / sizeof(TCHAR));
    const TCHAR *text = reinterpret_cast<const TCHAR *>(bytes);
    // Stored text may have no closing zero or several; all trailing ones go. With two-byte
    // characters, "ab" stored in 6 bytes gives length 3, cut to 2.
    while (length > 0 && text[length - 1] == 0)
      --length;
    return data.setString(LUM_CString(text, length));
  }
  case REG_DWORD: {
    int32_t value = 0;
    // A value shorter than four bytes fills only the first ones; the rest stay 0.
    memcpy(&value, bytes, size < sizeof value ? size : sizeof value);
    return data.setInt(value);
  }
  case REG_MULTI_SZ: {
    // Cut at each zero; the closing empty string adds no element.
    LUM_CArray<LUM_CString> strings;
    const TCHAR *text = reinterpret_cast<const TCHAR *>(bytes);
    int length = int(size / sizeof(TCHAR));
    int pos = 0;
    // For a, 0, b, 0, 0 the length is 5: position 0 yields "a", position 2 yields "b", and
    // position 4 ends the loop before the closing zero could become an element.
    while (pos < length - 1) {
      int end = pos;
      while (end < length && text[end] != 0)
        ++end;
      strings.add(LUM_CString(text + pos, end - pos));
      pos = end + 1;
    }
    return data.setMultiString(strings);
  }
  default:
    return notAString(type);
  }
}

int NEB_CRegistryKey::getValueNameAndData(int index, LUM_CString &name, NEB_CRegistryData &data) {
  int result = openKey(KEY_READ);
  if (result != 0)
    return result;
  TCHAR nameBuffer[kNameLength];
  // Data of any size: the buffer grows when the value does not fit.
  std::vector<BYTE> bytes(kEnumDataSize + sizeof(TCHAR));
  LONG enumerated;
  DWORD type = 0, nameLength = 0, size = 0;
  for (;;) {
    // Both sizes are set again in each pass, because the call overwrites them with what it found.
    nameLength = kNameLength;
    size = DWORD(bytes.size());
    enumerated = RegEnumValue(m_hKey, DWORD(index), nameBuffer, &nameLength, nullptr, &type, bytes.data(), &size);
    // More data reported although the data fits means the name was too long; a larger data buffer
    // would not help, and the loop would never end.
    if (enumerated != ERROR_MORE_DATA || size <= bytes.size())
      break;
    // With two-byte characters the first buffer has 257 bytes: a 1000-byte value fails once,
    // reports 1000, and fits the 1002 bytes of the second pass.
    bytes.resize(size + sizeof(TCHAR));
  }
  if (enumerated != ERROR_SUCCESS) {
    result = systemError(_T("RegEnumValue failed "), enumerated);
  } else {
    result = dataFromValue(type, bytes.data(), size, data);
    // The name is handed out only together with usable data; an unsupported type leaves it
    // unchanged.
    if (result == 0)
      name = LUM_CString(nameBuffer, int(nameLength));
  }
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

// Refreshes both counts from the registry on every call; the members only carry them to the two
// getters below, which leave the caller's count alone on failure.
int NEB_CRegistryKey::queryInfo() {
  int result = openKey(KEY_QUERY_VALUE);
  if (result != 0)
    return result;
  DWORD subKeys = 0, values = 0;
  LONG queried = RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
  if (queried != ERROR_SUCCESS) {
    result = systemError(_T("RegQueryInfoKey failed "), queried);
  } else {
    m_numberOfSubKeys = int(subKeys);
    m_numberOfValues = int(values);
  }
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

int NEB_CRegistryKey::getNumberOfSubKeys(int &count) {
  int result = queryInfo();
  if (result == 0)
    count = m_numberOfSubKeys;
  return result;
}

int NEB_CRegistryKey::getNumberOfValues(int &count) {
  int result = queryInfo();
  if (result == 0)
    count = m_numberOfValues;
  return result;
}

// Reads a value of any size into data; the key must be open.
int NEB_CRegistryKey::readValueData(const LUM_CString &name, NEB_CRegistryData &data, DWORD &type) {
  DWORD size = 0;
  // Without a buffer the call reports only the type and the size needed.
  LONG queried = RegQueryValueEx(m_hKey, name, nullptr, &type, nullptr, &size);
  std::vector<BYTE> bytes;
  while (queried == ERROR_SUCCESS) {
    // The spare character keeps the buffer from being empty for a zero-length value; a null data
    // pointer would turn the read into another size query.
    bytes.resize(size + sizeof(TCHAR));
    DWORD got = DWORD(bytes.size());
    queried = RegQueryValueEx(m_hKey, name, nullptr, &type, bytes.data(), &got);
    if (queried == ERROR_MORE_DATA) { // grew in between
      // Clearing the error keeps the loop going with the newly reported size: a value that grew
      // from 10 to 40 bytes misses the 12-byte buffer, then fits one of 42.
      size = got;
      queried = ERROR_SUCCESS;
      continue;
    }
    // The bytes really read, without the spare room and even if the value shrank since the size
    // query.
    size = got;
    break;
  }
  if (queried != ERROR_SUCCESS)
    return systemError(_T("RegQueryValueEx failed"), queried);
  return dataFromValue(type, bytes.data(), size, data);
}

int NEB_CRegistryKey::getValueData(const LUM_CString &name, NEB_CRegistryData &data) {
  int result = openKey(KEY_QUERY_VALUE);
  if (result != 0)
    return result;
  DWORD type = 0;
  result = readValueData(name, data, type);
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

// Serves every refused type: unknown ones from dataFromValue, and anything but REG_SZ in the two
// string getters.
int NEB_CRegistryKey::notAString(DWORD type) {
  return fail(NEB_CRegistryKey_UNSUPPORTED_TYPE, LUM_CString(_T("Registry type <")) + int(type) + _T("> is unsupported"));
}

int NEB_CRegistryKey::setValueData(const LUM_CString &name, const NEB_CRegistryData &data) {
  int result = openKey(KEY_SET_VALUE);
  if (result != 0)
    return result;
  // The value is first turned into bytes and written only if that succeeded, so unusable data
  // leaves the stored value as it was.
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  switch (data.getType()) {
  case NEB_DataType_STRING: {
    LUM_CString text;
    data.getString(text);
    const BYTE *first = reinterpret_cast<const BYTE *>(text.c_str());
    // The closing zero belongs to the stored data: "ab" takes three characters.
    bytes.assign(first, first + (text.strlen() + 1) * sizeof(TCHAR));
    type = REG_SZ;
    break;
  }
  case NEB_DataType_MULTISTRING: {
    LUM_CArray<LUM_CString> strings;
    data.getMultiString(strings);
    if (strings.getNumberOfElements() == 0) {
      result = fail(NEB_CRegistryKey_NO_DATA, _T("no strings in multistring data"));
      break;
    }
    for (int i = 0; i < strings.getNumberOfElements(); ++i) {
      const BYTE *first = reinterpret_cast<const BYTE *>(strings[i].c_str());
      bytes.insert(bytes.end(), first, first + (strings[i].strlen() + 1) * sizeof(TCHAR));
    }
    // An extra zero ends the list: "a" and "bc" become a, 0, b, c, 0, 0, the layout dataFromValue
    // takes apart.
    bytes.insert(bytes.end(), sizeof(TCHAR), 0);
    type = REG_MULTI_SZ;
    break;
  }
  case NEB_DataType_INTEGER: {
    int value = 0;
    data.getInt(value);
    // REG_DWORD is exactly four bytes, so the number passes through a type of that fixed width.
    int32_t stored = value;
    const BYTE *first = reinterpret_cast<const BYTE *>(&stored);
    bytes.assign(first, first + 4);
    type = REG_DWORD;
    break;
  }
  case NEB_DataType_BINARY: {
    NEB_CBuffer buffer;
    data.getBinary(buffer);
    bytes.assign(buffer.getData(), buffer.getData() + buffer.getLength());
    type = REG_BINARY;
    break;
  }
  default:
    result = fail(NEB_CRegistryKey_NO_DATA, _T("data not set"));
    break;
  }
  if (result == 0) {
    LONG written = RegSetValueEx(m_hKey, name, 0, type, bytes.data(), DWORD(bytes.size()));
    if (written != ERROR_SUCCESS)
      result = systemError(_T("RegSetValueEx failed "), written);
  }
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

int NEB_CRegistryKey::getStringValue(LUM_CString &text, const LUM_CString &name) {
  int result = openKey(KEY_QUERY_VALUE);
  if (result != 0)
    return result;
  NEB_CRegistryData data;
  DWORD type = 0;
  result = readValueData(name, data, type);
  // A value that cannot be read counts as having no data, while a key that cannot be opened has
  // already returned SYSTEM_ERROR above. The text for getLastError still holds the system's
  // number.
  if (result == NEB_CRegistryKey_SYSTEM_ERROR)
    result = NEB_CRegistryKey_NO_DATA;
  else if (result == 0 && type != REG_SZ)
    result = notAString(type);
  else if (result == 0)
    data.getString(text);
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}

int NEB_CRegistryKey::getStringValueOrUseDefault(LUM_CString &text, const LUM_CString &name,
                                                 const LUM_CString &defaultText) {
  int result = openKey(KEY_QUERY_VALUE);
  if (result != 0)
    return result;
  NEB_CRegistryData data;
  DWORD type = 0;
  result = readValueData(name, data, type);
  // Closed before the fallback, because setValueData opens the key itself and would otherwise get
  // ALREADY_OPEN.
  int closed = closeKeyIfOpen();
  if (result == NEB_CRegistryKey_SYSTEM_ERROR) {
    // Missing: store the default, then answer it.
    NEB_CRegistryData fallback;
    result = fallback.setString(defaultText);
    if (result == 0)
      result = setValueData(name, fallback);
    // The default is answered only once it is stored; if storing fails, the caller's text stays
    // unchanged.
    if (result == 0)
      text = defaultText;
    return result;
  }
  if (result != 0)
    return result;
  // A value of another type is reported and left in place, not replaced by the default.
  if (type != REG_SZ)
    return notAString(type);
  data.getString(text);
  return closed;
}

int NEB_CRegistryKey::restoreKeyFromFile(const LUM_CString &fileName) {
  int result = openKey(KEY_SET_VALUE);
  if (result != 0)
    return result;
  // Replaces the key's contents with those of the file, even while other handles to the key are
  // open. Windows demands the backup and restore privileges for this call.
  LONG restored = RegRestoreKey(m_hKey, fileName, REG_FORCE_RESTORE);
  if (restored != ERROR_SUCCESS)
    result = fail(NEB_CRegistryKey_NO_DATA, LUM_CString(_T("RegRestoreKey failed  ")) + int(restored));
  int closed = closeKeyIfOpen();
  return result != 0 ? result : closed;
}
