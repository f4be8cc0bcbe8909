/*
 * Reads values and sub-keys from one registry key, whose handle is opened in the constructor and
 * closed in the destructor. A failed open is not reported there: the handle stays null, and later
 * reads return false and counts return 0. Each read uses fresh fixed-size buffers, and textOf()
 * turns their contents into terminated text.
 */
#include "NEB_CRegistryReader.h"

#include <vector>

namespace {

const DWORD kNameSize = 1024;
// In bytes, unlike kNameSize, which counts characters. Data larger than this makes the read fail
// instead of being cut.
const DWORD kDataSize = 64 * 1024;

// The text of the first count characters (the buffer has room for one more: a stored string
// may lack its terminating zero).
LUM_CString textOf(std::vector<TCHAR> &buffer, size_t count) {
  // Keeps the terminating zero inside the buffer: with 1025 characters of room, a count of 2000
  // becomes 1024.
  if (count >= buffer.size())
    count = buffer.size() - 1;
  buffer[count] = 0;
  return LUM_CString(buffer.data());
}

std::vector<TCHAR> dataBuffer() { return std::vector<TCHAR>(kDataSize / sizeof(TCHAR) + 1); }

} // namespace

NEB_CRegistryReader::NEB_CRegistryReader(HKEY root, const LUM_CString &path) : m_hKey(nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
    m_hKey = key;
}

NEB_CRegistryReader::~NEB_CRegistryReader() {
  if (m_hKey != nullptr)
    RegCloseKey(m_hKey);
}

bool NEB_CRegistryReader::readString(const LUM_CString &name, LUM_CString &text) const {
  if (m_hKey == nullptr)
    return false;
  std::vector<TCHAR> data = dataBuffer();
  // bytes goes in as the buffer's capacity and comes back as the length of the data, so it must be
  // set anew before each query.
  DWORD type = 0, bytes = kDataSize;
  if (RegQueryValueEx(m_hKey, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // The length is in bytes and may include a stored terminating zero; that does no harm, since the
  // text ends at the first zero.
  text = textOf(data, bytes / sizeof(TCHAR));
  return true;
}

int NEB_CRegistryReader::valueCount() const {
  DWORD values = 0;
  if (m_hKey == nullptr || RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  // Indexes for value() run from 0 to one below this count; a key that did not open gives 0, so a
  // loop over it does nothing.
  return static_cast<int>(values);
}

int NEB_CRegistryReader::subKeyCount() const {
  DWORD keys = 0;
  if (m_hKey == nullptr || RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return static_cast<int>(keys);
}

bool NEB_CRegistryReader::value(int index, LUM_CString &name, DWORD &type, LUM_CString &text) const {
  if (m_hKey == nullptr)
    return false;
  std::vector<TCHAR> nameBuffer(kNameSize + 1);
  std::vector<TCHAR> data = dataBuffer();
  DWORD nameLength = kNameSize, bytes = kDataSize;
  if (RegEnumValue(m_hKey, static_cast<DWORD>(index), nameBuffer.data(), &nameLength, nullptr, &type,
                   reinterpret_cast<LPBYTE>(data.data()), &bytes) != ERROR_SUCCESS)
    return false;
  name = textOf(nameBuffer, nameLength);
  // A value of another type still succeeds, with its name and type set and its text empty; callers
  // must look at type to tell it from an empty string.
  text = type == REG_SZ ? textOf(data, bytes / sizeof(TCHAR)) : LUM_CString();
  return true;
}

bool NEB_CRegistryReader::subKey(int index, LUM_CString &name) const {
  if (m_hKey == nullptr)
    return false;
  std::vector<TCHAR> nameBuffer(kNameSize + 1);
  // Passed in as the room for the name and returned as its length without the terminating zero,
  // which textOf() then sets.
  DWORD nameLength = kNameSize;
  if (RegEnumKeyEx(m_hKey, static_cast<DWORD>(index), nameBuffer.data(), &nameLength, nullptr, nullptr, nullptr,
                   nullptr) != ERROR_SUCCESS)
    return false;
  name = textOf(nameBuffer, nameLength);
  return true;
}
