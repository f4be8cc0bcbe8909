// The user tree with peers played through the fake middleware: a row per user with the
// engine's name, icons and state bits, the flag rows and the shared resources under it, and
// the rows that the filter hides.
#include "MainWindowPeers.h"

#include "LUM_MMS_IResourceMgr.h"

#include <cstring>

using maintest::PeersFixture;

namespace {

using Texts = std::vector<std::string>;

// A RESOURCES message of a current peer with its published list.
LUM_CMessage resourcesMessage(const std::string &published) {
  LUM_CMessage m;
  m.pushCString(LUM_CString(""));
  unsigned char *room = m.pushDirty(unsigned(published.size()));
  std::memcpy(room, published.data(), published.size());
  m.pushCString(LUM_CString("<ResourceList/>"));
  m.pushByte(0);
  m.pushInt(7);
  return m;
}

std::string pages(const std::vector<std::pair<int, std::string>> &list) {
  std::string inner;
  for (const auto &page : list)
    inner += "<Resource Handle='" + std::to_string(page.first) + "' DisplayName='" + page.second +
             "' Type='Web' Enabled='True'><URL>http://example.org/" + page.second + "</URL></Resource>";
  return "<?xml version='1.0'?>\r\n<ResourceList>" + inner + "</ResourceList>";
}

mmstest::PeerInfo named(const char *name, int status = LUM_MMS_EUserStatus_ONLINE,
                        int device = LUM_MMS_EDeviceType_PC) {
  mmstest::PeerInfo info;
  info.friendly = name;
  info.status = status;
  info.deviceType = device;
  info.sharedFiles = false;
  info.printerSharing = false;
  info.internetShared = false;
  return info;
}

// Each status and device gives its image and overlay; a status change moves the overlay; a
// peer that leaves loses its row.
TEST_F(PeersFixture, TreeRowsFollowEachPeersStatusAndDeviceAndGoWhenThePeerLeaves) {
  ASSERT_TRUE(startClean());
  struct Case {
    const char *name;
    int status, device;
    const char *image;
    int overlay;
  } cases[] = {
      {"Ann", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, "desktopon", 0},
      {"Bob", LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_PPC, "portableon", 1},
      {"Cid", LUM_MMS_EUserStatus_DND, LUM_MMS_EDeviceType_TABLETPC, "tableton", 2},
      {"Dee", LUM_MMS_EUserStatus_IDLE, LUM_MMS_EDeviceType_PC, "desktopon", 3},
  };
  std::vector<LUM_VREN_HUid> peers;
  for (const Case &c : cases)
    peers.push_back(peer(named(c.name, c.status, c.device)));
  for (size_t i = 0; i < peers.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int row = waitForRow(peers[i]);
    ASSERT_NE(0, row);
    const _MC_ITEM *item = tree().item(row);
    EXPECT_EQ(cases[i].name, std::string(item->text));
    EXPECT_EQ(UINT(peers[i]), item->data);
    EXPECT_EQ(image(cases[i].image), item->image);
    EXPECT_EQ(cases[i].overlay, item->overlay);
    EXPECT_EQ(0u, item->state & (NEB_MCIS_HIDDEN | NEB_MCIS_ITALIC | NEB_MCIS_EXCLUSIVE));
    EXPECT_TRUE(childTexts(row).empty());
  }
  EXPECT_EQ((Texts{"Ann", "Bob", "Cid", "Dee"}), topTexts());

  update(peers[0], named("Ann", LUM_MMS_EUserStatus_DND));
  EXPECT_TRUE(pumpUntil([&] { return tree().item(m_window->findUserRow(int(peers[0])))->overlay == 2; }));

  leave(peers[1]);
  EXPECT_TRUE(pumpUntil([&] { return m_window->findUserRow(int(peers[1])) == 0; }));
  EXPECT_EQ((Texts{"Ann", "Cid", "Dee"}), topTexts());
}

// Names that differ only in letter case keep the order in which their users came.
TEST_F(PeersFixture, NamesDifferingOnlyInCaseKeepTheirArrivalOrder) {
  ASSERT_TRUE(startClean());
  for (const char *name : {"zed", "Zed", "YAN", "yan"})
    ASSERT_NE(0, waitForRow(peer(named(name))));
  EXPECT_EQ((Texts{"YAN", "yan", "zed", "Zed"}), topTexts());
}

// The flag rows read folder, printer, internet from the top, then the web pages with the link
// bit; folder sharing turned off drops its row, turned on again puts it first.
TEST_F(PeersFixture, FlagRowsComeAndGoInTheirPlaceAboveTheSharedResources) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo fay = named("Fay");
  fay.sharedFiles = fay.printerSharing = fay.internetShared = true;
  LUM_VREN_HUid huid = peer(fay);
  int row = waitForRow(huid);
  ASSERT_NE(0, row);
  m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, resourcesMessage(pages({{1, "Home"}})));
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 4; }));
  EXPECT_EQ((Texts{"Shared Folder", "Shared Printer", "Shared Internet", "Home"}), childTexts(row));
  int child = tree().getNextItem(2, row);
  for (const char *icon : {"folder", "printer", "ics"}) {
    EXPECT_EQ(image(icon), tree().item(child)->image) << icon;
    EXPECT_EQ(UINT(-2), tree().item(child)->data);
    child = tree().getNextItem(0, child);
  }
  EXPECT_EQ(image("hyperlink"), tree().item(child)->image);
  EXPECT_NE(0u, tree().item(child)->state & NEB_MCIS_LINK);
  EXPECT_EQ(UINT(-2), tree().item(child)->data);
  EXPECT_EQ(1u, tree().item(child)->extraData);

  fay.sharedFiles = false;
  update(huid, fay);
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 3; }));
  EXPECT_EQ((Texts{"Shared Printer", "Shared Internet", "Home"}), childTexts(row));
  fay.sharedFiles = true;
  update(huid, fay);
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 4; }));
  EXPECT_EQ((Texts{"Shared Folder", "Shared Printer", "Shared Internet", "Home"}), childTexts(row));
  fay.printerSharing = fay.internetShared = false;
  update(huid, fay);
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 2; }));
  EXPECT_EQ((Texts{"Shared Folder", "Home"}), childTexts(row));
}

