// Registry keys and values through NEB_CRegistryKey / NEB_CRegistryData, on a test device.
#include "DeviceHome.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using testsupport::DeviceHome;

std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// Fetching the text also clears it, as UnknownHiveRefusesEveryOperation checks, so a test gets one
// look at it per failure.
std::string lastError(NEB_CRegistryKey &key) {
  LUM_CString text;
  key.getLastError(text);
  return utf8(text);
}

const TCHAR kPath[] = _T("Software\\Marvane Networks\\Test");

// gtest builds a new fixture, and with it a new device, for each test. The tests rely on that:
// they expect a missing path or a count of 0 values whatever ran before them.
class RegistryKey : public ::testing::Test {
protected:
  DeviceHome device;
};

TEST_F(RegistryKey, ConstructingCreatesAMissingPath) {
  HKEY probe = nullptr;
  // Probing before the key object exists shows that the path was missing, so the success of the
  // second probe can only come from the constructor.
  ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &probe));
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &probe));
  RegCloseKey(probe);

  LUM_CString hive, path;
  EXPECT_EQ(0, key.getCurrentKeyPath(hive, path));
  EXPECT_EQ("HKEY_CURRENT_USER", utf8(hive));
  EXPECT_EQ("Software\\Marvane Networks\\Test", utf8(path));
}

TEST_F(RegistryKey, UnknownHiveRefusesEveryOperation) {
  // The constructor itself does not fail on the hive; the refusal shows up in the calls made
  // afterwards.
  NEB_CRegistryKey key(_T("HKEY_USERS"), kPath);
  NEB_CRegistryData data;
  // The data is filled so that setValueData has something to write and its refusal can only be
  // about the hive, not about missing data.
  data.setString(_T("x"));
  LUM_CString text;
  LUM_CString name;
  int count = 0;
  // Braced initialisers are evaluated from left to right, so the error text read after the loop is
  // the one left behind by restoreKeyFromFile.
  const int results[] = {
      key.createSubKey(_T("a")),           key.deleteSubKey(_T("a")),
      key.deleteValue(_T("a")),            key.getSubKeyName(0, name),
      key.getValueNameAndData(0, name, data), key.getNumberOfSubKeys(count),
      key.getNumberOfValues(count),        key.getValueData(_T("a"), data),
      key.setValueData(_T("a"), data),     key.getStringValue(text, _T("a")),
      key.getStringValueOrUseDefault(text, _T("a"), _T("d")), key.restoreKeyFromFile(_T("/nowhere")),
  };
  for (int result : results)
    EXPECT_EQ(NEB_CRegistryKey_HIVE_NOT_SUPPORTED, result);
  EXPECT_EQ("hive HKEY_USERS not supported", lastError(key));
  EXPECT_EQ("", lastError(key)) << "the text is handed out once";
}

TEST_F(RegistryKey, DataKeepsEverySlotAndNamesTheKindSetLast) {
  NEB_CRegistryData data;
  EXPECT_EQ(NEB_DataType_NONE, data.getType());
  LUM_CString text;
  int number = 0;
  NEB_CBuffer bytes;
  LUM_CArray<LUM_CString> strings;
  EXPECT_EQ(NEB_CRegistryData_NOT_SET, data.getString(text));
  EXPECT_EQ(NEB_CRegistryData_NOT_SET, data.getInt(number));
  EXPECT_EQ(NEB_CRegistryData_NOT_SET, data.getBinary(bytes));
  EXPECT_EQ(NEB_CRegistryData_NOT_SET, data.getMultiString(strings));

  ASSERT_EQ(0, data.setString(_T("first")));
  ASSERT_EQ(0, data.setInt(42));
  // The type follows the latest setter, but setInt leaves the string slot alone: the type is now
  // integer and getString still gives "first".
  EXPECT_EQ(NEB_DataType_INTEGER, data.getType());
  ASSERT_EQ(0, data.getString(text));
  EXPECT_EQ("first", utf8(text));
  ASSERT_EQ(0, data.setString(_T("second")));
  ASSERT_EQ(0, data.getString(text));
  EXPECT_EQ("second", utf8(text));
  EXPECT_EQ(NEB_DataType_STRING, data.getType());
}

