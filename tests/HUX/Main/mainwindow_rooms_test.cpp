// Rooms and the user filter: which user rows show, the Rooms submenu and the room selector, the
// room and filter commands; with the membership service behind the engine, and once without
// a room list at all.
#include "MainDialogsTest.h"
#include "MainWindowFixture.h"
#include "MainWindowPeers.h"

#include "NEB_CTextStore.h"
#include "NEB_CTextStoreNode.h"

#include <algorithm>
#include <filesystem>
#include <set>

using maintest::MainWindowFixture;
using maintest::PeersFixture;

namespace {

using Texts = std::vector<std::string>;

mmstest::PeerInfo inRoom(const char *name, const char *room, bool printer) {
  mmstest::PeerInfo info;
  info.friendly = name;
  info.network = room;
  info.printerSharing = printer;
  info.sharedFiles = info.internetShared = false;
  return info;
}

// What an update handler of the command table asked for.
class RecordedUi : public CCmdUI {
public:
  explicit RecordedUi(UINT id) { m_nID = id; }
  void Enable(BOOL on) override { enabled = on != FALSE; }
  void SetCheck(int check) override { checked = check; }
  bool enabled = false;
  int checked = -1;
};

class Rooms : public PeersFixture {
protected:
  void TearDown() override {
    if (m_engine != nullptr) {
      m_engine->setCurrentNetwork("");
      for (const std::string &room : m_rooms)
        m_engine->removeNetwork(room.c_str());
      pump();
    }
    PeersFixture::TearDown();
  }
  // The room becomes current; the window follows the engine's report.
  void switchTo(const std::string &room) {
    m_rooms.insert(room);
    m_engine->setCurrentNetwork(room.c_str());
    pumpUntil([&] { return std::string(m_window->roomSelector().currentRoom()) == room; });
  }
  bool hidden(LUM_VREN_HUid huid) { return (state(m_window->findUserRow(int(huid))) & NEB_MCIS_HIDDEN) != 0; }
  Texts menuTexts() {
    Texts texts;
    HMENU menu = m_window->roomsMenu();
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      char text[64] = {};
      ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      texts.push_back(text);
    }
    return texts;
  }
  RecordedUi update(UINT id) {
    RecordedUi ui(id);
    static_cast<CCmdTarget *>(m_window)->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui;
  }

  std::set<std::string> m_rooms;
};

// "Printer Sharing" in "Public" shows every printer sharer whatever their room; a room shows
// only its own users that pass the filter; a user who shares nothing is hidden in every room.
TEST_F(Rooms, TheFilterAndTheRoomTogetherDecideWhichRowsShow) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid pat = peer(inRoom("Pat", "Lab", true));
  LUM_VREN_HUid quin = peer(inRoom("Quin", "", true));
  LUM_VREN_HUid rex = peer(inRoom("Rex", "Lab", false));
  for (LUM_VREN_HUid huid : {pat, quin, rex})
    ASSERT_NE(0, waitForRow(huid));
  m_window->SendMessage(WM_COMMAND, 3268, 0);
  EXPECT_TRUE(pumpUntil([&] { return hidden(rex); }));
  EXPECT_FALSE(hidden(pat));
  EXPECT_FALSE(hidden(quin));

  switchTo("Lab");
  EXPECT_TRUE(pumpUntil([&] { return hidden(quin); }));
  EXPECT_FALSE(hidden(pat));
  EXPECT_TRUE(hidden(rex));
  m_window->SendMessage(WM_COMMAND, 3266, 0);
  EXPECT_TRUE(pumpUntil([&] { return !hidden(rex); }));
  EXPECT_FALSE(hidden(pat));
  EXPECT_TRUE(hidden(quin));
}

