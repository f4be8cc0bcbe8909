// The registry layer: typed values in both widths, names without case, stable enumeration,
// deletion, the classes root, read-only machine hive, several processes, save and restore.
#include "DeviceHome.h"
#include "win32_registry.h"
#include "win32_registry_batch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::DeviceHome;

// Closes a key at the end of a scope.
struct Key {
  // Null means nothing was opened, and the destructor then skips the close. Pass a Key by
  // reference: a copy would close the same handle a second time.
  HKEY handle = nullptr;
  ~Key() {
    if (handle)
      RegCloseKey(handle);
  }
  // Lets an open or create call fill the handle in place. A handle already held is overwritten
  // without being closed, so a Key is used again only after an open that failed.
  HKEY *out() { return &handle; }
  // Lets a Key stand wherever a registry call takes an HKEY, for instance as the root of a further
  // create().
  operator HKEY() const { return handle; }
};

// Opens the key if it is there and makes it otherwise. The disposition is not asked for, so a test
// that must tell the two apart calls RegCreateKeyExA itself.
LONG create(HKEY root, const char *path, Key &key, REGSAM access = KEY_ALL_ACCESS) {
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.out(), nullptr);
}

// Takes an explicit size, so zeros inside or at the end of the data stay part of the comparison.
std::string bytesOf(const void *data, size_t size) { return std::string(static_cast<const char *>(data), size); }
// Counts two bytes for each UTF-16 unit, in the order the machine stores them: five letters and a
// zero give 12 bytes.
std::string wideBytes(const std::u16string &text) { return bytesOf(text.data(), text.size() * 2); }

// Asks for the size with no buffer, then fetches the data into a string of just that size. The
// result is the raw data, so a stored terminating zero is part of it and expectations must count
// it. A failure of the first call, whatever its cause, reads as "<missing>".
std::string queryA(HKEY key, const char *name, DWORD *type = nullptr) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
    return "<missing>";
  std::string data(size, '\0');
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE *>(data.data()), &size));
  // The second call reports the size again; cutting to it keeps only bytes that call vouched for.
  data.resize(size);
  return data;
}

// The wide twin of queryA(). The size is in bytes here too, not in characters, and the UTF-16 data
// comes back as plain bytes, ready to compare with wideBytes().
std::string queryW(HKEY key, const char16_t *name, DWORD *type = nullptr) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
    return "<missing>";
  std::string data(size, '\0');
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE *>(data.data()), &size));
  data.resize(size);
  return data;
}

// Walks the indexes from 0 until the registry says there are no more items. The key must not gain
// or lose sub-keys meanwhile, or an index would skip or repeat a name.
std::vector<std::string> subKeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Goes in as the room in the buffer and comes out as the length of the name, so it has to be
    // set afresh for each index.
    DWORD length = sizeof name;
    LONG result = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS)
      break;
    // gtest's ASSERT macros need a function returning void. Here the failure is recorded with
    // EXPECT and the break below ends a walk that might otherwise go on for ever.
    EXPECT_EQ(ERROR_SUCCESS, result);
    if (result != ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

// Works like subKeyNames(), but for values. The default value appears in the list as an empty
// string.
std::vector<std::string> valueNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    LONG result = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS)
      break;
    EXPECT_EQ(ERROR_SUCCESS, result);
    if (result != ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

// Deletes a key and everything below it the way callers do: sub-keys first.
LONG deleteTree(HKEY parent, const std::string &name) {
  Key key;
  LONG result = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.out());
  if (result != ERROR_SUCCESS)
    return result;
  for (;;) {
    char child[256];
    DWORD length = sizeof child;
    // Always asks for index 0: once a child is deleted, the next one moves up into its place. With
    // children A and B, counting on to index 1 after deleting A would find nothing and leave B
    // behind.
    result = RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS)
      break;
    // The recursion's result replaces the enumeration's, so a child that cannot be deleted ends
    // the walk with its error. Going on would fetch the same child at index 0 again without end.
    if (result != ERROR_SUCCESS || (result = deleteTree(key, child)) != ERROR_SUCCESS)
      return result;
  }
  // By now the key has no sub-keys left, which RegDeleteKeyA demands. The handle used for the walk
  // is still open at this point and is closed on return.
  return RegDeleteKeyA(parent, name.c_str());
}

class Registry : public ::testing::Test {
protected:
  // gtest builds a new fixture object for each test, so each test starts with a device home of its
  // own and sees no keys left by another.
  DeviceHome device;
};

// ---- values ----

struct TypedValue {
  // Names the case in failure messages; the save and restore test also uses it as the value's
  // name, so labels must differ, even apart from case.
  const char *label;
  DWORD type;
  std::string narrow; // what a narrow caller writes and reads
  std::string wide;   // what a wide caller writes and reads
};

// The order of the cases matters to the save and restore test, which expects the values to be
// listed again in just this order.
std::vector<TypedValue> typedValues() {
  // A number is stored as its four bytes in memory, so narrow and wide callers expect identical
  // data; only text differs between the widths.
  DWORD number = 0x12345678;
  // Zeros at the start and in the middle, and bytes above 0x7F, show up code that treats binary
  // data as text by cutting it at a zero or converting it.
  const unsigned char binary[] = {0, 1, 2, 0xFF, 0, 0x80};
  // Text sizes are given by hand to take in the zeros. "Grüße" is 7 bytes in UTF-8, as ü and ß
  // take two each, so 8 with its zero; in UTF-16 it is 5 units, so 6 with its zero, or 12 bytes.
  return {
      {"string", REG_SZ, bytesOf("Grüße\0", 8), wideBytes(std::u16string(u"Grüße\0", 6))},
      {"expandable", REG_EXPAND_SZ, bytesOf("%TEMP%\\x\0", 10), wideBytes(std::u16string(u"%TEMP%\\x\0", 10))},
      {"multi", REG_MULTI_SZ, bytesOf("a\0bc\0\0", 6), wideBytes(std::u16string(u"a\0bc\0\0", 6))},
      {"number", REG_DWORD, bytesOf(&number, 4), bytesOf(&number, 4)},
      {"binary", REG_BINARY, bytesOf(binary, sizeof binary), bytesOf(binary, sizeof binary)},
      {"empty binary", REG_BINARY, std::string(), std::string()},
  };
}

