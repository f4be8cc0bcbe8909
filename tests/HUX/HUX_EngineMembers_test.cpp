// The engine's answers about users, rooms and filters, and the membership events it handles,
// with member records that the real services make: the engine, its facade and every service
// of this tree in this process over the fake middleware, which plays the peers (arrival, user
// information of the membership protocol, certificates), with the fakes of the outside
// services and the stand-ins of the client's windows. The start-up flow runs as in the client,
// so the main window's stand-in is there.
#include "CfrmMain.h"
#include "EngineServicesTest.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using mmstest::PeerInfo;

// The idle monitor needs no display here: the engine's registration answers 0 without one.
const bool s_noDisplay = [] { return unsetenv("DISPLAY") == 0; }();

// The fake middleware whose listening report the test sets: a port the system moved, or none.
class Middleware : public testsupport::FakeSecureMiddleware {
public:
  bool listening = true;
  int requested = 7550, resulting = 7550;
  void getTCPListenInfo(bool &isListening, int &requestedPort, int &highest, int &resultingPort) override {
    isListening = listening;
    requestedPort = requested;
    highest = requested + 10;
    resultingPort = resulting;
  }
};

using Box = huxtest::RecordedBox;

class EngineMembers : public huxtest::EngineServicesTest {
protected:
  void SetUp() override {
    huxtest::EngineServicesTest::SetUp();
    recordCallsAndBoxes();
    renewReportingMiddleware();
  }

  // A middleware without peers whose listening report the test sets (in m_middleware); the old
  // one goes first, as its end uninstalls the middleware.
  void renewReportingMiddleware() {
    m_fake.reset();
    auto middleware = std::make_unique<Middleware>();
    middleware->provider = false;
    m_middleware = middleware.get();
    m_fake = std::move(middleware);
  }

  void TearDown() override {
    huxtest::EngineServicesTest::TearDown();
    for (const char *name : {"FilterPref", "EnforceRemoteUserDisplayName", "MMS_DisplaySetting",
                             "ForceRoomMembership", "MMS_EnableNetworks"})
      general().deletePreference(name);
    fakegui::answerText("CfrmMain", "instantNetwork", "0");
  }

  bool start() { return startEngine(); }

  static LUM_CPreferences &general() { return section("General"); }
  static void setGeneral(const char *name, const std::string &value) {
    general().setPreference(name, LUM_CString(value.c_str()));
  }
  static std::string filterPref() {
    return static_cast<const TCHAR *>(general().getPreference("FilterPref", LUM_CString(""), false));
  }

  // The peer leaves; as a member of a group its record stays, offline.
  void leave(LUM_VREN_HUid huid) {
    m_engine->createGroup("Known");
    m_engine->addMember("Known", UINT(huid));
    m_fake->leave(huid);
    ASSERT_TRUE(pumpUntil([&] {
      LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
      return m_engine->getUserStatus(int(huid), status) && status == LUM_MMS_EUserStatus_OFFLINE;
    }));
  }

  Middleware *m_middleware = nullptr; // m_fake, with the listening report the test sets
};

// ---- display names ----

// The name a list shows: the enforced source, else the user's choice, and the friendly name
// wherever the chosen source is empty or not available.
TEST_F(EngineMembers, DisplayNamesFollowTheEnforcedSourceOrTheUsersChoiceAndFallBackToTheFriendlyName) {
  ASSERT_TRUE(start());
  PeerInfo bert;
  bert.friendly = "Bert";
  bert.login = "bert";
  bert.computer = "BERT-PC";
  bert.notes = "Bert Notes";
  PeerInfo carl = bert;
  carl.friendly = "Carl";
  carl.notes = "";
  LUM_VREN_HUid withNotes = peer(bert, false, false, "bert-cert");
  LUM_VREN_HUid withoutNotes = peer(carl);

  struct Case {
    const char *enforce;
    int setting;
    bool security;
    LUM_VREN_HUid user;
    const char *expected;
  } cases[] = {
      {"None", 0, false, withNotes, "Bert"},
      {"None", 1, false, withNotes, "bert"},
      {"None", 2, false, withNotes, "BERT-PC"},
      {"None", 3, false, withNotes, "Bert Notes"},
      {"None", 3, false, withoutNotes, "Carl"}, // no Notes name: the friendly name
      {"None", 4, true, withNotes, "bert-cert"},
      {"None", 4, false, withNotes, "Bert"},      // no security: no certificate name
      {"None", 4, true, withoutNotes, "Carl"},    // no certificate presented
      {"None", 7, false, withNotes, "Bert"},
      {"Notes", 2, false, withNotes, "Bert Notes"}, // enforced over the user's choice
      {"Notes", 2, false, withoutNotes, "Carl"},
      {"CertificateName", 1, true, withNotes, "bert-cert"},
      {"CertificateName", 1, false, withNotes, "Bert"}, // not the login: the enforced source failed
  };
  for (const Case &c : cases) {
    setGeneral("EnforceRemoteUserDisplayName", c.enforce);
    setGeneral("MMS_DisplaySetting", std::to_string(c.setting));
    m_fake->provider = c.security;
    SCOPED_TRACE(std::string(c.enforce) + " " + std::to_string(c.setting) + (c.security ? " secure" : ""));
    EXPECT_EQ(c.expected, std::string(m_engine->getUserDisplayName(int(c.user))));
  }
  m_fake->provider = false;
  setGeneral("EnforceRemoteUserDisplayName", "None");
  setGeneral("MMS_DisplaySetting", "0");
  CString name, email, phone;
  m_engine->getUserContactInfo(int(withNotes), name, email, phone);
  EXPECT_EQ("Bert", std::string(name));
  EXPECT_EQ("bert@example.org", std::string(email));
  EXPECT_EQ("123", std::string(phone));
  // A user the service does not know: everything empty, the status offline.
  name = "x";
  m_engine->getUserContactInfo(9999, name, email, phone);
  EXPECT_TRUE(name.IsEmpty() && email.IsEmpty() && phone.IsEmpty());
  EXPECT_TRUE(m_engine->getUserDisplayName(9999).IsEmpty());
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
  EXPECT_FALSE(m_engine->getUserStatus(9999, status));
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, status);
  // The local user's record: the own name and computer name.
  EXPECT_FALSE(m_engine->getMyDisplayName().IsEmpty());
  EXPECT_FALSE(m_engine->getMyComputerName().IsEmpty());
}

