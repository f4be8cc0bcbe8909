// The device's installation record in its machine hive.
#include "CeSetupRecord.h"

#include "win32_error.h"
#include "win32_registry.h"
#include "win32_string.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Keeps one registry key that tells whether the handheld is installed, from which folder and with
// which services. Each call opens the key itself and closes it before returning, so calls share no
// state but the registry. The state and folder queries trust the folder only while Instl is 1,
// which is why writing a record sets that flag last. Readers turn a missing or mistyped value into
// an empty result; writers report failure as false.
const char16_t kAppsKey[] = u"Software\\Apps";
const char16_t kRecordKey[] = u"Software\\Apps\\Marvane Handheld";
const char16_t kRecordName[] = u"Marvane Handheld";

LPCWSTR wide(const char16_t *text) { return reinterpret_cast<LPCWSTR>(text); }

// Type and size are checked besides the number, so a string or a shorter value under this name
// does not count as installed, nor does a DWORD of 2.
bool installedFlag(HKEY key) {
  DWORD value = 0, type = 0, size = sizeof value;
  return RegQueryValueExW(key, wide(u"Instl"), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof value && value == 1;
}

// A string value's whole units, read within its byte count: an odd last byte is no unit, and a
// value stored without its closing null ends where its bytes do. Empty when it is missing or of
// another type.
std::u16string stringUnits(HKEY key, const char16_t *name, DWORD wantedType) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wantedType)
    return std::u16string();
  std::vector<BYTE> bytes(size);
  // The value can change between the size query and this read, so the type is tested again; one
  // that has grown no longer fits and reads as empty.
  if (size == 0 || RegQueryValueExW(key, wide(name), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS ||
      type != wantedType)
    return std::u16string();
  // Division drops an odd byte: 7 bytes give 3 units.
  std::u16string units(std::min<size_t>(size, bytes.size()) / sizeof(char16_t), u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  return units;
}

std::u16string installFolder(HKEY key) {
  const std::u16string text = stringUnits(key, u"InstallDir", REG_SZ);
  // The units still hold the stored null, which would make the comparison with an install folder
  // fail. Without a null, find gives npos and the whole text is kept.
  return text.substr(0, text.find(u'\0'));
}

// The names as one REG_MULTI_SZ block: each ended by a null, and a null after the last.
bool writeServices(HKEY key, const std::vector<std::string> &services) {
  // Names "a.so" and "b.so" give 4+1+4+1+1 = 11 units, written as 22 bytes.
  std::u16string block;
  for (const std::string &service : services) block += win32::toUtf16(service) + u'\0';
  block += u'\0';
  return RegSetValueExW(key, wide(u"Services"), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(block.data()),
                        DWORD(block.size() * sizeof(char16_t))) == ERROR_SUCCESS;
}

} // namespace

namespace cesetup {

RecordState recordedInstallation(const std::u16string &installDir) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecordKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return RecordState::None;
  RecordState state = RecordState::None;
  // The comparison is exact, so a different case or a trailing slash makes it another folder.
  if (installedFlag(key)) state = installFolder(key) == installDir ? RecordState::ThisFolder : RecordState::OtherFolder;
  RegCloseKey(key);
  return state;
}

std::u16string recordedFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecordKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::u16string();
  const std::u16string folder = installedFlag(key) ? installFolder(key) : std::u16string();
  RegCloseKey(key);
  return folder;
}

bool writeRecord(const std::u16string &installDir, const std::vector<std::string> &services) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(kRecordKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const DWORD installed = 1;
  // The chain stops at the first failure, so on a new key a partly written record has no Instl and
  // reads as None.
  const bool ok =
      RegSetValueExW(key, wide(u"InstallDir"), 0, REG_SZ, reinterpret_cast<const BYTE *>(installDir.c_str()),
                     DWORD((installDir.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS &&
      writeServices(key, services) &&
      RegSetValueExW(key, wide(u"Instl"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&installed), sizeof installed) ==
          ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

std::vector<std::string> recordedServices() {
  std::vector<std::string> services;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecordKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return services;
  // each name ends at its null, the last also where the block does
  const std::u16string block = stringUnits(key, u"Services", REG_MULTI_SZ);
  // An empty name marks the end of the list. With "a.so" and "b.so", start goes 0, 5, 10 and stops
  // at the closing null.
  for (size_t start = 0; start < block.size() && block[start] != u'\0';) {
    const size_t end = std::min(block.find(u'\0', start), block.size());
    services.push_back(win32::toUtf8(block.substr(start, end - start)));
    start = end + 1;
  }
  RegCloseKey(key);
  return services;
}

bool writeRecordedServices(const std::vector<std::string> &services) {
  HKEY key = nullptr;
  // Opens without creating, so no key appears where no record exists.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kRecordKey), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool ok = writeServices(key, services);
  RegCloseKey(key);
  return ok;
}

bool deleteRecord() {
  HKEY apps = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kAppsKey), 0, KEY_WRITE, &apps) != ERROR_SUCCESS) return true;
  const LONG result = RegDeleteKeyW(apps, wide(kRecordName));
  RegCloseKey(apps);
  // A record already gone counts as deleted, so removal can be repeated.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

} // namespace cesetup
