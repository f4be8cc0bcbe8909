// The chosen users, the user chooser with its exclusion rules and its list of open choosers,
// and the filter button.
#include "CCEImageButtonEx.h"
#include "CCEUserChooserDlg.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using cetest::peerRecord;
using cetest::setField;

std::string text(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

// Users are keyed by handle, so adding one again updates its entry, while group names are simply
// appended and may repeat. The handle query then filters the entries by status.
TEST(UserSelection, OneEntryPerHandleAndHandlesByStatus) {
  CCEUserSelection selection;
  selection.addUser(1, LUM_MMS_EUserStatus_ONLINE);
  selection.addUser(2, LUM_MMS_EUserStatus_DND);
  selection.addUser(3, LUM_MMS_EUserStatus_AWAY);
  // Handle 1 comes a second time with another status: the entry keeps its place at index 0 and
  // changes from online to idle, so five calls leave four users.
  selection.addUser(1, LUM_MMS_EUserStatus_IDLE);
  selection.addUser(4, LUM_MMS_EUserStatus_ONLINE);
  selection.addGroup(TEXT("Team"));
  selection.addGroup(TEXT("Team"));
  EXPECT_EQ(4, selection.getUserCount());
  EXPECT_EQ(LUM_MMS_EUserStatus_IDLE, selection.users()[0].status);
  EXPECT_EQ(1, selection.countUsersOfKind(LUM_MMS_EUserStatus_IDLE));
  EXPECT_EQ(2, selection.getGroupCount());

  auto handles = [&](const LUM_MMS_EUserStatus *statuses, int count) {
    CDWordArray out;
    out.Add(99); // emptied first
    selection.getUserHandles(out, statuses, count);
    std::vector<unsigned> got;
    for (INT_PTR i = 0; i < out.GetSize(); ++i) got.push_back(out[i]);
    return got;
  };
  const LUM_MMS_EUserStatus onlineAndAway[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_AWAY};
  // Handle 1 is idle by now and 2 is on do-not-disturb, so 3 and 4 remain. They come in the order
  // they were added, not in the order of the statuses asked for, which would put 4 first.
  EXPECT_EQ((std::vector<unsigned>{3, 4}), handles(onlineAndAway, 2));
  // A missing array or a count of 0 means no restriction, not an empty result. The null array is
  // passed with a count of 2 to show that the count alone does not cause a read.
  EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 4}), handles(nullptr, 2));
  EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 4}), handles(onlineAndAway, 0));
  CStringArray groups;
  groups.Add(TEXT("old"));
  selection.copyGroupNames(groups);
  // The old entry is gone, so the array is replaced like the handles above, and the repeated name
  // is copied twice.
  ASSERT_EQ(2, groups.GetSize());
  EXPECT_EQ("Team", text(groups[1]));
  selection.clear();
  EXPECT_EQ(0, selection.getUserCount() + selection.getGroupCount());
}

