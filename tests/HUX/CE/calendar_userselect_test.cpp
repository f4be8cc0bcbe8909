// The calendar pane's user selection page (the limit of ten, adding through the chooser, removing,
// peers going offline, the pending mark) and the appointment's comment dialog.
#include "CCEAddCommentDlg.h"
#include "CCECalendarUserSelectDlg.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using cetest::peerRecord;
using cetest::setField;
using Lines = std::vector<std::string>;

// The tests find both buttons by these control ids through GetDlgItem, so the numbers must match
// those the page gives its buttons.
const int kAddUsers = 1019, kRemove = 1020;

std::string text(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

// Sharing is switched on here because the chooser greys a user without it. The one test that needs
// such a user builds it with peerRecord directly.
LUM_MMS_TUserInfo calendarPeer(unsigned hUser, const char16_t *name,
                               LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE) {
  LUM_MMS_TUserInfo info = peerRecord(hUser, name, status);
  info.bCalendarSharingEnabled = 1;
  return info;
}

// The middle of the item's text where the list shows it, in screen coordinates.
POINT itemPoint(NEB_CListCtrl &list, int index) {
  const _LC_ITEM *item = list.item(index);
  // The text rectangle is kept in the list's content coordinates, so the scroll offset comes off
  // before the conversion to the screen. A text from 200 to 220 in a list scrolled by 150 has its
  // middle at 60 in the window.
  const POINT scroll = list.getScrollPos();
  POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
  ::ClientToScreen(list.m_hWnd, &p);
  return p;
}

// The assertion leaves only this function when the user was not found; the calling test goes on
// and fails at its next expectations.
void tap(NEB_CListCtrl &list, int index) {
  ASSERT_GE(index, 0);
  // Scrolling comes before the point is worked out: it changes the offset itemPoint subtracts, and
  // an item out of view would give a point outside the list.
  list.ensureVisible(index);
  uihost::pump();
  const POINT p = itemPoint(list, index);
  // A second of test time separates this click from the one before, so taps in a row do not count
  // as a double click.
  uitest::Clock::advance(1000);
  uitest::Input::click(p.x, p.y);
  uihost::pump();
}

// Clicks at the control's place on the screen instead of sending it a message, so a window lying
// over the control would get the click and the test would notice.
void clickControl(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  uitest::Input::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  uihost::pump();
}

class CalendarUserSelect : public cetest::DirectoryTest {
protected:
  // The directory is connected before a test lets users arrive, and the owner window is shown
  // because the page becomes its child.
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
  }
  // The page goes before the base class tears down, since its parent is the base's owner window. A
  // test that never opened a page leaves the pointer null.
  void TearDown() override {
    if (m_page) m_page->DestroyWindow();
    m_page.reset();
    DirectoryTest::TearDown();
  }
  // The page as the pane makes it (the test's owner window stands for the pane), shown as in
  // the pane's first mode, listing the given users.
  CCECalendarUserSelectDlg &open(const std::vector<unsigned> &listed) {
    // A second call replaces the page of the first, so a reference returned earlier must not be
    // used after it.
    m_page = std::make_unique<CCECalendarUserSelectDlg>();
    EXPECT_TRUE(m_page->create(CWnd::FromHandle(m_owner), 1000));
    EXPECT_FALSE(m_page->IsWindowVisible()) << "the pane shows it for its mode";
    m_page->SetWindowPos(nullptr, 0, 20, 240, 226, SWP_NOZORDER | SWP_SHOWWINDOW);
    CDWordArray handles;
    for (unsigned h : listed) handles.Add(h);
    m_page->setUsers(handles);
    uihost::pump();
    // Drops what creating and filling the page sent, so a test later reads only the messages its
    // own actions caused.
    messages();
    return *m_page;
  }
  // Reads the handles back in the page's own order; the tests compare whole vectors, so a changed
  // order fails them too.
  std::vector<unsigned> listed() {
    CDWordArray handles;
    m_page->getUsers(handles);
    std::vector<unsigned> got;
    for (INT_PTR i = 0; i < handles.GetSize(); ++i) got.push_back(handles[i]);
    return got;
  }
  bool enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(m_page->m_hWnd, id)) != FALSE; }
  // The page's items carry the user handle itself as their data, and -1 starts the search before
  // the first item. A negative result is caught by the assertion in tap.
  int itemOf(unsigned hUser) { return m_page->userList().findItemData(-1, DWORD_PTR(hUser)); }
  // Reading empties the log, the messages filtered out included, so a second call shows only what
  // came after the first.
  Lines calendarMessages() {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind("WM_CAL_", 0) == 0) found.push_back(line);
    return found;
  }
  // Lets users with consecutive handles arrive, for example 400 to 409 for a first of 400 and a
  // count of 10. They all share one name, so items have to be found by handle.
  std::vector<unsigned> peers(unsigned first, unsigned count, const char16_t *name) {
    std::vector<unsigned> handles;
    for (unsigned h = first; h < first + count; ++h) {
      arrive(calendarPeer(h, name));
      handles.push_back(h);
    }
    return handles;
  }
  std::unique_ptr<CCECalendarUserSelectDlg> m_page;
};

