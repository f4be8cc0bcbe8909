// Preferences: where a value comes from, write-back, expansion, and per-copy keys.
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "NEB_CIniManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using testsupport::DeviceHome;

// Checks which source supplies a setting: a forced INI entry, the machine key, the user key, an
// ordinary INI entry and then the caller's default, in that order. The fixture gives each test its
// own device home and INI file and starts the application and INI singletons, which it shuts down
// again afterwards. The registry helpers go around the preferences class, so a test can plant a
// value or see what was really stored, apart from what a read returns.
std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

const TCHAR kKey[] = _T("Software\\Marvane Networks\\Marvane\\VREN");

// A failed ASSERT leaves only this helper, and the calling test goes on. ASSERT also needs a
// function that returns void.
void setRegistry(HKEY root, const TCHAR *name, const TCHAR *value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  LUM_CString text(value);
  // The size is in bytes and includes the terminating zero: "user" takes 5 bytes with one-byte
  // characters and 10 with two-byte ones.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                                         DWORD((text.strlen() + 1) * sizeof(TCHAR))));
  RegCloseKey(key);
}

// The user's stored text, or "<none>".
std::string userValue(const TCHAR *path, const TCHAR *name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<none>";
  TCHAR buffer[256] = {};
  DWORD size = sizeof buffer - sizeof(TCHAR);
  LONG result = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? utf8(LUM_CString(static_cast<const TCHAR *>(buffer))) : "<none>";
}

class Preferences : public ::testing::Test {
protected:
  Preferences() {
    LUM_CApp::getInstance()->initialize();
    std::string ini = (device.path() / "marvane.ini").string();
    // ":=" makes an entry forced, while "=" makes an ordinary one that the registry can override.
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // INI manager is given its path.
    std::ofstream(ini) << "[VREN]\nForcedPort:=ini-forced\nPlainPort=ini-plain\n[/VREN]\n";
    NEB_CIniManager::getInstance()->initialize(LUM_CString(ini.c_str()));
  }
  // The singletons stop in reverse order of their start, and the device home is destroyed only
  // after this body, so it still exists while they shut down.
  ~Preferences() override {
    NEB_CIniManager::getInstance()->shutdown();
    LUM_CApp::getInstance()->shutdown();
  }

  DeviceHome device;
};

TEST_F(Preferences, EachSourceWinsInItsTurn) {
  // Every name is held by the sources from its row's winner downwards, so the row shows that
  // the winner beats all that follow it.
  struct Case {
    const TCHAR *name;
    const char *winner;
    // A null here or in the user field means that nothing is written to that key for the row.
    const TCHAR *machine;
    const TCHAR *user;
    const char *expected;
  } cases[] = {
      {_T("ForcedPort"), "forced INI entry", _T("machine"), _T("user"), "ini-forced"},
      {_T("PlainPort"), "machine key", _T("machine"), _T("user"), "machine"},
      {_T("PlainPort"), "user key", nullptr, _T("user"), "user"},
      {_T("PlainPort"), "ordinary INI entry", nullptr, nullptr, "ini-plain"},
      {_T("Absent"), "default", nullptr, nullptr, "default"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.winner);
    DeviceHome fresh; // each row on a clean registry
    if (c.machine)
      setRegistry(HKEY_LOCAL_MACHINE, c.name, c.machine);
    if (c.user)
      setRegistry(HKEY_CURRENT_USER, c.name, c.user);
    LUM_CPreferences preferences(_T("Marvane"), _T("VREN"), _T(""));
    EXPECT_EQ(c.expected, utf8(preferences.getPreference(c.name, _T("default"), false)));
  }
}

TEST_F(Preferences, WriteBackStoresTheDefaultOrTheIniValueInTheUsersKey) {
  LUM_CPreferences preferences(_T("Marvane"), _T("VREN"), _T(""));
  EXPECT_EQ("7550", utf8(preferences.getPreference(_T("TCPPort"), _T("7550"), false)));
  EXPECT_EQ("<none>", userValue(kKey, _T("TCPPort"))) << "no write-back asked";
  EXPECT_EQ("7550", utf8(preferences.getPreference(_T("TCPPort"), _T("7550"), true)));
  EXPECT_EQ("7550", userValue(kKey, _T("TCPPort")));
  // The ordinary INI entry beats the default "x", so it is the INI text that gets stored. From
  // then on the user key holds a value, which ranks above the ordinary INI entry.
  EXPECT_EQ("ini-plain", utf8(preferences.getPreference(_T("PlainPort"), _T("x"), true)));
  EXPECT_EQ("ini-plain", userValue(kKey, _T("PlainPort")));

  setRegistry(HKEY_CURRENT_USER, _T("Stored"), _T("mine"));
  EXPECT_EQ("mine", utf8(preferences.getPreference(_T("Stored"), _T("other"), true)));
  EXPECT_EQ("mine", userValue(kKey, _T("Stored"))) << "a stored value is not overwritten";
}

