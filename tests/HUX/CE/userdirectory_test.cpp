// The user directory: the notices the frame gets for new and changed peers, display names,
// list items, the filter kept in "FilterPref", the filter and rooms menus, rooms and groups.
#include "CEDirectoryTest.h"
#include "CEResource.h"

#include <gtest/gtest.h>

namespace {

using cetest::peerRecord;
using cetest::setField;
using Lines = std::vector<std::string>;

class UserDirectory : public cetest::DirectoryTest {};

// Turns a CString into UTF-8, so expected values can be written as plain narrow literals.
std::string text(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

// Reads a menu back as pairs of command id and label, in menu order. A separator comes out as id 0
// with an empty label, which the rooms test counts on as {0, ""}.
std::vector<std::pair<UINT, std::string>> menuItems(HMENU menu) {
  std::vector<std::pair<UINT, std::string>> items;
  // GetMenuItemCount gives -1 for a handle that is not a menu, so the loop never runs and the
  // result is an empty list.
  for (int position = 0; position < ::GetMenuItemCount(menu); ++position) {
    // Zeroed on each pass, so an item without text gives an empty label and not the one before it.
    // Labels longer than 127 characters are cut.
    TCHAR label[128] = {};
    ::GetMenuString(menu, UINT(position), label, 128, MF_BYPOSITION);
    items.emplace_back(::GetMenuItemID(menu, position), win32::toUtf8(label));
  }
  return items;
}

TEST_F(UserDirectory, ANewPeerPostsNewOnlyAndTheSameRecordAgainPostsInfoChange) {
  CCEUserDirectory directory;
  connect(directory);
  // messages() hands over what has been collected and empties it. Calling it here drops whatever
  // connecting caused, so the next comparison sees the peer's own notice alone.
  messages();
  LUM_MMS_TUserInfo info = peerRecord(7, u"Ann");
  directory.onRemoteUserUpdate(&info, FALSE);
  EXPECT_EQ(Lines{"WM_USER_NEW 7 0"}, messages());
  // An update with no difference still posts a notice: 512 is 0x200, the bit present in each
  // change notice, here with no field bit beside it.
  directory.onRemoteUserUpdate(&info, FALSE);
  EXPECT_EQ(Lines{"WM_USER_INFOCHANGE 7 512"}, messages());

  // The local device never gets an entry; an unknown handle is asked of the service, uncached.
  LUM_MMS_TUserInfo local = peerRecord(CCEUserDirectory::kLocalUser, u"Me");
  directory.onRemoteUserUpdate(&local, FALSE);
  EXPECT_EQ(Lines{}, messages());
  CDWordArray handles;
  directory.getUserHandles(handles);
  ASSERT_EQ(1, handles.GetSize());
  EXPECT_EQ(7u, handles[0]);
  membership.users[9] = peerRecord(9, u"Nine");
  EXPECT_EQ("Nine", text(directory.getDisplayName(9)));
  // The array still holds one handle from the first call. A count of 1 again shows both that 9 was
  // not added and that the call replaces the array's content instead of appending to it.
  directory.getUserHandles(handles);
  EXPECT_EQ(1, handles.GetSize());
}

// Sends a base record, changes one field, sends it again and compares the whole list of notices.
// The phone row, for example, has bit 0x40, so the expected value is 0x200 | 0x40 = 0x240, written
// in decimal as 576.
TEST_F(UserDirectory, EachChangedFieldSetsItsBit) {
  const struct {
    const char *field;
    // A lambda without captures converts to this plain function pointer, so each row can carry its
    // own edit of the record.
    void (*change)(LUM_MMS_TUserInfo &);
    // The bit expected on top of 0x200. With 0 the notice still goes out, but as a bare 512, so a
    // listener cannot tell from it that the room or printer sharing changed.
    int bit;
  } cases[] = {
      {"status", [](LUM_MMS_TUserInfo &i) { i.eStatus = LUM_MMS_EUserStatus_DND; }, 0x1},
      {"device", [](LUM_MMS_TUserInfo &i) { i.eDeviceType = LUM_MMS_EDeviceType_PPC; }, 0x2},
      {"computer", [](LUM_MMS_TUserInfo &i) { setField(i.wszComputerName, u"OTHER"); }, 0x4},
      {"email", [](LUM_MMS_TUserInfo &i) { setField(i.wszEmailAddr, u"a@b.c"); }, 0x8},
      {"friendly", [](LUM_MMS_TUserInfo &i) { setField(i.wszFriendlyName, u"Anna"); }, 0x10},
      {"lotus", [](LUM_MMS_TUserInfo &i) { setField(i.wszLotusUserName, u"ann/lotus"); }, 0x20},
      {"phone", [](LUM_MMS_TUserInfo &i) { setField(i.wszPhoneNum, u"555"); }, 0x40},
      {"login", [](LUM_MMS_TUserInfo &i) { setField(i.wszWinLoginName, u"ann"); }, 0x80},
      {"email available", [](LUM_MMS_TUserInfo &i) { i.bEmailAvailable = 1; }, 0x100},
      {"shared files", [](LUM_MMS_TUserInfo &i) { i.bEnableSharedFiles = 1; }, 0x400},
      {"security", [](LUM_MMS_TUserInfo &i) { i.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE; }, 0x1000},
      {"certificate", [](LUM_MMS_TUserInfo &i) { setField(i.wszCertificateName, u"Ann C"); }, 0x2000},
      {"room (no bit)", [](LUM_MMS_TUserInfo &i) { setField(i.wszNetworkName, u"Lab"); }, 0},
      {"printers (no bit)", [](LUM_MMS_TUserInfo &i) { i.bPrinterSharingEnabled = 1; }, 0},
  };
  for (const auto &c : cases) {
    // A new directory for each row: in a reused one, handle 7 would already be known and would
    // still carry the previous row's change, adding that field's bit to this row's result.
    CCEUserDirectory directory;
    connect(directory);
    LUM_MMS_TUserInfo info = peerRecord(7, u"Ann");
    directory.onRemoteUserUpdate(&info, FALSE);
    messages();
    // The same record object is edited and passed in again, so a difference can be found only if
    // the directory compares it with a copy of its own, not with a kept pointer.
    c.change(info);
    directory.onRemoteUserUpdate(&info, FALSE);
    Lines expected;
    // Only the shown name's change is sent, and before the posted change bits.
    if (std::string(c.field) == "friendly") expected.push_back("WM_DISPLAYNAMECHANGE 7 Anna");
    expected.push_back("WM_USER_INFOCHANGE 7 " + std::to_string(0x200 | c.bit));
    EXPECT_EQ(expected, messages()) << c.field;
  }
}

// Formats names straight from a record, without connecting the directory. The preference picks the
// field, an empty choice falls back to the friendly name, and the result is stripped of control
// characters and limited to 64 characters.
TEST_F(UserDirectory, DisplayNames) {
  // Used to pass the length limit: "A", a bell and 80 x make 82 characters; without the bell 81
  // are left, and the cut to 64 keeps "A" and 63 x.
  const std::u16string eighty(80, u'x');
  const struct {
    const char *what;
    // Which name is preferred: 0 friendly, 1 login, 2 computer, 3 certificate.
    int setting;
    // The certificate name is used only with security on; otherwise setting 3 gives the friendly
    // name even when the record holds a certificate name.
    bool security;
    std::u16string friendly, login, computer, certificate;
    std::string shown;
  } cases[] = {
      {"friendly by default", 0, false, u"Ann", u"ann", u"ANN-PC", u"Ann C", "Ann"},
      {"login", 1, false, u"Ann", u"ann", u"ANN-PC", u"", "ann"},
      {"empty login: friendly", 1, false, u"Ann", u"", u"ANN-PC", u"", "Ann"},
      {"computer", 2, false, u"Ann", u"ann", u"ANN-PC", u"", "ANN-PC"},
      {"certificate", 3, true, u"Ann", u"ann", u"ANN-PC", u"Ann C", "Ann C"},
      {"certificate without security: friendly", 3, false, u"Ann", u"ann", u"ANN-PC", u"Ann C", "Ann"},
      {"all empty", 0, false, u"", u"", u"", u"", ""},
      {"a bell removed, 64 characters", 0, false, u"A\u0007" + eighty, u"", u"", u"", "A" + std::string(63, 'x')},
      {"controls only: the device name", 0, false, u"\u0007\u001b", u"", u"ANN-PC", u"", "ANN-PC"},
  };
  for (const auto &c : cases) {
    // Security and the name setting live outside the directory, so both are set for each row;
    // otherwise a row would run with the values left by the one before it.
    setSecurity(c.security);
    CCEUIContext::instance().m_nDisplayNameSetting = c.setting;
    CCEUserDirectory directory;
    LUM_MMS_TUserInfo info = peerRecord(7, u"");
    setField(info.wszFriendlyName, c.friendly);
    setField(info.wszWinLoginName, c.login);
    setField(info.wszComputerName, c.computer);
    setField(info.wszCertificateName, c.certificate);
    EXPECT_EQ(c.shown, text(directory.formatDisplayName(info))) << c.what;
  }
}

// Checks how status, device and security state turn into a list item's icon, state mark, style
// bits and colour. Offline rows are grey whatever the device.
TEST_F(UserDirectory, ListItems) {
  const struct {
    const char *what;
    bool security;
    LUM_MMS_EUserStatus status;
    LUM_MMS_EDeviceType device;
    LUM_MMS_ESecurityStatuses securityStatus;
    // The icon depends on status and device together: offline is 4 on a PC and 9 on a handheld,
    // while online is 0 on a PC and 19 on a tablet. A state image of -1 means no mark; a peer with
    // no security gets 1, or 3 when offline.
    int image, stateImage;
    // 0x88 is the italic style, given only to a peer that is not authenticated, not offline, and
    // seen with security on here. Bit 0x40 stays clear in this test because no filter is set.
    UINT state;
    COLORREF colour;
  } cases[] = {
      {"online PC", true, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, LUM_MMS_ESecurityStatuses_AUTHENTICATED,
       0, -1, 0, NEB_LC_DEFAULTCOLOR},
      {"offline handheld, grey", true, LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PPC,
       LUM_MMS_ESecurityStatuses_AUTHENTICATED, 9, -1, 0, RGB(128, 128, 128)},
      {"online tablet", true, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_TABLETPC,
       LUM_MMS_ESecurityStatuses_AUTHENTICATED, 19, -1, 0, NEB_LC_DEFAULTCOLOR},
      {"away handheld", true, LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_PPC, LUM_MMS_ESecurityStatuses_AUTHENTICATED,
       7, -1, 0, NEB_LC_DEFAULTCOLOR},
      {"not authenticated online: italic", true, LUM_MMS_EUserStatus_DND, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, 3, -1, 0x88, NEB_LC_DEFAULTCOLOR},
      {"not authenticated offline: not italic", true, LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, 4, -1, 0, RGB(128, 128, 128)},
      {"no security", true, LUM_MMS_EUserStatus_IDLE, LUM_MMS_EDeviceType_PC, LUM_MMS_ESecurityStatuses_NONSECURE, 1, 1,
       0, NEB_LC_DEFAULTCOLOR},
      {"no security, offline", true, LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_NONSECURE, 4, 3, 0, RGB(128, 128, 128)},
      {"no security here: no marks", false, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, 0, -1, 0, NEB_LC_DEFAULTCOLOR},
  };
  for (const auto &c : cases) {
    setSecurity(c.security);
    CCEUserDirectory directory;
    LUM_MMS_TUserInfo info = peerRecord(7, u"Ann", c.status, c.device);
    info.eSecurityStatus = c.securityStatus;
    _LC_ITEMINFO item;
    directory.fillListItem(info, item, TRUE);
    EXPECT_EQ(0xE7u, item.mask) << c.what;
    EXPECT_EQ("Ann", text(item.text)) << c.what;
    EXPECT_EQ(c.image, item.image) << c.what;
    EXPECT_EQ(c.stateImage, item.stateImage) << c.what;
    // The state mask covers the italic bits 0x88 and the filter bit 0x40, together 0xC8. It is the
    // same for each row, so a cleared style is reported as well as a set one.
    EXPECT_EQ(0xC8u, item.stateMask) << c.what;
    EXPECT_EQ(c.state, item.state) << c.what;
    EXPECT_EQ(c.colour, item.color) << c.what;
    // The item carries the address of the caller's record, not a copy, so the record must outlive
    // any use of item.data.
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&info), item.data) << c.what;
  }
}

