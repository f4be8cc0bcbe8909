// The main window's menus as the features present make them, and the update handlers' states
// for what the focused list points at.
#include "MainWindowCommands.h"

#include "win32_registry.h"
#include "win32_system.h"

using maintest::CommandsFixture;
using maintest::Lines;

namespace {

// Registry keys below HKEY_CLASSES_ROOT that startWith deletes to make the older sharing absent.
// Registering the LUM_FTS and NEB_PSS libraries again puts them back, so a class added here also
// needs its library in that list.
const char *const kSharingClasses[] = {"CLSID\\{BEAC41BC-CF54-4440-A7B0-04DD23344265}\\InprocServer32",
                                       "CLSID\\{2B0EF7CB-063B-4709-8C84-2B9757F64EC9}\\InprocServer32"};

// The calendar program's adapter: without it the calendar service reports no calendar.
const char kCalendarClass[] = "CLSID\\{9D9625A6-B9D2-418A-A628-F0D137E8B60D}\\InprocServer32";

// One start-up configuration, with defaults that describe the plain client. The flags steer fakes
// or class registrations, the numbers the reported Windows version, and the strings are written as
// preferences. dsctaf works in reverse: "0" adds the "to a Friend" entry and the default "1"
// leaves it out. A row names just what differs from plain.
struct Features {
  const char *name;
  bool security = false, replication = false, sharing = false, oldSharing = true, calendar = false;
  int osMajor = 5, osMinor = 1;
  const char *dsctaf = "1", *history = "1", *rooms = "0", *remote = "0";
};

// Starts the client in a chosen configuration and takes it down again, so that one test can run
// through several starts. The fakes, preferences and registry outlive a single start, so startWith
// writes each setting anew instead of relying on what the row before left.
class Menus : public CommandsFixture {
protected:
  // The client's start with the features of the row; the older sharing is taken away (the
  // sharing services' classes unregistered) while the window is made, then put back.
  bool startWith(const Features &f) {
    // The fakes' answers, the Windows version and the preferences are all in place before the
    // engine is made, so the whole start runs under them. The meeting service fails to be created
    // in every configuration.
    m_fake->provider = f.security;
    s_outside->noteCreation = f.replication ? S_OK : E_FAIL;
    s_outside->sharingCreation = f.sharing ? S_OK : E_FAIL;
    s_outside->meetingCreation = E_FAIL;
    // Begins with the default desktop version and replaces just major and minor, so the other
    // fields of the version stay as they were.
    win32::WindowsVersion version = win32::desktopDefaultVersion();
    version.major = DWORD(f.osMajor);
    version.minor = DWORD(f.osMinor);
    win32::setWindowsVersion(version);
    setPreference("General", "DSCTAF", f.dsctaf);
    setPreference("MMS", "TLE", f.history);
    setPreference("General", "MMS_EnableNetworks", f.rooms);
    setPreference("General", "RemoteConnect", f.remote);
    // A failure here leaves before any class is unregistered, so this early return has nothing to
    // put back.
    m_engine = CAppEngine::getInstance();
    if (m_engine == nullptr || !m_engine->createEngineWindow())
      return false;
    // The calendar class is gone only while createServices runs and is registered again straight
    // after, so later starts find it. EXPECT is used rather than ASSERT because a function that
    // returns bool cannot hold a fatal assertion; a failed deletion is recorded and the start goes
    // on.
    if (!f.calendar) {
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, kCalendarClass));
    }
    m_engine->createServices();
    if (!f.calendar) {
      EXPECT_EQ(S_OK, huxtest::registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/NEB_PIM_OUTLOOK.so"));
    }
    // Deleted after createServices and before runStartupFlow: the services are already created
    // with the classes present, and what looks for the classes during the startup flow finds them
    // missing. Moving this above createServices would test a different situation.
    if (!f.oldSharing) {
      for (const char *key : kSharingClasses)
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, key));
    }
    // The result is kept instead of returned at once, so the sharing classes are registered again
    // even when the startup flow fails. Otherwise one failed row would spoil the ones after it.
    const bool started = m_engine->runStartupFlow();
    if (!f.oldSharing) {
      for (const char *service : {"LUM_FTS", "NEB_PSS"})
        EXPECT_EQ(S_OK, huxtest::registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so"));
    }
    // Pending messages are handled before the window is looked up. Success needs the flow's own
    // result, a window object and a live window handle, because the tests use m_window without
    // further checks.
    pump();
    m_window = CfrmMain::getInstance();
    return started && m_window != nullptr && m_window->GetSafeHwnd() != nullptr;
  }
  // Ends the running client first and only then renews the middleware, which makes room for
  // another startWith in the same test.
  void restart() {
    stop();
    renewMiddleware();
  }
};