TEST_F(RegistryKey, EveryKindRoundTrips) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  unsigned char raw[] = {0, 1, 0xFE, 0xFF};
  LUM_CArray<LUM_CString> strings;
  strings.add(_T("a"));
  strings.add(_T("b c"));

  // One object serves all four writes. That works because setValueData goes by the type set last
  // and ignores what the other slots still hold.
  NEB_CRegistryData written;
  ASSERT_EQ(0, written.setString(_T("Grüße")));
  ASSERT_EQ(0, key.setValueData(_T("string"), written));
  // A negative number shows that the sign survives being stored.
  ASSERT_EQ(0, written.setInt(-7));
  ASSERT_EQ(0, key.setValueData(_T("int"), written));
  ASSERT_EQ(0, written.setBinary(NEB_CBuffer(raw, sizeof raw, true)));
  ASSERT_EQ(0, key.setValueData(_T("binary"), written));
  ASSERT_EQ(0, written.setMultiString(strings));
  ASSERT_EQ(0, key.setValueData(_T("multi"), written));

  NEB_CRegistryData read;
  LUM_CString text;
  // Written as "string" and read as "STRING": value names match without regard to case.
  ASSERT_EQ(0, key.getValueData(_T("STRING"), read));
  EXPECT_EQ(NEB_DataType_STRING, read.getType());
  ASSERT_EQ(0, read.getString(text));
  EXPECT_EQ("Grüße", utf8(text));

  int number = 0;
  ASSERT_EQ(0, key.getValueData(_T("int"), read));
  EXPECT_EQ(NEB_DataType_INTEGER, read.getType());
  ASSERT_EQ(0, read.getInt(number));
  EXPECT_EQ(-7, number);

  NEB_CBuffer bytes;
  ASSERT_EQ(0, key.getValueData(_T("binary"), read));
  EXPECT_EQ(NEB_DataType_BINARY, read.getType());
  ASSERT_EQ(0, read.getBinary(bytes));
  // The lengths must agree before memcmp reads that many bytes, hence ASSERT and not EXPECT.
  ASSERT_EQ(sizeof raw, bytes.getLength());
  EXPECT_EQ(0, memcmp(raw, bytes.getData(), sizeof raw));

  LUM_CArray<LUM_CString> back;
  ASSERT_EQ(0, key.getValueData(_T("multi"), read));
  EXPECT_EQ(NEB_DataType_MULTISTRING, read.getType());
  ASSERT_EQ(0, read.getMultiString(back));
  ASSERT_EQ(2, back.getNumberOfElements());
  EXPECT_EQ("a", utf8(back[0]));
  EXPECT_EQ("b c", utf8(back[1]));
}

TEST_F(RegistryKey, MultiStringIsStoredWithOneZeroEachAndAClosingZero) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  LUM_CArray<LUM_CString> strings;
  strings.add(_T("a"));
  strings.add(_T("b"));
  NEB_CRegistryData data;
  data.setMultiString(strings);
  ASSERT_EQ(0, key.setValueData(_T("multi"), data));

  // The value is read back through the plain registry API, because a writer and a reader that
  // shared one wrong layout would still agree with each other.
  HKEY raw = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &raw));
  TCHAR stored[8] = {};
  // Goes in as the room in the array, in bytes, and comes back as the number of bytes the value
  // takes.
  DWORD size = sizeof stored;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(raw, _T("multi"), nullptr, &type, reinterpret_cast<BYTE *>(stored), &size));
  RegCloseKey(raw);
  EXPECT_EQ(DWORD(REG_MULTI_SZ), type);
  // "a" and "b" become a, 0, b, 0 and one more 0, which makes five TCHARs; the stored size has to
  // count both zeros at the end.
  const TCHAR expected[] = {_T('a'), 0, _T('b'), 0, 0};
  ASSERT_EQ(sizeof expected, size);
  EXPECT_EQ(0, memcmp(expected, stored, sizeof expected));
}

