// The user picker as the engine runs it over the main window's users, with peers played by the
// fake middleware: who is offered, hidden and chosen, its layout, filter menu and presence
// updates while it is open.
#include "MainDialogsTest.h"

#include "CAppPreferences.h"
#include "CfrmUserSelect.h"
#include "NEB_CFilterToolbar.h"

#include <set>

using maintest::listRows;
using maintest::PeersFixture;
using maintest::selectRow;
using maintest::Texts;

namespace {

constexpr int kBox = 2169, kPrompt = 2090, kList = 2014, kFilterBar = 2079;
const char *const kCaption = "Pick Users";

mmstest::PeerInfo person(const char *name, const char *room = "") {
  mmstest::PeerInfo info;
  info.friendly = name;
  info.network = room;
  return info;
}

using Step = std::function<void(CfrmUserSelect &)>;

class Picker : public PeersFixture {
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
  void switchTo(const std::string &room) {
    m_rooms.insert(room);
    m_engine->setCurrentNetwork(room.c_str());
    pumpUntil([&] { return std::string(m_window->roomSelector().currentRoom()) == room; });
  }
  // Peers that the main window lists.
  LUM_VREN_HUid arrived(const mmstest::PeerInfo &info, bool secure = false) {
    LUM_VREN_HUid huid = peer(info, secure, false, secure ? info.friendly : std::string());
    EXPECT_NE(0, waitForRow(huid)) << info.friendly;
    return huid;
  }
  // The engine's picker over the main window's users; `chosen` goes in as the users already
  // chosen and comes back as the result.
  INT_PTR run(int mask, int room, int ignore, int multi, std::vector<Step> steps, CUserInfoList &chosen) {
    maintest::DialogScript script(maintest::dialogSteps<CfrmUserSelect>(kCaption, std::move(steps)));
    m_engine->selectUsers(chosen, kCaption, "Please select users to add:", mask, room, ignore, multi);
    EXPECT_TRUE(script.finished());
    return chosen.IsEmpty() ? IDCANCEL : IDOK;
  }
  static bool boxShown(CfrmUserSelect &picker) { return ::IsWindowVisible(::GetDlgItem(picker, kBox)) != 0; }
  static void click(CfrmUserSelect &picker, int id) { guitest::pressButton(picker, id); }
  static bool okEnabled(CfrmUserSelect &picker) { return ::IsWindowEnabled(::GetDlgItem(picker, IDOK)) != 0; }
  static Texts names(CUserInfoList &users) {
    Texts out;
    for (POSITION at = users.GetHeadPosition(); at != nullptr;)
      out.push_back(std::string(users.GetNext(at).m_strName));
    return out;
  }