TEST_F(UserDirectory, TheFilterKeptInThePreferences) {
  const struct {
    const char *stored;
    bool security;
    // The kind expected after loading. "4" needs security and otherwise becomes 0, "1" becomes 0
    // because the number alone brings no filter name, and text that is no number also gives 0.
    int kind;
  } cases[] = {{"4", false, 0}, {"4", true, 4}, {"1", true, 0}, {"2", false, 2}, {"junk", false, 0}};
  for (const auto &c : cases) {
    setSecurity(c.security);
    // Stored before the directory is built and connected, since the filter is picked up on the way
    // to being connected.
    setPreference(TEXT("FilterPref"), win32::toUtf16(c.stored).c_str());
    CCEUserDirectory directory;
    connect(directory);
    EXPECT_EQ(c.kind, directory.getCurrentFilter().kind) << c.stored;
  }

  // The filter already current writes nothing and posts nothing; another one is kept and told.
  setPreference(TEXT("FilterPref"), TEXT("2"));
  CCEUserDirectory directory;
  connect(directory);
  messages();
  CCEUserFilter same;
  same.kind = CCEUserFilter::FolderSharing;
  // Puts in a text that the directory would not write itself. If setting the current filter again
  // did write, "two" would turn into "2"; finding it untouched proves that the call returned
  // without storing.
  setPreference(TEXT("FilterPref"), TEXT("two"));
  directory.setCurrentFilter(same);
  EXPECT_EQ(Lines{}, messages());
  EXPECT_EQ("two", preference(TEXT("FilterPref")));
  CCEUserFilter printers;
  printers.kind = CCEUserFilter::PrinterSharing;
  // Only a named filter keeps a name: for this kind it is dropped, and the current filter comes
  // back with an empty one.
  printers.name = TEXT("ignored");
  directory.setCurrentFilter(printers);
  EXPECT_EQ(Lines{"WM_CURRENTFILTERCHANGE 0 0"}, messages());
  EXPECT_EQ("3", preference(TEXT("FilterPref")));
  EXPECT_EQ("", text(directory.getCurrentFilter().name));

  // A named filter differs by its name, compared without case.
  CCEUserFilter lab;
  lab.kind = CCEUserFilter::Named;
  lab.name = TEXT("Lab");
  directory.setCurrentFilter(lab);
  // Drops the notice for the change to "Lab", so the empty list expected below speaks only for the
  // second call.
  messages();
  lab.name = TEXT("LAB");
  directory.setCurrentFilter(lab);
  EXPECT_EQ(Lines{}, messages());
}