// A resource row reads the name, and the local drive in parentheses when there is one; its
// picture says what it is and only a web page is a link.
TEST_F(PeersFixture, ResourceRowsShowNameDriveAndKind) {
  ASSERT_TRUE(startClean());
  int row = waitForRow(peer(named("Gil")));
  ASSERT_NE(0, row);
  struct Case {
    int type, share;
    const wchar_t *name, *drive;
    const char *text, *image;
    bool link;
  } cases[] = {
      {LUM_MMS_EResourceType_NETWORK_SHARE, LUM_MMS_ENetworkShareType_FOLDER, L"Docs", L"S:", "Docs (S:)",
       "sharedfolder", false},
      {LUM_MMS_EResourceType_NETWORK_SHARE, LUM_MMS_ENetworkShareType_FOLDER, L"Music", L"", "Music", "sharedfolder",
       false},
      {LUM_MMS_EResourceType_NETWORK_SHARE, LUM_MMS_ENetworkShareType_PRINTER, L"Laser", L"", "Laser",
       "sharedprinter", false},
      {LUM_MMS_EResourceType_WEB_PAGE, LUM_MMS_ENetworkShareType_FOLDER, L"Blog", L"", "Blog", "hyperlink", true},
  };
  std::vector<LUM_MMS_TSharedResource> records(sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i] = {};
    records[i].hResource = UINT(70 + i);
    records[i].eType = LUM_MMS_EResourceType(cases[i].type);
    records[i].eShareType = LUM_MMS_ENetworkShareType(cases[i].share);
    for (int c = 0; cases[i].name[c] != 0; ++c)
      records[i].wszDisplayName[c] = WCHAR(cases[i].name[c]);
    for (int c = 0; cases[i].drive[c] != 0; ++c)
      records[i].wszLocalDrive[c] = WCHAR(cases[i].drive[c]);
  }
  m_window->addResourceRows(int(records.size()), records.data(), row);
  int child = tree().getNextItem(2, row);
  for (size_t i = 0; i < records.size(); ++i, child = tree().getNextItem(0, child)) {
    SCOPED_TRACE(cases[i].text);
    ASSERT_NE(0, child);
    EXPECT_EQ(cases[i].text, std::string(tree().item(child)->text));
    EXPECT_EQ(image(cases[i].image), tree().item(child)->image);
    EXPECT_EQ(cases[i].link, (tree().item(child)->state & NEB_MCIS_LINK) != 0);
    EXPECT_EQ(UINT(70 + i), tree().item(child)->extraData);
  }
}

// A peer that stops sharing one of two pages loses that page's row; the other row stays the
// same row, after the flag rows, with its text.
TEST_F(PeersFixture, AResourceUpdateRemovesOnlyTheResourceThatWent) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo hal = named("Hal");
  hal.sharedFiles = true;
  LUM_VREN_HUid huid = peer(hal);
  int row = waitForRow(huid);
  ASSERT_NE(0, row);
  m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, resourcesMessage(pages({{1, "One"}, {2, "Two"}})));
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 3; }));
  EXPECT_EQ((Texts{"Shared Folder", "One", "Two"}), childTexts(row));
  const int two = tree().getNextItem(0, tree().getNextItem(0, tree().getNextItem(2, row)));
  m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, resourcesMessage(pages({{2, "Two"}})));
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 2; }));
  EXPECT_EQ((Texts{"Shared Folder", "Two"}), childTexts(row));
  EXPECT_EQ(two, tree().getNextItem(0, tree().getNextItem(2, row)));
}

