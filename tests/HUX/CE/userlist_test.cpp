// The user list: the peers it lists and greys, group mode with the group editing, the current
// selection and its messages, tap-and-hold menus and the local status.
#include "CCEUserListWnd.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using cetest::peerRecord;
using cetest::setField;
using Lines = std::vector<std::string>;

std::string text(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

class UserList : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
  }
  void TearDown() override {
    if (m_list) m_list->DestroyWindow();
    m_list.reset();
    DirectoryTest::TearDown();
  }
  // The pane made as the frame makes it, given the service and told it is online.
  CCEUserListWnd &open() {
    m_list = std::make_unique<CCEUserListWnd>();
    EXPECT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1001));
    m_list->SendMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&membership));
    m_list->SendMessage(WM_MMS_SERVICEONLINE, 0, 0);
    uihost::pump();
    messages();
    return *m_list;
  }
  // A record as the frame hands it on (the pane owns it then).
  void hand(const LUM_MMS_TUserInfo &info) {
    arrive(info);
    m_list->SendMessage(WM_MMS_EVENT, reinterpret_cast<WPARAM>(new LUM_MMS_TUserInfo(info)), 0);
    uihost::pump();
  }
  // The item's id (ids stay with their items: a deleted one leaves a gap).
  int itemOf(NEB_CListCtrl &list, unsigned hUser) {
    for (int index = list.getNextItem(-1, UINT(-1)); index >= 0; index = list.getNextItem(index, UINT(-1)))
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(index))->nId == hUser) return index;
    return -1;
  }
  bool greyed(unsigned hUser) {
    const int index = itemOf(m_list->userList(), hUser);
    return index >= 0 && m_list->userList().getItemState(index, 0x40u) != 0;
  }
  // The middle of the item's text where the list shows it (its rectangles are in content
  // coordinates).
  static POINT itemPoint(NEB_CListCtrl &list, int index) {
    const _LC_ITEM *item = list.item(index);
    const POINT scroll = list.getScrollPos();
    POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x,
            (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    ClientToScreen(list.m_hWnd, &p);
    return p;
  }
  static void tap(NEB_CListCtrl &list, int index) {
    ASSERT_GE(index, 0);
    const POINT p = itemPoint(list, index);
    uitest::Clock::advance(1000);
    uitest::Input::click(p.x, p.y);
  }
  static void command(CWnd &window, UINT id) {
    window.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    uihost::pump();
  }
  Lines selectionMessages() {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind("WM_USER_SELCHANGE", 0) == 0) found.push_back(line);
    return found;
  }
  std::unique_ptr<CCEUserListWnd> m_list;
};

TEST_F(UserList, RecordsAddReplaceAndRemoveUsers) {
  CCEUserListWnd &pane = open();
  // an offline record for a user not listed adds nothing (and is freed: the sanitizer build)
  // (the process's directory may know peers of earlier tests: users are found by handle)
  const int before = pane.userList().getItemCount();
  hand(peerRecord(201, u"Gone", LUM_MMS_EUserStatus_OFFLINE));
  EXPECT_EQ(before, pane.userList().getItemCount());
  hand(peerRecord(202, u"Ann"));
  ASSERT_GE(itemOf(pane.userList(), 202), 0);
  const Lines got = messages();
  EXPECT_EQ(1, std::count(got.begin(), got.end(), "WM_MMS_VISIBLEUSERACTIVITY 0 0"));
  hand(peerRecord(202, u"Ann", LUM_MMS_EUserStatus_DND));
  ASSERT_EQ(before + 1, pane.userList().getItemCount());
  EXPECT_EQ(3, pane.userList().getItemImage(itemOf(pane.userList(), 202)));
  // a new name replaces the row's text (an unchanged one is left as it is)
  hand(peerRecord(202, u"Annette", LUM_MMS_EUserStatus_DND));
  ASSERT_GE(itemOf(pane.userList(), 202), 0);
  EXPECT_EQ("Annette", text(pane.userList().item(itemOf(pane.userList(), 202))->text));
  hand(peerRecord(202, u"Ann", LUM_MMS_EUserStatus_OFFLINE));
  EXPECT_EQ(before, pane.userList().getItemCount());
  EXPECT_EQ(-1, itemOf(pane.userList(), 202));
}