// Stores each case once through the narrow and once through the wide call, then reads both values
// through both calls, which covers the four pairings of writer and reader. The same two value
// names serve all the cases, so each pass also replaces a value of another type.
TEST_F(Registry, EveryValueTypeRoundTripsInBothWidthsAndAcross) {
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Test\\Types", key));
  for (const TypedValue &value : typedValues()) {
    SCOPED_TRACE(value.label);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "narrow", 0, value.type,
                                            reinterpret_cast<const BYTE *>(value.narrow.data()), value.narrow.size()));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"wide", 0, value.type,
                                            reinterpret_cast<const BYTE *>(value.wide.data()), value.wide.size()));
    for (const char *name : {"narrow", "wide"}) {
      // Starts at 0 so that a query which leaves the type alone cannot pass with the type of the
      // round before.
      DWORD type = 0;
      EXPECT_EQ(value.narrow, queryA(key, name, &type)) << name;
      EXPECT_EQ(value.type, type);
    }
    for (const char16_t *name : {u"narrow", u"wide"}) {
      DWORD type = 0;
      EXPECT_EQ(value.wide, queryW(key, name, &type));
      EXPECT_EQ(value.type, type);
    }
  }
}

TEST_F(Registry, QueryAnswersSizeFirstAndMoreDataWhenTheBufferIsSmall) {
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Test", key));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>("hello"), 6));
  // Three bytes of room for a value of six ("hello" and its zero): the call must fail and raise
  // the size from 3 to the 6 that are needed.
  DWORD size = 3;
  char small[3];
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(small), &size));
  EXPECT_EQ(6u, size);
  // With no data buffer a query only asks for the size, yet an absent name is still an error and
  // not a size of 0.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size));

  // A string stored without its zero is still handed out terminated when there is room.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 3));
  char buffer[16];
  // Filled with a letter, so that a zero found after "abc" can only have been written by the
  // query.
  memset(buffer, 'x', sizeof buffer);
  size = sizeof buffer;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size));
  // The size stays that of the stored data, 3, although a fourth byte, the added zero, was written
  // to the buffer.
  EXPECT_EQ(3u, size);
  EXPECT_STREQ("abc", buffer);
}

// Writes the value under a null name and reads and deletes it under "", so both spellings must
// lead to the same value. The second delete finds nothing, which shows that the first one removed
// it.
TEST_F(Registry, DefaultValueHasTheEmptyName) {
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Test", key));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("dflt"), 5));
  EXPECT_EQ(bytesOf("dflt", 5), queryA(key, ""));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, ""));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, ""));
}

// ---- names ----

TEST_F(Registry, KeyAndValueNamesMatchWithoutCaseAndKeepTheirCase) {
  {
    // The scope closes this handle before the key is opened again under another spelling.
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\MixedCase\\Ärger", key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TcpPort", 0, REG_SZ, reinterpret_cast<const BYTE *>("1"), 2));
    // Differs from the line before only in case, so it must replace that value's data and not add
    // a second value. The expectations below want data "2" under the first spelling, "TcpPort".
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TCPPORT", 0, REG_SZ, reinterpret_cast<const BYTE *>("2"), 2));
  }
  Key again;
  DWORD disposition = 0;
  // The path differs in case in each part, Ä against ä included, so matching that folds only ASCII
  // letters would make a new key and report another disposition.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\äRGER", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, again.out(), &disposition));
  EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
  EXPECT_EQ(bytesOf("2", 2), queryA(again, "tcpport"));
  EXPECT_EQ(std::vector<std::string>{"TcpPort"}, valueNames(again));

  Key parent;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\MIXEDCASE", 0, KEY_READ, parent.out()));
  // The parent lists the key as it was first written; opening it as "äRGER" did not rename it.
  EXPECT_EQ(std::vector<std::string>{"Ärger"}, subKeyNames(parent));
}

TEST_F(Registry, OpeningAMissingKeyFailsWithoutCreatingIt) {
  Key key;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, key.out()));
  Key software;
  // Opening "Software" this way makes it if need be. Had the failed open above made "Nowhere", it
  // would now be listed below it.
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software", software));
  EXPECT_TRUE(subKeyNames(software).empty());
}

// ---- enumeration ----

TEST_F(Registry, EnumerationOrderIsStable) {
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Order", key));
  // The sub-keys are made out of alphabetical order on purpose, so that a listing in order of
  // creation would differ from the sorted one expected below.
  for (const char *name : {"delta", "Alpha", "charlie", "Bravo"}) {
    Key child;
    ASSERT_EQ(ERROR_SUCCESS, create(key, name, child));
  }
  for (const char *name : {"zeta", "Eta", "alpha"})
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>("v"), 2));
  // Updating a value keeps its place.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "ZETA", 0, REG_DWORD, reinterpret_cast<const BYTE *>("\1\0\0\0"), 4));

  // Keys and values follow different rules: sub-keys come back sorted by name, values in the order
  // they were first set. "zeta" stays first although its update came last and changed its type.
  const std::vector<std::string> keys{"Alpha", "Bravo", "charlie", "delta"};
  const std::vector<std::string> values{"zeta", "Eta", "alpha"};
  EXPECT_EQ(keys, subKeyNames(key));
  EXPECT_EQ(values, valueNames(key));
  EXPECT_EQ(keys, subKeyNames(key)) << "a second walk gives the same order";

  DWORD subKeys = 0, valueCount = 0, longestKey = 0, longestValue = 0, largestData = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr,
                                            &valueCount, &longestValue, &largestData, nullptr, nullptr));
  EXPECT_EQ(4u, subKeys);
  EXPECT_EQ(3u, valueCount);
  // Lengths leave out the terminating zero: the longest key name is "charlie" with 7 letters, the
  // longest value name "alpha" with 5. The largest data is the 4-byte number, as the strings hold
  // 2 bytes.
  EXPECT_EQ(7u, longestKey);
  EXPECT_EQ(5u, longestValue);
  EXPECT_EQ(4u, largestData);

  char name[4];
  DWORD length = sizeof name;
  // Index 2 is "charlie", whose 7 letters do not fit into 4 bytes. That must be told apart from
  // the end of the list, or a walk would stop early.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr));
  length = sizeof name;
  // Four sub-keys have the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 4, name, &length, nullptr, nullptr, nullptr, nullptr));
}

// ---- deletion ----