TEST_F(CalendarUserSelect, TenListedDisableAddUsersAndRemovingOneEnablesIt) {
  const std::vector<unsigned> ten = peers(400, 10, u"Listed");
  CCECalendarUserSelectDlg &page = open(ten);
  EXPECT_EQ(ten, listed());
  EXPECT_FALSE(enabled(kAddUsers));
  EXPECT_FALSE(enabled(kRemove)) << "nothing is selected at the start";
  tap(page.userList(), itemOf(403));
  EXPECT_TRUE(enabled(kRemove));
  clickControl(::GetDlgItem(page.m_hWnd, kRemove));
  std::vector<unsigned> left = ten;
  // The handles start at 400, so position 3 is user 403, the one tapped.
  left.erase(left.begin() + 3);
  EXPECT_EQ(left, listed());
  EXPECT_EQ(Lines{"WM_CAL_USERREMOVED 403 0"}, calendarMessages());
  EXPECT_TRUE(enabled(kAddUsers));
  EXPECT_FALSE(enabled(kRemove)) << "no selection is left";
}

// Ten limits only what Add Users may add; setUsers cuts nothing. With twelve listed the button
// stays disabled, and an empty list enables it again.
TEST_F(CalendarUserSelect, TheListTakesEveryHandleThePaneGivesIt) {
  const std::vector<unsigned> twelve = peers(420, 12, u"Many");
  open(twelve);
  EXPECT_EQ(twelve, listed());
  EXPECT_FALSE(enabled(kAddUsers));
  open({});
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(enabled(kAddUsers));
}

// The chooser greys the listed users and those without calendar sharing; of the four chosen
// only two fit.
TEST_F(CalendarUserSelect, FourChosenWhenEightAreListedAddTwo) {
  const std::vector<unsigned> eight = peers(440, 8, u"Listed");
  const std::vector<unsigned> chosen = peers(450, 4, u"Chosen");
  LUM_MMS_TUserInfo noSharing = peerRecord(460, u"NoCalendar");
  arrive(noSharing);
  CCECalendarUserSelectDlg &page = open(eight);
  ASSERT_TRUE(enabled(kAddUsers));
  std::string prompt;
  // The script is set up before the command is sent, because the chooser runs its own modal loop
  // and the test gets control back only when it closes.
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    // In the chooser an item's data points to the user's record, unlike the page's list, where it
    // is the handle, so the search compares nId.
    auto indexOf = [&](unsigned h) {
      for (int i = 0; i < list.getItemCount(); ++i)
        if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId == h) return i;
      return -1;
    };
    // The first and the last of the listed users and the one without sharing must all be found,
    // but with the bit set that the four chosen users lack.
    for (unsigned h : {440u, 447u, 460u}) {
      EXPECT_GE(indexOf(h), 0);
      if (indexOf(h) >= 0) {
        EXPECT_NE(0u, list.getItemState(indexOf(h), 0x40u)) << h << " cannot be chosen";
      }
    }
    // With Control held each tap adds to the selection instead of replacing it. The key is
    // released below, or it would still count as held for later input.
    keybd_event(VK_CONTROL, 0, 0, 0);
    for (unsigned h : chosen) {
      EXPECT_EQ(0u, list.getItemState(indexOf(h), 0x40u));
      tap(list, indexOf(h));
    }
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
    EXPECT_EQ(4, list.getSelectedCount());
    // Cancel is the way out when no tap selected anything, so that the dialog still closes and the
    // test can report its failures.
    guitest::pressButton(dialog, list.getSelectedCount() > 0 ? IDOK : IDCANCEL);
  }});
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kAddUsers, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, kAddUsers)));
  EXPECT_TRUE(script.finished());
  std::vector<unsigned> expected = eight;
  // Eight listed leave room for two, so 450 and 451 are taken in order while 452 and 453 are
  // dropped without a message.
  expected.insert(expected.end(), {450, 451});
  EXPECT_EQ(expected, listed());
  EXPECT_EQ((Lines{"WM_CAL_USERADDED 450 0", "WM_CAL_USERADDED 451 0"}), calendarMessages());
  EXPECT_FALSE(enabled(kAddUsers));
}