// Runs two peers through each filter kind. Kind 0 lets both pass, and so does 9, which is no known
// kind, so an unknown filter hides nobody.
TEST_F(UserDirectory, WhoMatchesTheFilter) {
  setSecurity(true);
  CCEUserDirectory directory;
  connect(directory);
  LUM_MMS_TUserInfo plain = peerRecord(1, u"Plain");
  // This is what makes the plain peer fail kind 4; the other peer keeps the security status that
  // peerRecord gave it and passes.
  plain.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  LUM_MMS_TUserInfo sharing = peerRecord(2, u"Sharing");
  sharing.bEnableSharedFiles = 1;
  sharing.bPrinterSharingEnabled = 1;
  // The named filter is compared with the peer's network name without regard to case, so "lab"
  // finds "Lab".
  setField(sharing.wszNetworkName, u"Lab");
  const struct {
    int kind;
    const TCHAR *name;
    bool plain, sharing;
  } cases[] = {{0, TEXT(""), true, true},         {1, TEXT("lab"), false, true},
               {2, TEXT(""), false, true},        {3, TEXT(""), false, true},
               {4, TEXT(""), false, true},        {5, TEXT(""), false, false}, // no resource manager
               {9, TEXT(""), true, true}};
  for (const auto &c : cases) {
    CCEUserFilter filter;
    filter.kind = c.kind;
    filter.name = c.name;
    directory.setCurrentFilter(filter);
    EXPECT_EQ(c.plain, directory.matchesCurrentFilter(plain)) << c.kind;
    EXPECT_EQ(c.sharing, directory.matchesCurrentFilter(sharing)) << c.kind;
    _LC_ITEMINFO item;
    // With TRUE the item is tested against the current filter, and bit 0x40 marks a peer that does
    // not match. With FALSE, below, the bit stays clear for the same peer and filter.
    directory.fillListItem(plain, item, TRUE);
    EXPECT_EQ(c.plain ? 0u : 0x40u, item.state & 0x40u) << c.kind;
    directory.fillListItem(plain, item, FALSE);
    EXPECT_EQ(0u, item.state & 0x40u) << c.kind;
  }
}