// Answers OK to the client's next box from inside the box's own loop, and keeps its text: a
// thread timer on the real clock, which runs whenever that loop's queue is idle.
class BoxAnswer {
public:
  BoxAnswer() {
    // The instance is registered before the timer starts, since the callback can find it in no
    // other way.
    current() = this;
    // A timer without a window is delivered by whichever message loop runs on this thread, so it
    // also fires inside a modal box that has not returned yet. The id is chosen by the system and
    // is needed to stop it.
    m_timer = SetTimer(nullptr, 0, 5, tick);
  }
  ~BoxAnswer() {
    KillTimer(nullptr, m_timer);
    current() = nullptr;
  }
  const std::string &text() const { return m_text; }
  bool answered() const { return m_answered; }

private:
  // A timer callback gets no pointer to an object, so the live instance is kept in this static
  // slot. It holds one instance, so two of these must not exist at the same time.
  static BoxAnswer *&current() {
    static BoxAnswer *answer = nullptr;
    return answer;
  }
  static void tick(HWND, UINT, UINT_PTR, DWORD) {
    BoxAnswer *self = current();
    // Once it has answered, an instance ignores further ticks; a second box would need a new
    // instance.
    if (self == nullptr || self->m_answered) return;
    HWND box = FindWindow(TEXT("NEB_CMessageBox"), nullptr);
    // The permanent map is searched so that only a window already tied to a C++ object is found
    // and no temporary wrapper is made. The cast then gives null for an object of another class.
    auto *shown = box != nullptr ? dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box)) : nullptr;
    // A box that is still being built is left alone, and the next tick tries again.
    if (shown == nullptr || !IsWindowVisible(box)) return;
    // The text is copied before the button message goes out, because the box may no longer exist
    // once it has handled OK.
    self->m_text = win32::toUtf8(static_cast<const TCHAR *>(shown->text()));
    self->m_answered = true;
    // The message is posted, not sent, so the callback returns first and the box closes from its
    // own loop.
    PostMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  UINT_PTR m_timer = 0;
  std::string m_text;
  bool m_answered = false;
};

// The directory is shared by the whole process and keeps users from test to test, so each test
// uses handles of its own, such as 111 and 112, and anything else changed in the directory has to
// be put back.
class UserChooser : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
  }
  // Runs the chooser, hands its window to the check, then closes it.
  static void whileShown(CCEUserChooserDlg &chooser, const std::function<void(HWND)> &check) {
    // The script is set up before DoModal, which does not return until the dialog closes; the
    // check therefore runs inside the dialog's own loop. The test of finished() catches a dialog
    // that closed or never appeared before the step ran.
    guitest::ModalScript script({[&](HWND dialog) {
      uihost::pump();
      check(dialog);
      guitest::pressButton(dialog, IDCANCEL);
    }});
    chooser.DoModal();
    EXPECT_TRUE(script.finished());
  }
  static int itemOf(CCEUserChooserDlg &chooser, unsigned hUser) {
    NEB_CListCtrl &list = chooser.userList();
    // Each row's item data is a pointer to the user's record, so a row is identified by handle and
    // not by its text or position. If no row matches the result is -1, which callers test before
    // using it as an index.
    for (int index = 0; index < list.getItemCount(); ++index)
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(index))->nId == hUser) return index;
    return -1;
  }
  // "enabled", "disabled" or "missing".
  static std::string stateOf(CCEUserChooserDlg &chooser, unsigned hUser) {
    const int index = itemOf(chooser, hUser);
    if (index < 0) return "missing";
    return chooser.userList().getItemState(index, 0x40u) ? "disabled" : "enabled";
  }
  // This returns nothing because a fatal assertion needs a void function. Such a failure leaves
  // only this helper, and the calling test carries on.
  static void tapUser(CCEUserChooserDlg &chooser, unsigned hUser) {
    const int index = itemOf(chooser, hUser);
    ASSERT_GE(index, 0);
    // the process's directory may hold many users of earlier tests: the row is scrolled to first
    chooser.userList().ensureVisible(index);
    uihost::pump();
    const _LC_ITEM *item = chooser.userList().item(index);
    const POINT scroll = chooser.userList().getScrollPos();
    // The row's rectangle is in the coordinates of the whole list, so the scroll position is
    // subtracted: text from 400 to 420 in a list scrolled down by 300 is tapped at 410 - 300 =
    // 110, which is then turned into screen coordinates.
    POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x,
            (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    ClientToScreen(chooser.userList().m_hWnd, &p);
    // A second passes on the test clock between taps, longer than the usual double-click time, so
    // that two taps on one user stay two single taps.
    uitest::Clock::advance(1000);
    uitest::Input::click(p.x, p.y);
    uihost::pump();
  }
};

