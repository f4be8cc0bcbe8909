// The Info page: the selection it shows (nothing, one user, several, a group), one user's lines
// of details as they fit, the list's rows that cannot be chosen, and the directory's changes.
#include "CCEUserInfoWnd.h"
#include "CEDirectoryTest.h"

#include <memory>

namespace {

// The directory used here is the shared instance, which outlives a test, so TearDown takes both
// users offline. A further id has to join the loop there as well.
const unsigned int kAnn = 7207, kBo = 7208;

// Builds an online, authenticated handheld user with all other fields zero. Tests adjust the
// record and pass it to arrive.
LUM_MMS_TUserInfo person(unsigned int id, const char16_t *name, const char16_t *phone = u"") {
  LUM_MMS_TUserInfo info{};
  info.nId = id;
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  info.eDeviceType = LUM_MMS_EDeviceType_PPC;
  // copy writes no terminator; the zeroed record supplies it. Nor does it check the size of the
  // target, so names and numbers must be shorter than their fields.
  std::u16string(name).copy(info.wszFriendlyName, std::char_traits<char16_t>::length(name));
  std::u16string(phone).copy(info.wszPhoneNum, std::char_traits<char16_t>::length(phone));
  return info;
}

std::string utf8(const CString &text) { return win32::toUtf8(static_cast<LPCTSTR>(text)); }

// Runs a real page inside the owner window. A test feeds records with arrive, picks users with
// select, then reads the result through details, labels and rows.
class InfoPage : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // The page is given no directory of its own, so the shared instance is the one to connect, and
    // before the page exists.
    connect(CCEUserDirectory::instance());
    showOwner();
    pane = std::make_unique<CCEUserInfoWnd>();
    ASSERT_TRUE(pane->Create(WS_VISIBLE, RECT{0, 0, 240, 170}, CWnd::FromHandle(m_owner), 1003));
    uihost::pump();
  }
  void TearDown() override {
    // The page is destroyed before the users go offline and before the base fixture is torn down,
    // the reverse of the order in SetUp.
    pane.reset();
    for (unsigned int user : {kAnn, kBo}) {
      LUM_MMS_TUserInfo gone = person(user, u"gone");
      gone.eStatus = LUM_MMS_EUserStatus_OFFLINE;
      arrive(gone);
    }
    DirectoryTest::TearDown();
  }
  // Replaces the selection and tells the page. WM_USER_SELCHANGE carries no data, so the selection
  // in the UI context must be complete before it is sent. With a group name the page shows the
  // group; without one, the number of users decides.
  void select(std::vector<unsigned int> users, const TCHAR *group = nullptr) {
    CCEUserSelection &selection = CCEUIContext::instance().m_userSelection;
    selection.clear();
    for (unsigned int user : users) selection.addUser(user, LUM_MMS_EUserStatus_ONLINE);
    if (group != nullptr) selection.addGroup(group);
    pane->SendMessage(WM_USER_SELCHANGE, 0, 0);
    uihost::pump();
  }
  // Asks the page to fit its lines afresh instead of looking at what was painted, so the result
  // follows the window's size at the time of the call. The device context has to be released
  // again.
  std::vector<CCEUserInfoWnd::DetailLine> details() {
    const HDC dc = ::GetDC(pane->m_hWnd);
    std::vector<CCEUserInfoWnd::DetailLine> lines = pane->fitDetails(dc);
    ::ReleaseDC(pane->m_hWnd, dc);
    return lines;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto &line : details()) out.push_back(utf8(line.label));
    return out;
  }
  // The list's rows as "name|phone|handle".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    CListCtrl &list = pane->userList();
    for (int i = 0; i < list.GetItemCount(); ++i) {
      TCHAR name[128] = {}, phone[128] = {};
      LVITEM item{};
      // LVIF_PARAM brings back the row's user handle in lParam along with the text of the first
      // column.
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = name;
      item.cchTextMax = 128;
      list.SendMessage(LVM_GETITEM, 0, LPARAM(&item));
      // LVM_GETITEMTEXT takes the row from wParam and reads only the column and the buffer from
      // the structure, so the other members can stay zero.
      LVITEM sub{};
      sub.iSubItem = 1;
      sub.pszText = phone;
      sub.cchTextMax = 128;
      list.SendMessage(LVM_GETITEMTEXT, WPARAM(i), LPARAM(&sub));
      out.push_back(win32::toUtf8(name) + "|" + win32::toUtf8(phone) + "|" + std::to_string(item.lParam));
    }
    return out;
  }

  std::unique_ptr<CCEUserInfoWnd> pane;
};