// Connecting fills the filter menu held by the UI context. The whole list is compared, so leftover
// or doubled entries from the first pass would fail the second.
TEST_F(UserDirectory, TheFilterMenus) {
  for (bool security : {false, true}) {
    setSecurity(security);
    CCEUserDirectory directory;
    connect(directory);
    std::vector<std::pair<UINT, std::string>> expected = {
        {ID_CE_NO_FILTER, "(No Filter)"},
        {ID_CE_FILTER_FOLDERS, "Folder Sharing"},
        {ID_CE_FILTER_PRINTERS, "Printer Sharing"},
        {ID_CE_FILTER_WEB_PAGES, "Web Page Sharing"}};
    if (security) expected.push_back({ID_CE_FILTER_AUTHENTICATED, "Authenticated"});
    EXPECT_EQ(expected, menuItems(CCEUIContext::instance().m_hFilterButtonMenu)) << security;
    // The count stays 0 although the menu has four or five entries, so the built-in filters are
    // not part of it.
    EXPECT_EQ(0, directory.getFilterCount());
  }
}

// Membership goes by the record's network name, compared without case. The public room is the
// exception: it includes each user, also one whose network name is "Lab".
TEST_F(UserDirectory, WhoIsInARoom) {
  CCEUserDirectory directory;
  connect(directory);
  LUM_MMS_TUserInfo publicUser = peerRecord(1, u"Pub");
  LUM_MMS_TUserInfo labUser = peerRecord(2, u"Lab");
  setField(labUser.wszNetworkName, u"Lab");
  const struct {
    const TCHAR *room;
    bool publicIn, labIn;
  } cases[] = {{TEXT("Public"), true, true},
               {TEXT("PUBLIC"), true, true},
               {TEXT("Lab"), false, true},
               {TEXT("lab"), false, true},
               {TEXT("Attic"), false, false}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.publicIn, directory.isInRoom(publicUser, c.room)) << text(c.room);
    EXPECT_EQ(c.labIn, directory.isInRoom(labUser, c.room)) << text(c.room);
  }
  // Without a saved room a connected directory starts in the public room, where the lab user
  // counts as present too.
  EXPECT_TRUE(directory.isPublicRoomCurrent());
  EXPECT_TRUE(directory.isInCurrentRoom(labUser));
  directory.selectRoom(TEXT("Lab"));
  EXPECT_EQ("Lab", text(directory.getCurrentRoomName()));
  EXPECT_FALSE(directory.isInCurrentRoom(publicUser));
  // The public room is recognised in any letter case, so this leaves "Lab" instead of entering a
  // room called "public".
  directory.selectRoom(TEXT("public"));
  EXPECT_TRUE(directory.isPublicRoomCurrent());
  EXPECT_EQ(24, directory.getMaxRoomNameLength());
}