// Without the Notes replication service a Notes name is never shown.
TEST_F(EngineMembers, WithoutNotesReplicationTheNotesSourceGivesTheFriendlyName) {
  s_outside->noteCreation = E_FAIL;
  ASSERT_TRUE(start());
  PeerInfo bert;
  bert.notes = "Bert Notes";
  LUM_VREN_HUid user = peer(bert);
  setGeneral("EnforceRemoteUserDisplayName", "Notes");
  EXPECT_EQ("Bert", std::string(m_engine->getUserDisplayName(int(user))));
  setGeneral("EnforceRemoteUserDisplayName", "None");
  setGeneral("MMS_DisplaySetting", "3");
  EXPECT_EQ("Bert", std::string(m_engine->getUserDisplayName(int(user))));
  EXPECT_FALSE(m_engine->hasUserNORS(int(user))) << "the peer's profile has no entry 5 here";
}

// ---- icons and security ----

// A user's list icons by presence, device and security state, as the member record has them;
// the not-authenticated mark and the broken lock only while security is installed.
TEST_F(EngineMembers, ListIconsFollowTheRecordsPresenceDeviceAndSecurityState) {
  m_fake->provider = true;
  ASSERT_TRUE(start());
  struct Case {
    int status, device;
    bool secure, trusted, security;
    int icon, overlay, fourth, flags;
  } cases[] = {
      // status icon: desktopon 0, desktopoff 1, tableton 5, portableon 10, portableoff 11;
      // overlays: away 1, dnd 2, idle 3; broken lock 1 and its offline form 3 (security list).
      // Offline: the peer arrived online and left.
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, true, true, true, 0, 0, -1, 0},      // authenticated
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, true, false, true, 0, 0, -1, 0x88},  // not authenticated
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PC, true, false, true, 1, 0, -1, 0},    // offline: no mark
      {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_TABLETPC, false, false, true, 5, 1, 1, 0}, // nonsecure
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PPC, false, false, true, 11, 0, 3, 0},
      {LUM_MMS_EUserStatus_DND, LUM_MMS_EDeviceType_PPC, false, false, false, 10, 2, -1, 0},    // no security
      {LUM_MMS_EUserStatus_IDLE, LUM_MMS_EDeviceType_PC, true, false, false, 0, 3, -1, 0},
  };
  for (const Case &c : cases) {
    m_fake->provider = true;
    PeerInfo info;
    bool offline = c.status == LUM_MMS_EUserStatus_OFFLINE;
    info.status = offline ? LUM_MMS_EUserStatus_ONLINE : c.status;
    info.deviceType = c.device;
    info.trusts = c.trusted;
    LUM_VREN_HUid user = peer(info, c.secure, c.trusted, "peer");
    if (offline)
      leave(user);
    m_fake->provider = c.security;
    SCOPED_TRACE("status " + std::to_string(c.status) + " device " + std::to_string(c.device) +
                 (c.secure ? " secure" : "") + (c.trusted ? " trusted" : "") + (c.security ? " security" : ""));
    int icon = -5, overlay = -5, third = -5, fourth = -5, flags = 0x8;
    m_engine->getUserIcons(int(user), icon, overlay, third, fourth, flags);
    EXPECT_EQ(c.icon, icon);
    EXPECT_EQ(c.overlay, overlay);
    EXPECT_EQ(-1, third);
    EXPECT_EQ(c.fourth, fourth);
    EXPECT_EQ(c.flags, flags & 0x88);
  }
  // An unknown user leaves the caller's values as they were.
  int icon = -5, overlay = -5, third = -5, fourth = -5, flags = 0x3;
  m_engine->getUserIcons(9999, icon, overlay, third, fourth, flags);
  EXPECT_EQ(-5, icon);
  EXPECT_EQ(0x3, flags);
}

