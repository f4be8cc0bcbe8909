// The INI override: parsing, lookup, errors and copying into the registry.
#include "DeviceHome.h"
#include "NEB_CIniManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using testsupport::DeviceHome;

std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// The manager is one process-wide object, so what a test loads would be visible to the next one.
// The fixture shuts it down after each test and goes through load and query for most checks.
class IniManager : public ::testing::Test {
protected:
  // Runs before the device member is destroyed, so the manager is gone while the test's folder
  // still exists.
  ~IniManager() override { NEB_CIniManager::getInstance()->shutdown(); }

  // Writes the text as the file and loads it; returns initialize's result.
  int load(const std::string &text) {
    std::string path = (device.path() / "marvane.ini").string();
    // Binary mode keeps the line endings exactly as the test wrote them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return NEB_CIniManager::getInstance()->initialize(LUM_CString(path.c_str()));
  }

  // "<missing>", or the value followed by " (forced)" for a forced entry.
  std::string query(const TCHAR *section, const TCHAR *name) {
    // Both outputs start with values no entry uses, so a miss that alters either of them is
    // reported as a text of its own instead of passing as a plain miss.
    LUM_CString value(_T("untouched"));
    int forced = -1;
    if (!NEB_CIniManager::getInstance()->queryPreference(section, name, value, forced))
      return utf8(value) == "untouched" && forced == -1 ? "<missing>" : "<changed on a miss>";
    return utf8(value) + (forced ? " (forced)" : "");
  }

  DeviceHome device;
};

// The second TCPPort follows [/ Security], so it belongs to [VREN] again and meets the 7600
// already there. [VREN] is opened twice and [vren] once, which tells exact matching of section
// names while parsing from the caseless lookup afterwards. [Open] is left without an end on
// purpose.
const char kSample[] = "; override for the test network\r\n"
                       "[VREN]\r\n"
                       "TCPPort = 7600\r\n"
                       "UDPPort := 7600\r\n"
                       "a:=b=c\r\n"
                       "a=b:=c\r\n"
                       "flag\r\n"
                       "note = x ; not a comment\r\n"
                       "  ; a comment after blanks\r\n"
                       "\t[ Security ]\r\n"
                       "Level=2\r\n"
                       "[/ Security]\r\n"
                       "TCPPort = 9999\r\n"
                       "[/VREN]\r\n"
                       "[vren]\r\n"
                       "Other=1\r\n"
                       "[/vren]\r\n"
                       "[VREN]\r\n"
                       "Added=yes\r\n"
                       "[/VREN]\r\n"
                       "[Empty]\r\n"
                       "[/Empty]\r\n"
                       "[Open]\r\n"
                       "left=open\r\n";