  std::set<std::string> m_rooms;
};

// In the public room (whatever its case) nobody is hidden for the room and the box never shows;
// in another room the box shows, hides the users outside it, and unchecking shows them again.
TEST_F(Picker, TheRoomBoxShowsAndHidesUsersOutsideTheRoom) {
  ASSERT_TRUE(startClean());
  arrived(person("Pat", "Lab"));
  arrived(person("Quin"));
  CUserInfoList chosen;
  Texts publicRows, labRows, unchecked, rechecked;
  bool publicBox = true, labBox = false;
  run(1, 1, 0, 1,
      {[&](CfrmUserSelect &p) {
         publicBox = boxShown(p);
         publicRows = listRows(*p.list());
         click(p, IDCANCEL);
       }},
      chosen);
  EXPECT_FALSE(publicBox);
  EXPECT_EQ((Texts{"Pat", "Quin"}), publicRows);

  switchTo("Lab");
  run(1, 1, 0, 1,
      {[&](CfrmUserSelect &p) {
         labBox = boxShown(p);
         labRows = listRows(*p.list());
         ::SendDlgItemMessage(p, kBox, BM_SETCHECK, BST_UNCHECKED, 0);
         click(p, kBox);
         unchecked = listRows(*p.list());
         ::SendDlgItemMessage(p, kBox, BM_SETCHECK, BST_CHECKED, 0);
         click(p, kBox);
         rechecked = listRows(*p.list());
         click(p, IDCANCEL);
       }},
      chosen);
  EXPECT_TRUE(labBox);
  EXPECT_EQ((Texts{"Pat", "Quin (hidden)"}), labRows);
  EXPECT_EQ((Texts{"Pat", "Quin"}), unchecked);
  EXPECT_EQ((Texts{"Pat", "Quin (hidden)"}), rechecked);
  // Without the room restriction the box stays hidden in a room too.
  bool unrestrictedBox = true;
  run(1, 0, 0, 1,
      {[&](CfrmUserSelect &p) {
         unrestrictedBox = boxShown(p);
         labRows = listRows(*p.list());
         click(p, IDCANCEL);
       }},
      chosen);
  EXPECT_FALSE(unrestrictedBox);
  EXPECT_EQ((Texts{"Pat", "Quin"}), labRows);
}

// Presence while the picker is open: an arrival that passes the mask is offered, one already
// chosen by the caller is not; a selected user going offline leaves, and OK follows the
// remaining selection and returns it in display order.
TEST_F(Picker, PresenceUpdatesWhileOpen) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid ann = arrived(person("Ann"));
  LUM_VREN_HUid bob = arrived(person("Bob"));
  arrived(person("Cid"));
  CUserInfoList chosen;
  CUserInfo kept;
  kept.m_nUserId = -1; // filled below
  Texts afterArrival, afterLeave, afterRename;
  bool okWithTwo = false, okWithOne = true, okAfterLeave = true;
  mmstest::PeerInfo dora = person("Dora");
  LUM_VREN_HUid doraId = 0;
  run(10, 0, 0, 1,
      {[&](CfrmUserSelect &p) {
         okWithOne = okEnabled(p);
         selectRow(*p.list(), "Bob");
         selectRow(*p.list(), "Ann");
         okWithTwo = okEnabled(p);
         doraId = peer(dora);
         pumpUntil([&] { return p.list()->findItemText(-1, "Dora") != -1; });
         afterArrival = listRows(*p.list());
         mmstest::PeerInfo renamed = person("Anna");
         update(ann, renamed);
         pumpUntil([&] { return p.list()->findItemText(-1, "Anna") != -1; });
         afterRename = listRows(*p.list());
         leave(bob);
         pumpUntil([&] { return p.list()->findItemText(-1, "Bob") == -1; });
         afterLeave = listRows(*p.list());
         okAfterLeave = okEnabled(p);
         selectRow(*p.list(), "Anna", false);
         okWithOne = okEnabled(p);
         selectRow(*p.list(), "Cid");
         selectRow(*p.list(), "Anna");
         click(p, IDOK);
       }},
      chosen);
  EXPECT_TRUE(okWithTwo);
  EXPECT_EQ((Texts{"Ann *", "Bob *", "Cid", "Dora"}), afterArrival);
  EXPECT_EQ((Texts{"Anna *", "Bob *", "Cid", "Dora"}), afterRename);
  EXPECT_EQ((Texts{"Anna *", "Cid", "Dora"}), afterLeave);
  EXPECT_TRUE(okAfterLeave);
  EXPECT_FALSE(okWithOne);
  EXPECT_EQ((Texts{"Anna", "Cid"}), names(chosen));
  (void)doraId;
}