// The menu's first three entries belong to the caller and must survive each rebuild. Rooms follow
// with ids counted from 1198: the public room first, then the saved rooms in their order.
TEST_F(UserDirectory, TheRoomsMenuFollowsTheSavedRooms) {
  HMENU rooms = ::CreatePopupMenu();
  ::AppendMenu(rooms, MF_STRING, ID_CE_CREATE_ROOM, TEXT("Create Room..."));
  ::AppendMenu(rooms, MF_STRING, ID_CE_ORGANIZE_ROOMS, TEXT("Organize Rooms..."));
  ::AppendMenu(rooms, MF_SEPARATOR, 0, nullptr);
  // Must be in place before connect, which appends the rooms to this menu.
  CCEUIContext::instance().m_hRoomsMenu = rooms;
  membership.networks = {u"Lab", u"Attic"};
  CCEUserDirectory directory;
  connect(directory);
  const auto fixed = std::vector<std::pair<UINT, std::string>>{
      {ID_CE_CREATE_ROOM, "Create Room..."}, {ID_CE_ORGANIZE_ROOMS, "Organize Rooms..."}, {0, ""}};
  auto expected = fixed;
  expected.insert(expected.end(), {{1198, "Public"}, {1199, "Lab"}, {1200, "Attic"}});
  EXPECT_EQ(expected, menuItems(rooms));
  EXPECT_EQ(Lines{"WM_CURRENTNETWORKCHANGE 0 0"}, messages());

  // The rename keeps the room's place and so its id 1199; removing "Attic" then takes 1200 away.
  // Each of the two calls posts one notice, hence the two lines expected below.
  directory.renameRoom(TEXT("Lab"), TEXT("Kitchen"));
  directory.removeRoom(TEXT("Attic"));
  expected = fixed;
  expected.insert(expected.end(), {{1198, "Public"}, {1199, "Kitchen"}});
  EXPECT_EQ(expected, menuItems(rooms));
  EXPECT_EQ((Lines{"WM_CURRENTNETWORKCHANGE 0 0", "WM_CURRENTNETWORKCHANGE 0 0"}), messages());
  // The directory is still alive here, so the context lets go of the menu before it is destroyed;
  // otherwise a later rebuild could use a dead handle.
  CCEUIContext::instance().m_hRoomsMenu = nullptr;
  ::DestroyMenu(rooms);
}