// The security answers about a peer: secure means "still to authenticate"; trusted is false
// only for a peer without security while security is installed; the level of each state.
TEST_F(EngineMembers, SecurityAnswersFollowThePeersStateWhileSecurityIsInstalled) {
  m_fake->provider = true;
  ASSERT_TRUE(start());
  PeerInfo info;
  info.trusts = true;
  LUM_VREN_HUid authenticated = peer(info, true, true, "a");
  LUM_VREN_HUid pending = peer(info, true, false, "p");
  LUM_VREN_HUid nonsecure = peer(info, false, false);
  struct Case {
    bool security;
    LUM_VREN_HUid user;
    bool secure, trusted;
    int level;
  } cases[] = {
      {true, authenticated, false, true, 0}, {true, pending, true, true, 2},   {true, nonsecure, false, false, 1},
      {false, authenticated, false, true, 0}, {false, pending, false, true, 0}, {false, nonsecure, false, true, 0},
      {true, 9999, false, false, 0}, // no record: neither secure nor trusted
      {false, 9999, false, false, 0},
  };
  for (const Case &c : cases) {
    m_fake->provider = c.security;
    SCOPED_TRACE("user " + std::to_string(c.user) + (c.security ? " security" : ""));
    EXPECT_EQ(c.security, m_engine->isSecurityInstalled());
    EXPECT_EQ(c.secure, m_engine->isUserSecure(int(c.user)));
    EXPECT_EQ(c.trusted, m_engine->isUserTrusted(int(c.user)));
    EXPECT_EQ(c.level, m_engine->getUserSecurityLevel(int(c.user)));
  }
}

// ---- capabilities ----