TEST_F(Registry, AKeyTreeIsDeletedWithEverythingUnderIt) {
  // Each create also makes the missing keys on the way, so three calls build a tree with branches
  // of different depth: A with A1 and A2\Deep, and B.
  for (const char *path : {"Software\\Tree\\A\\A1", "Software\\Tree\\A\\A2\\Deep", "Software\\Tree\\B"}) {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, path, key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2));
  }
  // Stays open through the deletion below, to see what a handle answers once its key is gone.
  Key held;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\A\\A2\\Deep", 0, KEY_READ, held.out()));
  Key software;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software", software));

  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(software, "Tree")) << "a key with sub-keys needs its tree walked";
  ASSERT_EQ(ERROR_SUCCESS, deleteTree(software, "Tree"));

  EXPECT_TRUE(subKeyNames(software).empty());
  // The handle is still a known one, so the answer is that its key was deleted, not that the
  // handle is invalid or the value missing.
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExA(held, "v", nullptr, nullptr, nullptr, nullptr));
  Key recreated;
  // Made under the old path while the old handle is still open. The new key must start empty and
  // not take over the value "v" that was stored at this path before.
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Tree\\A\\A2\\Deep", recreated));
  EXPECT_TRUE(valueNames(recreated).empty()) << "no value survives its key";
}

TEST_F(Registry, HandlesAreCheckedForTheirAccess) {
  Key write;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Access", write));
  Key read;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Access", 0, KEY_READ, read.out()));
  // The handle's own rights decide: the same user may write through the handle "write", but not
  // through this one opened for reading.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(read, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2));
  Key setOnly;
  // The right to set values does not bring the right to read them, so the query through this
  // handle is refused even though the value was just written through it.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Access", 0, KEY_SET_VALUE, setOnly.out()));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(setOnly, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExA(setOnly, "v", nullptr, nullptr, nullptr, nullptr));

  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(uintptr_t(0x7777))));
  // Takes the handle out of its Key first; otherwise the destructor would close it again after the
  // explicit close.
  HKEY closed = read.handle;
  read.handle = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
  // A closed handle gives the same answer as the number above that did not come from an open call.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(closed, "v", nullptr, nullptr, nullptr, nullptr));
}

// ---- hives ----

TEST_F(Registry, HivesLiveUnderTheDeviceHomeAndAreSeparate) {
  // The same path is made in both hives, and the value set in only one. Finding it through the
  // other would mean that they share storage.
  Key machine, user;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Co", machine));
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Co", user));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(machine, "who", 0, REG_SZ, reinterpret_cast<const BYTE *>("m"), 2));
  EXPECT_EQ("<missing>", queryA(user, "who"));

  EXPECT_TRUE(std::filesystem::exists(device.machineDir() / "registry.db"));
  EXPECT_TRUE(std::filesystem::exists(device.userConfigDir() / "registry.db"));
  // Only the permission bits are compared: 0700 gives the owner full use of the folder and group
  // and others none.
  struct stat info {};
  ASSERT_EQ(0, stat(device.userConfigDir().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777) << "the user's settings are private";
}

TEST_F(Registry, ClassesRootShowsTheUsersClassesOverTheMachines) {
  {
    Key machine, user;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Classes\\.htm", machine));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(machine, "", 0, REG_SZ, reinterpret_cast<const BYTE *>("htmfile"), 8));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(machine, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE *>("text/html"), 10));
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Classes\\.htm", user));
    // The user's key sets only the default value and leaves out "Content Type", so the merged view
    // has to draw on both hives for a single key.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(user, "", 0, REG_SZ, reinterpret_cast<const BYTE *>("mine"), 5));
  }
  Key merged;
  // The merged lookup ignores case as well: ".HTM" finds the key stored as ".htm".
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, ".HTM", 0, KEY_READ, merged.out()));
  // The merge goes value by value. Both hives have a default value and the user's wins; "Content
  // Type" exists only in the machine's key and still shows through.
  EXPECT_EQ(bytesOf("mine", 5), queryA(merged, ""));
  EXPECT_EQ(bytesOf("text/html", 10), queryA(merged, "Content Type"));
  // The default value, present in both hives, is listed once.
  EXPECT_EQ((std::vector<std::string>{"", "Content Type"}), valueNames(merged));

  // A new class goes to the machine's classes.
  Key clsid;
  // No part of this path exists in either hive yet, so this shows where a class goes when there is
  // nothing to follow. The machine's own path is opened next to check it.
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", clsid));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(clsid, "", 0, REG_SZ, reinterpret_cast<const BYTE *>("lib.so"), 7));
  Key machineView;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}\\InprocServer32", 0,
                                         KEY_READ, machineView.out()));
  EXPECT_EQ(bytesOf("lib.so", 7), queryA(machineView, ""));
  // The predefined root is enumerated directly, without opening it first. ".htm" has a key in both
  // hives and is listed once.
  EXPECT_EQ((std::vector<std::string>{".htm", "CLSID"}), subKeyNames(HKEY_CLASSES_ROOT));
}

// A program that only reads the user's keys and the classes root (an installer registering
// servers as root) finds nothing of a user without a hive and makes none; the first write does.
TEST_F(Registry, ReadingMakesNoUserHiveWritingDoes) {
  // Written through the classes root, so it lands in the machine's hive and leaves the user's
  // untouched.
  Key machine;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CLASSES_ROOT, "CLSID\\{2}\\InprocServer32", machine));
  Key read;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Co", 0, KEY_READ, read.out()));
  Key classes;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{2}", 0, KEY_READ, classes.out()));
  EXPECT_EQ((std::vector<std::string>{"CLSID"}), subKeyNames(HKEY_CLASSES_ROOT));
  // Checked after the failed open and the merged reads, since both have to look for the user's
  // side and could make its file by doing so.
  EXPECT_FALSE(std::filesystem::exists(device.userConfigDir() / "registry.db"));

  Key user;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Co", user));
  EXPECT_TRUE(std::filesystem::exists(device.userConfigDir() / "registry.db"));
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Co", 0, KEY_READ, read.out()));
}