// Thirteen rooms (twelve kept by the membership service and "Public"): eleven in the menu (its
// commands stop at 3156), all thirteen in the selector followed by its two commands, and still
// eleven after two rebuilds. "R&D" reads literally in the menu and its entry switches to it.
TEST_F(Rooms, TheMenuTakesElevenRoomsTheSelectorAll) {
  // The service adds at most ten rooms itself; a longer list can only come from its store.
  std::filesystem::path folder = huxtest::device().appDataDir() / "Marvane Networks" / "Marvane" / "Networks";
  std::filesystem::create_directories(folder);
  {
    NEB_CTextStore store(true);
    auto *top = new NEB_CTextStoreNode(LUM_CString("Network History"));
    for (int i = 1; i <= 12; ++i) {
      char room[16];
      snprintf(room, sizeof room, "Room%02d", i);
      const std::string name = i == 2 ? "R&D" : room;
      m_rooms.insert(name);
      auto *entry = new NEB_CTextStoreNode(LUM_CString("Network"));
      entry->setValue(LUM_CString(name.c_str()));
      top->addChild(entry, true);
    }
    store.setTopNode(top);
    ASSERT_EQ(0, store.saveToFile(LUM_CString((folder / "NetworkStore.mbr").c_str())));
  }
  ASSERT_TRUE(startClean());
  m_window->refreshRoomsMenu();
  m_window->refreshRoomsMenu();
  Texts menu = menuTexts();
  ASSERT_EQ(14u, menu.size());
  EXPECT_EQ("&Create Room...", menu[0]);
  EXPECT_EQ("&Organize Rooms...", menu[1]);
  EXPECT_EQ((Texts{"Public", "Room01", "R&&D", "Room03"}), Texts(menu.begin() + 3, menu.begin() + 7));
  EXPECT_EQ("Room10", menu[13]);
  for (UINT id = 3146; id <= 3156; ++id)
    EXPECT_NE(UINT(-1), ::GetMenuState(m_window->roomsMenu(), id, MF_BYCOMMAND)) << id;
  char create[64] = {};
  ::GetMenuStringA(m_window->roomsMenu(), 3157, create, sizeof create, MF_BYCOMMAND);
  EXPECT_EQ("&Create Room...", std::string(create)) << "no room took the command of Create Room";
  CComboBox &selector = m_window->roomSelector();
  ASSERT_EQ(15, selector.GetCount());
  Texts entries;
  for (int i = 0; i < selector.GetCount(); ++i) {
    CString entry;
    selector.GetLBText(i, entry);
    entries.push_back(std::string(entry));
  }
  EXPECT_EQ("Room12", entries[12]);
  EXPECT_EQ("Create Room...", entries[13]);
  EXPECT_EQ("Organize Rooms...", entries[14]);

  // Menu entries are shown, not their commands' rooms: the room is the one listed at the rebuild.
  const UINT rnd = 3148;
  EXPECT_EQ(0, update(rnd).checked);
  m_window->SendMessage(WM_COMMAND, rnd, 0);
  EXPECT_TRUE(pumpUntil([&] { return std::string(m_engine->getCurrentNetwork()) == "R&D"; }));
  EXPECT_TRUE(pumpUntil([&] { return std::string(m_window->roomSelector().currentRoom()) == "R&D"; }));
  // The engine's report rebuilt the menu with the service's new order; the entry of "R&D" has
  // the check mark wherever it is now.
  menu = menuTexts();
  auto place = std::find(menu.begin() + 3, menu.end(), "R&&D");
  ASSERT_NE(menu.end(), place);
  const UINT now = UINT(3146 + (place - menu.begin()) - 3);
  EXPECT_EQ(1, update(now).checked);
  EXPECT_TRUE(update(now).enabled);
  EXPECT_EQ(0, update(3146).checked);
}

// The selector's room change: a room switches the engine's room; an empty name while "Public"
// is current only refreshes the window. The heap strings are the window's to delete either way.
TEST_F(Rooms, TheSelectorsChoicesReachTheEngine) {
  ASSERT_TRUE(startClean());
  const UINT change = RegisterWindowMessage(TEXT("WM_NEB_NETWORKCHANGE"));
  m_window->roomSelector().removeAllRooms();
  m_window->SendMessage(change, 0, reinterpret_cast<LPARAM>(new CString("")));
  EXPECT_EQ("Public", std::string(m_engine->getCurrentNetwork()));
  EXPECT_GT(m_window->roomSelector().GetCount(), 2) << "the rooms were listed again";
  m_rooms.insert("Den");
  m_window->SendMessage(change, 0, reinterpret_cast<LPARAM>(new CString(" Den ")));
  EXPECT_TRUE(pumpUntil([&] { return std::string(m_window->roomSelector().currentRoom()) == "Den"; }));
  EXPECT_EQ("Den", std::string(m_engine->getCurrentNetwork()));
  // A command the window does not know, and none at all.
  const UINT command = RegisterWindowMessage(TEXT("WM_NEB_NETWORKCOMMAND"));
  m_window->SendMessage(command, 0, reinterpret_cast<LPARAM>(new CString("Something else")));
  m_window->SendMessage(command, 0, 0);
}

// The Internet Sharing filter is grayed while connection sharing is unavailable; the check
// marks follow the stored filter.
TEST_F(Rooms, FilterEntriesFollowTheStoredFilter) {
  s_outside->sharingCreation = E_FAIL;
  ASSERT_TRUE(startClean());
  setPreference("General", "FilterPref", "5");
  RecordedUi internet = update(3271);
  EXPECT_FALSE(internet.enabled);
  EXPECT_EQ(1, internet.checked);
  RecordedUi none = update(3266);
  EXPECT_TRUE(none.enabled);
  EXPECT_EQ(0, none.checked);
  setPreference("General", "FilterPref", "6");
  EXPECT_EQ(1, update(3270).checked);
  EXPECT_EQ(0, update(3271).checked);
}

// Without a room list the menu keeps only its own entries and the selector its old rooms; the
// selector's strings are deleted even without an engine.
TEST_F(MainWindowFixture, WithoutARoomListTheMenuKeepsItsFixedEntries) {
  createWindow();
  HMENU rooms = m_window->roomsMenu();
  ASSERT_NE(nullptr, rooms);
  ::AppendMenuA(rooms, MF_STRING, 3146, "Old");
  ::AppendMenuA(rooms, MF_STRING, 3150, "Older");
  m_window->roomSelector().addRoom("Kept");
  m_window->rebuildRoomsMenu("Public");
  EXPECT_EQ(3, ::GetMenuItemCount(rooms));
  EXPECT_EQ(UINT(-1), ::GetMenuState(rooms, 3146, MF_BYCOMMAND));
  EXPECT_EQ(1, m_window->roomSelector().GetCount());
  m_window->onNetworkChange(new CString("Lab"));
  // The fixed entry still runs its command: the room dialog opens, and cancelled it adds nothing.
  maintest::DialogScript script(
      maintest::dialogSteps<CDialog>("Create Room", {[](CDialog &d) { guitest::pressButton(d, IDCANCEL); }}));
  m_window->onNetworkCommand(new CString("Create Room..."));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(1, m_window->roomSelector().GetCount());
}

} // namespace