TEST_F(RegistryKey, WritesWithoutDataAreRefused) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  NEB_CRegistryData empty;
  // Both refusals in this test give the same code, so only the text tells a caller whether nothing
  // was set or the list was empty.
  EXPECT_EQ(NEB_CRegistryKey_NO_DATA, key.setValueData(_T("v"), empty));
  EXPECT_EQ("data not set", lastError(key));
  NEB_CRegistryData noStrings;
  noStrings.setMultiString(LUM_CArray<LUM_CString>());
  EXPECT_EQ(NEB_CRegistryKey_NO_DATA, key.setValueData(_T("v"), noStrings));
  EXPECT_EQ("no strings in multistring data", lastError(key));
  // Starts at -1 so that the 0 must come from the call. It shows that neither refused write left a
  // value behind.
  int count = -1;
  ASSERT_EQ(0, key.getNumberOfValues(count));
  EXPECT_EQ(0, count);
}

TEST_F(RegistryKey, StringReadsRefuseOtherTypes) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  HKEY raw = nullptr;
  // The two values go in through the plain API, which can store REG_EXPAND_SZ, a type that
  // getValueData refuses to read.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_SET_VALUE, &raw));
  const TCHAR expandable[] = _T("%TEMP%");
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(raw, _T("path"), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expandable),
                                         sizeof expandable));
  DWORD number = 5;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(raw, _T("number"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&number), 4));
  RegCloseKey(raw);

  NEB_CRegistryData data;
  // The number in the message is the registry's own type code: REG_EXPAND_SZ is 2 and REG_DWORD,
  // further down, is 4.
  EXPECT_EQ(NEB_CRegistryKey_UNSUPPORTED_TYPE, key.getValueData(_T("path"), data));
  EXPECT_EQ("Registry type <2> is unsupported", lastError(key));
  EXPECT_EQ(NEB_DataType_NONE, data.getType()) << "a failed read leaves the data unchanged";

  LUM_CString text;
  EXPECT_EQ(NEB_CRegistryKey_UNSUPPORTED_TYPE, key.getStringValue(text, _T("number")));
  EXPECT_EQ("Registry type <4> is unsupported", lastError(key));
  // A missing value has two codes: NO_DATA from getStringValue, but SYSTEM_ERROR from
  // getValueData, with the system code appended. The 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(NEB_CRegistryKey_NO_DATA, key.getStringValue(text, _T("missing")));
  EXPECT_EQ(NEB_CRegistryKey_SYSTEM_ERROR, key.getValueData(_T("missing"), data));
  EXPECT_EQ("RegQueryValueEx failed2", lastError(key));
}

TEST_F(RegistryKey, MissingStringIsCreatedWithTheDefault) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  LUM_CString text;
  ASSERT_EQ(0, key.getStringValueOrUseDefault(text, _T("Colour"), _T("blue")));
  EXPECT_EQ("blue", utf8(text));
  // Read again without a default, to show that "blue" was written to the key and not merely handed
  // back.
  ASSERT_EQ(0, key.getStringValue(text, _T("Colour")));
  EXPECT_EQ("blue", utf8(text));
  ASSERT_EQ(0, key.getStringValueOrUseDefault(text, _T("Colour"), _T("red")));
  EXPECT_EQ("blue", utf8(text)) << "an existing value is kept";
}