// A user leaving from the top leaves the rows below whole: their records change their own rows,
// a filter greys them, and the pane frees every record when it goes (the sanitizer build).
TEST_F(UserList, AUserLeavingFromTheTopLeavesTheOtherRowsWhole) {
  CCEUserListWnd &pane = open();
  const int before = pane.userList().getItemCount();
  hand(peerRecord(231, u"Ann"));
  hand(peerRecord(232, u"Bob"));
  LUM_MMS_TUserInfo cai = peerRecord(233, u"Cai");
  hand(cai);
  hand(peerRecord(231, u"Ann", LUM_MMS_EUserStatus_OFFLINE));
  cai.eStatus = LUM_MMS_EUserStatus_DND;
  hand(cai);
  EXPECT_EQ(before + 2, pane.userList().getItemCount()) << "no second row for Cai";
  ASSERT_GE(itemOf(pane.userList(), 233), 0);
  EXPECT_EQ(3, pane.userList().getItemImage(itemOf(pane.userList(), 233)));
  CCEUserFilter folders;
  folders.kind = CCEUserFilter::FolderSharing;
  CCEUserDirectory::instance().setCurrentFilter(folders);
  pane.SendMessage(WM_CURRENTFILTERCHANGE, 0, 0);
  EXPECT_TRUE(greyed(232));
  EXPECT_TRUE(greyed(233));
}

TEST_F(UserList, AFilterGreysUsersAndGroupModeGreysNone) {
  membership.groups = {{u"Team", {211, 212}}};
  CCEUserListWnd &pane = open();
  LUM_MMS_TUserInfo sharing = peerRecord(211, u"Sharing");
  sharing.bEnableSharedFiles = 1;
  hand(sharing);
  hand(peerRecord(212, u"Plain"));
  CCEUserFilter folders;
  folders.kind = CCEUserFilter::FolderSharing;
  CCEUserDirectory::instance().setCurrentFilter(folders);
  pane.SendMessage(WM_CURRENTFILTERCHANGE, 0, 0);
  EXPECT_GE(itemOf(pane.userList(), 212), 0) << "greyed, never removed";
  EXPECT_FALSE(greyed(211));
  EXPECT_TRUE(greyed(212));
  CString caption;
  pane.filterButton().GetWindowText(caption);
  EXPECT_EQ("Folder Sharing", text(caption));
  // a user of another room is greyed too
  membership.currentNetwork = u"Lab";
  CCEUserFilter none;
  CCEUserDirectory::instance().setCurrentFilter(none);
  pane.refresh();
  EXPECT_TRUE(greyed(211));
  CCEUserDirectory::instance().setCurrentFilter(folders);

  command(pane, 1039);
  ASSERT_TRUE(pane.isGroupMode());
  EXPECT_EQ("Team", text(pane.currentGroup()));
  EXPECT_FALSE(pane.filterButton().IsWindowVisible());
  EXPECT_EQ(2, pane.userList().getItemCount());
  EXPECT_FALSE(greyed(211));
  EXPECT_FALSE(greyed(212));
  EXPECT_EQ("1", preference(TEXT("Group Mode")));
  EXPECT_EQ("Team", preference(TEXT("Current Group")));
  // a record of a non-member is ignored in group mode
  hand(peerRecord(213, u"Stranger"));
  EXPECT_EQ(-1, itemOf(pane.userList(), 213));
  CCEUserDirectory::instance().setCurrentFilter(none);
}

