// One registry key opened for reading only: unlike NEB_CRegistryKey it never creates a
// missing key, so reading the client's values or dumping the product's keys leaves the
// hives as they were.
#pragma once

#include "LUM_CString.h"
#include "win32_registry.h"

class NEB_CRegistryReader {
public:
  NEB_CRegistryReader(HKEY root, const LUM_CString &path);
  ~NEB_CRegistryReader();
  NEB_CRegistryReader(const NEB_CRegistryReader &) = delete;
  NEB_CRegistryReader &operator=(const NEB_CRegistryReader &) = delete;

  bool isOpen() const { return m_hKey != nullptr; }
  // The text of a string value; false when the value is missing or no string.
  bool readString(const LUM_CString &name, LUM_CString &text) const;
  int valueCount() const;
  int subKeyCount() const;
  // The value at the index in enumeration order: its name, type and (for a string) text.
  bool value(int index, LUM_CString &name, DWORD &type, LUM_CString &text) const;
  bool subKey(int index, LUM_CString &name) const;

private:
  HKEY m_hKey;
};