// Turns a menu into one text with an entry on each line. Comparing two such strings lets Google
// Test print a line by line difference, which is far easier to read than two printed vectors.
std::string joined(const Lines &lines) {
  std::string out;
  for (const std::string &line : lines)
    out += line + "\n";
  return out;
}

// Each row of features gives the File, Actions and Manage menus and the three context menus;
// the expected lists are the set-up's result, entry by entry.
TEST_F(Menus, EachFeatureSetGivesItsMenus) {
  // The order of the lists matters, since the rows below are filled by position: File, Actions,
  // Manage, then the user, group and member context menus. All six have the same type, so the
  // compiler would not notice two of them swapped.
  struct Row {
    Features features;
    Lines file, actions, manage, user, group, member;
  };
  // The notation of the expected lists: text, a space and the command id for an entry, " >" after
  // a popup's text, two spaces before what lies inside a popup, and "-" for a separator.
  const Lines plainFile = {"My &Status >", "  &Available 3122", "  A&way 3123", "  &Do Not Disturb 3124", "-",
                           "Open My &Received Files 3107", "Open My Shared &Folder 3139",
                           "Open &Transaction History 3282", "-", "&Close Window 3108", "E&xit 3101"};
  const Lines plainActions = {"Send Sticky Note 3112", "&Chat 3114",        "Send My &vCard 3201",
                              "Send &Files 3113",      "&View Shared Folders 3121", "&Print Files 3178"};
  const Lines groupsMenu = {"&Groups >", "  &Add Users to Group... 3102", "  Remove &Users from Group... 3103",
                            "  -", "  Cr&eate Group 3104", "  &Rename Group 3105", "  &Delete Group 3106"};
  const Lines roomsMenu = {"Rooms >", "  &Create Room... 3157", "  &Organize Rooms... 3159", "  -"};
  // Builds the Filters popup from two features. "Authenticated" comes before the sharing kinds and
  // "Internet Sharing" before "Web Page Sharing"; the folder and printer entries are added
  // regardless, so the row without the older sharing has to spell out its own list.
  auto filters = [](bool authenticated, bool internet) {
    Lines out = {"&Filters >", "  (&No Filter) 3266", "  -"};
    if (authenticated)
      out.push_back("  &Authenticated 3269");
    out.insert(out.end(), {"  &Folder Sharing 3267", "  &Printer Sharing 3268"});
    if (internet)
      out.push_back("  Internet Sharing 3271");
    out.push_back("  Web Page Sharing 3270");
    return out;
  };
  const Lines securityMenu = {"&Security >", "  &Authenticate User... 3176", "  -",
                              "  &Export My Certificate... 3170", "  &View My Certificate... 3171",
                              "  &Generate New Certificate... 3172", "  -", "  Certificate &Browser... 3175"};
  const Lines remoteMenu = {"Remote Connect >", "  Add Remote Device 3207", "  -", "  Discovery Refresh 3208",
                            "  Display IP Addresses 3209"};
  // Puts the popups one after another in the order given and closes with the separator and
  // Options, which end the Manage menu in every row.
  auto manage = [&](std::initializer_list<Lines> popups) {
    Lines out;
    for (const Lines &popup : popups)
      out.insert(out.end(), popup.begin(), popup.end());
    out.insert(out.end(), {"-", "&Options... 3110"});
    return out;
  };
  const Lines user = {"Send Sticky Note 3128", "&Chat 3129", "Send My &vCard 3202", "Send &Files 3130",
                      "&View Shared Folders 3137", "&Print Files 3179", "-", "Proper&ties 3131"};
  const Lines group = {"&Groups >", "  &Add Users to Group... 3132", "  Remove &Users from Group... 3133", "  -",
                       "  Cr&eate Group 3134", "  &Rename Group 3135", "  &Delete Group 3136", "-",
                       "Send Sticky Note 3128", "&Chat 3129", "Send My &vCard 3202", "Send &Files 3130",
                       "&View Shared Folders 3137", "&Print Files 3179"};
  const Lines member = {"Remove &Users from Group 3120", "-", "Send Sticky Note 3128", "&Chat 3129",
                        "Send My &vCard 3202", "Send &Files 3130", "&View Shared Folders 3137",
                        "&Print Files 3179", "-", "Proper&ties 3131"};
  // Returns a copy with entries put in before index at; the base list is taken by value and stays
  // as it was. An index equal to the length appends: plainActions has 6 entries, so
  // with(plainActions, 6, ...) adds at the end.
  auto with = [](Lines lines, size_t at, Lines added) {
    lines.insert(lines.begin() + long(at), added.begin(), added.end());
    return lines;
  };
  // Returns a copy lacking the named lines. Each equal line goes, so naming "-" here would strip
  // all the separators at once.
  auto without = [](Lines lines, std::initializer_list<std::string> gone) {
    for (const std::string &line : gone)
      lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
    return lines;
  };
  const Lines plainManage = manage({groupsMenu, filters(false, false)});
  const Lines replicate = {"-", "&Replicate Databases 3167"};

  Features security{"security"};
  security.security = true;
  Features replication{"replication"};
  replication.replication = true;
  Features replicationOldOff{"replication without the older sharing"};
  replicationOldOff.replication = true;
  replicationOldOff.oldSharing = false;
  Features sharingXp{"connection sharing on class 9"};
  sharingXp.sharing = true;
  // Has the same sharing service as the row before but reports Windows 4.0. Its expected menus are
  // the plain ones, which shows that the service alone does not bring the Internet entries.
  Features sharingNt4{"connection sharing on class 5"};
  sharingNt4.sharing = true;
  sharingNt4.osMajor = 4;
  sharingNt4.osMinor = 0;
  Features friend_{"tell a friend"};
  friend_.dsctaf = "0";
  Features noHistory{"no history"};
  noHistory.history = "0";
  Features rooms{"room row"};
  rooms.rooms = "1";
  Features remote{"remote connect"};
  remote.remote = "1";
  Features calendar{"calendar"};
  calendar.calendar = true;

  // Index 7 of the user menu and 9 of the member menu are both "Properties", so the new entry
  // lands between the existing separator and it, with a separator of its own after it. The group
  // menu has no Properties; there, index 14 is the end, and the separator goes in front instead.
  const Lines replicationUser = with(user, 7, {"&Replicate Databases 3211", "-"});
  const Lines replicationMember = with(member, 9, {"&Replicate Databases 3211", "-"});
  // Each row is written as its difference from the plain lists. The security row, for example,
  // puts "Authenticate" at 0 of the user menu but at 2 of the member menu, behind "Remove Users
  // from Group" and its separator. The whiteboard entry is left out here and added when the lists
  // are compared.
  const Row rows[] = {
      {Features{"plain"}, plainFile, plainActions, plainManage, user, group, member},
      {security, plainFile, plainActions, manage({groupsMenu, filters(true, false), securityMenu}),
       with(user, 0, {"&Authenticate 3174", "-"}), group, with(member, 2, {"&Authenticate 3174", "-"})},
      {replication, plainFile, with(plainActions, 6, replicate), plainManage, replicationUser,
       with(group, 14, {"-", "&Replicate Databases 3211"}), replicationMember},
      // Without the older sharing neither the main menu nor the context menus offer folders to
      // view or files to print; the filters keep the kinds this machine shares.
      {replicationOldOff, without(plainFile, {"Open My Shared &Folder 3139"}),
       with(without(plainActions, {"&View Shared Folders 3121", "&Print Files 3178"}), 4, replicate),
       manage({groupsMenu, Lines{"&Filters >", "  (&No Filter) 3266", "  -", "  Web Page Sharing 3270"}}),
       without(replicationUser, {"&View Shared Folders 3137", "&Print Files 3179"}),
       without(with(group, 14, {"-", "&Replicate Databases 3211"}), {"&View Shared Folders 3137", "&Print Files 3179"}),
       without(replicationMember, {"&View Shared Folders 3137", "&Print Files 3179"})},
      {sharingXp, plainFile, with(plainActions, 6, {"-", "Share &Internet >", "  &Share 3182", "  &Unshare 3183",
                                                    "  &View Connected Users 3184", "  -", "  &Connect 3185",
                                                    "  &Disconnect 3186"}),
       manage({groupsMenu, filters(false, true)}), user, group, member},
      {sharingNt4, plainFile, plainActions, plainManage, user, group, member},
      {friend_, plainFile, with(plainActions, 6, {"-", "Send Marvane to a Friend 3219"}), plainManage, user, group,
       member},
      {noHistory, without(plainFile, {"Open &Transaction History 3282"}), plainActions, plainManage, user, group,
       member},
      // The room row puts "Rooms" between "&Groups" and "&Filters".
      {rooms, plainFile, plainActions, manage({groupsMenu, roomsMenu, filters(false, false)}), user, group, member},
      {remote, plainFile, plainActions, manage({groupsMenu, filters(false, false), remoteMenu}), user, group, member},
      {calendar, plainFile, with(plainActions, 6, {"-", "Share Ca&lendar 3196"}), plainManage,
       with(user, 7, {"Share Ca&lendar 3210", "-"}), with(group, 14, {"-", "Share Ca&lendar 3210"}),
       with(member, 9, {"Share Ca&lendar 3210", "-"})},
  };
  // The whiteboard service is there in every row: its tool's entry comes before "Send My &vCard".
  auto whiteboard = [](Lines lines, const std::string &vCard, const std::string &entry) {
    // Looks for the vCard entry by its full text with the id, which differs between the Actions
    // menu (3201) and the context menus (3202). If it is not found the list comes back unchanged,
    // and the comparison then fails on the missing whiteboard line.
    const auto at = std::find(lines.begin(), lines.end(), vCard);
    if (at != lines.end())
      lines.insert(at, entry);
    return lines;
  };
  // Every row is a full start and stop of the client. The menu comparisons are EXPECTs, so one
  // wrong menu does not hide the others, while a failed start ends the test because there would be
  // no window to read.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.features.name);
    ASSERT_TRUE(startWith(row.features));
    const std::string board = "&Whiteboard 3205";
    EXPECT_EQ(joined(row.file), joined(entries(mainSubmenu(0))));
    EXPECT_EQ(joined(whiteboard(row.actions, "Send My &vCard 3201", "&Whiteboard 3204")),
              joined(entries(mainSubmenu(1))));
    EXPECT_EQ(joined(row.manage), joined(entries(mainSubmenu(2))));
    EXPECT_EQ(joined(whiteboard(row.user, "Send My &vCard 3202", board)),
              joined(entries(::GetSubMenu(m_window->userMenu(), 0))));
    EXPECT_EQ(joined(whiteboard(row.group, "Send My &vCard 3202", board)),
              joined(entries(::GetSubMenu(m_window->groupMenu(), 0))));
    EXPECT_EQ(joined(whiteboard(row.member, "Send My &vCard 3202", board)),
              joined(entries(::GetSubMenu(m_window->memberMenu(), 0))));
    restart();
  }
}