// With security installed an unauthenticated user's row is italic and exclusive; the filter
// "Authenticated" hides it, "(No Filter)" shows it again, still in italics.
TEST_F(PeersFixture, AnUnauthenticatedUserIsItalicExclusiveAndHiddenUnderAuthenticated) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo known = named("Friend");
  known.trusts = true;
  int stranger = waitForRow(peer(named("Stranger"), true, false, "stranger"));
  int friendRow = waitForRow(peer(known, true, true, "friend"));
  ASSERT_NE(0, stranger);
  ASSERT_NE(0, friendRow);
  const UINT marks = NEB_MCIS_ITALIC | NEB_MCIS_EXCLUSIVE;
  EXPECT_EQ(marks, state(stranger) & marks);
  EXPECT_EQ(0u, state(friendRow) & marks);

  m_window->SendMessage(WM_COMMAND, 3269, 0);
  EXPECT_TRUE(pumpUntil([&] { return (state(stranger) & NEB_MCIS_HIDDEN) != 0; }));
  EXPECT_EQ(0u, state(friendRow) & NEB_MCIS_HIDDEN);
  m_window->SendMessage(WM_COMMAND, 3266, 0);
  EXPECT_TRUE(pumpUntil([&] { return (state(stranger) & NEB_MCIS_HIDDEN) == 0; }));
  EXPECT_EQ(marks, state(stranger) & marks);

}

// Discovery troubleshooting ends when a user becomes visible, not when a hidden one arrives.
TEST_F(PeersFixture, ANewVisibleUserStopsTheDiscoveryTimerAHiddenOneDoesNot) {
  ASSERT_TRUE(startClean());
  m_window->SendMessage(WM_COMMAND, 3268, 0); // printer sharers only
  pump();
  m_window->OnDiscoveryActive(1);
  ASSERT_NE(0u, m_window->discoveryTimer());
  int hidden = waitForRow(peer(named("Ivy")));
  ASSERT_NE(0, hidden);
  EXPECT_NE(0u, state(hidden) & NEB_MCIS_HIDDEN);
  EXPECT_NE(0u, m_window->discoveryTimer());
  mmstest::PeerInfo printing = named("Jon");
  printing.printerSharing = true;
  int shown = waitForRow(peer(printing));
  ASSERT_NE(0, shown);
  EXPECT_EQ(0u, state(shown) & NEB_MCIS_HIDDEN);
  EXPECT_EQ(0u, m_window->discoveryTimer());
  m_window->SendMessage(WM_COMMAND, 3266, 0);
  pump();
}

} // namespace

namespace {

// The window with peers in each status, one of them unauthenticated, a user's shares opened
// under it, and a group's members beside the groups.
TEST_F(PeersFixture, GoldenTreeAndMembers) {
  m_fake->provider = true;
  setPreference("MMS", "Friendly Name", "Me"); // not the login name of whoever runs the test
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  m_window->setSplitterPositions(10, 10, 250, 520, 190, 130, 100);
  struct Peer {
    const char *name;
    int status, device;
    bool authenticated, shares;
  } peers[] = {
      {"Ann", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, true, true},
      {"Bob", LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_PPC, true, false},
      {"Cid", LUM_MMS_EUserStatus_DND, LUM_MMS_EDeviceType_TABLETPC, true, false},
      {"Dee", LUM_MMS_EUserStatus_IDLE, LUM_MMS_EDeviceType_PC, true, false},
      {"Eve", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, false, false},
  };
  m_window->createGroup("Team", false);
  std::vector<int> rows;
  for (const Peer &p : peers) {
    mmstest::PeerInfo info = named(p.name, p.status, p.device);
    info.trusts = p.authenticated;
    info.sharedFiles = info.printerSharing = p.shares;
    LUM_VREN_HUid huid = peer(info, true, p.authenticated, p.name);
    rows.push_back(waitForRow(huid));
    ASSERT_NE(0, rows.back());
    if (p.status != LUM_MMS_EUserStatus_ONLINE || !p.authenticated)
      m_engine->addMember("Team", UINT(huid));
    if (p.shares)
      m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, resourcesMessage(pages({{1, "Home"}})));
  }
  ASSERT_TRUE(pumpUntil([&] { return childTexts(rows[0]).size() == 3; }));
  tree().expand(rows[0], 2);
  m_window->selectGroup("Team");
  ASSERT_TRUE(pumpUntil([&] { return tree().getAnimatingItem() == 0; }));
  pump();
  EXPECT_NE(0u, state(rows[4]) & NEB_MCIS_ITALIC);
  EXPECT_EQ(0u, state(rows[3]) & NEB_MCIS_ITALIC);
  // The client area: the caption's icon is the program's own and differs between programs.
  RECT client{};
  ::GetClientRect(m_window->GetSafeHwnd(), &client);
  ::MapWindowPoints(m_window->GetSafeHwnd(), nullptr, reinterpret_cast<POINT *>(&client), 2);
  uitest::expectGolden(uihost::captureRect(client), "main_tree_members", true);
}

} // namespace
