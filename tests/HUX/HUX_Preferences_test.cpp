// The client's application preferences in the test device's own registry hives. Each test runs
// as a copy of its own number, so its keys ("Marvane<n>") start empty.
#include <gtest/gtest.h>

#include "CAppPreferences.h"
#include "HUX_TestDevice.h"
#include "TempDir.h"

#include "LUM_CApp.h"
#include "NEB_CIniManager.h"

#include <windows.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Isolation rests on the copy number, which is part of every key path: a test does not see what
// another one stored. The singleton is released after each test, so the next call of preferences()
// builds one for the new number.
class Preferences : public ::testing::Test {
protected:
  void SetUp() override {
    // Counting starts at 21, well away from copy 1, which one test uses on purpose.
    static int s_copy = 20;
    m_copy = ++s_copy;
    LUM_CApp::getInstance()->setAppInstance(m_copy);
  }
  void TearDown() override {
    CAppPreferences::release();
    LUM_CApp::getInstance()->setAppInstance(0);
  }

  // A negative copy means the test's own, so "General" in the first test gives
  // Software\<company>\Marvane21\General.
  std::string keyPath(const std::string &section, int copy = -1) const {
    LUM_CString company;
    LUM_CApp::getInstance()->getCompanyName(company);
    return std::string("Software\\") + static_cast<const TCHAR *>(company) + "\\Marvane" +
           std::to_string(copy < 0 ? m_copy : copy) + "\\" + section;
  }
  // Every value of a section of the user's key, by name.
  std::map<std::string, std::string> userValues(const std::string &section, int copy = -1) const {
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    // A section that does not exist gives an empty map, which is how tests check that nothing was
    // written there.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath(section, copy).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return values;
    for (DWORD i = 0;; ++i) {
      char name[256];
      BYTE data[1024];
      // RegEnumValueA overwrites both lengths with the sizes it found, so they have to be set
      // again for each value.
      DWORD nameLength = sizeof(name), dataLength = sizeof(data), type = 0;
      if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
        break;
      // The stored length includes the closing null, which is dropped: "250" is stored as 4 bytes
      // and read as 3. A value without data becomes an empty text.
      values[name] = std::string(reinterpret_cast<char *>(data), dataLength > 0 ? dataLength - 1 : 0);
    }
    RegCloseKey(key);
    return values;
  }
  // Creates the key if needed. A failed assertion here leaves only this function, not the test
  // that called it.
  void store(HKEY root, const std::string &section, const char *name, const char *value) const {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, keyPath(section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                             nullptr));
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), DWORD(std::strlen(value) + 1));
    RegCloseKey(key);
  }
  // Fetched anew each time, because a reference kept across release() would point to a destroyed
  // object.
  CAppPreferences &preferences() { return *CAppPreferences::getInstance(); }

  int m_copy = 0;
};

TEST_F(Preferences, AFirstStartStoresTheCachedDefaultsAndNothingElse) {
  // Making the instance is enough to store the defaults; no getter has been called yet.
  preferences();
  // The whole map is compared, so an extra value fails as well as a missing one. The extra
  // parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ((std::map<std::string, std::string>{{"ChatShowPasteButton", "0"},
                                                {"ChatTimestampsEnabled", "1"},
                                                {"CheckXPFirewall", "1"},
                                                {"DFE", "0"},
                                                {"DONLS", "0"},
                                                {"DSCTAF", "0"},
                                                {"DUC", "1"},
                                                {"DialogsOnTop", "0"},
                                                {"InternetWarningEnabled", "1"},
                                                {"LogFileEnabled", "0"},
                                                {"LogFileHistory", "1"},
                                                {"LogFileMaxKiloBytes", "250"},
                                                {"LogFileTraceMask", "0"},
                                                {"PromptFwIcsService", "1"},
                                                {"RemoteConnect", "0"}}),
            userValues("General"));
  for (const char *section : {"CHS", "VREN", "WinPos", "Security", "OptionPanes"})
    EXPECT_TRUE(userValues(section).empty()) << section;
  // The stored texts are "0" for DONLS and "1" for DUC, yet both getters answer true, so the two
  // flags are read in opposite senses.
  EXPECT_TRUE(preferences().getDONLS());
  EXPECT_TRUE(preferences().getDUC());
}