// Showing the room row later rebuilds the Manage menu with "Rooms" in its place; hiding it takes
// it out again, and the filter button keeps the live Filters menu.
TEST_F(Menus, TheRoomRowRebuildsTheManageMenu) {
  ASSERT_TRUE(startWith(Features{"plain"}));
  // Keeps only the lines that end in " >". "&Groups >" stays, while "  &Add Users to Group...
  // 3102" ends in its id and drops out, as do separators; the length check keeps the position
  // given to compare from going below zero.
  auto popups = [this] {
    Lines out;
    for (const std::string &line : entries(mainSubmenu(2)))
      if (line.size() > 2 && line.compare(line.size() - 2, 2, " >") == 0)
        out.push_back(line);
    return out;
  };
  EXPECT_EQ((Lines{"&Groups >", "&Filters >"}), popups());
  // Despite its name, this call shows and hides the room row here, as the popups expected after it
  // tell.
  m_window->setToolbarShown(true);
  EXPECT_EQ((Lines{"&Groups >", "Rooms >", "&Filters >"}), popups());
  // The window's own index and the position in the menu agree only while "Rooms" is shown.
  // Afterwards "Filters" is second in the menu but still manageSubmenu(2), so a menu position must
  // not be used as an index for manageSubmenu.
  EXPECT_EQ(m_window->manageSubmenu(1), ::GetSubMenu(mainSubmenu(2), 1));
  m_window->setToolbarShown(false);
  EXPECT_EQ((Lines{"&Groups >", "&Filters >"}), popups());
  // The filter button holds a menu handle of its own, which would go stale if the rebuild made a
  // new Filters menu without telling the button. The last check shows that the Rooms menu is taken
  // out of the Manage menu but not destroyed, so it can be put back.
  C32BUTTONINFO info{};
  info.mask = C32BIF_SUBMENU;
  ASSERT_TRUE(m_window->buttonBar().getButton(m_window->filterButtonId(), &info));
  EXPECT_EQ(m_window->manageSubmenu(2), info.submenu);
  EXPECT_TRUE(::IsMenu(m_window->manageSubmenu(1)));
}

