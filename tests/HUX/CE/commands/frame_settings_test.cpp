// The frame's preferences, the start-up shortcut the set-up removes again, the Manage menu over
// the settings, and the no-discovery question on the layer's clock.
#include "CEFrameCommandsTest.h"

#include "CEResource.h"

#include <algorithm>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {

using cetest::CEFrameCommands;
using cetest::WindowScript;
using cetest::box;
using cetest::Lines;
using cetest::w;
using guitest::u8;

// The tests write values into the settings store, let the frame load, save or rebuild from them,
// and then check the shared CCEUIContext, the start-up entry on disk, or the live menu handles.
// The context is one object used by frame and test alike, so a flag set here is what the next save
// or menu rebuild sees, and each load overwrites it from the store. The discovery tests further
// down put the window layer on a clock of their own, so half a minute passes by raising a number.
CCEUIContext &context() { return CCEUIContext::instance(); }

class CEFrameSettings : public CEFrameCommands {};

TEST_F(CEFrameSettings, TheStartUpShortcutFollowsLaunchAtStartup) {
  // a program folder with a blank: the entry still runs the launcher beside the client
  const std::filesystem::path folder = home.path() / "Program Files" / "Marvane Handheld";
  std::filesystem::create_directories(folder);
  // Set before any save, because the entry's Exec line is checked against this folder.
  CCEUIContext::setProgramFolderForTests(w(folder.string().c_str()));
  // Made by hand with another target, so the removal below cannot depend on the frame having
  // written the entry itself.
  ASSERT_TRUE(SHCreateShortcut(const_cast<LPWSTR>(TEXT("\\windows\\startUp\\zov.lnk")), const_cast<LPWSTR>(TEXT("/bin/true"))));
  ASSERT_TRUE(autostartExists());

  setGeneral(TEXT("LaunchAtStartup"), TEXT("0"));
  m_frame->loadPreferences();
  EXPECT_FALSE(autostartExists()) << "off removes it at start";

  // Only the copy in memory changes here; savePreferences stores it and brings the entry on disk
  // in line with it.
  context().m_bLaunchAtStartup = true;
  m_frame->savePreferences();
  ASSERT_TRUE(autostartExists());
  std::ifstream entry(autostartEntry());
  std::stringstream text;
  text << entry.rdbuf();
  // The quotes keep a path with a blank together as one program, and the line end right after the
  // closing quote shows that no argument follows.
  EXPECT_NE(std::string::npos, text.str().find("Exec=\"" + (folder / "marvane-handheld").string() + "\"\n"))
      << text.str();
  m_frame->loadPreferences();
  EXPECT_TRUE(context().m_bLaunchAtStartup) << "saved as \"1\"";

  context().m_bLaunchAtStartup = false;
  m_frame->savePreferences();
  EXPECT_FALSE(autostartExists()) << "off removes it at each save";
}

// The entry the client writes is the one the handheld's set-up deletes when it is removed.
TEST_F(CEFrameSettings, TheSetUpsRemoveDeletesTheClientsShortcut) {
  context().m_bLaunchAtStartup = true;
  m_frame->savePreferences();
  ASSERT_TRUE(autostartExists());
  void *setup = dlopen(CESETUP_LIBRARY, RTLD_NOW);
  ASSERT_NE(nullptr, setup) << dlerror();
  // dlsym gives an untyped address, so this cast has to match the exported function's parameters
  // by hand; the compiler cannot notice a change on the other side.
  auto uninstallInit = reinterpret_cast<int (*)(HWND, LPCWSTR)>(dlsym(setup, "Uninstall_Init"));
  ASSERT_NE(nullptr, uninstallInit);
  uninstallInit(nullptr, TEXT("/MarvaneCE"));
  EXPECT_FALSE(autostartExists());
  dlclose(setup);
}