TEST_F(IniManager, EntriesAreParsedAndFoundWithoutCase) {
  ASSERT_EQ(0, load(kSample));
  EXPECT_TRUE(NEB_CIniManager::getInstance()->isInitialized());
  struct Case {
    const TCHAR *section;
    const TCHAR *name;
    const char *expected;
  } cases[] = {
      {_T("VREN"), _T("TCPPort"), "7600"},                // the first of two entries stays
      {_T("vren"), _T("tcpport"), "7600"},                // found without case
      {_T("VREN"), _T("UDPPort"), "7600 (forced)"},
      {_T("VREN"), _T("a"), "b=c (forced)"},              // ":=" is looked for first
      {_T("VREN"), _T("a=b"), "c (forced)"},
      {_T("VREN"), _T("flag"), ""},                       // no equals sign: empty value
      {_T("VREN"), _T("note"), "x ; not a comment"},
      {_T("VREN"), _T("Added"), "yes"},                   // a section opened twice adds to the first
      {_T("VREN"), _T("Other"), "<missing>"},             // "vren" is a section of its own, found second
      {_T("VREN\\Security"), _T("Level"), "2"},           // blanks inside the brackets
      {_T("\\VREN\\\\SECURITY\\"), _T("level"), "2"},     // empty path parts are dropped
      {_T("Security"), _T("Level"), "<missing>"},
      {_T("Empty"), _T("x"), "<missing>"},
      {_T("Open"), _T("left"), "open"},                   // sections left open at the end count
      {_T("Nowhere"), _T("x"), "<missing>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, query(c.section, c.name)) << utf8(c.section) << " / " << utf8(c.name);
}

TEST_F(IniManager, LinesEndingInLineFeedsAloneReadTheSame) {
  std::string unixText = kSample;
  // Erases one carriage return per round until none is left, leaving the same lines with bare line
  // feeds.
  for (size_t pos; (pos = unixText.find('\r')) != std::string::npos;)
    unixText.erase(pos, 1);
  ASSERT_EQ(0, load(unixText));
  EXPECT_EQ("7600 (forced)", query(_T("VREN"), _T("UDPPort")));
  EXPECT_EQ("2", query(_T("VREN\\Security"), _T("Level")));
  EXPECT_EQ("open", query(_T("Open"), _T("left")));
}

TEST_F(IniManager, ClosingTheWrongSectionStopsTheParse) {
  // UDPPort always follows the faulty end, so finding it would mean that parsing went on. In the
  // first case the section is open but its end differs in letter case; in the other two nothing is
  // open any more.
  struct Case {
    const char *label;
    const char *text;
  } cases[] = {
      {"other letter case", "[VREN]\nTCPPort=1\n[/vren]\nUDPPort=2\n[/VREN]\n"},
      {"closing at the top", "[VREN]\nTCPPort=1\n[/VREN]\n[/VREN]\nUDPPort=2\n"},
      {"closing the unnamed top", "[VREN]\nTCPPort=1\n[/VREN]\n[/]\nUDPPort=2\n"},
  };
  // The cases share one manager without a shutdown between them, so each load must also replace
  // what the previous one left.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NEB_CIniManager_BAD_SECTION_END, load(c.text));
    EXPECT_EQ("1", query(_T("VREN"), _T("TCPPort"))) << "what was read before stays in use";
    EXPECT_EQ("<missing>", query(_T("VREN"), _T("UDPPort")));
    EXPECT_EQ("<missing>", query(_T(""), _T("UDPPort")));
  }
}

TEST_F(IniManager, MissingFileGivesItsErrorAndEveryQueryMisses) {
  std::string path = (device.path() / "absent.ini").string();
  EXPECT_NE(0, NEB_CIniManager::getInstance()->initialize(LUM_CString(path.c_str())));
  // The manager counts as initialised even though the load failed, so this flag does not tell
  // whether a file was read; only initialize's result does.
  EXPECT_TRUE(NEB_CIniManager::getInstance()->isInitialized());
  EXPECT_EQ("<missing>", query(_T("VREN"), _T("TCPPort")));
}

TEST_F(IniManager, ShutdownLeavesAFreshUninitialisedManager) {
  ASSERT_EQ(0, load(kSample));
  NEB_CIniManager::getInstance()->shutdown();
  // The instance is fetched again because shutdown ends the use of the earlier one.
  NEB_CIniManager *fresh = NEB_CIniManager::getInstance();
  EXPECT_FALSE(fresh->isInitialized());
  EXPECT_EQ("<missing>", query(_T("VREN"), _T("TCPPort")));
  // Nothing has been loaded, so there is no tree to write and the call answers with its own code.
  EXPECT_EQ(NEB_CIniManager_NO_ROOT, fresh->writeToRegistry(HKEY_CURRENT_USER, _T("Software\\Test")));
}

// Reads one string value back through the registry calls alone. Each kind of failure has its own
// text in angle brackets, so a mismatch shows whether the key, the value or the type was wrong.
std::string registryText(const TCHAR *path, const TCHAR *name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  TCHAR buffer[64] = {};
  // Leaves the last character of the zeroed buffer out of the offered size, so the text is
  // terminated even if the stored value is not. A value over 63 characters makes the query fail
  // and reads as no value.
  DWORD size = sizeof buffer - sizeof(TCHAR);
  DWORD type = 0;
  LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS)
    return "<no value>";
  return type == REG_SZ ? utf8(LUM_CString(static_cast<const TCHAR *>(buffer))) : "<not a string>";
}

TEST_F(IniManager, WriteToRegistryFillsInAndForcedEntriesReplace) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, _T("Software\\Co\\App\\VREN"), 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // An array rather than a pointer, so that sizeof below gives the size in bytes with the
  // terminator, as RegSetValueEx expects for a string.
  const TCHAR old[] = _T("old");
  for (const TCHAR *name : {_T("TCPPort"), _T("UDPPort")})
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(old), sizeof old));
  RegCloseKey(key);

  // One entry for each outcome: TCPPort exists and is not forced, so old stays; UDPPort exists and
  // is forced, so 7600 replaces it; New does not exist and is added. Deep becomes a subkey, and
  // top, outside any section, lands directly in the given key.
  ASSERT_EQ(0, load("top=1\n[VREN]\nTCPPort=7600\nUDPPort:=7600\nNew=n\n[Deep]\nx=y\n[/Deep]\n[/VREN]\n"));
  ASSERT_EQ(0, NEB_CIniManager::getInstance()->writeToRegistry(HKEY_LOCAL_MACHINE, _T("Software\\Co\\App")));

  EXPECT_EQ("old", registryText(_T("Software\\Co\\App\\VREN"), _T("TCPPort")));
  EXPECT_EQ("7600", registryText(_T("Software\\Co\\App\\VREN"), _T("UDPPort")));
  EXPECT_EQ("n", registryText(_T("Software\\Co\\App\\VREN"), _T("New")));
  EXPECT_EQ("y", registryText(_T("Software\\Co\\App\\VREN\\Deep"), _T("x")));
  EXPECT_EQ("1", registryText(_T("Software\\Co\\App"), _T("top")));
}

TEST_F(IniManager, DeeplyNestedFileIsReadAndFreedWithoutRecursion) {
  std::string text;
  // Each line opens a section inside the previous one, 200000 levels deep. Code that called itself
  // once per level, while parsing or while freeing, would be likely to exhaust the stack.
  for (int i = 0; i < 200000; ++i)
    text += "[s]\n";
  text += "v=deep\n";
  ASSERT_EQ(0, load(text));
  // The entry sits in the innermost section, while this path names only the outermost one.
  EXPECT_EQ("<missing>", query(_T("s"), _T("v")));
  ASSERT_EQ(0, load("[s]\nv=shallow\n")) << "loading again frees the deep tree";
  // Found one level down now, so the second load has fully taken the place of the first.
  EXPECT_EQ("shallow", query(_T("s"), _T("v")));
}

} // namespace
