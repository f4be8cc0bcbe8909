// "Control Access" over the main window's engine: what it shows of the stored setting, what OK
// writes (and what it never writes), the picker's users and groups, against the fake resource
// manager and once against the membership service's own.
#include "MainDialogsTest.h"

#include "CfrmAccessControlDlg.h"
#include "CfrmUserSelect.h"
#include "CGSI.h"
#include "DialogFakes.h"
#include "HUX_FakeFacade.h"
#include "frmSharing.h"

#include <cstring>

using maintest::listRows;
using maintest::PeersFixture;
using maintest::selectRow;
using maintest::Texts;

namespace {

using Dlg = CfrmAccessControlDlg;

mmstest::PeerInfo person(const char *name) {
  mmstest::PeerInfo info;
  info.friendly = name;
  return info;
}

LUM_MMS_TACLEntry userEntry(unsigned int handle) {
  LUM_MMS_TACLEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.hUID = handle;
  return entry;
}
LUM_MMS_TACLEntry groupEntry(const char *name) {
  LUM_MMS_TACLEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.bIsGroup = 1;
  GSI_copyShown(GSI_wide(CString(name)).c_str(), entry.szGroupName, LUM_MMS_ACL_GROUP_NAME_MAX + 1);
  return entry;
}
std::string describe(const std::vector<LUM_MMS_TACLEntry> &entries) {
  std::string out;
  for (const LUM_MMS_TACLEntry &e : entries)
    out += e.bIsGroup != 0 ? "g:" + huxtest::narrow(e.szGroupName) + " " : "u:" + std::to_string(e.hUID) + " ";
  return out;
}
bool sameBytes(const std::vector<LUM_MMS_TACLEntry> &a, const std::vector<LUM_MMS_TACLEntry> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// What the dialog shows when it opens.
struct Shown {
  int choice = -1; // 0 first radio checked, 1 second, -1 neither
  bool listEnabled = false, addEnabled = false, removeEnabled = false;
  Texts rows;
};

Shown shown(Dlg &dialog) {
  Shown s;
  if (::IsDlgButtonChecked(dialog, Dlg::ID_EVERYONE) == BST_CHECKED)
    s.choice = 0;
  else if (::IsDlgButtonChecked(dialog, Dlg::ID_LISTED) == BST_CHECKED)
    s.choice = 1;
  s.listEnabled = dialog.list()->IsWindowEnabled() != 0;
  s.addEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, Dlg::ID_ADD)) != 0;
  s.removeEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, Dlg::ID_REMOVE)) != 0;
  s.rows = listRows(*dialog.list());
  return s;
}

// The rows as the list shows them (sorted by text), whatever their index order.
Texts shownRows(NEB_CListCtrl &list) {
  CUIntArray shown;
  list.getDisplayedItems(shown);
  Texts rows;
  for (INT_PTR i = 0; i < shown.GetSize(); ++i)
    rows.push_back(std::string(list.getItemText(int(shown[i]))));
  return rows;
}

// A click that opens a modal dialog goes through the queue, so that the script's next step runs
// inside that dialog's loop.
void postClick(CDialog &dialog, int id) {
  dialog.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog, id)));
}

class AccessControl : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    useSharingResourceManager(&m_resources);
  }
  void TearDown() override {
    useSharingResourceManager(nullptr);
    PeersFixture::TearDown();
  }
  // Runs the dialog with these steps on it; its result.
  INT_PTR run(std::vector<std::function<void(Dlg &)>> steps, std::vector<maintest::DialogScript::Step> more = {}) {
    std::vector<maintest::DialogScript::Step> all;
    for (auto &step : steps)
      all.push_back(maintest::on<Dlg>("Control Access", step));
    for (auto &step : more)
      all.push_back(step);
    maintest::DialogScript script(all);
    Dlg dialog(m_engine, m_window);
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(script.finished());
    return result;
  }
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const std::string &call : m_resources.calls)
      if (call.rfind("set", 0) == 0)
        out.push_back(call);
    return out;
  }
  huxtest::FakeResourceManager m_resources;
};