// The child's verdict as an exit code: 0 when every expectation held, else the failed step.
int readOnlyMachineChecks() {
  // Uses plain comparisons and return codes, because a gtest failure recorded in a forked child
  // does not reach the parent's results.
  Key read;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Co", 0, KEY_READ, read.out()) != ERROR_SUCCESS)
    return 1;
  if (queryA(read, "who") != bytesOf("m", 2))
    return 2;
  Key write;
  // The refusal comes when the key is opened for writing, so a caller learns of it before its
  // first write.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Co", 0, KEY_WRITE, write.out()) != ERROR_ACCESS_DENIED)
    return 3;
  Key created;
  if (create(HKEY_LOCAL_MACHINE, "Software\\Other", created) != ERROR_ACCESS_DENIED)
    return 4;
  // A predefined root needs no open call, so there was no earlier point at which to refuse; the
  // write itself must do it.
  if (RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2) !=
      ERROR_ACCESS_DENIED)
    return 5;
  return 0;
}

// The checks run in a child because giving up root cannot be undone and the changed environment
// must not reach later tests. The child's exit code carries the result back.
TEST_F(Registry, ReadOnlyMachineHiveReadsAndRefusesWrites) {
  {
    Key machine;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Co", machine));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(machine, "who", 0, REG_SZ, reinterpret_cast<const BYTE *>("m"), 2));
  }
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // An ordinary user: as root, become nobody; otherwise take the write rights away.
    if (getuid() == 0) {
      // The files belong to root at this point. The folders are opened for passage and the hive
      // for reading, so that the other user can reach it but not write it.
      chmod(device.str().c_str(), 0755);
      chmod(device.machineDir().c_str(), 0755);
      chmod((device.machineDir() / "registry.db").c_str(), 0644);
      // The group has to change first: once the user id is no longer root's, setgid would be
      // refused. Exit code 90 keeps a failure here apart from the numbered steps.
      if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(90);
    } else {
      // The folder loses its write right along with the file, since SQLite keeps its journal files
      // beside the database.
      chmod(device.machineDir().c_str(), 0555);
      chmod((device.machineDir() / "registry.db").c_str(), 0444);
    }
    int verdict = readOnlyMachineChecks();
    if (verdict == 0) {
      // No machine hive at all, and none can be made: nothing is found, nothing is written.
      chmod(device.str().c_str(), 0555);
      // Points the registry at a folder that does not exist, below one this process may not write
      // to, so no hive can be made there either. A read must then find nothing, and a create must
      // be refused.
      setenv("MARVANE_HOME", (device.path() / "absent").c_str(), 1);
      Key key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Co", 0, KEY_READ, key.out()) != ERROR_FILE_NOT_FOUND)
        verdict = 6;
      else if (create(HKEY_LOCAL_MACHINE, "Software\\Co", key) != ERROR_ACCESS_DENIED)
        verdict = 7;
    }
    // Ends the child without running the destructors and exit handlers it copied from the parent.
    _exit(verdict);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // The rights are given back before the verdict is checked, so a failed expectation in the child
  // does not leave the folders read-only.
  chmod(device.machineDir().c_str(), 0755);
  chmod(device.str().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(Registry, ProcessesWritingTheSameHiveAtOnceLoseNothing) {
  {
    Key shared; // opened before the fork: the children must not reuse this process's connection
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Shared", shared));
  }
  // Three processes with 20 writes each must leave 60 values; fewer would mean that one process
  // overwrote or lost another's commit.
  const int processes = 3, writes = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      // Failures are counted, not asserted, and passed on through the exit code, because gtest's
      // results stay in the process that recorded them.
      int failures = 0;
      for (int i = 0; i < writes; ++i) {
        // Each round opens its keys anew. The first round makes the process's own sub-key and the
        // later ones find it, so opening and creating compete between the processes as well as
        // writing.
        Key key;
        std::string sub = "Software\\Shared\\P" + std::to_string(p);
        failures += create(HKEY_CURRENT_USER, sub.c_str(), key) != ERROR_SUCCESS;
        // The number encodes its writer and round, such as 2005 for process 2 in round 5, so a
        // value stored under a wrong name would be noticed.
        DWORD value = DWORD(p * 1000 + i);
        std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
        Key shared;
        failures += create(HKEY_CURRENT_USER, "Software\\Shared", shared) != ERROR_SUCCESS;
        failures += RegSetValueExA(shared, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4) !=
                    ERROR_SUCCESS;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  // All the children must have ended before the values are counted, or writes still on their way
  // would look lost.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Key shared;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, shared.out()));
  EXPECT_EQ(size_t(processes * writes), valueNames(shared).size());
  EXPECT_EQ((std::vector<std::string>{"P0", "P1", "P2"}), subKeyNames(shared));
  for (int p = 0; p < processes; ++p) {
    // The count above covers all the names; the contents are sampled at every third round, from 0
    // to 18, seven for each process.
    for (int i = 0; i < writes; i += 3) {
      DWORD value = 0;
      DWORD size = sizeof value;
      std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
      ASSERT_EQ(ERROR_SUCCESS,
                RegQueryValueExA(shared, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size));
      EXPECT_EQ(DWORD(p * 1000 + i), value);
    }
  }
}

// ---- commits, processes and the disk ----

// A string value as a caller in a forked child reads it (no test expectations there).
std::string stringValue(HKEY key, const char *name) {
  // Zeroed beforehand, so that the text ends properly however little the query writes. Unlike
  // queryA(), the result stops at the first zero and does not contain it; data longer than the
  // buffer reads as "<missing>".
  char data[256] = {};
  DWORD size = sizeof data;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(data), &size) != ERROR_SUCCESS)
    return "<missing>";
  return std::string(data);
}

// The extra byte stores the terminating zero that c_str() supplies, so "r" is written as 2 bytes.
LONG setText(HKEY key, const char *name, const std::string &text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
}

// How many values of that name a hive file holds, read by a connection of its own; -1 when
// the file cannot be read as a hive.
int valuesNamed(const std::filesystem::path &file, const std::string &name) {
  sqlite3 *db = nullptr;
  // Stays -1 unless a row is read, so a failed open, prepare or step can be told from a hive that
  // holds no such value, which gives 0.
  int count = -1;
  // Without the create flag a missing file is an error; SQLite would otherwise make an empty
  // database and hide the mistake.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE name = ?", -1, &query, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(query) == SQLITE_ROW)
        count = sqlite3_column_int(query, 0);
    }
    // The statement must go before the connection, which SQLite refuses to close while a statement
    // is left. Finalizing a null statement, after a failed prepare, does nothing.
    sqlite3_finalize(query);
  }
  // Also needed after a failed open, since SQLite usually hands out a connection object even then.
  sqlite3_close(db);
  return count;
}