// Each case takes a user that would be offered, breaks one property or sets one rule, and expects
// that user greyed while a second user stays available. The second one shows that the rule does
// not simply disable everybody.
TEST_F(UserChooser, TheExclusionRules) {
  setSecurity(true);
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  const struct {
    const char *rule;
    std::function<void(LUM_MMS_TUserInfo &)> peer;
    std::function<void(CCEUserChooserDlg &)> configure;
    const char *why; // what the box says after a tap on the greyed user, behind the name
  } cases[] = {
      {"offline", [](LUM_MMS_TUserInfo &i) { i.eStatus = LUM_MMS_EUserStatus_OFFLINE; }, [](CCEUserChooserDlg &) {},
       " is offline."},
      {"no folder sharing", [](LUM_MMS_TUserInfo &i) { i.bEnableSharedFiles = 0; },
       [](CCEUserChooserDlg &c) { c.setNeedFolderSharing(TRUE); }, " does not share any folders."},
      {"no printer sharing", [](LUM_MMS_TUserInfo &i) { i.bPrinterSharingEnabled = 0; },
       [](CCEUserChooserDlg &c) { c.setNeedPrinterSharing(TRUE); }, " does not share a printer."},
      {"not authenticated", [](LUM_MMS_TUserInfo &i) { i.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED; },
       [](CCEUserChooserDlg &c) { c.setExcludeUnauthenticated(TRUE); }, " has not been authenticated.  Authenticate"},
      {"authenticated, only unauthenticated wanted", [](LUM_MMS_TUserInfo &) {},
       [](CCEUserChooserDlg &c) { c.setOnlyUnauthenticated(TRUE); }, " is already authenticated."},
      {"no security", [](LUM_MMS_TUserInfo &i) { i.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE; },
       [](CCEUserChooserDlg &c) { c.setExcludeUntrusted(TRUE); }, " does not use security"},
      {"no calendar sharing", [](LUM_MMS_TUserInfo &i) { i.bCalendarSharingEnabled = 0; },
       [](CCEUserChooserDlg &c) { c.setNeedCalendarSharing(TRUE); }, " does not share a calendar."},
      {"an excluded handle", [](LUM_MMS_TUserInfo &) {},
       [](CCEUserChooserDlg &c) {
         CDWordArray handles;
         handles.Add(101);
         c.setExcludedUsers(handles);
       },
       " has already been chosen."},
      {"an excluded status", [](LUM_MMS_TUserInfo &i) { i.eStatus = LUM_MMS_EUserStatus_AWAY; },
       [](CCEUserChooserDlg &c) {
         const LUM_MMS_EUserStatus away[] = {LUM_MMS_EUserStatus_AWAY};
         c.setExcludedStatuses(away, 1);
       },
       " is away."},
  };
  for (const auto &c : cases) {
    // 101 breaks the rule; 102 shares everything, is authenticated and online
    LUM_MMS_TUserInfo breaking = peerRecord(101, u"Breaking");
    // Everything is shared before the case makes its change, so the broken property is the single
    // reason for the greyed row and for the text in the box.
    breaking.bEnableSharedFiles = breaking.bPrinterSharingEnabled = breaking.bCalendarSharingEnabled = 1;
    c.peer(breaking);
    LUM_MMS_TUserInfo keeping = peerRecord(102, u"Keeping");
    keeping.bEnableSharedFiles = keeping.bPrinterSharingEnabled = keeping.bCalendarSharingEnabled = 1;
    // This rule wants the opposite of the others, so the user who keeps it must be the one not
    // authenticated.
    if (std::string(c.rule) == "authenticated, only unauthenticated wanted")
      keeping.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
    // The same two handles arrive in every pass with complete records, so a status or flag set by
    // the case before does not carry over. The chooser is new in each pass for the same reason.
    arrive(breaking);
    arrive(keeping);
    CCEUserChooserDlg chooser(nullptr);
    c.configure(chooser);
    whileShown(chooser, [&](HWND) {
      EXPECT_EQ("disabled", stateOf(chooser, 101)) << c.rule;
      EXPECT_EQ("enabled", stateOf(chooser, 102)) << c.rule;
      // chosen together with the others: never exclusive
      EXPECT_EQ(0u, chooser.userList().getItemState(itemOf(chooser, 102), NEB_LCIS_EXCLUSIVE)) << c.rule;
      // a tap on the greyed user says why, by the user's name, and chooses nothing
      BoxAnswer box;
      tapUser(chooser, 101);
      EXPECT_TRUE(box.answered()) << c.rule;
      // Only the beginning is compared, since some cases give just the start of a longer message.
      // Taking a prefix from position 0 is valid even when the box's text is shorter or empty.
      const std::string said = "^b^BBreaking^B^b" + std::string(c.why);
      EXPECT_EQ(said, box.text().substr(0, said.size())) << c.rule;
      EXPECT_EQ(0, chooser.userList().getSelectedCount()) << c.rule;
    });
  }
  (void)directory;
}

