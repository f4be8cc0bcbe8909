// The COM run time without servers: class-id text, BSTRs, registry scripts, ProgIDs.
#include "com_register.h"
#include "objbase.h"

#include "DeviceHome.h"

#include <gtest/gtest.h>

namespace {

// Tests the parts of the COM run time that work on text, strings and the registry, with no server
// library loaded. Registry scripts are run through the com functions, but their effect is read
// back with plain registry calls, so the script code is not checked against itself. This one class
// id serves throughout: as text to format and parse, as the class a script registers, and as the
// class asked for before COM is initialised. Only the last test calls CoInitializeEx; conversions,
// scripts and ProgID lookups work without it.
const CLSID kMembership = {0x0704EE79, 0xE2C2, 0x43E8, {0xA6, 0x6D, 0x75, 0x64, 0x08, 0x11, 0x4D, 0x11}};

// Any failure to open the key counts as absent. The key is opened for reading only, so the check
// cannot create what it looks for.
bool classesRootHas(const std::string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0)
    return false;
  RegCloseKey(key);
  return true;
}

// An empty name reads the key's default value. The two marker texts show in a failed comparison
// whether the key or the value was missing.
std::string classesRootValue(const std::string &path, const char *name = "") {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0)
    return "<no key>";
  char value[512] = {};
  // In and out parameter: it carries the buffer's size into the query. A value that does not fit
  // makes the query fail and shows up as "<no value>".
  DWORD size = sizeof value;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  return rc == 0 ? std::string(value) : "<no value>";
}

TEST(ComGuidText, RoundTripsTheRegistryForm) {
  std::string text = com::guidToString(kMembership);
  // The first two of the eight trailing bytes, A6 and 6D, form the fourth group and the other six
  // form the last.
  EXPECT_EQ("{0704EE79-E2C2-43E8-A66D-756408114D11}", text);

  GUID parsed{};
  // Lower-case digits have to parse to the same id, although the text is written in upper case.
  ASSERT_TRUE(com::guidFromString("{0704ee79-e2c2-43e8-a66d-756408114d11}", parsed));
  EXPECT_TRUE(parsed == kMembership);

  // 32 digits, 4 dashes and 2 braces make 38 characters, and the terminator makes 39. The returned
  // count includes the terminator.
  OLECHAR wide[39];
  EXPECT_EQ(39, StringFromGUID2(kMembership, wide, 39));
  CLSID back{};
  EXPECT_EQ(S_OK, CLSIDFromString(wide, &back));
  EXPECT_TRUE(back == kMembership);
  EXPECT_EQ(0, StringFromGUID2(kMembership, wide, 38)) << "a buffer one short is refused";

  LPOLESTR allocated = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(kMembership, &allocated));
  // Also shows that the refused call above left the buffer alone, since it still holds the text
  // written by the earlier one.
  EXPECT_EQ(std::u16string(wide), std::u16string(allocated));
  CoTaskMemFree(allocated);
}

TEST(ComGuidText, MalformedTextIsRefused) {
  const char *cases[] = {
      "0704EE79-E2C2-43E8-A66D-756408114D11",     // no braces
      "{0704EE79-E2C2-43E8-A66D-756408114D1}",    // one digit short
      "{0704EE79-E2C2-43E8-A66D-756408114D111}",  // one digit long
      "{0704EE79-E2C2-43E8-A66D-75640811XD11}",   // not hex
      "{0704EE79E-2C2-43E8-A66D-756408114D11}",   // dash misplaced
      "{0704EE79-E2C2-43E8-A66D+756408114D11}",   // wrong separator
      "",
  };
  for (const char *text : cases) {
    // Starts from a valid id, so a parser that stored some fields before finding the error would
    // be caught.
    GUID guid = kMembership;
    EXPECT_FALSE(com::guidFromString(text, guid)) << text;
    EXPECT_TRUE(guid == kMembership) << "a refused text leaves the GUID alone: " << text;
    IID iid{};
    std::u16string wide = com::widen(text);
    if (!wide.empty()) {
      EXPECT_EQ(E_INVALIDARG, IIDFromString(wide.c_str(), &iid)) << text;
    }
  }
  CLSID clsid{};
  // The same kind of bad text gives E_INVALIDARG from IIDFromString but CO_E_CLASSSTRING here.
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"{0704EE79-E2C2-43E8-A66D-75640811XD11}", &clsid));
}