// Each command's update handler over what the focused list points at: one table of profile
// and command.
TEST_F(Menus, UpdateHandlersFollowTheProfile) {
  // Set before the start, as in startWith, since the security popup fetched below as
  // manageSubmenu(3) belongs to a client with a security provider.
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int bob = addPeer("Bob", LUM_MMS_EUserStatus_AWAY);
  const int uma = addPeer("Uma", LUM_MMS_EUserStatus_ONLINE, false, true);
  const int vic = addPeer("Vic", LUM_MMS_EUserStatus_AWAY, false, true);
  mmstest::PeerInfo printing;
  printing.friendly = "Pat";
  printing.trusts = true;
  printing.printerSharing = true;
  const int pat = int(peer(printing, true, true, "Pat"));
  // Pat is made through peer() with a printer to share, so the test itself waits for the row that
  // findUserRow needs later.
  waitForRow(LUM_VREN_HUid(pat));
  HMENU user = ::GetSubMenu(m_window->userMenu(), 0);
  HMENU group = ::GetSubMenu(m_window->groupMenu(), 0);
  HMENU groups = m_window->manageSubmenu(0);
  HMENU securityMenu = m_window->manageSubmenu(3);
  m_window->createGroup("Team", false);
  for (int id : {ann, bob})
    m_engine->addMember("Team", UINT(id));
  m_window->selectGroup("Team");

  // Focuses the tree first, because the handlers go by the focused list, then replaces the whole
  // selection and refreshes the profile explicitly. The state read afterwards belongs to the
  // complete selection and not to a step halfway. An empty list means that nobody is chosen.
  auto treeSelection = [&](std::initializer_list<int> ids) {
    tree().SetFocus();
    quietly([&] {
      tree().clearSelection();
      for (int id : ids)
        selectInTree(m_window->findUserRow(id));
    });
    m_window->updateProfileFromSelection();
  };
  // An empty select keeps the selection of the case before it, and a null menu asks the loop for a
  // temporary menu that holds only the command.
  struct Case {
    const char *profile;
    std::function<void()> select;
    HMENU menu;
    UINT command;
    const char *state;
  };
  // The order counts: the cases with an empty select lean on the last one that chose something.
  // The pairs show how a selection combines. For 3128, Bob with Uma is on but Bob with Vic is off,
  // as one unsuitable user disables the entry for all. For 3137, Ann alone is on but Ann with Bob
  // is off.
  const Case cases[] = {
      {"Ann", [&] { treeSelection({ann}); }, user, 3128, "on"},
      {"Bob away", [&] { treeSelection({bob}); }, user, 3128, "on"},
      {"Uma unauthenticated", [&] { treeSelection({uma}); }, user, 3128, "on"},
      {"Bob away and Uma unauthenticated online", [&] { treeSelection({bob, uma}); }, user, 3128, "on"},
      {"Vic unauthenticated away", [&] { treeSelection({vic}); }, user, 3128, "off"},
      {"Bob and Vic", [&] { treeSelection({bob, vic}); }, user, 3128, "off"},
      {"no one", [&] { treeSelection({}); }, user, 3128, "off"},
      {"Ann", [&] { treeSelection({ann}); }, user, 3129, "on"},
      {"Bob away", [&] { treeSelection({bob}); }, user, 3129, "off"},
      {"Ann", [&] { treeSelection({ann}); }, user, 3137, "on"},
      {"Ann and Bob", [&] { treeSelection({ann, bob}); }, user, 3137, "off"},
      {"Uma", [&] { treeSelection({uma}); }, user, 3137, "on"},
      {"Ann", [&] { treeSelection({ann}); }, user, 3179, "off"},
      {"Pat shares a printer", [&] { treeSelection({pat}); }, user, 3179, "on"},
      {"Pat and Ann", [&] { treeSelection({pat, ann}); }, user, 3179, "off"},
      {"Ann", [&] { treeSelection({ann}); }, user, 3174, "off"},
      {"Uma", [&] { treeSelection({uma}); }, user, 3174, "on"},
      {"Bob", [&] { treeSelection({bob}); }, user, 3131, "on"},
      {"Ann and Bob", [&] { treeSelection({ann, bob}); }, user, 3131, "off"},
      {"no one", [&] { treeSelection({}); }, securityMenu, 3176, "on"},
      {"Uma", [&] { treeSelection({uma}); }, securityMenu, 3176, "on"},
      {"Ann", [&] { treeSelection({ann}); }, securityMenu, 3176, "off"},
      {"group Team", [&] {
         // The focus has to move to the group list before the profile is refreshed; with the tree
         // still focused the profile would describe the chosen users and not the group.
         m_window->groupList()->SetFocus();
         m_window->groupList()->setItemState(m_window->findGroupRow("Team"), NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
         m_window->updateProfileFromSelection();
       }, groups, 3102, "on"},
      {"group Team", [] {}, group, 3135, "on"},
      {"group Team", [] {}, groups, 3104, "on"},
      {"no group", [&] { treeSelection({ann}); }, groups, 3102, "off"},
      {"no group", [] {}, groups, 3105, "off"},
      // Menu entries whose command has no update handler never show enabled.
      {"any", [] {}, nullptr, 2137, "off"},
      // The filter entry of internet sharing is the filter handlers' (the sharing fake is there).
      {"any", [] {}, nullptr, 3271, "on"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " / " + std::to_string(c.command));
    c.select();
    HMENU menu = c.menu;
    if (menu == nullptr) {
      // A menu of the test's own holding the id: the window leaves it disabled.
      menu = ::CreatePopupMenu();
      ::AppendMenu(menu, MF_STRING, c.command, TEXT("Select Databases..."));
    }
    // The temporary menu belongs to the test and is destroyed after its state is read. The other
    // handles belong to the window and must be left alone.
    EXPECT_EQ(c.state, stateOf(menu, c.command));
    if (c.menu == nullptr)
      ::DestroyMenu(menu);
  }
}

// The Actions menu greys what the users' menu greys for the same selection (a peer in Do Not
// Disturb, one that shares no folder or printer); with nobody selected its entries stay, to ask
// whom. A command that reaches nobody of a selection says so instead of doing nothing.
TEST_F(Menus, TheActionsMenuGreysWhatTheUsersMenuGreys) {
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, false);
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int dan = addPeer("Dan", LUM_MMS_EUserStatus_DND);
  mmstest::PeerInfo printing;
  printing.friendly = "Pat";
  printing.trusts = true;
  printing.printerSharing = true;
  const int pat = int(peer(printing, false, true, "Pat"));
  waitForRow(LUM_VREN_HUid(pat));
  HMENU user = ::GetSubMenu(m_window->userMenu(), 0);
  HMENU actions = mainSubmenu(1);
  // Each pair is the Actions menu's command followed by the context menu's command for the same
  // action, for example 3112 and 3128 for the sticky note.
  const std::pair<UINT, UINT> pairs[] = {{3112, 3128}, {3114, 3129}, {3113, 3130}, {3201, 3202},
                                         {3121, 3137}, {3178, 3179}, {3204, 3205}, {3196, 3210}};
  struct Selection {
    const char *name;
    std::vector<int> ids;
  } selections[] = {{"Ann", {ann}}, {"Dan in Do Not Disturb", {dan}}, {"Pat", {pat}}, {"Ann and Dan", {ann, dan}},
                    {"nobody", {}}};
  // Counts the entries expected to be grey. Without the check after the loop, the test would also
  // pass if both menus simply left everything enabled.
  int greyed = 0;
  for (const Selection &selection : selections) {
    tree().SetFocus();
    quietly([&] {
      tree().clearSelection();
      for (int id : selection.ids)
        selectInTree(m_window->findUserRow(id));
    });
    m_window->updateProfileFromSelection();
    for (auto [action, context] : pairs) {
      SCOPED_TRACE(std::string(selection.name) + " / " + std::to_string(action));
      // With nobody selected the two menus differ on purpose, so the users' menu is not asked and
      // "on" is expected. In every other case its state is the expected value.
      const std::string expected = selection.ids.empty() ? "on" : stateOf(user, context);
      EXPECT_EQ(expected, stateOf(actions, action));
      greyed += expected == "off";
    }
  }
  EXPECT_GT(greyed, 0);

  // Dan alone chosen for a sticky note: nobody is left to send to, and a box says why
  std::vector<std::string> boxes;
  // The hook answers each message box with IDOK, so nothing waits for a user, and keeps the text.
  // It refers to the local vector and therefore has to be removed before the test ends.
  win32::setMessageBoxHook([&](const std::string &, const std::string &text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  tree().SetFocus();
  quietly([&] {
    tree().clearSelection();
    selectInTree(m_window->findUserRow(dan));
  });
  m_window->updateProfileFromSelection();
  // The chat entry is grey for Dan, yet the sticky note command is sent directly and must answer
  // with a box.
  EXPECT_EQ("off", stateOf(actions, 3114)) << "a chat with Dan in Do Not Disturb";
  command(3112);
  win32::setMessageBoxHook(nullptr);
  // Fatal, because the next line reads boxes[0]; the exact count also catches a second box for the
  // same command.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find("Do Not Disturb")) << boxes[0];
}

// 20 members disable "Add Users to Group...", 20 groups "Create Group"; the filter's
// internet-sharing entry follows the filter handlers; Instant network checks while entered.
TEST_F(Menus, LimitsDisableTheirEntries) {
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  HMENU groups = m_window->manageSubmenu(0);
  m_window->createGroup("Big", false);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "P" + std::to_string(i);
    const int id = addPeer(name.c_str(), LUM_MMS_EUserStatus_ONLINE);
    m_engine->addMember("Big", UINT(id));
  }
  m_window->selectGroup("Big");
  // The limit is tested only if all 20 really arrived, so a shortfall stops the test here rather
  // than showing up as a wrong menu state.
  ASSERT_EQ(20, m_window->memberList()->getItemCount());
  m_window->groupList()->SetFocus();
  m_window->updateProfileFromSelection();
  EXPECT_EQ("off", stateOf(groups, 3102));
  EXPECT_EQ("on", stateOf(groups, 3104));
  // Counting starts at 1 because "Big" is already the first group: G1 to G19 bring the total to
  // 20. With one group "Create Group" was still on.
  for (int i = 1; i < 20; ++i)
    m_window->createGroup(CString(("G" + std::to_string(i)).c_str()), false);
  ASSERT_EQ(20, m_window->groupList()->getItemCount());
  EXPECT_EQ("off", stateOf(groups, 3104));
  // The instant network's entry is checked while one is entered.
  HMENU own = ::CreatePopupMenu();
  ::AppendMenu(own, MF_STRING, 3225, TEXT("Use Marvane Instant Network"));
  // The entry sits in a menu of the test's own and stays disabled throughout; only the check mark
  // changes.
  EXPECT_EQ("off", stateOf(own, 3225));
  // The same call with the same argument switches back and forth: the first one sets the check
  // mark and the second clears it.
  m_window->setInstantNetworkButton(1);
  EXPECT_EQ("off+checked", stateOf(own, 3225));
  m_window->setInstantNetworkButton(1);
  EXPECT_EQ("off", stateOf(own, 3225));
  ::DestroyMenu(own);
}

} // namespace