// The flag turned on last wins and clears the other. Turning one off does not turn the other on,
// so both can be off together.
TEST_F(UserChooser, TheAuthenticationFlagsExcludeEachOther) {
  CCEUserChooserDlg chooser(nullptr);
  chooser.setOnlyUnauthenticated(TRUE);
  chooser.setExcludeUnauthenticated(TRUE);
  EXPECT_TRUE(chooser.isExcludeUnauthenticated());
  EXPECT_FALSE(chooser.isOnlyUnauthenticated());
  chooser.setOnlyUnauthenticated(TRUE);
  EXPECT_FALSE(chooser.isExcludeUnauthenticated());
  EXPECT_TRUE(chooser.isOnlyUnauthenticated());
  chooser.setOnlyUnauthenticated(FALSE);
  EXPECT_FALSE(chooser.isExcludeUnauthenticated());
}

TEST_F(UserChooser, OkOnlyWithAnEnabledItemSelected) {
  arrive(peerRecord(111, u"Online"));
  arrive(peerRecord(112, u"Offline", LUM_MMS_EUserStatus_OFFLINE));
  CCEUserChooserDlg chooser(nullptr);
  chooser.setMode(1);
  CCEUserSelection chosen;
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    HWND ok = ::GetDlgItem(dialog, IDOK);
    EXPECT_FALSE(::IsWindowEnabled(ok));
    {
      // The inner block ends the answerer and its timer as soon as the box has been checked, so it
      // is not running during the later steps.
      BoxAnswer box;
      tapUser(chooser, 112);
      EXPECT_EQ("^b^BOffline^B^b is offline.", box.text()) << "a greyed user is not chosen: the box says why";
    }
    EXPECT_FALSE(::IsWindowEnabled(ok)) << "a greyed user is not chosen";
    guitest::pressButton(dialog, IDOK);
    uihost::pump();
    ASSERT_TRUE(::IsWindow(dialog)) << "OK without a choice does nothing";
    tapUser(chooser, 111);
    EXPECT_TRUE(::IsWindowEnabled(ok));
    // With Ctrl held, a tap on the selected row takes it out of the selection. The key is released
    // right after, or the later taps would be read as Ctrl taps too.
    keybd_event(VK_CONTROL, 0, 0, 0);
    tapUser(chooser, 111);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
    EXPECT_FALSE(::IsWindowEnabled(ok)) << "the selection emptied again";
    // The user is selected once more so that the dialog can close through OK, which is refused
    // while the selection is empty.
    tapUser(chooser, 111);
    guitest::pressButton(dialog, IDOK);
  }});
  EXPECT_EQ(IDOK, chooser.DoModal());
  // The selection is read after DoModal has returned, so it has to outlive the dialog's window and
  // its list.
  chooser.getSelection(chosen);
  ASSERT_EQ(1, chosen.getUserCount());
  EXPECT_EQ(111u, chosen.users()[0].hUser);
  EXPECT_EQ(LUM_MMS_EUserStatus_ONLINE, chosen.users()[0].status);
}