TEST_F(Preferences, DeleteRemovesOnlyTheUsersValue) {
  setRegistry(HKEY_LOCAL_MACHINE, _T("Both"), _T("machine"));
  LUM_CPreferences preferences(_T("Marvane"), _T("VREN"), _T(""));
  preferences.setPreference(_T("Both"), _T("user"));
  preferences.setPreference(_T("UserOnly"), _T("user"));
  // The machine value hides the user's one, so this read gives "machine" both before and after the
  // deletion. The second read shows that deleting left the machine key alone.
  EXPECT_EQ("machine", utf8(preferences.getPreference(_T("Both"), _T("d"), false)));
  preferences.deletePreference(_T("Both"));
  preferences.deletePreference(_T("UserOnly"));
  // Deleting a name that was never stored must pass without harm.
  preferences.deletePreference(_T("NeverSet"));
  EXPECT_EQ("machine", utf8(preferences.getPreference(_T("Both"), _T("d"), false)));
  EXPECT_EQ("d", utf8(preferences.getPreference(_T("UserOnly"), _T("d"), false)));
}

TEST_F(Preferences, EnvironmentVariablesAreExpandedOnTheDesktopOnly) {
  device.set("MARVANE_PREF_DIR", "/srv/data");
  LUM_CPreferences preferences(_T("Marvane"), _T("VREN"), _T(""));
  preferences.setPreference(_T("Folder"), _T("%MARVANE_PREF_DIR%/logs"));
  std::string value = utf8(preferences.getPreference(_T("Folder"), _T(""), false));
#ifdef MARVANE_HANDHELD
  EXPECT_EQ("%MARVANE_PREF_DIR%/logs", value);
#else
  EXPECT_EQ("/srv/data/logs", value);
#endif
  // Write-back stores the text before expansion.
  preferences.getPreference(_T("Fresh"), _T("%MARVANE_PREF_DIR%"), true);
  // Storing the expanded text would tie the setting to the variable's value at the time of the
  // first read.
  EXPECT_EQ("%MARVANE_PREF_DIR%", userValue(kKey, _T("Fresh")));
}

TEST_F(Preferences, NumbersStoredAsSuchReadAsDecimalText) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr));
  // The helper above writes only text, so the number is stored by hand as a four-byte value. It
  // differs from the default 7550, so falling back to the default would fail the test.
  DWORD number = 7600;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, _T("UDPPort"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&number), 4));
  RegCloseKey(key);
  LUM_CPreferences preferences(_T("Marvane"), _T("VREN"), _T(""));
  EXPECT_EQ("7600", utf8(preferences.getPreference(_T("UDPPort"), _T("7550"), false)));
}

TEST_F(Preferences, TwoCopiesKeepSeparateUserSettings) {
  LUM_CApp *app = LUM_CApp::getInstance();
  LUM_CString first, second;
  app->getAppNameAndInstance(first);
  // The instance number becomes part of the name: the first copy is "Marvane" and this one
  // "Marvane2", which gives each its own key. The number is set back to 0 because the application
  // object is shared.
  app->setAppInstance(2);
  app->getAppNameAndInstance(second);
  app->setAppInstance(0);

  LUM_CPreferences one(first, _T("General"), _T(""));
  LUM_CPreferences two(second, _T("General"), _T(""));
  one.setPreference(_T("Nick"), _T("one"));
  two.setPreference(_T("Nick"), _T("two"));
  EXPECT_EQ("one", utf8(one.getPreference(_T("Nick"), _T(""), false)));
  EXPECT_EQ("two", utf8(two.getPreference(_T("Nick"), _T(""), false)));
  // Reading both keys directly proves where each value lies, which the two reads through the class
  // cannot show.
  EXPECT_EQ("one", userValue(_T("Software\\Marvane Networks\\Marvane\\General"), _T("Nick")));
  EXPECT_EQ("two", userValue(_T("Software\\Marvane Networks\\Marvane2\\General"), _T("Nick")));
}

} // namespace