// A current room the service kept that is no longer saved gives way to the public room, when the
// service connects and when the network changes; a saved one, in any letter case, stays.
TEST_F(UserDirectory, ACurrentRoomNoLongerSavedFallsBackToThePublicRoom) {
  LUM_MMS_TUserInfo publicUser = peerRecord(1, u"Pub");
  const struct {
    std::vector<std::u16string> saved;
    std::u16string current;
    // The room the service should hold after connecting; empty stands for the public room.
    std::u16string after;
    bool publicCurrent;
  } cases[] = {{{u"Lab"}, u"Gone", u"", true},
               {{}, u"Lab", u"", true},
               {{u"Lab"}, u"lab", u"lab", false},
               {{u"Lab"}, u"", u"", true}};
  for (const auto &c : cases) {
    membership.networks = c.saved;
    membership.currentNetwork = c.current;
    // The service outlives the row, so its call log is cleared for the count below to cover this
    // row alone.
    membership.calls.clear();
    CCEUserDirectory directory;
    connect(directory);
    const std::string label = std::string(c.current.begin(), c.current.end());
    EXPECT_TRUE(membership.currentNetwork == c.after) << label;
    EXPECT_EQ(c.publicCurrent, directory.isPublicRoomCurrent()) << label;
    EXPECT_EQ(c.publicCurrent, directory.isInCurrentRoom(publicUser)) << label;
    // The logged call has nothing after the space, meaning the service was asked for the empty
    // name. That must happen once when the room is given up ("Gone" to "") and not at all when it
    // stays ("lab") or was public already.
    const bool asked = std::count(membership.calls.begin(), membership.calls.end(), "setCurrentNetwork ") == 1;
    EXPECT_EQ(c.after != c.current, asked) << label;
  }

  membership.networks = {u"Lab"};
  membership.currentNetwork = u"Lab";
  CCEUserDirectory directory;
  connect(directory);
  EXPECT_FALSE(directory.isPublicRoomCurrent());
  membership.networks.clear(); // the saved rooms lost behind the directory's back
  // Clearing the saved rooms tells the directory nothing; this call makes it check again, and the
  // fallback has to reach both its own state and the service.
  directory.setCurrentRoom();
  EXPECT_TRUE(directory.isPublicRoomCurrent());
  EXPECT_TRUE(membership.currentNetwork.empty());
}

