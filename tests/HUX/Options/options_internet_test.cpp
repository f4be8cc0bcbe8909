// The options sheet's Internet Sharing page over the connection sharing service's fake: what it
// shows and stores, its refusals in their order, the system versions it works on, an access list
// the service would not hand out, and the access list the sharing pages share (entries it cannot
// show kept in their places, the picker, Remove and its enable rules).
#include "OptionsTest.h"

#include "CfrmUserSelect.h"
#include "LUM_MMS_Types.h"
#include "NEB_CListCtrl.h"
#include "ppInternetOptions.h"
#include "win32_system.h"

#include <algorithm>

using maintest::listRows;
using maintest::selectRow;
using maintest::Texts;
using optionstest::click;
using optionstest::itemText;
using optionstest::OptionsFixture;
using optionstest::setText;

namespace {

using I = CppInternetOptions;
using Entry = FakeOutsideControl::AclEntry;

mmstest::PeerInfo person(const char *name) {
  mmstest::PeerInfo info;
  info.friendly = name;
  return info;
}

class OptionsInternet : public OptionsFixture {
protected:
  // The service's options before the client starts.
  void storeOptions(short timeout, short maxUsers, char autoAccept, char aclOnly, std::vector<Entry> acl) {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->timeout = timeout;
    s_outside->maxUsers = maxUsers;
    s_outside->autoAccept = autoAccept;
    s_outside->aclOnly = aclOnly;
    s_outside->acl = std::move(acl);
  }
  // The options the page wrote since the last call, as the fake records them.
  Texts writes() {
    Texts written;
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind("ICS setOptions ", 0) == 0)
        written.push_back(call.substr(15));
    return written;
  }
  HWND openInternet() {
    open();
    HWND page = show(options::Row_InternetSharing);
    s_outside->takeCalls();
    return page;
  }
  I &internetPage() { return *static_cast<I *>(m_sheet->pageOfRow(options::Row_InternetSharing)); }
  bool applyPage(HWND page) {
    CWnd::FromHandle(page)->UpdateData(TRUE);
    return apply();
  }
};

// The stored values shown; the timeout is checked before the number of users; the bounds of both
// are accepted, one past them refused with the focus on the field and nothing written; a listed
// choice with an empty list is refused with the focus on Add.
TEST_F(OptionsInternet, RefusalsInTheirOrderAndWhatIsWritten) {
  storeOptions(45, 3, 1, 0, {});
  ASSERT_TRUE(startOptions());
  HWND page = openInternet();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ("Internet Sharing", activeCaption());
  EXPECT_EQ("45", itemText(page, I::ID_TIMEOUT));
  EXPECT_EQ("3", itemText(page, I::ID_MAX_USERS));
  EXPECT_TRUE(checked(page, I::ID_AUTO_ACCEPT));
  EXPECT_TRUE(checked(page, I::ID_EVERYONE));
  EXPECT_FALSE(visible(page, I::ID_NOTE));
  for (int id : {I::ID_TIMEOUT, I::ID_MAX_USERS, I::ID_AUTO_ACCEPT, I::ID_EVERYONE, I::ID_LISTED})
    EXPECT_TRUE(enabled(page, id)) << id;
  for (int id : {I::ID_ADD, I::ID_REMOVE})
    EXPECT_FALSE(enabled(page, id)) << id;
  EXPECT_FALSE(internetPage().accessList().list()->IsWindowEnabled());

  const std::string timeoutBox = "Problem with Timeout Value: Timeouts need to be larger than 5 seconds and less than "
                                 "or equal to 300 seconds.";
  const std::string usersBox = "Problem with Max Number of Users: The maximum number of concurrent users needs to be "
                               "larger than 1 and less than or equal to 30.";
  const struct {
    const char *timeout, *maxUsers;
    std::string box;
    int focus;
  } cases[] = {{"4", "0", timeoutBox, I::ID_TIMEOUT},  {"301", "5", timeoutBox, I::ID_TIMEOUT},
               {"", "5", timeoutBox, I::ID_TIMEOUT},   {"5", "0", usersBox, I::ID_MAX_USERS},
               {"300", "31", usersBox, I::ID_MAX_USERS}, {"5", "1", "", 0},
               {"300", "30", "", 0}};
  for (const auto &c : cases) {
    setText(page, I::ID_TIMEOUT, c.timeout);
    setText(page, I::ID_MAX_USERS, c.maxUsers);
    const std::string name = std::string(c.timeout) + "/" + c.maxUsers;
    if (c.box.empty()) {
      EXPECT_TRUE(applyPage(page)) << name << " " << ::testing::PrintToString(boxTexts());
      EXPECT_EQ((Texts{std::string(c.timeout) + " " + c.maxUsers + " 1 0 "}), writes()) << name;
      continue;
    }
    EXPECT_FALSE(applyPage(page)) << name;
    EXPECT_EQ((Texts{c.box}), boxTexts()) << name;
    EXPECT_EQ(::GetDlgItem(page, c.focus), ::GetFocus()) << name;
    EXPECT_EQ("Internet Sharing", activeCaption());
    EXPECT_TRUE(writes().empty()) << name;
  }

  click(page, I::ID_AUTO_ACCEPT);
  click(page, I::ID_LISTED);
  EXPECT_TRUE(applyEnabled());
  EXPECT_TRUE(enabled(page, I::ID_ADD));
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((Texts{"Internet Sharing: You have not specified  users that have permission to use your shared internet "
                   "connection.  Please add users."}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, I::ID_ADD), ::GetFocus());
  EXPECT_TRUE(writes().empty());
  click(page, I::ID_EVERYONE);
  EXPECT_TRUE(applyPage(page));
  EXPECT_EQ((Texts{"300 30 0 0 "}), writes());
}