TEST_F(CalendarUserSelect, AListedUserGoingOfflineIsRemovedAndReported) {
  peers(470, 3, u"Peer");
  CCECalendarUserSelectDlg &page = open({470, 471, 472});
  // The directory learns of the new status first, because the message carries only the handle and
  // a change flag, not the status itself.
  arrive(calendarPeer(471, u"Peer", LUM_MMS_EUserStatus_OFFLINE));
  page.SendMessage(WM_USER_INFOCHANGE, 471, 0x1);
  EXPECT_EQ((std::vector<unsigned>{470, 472}), listed());
  const Lines got = calendarMessages();
  EXPECT_EQ(Lines{"WM_CAL_USERREMOVED 471 0"}, got);
  // a user not listed changes nothing, offline or not
  arrive(calendarPeer(480, u"Other", LUM_MMS_EUserStatus_OFFLINE));
  page.SendMessage(WM_USER_INFOCHANGE, 480, 0x1);
  EXPECT_EQ((std::vector<unsigned>{470, 472}), listed());
  EXPECT_TRUE(calendarMessages().empty());
}

// The mark shows who has not answered; another change of the user asks the pane again (the
// test's pane answers neither 1 nor 2: not pending).
TEST_F(CalendarUserSelect, ThePendingMarkFollowsThePane) {
  peers(490, 2, u"Ann");
  CCECalendarUserSelectDlg &page = open({490, 491});
  NEB_CListCtrl &list = page.userList();
  // A state of 1 adds the suffix and the blue colour; 2 takes both away again. Only the named
  // user's item changes, as 491 shows.
  page.setPending(490, 1);
  EXPECT_EQ("Ann (Pending)", text(list.getItemText(itemOf(490))));
  EXPECT_EQ(RGB(0, 0, 220), list.getItemColor(itemOf(490)));
  EXPECT_EQ("Ann", text(list.getItemText(itemOf(491))));
  page.setPending(490, 2);
  EXPECT_EQ("Ann", text(list.getItemText(itemOf(490))));
  EXPECT_EQ(NEB_LC_DEFAULTCOLOR, list.getItemColor(itemOf(490)));
  // User 491 is marked first, so the final check proves that the pane's answer took the mark away.
  // Away is not offline, so the user stays listed.
  page.setPending(491, 1);
  arrive(calendarPeer(491, u"Annette", LUM_MMS_EUserStatus_AWAY));
  messages();
  page.SendMessage(WM_USER_INFOCHANGE, 491, 0x1);
  EXPECT_EQ(Lines{"WM_CAL_USERSTATUS 491 0"}, calendarMessages());
  EXPECT_EQ("Annette", text(list.getItemText(itemOf(491))));
  EXPECT_FALSE(page.isPending(491));
  EXPECT_EQ((std::vector<unsigned>{490, 491}), listed());
}

// The pane removes a user a refusal named: reported like a removal by hand; an unlisted one is
// no removal.
TEST_F(CalendarUserSelect, RemovingAUserReportsItOnlyWhenListed) {
  peers(495, 2, u"Peer");
  CCECalendarUserSelectDlg &page = open({495, 496});
  // User 499 was never listed and 496 is gone by the second call, so three calls give a single
  // message.
  page.removeUser(499);
  page.removeUser(496);
  page.removeUser(496);
  EXPECT_EQ((std::vector<unsigned>{495}), listed());
  EXPECT_EQ(Lines{"WM_CAL_USERREMOVED 496 0"}, calendarMessages());
}

class AddComment : public cetest::DirectoryTest {
protected:
  static std::u16string editText(HWND dialog) {
    std::vector<TCHAR> buffer(2048);
    ::GetWindowText(::GetDlgItem(dialog, 1000), buffer.data(), int(buffer.size()));
    return buffer.data();
  }
  static void typeInto(HWND dialog, const std::u16string &typed) {
    const HWND edit = ::GetDlgItem(dialog, 1000);
    // Each UTF-16 unit goes as its own message, so a character outside the basic plane reaches the
    // edit as two halves.
    for (char16_t c : typed) ::SendMessage(edit, WM_CHAR, WPARAM(c), 0);
    uihost::pump();
  }
};