// The same for what the hive's own file holds, without the log of commits beside it: what a
// power loss at this moment would leave.
int valuesNamedInTheFileAlone(const std::filesystem::path &file, const std::string &name) {
  // The copy gets a folder of its own. SQLite looks for the log next to the database under the
  // same name, so here it finds none and sees only what the main file holds.
  const std::filesystem::path copy = file.parent_path() / "alone" / "registry.db";
  // Clears the copy of an earlier call, as copy_file refuses to overwrite, together with files
  // SQLite may have left beside it.
  std::filesystem::remove_all(copy.parent_path());
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(file, copy);
  return valuesNamed(copy, name);
}

// Gives "ok" for a sound database, as SQLite reports it, or else the first problem found. "cannot
// open" also stands for a check that could not be run.
std::string integrityOf(const std::filesystem::path &file) {
  sqlite3 *db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
      verdict = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return verdict;
}

// Lets one test run over both hives. The folder is a pointer to a member function because the
// table is shared while each test has its own device: (device.*hive.folder)() gives the path for
// the current one.
struct HiveCase {
  const char *label;
  HKEY root;
  std::filesystem::path (DeviceHome::*folder)() const;
};
const HiveCase kHives[] = {{"user", HKEY_CURRENT_USER, &DeviceHome::userConfigDir},
                           {"machine", HKEY_LOCAL_MACHINE, &DeviceHome::machineDir}};

// Two processes that both keep running see each other's commits at once, with nothing flushed.
TEST_F(Registry, LiveProcessesSeeEachOthersCommitsAtOnce) {
  // Each hive is tried in turn, the steps kept in order by two pipes: the child writes and
  // signals, the parent reads and writes and signals back, and the child reads. Neither process
  // ends before the other has looked, so closing a hive cannot be what makes a change visible.
  for (const HiveCase &hive : kHives) {
    SCOPED_TRACE(hive.label);
    {
      Key key; // both processes have the hive open
      ASSERT_EQ(ERROR_SUCCESS, create(hive.root, "Software\\Live", key));
    }
    int toChild[2], toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      Key key;
      char turn = 0;
      // The child commits its value before it sends the byte below; the parent may therefore
      // expect to find it as soon as that byte arrives.
      if (create(hive.root, "Software\\Live", key) != ERROR_SUCCESS || setText(key, "child", "from the child") != 0)
        _exit(1);
      // Sends its own turn, then waits for the parent's. The byte's content does not matter, only
      // its arrival.
      if (write(toParent[1], &turn, 1) != 1 || read(toChild[0], &turn, 1) != 1)
        _exit(2);
      // The key was opened before the parent wrote, so this also shows that an already open handle
      // sees a later commit from elsewhere.
      _exit(stringValue(key, "parent") == "from the parent" ? 0 : 3);
    }
    char turn = 0;
    // Blocks until the child has committed; without this wait the read below would race with the
    // child's write.
    ASSERT_EQ(1, read(toParent[0], &turn, 1));
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(hive.root, "Software\\Live", 0, KEY_ALL_ACCESS, key.out()));
    EXPECT_EQ("from the child", stringValue(key, "child"));
    EXPECT_EQ(ERROR_SUCCESS, setText(key, "parent", "from the parent"));
    ASSERT_EQ(1, write(toChild[1], &turn, 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's verdict " << status;
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
      close(fd);
  }
}

// The user's commits reach every reader at once and the disk lazily: RegFlushKey puts them into
// the hive's own file, and so does closing the hive, even while another reader has it open.
TEST_F(Registry, FlushAndACleanCloseWriteTheCommitsIntoTheHiveFile) {
  const std::filesystem::path hive = device.userConfigDir() / "registry.db";
  {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Lazy", key));
    ASSERT_EQ(ERROR_SUCCESS, setText(key, "first", "1"));
    EXPECT_EQ(1, valuesNamed(hive, "first")) << "a reader of the file sees the commit";
    // Less than 1 allows both possible answers: 0 when the file has its tables but not the value,
    // and -1 when the tables themselves are still only in the log.
    EXPECT_LT(valuesNamedInTheFileAlone(hive, "first"), 1) << "the commit did not wait for the disk";
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    EXPECT_EQ(1, valuesNamedInTheFileAlone(hive, "first"));
    // The predefined roots can be flushed without being opened, including the classes root, which
    // has no file of its own but shows two hives.
    for (HKEY predefined : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
      EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(predefined));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(reinterpret_cast<HKEY>(uintptr_t(0x7ff0))));
    // Deliberately not flushed: only the closing of the hive further down can bring this value
    // into the file.
    ASSERT_EQ(ERROR_SUCCESS, setText(key, "second", "2"));
  }

  sqlite3 *reader = nullptr; // another connection reads meanwhile, so the hive is not its file's last user
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(hive.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr));
  // BEGIN alone takes no lock in SQLite; the SELECT after it starts the read. The transaction then
  // stays open until the COMMIT at the end, across the closing of the hive.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM keys", nullptr, nullptr, nullptr));
  {
    DeviceHome next; // the process moves to another device: the first one's hive is closed
    Key other;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Next", other));
  }
  // Read while the other connection still holds its transaction, so the value came into the file
  // without the help SQLite gives when the last connection closes.
  EXPECT_EQ(1, valuesNamedInTheFileAlone(hive, "second"));
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
}