TEST_F(UserList, TheStoredModeAndGroupComeBackAndAMissingGroupFallsBack) {
  membership.groups = {{u"Alpha", {}}, {u"Beta", {}}};
  setPreference(TEXT("Group Mode"), TEXT("1"));
  setPreference(TEXT("Current Group"), TEXT("Beta"));
  {
    CCEUserListWnd &pane = open();
    EXPECT_TRUE(pane.isGroupMode());
    EXPECT_EQ("Beta", text(pane.currentGroup()));
    pane.DestroyWindow();
  }
  setPreference(TEXT("Current Group"), TEXT("Gone"));
  CCEUserListWnd &pane = open();
  EXPECT_EQ("Alpha", text(pane.currentGroup()));
}

// Deleting the current group when it is the first makes the first remaining group current, with
// its members listed.
TEST_F(UserList, DeletingTheFirstGroupMakesTheNextCurrent) {
  arrive(peerRecord(241, u"Ann"));
  arrive(peerRecord(242, u"Bob"));
  membership.groups = {{u"Alpha", {241}}, {u"Beta", {242}}};
  setPreference(TEXT("Group Mode"), TEXT("1"));
  setPreference(TEXT("Current Group"), TEXT("Alpha"));
  CCEUserListWnd &pane = open();
  ASSERT_EQ("Alpha", text(pane.currentGroup()));
  CString alpha(TEXT("Alpha"));
  pane.SendMessage(WM_DELETEGROUP, reinterpret_cast<WPARAM>(&alpha), 0);
  uihost::pump();
  EXPECT_EQ("deleteGroup Alpha", membership.calls.back());
  EXPECT_EQ("Beta", text(pane.currentGroup()));
  EXPECT_EQ(1, pane.userList().getItemCount());
  EXPECT_GE(itemOf(pane.userList(), 242), 0);
}

TEST_F(UserList, CreatingAndRenamingGroups) {
  membership.groups = {{u"Untitled", {}}, {u"Untitled 1", {}}};
  CCEUserListWnd &pane = open();
  command(pane, 1039);
  messages();
  command(pane, ID_CE_CREATE_GROUP);
  EXPECT_EQ("Untitled 2", text(pane.currentGroup()));
  EXPECT_EQ("createGroup Untitled 2", membership.calls.back());
  ASSERT_TRUE(pane.isEditingName());
  CEdit *editor = pane.groupList().getEditor();
  ASSERT_TRUE(::IsWindow(editor->m_hWnd));

  auto rename = [&](const std::u16string &typed) {
    if (!pane.isEditingName()) {
      const int group = pane.groupList().findItemText(-1, pane.currentGroup());
      // a tap on a chosen group (toggled selection) would let it go
      if (!pane.groupList().getItemState(group, NEB_LCIS_SELECTED)) tap(pane.groupList(), group);
      command(pane, ID_CE_RENAME_GROUP);
    }
    editor->SetWindowText(CString(typed.c_str()));
    pane.groupList().commitLabelEdit();
    uihost::pump();
  };
  rename(u"   ");
  EXPECT_EQ("Untitled 2", text(pane.currentGroup())) << "blanks keep the name";
  EXPECT_FALSE(pane.isEditingName());
  rename(u"Untitled");
  EXPECT_EQ(Lines{"WM_GROUPALREADYEXISTS"}, [&] {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind("WM_GROUPALREADYEXISTS", 0) == 0) found.push_back("WM_GROUPALREADYEXISTS");
    return found;
  }());
  EXPECT_EQ("Untitled 2", text(pane.currentGroup()));
  // 24 characters, a pair of surrogates counted as one and never cut in half
  std::u16string smiles;
  for (int i = 0; i < 30; ++i) smiles += u"\U0001F600";
  rename(u"A\u0007" + smiles);
  const CString renamed = pane.currentGroup();
  EXPECT_EQ(1 + 23 * 2, renamed.GetLength());
  EXPECT_EQ(std::u16string(u"A") + smiles.substr(0, 46), std::u16string(static_cast<LPCTSTR>(renamed)));
  bool sentChange = false;
  for (const std::string &line : messages()) sentChange |= line.rfind("WM_GROUPNAMECHANGE", 0) == 0;
  EXPECT_TRUE(sentChange);
  EXPECT_EQ(0u, membership.calls.back().rfind("modifyGroupName Untitled 2 A", 0));
}