TEST_F(InfoPage, NothingSelectedShowsOnlyTheNotice) {
  arrive(person(kAnn, u"Ann"));
  // Shows a user first, so that the checks after the empty selection prove the page was cleared
  // and not merely never filled.
  select({kAnn});
  select({});
  EXPECT_TRUE(pane->nothingSelected().IsWindowVisible());
  EXPECT_FALSE(pane->userList().IsWindowVisible());
  EXPECT_EQ(0, pane->userList().GetItemCount());
  EXPECT_EQ(CCEUserInfoWnd::kNoUser, pane->shownUser());
  EXPECT_TRUE(pane->headerText().IsEmpty());
  EXPECT_TRUE(details().empty());
}

// The presence line by status and authentication, with and without security.
TEST_F(InfoPage, ThePresenceLineNamesTheStatusAndWithSecurityTheAuthentication) {
  struct Case {
    LUM_MMS_EUserStatus status;
    LUM_MMS_ESecurityStatuses security;
    bool installed;
    const char *text;
    COLORREF colour;
    const char *securityText;
    COLORREF securityColour;
  } cases[] = {
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, true, "User is Offline",
       RGB(100, 100, 100), "", 0},
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED, false, "User is Online", RGB(0, 0, 200), "",
       0},
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED, true, "User is Online", RGB(0, 0, 200),
       " and Authenticated", RGB(0, 0, 200)},
      {LUM_MMS_EUserStatus_AWAY, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, true, "User is Away", RGB(0, 0, 200),
       " and not Authenticated", RGB(192, 0, 0)},
      {LUM_MMS_EUserStatus_DND, LUM_MMS_ESecurityStatuses_NONSECURE, true, "User is set to DND", RGB(192, 0, 0),
       " and has no security active.", RGB(192, 0, 0)},
      {LUM_MMS_EUserStatus_IDLE, LUM_MMS_ESecurityStatuses_AUTHENTICATED, false, "User is Idle", RGB(0, 0, 200), "", 0},
  };
  pane->MoveWindow(0, 0, 400, 170); // the longest line fits whole
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Security is set for each row, since it decides whether the second part of the presence line
    // appears. An offline user gets none even with security installed.
    setSecurity(c.installed);
    LUM_MMS_TUserInfo info = person(kAnn, u"Ann");
    info.eStatus = c.status;
    info.eSecurityStatus = c.security;
    arrive(info);
    select({kAnn});
    const auto lines = details();
    ASSERT_FALSE(lines.empty());
    // The presence line comes first and has no label; its status and its security part have
    // separate texts and colours.
    EXPECT_EQ("", utf8(lines[0].label));
    EXPECT_EQ(c.text, utf8(lines[0].text));
    EXPECT_EQ(c.colour, lines[0].colour);
    EXPECT_EQ(c.securityText, utf8(lines[0].security));
    // Without a security part its colour means nothing, so it is compared only when there is text.
    if (*c.securityText) {
      EXPECT_EQ(c.securityColour, lines[0].securityColour);
    }
  }
}