TEST_F(UserDirectory, GroupMembersJoinTheDirectoryQuietly) {
  membership.users[21] = peerRecord(21, u"Known later");
  // The three members differ in what is known of them: 7 is in the directory already, 21 only in
  // the service, 99 in neither. All three are returned as members, but only 21 is added to the
  // directory.
  membership.groups = {{u"Team", {7, 21, 99}}};
  CCEUserDirectory directory;
  connect(directory);
  LUM_MMS_TUserInfo info = peerRecord(7, u"Ann");
  directory.onRemoteUserUpdate(&info, FALSE);
  messages();
  CDWordArray members;
  ASSERT_TRUE(directory.getGroupMembers(TEXT("Team"), members));
  ASSERT_EQ(3, members.GetSize());
  EXPECT_EQ(99u, members[2]);
  CDWordArray handles;
  directory.getUserHandles(handles);
  ASSERT_EQ(2, handles.GetSize()); // 99 is unknown to the service
  EXPECT_EQ(21u, handles[1]);
  // Handle 21 came in without the WM_USER_NEW that a remote update would have posted.
  EXPECT_EQ(Lines{}, messages());
  // An empty name and an unknown group both make the call return false.
  EXPECT_FALSE(directory.getGroupMembers(TEXT(""), members));
  EXPECT_FALSE(directory.getGroupMembers(TEXT("Nobody"), members));
  CStringArray groups;
  ASSERT_TRUE(directory.getGroupNames(groups));
  ASSERT_EQ(1, groups.GetSize());
  EXPECT_EQ("Team", text(groups[0]));
}

TEST_F(UserDirectory, TheLocalUsersNameIsAskedEveryTime) {
  CCEUserDirectory directory;
  // Not connected yet, so there is no service to ask and the name is empty.
  EXPECT_EQ("", text(directory.getDisplayName(CCEUserDirectory::kLocalUser)));
  connect(directory);
  setField(membership.local.wszFriendlyName, u"Me");
  EXPECT_EQ("Me", text(directory.getDisplayName(CCEUserDirectory::kLocalUser)));
  setField(membership.local.wszFriendlyName, u"Me again");
  EXPECT_EQ("Me again", text(directory.getDisplayName(CCEUserDirectory::kLocalUser)));
  // One service call for each of the two names read after connecting: the local name is not
  // cached, and neither the unconnected read nor connect itself asked for it.
  EXPECT_EQ(2, membership.userInfoCalls);
}

TEST_F(UserDirectory, ANamePreferenceChangeRenamesEveryPeer) {
  CCEUserDirectory directory;
  connect(directory);
  LUM_MMS_TUserInfo ann = peerRecord(7, u"Ann");
  setField(ann.wszWinLoginName, u"ann");
  LUM_MMS_TUserInfo bob = peerRecord(8, u"Bob");
  directory.onRemoteUserUpdate(&ann, FALSE);
  directory.onRemoteUserUpdate(&bob, FALSE);
  messages();
  CCEUIContext::instance().m_nDisplayNameSetting = 1;
  // Changing the setting alone renames nobody; this message makes the directory work out the names
  // again and report only those that differ.
  directory.handleMessage(WM_PREFERENCESCHANGE, 0, 0);
  // Bob has no login name: his name stays and nothing is sent for him.
  EXPECT_EQ(Lines{"WM_DISPLAYNAMECHANGE 7 ann"}, messages());
  EXPECT_EQ("ann", text(directory.getDisplayName(7)));
  EXPECT_TRUE(directory.needsAuthentication(7) == false);
}

} // namespace