TEST_F(Picker, AUserAlreadyChosenWhoArrivesIsNotOffered) {
  ASSERT_TRUE(startClean());
  arrived(person("Ann"));
  LUM_VREN_HUid eveId = arrived(person("Eve"));
  CUserInfoList chosen;
  CUserInfo already;
  already.m_nUserId = int(eveId);
  already.m_strName = "Eve";
  chosen.AddTail(already);
  Texts rows, later;
  run(10, 0, 0, 1,
      {[&](CfrmUserSelect &p) {
         rows = listRows(*p.list());
         leave(eveId);
         pumpUntil([&] {
           LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
           return !m_engine->getUserStatus(int(eveId), status) || status == LUM_MMS_EUserStatus_OFFLINE;
         });
         m_fake->arrive(eveId);
         m_fake->deliver(eveId, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(person("Eve"), 0));
         EXPECT_TRUE(waitForUser(eveId));
         LUM_VREN_HUid fayId = peer(person("Fay"));
         pumpUntil([&] { return p.list()->findItemText(-1, "Fay") != -1; });
         (void)fayId;
         later = listRows(*p.list());
         click(p, IDCANCEL);
       }},
      chosen);
  EXPECT_EQ((Texts{"Ann"}), rows);
  EXPECT_EQ((Texts{"Ann", "Fay"}), later);
  EXPECT_TRUE(chosen.IsEmpty()); // Cancel: none
}

// With security installed a peer not yet authenticated is hidden unless the mask asks about
// authentication; 0x100 alone (authenticated only) does not offer it at all.
TEST_F(Picker, UnauthenticatedPeersAreHiddenUnlessTheMaskAsks) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo known = person("Friend");
  known.trusts = true;
  arrived(person("Stranger"), true);
  LUM_VREN_HUid friendId = peer(known, true, true, "friend");
  ASSERT_NE(0, waitForRow(friendId));
  struct Case {
    int mask;
    Texts rows;
  } cases[] = {{1, {"Friend", "Stranger (hidden)"}},
               {0x201, {"Friend", "Stranger"}},
               {0x301, {"Friend", "Stranger"}},
               {0x101, {"Stranger"}}}; // only who still needs authentication
  for (const Case &c : cases) {
    CUserInfoList chosen;
    Texts rows, refreshed;
    run(c.mask, 1, 0, 1,
        {[&](CfrmUserSelect &p) {
           rows = listRows(*p.list());
           click(p, kBox); // the refresh keeps the same verdict
           refreshed = listRows(*p.list());
           click(p, IDCANCEL);
         }},
        chosen);
    EXPECT_EQ(c.rows, rows) << c.mask;
    EXPECT_EQ(c.rows, refreshed) << c.mask;
  }
}

// A forced member never sees the box; users outside the room stay hidden, also when a presence
// update of theirs arrives while the picker is open.
TEST_F(Picker, ForcedRoomMembershipKeepsOutsideUsersHidden) {
  ASSERT_TRUE(startClean());
  arrived(person("Pat", "Lab"));
  LUM_VREN_HUid quin = arrived(person("Quin"));
  switchTo("Lab");
  setPreference("General", "ForceRoomMembership", "1");
  for (int room : {1, 0}) {
    CUserInfoList chosen;
    bool box = true;
    Texts rows, updated;
    run(1, room, 0, 1,
        {[&](CfrmUserSelect &p) {
           box = boxShown(p);
           rows = listRows(*p.list());
           mmstest::PeerInfo away = person("Quin");
           away.status = LUM_MMS_EUserStatus_AWAY;
           update(quin, away);
           pumpUntil([&] {
             LUM_MMS_EUserStatus status;
             return m_engine->getUserStatus(int(quin), status) && status == LUM_MMS_EUserStatus_AWAY;
           });
           pump();
           updated = listRows(*p.list());
           update(quin, person("Quin"));
           waitForUser(quin);
           click(p, IDCANCEL);
         }},
        chosen);
    EXPECT_FALSE(box) << room;
    EXPECT_EQ((Texts{"Pat", "Quin (hidden)"}), rows) << room;
    EXPECT_EQ((Texts{"Pat", "Quin (hidden)"}), updated) << room;
  }
}