TEST(ComBstr, KeepsItsLengthIncludingEmbeddedZeros) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  // The length is passed explicitly; counting up to a terminator would stop after the first
  // character.
  BSTR value = SysAllocStringLen(text, 3);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(3u, SysStringLen(value));
  // The byte length counts two bytes per character and leaves out the terminator: 3 * 2 = 6.
  EXPECT_EQ(6u, SysStringByteLen(value));
  EXPECT_EQ(u'b', value[2]);
  EXPECT_EQ(0, value[3]) << "terminated after the counted characters";

  // The string may move when it grows, so the call takes the variable's address and replaces the
  // pointer. Copies of the old pointer are invalid afterwards.
  ASSERT_TRUE(SysReAllocString(&value, u"longer text"));
  EXPECT_EQ(11u, SysStringLen(value));
  EXPECT_EQ(std::u16string(u"longer text"), std::u16string(value));
  SysFreeString(value);

  // A null BSTR counts as an empty string: its length is 0 and it may be freed.
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  SysFreeString(nullptr);

  // Without a source text this reserves room for four characters to be filled in later, and the
  // length already reads 4.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(nullptr, blank);
  EXPECT_EQ(4u, SysStringLen(blank));
  EXPECT_EQ(0, blank[0]);
  SysFreeString(blank);
}

// Several scripts begin with a correct line and go wrong later. That line must not take effect
// either, so a script has to be checked completely before its first key is written.
TEST(ComRegistryScript, AMalformedScriptChangesNothing) {
  testsupport::DeviceHome home;
  const char *scripts[] = {
      "key \"ScriptTest\" = \"x\"\nbogus \"ScriptTest\\B\"\n",           // unknown verb after a good line
      "key \"ScriptTest\" = \"x\"\nkey \"ScriptTest\\unterminated\n",      // text not closed
      "key \"ScriptTest\\\\Twice\" = \"x\"\n",                             // empty key name
      "key \"\\ScriptTest\" = \"x\"\n",                                    // leading separator
      "value \"ScriptTest\" = \"x\"\n",                                    // value without a name
      "key \"ScriptTest\" = \"x\" trailing\n",                             // text after the value
      "key \"ScriptTest\" \"x\"\n",                                        // no '='
  };
  for (const char *script : scripts) {
    EXPECT_EQ(E_INVALIDARG, com::runRegistryScript(script, "/lib/x.so", true)) << script;
    // All scripts use the same top key and share one home, so the check after each one also proves
    // that nothing was left by those before it.
    EXPECT_FALSE(classesRootHas("ScriptTest")) << script;
  }
}