TEST_F(UserChooser, TheRoomBoxDisablesOtherRoomsUsers) {
  LUM_MMS_TUserInfo here = peerRecord(121, u"Here");
  setField(here.wszNetworkName, u"Lab");
  arrive(here);
  arrive(peerRecord(122, u"Public"));
  // The room is selected before the chooser is made. In a named room the box shows and starts
  // ticked, which greys user 122, who has no room name.
  CCEUserDirectory::instance().selectRoom(TEXT("Lab"));
  CCEUserChooserDlg chooser(nullptr);
  whileShown(chooser, [&](HWND dialog) {
    HWND box = ::GetDlgItem(dialog, 1215);
    ASSERT_TRUE(::IsWindowVisible(box));
    EXPECT_EQ(BST_CHECKED, ::SendMessage(box, BM_GETCHECK, 0, 0));
    EXPECT_EQ("enabled", stateOf(chooser, 121));
    EXPECT_EQ("disabled", stateOf(chooser, 122));
    RECT place{};
    ::GetWindowRect(box, &place);
    // The box is tapped at its centre through simulated input, so the dialog's own handling of the
    // click has to refresh the rows; setting the check mark by message would not prove that.
    uitest::Input::click((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    uihost::pump();
    EXPECT_EQ(BST_UNCHECKED, ::SendMessage(box, BM_GETCHECK, 0, 0));
    EXPECT_EQ("enabled", stateOf(chooser, 122));
  });
  // in the public room there is no box
  CCEUserDirectory::instance().selectRoom(TEXT("Public"));
  CCEUserChooserDlg publicChooser(nullptr);
  whileShown(publicChooser, [&](HWND dialog) {
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, 1215)));
    EXPECT_EQ("enabled", stateOf(publicChooser, 122));
  });
}

TEST_F(UserChooser, AGroupRestrictionOffersItsOfflineMembers) {
  arrive(peerRecord(131, u"Member offline", LUM_MMS_EUserStatus_OFFLINE));
  arrive(peerRecord(132, u"Stranger"));
  // a member the directory has not heard of yet comes from the service
  membership.users[133] = peerRecord(133, u"Member unseen");
  membership.groups = {{u"Team", {131, 133}}};
  // A named room would normally bring up the room box, so its absence below is due to the group
  // restriction.
  CCEUserDirectory::instance().selectRoom(TEXT("Lab"));
  CCEUserChooserDlg chooser(nullptr);
  chooser.setGroupRestriction(TEXT("Team"));
  whileShown(chooser, [&](HWND dialog) {
    EXPECT_EQ("enabled", stateOf(chooser, 131));
    EXPECT_EQ("enabled", stateOf(chooser, 133));
    EXPECT_EQ("disabled", stateOf(chooser, 132));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, 1215))) << "no room box for a group";
  });
  // The same offline user is greyed in a chooser without the restriction, which shows that the
  // restriction is what made the row available.
  CCEUserChooserDlg unrestricted(nullptr);
  whileShown(unrestricted, [&](HWND) { EXPECT_EQ("disabled", stateOf(unrestricted, 131)); });
}