// The stored flag and list as the dialog opens them, and what OK then writes.
TEST_F(AccessControl, OpeningAndOkFollowTheStoredSetting) {
  ASSERT_TRUE(startClean());
  const struct {
    const char *name;
    char everyone;
    bool switchChoice; // click the other radio button before OK
    int choice;
    bool listEnabled, addEnabled;
    std::vector<std::string> written;
  } cases[] = {
      {"flag 1", 1, false, 0, false, false, {"setCfsShareWithEveryone 1"}},
      {"flag 0, empty list", 0, false, 1, true, true, {"setCfsShareWithEveryone 0", "setCfsAcl 0 none"}},
      {"flag 0, first choice taken", 0, true, 1, true, true, {"setCfsShareWithEveryone 1"}},
      {"flag 1, second choice taken", 1, true, 0, false, false, {"setCfsShareWithEveryone 0", "setCfsAcl 0 none"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    m_resources.calls.clear();
    m_resources.everyone = c.everyone;
    m_resources.acl.clear();
    Shown opened;
    EXPECT_EQ(IDOK, run({[&](Dlg &d) {
      opened = shown(d);
      if (c.switchChoice)
        dialogtest::click(d, opened.choice == 0 ? Dlg::ID_LISTED : Dlg::ID_EVERYONE);
      guitest::pressButton(d, IDOK);
    }}));
    EXPECT_EQ(c.choice, opened.choice);
    EXPECT_EQ(c.listEnabled, opened.listEnabled);
    EXPECT_EQ(c.addEnabled, opened.addEnabled);
    EXPECT_FALSE(opened.removeEnabled);
    EXPECT_TRUE(opened.rows.empty());
    EXPECT_EQ(c.written, writes());
  }
}

// A flag or list that could not be read is never overwritten by OK; Cancel writes nothing either.
TEST_F(AccessControl, AFailedReadOrCancelWritesNothing) {
  ASSERT_TRUE(startClean());
  m_resources.acl = {groupEntry("Lab")};
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    m_resources.calls.clear();
    m_resources.getEveryoneResult = failing == 0 ? E_FAIL : S_OK;
    m_resources.getAclResult = failing == 1 ? E_FAIL : S_OK;
    const bool cancel = failing == 2;
    EXPECT_EQ(cancel ? IDCANCEL : IDOK, run({[&](Dlg &d) {
      if (cancel)
        dialogtest::click(d, Dlg::ID_EVERYONE);
      guitest::pressButton(d, cancel ? IDCANCEL : IDOK);
    }}));
    EXPECT_TRUE(writes().empty());
  }
  EXPECT_EQ(1u, m_resources.acl.size());
}

// Entries of users the engine cannot name are not shown but written back after the entry that
// preceded them; removing several selected rows leaves none selected and Remove disabled.
TEST_F(AccessControl, UnknownUsersAreKeptAndRemovedRowsGo) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob")), cid = peer(person("Cid"));
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    ASSERT_NE(0, waitForRow(huid));
  const unsigned absent = 4242;
  m_resources.everyone = 0;
  m_resources.acl = {userEntry(absent), userEntry(unsigned(bob)), groupEntry("Lab"), userEntry(absent + 1),
                     userEntry(unsigned(ann)), userEntry(unsigned(cid))};
  Texts opened, afterRemove;
  bool removeWithTwo = false, removeAfter = true;
  EXPECT_EQ(IDOK, run({[&](Dlg &d) {
    opened = listRows(*d.list());
    selectRow(*d.list(), "Bob");
    selectRow(*d.list(), "Cid");
    removeWithTwo = ::IsWindowEnabled(::GetDlgItem(d, Dlg::ID_REMOVE)) != 0;
    guitest::pressButton(d, Dlg::ID_REMOVE);
    afterRemove = listRows(*d.list());
    removeAfter = ::IsWindowEnabled(::GetDlgItem(d, Dlg::ID_REMOVE)) != 0;
    guitest::pressButton(d, IDOK);
  }}));
  EXPECT_EQ((Texts{"Bob", "Lab", "Ann", "Cid"}), opened);
  EXPECT_TRUE(removeWithTwo);
  EXPECT_EQ((Texts{"Lab", "Ann"}), afterRemove);
  EXPECT_FALSE(removeAfter);
  ASSERT_EQ(1u, m_resources.aclWrites.size());
  // 4242 had nothing before it; 4243 followed the group.
  const std::vector<LUM_MMS_TACLEntry> expected = {userEntry(absent), groupEntry("Lab"), userEntry(absent + 1),
                                                   userEntry(unsigned(ann))};
  EXPECT_EQ(describe(expected), describe(m_resources.aclWrites[0]));
  EXPECT_TRUE(sameBytes(expected, m_resources.aclWrites[0]));
}

