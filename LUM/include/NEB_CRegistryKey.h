// Typed access to one registry key, named by hive and sub-key path. Every operation opens
// the key with the access it needs and closes it before returning; no handle is kept
// between calls. Failures are returned as codes, and the object keeps a text describing
// the last one.
#pragma once

#include "LUM_CString.h"
#include "NEB_CRegistryData.h"
#include "win32_registry.h"

enum {
  NEB_CRegistryKey_SYSTEM_ERROR = 540,      // a registry call was refused
  NEB_CRegistryKey_HIVE_NOT_SUPPORTED = 541,
  NEB_CRegistryKey_ALREADY_OPEN = 543,
  NEB_CRegistryKey_NO_DATA = 544,           // nothing to write, string missing, restore refused
  NEB_CRegistryKey_UNSUPPORTED_TYPE = 545
};

class NEB_CRegistryKey {
public:
  // hive: "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE". Creates the key
  // when it is missing.
  NEB_CRegistryKey(const LUM_CString &hive, const LUM_CString &subKeyPath);
  NEB_CRegistryKey(const NEB_CRegistryKey &) = delete;
  NEB_CRegistryKey &operator=(const NEB_CRegistryKey &) = delete;
  virtual ~NEB_CRegistryKey();

  int createSubKey(const LUM_CString &name);
  // Deletes the sub-key with everything below it.
  int deleteSubKey(const LUM_CString &name);
  int deleteValue(const LUM_CString &name);
  int getCurrentKeyPath(LUM_CString &hive, LUM_CString &subKeyPath) const;
  // Hands out the last failure's text and forgets it.
  void getLastError(LUM_CString &text);
  int getSubKeyName(int index, LUM_CString &name);
  int getValueNameAndData(int index, LUM_CString &name, NEB_CRegistryData &data);
  int getNumberOfSubKeys(int &count);
  int getNumberOfValues(int &count);
  int getValueData(const LUM_CString &name, NEB_CRegistryData &data);
  int setValueData(const LUM_CString &name, const NEB_CRegistryData &data);
  int getStringValue(LUM_CString &text, const LUM_CString &name);
  int getStringValueOrUseDefault(LUM_CString &text, const LUM_CString &name, const LUM_CString &defaultText);
  // Replaces the key's values and sub-keys with those of a file written by RegSaveKey.
  int restoreKeyFromFile(const LUM_CString &fileName);

private:
  int openKey(REGSAM access);
  int closeKeyIfOpen();
  int fail(int code, const LUM_CString &text);
  int systemError(const TCHAR *text, LONG error);
  int queryInfo();
  int readValueData(const LUM_CString &name, NEB_CRegistryData &data, DWORD &type);
  int notAString(DWORD type);
  int dataFromValue(DWORD type, const BYTE *bytes, DWORD size, NEB_CRegistryData &data);

  LUM_CString m_subKeyPath;
  LUM_CString m_hive;
  int m_numberOfSubKeys;
  LUM_CString m_lastError;
  int m_numberOfValues;
  HKEY m_hKey;
  HKEY m_hRoot;
  bool m_bOpen;
};