TEST_F(InfoPage, OneUserShowsTheHeaderAndOnlyTheLinesWithText) {
  setSecurity(true);
  LUM_MMS_TUserInfo info = person(kAnn, u"Ann");
  std::u16string(u"ann.cert").copy(info.wszCertificateName, 8);
  std::u16string(u"ann@example.org").copy(info.wszEmailAddr, 15);
  std::u16string(u"ANN-HH").copy(info.wszComputerName, 6);
  info.aAppVersion[0] = 4;
  info.aAppVersion[1] = 10;
  info.aAppVersion[3] = 7;
  arrive(info);
  // Taller than the 170 of SetUp, so that a missing line means missing text and not missing room.
  pane->MoveWindow(0, 0, 240, 250);
  select({kAnn});
  EXPECT_EQ(CCEUserInfoWnd::ModeOneUser, pane->mode());
  EXPECT_EQ(kAnn, pane->shownUser());
  EXPECT_EQ("Ann", utf8(pane->headerText()));
  EXPECT_GE(pane->headerIcon(), 0);
  EXPECT_FALSE(pane->userList().IsWindowVisible());
  EXPECT_FALSE(pane->nothingSelected().IsWindowVisible());
  // no login name and no phone: no such lines
  EXPECT_EQ((std::vector<std::string>{"", "Certificate Name: ", "Custom Name: ", "Handheld: ", "E-mail: ", "Version: "}),
            labels());
  EXPECT_EQ("4.10.0.7", utf8(details().back().text));

  // The device type picks the label for the computer name, so the same "ANN-HH" moves from
  // "Handheld: " to "Desktop PC: ". With security off the certificate line goes, though the record
  // still holds the name.
  info.eDeviceType = LUM_MMS_EDeviceType_PC;
  std::u16string(u"ann").copy(info.wszWinLoginName, 3);
  std::u16string(u"555 0100").copy(info.wszPhoneNum, 8);
  setSecurity(false);
  arrive(info);
  // Sent by hand with the user's handle and no change bits; the lines must still follow the new
  // record.
  pane->SendMessage(WM_USER_INFOCHANGE, kAnn, 0);
  EXPECT_EQ((std::vector<std::string>{"", "Custom Name: ", "Login Name: ", "Desktop PC: ", "E-mail: ", "Phone: ",
                                      "Version: "}),
            labels());
}

TEST_F(InfoPage, LinesThatDoNotFitAreCutAndTheLastOnesDropped) {
  setSecurity(true);
  LUM_MMS_TUserInfo info = person(kAnn, u"Ann");
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  const std::u16string longMail = u"a.very.long.address.that.goes.on.and.on@example.org";
  longMail.copy(info.wszEmailAddr, longMail.size());
  std::u16string(u"555 0100").copy(info.wszPhoneNum, 8);
  arrive(info);
  // Narrow enough to cut the mail and the presence line, yet high enough for all five lines.
  pane->MoveWindow(0, 0, 140, 250);
  select({kAnn});
  auto lines = details();
  ASSERT_EQ(5u, lines.size()) << "presence, certificate (empty: left out), custom name, device (empty), mail, phone, "
                                 "version";
  // Index 2 because the empty certificate and device lines take no place: presence 0, custom name
  // 1, mail 2, phone 3, version 4.
  const auto &mail = lines[2];
  EXPECT_EQ("E-mail: ", utf8(mail.label));
  EXPECT_TRUE(mail.smallFont) << "measured again in the smaller font";
  // Three dots and at least one character of the address must be left.
  ASSERT_GE(mail.text.GetLength(), 4);
  EXPECT_EQ("...", utf8(mail.text.Right(3)));
  // The status itself stays whole; only the security part after it gives way.
  EXPECT_EQ("User is Online", utf8(lines[0].text));
  EXPECT_EQ("...", utf8(lines[0].security.Right(3))) << "the security part cut to the rest of the width";

  // a short page: the lines that would not fit the height are not drawn
  pane->MoveWindow(0, 0, 140, 60);
  lines = details();
  EXPECT_LT(lines.size(), 5u);
  EXPECT_FALSE(lines.empty());
}