TEST_F(CEFrameSettings, PreferencesReadAsThePreferencesSay) {
  // A name rule of CertificateName, in whatever letter case, gives 3 and overrides the number in
  // MMS_DisplaySetting. Otherwise that number counts: None with "2" gives 2, and Certificate with
  // "1" gives 1, so the shorter name does not match.
  const struct {
    const TCHAR *enforce;
    const TCHAR *setting;
    int expected;
  } cases[] = {
      {TEXT("CertificateName"), TEXT("1"), 3}, {TEXT("cERTIFICATEnAME"), TEXT("0"), 3},
      {TEXT("None"), TEXT("2"), 2}, {TEXT("Certificate"), TEXT("1"), 1},
  };
  for (const auto &c : cases) {
    setGeneral(TEXT("EnforceRemoteUserDisplayName"), c.enforce);
    setGeneral(TEXT("MMS_DisplaySetting"), c.setting);
    m_frame->loadPreferences();
    EXPECT_EQ(c.expected, context().m_nDisplayNameSetting) << u8(CString(c.enforce));
  }
  // The mask is read as hexadecimal, ff being 15 * 16 + 15 = 255, while the history and size are
  // decimal: "10" stays 10, and the leading zero of "0100" does not make it octal.
  setGeneral(TEXT("LogFileTraceMask"), TEXT("ff"));
  setGeneral(TEXT("LogFileHistory"), TEXT("10"));
  setGeneral(TEXT("LogFileMaxKiloBytes"), TEXT("0100"));
  setGeneral(TEXT("SoundFlag"), TEXT("yes"));
  m_frame->loadPreferences();
  EXPECT_EQ(255u, context().m_nLogFileTraceMask);
  EXPECT_EQ(10u, context().m_nLogFileHistory);
  EXPECT_EQ(100u, context().m_nLogFileMaxKiloBytes);
  EXPECT_FALSE(context().m_bSound) << "a flag other than \"1\" is off";
}

TEST_F(CEFrameSettings, WithoutSecurityTheCertificateNameFallsBack) {
  setGeneral(TEXT("EnforceRemoteUserDisplayName"), TEXT("certificatename"));
  m_frame->loadPreferences();
  EXPECT_EQ(3, context().m_nDisplayNameSetting);
  // This has to follow loadPreferences, which has just set 3 from the name rule alone; only this
  // second step asks about security and takes the setting back to 0.
  m_frame->loadSecurityPreferences(); // the fake membership service has no security
  EXPECT_FALSE(context().m_bSecurityInstalled);
  EXPECT_EQ(0, context().m_nDisplayNameSetting);
}

TEST_F(CEFrameSettings, TheManageMenuHoldsWhatTheSettingsAllow) {
  // A row's menu lists the items top to bottom: a submenu as its text and "popup", a separator as
  // "---", a command as its text and id. The optional popups keep fixed places, so Rooms comes
  // between Groups and Filters and not at the end.
  const struct {
    bool rooms, security, remote;
    Lines menu;
  } cases[] = {
      {false, false, false, {"Groups popup", "Filters popup", "---", "Options... 10007"}},
      {true, false, false, {"Groups popup", "Rooms popup", "Filters popup", "---", "Options... 10007"}},
      {false, true, false, {"Groups popup", "Filters popup", "Security popup", "---", "Options... 10007"}},
      {false, false, true, {"Groups popup", "Filters popup", "Remote Connect popup", "---", "Options... 10007"}},
      {true, true, true,
       {"Groups popup", "Rooms popup", "Filters popup", "Security popup", "Remote Connect popup", "---",
        "Options... 10007"}},
  };
  // One frame goes through all rows, so a rebuild must also take away what the row before had
  // added: Rooms is there in the second row and gone in the third.
  for (const auto &c : cases) {
    context().m_bRoomsEnabled = c.rooms;
    context().m_bSecurityInstalled = c.security;
    context().m_bRemoteConnect = c.remote;
    m_frame->rebuildManageMenu();
    EXPECT_EQ(c.menu, manageMenu()) << c.rooms << c.security << c.remote;
  }
}

TEST_F(CEFrameSettings, RebuildsKeepTheSubmenusAndLeaveNoOldOne) {
  context().m_bRoomsEnabled = context().m_bSecurityInstalled = context().m_bRemoteConnect = true;
  std::vector<HMENU> old;
  for (int round = 0; round < 5; ++round) {
    // Taken before each rebuild, so after the last round the list holds ten replaced handles and
    // none of the current ones.
    old.push_back(m_frame->m_hGroupsMenu);
    old.push_back(context().m_hRoomsMenu);
    m_frame->rebuildManageMenu();
  }
  for (HMENU menu : old) EXPECT_FALSE(IsMenu(menu)) << "each old copy destroyed";
  // With rooms on, positions 0, 1 and 2 are Groups, Rooms and Filters. The stored handles must be
  // the very menus attached there, or later changes through them would not show.
  EXPECT_EQ(m_frame->m_hGroupsMenu, GetSubMenu(m_frame->m_hManageMenu, 0));
  EXPECT_EQ(context().m_hRoomsMenu, GetSubMenu(m_frame->m_hManageMenu, 1));
  EXPECT_EQ(context().m_hFiltersMenu, GetSubMenu(m_frame->m_hManageMenu, 2));
  // Five rebuilds have neither lost items nor added them twice.
  EXPECT_EQ(3, GetMenuItemCount(m_frame->m_hGroupsMenu)) << "the kept items";
}