TEST_F(UserList, FiveChosenForAGroupOfEighteenAddTwo) {
  std::vector<unsigned> members;
  for (unsigned h = 300; h < 318; ++h) {
    arrive(peerRecord(h, u"Member"));
    members.push_back(h);
  }
  for (unsigned h = 330; h < 335; ++h) arrive(peerRecord(h, u"Chosen"));
  membership.groups = {{u"Big", members}};
  CCEUserListWnd &pane = open();
  command(pane, 1039);
  ASSERT_EQ(18, pane.userList().getItemCount());
  tap(pane.groupList(), 0);
  messages();
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    CWnd *list = CWnd::FromHandle(::GetDlgItem(dialog, 1000));
    auto &chooserList = *static_cast<NEB_CListCtrl *>(list);
    keybd_event(VK_CONTROL, 0, 0, 0);
    for (unsigned h = 330; h < 335; ++h) {
      int index = -1;
      for (int i = 0; i < chooserList.getItemCount(); ++i)
        if (reinterpret_cast<const LUM_MMS_TUserInfo *>(chooserList.getItemData(i))->nId == h) index = i;
      ASSERT_GE(index, 0);
      EXPECT_EQ(0u, chooserList.getItemState(index, 0x40u));
      chooserList.ensureVisible(index);
      uihost::pump();
      tap(chooserList, index);
    }
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
    EXPECT_EQ(5, chooserList.getSelectedCount());
    // without a choice OK would leave the dialog open
    guitest::pressButton(dialog, chooserList.getSelectedCount() > 0 ? IDOK : IDCANCEL);
  }});
  command(pane, ID_CE_ADD_USERS);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(20, pane.userList().getItemCount());
  EXPECT_EQ(20u, membership.groups[0].second.size());
  const Lines got = messages();
  EXPECT_NE(std::find(got.begin(), got.end(), "WM_ALERT_MAXIMUMCOUNT 14 0"), got.end());
}

TEST_F(UserList, OneSelectionMessagePerChangeAndTheListsExcludeEachOther) {
  membership.groups = {{u"Team", {221}}};
  CCEUserListWnd &pane = open();
  hand(peerRecord(221, u"Ann"));
  hand(peerRecord(222, u"Bob"));
  messages();
  tap(pane.userList(), itemOf(pane.userList(), 222));
  EXPECT_EQ(Lines{"WM_USER_SELCHANGE 0 0"}, selectionMessages());
  CCEUserSelection &selection = CCEUIContext::instance().m_userSelection;
  ASSERT_EQ(1, selection.getUserCount());
  EXPECT_EQ(222u, selection.users()[0].hUser);

  // a status change of a chosen user rebuilds the selection and says so; a name change quietly
  pane.SendMessage(WM_USER_INFOCHANGE, 222, 0x201);
  EXPECT_EQ(Lines{"WM_USER_SELCHANGE 0 0"}, selectionMessages());
  pane.SendMessage(WM_USER_INFOCHANGE, 221, 0x201);
  pane.SendMessage(WM_DISPLAYNAMECHANGE, 222, 0);
  EXPECT_EQ(Lines{}, selectionMessages());

  command(pane, 1039);
  messages();
  tap(pane.groupList(), 0);
  EXPECT_EQ(Lines{"WM_USER_SELCHANGE 0 0"}, selectionMessages());
  EXPECT_EQ(1, selection.getGroupCount());
  EXPECT_EQ(1, selection.getUserCount()) << "the group's members";
  tap(pane.userList(), 0);
  EXPECT_EQ(Lines{"WM_USER_SELCHANGE 0 0"}, selectionMessages());
  EXPECT_EQ(0, pane.groupList().getSelectedCount());
  EXPECT_EQ(0, selection.getGroupCount());
  tap(pane.groupList(), 0);
  EXPECT_EQ(0, pane.userList().getSelectedCount());
  EXPECT_EQ(Lines{"WM_USER_SELCHANGE 0 0"}, selectionMessages());
}