TEST_F(EngineMembers, CapabilityMasksNeedEveryBitToHoldForTheUsersRecord) {
  m_fake->provider = true;
  ASSERT_TRUE(start());
  PeerInfo sharing; // folders, internet, calendar, Notes replication, meetings; no printer
  sharing.printerSharing = false;
  sharing.registered = {LUM_VREN_EServiceIds_NORS, LUM_VREN_EServiceIds_NIS};
  sharing.trusts = true;
  PeerInfo bare = sharing;
  bare.sharedFiles = false;
  bare.internetShared = false;
  bare.calendarSharing = false;
  bare.printerSharing = true;
  bare.registered.clear();
  PeerInfo away = sharing;
  away.status = LUM_MMS_EUserStatus_AWAY;
  PeerInfo dnd = sharing;
  dnd.status = LUM_MMS_EUserStatus_DND;
  LUM_VREN_HUid sharer = peer(sharing, true, true, "s");
  LUM_VREN_HUid plain = peer(bare, true, false, "b"); // still to authenticate
  LUM_VREN_HUid awayUser = peer(away, false, false);  // without security
  LUM_VREN_HUid dndUser = peer(dnd, true, true, "d");
  LUM_VREN_HUid gone = peer(sharing, true, true, "g");
  leave(gone);
  struct Case {
    LUM_VREN_HUid user;
    int mask;
    bool holds;
  } cases[] = {
      {sharer, 0x10 | 0x80 | 0x1000 | 0x8, true},
      {sharer, 0x20, false},
      {plain, 0x20, true},
      {plain, 0x10, false},
      {plain, 0x80, false},
      {plain, 0x1000, false},
      {sharer, 0x40 | 0x800, true}, // Notes replication and meetings registered
      {plain, 0x40, false},
      {plain, 0x800, false},
      {plain, 0x100, true},          // still needs authentication
      {plain, 0x100 | 0x200, true},  // ... ignored with 0x200
      {sharer, 0x100, false},        // authenticated already
      {sharer, 0x100 | 0x200, true},
      {awayUser, 0x100 | 0x1, false}, // a peer without security cannot be authenticated
      {awayUser, 0x400, false},     // a peer without security
      {plain, 0x400, true},
      {awayUser, 0x4, false},
      {awayUser, 0x4 | 0x1, true}, // any presence
      {awayUser, 0x2 | 0x8, true},
      {dndUser, 0x2, false},
      {dndUser, 0x4 | 0x8, true},
      {gone, 0x8, false},
      {gone, 0x2 | 0x4, true},
      {gone, 0x1, true},
      {9999, 0x8, false},        // no record: offline
      {9999, 0x10 | 0x1, false}, // and no capability
      {9999, 0x1, true},
      {9999, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("user " + std::to_string(c.user) + " mask " + std::to_string(c.mask));
    EXPECT_EQ(c.holds, m_engine->checkUserCapabilities(int(c.user), c.mask));
  }
  m_fake->provider = false;
  EXPECT_TRUE(m_engine->checkUserCapabilities(int(awayUser), 0x400)) << "without security every peer passes 0x400";
  EXPECT_TRUE(m_engine->checkUserCapabilities(int(plain), 0x100));
}

// ---- filters ----

TEST_F(EngineMembers, FilterCommandsStoreTheirValueAndTellTheMainWindow) {
  ASSERT_TRUE(start());
  struct Case {
    UINT command;
    bool security, sharingService;
    int stored;
  } cases[] = {
      {3266, false, true, 0}, {3267, false, true, 2}, {3268, false, true, 3},  {3269, true, true, 4},
      {3269, false, true, 0}, {3270, false, true, 6}, {3271, false, true, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    setGeneral("FilterPref", "9");
    m_fake->provider = c.security;
    clearCalls();
    m_engine->applyFilter(c.command);
    EXPECT_EQ(std::to_string(c.stored), std::string(filterPref()));
    EXPECT_TRUE(pumpUntil([&] { return called("gui CfrmMain filter update"); }));
  }
  clearCalls();
  m_engine->applyFilter(3272);
  pump();
  EXPECT_EQ("5", std::string(filterPref())) << "other commands change nothing";
  EXPECT_FALSE(called("gui CfrmMain filter update"));
}

TEST_F(EngineMembers, WithoutInternetSharingItsFilterIsNeitherOfferedNorKept) {
  s_outside->sharingCreation = E_FAIL;
  ASSERT_TRUE(start());
  setGeneral("FilterPref", "9");
  m_engine->applyFilter(3271);
  EXPECT_EQ("0", std::string(filterPref()));
  // A stored internet-sharing filter is returned once, reset to 0 and the status bar updated.
  setGeneral("FilterPref", "5");
  clearCalls();
  CString label = "x";
  EXPECT_EQ(5, m_engine->getCurrentFilter(label));
  EXPECT_TRUE(label.IsEmpty());
  EXPECT_EQ("0", std::string(filterPref()));
  EXPECT_TRUE(called("gui CfrmMain::updateStatusBar Public"));
  EXPECT_EQ(0, m_engine->getCurrentFilter(label));
}

TEST_F(EngineMembers, TheCurrentFilterHasItsLabelAndTheAuthenticatedFilterNeedsSecurity) {
  ASSERT_TRUE(start());
  struct Case {
    const char *stored;
    bool security;
    int returned;
    const char *label;
    const char *after;
  } cases[] = {
      {"0", false, 0, "", "0"},
      {"2", false, 2, "Folder Sharing", "2"},
      {"3", false, 3, "Printer Sharing", "3"},
      {"4", true, 4, "Authenticated", "4"},
      {"4", false, 4, "", "0"}, // returned once, stored as 0
      {"5", false, 5, "Internet Sharing", "5"},
      {"6", false, 6, "Shared Web Pages", "6"},
      {"7", false, 7, "", "7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("FilterPref ") + c.stored + (c.security ? " security" : ""));
    setGeneral("FilterPref", c.stored);
    m_fake->provider = c.security;
    CString label = "x";
    EXPECT_EQ(c.returned, m_engine->getCurrentFilter(label));
    EXPECT_EQ(c.label, std::string(label));
    EXPECT_EQ(c.after, std::string(filterPref()));
  }
}

TEST_F(EngineMembers, UsersPassTheFilterByTheirRecord) {
  m_fake->provider = true;
  ASSERT_TRUE(start());
  PeerInfo folders;
  folders.trusts = true;
  folders.sharedFiles = true;
  folders.printerSharing = false;
  folders.internetShared = false;
  PeerInfo printer = folders;
  printer.sharedFiles = false;
  printer.printerSharing = true;
  printer.internetShared = true;
  LUM_VREN_HUid folderUser = peer(folders, true, true, "f");    // authenticated
  LUM_VREN_HUid printerUser = peer(printer, true, false, "p"); // still to authenticate
  struct Case {
    int filter;
    LUM_VREN_HUid user;
    bool passes;
  } cases[] = {
      {0, folderUser, true},  {0, printerUser, true},  {2, folderUser, true},   {2, printerUser, false},
      {3, folderUser, false}, {3, printerUser, true},  {4, folderUser, true},   {4, printerUser, false},
      {5, folderUser, false}, {5, printerUser, true},  {6, folderUser, false},  {7, folderUser, false},
      {0, 9999, false}, // no record
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("filter " + std::to_string(c.filter) + " user " + std::to_string(c.user));
    setGeneral("FilterPref", std::to_string(c.filter));
    EXPECT_EQ(c.passes, m_engine->checkUserAgainstFilter(int(c.user)));
  }
}

// ---- rooms ----

TEST_F(EngineMembers, TheDefaultRoomHoldsEveryUserAndRoomsCompareWithoutCase) {
  ASSERT_TRUE(start());
  PeerInfo inAlpha;
  inAlpha.network = "Alpha";
  PeerInfo inDefault;
  inDefault.network = "";
  LUM_VREN_HUid alpha = peer(inAlpha);
  LUM_VREN_HUid plain = peer(inDefault);
  struct Case {
    LUM_VREN_HUid user;
    const char *room;
    bool in;
  } cases[] = {
      {alpha, "Alpha", true},  {alpha, "ALPHA", true}, {alpha, "Beta", false}, {alpha, "Public", true},
      {alpha, "public", true}, {plain, "Public", true}, {plain, "Alpha", false}, {9999, "Public", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " in " + c.room);
    EXPECT_EQ(c.in, m_engine->isUserInNetwork(int(c.user), c.room));
  }
  EXPECT_TRUE(m_engine->isUserInCurrentNetwork(int(alpha))) << "the current room is the default room";
}

// A room change from the membership service reaches the main window; the default room's empty
// name shows as "Public".
TEST_F(EngineMembers, ARoomChangeFiltersTheMainWindowAndTheDefaultRoomShowsAsPublic) {
  ASSERT_TRUE(start());
  clearCalls();
  m_engine->setCurrentNetwork("  Alpha  ");
  ASSERT_TRUE(pumpUntil([&] { return called("gui CfrmMain::rebuildRoomsMenu"); }));
  std::vector<std::string> expected = {"gui CfrmMain::applyRoomFilter Alpha", "gui CfrmMain::updateStatusBar Alpha",
                                       "gui CfrmMain::rebuildRoomsMenu"};
  EXPECT_EQ(expected, calls());
  EXPECT_EQ("Alpha", std::string(m_engine->getCurrentNetwork())) << "trimmed";
  clearCalls();
  m_engine->setCurrentNetwork("Public");
  ASSERT_TRUE(pumpUntil([&] { return called("gui CfrmMain::rebuildRoomsMenu"); }));
  expected = {"gui CfrmMain::applyRoomFilter Public", "gui CfrmMain::updateStatusBar Public",
              "gui CfrmMain::rebuildRoomsMenu"};
  EXPECT_EQ(expected, calls());
  m_engine->removeNetwork("Alpha");
}

class RoomDeletion : public EngineMembers {
protected:
  std::vector<std::string> rooms() {
    CList<CString, LPCTSTR> list;
    m_engine->getNetworkList(list, false);
    std::vector<std::string> names;
    for (POSITION at = list.GetHeadPosition(); at != nullptr;)
      names.push_back(std::string(list.GetNext(at)));
    return names;
  }
  void onlyRooms(const std::vector<std::string> &wanted) {
    m_engine->setCurrentNetwork("Public");
    for (const std::string &room : rooms())
      m_engine->removeNetwork(room.c_str());
    for (const std::string &room : wanted)
      m_engine->setCurrentNetwork(room.c_str());
    pump();
  }
};

// Forced room membership: deleting the current room first moves the user to the last other
// room of the list; with a single room nothing is asked or deleted.
TEST_F(RoomDeletion, WithForcedMembershipTheCurrentRoomMovesToTheLastOtherRoomFirst) {
  setGeneral("ForceRoomMembership", "1");
  fakegui::answer("CfrmJoinNetwork", IDOK);
  ASSERT_TRUE(start());
  onlyRooms({"Alpha", "Beta", "Gamma"});
  m_engine->setCurrentNetwork("Beta");
  std::vector<std::string> before = rooms();
  ASSERT_EQ(3u, before.size());
  std::string lastOther;
  for (const std::string &room : before)
    if (room != "Beta")
      lastOther = room;
  clearCalls();
  EXPECT_TRUE(m_engine->chooseNetwork(nullptr, "beta"));
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Are you sure that you want to delete the Room beta?", boxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO), boxes()[0].type);
  EXPECT_EQ(lastOther, std::string(m_engine->getCurrentNetwork()));
  EXPECT_EQ(2u, rooms().size());
  EXPECT_TRUE(called("gui CfrmMain::refreshRoomsMenu"));

  // No keeps the room.
  answerBox(IDNO);
  EXPECT_FALSE(m_engine->chooseNetwork(nullptr, "Alpha"));
  EXPECT_EQ(2u, rooms().size());

  onlyRooms({"Solo"});
  clearCalls();
  EXPECT_FALSE(m_engine->chooseNetwork(nullptr, "Solo"));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(std::vector<std::string>{"Solo"}, rooms());
}

TEST_F(RoomDeletion, WithoutForcedMembershipTheRoomIsDeletedAndTheCurrentRoomBecomesTheDefault) {
  ASSERT_TRUE(start());
  onlyRooms({"Alpha"});
  EXPECT_TRUE(m_engine->chooseNetwork(nullptr, "Alpha"));
  EXPECT_TRUE(rooms().empty());
  EXPECT_EQ("Public", std::string(m_engine->getCurrentNetwork()));
}

// Switching rooms off shows the toolbar's change and returns the user to the default room;
// storing the same value again does nothing.
TEST_F(RoomDeletion, SwitchingRoomsOffReturnsToTheDefaultRoom) {
  ASSERT_TRUE(start());
  onlyRooms({"Alpha"});
  clearCalls();
  m_engine->setNetworksEnabled(true);
  EXPECT_TRUE(called("gui CfrmMain::setToolbarShown 1"));
  clearCalls();
  m_engine->setNetworksEnabled(true);
  EXPECT_TRUE(calls().empty());
  m_engine->setNetworksEnabled(false);
  EXPECT_TRUE(called("gui CfrmMain::setToolbarShown 0"));
  EXPECT_EQ("Public", std::string(m_engine->getCurrentNetwork()));
}

// ---- membership updates ----

// A presence change reaches the main window's list, every open window and every shown copy
// of the user's entry; an update of a user in no list does the same, and the record is freed.
TEST_F(EngineMembers, AMembershipUpdateReachesTheListsOpenWindowsAndEveryEntryOfTheUser) {
  ASSERT_TRUE(start());
  // An open window of the client (a sticky note, say) counts the updates it is sent.
  static std::vector<UINT> s_received;
  static const UINT kUpdate = RegisterWindowMessageA("WM_NEB_USERUPDATE");
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kUpdate && wParam != 0)
      s_received.push_back(reinterpret_cast<LUM_MMS_TUserInfo *>(wParam)->nId);
    return DefWindowProcA(window, message, wParam, lParam);
  };
  windowClass.lpszClassName = "MembersOpenWindow";
  RegisterClassA(&windowClass);
  HWND open = CreateWindowExA(0, "MembersOpenWindow", "Note", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, open);
  clearCalls();
  m_engine->addOpenWindow("Note", open);
  EXPECT_TRUE(called("gui CfrmMain::addWindowMenuItem Note"));

  PeerInfo bert;
  bert.deviceType = LUM_MMS_EDeviceType_PC;
  LUM_VREN_HUid user = peer(bert);
  CUserInfo shown, other;
  shown.m_nUserId = int(user);
  other.m_nUserId = int(user) + 1000;
  other.m_strName = "untouched";
  clearCalls();
  s_received.clear();
  bert.status = LUM_MMS_EUserStatus_DND;
  bert.friendly = "Bert Busy";
  update(user, bert);
  std::string row = "gui CfrmMain row id=" + std::to_string(user) + " device=0 status=1 name=Bert Busy";
  ASSERT_TRUE(pumpUntil([&] { return called(row) && shown.m_strName == "Bert Busy"; })) << testing::PrintToString(calls());
  EXPECT_EQ(0, shown.m_nDeviceImage) << "desktopon";
  EXPECT_EQ(2, shown.m_nStatusOverlayImage) << "dnd overlay";
  EXPECT_EQ("untouched", std::string(other.m_strName));
  EXPECT_NE(s_received.end(), std::find(s_received.begin(), s_received.end(), UINT(user)));

  // A record of a user whose entry no list holds, as the sink posts it.
  s_received.clear();
  auto *record = new LUM_MMS_TUserInfo{};
  record->nId = 4242;
  record->eStatus = LUM_MMS_EUserStatus_ONLINE;
  m_engine->PostMessage(m_engine->getMessageId(EEngineMessage_MMS_UPDATE), reinterpret_cast<WPARAM>(record), 0);
  ASSERT_TRUE(pumpUntil([&] { return called("gui CfrmMain row id=4242 device=0 status=3 name="); }));
  EXPECT_EQ(std::vector<UINT>{4242}, s_received);

  clearCalls();
  m_engine->removeOpenWindow(open);
  EXPECT_TRUE(called("gui CfrmMain::removeWindowMenuItem"));
  EXPECT_EQ(0, m_engine->getOpenWindows().GetCount());
  DestroyWindow(open);
}

// Group members: named users with their icons; a user still to authenticate only on request.
TEST_F(EngineMembers, GroupMembersLeaveOutUsersStillToAuthenticateUnlessAsked) {
  m_fake->provider = true;
  ASSERT_TRUE(start());
  PeerInfo info;
  info.trusts = true;
  LUM_VREN_HUid known = peer(info, true, true, "k");
  info.friendly = "Pending";
  LUM_VREN_HUid pending = peer(info, true, false, "p");
  m_engine->createGroup("Team");
  m_engine->addMember("Team", UINT(known));
  m_engine->addMember("Team", UINT(pending));
  auto members = [&](int include) {
    CUserInfoList users;
    m_engine->getGroupMembers("Team", users, include);
    std::vector<std::string> names;
    for (POSITION at = users.GetHeadPosition(); at != nullptr;)
      names.push_back(std::string(users.GetNext(at).m_strName));
    return names;
  };
  EXPECT_EQ(std::vector<std::string>{"Bert"}, members(0));
  EXPECT_EQ((std::vector<std::string>{"Bert", "Pending"}), members(1));
  CList<UINT, UINT> ids;
  ids.AddTail(UINT(pending));
  ids.AddTail(9999); // no record, no name: left out
  ids.AddTail(UINT(known));
  CUserInfoList users;
  m_engine->userIdsToMembers(ids, users);
  ASSERT_EQ(2, users.GetCount());
  EXPECT_EQ("Pending", std::string(users.GetHead().m_strName));
  EXPECT_EQ(0x88, users.GetHead().m_nFlags);
  CList<UINT, UINT> back;
  m_engine->userIdsFromList(users, back);
  ASSERT_EQ(2, back.GetCount());
  EXPECT_EQ(UINT(pending), back.GetHead());
  EXPECT_EQ(UINT(known), back.GetTail());
  m_engine->deleteGroup("Team");
}

// Deleting a group that was the only entry of the shared printer's access list tells the user
// that nobody may use the printer now; any other entry keeps the list as it was and shows
// nothing. (The file-transfer service keeps no folder access list of its own, so the folder's
// texts do not come up here.)
TEST_F(EngineMembers, DeletingTheOnlyGroupOfTheAccessListTellsThatTheListIsEmpty) {
  ASSERT_TRUE(start());
  CGSI *gsi = m_engine->getGSI();
  ASSERT_NE(nullptr, gsi);
  auto acl = [&](std::initializer_list<const char *> names) {
    CUserInfoList list;
    for (const char *name : names) {
      CUserInfo entry;
      entry.m_nUserId = -2;
      entry.m_strName = name;
      list.AddTail(entry);
    }
    return list;
  };
  struct Case {
    std::initializer_list<const char *> printer;
    bool told;
  } cases[] = {{{"Team"}, true}, {{"Team", "Other"}, false}, {{"Other"}, false}, {{}, false}};
  m_engine->createGroup("Other");
  for (const Case &c : cases) {
    m_engine->createGroup("Team");
    gsi->setPrinterACL(acl(c.printer));
    CUserInfoList stored;
    gsi->getPrinterACL(stored);
    ASSERT_EQ(INT_PTR(c.printer.size()), stored.GetCount());
    clearCalls();
    m_engine->deleteGroup("Team");
    pump();
    std::vector<std::string> pagers;
    for (const std::string &call : calls())
      if (call.rfind("gui CfrmPagerError(", 0) == 0 && call.find("::setMessageText ") != std::string::npos)
        pagers.push_back(call);
    if (!c.told) {
      EXPECT_TRUE(pagers.empty()) << c.printer.size();
      continue;
    }
    ASSERT_EQ(1u, pagers.size());
    EXPECT_NE(std::string::npos, pagers[0].find("nobody can use the printer until you add users.")) << pagers[0];
  }
  gsi->setPrinterACL(CUserInfoList());
  m_engine->deleteGroup("Other");
}

// ---- security events ----

TEST_F(EngineMembers, AnExpiredCertificateAsksOnlyWhileSecurityIsInstalled) {
  ASSERT_TRUE(start());
  UINT expired = m_engine->getMessageId(EEngineMessage_MMS_LOCALCERTINVALID);
  clearCalls();
  m_engine->SendMessage(expired, 0, 0);
  EXPECT_TRUE(boxes().empty());
  m_fake->provider = true;
  answerBox(IDNO);
  m_engine->SendMessage(expired, 0, 0);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Certificate Expired", boxes()[0].caption);
  EXPECT_EQ("The local security certificate has expired.  Would you like to generate a new one now?", boxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes()[0].type);
  // The question flag is cleared after the box: the next event asks again.
  answerBox(IDNO);
  m_engine->SendMessage(expired, 0, 0);
  EXPECT_EQ(2u, boxes().size());
}

// ---- the end of the session ----

// The end of the session is refused, and the main window told, while the network is held: an
// instant network entered, this device hosting connection sharing or using a sharing host; on
// other systems than 2000 and XP it is always allowed.
TEST_F(EngineMembers, TheEndOfTheSessionIsRefusedWhileTheNetworkIsHeld) {
  ASSERT_TRUE(start());
  struct Case {
    const char *system;
    bool instant;
    char hosting, hostKnown;
    LRESULT allowed;
  } cases[] = {
      {"xp-sp2", false, 0, 0, 1}, {"2000", false, 0, 0, 1}, {"xp-sp2", true, 0, 0, 0}, {"xp", false, 1, 0, 0},
      {"2000", false, 0, 1, 0},   {"2003", true, 1, 1, 1},  {"98", false, 1, 0, 1},
  };
  UINT abort = m_engine->getMessageId(EEngineMessage_SHUTDOWNABORT);
  HWND main = m_engine->getMainFrame()->GetSafeHwnd();
  ASSERT_NE(nullptr, main);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.system) + (c.instant ? " instant" : "") + (c.hosting ? " hosting" : "") +
                 (c.hostKnown ? " client" : ""));
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(c.system, &version));
    win32::setWindowsVersion(version);
    fakegui::answerText("CfrmMain", "instantNetwork", c.instant ? "1" : "0");
    {
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->sharing = c.hosting;
      s_outside->hostKnown = c.hostKnown;
      s_outside->hostUser = c.hostKnown ? 7 : 0;
    }
    EXPECT_EQ(c.allowed, m_engine->SendMessage(WM_QUERYENDSESSION, 0, 0));
    MSG message;
    EXPECT_EQ(c.allowed == 0, PeekMessageA(&message, main, abort, abort, PM_REMOVE) != 0) << "the main window told";
  }
  std::lock_guard<std::mutex> guard(s_outside->lock);
  s_outside->sharing = s_outside->hostKnown = 0;
}