// Add: the picker offers the users and groups not yet listed (a group passes no peer's capability
// test, yet is offered); the rows added are shown in name order; OK writes the list in its index
// order, a chosen group by name, a chosen user by handle, byte for byte.
TEST_F(AccessControl, AddTakesAGroupAndAUserFromThePicker) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid ann = peer(person("Ann"), true, true, "Ann"), bob = peer(person("Bob"), true, true, "Bob");
  for (LUM_VREN_HUid huid : {ann, bob})
    ASSERT_NE(0, waitForRow(huid));
  m_engine->getGSI()->createGroup("Lab");
  m_engine->getGSI()->createGroup("Ops");
  m_resources.everyone = 0;
  m_resources.acl = {groupEntry("Ops")};
  Texts offered, rows;
  bool removeAfterAdd = true;
  EXPECT_EQ(IDOK, run({[&](Dlg &d) { postClick(d, Dlg::ID_ADD); }},
                      {maintest::on<CfrmUserSelect>("Add User or Group",
                                                    [&](CfrmUserSelect &p) {
                                                      offered = listRows(*p.list());
                                                      selectRow(*p.list(), "Lab");
                                                      selectRow(*p.list(), "Bob");
                                                      guitest::pressButton(p, IDOK);
                                                    }),
                       maintest::on<Dlg>("Control Access", [&](Dlg &d) {
                         rows = shownRows(*d.list());
                         removeAfterAdd = ::IsWindowEnabled(::GetDlgItem(d, Dlg::ID_REMOVE)) != 0;
                         guitest::pressButton(d, IDOK);
                       })}));
  EXPECT_EQ((Texts{"Ann", "Bob", "Lab"}), offered);
  EXPECT_EQ((Texts{"Bob", "Lab", "Ops"}), rows);
  EXPECT_FALSE(removeAfterAdd);
  ASSERT_EQ(1u, m_resources.aclWrites.size());
  // The stored entry first, then the picker's choice in the order it showed it.
  const std::vector<LUM_MMS_TACLEntry> expected = {groupEntry("Ops"), userEntry(unsigned(bob)), groupEntry("Lab")};
  EXPECT_EQ(describe(expected), describe(m_resources.aclWrites[0]));
  EXPECT_TRUE(sameBytes(expected, m_resources.aclWrites[0]));
}

// The same round trip with the membership service's own resource manager, which keeps the flag
// and the list.
TEST_F(AccessControl, TheServiceKeepsWhatTheDialogWrites) {
  ASSERT_TRUE(startClean());
  useSharingResourceManager(nullptr);
  LUM_MMS_IResourceMgr *real = sharingResourceManager();
  ASSERT_NE(nullptr, real);
  LUM_VREN_HUid ann = peer(person("Ann"), true, true, "Ann");
  ASSERT_NE(0, waitForRow(ann));
  m_engine->getGSI()->createGroup("Lab");
  ASSERT_TRUE(SUCCEEDED(real->setCfsShareWithEveryone(0)));
  LUM_MMS_TACLEntry lab = groupEntry("Lab");
  ASSERT_TRUE(SUCCEEDED(real->setCfsAcl(1, &lab)));
  Texts opened;
  EXPECT_EQ(IDOK, run({[&](Dlg &d) {
                        opened = listRows(*d.list());
                        postClick(d, Dlg::ID_ADD);
                      }},
                      {maintest::on<CfrmUserSelect>("Add User or Group",
                                                    [&](CfrmUserSelect &p) {
                                                      selectRow(*p.list(), "Ann");
                                                      guitest::pressButton(p, IDOK);
                                                    }),
                       maintest::on<Dlg>("Control Access", [&](Dlg &d) { guitest::pressButton(d, IDOK); })}));
  EXPECT_EQ((Texts{"Lab"}), opened);
  char everyone = 1;
  ASSERT_TRUE(SUCCEEDED(real->getCfsShareWithEveryone(&everyone)));
  EXPECT_EQ(0, everyone);
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  ASSERT_TRUE(SUCCEEDED(real->getCfsAcl(&count, &entries)));
  std::vector<LUM_MMS_TACLEntry> stored(entries, entries + count);
  if (count > 0)
    CoTaskMemFree(entries);
  // What OK wrote, in its order: the group read first, then the user added.
  EXPECT_EQ(describe({groupEntry("Lab"), userEntry(unsigned(ann))}), describe(stored));
  EXPECT_TRUE(sameBytes({groupEntry("Lab"), userEntry(unsigned(ann))}, stored));
  // Back to sharing with everyone, the list left as it is.
  EXPECT_EQ(IDOK, run({[&](Dlg &d) {
    dialogtest::click(d, Dlg::ID_EVERYONE);
    guitest::pressButton(d, IDOK);
  }}));
  ASSERT_TRUE(SUCCEEDED(real->getCfsShareWithEveryone(&everyone)));
  EXPECT_EQ(1, everyone);
  ASSERT_TRUE(SUCCEEDED(real->getCfsAcl(&count, &entries)));
  EXPECT_EQ(2, count);
  if (count > 0)
    CoTaskMemFree(entries);
  real->setCfsAcl(0, nullptr);
}

// The picture: the second choice with a group and a user listed.
TEST_F(AccessControl, ThePicture) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid ann = peer(person("Ann"), true, true, "Ann");
  ASSERT_NE(0, waitForRow(ann));
  m_resources.everyone = 0;
  m_resources.acl = {groupEntry("Lab"), userEntry(unsigned(ann))};
  EXPECT_EQ(IDCANCEL, run({[&](Dlg &d) {
    maintest::expectClientGolden(d, "dialog_access_control");
    guitest::pressButton(d, IDCANCEL);
  }}));
}

} // namespace