TEST(ComRegistryScript, RegistersAndUnregistersAnInprocServer) {
  testsupport::DeviceHome home;
  const GUID libid = {0x5DA66DF1, 0xB2DC, 0x4EF4, {0xB8, 0xD3, 0x08, 0x69, 0x4D, 0xD9, 0xD5, 0xC1}};
  std::string script = com::inprocServerScript("LUM_MMS", "LUM_MMS_CService", kMembership, libid, "LUM_MMS_CService Class");
  // The class id in its registry form, as guidToString writes it.
  const std::string classKey = "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}";

  // A stale key below the class is replaced; another class's key under CLSID stays.
  ASSERT_EQ(S_OK, com::runRegistryScript("key \"" + classKey + "\\Stale\" = \"old\"\n"
                                         "key \"CLSID\\{11111111-2222-3333-4444-555555555555}\" = \"other\"\n",
                                         "", true));
  // The library path is not part of the generated script; it is passed in here and ends up as the
  // InprocServer32 value checked below.
  ASSERT_EQ(S_OK, com::runRegistryScript(script, "/opt/marvane/LUM_MMS.so", true));

  // Registering a class replaces its whole key, so entries left by an earlier registration do not
  // survive.
  EXPECT_FALSE(classesRootHas(classKey + "\\Stale"));
  // An empty name stands for the key's default value; ThreadingModel is the one named value in the
  // table.
  struct Expected {
    std::string key;
    const char *name;
    std::string value;
  } expected[] = {
      {"LUM_MMS.LUM_MMS_CService.1", "", "LUM_MMS_CService Class"},
      {"LUM_MMS.LUM_MMS_CService.1\\CLSID", "", "{0704EE79-E2C2-43E8-A66D-756408114D11}"},
      {"LUM_MMS.LUM_MMS_CService", "", "LUM_MMS_CService Class"},
      {"LUM_MMS.LUM_MMS_CService\\CLSID", "", "{0704EE79-E2C2-43E8-A66D-756408114D11}"},
      {"LUM_MMS.LUM_MMS_CService\\CurVer", "", "LUM_MMS.LUM_MMS_CService.1"},
      {classKey, "", "LUM_MMS_CService Class"},
      {classKey + "\\ProgID", "", "LUM_MMS.LUM_MMS_CService.1"},
      {classKey + "\\VersionIndependentProgID", "", "LUM_MMS.LUM_MMS_CService"},
      {classKey + "\\InprocServer32", "", "/opt/marvane/LUM_MMS.so"},
      {classKey + "\\InprocServer32", "ThreadingModel", "Free"},
      {classKey + "\\TypeLib", "", "{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}"},
  };
  for (const Expected &entry : expected)
    EXPECT_EQ(entry.value, classesRootValue(entry.key, entry.name)) << entry.key << " " << entry.name;

  CLSID found{};
  EXPECT_EQ(S_OK, CLSIDFromProgID(u"LUM_MMS.LUM_MMS_CService", &found));
  EXPECT_TRUE(found == kMembership);

  // The same script run with false removes what it added. Its class key goes with everything below
  // it, but the CLSID key above is shared and stays.
  ASSERT_EQ(S_OK, com::runRegistryScript(script, "/opt/marvane/LUM_MMS.so", false));
  EXPECT_FALSE(classesRootHas(classKey));
  EXPECT_FALSE(classesRootHas("LUM_MMS.LUM_MMS_CService"));
  EXPECT_FALSE(classesRootHas("LUM_MMS.LUM_MMS_CService.1"));
  EXPECT_TRUE(classesRootHas("CLSID\\{11111111-2222-3333-4444-555555555555}")) << "other classes stay";
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"LUM_MMS.LUM_MMS_CService", &found));
}

// The script owns Shared and Shared\Mine, and another script then adds Shared\Theirs.
// Unregistering removes Mine, but Shared still has a subkey and has to stay, or Theirs would be
// lost with it.
TEST(ComRegistryScript, UnregisteringKeepsKeysOthersStillUse) {
  testsupport::DeviceHome home;
  std::string script = "key \"Shared\" = \"ours\"\nkey \"Shared\\Mine\" = \"x\"\n";
  ASSERT_EQ(S_OK, com::runRegistryScript(script, "", true));
  ASSERT_EQ(S_OK, com::runRegistryScript("key \"Shared\\Theirs\"\n", "", true));
  ASSERT_EQ(S_OK, com::runRegistryScript(script, "", false));
  EXPECT_FALSE(classesRootHas("Shared\\Mine"));
  EXPECT_TRUE(classesRootHas("Shared\\Theirs"));
}

TEST(ComProgId, ProgIdsNamingNoClassAreRefused) {
  testsupport::DeviceHome home;
  ASSERT_EQ(S_OK, com::runRegistryScript("key \"Broken.Class\\CLSID\" = \"not a guid\"\n"
                                         "key \"Loop.Class\\CurVer\" = \"Missing.Class.1\"\n",
                                         "", true));
  CLSID clsid{};
  // In turn: a CLSID entry that is no class id, a CurVer naming a ProgID that is not registered, a
  // name with no key, an empty name, and a key path in place of a ProgID. All give the same code.
  const char16_t *cases[] = {u"Broken.Class", u"Loop.Class", u"Unknown.Class", u"", u"CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}"};
  for (const char16_t *progId : cases)
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(progId, &clsid)) << com::narrow(progId);
}

// Relies on COM not being initialised on entry, so any test in the same process that initialises
// it has to uninitialise it as often.
TEST(ComRuntime, CreationNeedsCoInitialize) {
  IUnknown *unknown = reinterpret_cast<IUnknown *>(0x1);
  EXPECT_EQ(CO_E_NOTINITIALIZED,
            CoCreateInstance(kMembership, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&unknown)));
  // The pointer started as a non-null marker, so the early refusal has to clear it as well.
  EXPECT_EQ(nullptr, unknown);
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // S_FALSE means already initialised, but the call still counts, so two CoUninitialize calls are
  // needed to balance the pair.
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
  CoUninitialize();
}

} // namespace