// The items of a menu by their text, without the mnemonic marks.
std::vector<std::pair<std::string, HMENU>> itemsOf(HMENU menu) {
  std::vector<std::pair<std::string, HMENU>> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    TCHAR text[128] = {};
    // By position, since separators and popups have no command id of their own to ask by.
    GetMenuString(menu, UINT(i), text, 128, MF_BYPOSITION);
    std::string item = u8(CString(text));
    item.erase(std::remove(item.begin(), item.end(), '&'), item.end());
    // GetSubMenu gives null for an item that opens no popup, so the second half of the pair tells
    // whether a path can go deeper.
    items.push_back({item, GetSubMenu(menu, i)});
  }
  return items;
}

// The help pages name only menu paths ("Manage &gt; Groups") the menus have, with what a user
// can switch on (Rooms in the Options) and security installed.
TEST_F(CEFrameSettings, TheHelpPagesNameOnlyCommandsTheMenusHave) {
  context().m_bRoomsEnabled = context().m_bSecurityInstalled = true;
  context().m_bRemoteConnect = false;
  m_frame->rebuildManageMenu();
  HMENU bar = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_CE_MENUBAR));
  ASSERT_NE(nullptr, bar);
  int paths = 0;
  for (const char *page : {"handheld-help.htm", "quickref.htm"}) {
    std::ifstream in(std::string(HANDHELD_HELP_DIR) + "/" + page);
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    const std::string arrow = " &gt; ";
    size_t walked = 0; // the end of the last path walked: its later steps are not paths of their own
    for (size_t at = html.find(arrow); at != std::string::npos; at = html.find(arrow, at + 1)) {
      // In "Manage &gt; A &gt; B" the walk from the first arrow already covers the second, which
      // would otherwise be taken for a path starting at menu A.
      if (at < walked) continue;
      // The title is the one word before the arrow, cut at a blank or at the end of a tag. If
      // neither is found, npos + 1 wraps to 0, the start of the page.
      const size_t word = html.find_last_of(" >", at - 1) + 1;
      const std::string title = html.substr(word, at - word);
      HMENU menu = nullptr;
      // The bar supplies the titles, but for Manage the walk uses the frame's own menu, because
      // that one was rebuilt with the flags set above.
      for (const auto &item : itemsOf(bar))
        if (item.first == title) menu = title == "Manage" ? m_frame->m_hManageMenu : item.second;
      ASSERT_NE(nullptr, menu) << page << ": no menu " << title;
      ++paths;
      // each step names an item of the menu before it
      for (size_t step = at + arrow.size(); menu != nullptr;) {
        const std::vector<std::pair<std::string, HMENU>> items = itemsOf(menu);
        // The page text need only begin with the item's text. Items without text, such as
        // separators, are passed over because an empty string would match at every place.
        const auto named = std::find_if(items.begin(), items.end(), [&](const auto &item) {
          return !item.first.empty() && html.compare(step, item.first.size(), item.first) == 0;
        });
        ASSERT_NE(items.end(), named) << page << ": " << html.substr(word, 60);
        step += named->first.size();
        // Another arrow leads down into the popup of the item just found; without one the path is
        // complete and the null menu ends the loop.
        menu = html.compare(step, arrow.size(), arrow) == 0 ? named->second : nullptr;
        step += arrow.size();
        walked = step;
      }
    }
  }
  DestroyMenu(bar);
  // A page that could not be read has no arrows and would pass the loop unchecked, so at least one
  // path must have been walked.
  EXPECT_GT(paths, 0);
}

// The question comes 30 seconds after discovery started, once a day, only with a help file.
class CENoDiscovery : public CEFrameCommands {
protected:
  void SetUp() override {
    CEFrameCommands::SetUp();
    // The layer keeps a function that reads m_now through this fixture, so it has to be taken away
    // before the fixture goes.
    win32ui::setClockForTests([this] { return m_now.load(); });
  }
  void TearDown() override {
    // The base goes first, so the frame is still taken down on the test's clock.
    CEFrameCommands::TearDown();
    win32ui::setClockForTests(nullptr);
  }
  void startDiscovery() {
    send(WM_MMS_DISCOVERYACTIVE, 1);
    uihost::pump();
  }
  // Thirty seconds on the layer's clock, and what the frame does with them.
  void wait30s() {
    m_now += 30000;
    // Raising m_now alone wakes nothing; this call tells the layer that time has moved, and the
    // pumps then deliver what has come due.
    win32ui::clockAdvanced();
    for (int i = 0; i < 20; ++i) uihost::pump();
  }
  // In milliseconds: a first wait30s takes it from 500000 to 530000.
  std::atomic<DWORD> m_now{500000};
};