TEST_F(AddComment, OkTakesTheTextAndTheCloseBoxKeepsTheOldComment) {
  const struct {
    std::u16string present, typed;
    int button;
    std::u16string result;
  } cases[] = {{u"Old", u" and new", IDOK, u"Old and new"},
               {u"Old", u" and new", IDCANCEL, u"Old"},
               {u"", u"First", IDOK, u"First"},
               {u"Old", u"", IDCANCEL, u"Old"}};
  for (const auto &c : cases) {
    CCEAddCommentDlg dialog(nullptr, CString(c.present.c_str()));
    guitest::ModalScript script({[&](HWND d) {
      uihost::pump();
      EXPECT_EQ(c.present, editText(d));
      EXPECT_EQ(::GetDlgItem(d, 1000), ::GetFocus());
      // typing goes to the end: the caret starts there
      typeInto(d, c.typed);
      const HWND button = ::GetDlgItem(d, c.button);
      RECT r{};
      ::GetWindowRect(button, &r);
      // The click is made only if the button is the topmost window at its centre. Otherwise the
      // failure is noted and the button pressed directly, so the dialog still ends.
      if (::WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}) == button) {
        clickControl(button);
      } else {
        ADD_FAILURE() << "button " << c.button << " is covered";
        guitest::pressButton(d, c.button);
      }
    }});
    EXPECT_EQ(c.button, dialog.DoModal());
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(win32::toUtf8(c.result), win32::toUtf8(static_cast<LPCTSTR>(dialog.m_strComment)));
  }
}

// 512 characters, a pair of surrogates counted as one and never cut in half.
TEST_F(AddComment, ACommentStopsAtFiveHundredTwelveCharacters) {
  const std::u16string smile = u"\U0001F600";
  CCEAddCommentDlg dialog(nullptr, CString(std::u16string(511, u'a').c_str()));
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    // The smile is one character in two units. After 511 letters it is the 512th and fits whole,
    // and the b after it is refused.
    typeInto(d, smile + u"b");
    EXPECT_EQ(std::u16string(511, u'a') + smile, editText(d));
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  // GetLength counts units, not characters: 511 letters and the two halves of the smile make 513.
  EXPECT_EQ(513, dialog.m_strComment.GetLength());
  // a longer comment handed in is shown cut
  CCEAddCommentDlg longer(nullptr, CString(std::u16string(600, u'c').c_str()));
  guitest::ModalScript second({[&](HWND d) {
    uihost::pump();
    EXPECT_EQ(std::u16string(512, u'c'), editText(d));
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, longer.DoModal());
  EXPECT_EQ(600, longer.m_strComment.GetLength()) << "closing keeps the comment as it was";
}

TEST_F(AddComment, TheCloseBoxSitsInTheHeaderAndOkAtTheBottom) {
  CCEAddCommentDlg dialog(nullptr, CString());
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    RECT client{};
    ::GetClientRect(d, &client);
    EXPECT_EQ(180, client.right);
    EXPECT_EQ(150, client.bottom);
    // Gives a control's rectangle in the dialog's client coordinates; mapping two points converts
    // both corners at once.
    auto placed = [&](int id) {
      RECT r{};
      ::GetWindowRect(::GetDlgItem(d, id), &r);
      ::MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&r), 2);
      return r;
    };
    const RECT close = placed(IDCANCEL), ok = placed(IDOK), edit = placed(1000);
    EXPECT_EQ(2, close.top);
    EXPECT_EQ(18, close.bottom) << "centred in the 20-pixel header";
    EXPECT_GT(close.left, 150);
    EXPECT_EQ(145, ok.bottom);
    // The gaps left and right of the button may differ by one pixel, since an odd remainder cannot
    // be split evenly.
    EXPECT_LE(std::abs(int(client.right - ok.right) - int(ok.left)), 1) << "centred";
    EXPECT_EQ(5, edit.left);
    // The edit starts 5 pixels below the 20-pixel header, and the same gap parts it from the OK
    // button.
    EXPECT_EQ(25, edit.top);
    EXPECT_EQ(ok.top - 5, edit.bottom);
    // the raised input panel leaves both buttons uncovered
    for (int id : {IDOK, IDCANCEL}) {
      const RECT r = placed(id);
      POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ::ClientToScreen(d, &centre);
      EXPECT_EQ(::GetDlgItem(d, id), ::WindowFromPoint(centre)) << id;
    }
    guitest::pressButton(d, IDCANCEL);
  }});
  dialog.DoModal();
  EXPECT_TRUE(script.finished());
}

} // namespace