TEST_F(UserList, TapAndHoldOpensTheListsMenu) {
  membership.groups = {{u"Team", {231}}};
  CCEUserListWnd &pane = open();
  hand(peerRecord(231, u"Ann"));
  auto hold = [&](NEB_CListCtrl &list, int index) {
    const POINT p = itemPoint(list, index);
    uitest::Clock::advance(1000);
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(WM_LBUTTONDOWN, p);
    uihost::pump();
    messages();
    uitest::Clock::advance(600); // timer 555
    uihost::pump();
    win32ui::injectMouse(WM_LBUTTONUP, p);
    uihost::pump();
    Lines menus;
    for (const std::string &line : messages())
      if (line.rfind("menu", 0) == 0) menus.push_back(line);
    return menus;
  };
  EXPECT_EQ(Lines{"menu 2"}, hold(pane.userList(), 0));
  command(pane, 1039);
  EXPECT_EQ(Lines{"menu 4"}, hold(pane.userList(), 0));
  EXPECT_EQ(Lines{"menu 3"}, hold(pane.groupList(), 0));
}

// A button that shows a picture alone names what it does while the stylus is held on it; the
// tip goes as the stylus lifts, which still presses the button. A quick tap shows no tip.
TEST_F(UserList, APictureButtonsTipShowsWhileTheStylusIsHeldOnIt) {
  CCEUserListWnd &pane = open();
  const HWND button = ::GetDlgItem(pane.m_hWnd, 1039); // group mode
  ASSERT_NE(nullptr, button);
  RECT place{};
  ::GetWindowRect(button, &place);
  const POINT p{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  uitest::Clock::advance(1000);
  uitest::Input::click(p.x, p.y);
  uitest::Clock::advance(1000);
  uihost::pump();
  EXPECT_EQ("", shownTip()) << "a tap shows no tip";
  EXPECT_TRUE(pane.isGroupMode());

  uitest::Clock::advance(1000);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
  EXPECT_EQ("", shownTip());
  uitest::Clock::advance(600);
  uihost::pump();
  EXPECT_EQ("Groups", shownTip());
  win32ui::injectMouse(WM_LBUTTONUP, p);
  uihost::pump();
  EXPECT_EQ("", shownTip());
  EXPECT_FALSE(pane.isGroupMode()) << "the held button was pressed";
}

TEST_F(UserList, TheStatusCommandsSetTheStateAtTheService) {
  membership.local.eStatus = LUM_MMS_EUserStatus_ONLINE;
  setField(membership.local.wszFriendlyName, u"Me");
  CCEUserListWnd &pane = open();
  EXPECT_EQ("Me", text(pane.caption()));
  pane.setLocalStatus(LUM_MMS_EUserStatus_ONLINE);
  pane.setLocalStatus(LUM_MMS_EUserStatus_DND);
  pane.setLocalStatus(LUM_MMS_EUserStatus_AWAY);
  pane.setLocalStatus(LUM_MMS_EUserStatus_ONLINE);
  EXPECT_EQ((Lines{"setUserDND 1", "setUserDND 0", "setUserAway 1", "setUserAway 0"}), membership.calls);
  EXPECT_EQ(LUM_MMS_EUserStatus_ONLINE, pane.localStatus());
  // the status button's menu is submenu 0 under the button
  messages();
  command(pane, 1038);
  const Lines got = messages();
  EXPECT_NE(std::find(got.begin(), got.end(), "menu 0"), got.end());
}

} // namespace