// A process killed in the middle of its writes leaves the hive whole: it checks out, every key
// the process finished is there with its values, and the hive takes writes again.
TEST_F(Registry, AProcessKilledWhileWritingLeavesTheHiveWhole) {
  for (const HiveCase &hive : kHives) {
    SCOPED_TRACE(hive.label);
    {
      Key base;
      ASSERT_EQ(ERROR_SUCCESS, create(hive.root, "Software\\Killed", base));
    }
    // The child reports each finished key through this pipe, so the parent knows what must have
    // survived wherever the kill strikes.
    int finishedPipe[2];
    ASSERT_EQ(0, pipe(finishedPipe));
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(finishedPipe[0]);
      // Has no end of its own: the child writes until it is killed, or leaves with 1 when a step
      // fails.
      for (uint32_t i = 0;; ++i) {
        Key key;
        const std::string path = "Software\\Killed\\K" + std::to_string(i);
        // The order carries the proof: the number goes into the pipe only after the key and both
        // its values are written, so a reported key is a complete one.
        if (create(hive.root, path.c_str(), key) != ERROR_SUCCESS ||
            RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&i), 4) != ERROR_SUCCESS ||
            setText(key, "text", "value " + std::to_string(i)) != ERROR_SUCCESS ||
            write(finishedPipe[1], &i, sizeof i) != sizeof i)
          _exit(1);
      }
    }
    // The parent's copy of the write end must go, or reading would not see the end of the pipe
    // after the child's death and the second loop below would wait for ever.
    close(finishedPipe[1]);
    uint32_t last = 0;
    uint32_t finished = 0;
    // Waits for 40 finished keys so that the kill lands amid steady writing. If the child fails
    // early, the read ends the loop and the check for 40 below reports it.
    while (finished < 40 && read(finishedPipe[0], &last, sizeof last) == sizeof last)
      ++finished;
    kill(child, SIGKILL);
    ASSERT_EQ(child, waitpid(child, nullptr, 0));
    // The child may have finished more keys between the last read and the signal. Their reports
    // are still in the pipe and have to be counted too.
    while (read(finishedPipe[0], &last, sizeof last) == sizeof last)
      ++finished; // what it finished before the signal took it
    close(finishedPipe[0]);
    ASSERT_GE(finished, 40u);

    EXPECT_EQ("ok", integrityOf((device.*hive.folder)() / "registry.db"));
    Key base;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(hive.root, "Software\\Killed", 0, KEY_ALL_ACCESS, base.out()));
    const size_t keys = subKeyNames(base).size();
    // The child may have died after making a key but before reporting it. With 43 finished, K0 to
    // K42 must exist and K43 may; as that one can lack its values, the loop below stops at the
    // finished ones.
    EXPECT_TRUE(keys == finished || keys == finished + 1) << keys << " keys, " << finished << " finished";
    for (uint32_t i = 0; i < finished; ++i) {
      Key key;
      const std::string name = "K" + std::to_string(i);
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(base, name.c_str(), 0, KEY_READ, key.out())) << name;
      // Starts with a value that is not among the indexes checked, so a query that fails to fill
      // it cannot pass by chance, as 0 would for K0.
      DWORD number = ~0u, size = sizeof number;
      EXPECT_EQ(ERROR_SUCCESS,
                RegQueryValueExA(key, "number", nullptr, nullptr, reinterpret_cast<BYTE *>(&number), &size));
      EXPECT_EQ(i, number);
      EXPECT_EQ("value " + std::to_string(i), stringValue(key, "text"));
    }
    EXPECT_EQ(ERROR_SUCCESS, setText(base, "after", "written"));
    EXPECT_EQ("written", stringValue(base, "after"));
  }
}