// The list as the page shows and stores it: a group, one user the engine does not know and two
// known ones: three shown, four written back in their order. The picker is offered what is not
// listed yet and adds a group and a user; two selected entries go with one Remove, and the
// unknown user goes back at the front, its predecessor gone. Remove follows the selection; the
// first choice disables the list, Add and Remove.
TEST_F(OptionsInternet, TheAccessListKeepsWhatItCannotShow) {
  ASSERT_TRUE(startOptions());
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob")), cid = peer(person("Cid"));
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    ASSERT_NE(0, waitForRow(huid));
  m_engine->getGSI()->createGroup("Lab");
  m_engine->getGSI()->createGroup("Ops");
  storeOptions(30, 2, 0, 1, {{0, u"Lab"}, {4242, u""}, {unsigned(ann), u""}, {unsigned(bob), u""}});
  HWND page = openInternet();
  ASSERT_NE(nullptr, page);
  NEB_CListCtrl &list = *internetPage().accessList().list();
  EXPECT_TRUE(checked(page, I::ID_LISTED));
  EXPECT_EQ((Texts{"Lab", "Ann", "Bob"}), listRows(list));
  EXPECT_TRUE(list.IsWindowEnabled());
  EXPECT_TRUE(enabled(page, I::ID_ADD));
  EXPECT_FALSE(enabled(page, I::ID_REMOVE));
  const std::string a = std::to_string(unsigned(ann)), b = std::to_string(unsigned(bob)),
                    c = std::to_string(unsigned(cid));
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  EXPECT_EQ((Texts{"30 2 0 1 [group Lab][user 4242][user " + a + "][user " + b + "]"}), writes());

  Texts offered;
  maintest::DialogScript script({maintest::on<CfrmUserSelect>("Add User or Group", [&](CfrmUserSelect &picker) {
    offered = listRows(*picker.list());
    selectRow(*picker.list(), "Cid");
    selectRow(*picker.list(), "Ops");
    guitest::pressButton(picker, IDOK);
  })});
  click(page, I::ID_ADD);
  EXPECT_TRUE(script.finished());
  for (const char *present : {"Ann", "Bob", "Lab"})
    EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), present)) << present;
  EXPECT_EQ((Texts{"Lab", "Ann", "Bob", "Cid", "Ops"}), listRows(list));
  EXPECT_TRUE(applyEnabled());

  selectRow(list, "Ann");
  EXPECT_TRUE(enabled(page, I::ID_REMOVE));
  selectRow(list, "Lab");
  click(page, I::ID_REMOVE);
  EXPECT_EQ((Texts{"Bob", "Cid", "Ops"}), listRows(list));
  EXPECT_FALSE(enabled(page, I::ID_REMOVE));
  click(page, I::ID_EVERYONE);
  EXPECT_FALSE(list.IsWindowEnabled());
  EXPECT_FALSE(enabled(page, I::ID_ADD));
  EXPECT_FALSE(enabled(page, I::ID_REMOVE));
  click(page, I::ID_LISTED);
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  EXPECT_EQ((Texts{"30 2 0 1 [user 4242][user " + b + "][user " + c + "][group Ops]"}), writes());
}