TEST_F(Preferences, StoredTextsReadByTheirRules) {
  // Names match in any case but only as a whole, so "Certificate" gives 0. A mode outside its
  // range or not a number falls back to 0, while UserMode has no lower limit and keeps -7.
  // SoundFlag is on for "1" and off for "yes".
  const struct {
    const char *key, *stored;
    std::function<int(CAppPreferences &)> read;
    int expected;
  } cases[] = {
      {"EnforceRemoteUserDisplayName", "notes", [](auto &p) { return p.getEnforceRemoteUserDisplayName(); }, 1},
      {"EnforceRemoteUserDisplayName", "CERTIFICATENAME", [](auto &p) { return p.getEnforceRemoteUserDisplayName(); }, 2},
      {"EnforceRemoteUserDisplayName", "Certificate", [](auto &p) { return p.getEnforceRemoteUserDisplayName(); }, 0},
      {"NORS_ModeSetting", "3", [](auto &p) { return p.getNORS_ModeSetting(); }, 0},
      {"NORS_ModeSetting", "2", [](auto &p) { return p.getNORS_ModeSetting(); }, 2},
      {"NORS_ModeSetting", "x", [](auto &p) { return p.getNORS_ModeSetting(); }, 0},
      {"UserMode", "abc", [](auto &p) { return p.getUserMode(); }, 0},
      {"UserMode", "-7", [](auto &p) { return p.getUserMode(); }, -7},
      {"SoundFlag", "yes", [](auto &p) { return int(p.getSoundFlag()); }, 0},
      {"SoundFlag", "1", [](auto &p) { return int(p.getSoundFlag()); }, 1},
  };
  for (const auto &c : cases) {
    // The instance exists before the text is stored, so a getter that answered with a value kept
    // from the start would fail.
    preferences();
    store(HKEY_CURRENT_USER, "General", c.key, c.stored);
    EXPECT_EQ(c.expected, c.read(preferences())) << c.key << "=" << c.stored;
  }
  preferences().setNORS_ModeSetting(7);
  // The setter applies the range too: 7 is stored as "0" and not as given.
  EXPECT_EQ("0", userValues("General")["NORS_ModeSetting"]);
}

TEST_F(Preferences, DefaultsAreStoredExceptForTheOptionPages) {
  EXPECT_STREQ("2", preferences().getIdleTimeout());
  // Reading the missing value has written its default. The option page value read next answers
  // with its default but leaves its section empty.
  EXPECT_EQ("2", userValues("General")["IdleTimeout"]);
  EXPECT_FALSE(preferences().getHideChat());
  EXPECT_TRUE(userValues("OptionPanes").empty());
}

TEST_F(Preferences, WindowPositionsAndDatesRoundTrip) {
  // A negative position is valid, as on a screen to the left of the main one, and must keep its
  // sign.
  preferences().setChatWndPos(-40, 12);
  int x = 0, y = 0;
  preferences().getChatWndPos(x, y);
  EXPECT_EQ(-40, x);
  EXPECT_EQ(12, y);
  int year = 0, month = 0, day = 0;
  EXPECT_FALSE(preferences().getLastNoDiscoveryWarning(year, month, day)); // "-"
  // A year alone is too short for a date, so the read fails just as it does for the "-" default.
  store(HKEY_CURRENT_USER, "General", "LastNoDiscoveryWarning", "2026");
  EXPECT_FALSE(preferences().getLastNoDiscoveryWarning(year, month, day));
  preferences().setLastNoDiscoveryWarning(2026, 12, 3);
  // Month and day are padded to two digits, so day 3 is stored as "03" and the text has eight
  // digits.
  EXPECT_EQ("20261203", userValues("General")["LastNoDiscoveryWarning"]);
  ASSERT_TRUE(preferences().getLastNoDiscoveryWarning(year, month, day));
  EXPECT_EQ(2026, year);
  EXPECT_EQ(12, month);
  EXPECT_EQ(3, day);
}