// A machine hive whose file was cut (a copy broken off, a disk that lost its end: in half, inside
// its last page, its last page gone, all but its first page), whose pages were overwritten (one in
// the middle, its last one), or that is no database at all, answers ERROR_BADDB to every read and
// write, from opening a key to deleting one: never "not found" or an empty store, and not a
// refusal of rights (a hive of the right form this user may not write answers ERROR_ACCESS_DENIED,
// ReadOnlyMachineHive... above). The damaged file is left as it was.
TEST_F(Registry, ADamagedMachineHiveFileAnswersThatItIsCorrupt) {
  const std::filesystem::path hive = device.machineDir() / "registry.db";
  {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Damaged", key));
    // Fifty values of 200 letters make the file grow to several pages, which the damage in the
    // middle and at the end needs.
    for (int i = 0; i < 50; ++i)
      ASSERT_EQ(ERROR_SUCCESS, setText(key, ("value " + std::to_string(i)).c_str(), std::string(200, 'v')));
    // Set on the root itself, so the child can later try to read and delete a value without first
    // opening a key, which would already fail.
    ASSERT_EQ(ERROR_SUCCESS, setText(HKEY_LOCAL_MACHINE, "root value", "r"));
  }
  const std::filesystem::path whole = device.path() / "whole.db";
  std::filesystem::copy_file(hive, whole);
  const auto size = std::filesystem::file_size(hive);
  unsigned char header[18] = {};
  std::ifstream(hive, std::ios::binary).read(reinterpret_cast<char *>(header), sizeof header);
  // SQLite keeps the page size in bytes 16 and 17 of the file header, high byte first: 0x10 and
  // 0x00 give 4096.
  const std::uintmax_t page = header[16] << 8 | header[17];
  ASSERT_GE(page, 512u);
  ASSERT_EQ(0u, size % page);
  ASSERT_GE(size / page, 4u) << "pages enough to damage one in the middle";
  // Replaces one whole page from the given offset on. Opening for both reading and writing keeps
  // the rest of the file, where writing alone would empty it.
  const auto overwrite = [&](std::uintmax_t at) {
    std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(at));
    const std::string garbage(page, '\xa5');
    file.write(garbage.data(), std::streamsize(garbage.size()));
  };
  struct Case {
    const char *what;
    // Run later, in the loop, and uses the size and page measured on the whole file. For the
    // middle page the division comes first to land on a page's start: 9 pages of 4096 give 9 / 2 *
    // 4096 = 16384.
    std::function<void()> damage;
  } const cases[] = {
      {"cut in half", [&] { std::filesystem::resize_file(hive, size / 2); }},
      {"cut inside its last page", [&] { std::filesystem::resize_file(hive, size - 100); }},
      {"cut a few bytes into its last page", [&] { std::filesystem::resize_file(hive, size - page + 16); }},
      {"its last page cut away", [&] { std::filesystem::resize_file(hive, size - page); }},
      {"all but its first page cut away", [&] { std::filesystem::resize_file(hive, page); }},
      {"a page in the middle overwritten", [&] { overwrite(size / page / 2 * page); }},
      {"its last page overwritten", [&] { overwrite(size - page); }},
      {"no database", [&] { std::ofstream(hive, std::ios::trunc) << "not a database, only text"; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the sound copy, so that the damage does not add up from one case to
    // the next.
    std::filesystem::copy_file(whole, hive, std::filesystem::copy_options::overwrite_existing);
    c.damage();
    // Keeps the bytes as they are right after the damage, for the comparison once the child has
    // tried its reads and writes.
    std::ifstream damagedFile(hive, std::ios::binary);
    const std::string damaged((std::istreambuf_iterator<char>(damagedFile)), std::istreambuf_iterator<char>());
    // A process of its own, which opens the hive afresh: each call's answer, in turn.
    int answers[2];
    ASSERT_EQ(0, pipe(answers));
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(answers[0]);
      char name[64];
      DWORD length = sizeof name, size = 0;
      Key key, made;
      // The entries of a braced list are evaluated from first to last, so the calls run in the
      // order written. The last one repeats an earlier read, to show that the refused writes in
      // between did not change the answer.
      const LONG results[] = {
          RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Damaged", 0, KEY_READ, key.out()),
          RegQueryValueExA(HKEY_LOCAL_MACHINE, "root value", nullptr, nullptr, nullptr, &size),
          RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
          RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
          RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Damaged\\More", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          made.out(), nullptr),
          setText(HKEY_LOCAL_MACHINE, "written", "w"),
          RegDeleteValueA(HKEY_LOCAL_MACHINE, "root value"),
          RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Damaged"),
          RegQueryValueExA(HKEY_LOCAL_MACHINE, "root value", nullptr, nullptr, nullptr, &size),
      };
      // The child only passes the raw codes on; judging them is left to the parent, whose gtest
      // results count.
      _exit(write(answers[1], results, sizeof results) == sizeof results ? 0 : 1);
    }
    close(answers[1]);
    // Its length and order must match the child's list of calls and the names in "calls" below: a
    // new call has to be added in all three places.
    LONG results[9] = {};
    // The local name hides the system call from here on, hence the :: in front of it.
    const bool read = ::read(answers[0], results, sizeof results) == sizeof results;
    close(answers[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const char *calls[] = {"open a key to read", "read a value",   "list the keys", "query the key",
                           "make a key",         "write a value",  "delete a value", "delete a key",
                           "read the value again"};
    for (size_t i = 0; i < std::size(results); ++i)
      EXPECT_EQ(ERROR_BADDB, results[i]) << calls[i] << " (" << ERROR_ACCESS_DENIED
                                         << ": refused as if for want of rights)";
    std::ifstream afterFile(hive, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(afterFile)), std::istreambuf_iterator<char>());
    // Compared as a plain truth value, so a difference prints the message and not two whole binary
    // files.
    EXPECT_TRUE(after == damaged) << "the damaged file is left as it was";
  }
}

// A batch of writes to the machine's hive (a server's registration) reaches other readers
// whole, at its commit.
TEST_F(Registry, ABatchOfWritesReachesOtherReadersWholeAtItsCommit) {
  // Looked at through valuesNamed(), whose own connection plays the part of another reader.
  const std::filesystem::path hive = device.machineDir() / "registry.db";
  {
    Key base;
    ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Turn", base));
  }
  // Declared ahead of the batch and the key, so it is destroyed last: the key is closed first,
  // then the batch ends, then the turn.
  win32::RegistryTreeTurn turn;
  win32::RegistryBatch batch;
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Turn\\Server", key));
  ASSERT_EQ(ERROR_SUCCESS, setText(key, "first", "1"));
  ASSERT_EQ(ERROR_SUCCESS, setText(key, "second", "2"));
  EXPECT_EQ("1", stringValue(key, "first")) << "the batch reads its own writes";
  // The expected 0, and not -1, shows that the hive could be read during the batch and simply did
  // not have the value yet.
  EXPECT_EQ(0, valuesNamed(hive, "first")) << "another reader sees nothing of the batch yet";
  EXPECT_EQ(ERROR_SUCCESS, batch.commit());
  // Both values are looked for after the single commit, as neither may arrive without the other.
  EXPECT_EQ(1, valuesNamed(hive, "first"));
  EXPECT_EQ(1, valuesNamed(hive, "second"));
  EXPECT_EQ(ERROR_SUCCESS, batch.commit()) << "a batch commits once";
}

// Reads keep their lookups prepared between calls: what another process changes in between
// (a value, a key deleted and made again under a new id) is what the next read finds.
TEST_F(Registry, ReadsAfterAnotherProcessChangedTheHiveFindTheChange) {
  // Makes the change in a short-lived process and returns true only when that process ended well.
  // A failed fork, a signal or a non-zero exit code all give false.
  auto changeInChild = [](const char *value, bool remakeKey) {
    pid_t child = fork();
    if (child == 0) {
      // The key is deleted by name and made again just below. It has no sub-keys, so a single
      // RegDeleteKeyA is enough.
      if (remakeKey && RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Seen") != ERROR_SUCCESS)
        _exit(1);
      Key key;
      if (create(HKEY_CURRENT_USER, "Software\\Seen", key) != ERROR_SUCCESS ||
          RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(value), DWORD(strlen(value) + 1)) !=
              ERROR_SUCCESS)
        _exit(1);
      _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Opens the key anew each time, so both the lookup of the path and that of the value are
  // repeated. A missing key gets an answer of its own, apart from queryA()'s "<missing>".
  auto read = [] {
    Key key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Seen", 0, KEY_READ, key.out()) != ERROR_SUCCESS)
      return std::string("(no key)");
    return queryA(key, "Name");
  };
  ASSERT_TRUE(changeInChild("first", false));
  // queryA() returns the stored zero as part of the string; comparing as C strings stops at it.
  EXPECT_STREQ("first", read().c_str());
  // Reads once more with nothing changed, so that the lookups have been used repeatedly before the
  // next process alters the data.
  EXPECT_STREQ("first", read().c_str());
  ASSERT_TRUE(changeInChild("second", false));
  EXPECT_STREQ("second", read().c_str());
  // This time the key itself is replaced. A lookup that remembered the old key would find nothing
  // or the old value "second".
  ASSERT_TRUE(changeInChild("third", true));
  EXPECT_STREQ("third", read().c_str());
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
  const int threads = 4, writes = 10;
  std::vector<std::thread> workers;
  // All the threads add to it, and the main thread checks it once they are joined, so the workers
  // themselves need no expectations.
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // still running.
    workers.emplace_back([t, &failures] {
      for (int i = 0; i < writes; ++i) {
        Key key; // every write opens its own handle, as the callers do
        failures += create(HKEY_CURRENT_USER, "Software\\Threads", key) != ERROR_SUCCESS;
        // Thread and round make each name unique, so 4 threads with 10 writes must leave exactly
        // 40 values.
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        failures += RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>("v"), 2) !=
                    ERROR_SUCCESS;
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  EXPECT_EQ(0, failures.load());
  Key key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, key.out()));
  EXPECT_EQ(size_t(threads * writes), valueNames(key).size());
}

// ---- save and restore ----

TEST_F(Registry, SavedKeyRestoresOverChangesWithItsWholeTree) {
  // The same handle is used for saving, changing, restoring and checking, so it has to stay usable
  // while the tree beneath it is replaced.
  Key root;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_LOCAL_MACHINE, "Software\\Saved", root));
  for (const TypedValue &value : typedValues())
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(root, value.label, 0, value.type,
                                            reinterpret_cast<const BYTE *>(value.narrow.data()), value.narrow.size()));
  {
    Key child;
    // Blanks and percent signs in the names put the dump's escaping to the test, and the
    // grandchild shows that saving goes deeper than one level.
    ASSERT_EQ(ERROR_SUCCESS, create(root, "Child with blanks\\%Grand%", child));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(child, "", 0, REG_SZ, reinterpret_cast<const BYTE *>("deep"), 5));
  }
  std::string file = (device.path() / "saved.dump").string();
  ASSERT_EQ(ERROR_SUCCESS, RegSaveKeyA(root, file.c_str(), nullptr));
  // The dump from the line before is already there; a second save to the same path must refuse and
  // not overwrite it.
  EXPECT_EQ(ERROR_ALREADY_EXISTS, RegSaveKeyA(root, file.c_str(), nullptr));

  // Three kinds of change follow: a value altered, a value added and a sub-key added. Restoring
  // has to undo them all, which takes a replacement of the tree and not a merge into it.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(root, "string", 0, REG_SZ, reinterpret_cast<const BYTE *>("changed"), 8));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(root, "added", 0, REG_SZ, reinterpret_cast<const BYTE *>("new"), 4));
  {
    Key extra;
    ASSERT_EQ(ERROR_SUCCESS, create(root, "Extra", extra));
  }
  ASSERT_EQ(ERROR_SUCCESS, RegRestoreKeyA(root, file.c_str(), REG_FORCE_RESTORE));

  std::vector<std::string> labels;
  for (const TypedValue &value : typedValues()) {
    labels.push_back(value.label);
    DWORD type = 0;
    EXPECT_EQ(value.narrow, queryA(root, value.label, &type)) << value.label;
    EXPECT_EQ(value.type, type);
  }
  // Covers two things at once: "added" is gone, and the restored values are listed in the order
  // they had before the save.
  EXPECT_EQ(labels, valueNames(root));
  EXPECT_EQ(std::vector<std::string>{"Child with blanks"}, subKeyNames(root));
  Key grand;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, "Child with blanks\\%grand%", 0, KEY_READ, grand.out()));
  EXPECT_EQ(bytesOf("deep", 5), queryA(grand, ""));
}