TEST_F(CENoDiscovery, ThirtySecondsGiveTheQuestionOncePerDayAndYesOpensTheGuide) {
  const std::filesystem::path help = installHelp();
  const std::filesystem::path viewer = recordingProgram("viewer.sh");
  registerHandler("file", viewer);
  // A day long past, so that the once-a-day rule does not hold the question back.
  setGeneral(TEXT("LastNoDiscoveryWarning"), TEXT("19990101"));
  std::string text;
  {
    WindowScript script({box(TEXT("No Users Discovered"), IDYES, &text)});
    startDiscovery();
    // One second short of the limit. The wait30s below then brings the total to 59 seconds since
    // discovery started.
    m_now += 29000;
    win32ui::clockAdvanced();
    for (int i = 0; i < 20; ++i) uihost::pump();
    EXPECT_FALSE(script.finished()) << "not before 30 s";
    wait30s();
    EXPECT_TRUE(script.runOut());
  }
  EXPECT_EQ(0u, text.find("Marvane has not discovered any other Marvane users in your vicinity."));
  // The viewer gets the guide as a file address with the anchor of the troubleshooting section, in
  // a single argument.
  EXPECT_EQ(u8(MakeFileUrl(w(help.string().c_str()))) + "#DiscoveryTroubleshooting\n", arguments(viewer));

  // the same day: discovery restarts, the time passes, no question
  cefake::clearLog();
  // The help file is still there and the full time passes again, so what holds the question back
  // is the day noted when it was shown.
  startDiscovery();
  wait30s();
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("No Users Discovered")));
  EXPECT_EQ(0u, m_frame->m_nNoDiscoveryTimer) << "the timer ran once";
}

// Yes to the question when the guide cannot be shown says so in a box: a viewer that refuses the
// page, or a help page gone since the question came.
TEST_F(CENoDiscovery, YesWhenTheGuideCannotBeShownSaysSo) {
  const struct {
    const char *why;
    bool removeHelp;
    const char *said;
  } cases[] = {
      {"the viewer refuses the page", false, "The help viewer could not be started."},
      {"the help page is gone", true, "The help pages are not installed on this device."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    const std::filesystem::path help = installHelp();
    const std::filesystem::path viewer = home.path() / "refusing-viewer.sh";
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before it is made executable and run.
    std::ofstream(viewer) << "#!/bin/sh\necho \"no such page: $1\" >&2\nexit 4\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    registerHandler("file", viewer);
    // Set again in each round, because the question in the first one has used up the day.
    setGeneral(TEXT("LastNoDiscoveryWarning"), TEXT("19990101"));
    std::string said;
    WindowScript script({{nullptr, TEXT("No Users Discovered"),
                          [&](HWND question) {
                            // The page goes only now, while the question is open: without a help
                            // file at the start, the question would not have come at all.
                            if (c.removeHelp) std::filesystem::remove(help);
                            cetest::postButton(question, IDYES);
                          }},
                         box(TEXT("Marvane"), IDOK, &said)});
    startDiscovery();
    wait30s();
    // The second box follows only after the viewer has been tried, so the script is given time to
    // run out instead of being checked at once.
    EXPECT_TRUE(script.runOut());
    EXPECT_EQ(c.said, said);
  }
}

TEST_F(CENoDiscovery, NoHelpFileNoQuestionAndAVisibleUserStopsTheTimer) {
  startDiscovery();
  wait30s();
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("No Users Discovered"))) << "without a help file";
  // The default "-" coming back means nothing was stored: a question that was not asked does not
  // use up the day.
  EXPECT_TRUE(u8(CString(static_cast<const TCHAR *>(
                   context().m_pPrefGeneral->getPreference(TEXT("LastNoDiscoveryWarning"), LUM_CString(TEXT("-")), false))))
                  == "-");

  installHelp();
  startDiscovery();
  // Shows that the timer was running, so the zero after the next message is the visible user's
  // doing.
  ASSERT_NE(0u, m_frame->m_nNoDiscoveryTimer);
  send(WM_MMS_VISIBLEUSERACTIVITY, 0);
  EXPECT_EQ(0u, m_frame->m_nNoDiscoveryTimer);
  wait30s();
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("No Users Discovered")));
}

} // namespace