TEST_F(Preferences, TheTraceMaskIsHexadecimal) {
  // Stored before the first call of preferences(), so the new instance finds this text instead of
  // writing its default "0". As hexadecimal, ff is 15 * 16 + 15 = 255.
  store(HKEY_CURRENT_USER, "General", "LogFileTraceMask", "ff");
  EXPECT_EQ(255u, preferences().getLogFileTraceMask());
}

TEST_F(Preferences, TheIniOverridesTheMachineWhichOverridesTheUser) {
  store(HKEY_CURRENT_USER, "General", "GroupSel", "user");
  EXPECT_STREQ("user", preferences().getGroupSel());
  // The user's value stays in place below, and the next read already gives the machine's, without
  // a new instance.
  store(HKEY_LOCAL_MACHINE, "General", "GroupSel", "machine");
  EXPECT_STREQ("machine", preferences().getGroupSel());
  testsupport::TempDir folder;
  std::string ini = (folder.path() / "marvane.ini").string();
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the manager reads it.
  std::ofstream(ini) << "[General]\nGroupSel := ini\n[/General]\n";
  ASSERT_EQ(0, NEB_CIniManager::getInstance()->initialize(ini.c_str()));
  EXPECT_STREQ("ini", preferences().getGroupSel());
  // The ini manager is shared by the process; left running, it would go on overriding values in
  // later tests.
  NEB_CIniManager::getInstance()->shutdown();
}

TEST_F(Preferences, TheSecondCopyKeepsItsOwnKeys) {
  // Released before the number changes, so that the instance used below is made as copy 1.
  CAppPreferences::release();
  LUM_CApp::getInstance()->setAppInstance(1);
  preferences().setGroupSel("second copy");
  EXPECT_EQ("second copy", userValues("General", 1)["GroupSel"]);
}

TEST_F(Preferences, ToolbarItemsStopAtTheFirstEmptyOne) {
  const struct {
    // Number 2 has no label: it is left out but does not end the list. Number 3 has no command and
    // is still listed. Number 4 has neither and ends the reading, so 5 is not reached.
    int n;
    const char *label, *command;
  } stored[] = {{0, "Zero", "z"}, {1, "One", "o"}, {2, "", "only a command"}, {3, "Three", ""}, {5, "Five", "f"}};
  for (const auto &item : stored) {
    std::string section = "ToolBarItems\\" + std::to_string(item.n);
    if (*item.label)
      store(HKEY_CURRENT_USER, section, "Label", item.label);
    if (*item.command)
      store(HKEY_CURRENT_USER, section, "Command", item.command);
  }
  CArray<ToolBarItem *, ToolBarItem *> items;
  preferences().getToolBarItems(items);
  ASSERT_EQ(3, items.GetSize());
  EXPECT_STREQ("Zero", items[0]->m_strLabel);
  EXPECT_STREQ("One", items[1]->m_strLabel);
  EXPECT_STREQ("Three", items[2]->m_strLabel);
  // The array holds plain pointers that the caller has to free; this call deletes the items and
  // empties the array.
  CAppPreferences::freeToolBarItems(items);
  EXPECT_EQ(0, items.GetSize());
}

} // namespace