// Without the facade nothing can hold the network.
TEST_F(EngineMembers, WithoutServicesTheEndOfTheSessionIsAllowed) {
  m_engine = CAppEngine::getInstance();
  ASSERT_TRUE(m_engine->createEngineWindow());
  win32::WindowsVersion version;
  ASSERT_TRUE(win32::windowsVersionPreset("xp-sp2", &version));
  win32::setWindowsVersion(version);
  s_outside->sharing = 1;
  EXPECT_EQ(1, m_engine->SendMessage(WM_QUERYENDSESSION, 0, 0));
  s_outside->sharing = 0;
}

// ---- the listening port at start-up ----

// A port the system moved is told and the start goes on; no port asked for (0) goes on
// silently; no port at all ends the start.
TEST_F(EngineMembers, AMovedPortIsToldAndTheStartGoesOn) {
  struct Case {
    bool listening;
    int requested, resulting;
    bool goesOn;
    const char *text;
  } cases[] = {
      {true, 7550, 7553, true,
       "The application is configured to listen on TCP port 7550, but this port is already in use.\nThe application "
       "is using port 7553 instead."},
      {true, 0, 40001, true, nullptr},
      {true, 7550, 7550, true, nullptr},
      {false, 7550, 0, false,
       "Failed to listen on port 7550.  Marvane may already be running, or another application may be using this "
       "port."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " -> " + std::to_string(c.resulting));
    renewReportingMiddleware();
    m_middleware->listening = c.listening;
    m_middleware->requested = c.requested;
    m_middleware->resulting = c.resulting;
    clearCalls();
    EXPECT_EQ(c.goesOn, start());
    std::vector<std::string> texts;
    for (const Box &box : boxes())
      texts.push_back(box.text);
    EXPECT_EQ(c.text != nullptr ? std::vector<std::string>{c.text} : std::vector<std::string>{}, texts);
    stop();
    m_fake.reset();
  }
}