TEST_F(Registry, RestoreOfABadFileChangesNothing) {
  // The key holds one known value, which must outlive each failed restore below.
  Key root;
  ASSERT_EQ(ERROR_SUCCESS, create(HKEY_CURRENT_USER, "Software\\Kept", root));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(root, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2));
  struct Case {
    const char *label;
    std::string text;
  } cases[] = {
      {"not a dump", "hello\n"},
      {"value before any key", "MARVANE-REGISTRY-DUMP 1\nV :a 1 6100\n"},
      {"odd hex", "MARVANE-REGISTRY-DUMP 1\nK :\nV :a 1 610\n"},
      {"bad escape", "MARVANE-REGISTRY-DUMP 1\nK :a%2\n"},
      {"bad type", "MARVANE-REGISTRY-DUMP 1\nK :\nV :a x 00\n"},
      {"empty file", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = (device.path() / "bad.dump").string();
    // The same file is rewritten for each case. The unnamed stream is closed at the end of this
    // statement, so the text is in the file before the restore reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegRestoreKeyA(root, file.c_str(), 0));
    // Some of the dumps start with a valid header and key line and go wrong only later, so this
    // would fail if lines were applied as they are read.
    EXPECT_EQ(bytesOf("x", 2), queryA(root, "v"));
  }
  // A file that is not there gets an answer of its own, apart from one with bad contents.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegRestoreKeyA(root, (device.path() / "none").c_str(), 0));
}

// ---- environment expansion ----

TEST_F(Registry, ExpandEnvironmentStringsReplacesKnownNames) {
  device.set("MARVANE_TEST_VAR", "value");
  // With TEMP unset, "%TEMP%" is still expected to expand, to the folder that TMPDIR names.
  device.set("TMPDIR", "/tmp/x");
  device.unset("TEMP");
  // In "100% and %MARVANE_TEST_VAR%" the text between the first two percent signs, " and ", names
  // no variable. The first sign must stay as it is, and the second must still be able to open a
  // name.
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"%MARVANE_TEST_VAR%\\b", "value\\b"},
      {"a%marvane_test_var%b", "avalueb"},
      {"%TEMP%", "/tmp/x"},
      {"%NO_SUCH_NAME_123%", "%NO_SUCH_NAME_123%"},
      {"100% and %MARVANE_TEST_VAR%", "100% and value"},
      {"%%", "%%"},
      {"trailing %", "trailing %"},
  };
  for (const Case &c : cases) {
    char buffer[64];
    DWORD needed = ExpandEnvironmentStringsA(c.in, buffer, sizeof buffer);
    EXPECT_STREQ(c.out, buffer) << c.in;
    // The result counts the terminating zero: "value\b" has 7 characters, so 8 is returned.
    EXPECT_EQ(strlen(c.out) + 1, needed);
  }
  char16_t wide[32];
  // The wide call takes and returns characters, not bytes: five letters and the zero make 6.
  EXPECT_EQ(6u, ExpandEnvironmentStringsW(u"%MARVANE_TEST_VAR%", wide, 32));
  EXPECT_EQ(std::u16string(u"value"), std::u16string(wide));
  char tiny[3];
  // Three bytes cannot hold "value", but the full need of 6 is returned all the same, so a caller
  // can provide a larger buffer and call again.
  EXPECT_EQ(6u, ExpandEnvironmentStringsA("%MARVANE_TEST_VAR%", tiny, sizeof tiny));
}

} // namespace