namespace {

// The clock is handed over as a plain function, which cannot carry a value of its own, so the time
// it returns lives here.
LUM_CTime s_now;
LUM_CTime fixedClock() { return s_now; }

LUM_CTime local(int year, int month, int day, int hour, int minute) {
  // Seconds and milliseconds stay zero, so times can be compared for exact equality.
  SYSTEMTIME at{};
  at.wYear = WORD(year);
  at.wMonth = WORD(month);
  at.wDay = WORD(day);
  at.wHour = WORD(hour);
  at.wMinute = WORD(minute);
  LUM_CTime time;
  time.SetLocalTime(at);
  return time;
}

// The cutoff moves to today's once the day's cutoff hour has passed, once a day; a stored
// cutoff in the future, or one that does not read, gives way to the latest cutoff that has
// passed: before the cutoff hour, the day before's, never a moment still to come.
TEST_F(Preferences, TheNotesCutoffMovesForwardOnceADayAtAFixedClock) {
  CAppPreferences::setClockForTests(&fixedClock);
  store(HKEY_CURRENT_USER, "General", "NORS LRT Default", "7:30");
  s_now = local(2026, 12, 13, 6, 0); // before today's cutoff: today's is in the future
  LUM_CTime morning = preferences().getNorsCutoffTime();
  EXPECT_EQ(local(2026, 12, 12, 7, 30), morning);
  EXPECT_EQ(local(2026, 12, 12, 7, 30), preferences().getNorsCutoffTime()) << "stored";
  // At 9:00 the 7:30 of the 14th has passed, so the cutoff goes from the 12th straight to the
  // 14th.
  s_now = local(2026, 12, 14, 9, 0); // the next day, past its cutoff: moves forward
  EXPECT_EQ(local(2026, 12, 14, 7, 30), preferences().getNorsCutoffTime());
  // The move for the 14th has already been made, so a much older cutoff is not pushed forward
  // again that day.
  preferences().setNorsCutoffTime(local(2026, 12, 1, 0, 0)); // set by hand: kept that day
  EXPECT_EQ(local(2026, 12, 1, 0, 0), preferences().getNorsCutoffTime());
  store(HKEY_CURRENT_USER, "General", "NorsCutoffTime", "not a time");
  EXPECT_EQ(local(2026, 12, 14, 7, 30), preferences().getNorsCutoffTime());
  // Spoiled once more, because the read above replaced the bad text with a valid cutoff.
  store(HKEY_CURRENT_USER, "General", "NorsCutoffTime", "not a time");
  s_now = local(2027, 1, 1, 0, 5); // the first morning of a year
  // Five past midnight is before 7:30, so the day before counts, across the end of both month and
  // year.
  EXPECT_EQ(local(2026, 12, 31, 7, 30), preferences().getNorsCutoffTime());
  // The clock outlasts the test, and later ones would otherwise run at the fixed time.
  CAppPreferences::setClockForTests(nullptr);
}

} // namespace

namespace {

TEST_F(Preferences, ComputedDefaultsAndTheOnceOnlyPrompt) {
  // The size comes first, because the first read of the splitter stores the default worked out
  // from it, and from then on that stored number counts.
  preferences().setChatWndSize(500, 600);
  EXPECT_EQ(424, preferences().getChatWndSplitterNS()); // stored as any default
  EXPECT_EQ("424", userValues("WinPos")["ChatWndSplitterNS"]);
  // Here any text but "0" means true, unlike SoundFlag, where "yes" reads as false.
  store(HKEY_CURRENT_USER, "WinPos", "ChatWndMaximized", "yes");
  EXPECT_TRUE(preferences().getChatWndMaximized()); // true unless "0"
  EXPECT_TRUE(preferences().getPromptFwIcsService());
  preferences().setPromptFwIcsService(true);
  // The registry still says "1", so the false answer below comes from the running process and not
  // from the stored value.
  EXPECT_EQ("1", userValues("General")["PromptFwIcsService"]);
  EXPECT_FALSE(preferences().getPromptFwIcsService()); // not offered again in this process
}

TEST_F(Preferences, InkModeMovesTheSplitterDefault) {
  // Set before the splitter is first read, since a default already stored would hide the effect.
  // With ink mode on it comes to 134.
  preferences().setCHS_InkMode(true);
  EXPECT_EQ(400 - 266, preferences().getChatWndSplitterNS());
}

} // namespace