TEST_F(UserChooser, EveryOpenChooserFollowsTheDirectory) {
  arrive(peerRecord(141, u"First"));
  CCEUserChooserDlg waiting(nullptr); // made, not yet shown
  CCEUserChooserDlg shown(nullptr);
  // A chooser counts as open from its construction, not from the moment it is shown.
  EXPECT_EQ(2u, CCEUserChooserDlg::openCount());
  whileShown(shown, [&](HWND) {
    arrive(peerRecord(142, u"Second"));
    CCEUserChooserDlg::notifyAllUserNew(142);
    // The same arrival is announced twice on purpose: a repeated notice for a known user has to be
    // harmless.
    CCEUserChooserDlg::notifyAllUserNew(142);
    EXPECT_EQ("enabled", stateOf(shown, 142));
    // The directory takes the changed record first and the choosers are told afterwards, because
    // the notice carries only the handle and the row's state has to come from the directory.
    LUM_MMS_TUserInfo gone = peerRecord(141, u"First", LUM_MMS_EUserStatus_OFFLINE);
    arrive(gone);
    CCEUserChooserDlg::notifyAllUserChange(141);
    EXPECT_EQ("disabled", stateOf(shown, 141));
    CCEUserFilter folders;
    folders.kind = CCEUserFilter::FolderSharing;
    CCEUserDirectory::instance().setCurrentFilter(folders);
    CCEUserChooserDlg::notifyAllRefresh();
    EXPECT_EQ("disabled", stateOf(shown, 142)) << "the main pane's filter greys it too";
  });
  // This chooser had no window while the changes were announced, so it must show the directory's
  // present state when it opens: user 141 offline and 142 listed.
  whileShown(waiting, [&](HWND) {
    EXPECT_EQ("disabled", stateOf(waiting, 141));
    ASSERT_GE(itemOf(waiting, 142), 0);
    EXPECT_EQ(1, [&] {
      int count = 0;
      for (int i = 0; i < waiting.userList().getItemCount(); ++i)
        count += itemOf(waiting, 142) == i ? 1 : 0;
      return count;
    }());
  });
  // The filter belongs to the shared directory and would grey users in later tests if it stayed.
  CCEUserFilter none;
  CCEUserDirectory::instance().setCurrentFilter(none);
}

TEST_F(UserChooser, TheFilterButtonShowsTheFilter) {
  HWND parent = guitest::makeParent();
  CCEImageButtonEx button;
  ASSERT_TRUE(button.Create(WS_VISIBLE, RECT{0, 0, 100, 18}, CWnd::FromHandle(parent), 1063));
  EXPECT_EQ(0xFF000000u, button.getColour());
  // Setting a colour returns the one before it, here still the initial value read in the line
  // above.
  EXPECT_EQ(0xFF000000u, button.setColour(RGB(0, 0, 255)));
  // A named filter shows its own name in the colour set above, while the built-in kinds have a
  // fixed caption and turn grey. The empty filter comes last, so it also shows that the grey and
  // the caption of the case before are cleared again.
  const struct {
    int kind;
    const TCHAR *name;
    std::string caption;
    COLORREF colour;
  } cases[] = {{CCEUserFilter::Named, TEXT("Lab"), "Lab", RGB(0, 0, 255)},
               {CCEUserFilter::FolderSharing, TEXT(""), "Folder Sharing", RGB(192, 192, 192)},
               {CCEUserFilter::PrinterSharing, TEXT(""), "Printer Sharing", RGB(192, 192, 192)},
               {CCEUserFilter::Authenticated, TEXT(""), "Authenticated", RGB(192, 192, 192)},
               {CCEUserFilter::WebPageSharing, TEXT(""), "Web Page Sharing", RGB(192, 192, 192)},
               {CCEUserFilter::None, TEXT(""), "", RGB(0, 0, 255)}};
  for (const auto &c : cases) {
    CCEUserFilter filter;
    filter.kind = c.kind;
    filter.name = c.name;
    button.showFilter(filter);
    CString caption;
    button.GetWindowText(caption);
    EXPECT_EQ(c.caption, text(caption)) << c.kind;
    EXPECT_EQ(c.colour, button.getTextColor()) << c.kind;
  }
  // Every bit of the mask has to be set although Create was given only WS_VISIBLE, so the button
  // adds them itself; other style bits are ignored.
  EXPECT_EQ(0x4000002Du, button.GetStyle() & 0x4000002Du);
  button.DestroyWindow();
  ::DestroyWindow(parent);
}

} // namespace