// Groups are no peers: a mask that only trusted peers pass, a room the members must share and a
// filter change never drop or hide them; they are offered bold, after the users, less those
// already chosen.
TEST_F(Picker, GroupsPassNoPeerTestYetAreOffered) {
  ASSERT_TRUE(startClean());
  arrived(person("Pat", "Lab"));
  arrived(person("Quin"));
  m_engine->getGSI()->createGroup("Ops");
  m_engine->getGSI()->createGroup("Dev");
  switchTo("Lab");
  setPreference("General", "ForceRoomMembership", "1");
  CUserInfoList chosen;
  CUserInfo dev;
  dev.m_strName = "Dev";
  dev.m_nUserId = -2;
  chosen.AddTail(dev);
  Texts rows, refreshed;
  bool bold = false;
  maintest::DialogScript script(maintest::dialogSteps<CfrmUserSelect>(
      "Add User or Group", {[&](CfrmUserSelect &p) {
                              rows = listRows(*p.list());
                              const int ops = p.list()->findItemText(-1, "Ops");
                              bold = ops != -1 && p.list()->getItemState(ops, NEB_LCIS_BOLD) != 0;
                              p.SendMessage(NEB_CFilterToolbar::filterUpdateMessage(), 0, 0);
                              refreshed = listRows(*p.list());
                              selectRow(*p.list(), "Ops");
                              click(p, IDOK);
                            }}));
  m_engine->selectUsersWithGroups(m_window, "Add User or Group", "Select users or groups to add.", 0x401, chosen);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ((Texts{"Pat", "Quin (hidden)", "Ops"}), rows);
  EXPECT_TRUE(bold);
  EXPECT_EQ(rows, refreshed);
  ASSERT_EQ(1, chosen.GetCount());
  EXPECT_EQ(-2, chosen.GetHead().m_nUserId);
  EXPECT_EQ("Ops", std::string(chosen.GetHead().m_strName));
}

// A double click chooses the user under it and ends the picker with OK.
TEST_F(Picker, ADoubleClickChoosesItsUser) {
  ASSERT_TRUE(startClean());
  arrived(person("Ann"));
  arrived(person("Bob"));
  CUserInfoList chosen;
  run(10, 0, 0, 0,
      {[&](CfrmUserSelect &p) {
         selectRow(*p.list(), "Bob");
         NMHDR header{p.list()->GetSafeHwnd(), UINT_PTR(kList), UINT(NM_DBLCLK)};
         p.SendMessage(WM_NOTIFY, kList, LPARAM(&header));
       }},
      chosen);
  EXPECT_EQ((Texts{"Bob"}), names(chosen));
}

// Buttons 75 x 23 at the bottom corners; prompt and list above them; the topmost style follows
// DialogsOnTop.
TEST_F(Picker, LayoutAndDialogsOnTop) {
  setPreference("General", "DialogsOnTop", "1");
  ASSERT_TRUE(startClean());
  arrived(person("Ann"));
  CUserInfoList chosen;
  RECT client{}, ok{}, cancel{}, prompt{}, list{};
  LONG exStyle = 0;
  run(10, 0, 0, 1,
      {[&](CfrmUserSelect &p) {
         client = maintest::clientRect(p);
         ok = maintest::childRect(p, IDOK);
         cancel = maintest::childRect(p, IDCANCEL);
         prompt = maintest::childRect(p, kPrompt);
         list = maintest::childRect(p, kList);
         exStyle = ::GetWindowLong(p, GWL_EXSTYLE);
         click(p, IDCANCEL);
       }},
      chosen);
  using maintest::rectText;
  EXPECT_EQ(rectText({client.left + 17, client.bottom - 28, client.left + 17 + 75, client.bottom - 28 + 23}),
            rectText(ok));
  EXPECT_EQ(rectText({client.right - 92, client.bottom - 28, client.right - 92 + 75, client.bottom - 28 + 23}),
            rectText(cancel));
  EXPECT_EQ(rectText({5, 2, client.right - 5, 18}), rectText(prompt));
  EXPECT_EQ(rectText({5, 20, client.right - 5, ok.top - 5}), rectText(list));
  EXPECT_NE(0, exStyle & WS_EX_TOPMOST);
}