TEST_F(InfoPage, AGroupShowsItsHeaderAndARowPerUser) {
  arrive(person(kAnn, u"Ann", u"555 0100"));
  arrive(person(kBo, u"Bo"));
  // The users are added in reverse order of name, so the rows can match only if the list sorts
  // them.
  select({kBo, kAnn}, TEXT("Team"));
  EXPECT_EQ(CCEUserInfoWnd::ModeGroup, pane->mode());
  EXPECT_EQ(13, pane->headerIcon());
  EXPECT_EQ(-1, pane->headerStateIcon());
  EXPECT_EQ("Team", utf8(pane->headerText()));
  EXPECT_TRUE(pane->userList().IsWindowVisible());
  EXPECT_EQ((std::vector<std::string>{"Ann|555 0100|" + std::to_string(kAnn), "Bo||" + std::to_string(kBo)}), rows())
      << "sorted by name";

  CString oldName = TEXT("Team"), newName = TEXT("Crew"), other = TEXT("Other");
  pane->SendMessage(WM_GROUPNAMECHANGE, WPARAM(&other), LPARAM(&oldName));
  EXPECT_EQ("Team", utf8(pane->headerText())) << "another group's rename";
  // Both parameters are pointers to CString, the old name first and the new one second.
  // SendMessage returns after the page has handled them, so local strings are enough.
  pane->SendMessage(WM_GROUPNAMECHANGE, WPARAM(&oldName), LPARAM(&newName));
  EXPECT_EQ("Crew", utf8(pane->headerText()));

  // The same two users without a group: the list stays, but there is no header text and no icon.
  select({kBo, kAnn});
  EXPECT_EQ(CCEUserInfoWnd::ModeUsers, pane->mode());
  EXPECT_TRUE(pane->headerText().IsEmpty());
  EXPECT_EQ(-1, pane->headerIcon());
  EXPECT_EQ(2, pane->userList().GetItemCount());
}

TEST_F(InfoPage, ATappedRowIsNotSelected) {
  arrive(person(kAnn, u"Ann"));
  arrive(person(kBo, u"Bo"));
  select({kAnn, kBo});
  RECT row{};
  // LVM_GETITEMRECT reads from left which part of the row is wanted before it fills the rectangle;
  // LVIR_BOUNDS asks for the whole row.
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(pane->userList().SendMessage(LVM_GETITEMRECT, 0, LPARAM(&row)));
  ::MapWindowPoints(pane->userList().m_hWnd, nullptr, reinterpret_cast<POINT *>(&row), 2);
  // The rectangle was mapped to screen coordinates as two points, so this clicks the middle of the
  // first row. The count and the item state must both show that nothing became selected.
  uitest::Input::click((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  EXPECT_EQ(0, int(pane->userList().SendMessage(LVM_GETSELECTEDCOUNT)));
  EXPECT_EQ(0u, UINT(pane->userList().SendMessage(LVM_GETITEMSTATE, 0, LVIS_SELECTED)));
}

TEST_F(InfoPage, ANameChangeReachesTheHeaderAndTheRow) {
  arrive(person(kAnn, u"Ann"));
  arrive(person(kBo, u"Bo"));
  select({kAnn, kBo});
  arrive(person(kAnn, u"Anna")); // the directory tells the owner; the strip passes it on
  CString name = TEXT("Anna");
  // Sent here directly, in place of the strip: wParam is the user's handle and lParam points to
  // the new name. Only Ann's row may change.
  pane->SendMessage(WM_DISPLAYNAMECHANGE, kAnn, LPARAM(&name));
  EXPECT_EQ((std::vector<std::string>{"Anna||" + std::to_string(kAnn), "Bo||" + std::to_string(kBo)}), rows());
  select({kAnn});
  arrive(person(kAnn, u"Annie"));
  name = TEXT("Annie");
  // With a single user selected the same message has to reach the header, as the list is not shown
  // then.
  pane->SendMessage(WM_DISPLAYNAMECHANGE, kAnn, LPARAM(&name));
  EXPECT_EQ("Annie", utf8(pane->headerText()));
}

} // namespace