TEST_F(RegistryKey, SubKeysAndValuesAreEnumeratedAndTreesDeleted) {
  NEB_CRegistryKey key(_T("HKEY_CURRENT_USER"), kPath);
  // One call makes the whole chain of three keys. Deleting Beta later then has two levels below
  // it, and a value in Inner, to clear away.
  ASSERT_EQ(0, key.createSubKey(_T("Beta\\Inner\\Deepest")));
  ASSERT_EQ(0, key.createSubKey(_T("alpha")));
  NEB_CRegistryKey inner(_T("HKEY_CURRENT_USER"), LUM_CString(kPath) + _T("\\Beta\\Inner"));
  NEB_CRegistryData data;
  data.setString(_T("x"));
  ASSERT_EQ(0, inner.setValueData(_T("v"), data));
  // A value larger than the first enumeration buffer.
  std::basic_string<TCHAR> longText(400, _T('y'));
  data.setString(longText.c_str());
  ASSERT_EQ(0, key.setValueData(_T("long"), data));

  int subKeys = 0, values = 0;
  ASSERT_EQ(0, key.getNumberOfSubKeys(subKeys));
  ASSERT_EQ(0, key.getNumberOfValues(values));
  // The counts cover direct children only: alpha and Beta but not Inner or Deepest, and "long" but
  // not the value inside Inner.
  EXPECT_EQ(2, subKeys);
  EXPECT_EQ(1, values);
  LUM_CString name;
  ASSERT_EQ(0, key.getSubKeyName(0, name));
  // alpha comes first although it was created second and 'B' is the smaller character code: the
  // order ignores case.
  EXPECT_EQ("alpha", utf8(name));
  ASSERT_EQ(0, key.getSubKeyName(1, name));
  EXPECT_EQ("Beta", utf8(name));
  // Index 2 is one past the last key. 259 is ERROR_NO_MORE_ITEMS, so the end of an enumeration
  // arrives as a system error like others.
  EXPECT_EQ(NEB_CRegistryKey_SYSTEM_ERROR, key.getSubKeyName(2, name));
  EXPECT_EQ("RegEnumKeyEx failed259", lastError(key));

  NEB_CRegistryData read;
  LUM_CString text;
  ASSERT_EQ(0, key.getValueNameAndData(0, name, read));
  EXPECT_EQ("long", utf8(name));
  ASSERT_EQ(0, read.getString(text));
  EXPECT_EQ(400, text.strlen());

  // The name matches Beta without regard to case, and the whole tree goes, whereas RegDeleteKey
  // alone refuses a key that still has subkeys.
  ASSERT_EQ(0, key.deleteSubKey(_T("BETA")));
  ASSERT_EQ(0, key.getNumberOfSubKeys(subKeys));
  EXPECT_EQ(1, subKeys);
  HKEY gone = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyEx(HKEY_CURRENT_USER, _T("Software\\Marvane Networks\\Test\\Beta"), 0, KEY_READ, &gone));

  // An empty name is refused with 1010, ERROR_BADKEY. The 2 from deleteValue below is
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(NEB_CRegistryKey_SYSTEM_ERROR, key.deleteSubKey(_T("")));
  EXPECT_EQ("RegDeleteKey failed 1010", lastError(key));
  EXPECT_EQ(NEB_CRegistryKey_SYSTEM_ERROR, key.deleteValue(_T("none")));
  EXPECT_EQ("RegDeleteValue failed 2", lastError(key));
}

TEST_F(RegistryKey, KeyIsRestoredFromASavedFile) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), _T("SOFTWARE\\Marvane Networks\\Marvane\\IPSEC"));
  NEB_CRegistryData data;
  data.setString(_T("saved"));
  ASSERT_EQ(0, key.setValueData(_T("IPsecPolicy"), data));
  ASSERT_EQ(0, key.createSubKey(_T("Filters")));

  std::string file = (device.path() / "ipsec.save").string();
  HKEY raw = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Marvane Networks\\Marvane\\IPSEC", 0,
                                         KEY_READ, &raw));
  // RegSaveKey fails if the file already exists, so the name must be a fresh one within the test's
  // device folder.
  ASSERT_EQ(ERROR_SUCCESS, RegSaveKeyA(raw, file.c_str(), nullptr));
  RegCloseKey(raw);

  // One value is changed and one subkey removed after saving, so that the restore has to bring
  // back both kinds of content.
  data.setString(_T("changed"));
  ASSERT_EQ(0, key.setValueData(_T("IPsecPolicy"), data));
  ASSERT_EQ(0, key.deleteSubKey(_T("Filters")));
  ASSERT_EQ(0, key.restoreKeyFromFile(LUM_CString(file.c_str())));
  LUM_CString text;
  ASSERT_EQ(0, key.getStringValue(text, _T("IPsecPolicy")));
  EXPECT_EQ("saved", utf8(text));
  int subKeys = 0;
  ASSERT_EQ(0, key.getNumberOfSubKeys(subKeys));
  EXPECT_EQ(1, subKeys);

  // The temporary stream closes at the end of this statement, so the file is complete before the
  // restore opens it.
  std::ofstream(device.path() / "bad.save") << "not a saved key\n";
  // 1015 is ERROR_REGISTRY_CORRUPT. The key must come through the failed restore as it was, which
  // the last read checks.
  EXPECT_EQ(NEB_CRegistryKey_NO_DATA, key.restoreKeyFromFile(LUM_CString((device.path() / "bad.save").c_str())));
  EXPECT_EQ("RegRestoreKey failed  1015", lastError(key));
  ASSERT_EQ(0, key.getStringValue(text, _T("IPsecPolicy")));
  EXPECT_EQ("saved", utf8(text));
}

} // namespace