// With the filter bar: the bar in the top right corner, the prompt ending 5 pixels left of it,
// the list from y 31. The bar's menu is menu 21, with "Internet Sharing" only while a sharing
// host is named; the choice becomes the engine's filter, whose update the bar then shows.
TEST_F(Picker, TheFilterBarAndItsMenu) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo printer = person("Pia");
  printer.printerSharing = true;
  arrived(printer);
  mmstest::PeerInfo plain = person("Ray");
  plain.printerSharing = false;
  arrived(plain);
  CUserInfoList offered;
  m_window->getSelectedUsers(offered, 1, 1, -1, nullptr);
  struct Seen {
    RECT client{}, bar{}, prompt{}, list{};
    std::vector<UINT> commands;
    int filter = -1;
    std::string label, barText;
  };
  auto openWith = [&](bool hostNamed) {
    {
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->hostKnown = hostNamed ? 1 : 0;
      s_outside->hostUser = hostNamed ? 4242u : 0u;
    }
    Seen seen;
    bool pressed = false;
    HWND owner = nullptr;
    win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM wp, LPARAM) {
      if (h != owner || owner == nullptr)
        return;
      if (m == WM_INITMENUPOPUP && seen.commands.empty()) {
        HMENU menu = reinterpret_cast<HMENU>(wp);
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
          seen.commands.push_back(::GetMenuItemID(menu, i));
      } else if (m == WM_ENTERIDLE && !pressed) {
        pressed = true; // "&Printer Sharing": the fourth entry that can be chosen
        for (int i = 0; i < 4; ++i)
          uitest::Input::key(VK_DOWN, false);
        uitest::Input::key(VK_RETURN, false);
      }
    });
    maintest::DialogScript script(maintest::dialogSteps<CfrmUserSelect>(
        kCaption, {[&](CfrmUserSelect &p) {
                     owner = p.GetSafeHwnd();
                     seen.client = maintest::clientRect(p);
                     seen.bar = maintest::childRect(p, kFilterBar);
                     seen.prompt = maintest::childRect(p, kPrompt);
                     seen.list = maintest::childRect(p, kList);
                     if (!hostNamed)
                       maintest::expectClientGolden(p, "dialog_user_picker");
                     p.SendMessage(NEB_CFilterToolbar::showMenuMessage(), 0, 0);
                     CString label;
                     seen.filter = m_engine->getCurrentFilter(label);
                     seen.label = std::string(label);
                     p.SendMessage(NEB_CFilterToolbar::filterUpdateMessage(), 0, 0);
                     seen.barText = p.filterBar()->buttonText();
                     click(p, IDCANCEL);
                   }}));
    CfrmUserSelect picker(m_window, m_engine, CUIScheme::getInstance(), 1, 0, 0, 1);
    picker.setUsers(offered);
    picker.setCapabilityFilter(1);
    picker.setTexts(kCaption, "Please select users to add:");
    picker.DoModal();
    win32ui::setMessageObserver(nullptr);
    m_window->SendMessage(WM_COMMAND, 3266, 0); // no filter again
    pump();
    return seen;
  };
  using maintest::rectText;
  for (bool hostNamed : {false, true}) {
    Seen seen = openWith(hostNamed);
    const RECT &c = seen.client;
    EXPECT_EQ(rectText({c.right - 85, 2, c.right - 5, 26}), rectText(seen.bar));
    EXPECT_EQ(rectText({5, 2, c.right - 85 - 5, 29}), rectText(seen.prompt));
    EXPECT_EQ(31, seen.list.top);
    std::vector<UINT> menu = {3266, 0, 3269, 3267, 3268};
    if (hostNamed)
      menu.push_back(3271);
    EXPECT_EQ(menu, seen.commands) << hostNamed;
    EXPECT_EQ(3, seen.filter) << hostNamed;
    EXPECT_EQ("Printer Sharing", seen.label);
    EXPECT_EQ(seen.label, seen.barText);
  }
}

} // namespace