namespace {

// Goldens: the Actions menu with every feature this system can offer, open with its states.
TEST_F(Menus, GoldenActionsMenu) {
  Features every{"every feature"};
  // The older sharing and the Windows version keep their defaults, which the Internet entries
  // need, and dsctaf has to be "0" for the friend entry to appear.
  every.security = every.replication = every.sharing = every.calendar = true;
  every.dsctaf = "0";
  setPreference("MMS", "Friendly Name", "Me");
  ASSERT_TRUE(startWith(every));
  // A fixed place and size keep the popup at the same spot on the screen in each run, which a
  // comparison with a stored picture relies on.
  m_window->MoveWindow(20, 20, 260, 500);
  pump();
  RECT window = maintest::screenRectOf(m_window->GetSafeHwnd());
  // The call returns with the popup still open, so the test can find and capture it and then close
  // it with Escape.
  ASSERT_TRUE(trackCmdBarPopupMenu(mainSubmenu(1), 0, window.left + 30, window.top + 60, m_window->GetSafeHwnd()));
  pump();
  HWND popup = maintest::openPopupOf(m_window->GetSafeHwnd());
  ASSERT_NE(nullptr, popup);
  uitest::expectGolden(uihost::captureRect(maintest::screenRectOf(popup)), "main_actions_menu", true);
  win32ui::injectKey(VK_ESCAPE, true, u"");
  win32ui::injectKey(VK_ESCAPE, false, u"");
  pump();
  EXPECT_EQ(nullptr, maintest::openPopupOf(m_window->GetSafeHwnd()));
}

// The user tree's menu for a user who has not been authenticated, opened by a right click.
TEST_F(Menus, GoldenUserMenuWithAuthenticate) {
  Features security{"security"};
  security.security = true;
  setPreference("MMS", "Friendly Name", "Me");
  ASSERT_TRUE(startWith(security));
  m_window->MoveWindow(20, 20, 260, 500);
  pump();
  const int uma = addPeer("Uma", LUM_MMS_EUserStatus_ONLINE, false, true);
  // The left click chooses the row before the right click opens the menu, so the menu's states are
  // those for Uma.
  click(treeRowPoint(m_window->findUserRow(uma)));
  click(treeRowPoint(m_window->findUserRow(uma)), WM_RBUTTONDOWN, WM_RBUTTONUP);
  HWND popup = maintest::openPopupOf(m_window->GetSafeHwnd());
  ASSERT_NE(nullptr, popup);
  uitest::expectGolden(uihost::captureRect(maintest::screenRectOf(popup)), "main_user_menu", true);
  win32ui::injectKey(VK_ESCAPE, true, u"");
  win32ui::injectKey(VK_ESCAPE, false, u"");
  pump();
}


// The wheel scrolls the user tree that has the focus, 30 pixels an event whatever its
// distance, and the member list.
TEST_F(Menus, TheWheelScrollsTheUserTreeAndTheMemberList) {
  setPreference("MMS", "Friendly Name", "Me");
  ASSERT_TRUE(startWith(Features{"plain"}));
  m_window->MoveWindow(20, 20, 260, 400);
  pump();
  std::vector<int> ids;
  // Adding 10 gives all names two digits, P10 to P49, so their text order is also their number
  // order; P2 would sort after P10.
  for (int i = 0; i < 40; ++i)
    ids.push_back(addPeer(("P" + std::to_string(10 + i)).c_str(), LUM_MMS_EUserStatus_ONLINE));
  const POINT row = treeRowPoint(m_window->findUserRow(ids[0]));
  click(row);
  ASSERT_EQ(m_window->userTree()->GetSafeHwnd(), ::GetFocus());
  // Each pair is the wheel distance and the position expected after it. The position goes 0, 30,
  // 60, 30, 0: the event of -240 moves it by 30 and not 60, and 360 upwards also takes back just
  // 30.
  const int steps[][2] = {{-120, 30}, {-240, 60}, {120, 30}, {360, 0}};
  for (const auto &step : steps) {
    win32ui::injectWheel(step[0], row);
    pump();
    EXPECT_EQ(m_window->userTree()->getScrollPos().y, step[1]) << "after a wheel of " << step[0];
  }
  m_window->createGroup("Many", false);
  for (size_t i = 0; i < 20; ++i) // a group's most
    m_engine->addMember("Many", UINT(ids[i]));
  m_window->selectGroup("Many");
  HUX_CListCtrl *members = m_window->memberList();
  ASSERT_EQ(20, members->getItemCount());
  // The command toggles the section, so sending it while the list is already visible would hide
  // the list.
  if (!members->IsWindowVisible()) { // the group section opens below the tree
    m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_GROUPS);
    pump();
  }
  ASSERT_TRUE(members->IsWindowVisible());
  const POINT member = listRowPoint(members, 0);
  click(member);
  ASSERT_EQ(members->GetSafeHwnd(), ::GetFocus());
  // Only the direction is checked on the way down, not the distance; the way back must end exactly
  // at the top.
  win32ui::injectWheel(-120, member);
  pump();
  EXPECT_GT(members->getScrollPos().y, 0) << "the member list moved down";
  win32ui::injectWheel(120, member);
  pump();
  EXPECT_EQ(members->getScrollPos().y, 0);
}