// On a system without connection sharing (class 5, Windows NT 4.0) the stored values are shown
// read-only with the note, and Apply still checks and writes them; with security installed the
// choices name authenticated users.
TEST_F(OptionsInternet, AnOlderSystemShowsTheValuesReadOnly) {
  win32::WindowsVersion nt4;
  nt4.major = 4;
  nt4.minor = 0;
  nt4.build = 1381;
  nt4.servicePack = "";
  nt4.servicePackMajor = 0;
  nt4.suiteMask = 0;
  win32::setWindowsVersion(nt4);
  m_fake->provider = true;
  storeOptions(60, 4, 1, 1, {{17, u""}, {0, u"Team"}});
  ASSERT_TRUE(startOptions());
  ASSERT_EQ(5, CUIScheme::getInstance()->getOSClass());
  HWND page = openInternet();
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(visible(page, I::ID_NOTE));
  EXPECT_EQ("Internet sharing is not available on this system.", itemText(page, I::ID_NOTE));
  for (int id : {I::ID_TIMEOUT, I::ID_MAX_USERS, I::ID_AUTO_ACCEPT, I::ID_EVERYONE, I::ID_LISTED, I::ID_ADD,
                 I::ID_REMOVE})
    EXPECT_FALSE(enabled(page, id)) << id;
  EXPECT_FALSE(internetPage().accessList().list()->IsWindowEnabled());
  EXPECT_EQ("60", itemText(page, I::ID_TIMEOUT));
  EXPECT_EQ("Sharing with all authenticated users", itemText(page, I::ID_EVERYONE));
  EXPECT_EQ("Sharing with only these users when authenticated:", itemText(page, I::ID_LISTED));
  EXPECT_TRUE(applyPage(page));
  EXPECT_EQ((Texts{"60 4 1 1 [user 17][group Team]"}), writes());
}

// A service that does not answer: the defaults are shown and the list, Add and Remove stay
// disabled. Apply is not refused for a list it does not know, and writes only once the service
// hands out its own list again, with that list unchanged.
TEST_F(OptionsInternet, AListThatCannotBeReadIsNeverGuessed) {
  storeOptions(45, 3, 1, 1, {{17, u""}, {0, u"Team"}});
  s_outside->optionsResult = E_FAIL;
  ASSERT_TRUE(startOptions());
  HWND page = openInternet();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ("30", itemText(page, I::ID_TIMEOUT));
  EXPECT_EQ("2", itemText(page, I::ID_MAX_USERS));
  EXPECT_FALSE(checked(page, I::ID_AUTO_ACCEPT));
  EXPECT_TRUE(checked(page, I::ID_EVERYONE));
  click(page, I::ID_LISTED);
  EXPECT_FALSE(internetPage().accessList().list()->IsWindowEnabled());
  EXPECT_FALSE(enabled(page, I::ID_ADD));
  EXPECT_FALSE(enabled(page, I::ID_REMOVE));
  setText(page, I::ID_TIMEOUT, "90");
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  EXPECT_TRUE(writes().empty());

  s_outside->optionsResult = S_OK;
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  EXPECT_EQ((Texts{"90 2 0 1 [user 17][group Team]"}), writes());
}

} // namespace