// ---- window placement ----

// Windows that open at the same corner cascade by 10 pixels; a window off the desktop comes to
// its corner first; a desktop full of windows down the diagonal does not keep it moving.
TEST_F(EngineMembers, WindowsAtTheSameCornerCascadeAndAWindowOffTheDesktopComesBack) {
  CRect desktop;
  ::GetWindowRect(GetDesktopWindow(), &desktop);
  auto make = [&](int x, int y, bool visible) {
    auto *window = new CWnd;
    window->CreateEx(0, AfxRegisterWndClass(0), "Placed", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, 100, 80,
                     nullptr, nullptr);
    return window;
  };
  auto corner = [](CWnd *window) {
    CRect rect;
    window->GetWindowRect(&rect);
    return std::make_pair(int(rect.left), int(rect.top));
  };
  std::vector<CWnd *> windows;
  EXPECT_EQ(0, keepWindowOnScreen(nullptr));
  CWnd *first = make(desktop.left, desktop.top, true);
  windows.push_back(first);
  CWnd *second = make(desktop.left, desktop.top, false);
  windows.push_back(second);
  EXPECT_EQ(1, keepWindowOnScreen(second));
  EXPECT_EQ(std::make_pair(int(desktop.left) + 10, int(desktop.top) + 10), corner(second));
  second->ShowWindow(SW_SHOWNA);
  CWnd *third = make(desktop.right + 50, desktop.bottom + 50, false);
  windows.push_back(third);
  EXPECT_EQ(1, keepWindowOnScreen(third));
  EXPECT_EQ(std::make_pair(int(desktop.left) + 20, int(desktop.top) + 20), corner(third));
  CWnd *free = make(desktop.left + 300, desktop.top + 200, false);
  windows.push_back(free);
  EXPECT_EQ(0, keepWindowOnScreen(free));
  EXPECT_EQ(std::make_pair(int(desktop.left) + 300, int(desktop.top) + 200), corner(free));

  // Every step down the diagonal taken: the window would go round for ever.
  for (int step = 2; desktop.left + 10 * step < desktop.right && desktop.top + 10 * step < desktop.bottom; ++step)
    windows.push_back(make(desktop.left + 10 * step, desktop.top + 10 * step, true));
  CWnd *last = make(desktop.left, desktop.top, false);
  windows.push_back(last);
  EXPECT_EQ(1, keepWindowOnScreen(last));
  auto [x, y] = corner(last);
  EXPECT_TRUE(x >= desktop.left && x < desktop.right && y >= desktop.top && y < desktop.bottom);
  for (CWnd *window : windows) {
    window->DestroyWindow();
    delete window;
  }
}

} // namespace