// The menu key and Shift+F10 open the focus row's menu below its text; a right click opens it
// at the point.
TEST_F(Menus, TheMenuKeyAndARightClickOpenAUsersActions) {
  setPreference("MMS", "Friendly Name", "Me");
  ASSERT_TRUE(startWith(Features{"plain"}));
  m_window->MoveWindow(20, 20, 260, 500);
  pump();
  const int uma = addPeer("Uma", LUM_MMS_EUserStatus_ONLINE);
  const HWND main = m_window->GetSafeHwnd();
  // Sends Escape and reports whether the popup has gone, so each caller can check that no menu is
  // left open for the next step.
  auto closeMenu = [&] {
    win32ui::injectKey(VK_ESCAPE, true, u"");
    win32ui::injectKey(VK_ESCAPE, false, u"");
    pump();
    return maintest::openPopupOf(main) == nullptr;
  };
  auto menuKey = [&] {
    win32ui::injectKey(VK_APPS, true, u"");
    win32ui::injectKey(VK_APPS, false, u"");
    pump();
  };
  // Shift goes down before F10 and comes up after it, so F10 arrives with Shift held for both its
  // press and its release.
  auto shiftF10 = [&] {
    win32ui::injectKey(VK_SHIFT, true, u"");
    win32ui::injectKey(VK_F10, true, u"");
    win32ui::injectKey(VK_F10, false, u"");
    win32ui::injectKey(VK_SHIFT, false, u"");
    pump();
  };
  const POINT row = treeRowPoint(m_window->findUserRow(uma));
  click(row);
  // The keyboard has no point to offer, so the menu opens for the focus row. This makes sure that
  // row is Uma's before the keys are tried.
  ASSERT_EQ(m_window->userTree()->getFocusItem(), m_window->findUserRow(uma));
  // The two lambdas have different types, so both are wrapped in std::function to fit into one
  // list.
  for (const auto &open : {std::function<void()>(menuKey), std::function<void()>(shiftF10)}) {
    open();
    HWND popup = maintest::openPopupOf(main);
    ASSERT_NE(nullptr, popup) << "the keyboard opens the user's actions";
    const RECT at = maintest::screenRectOf(popup);
    // The top must lie strictly between the clicked point and 20 pixels below it. That tells the
    // keyboard's placement from the right click's, where the top equals the point exactly.
    EXPECT_GT(at.top, row.y) << "below the row's text";
    EXPECT_LT(at.top, row.y + 20);
    EXPECT_TRUE(closeMenu());
  }
  click(row, WM_RBUTTONDOWN, WM_RBUTTONUP);
  HWND popup = maintest::openPopupOf(main);
  ASSERT_NE(nullptr, popup) << "a right click opens them too";
  EXPECT_EQ(maintest::screenRectOf(popup).top, row.y);
  EXPECT_TRUE(closeMenu());
  // the member list's focus row: the member menu
  m_window->createGroup("Team", false);
  m_engine->addMember("Team", UINT(uma));
  m_window->selectGroup("Team");
  HUX_CListCtrl *members = m_window->memberList();
  if (!members->IsWindowVisible()) {
    m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_GROUPS);
    pump();
  }
  // The click moves the focus from the tree to the member list, so the same key now has to open
  // the menu for the member list's row.
  click(listRowPoint(members, 0));
  ASSERT_EQ(members->GetSafeHwnd(), ::GetFocus());
  menuKey();
  EXPECT_NE(nullptr, maintest::openPopupOf(main)) << "the member's actions";
  EXPECT_TRUE(closeMenu());
}
} // namespace
