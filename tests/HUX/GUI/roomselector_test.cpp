// The room selector: what it reports to its parent for rooms, commands and refused names.
#include "CAppPreferences.h"
#include "DeviceHome.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "NEB_CNetworksToolbar.h"

#include <memory>

using namespace guitest;

namespace {

// An MFC parent, so that the selector's own notifications are reflected back to it.
class RoomParent : public CWnd {
public:
  // Received notifications in order of arrival, each as a kind word, a space and the text, e.g.
  // "CHANGE Lab". The tests clear it between steps, so that a comparison covers one action.
  std::vector<std::string> posts;
  int maxLength = 24;
  int editChanges = 0;

protected:
  // Messages meant for the parent end here with 0. The rest goes on to CWnd, which reflects
  // WM_COMMAND to the selector, so a count taken here must not swallow the message.
  LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    if (m == NEB_CNetworksToolbar::networkChangeMessage() || m == NEB_CNetworksToolbar::networkCommandMessage()) {
      std::unique_ptr<CString> text(reinterpret_cast<CString *>(lp)); // the receiver's
      posts.push_back(std::string(m == NEB_CNetworksToolbar::networkChangeMessage() ? "CHANGE " : "COMMAND ") +
                      u8(*text));
      return 0;
    }
    // The answer travels through the pointer in wp, not through the return value, so 0 says
    // nothing about the length.
    if (m == NEB_CNetworksToolbar::maxLengthMessage()) {
      *reinterpret_cast<int *>(wp) = maxLength;
      return 0;
    }
    if (m == WM_COMMAND && HIWORD(wp) == 5) ++editChanges;
    return CWnd::WindowProc(m, wp, lp);
  }
};

class RoomSelector : public GuiTest {
protected:
  // The application must be initialised before force() runs, because force() asks it for the name
  // under which the preference is stored.
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize();
    force(false);
  }
  // The selector goes first, while its parent window still exists. The handle is checked because a
  // test may end before make() has created the parent.
  void TearDown() override {
    selector.reset();
    if (parent.m_hWnd) parent.DestroyWindow();
    GuiTest::TearDown();
  }
  void force(bool on) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, "General", "").setPreference("ForceRoomMembership", LUM_CString(on ? "1" : "0"));
    CAppPreferences::release(); // read again from this test's home
  }
  // Builds the list the tests address by index: rooms Public 0, Sales 1 and Lab 2, then the
  // commands at 3 and 4, with Sales selected. The length limit is stored before the selector
  // exists, so it is right whenever the selector asks for it.
  NEB_CNetworksToolbar &make(int maxLength = 24) {
    parent.maxLength = maxLength;
    parent.CreateEx(0, AfxRegisterWndClass(0), TEXT("P"), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    selector = std::make_unique<NEB_CNetworksToolbar>();
    EXPECT_TRUE(selector->Create(RECT{10, 10, 210, 160}, &parent, 40));
    selector->ShowWindow(SW_SHOW);
    CStringList rooms;
    rooms.AddTail(TEXT("Public"));
    rooms.AddTail(TEXT("Sales"));
    rooms.AddTail(TEXT("Lab"));
    selector->setRooms(rooms);
    selector->addCommand(TEXT("Create Room..."));
    selector->addCommand(TEXT("Organize Rooms..."));
    selector->selectRoom(TEXT("Sales"));
    uihost::pump();
    return *selector;
  }
  // Types a text into the edit field and confirms it with Enter.
  void confirm(const TCHAR *text) {
    selector->SetWindowText(text);
    // The key goes straight to PreTranslateMessage, where a message loop would offer it first. A
    // true result means that Enter was consumed and does not reach the edit field.
    MSG msg{selector->editField(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(selector->PreTranslateMessage(&msg));
    parent.editChanges = 0; // the edit field's own changes were sent; only a posted one counts
    uihost::pump();
    posted += parent.editChanges;
  }
  // SetCurSel does not notify the parent, so the notification a user's choice would cause is sent
  // by hand. 40 is the control id given in make(), and the parent reflects the message to the
  // selector.
  void choose(int index) {
    selector->SetCurSel(index);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(40, CBN_SELCHANGE), LPARAM(selector->m_hWnd));
    uihost::pump();
  }
  CString editText() {
    CString s;
    selector->GetWindowText(s);
    return s;
  }
  // Declared before the windows and so destroyed after them, since members go in reverse order.
  testsupport::DeviceHome home;
  RoomParent parent;
  std::unique_ptr<NEB_CNetworksToolbar> selector;
  int posted = 0; // edit-change notifications posted to the parent
};

TEST_F(RoomSelector, EntriesAndTheirKinds) {
  make();
  EXPECT_EQ(selector->GetCount(), 5);
  // The entry was added as "Create Room...", so the lookup ignores letter case.
  EXPECT_TRUE(selector->isCommand(TEXT("create room...")));
  EXPECT_FALSE(selector->isCommand(TEXT("Lab")));
  EXPECT_FALSE(selector->isCommand(TEXT("Nowhere")));
  EXPECT_EQ(u8(selector->currentRoom()), "Sales");
  selector->selectRoom(TEXT("Nowhere"));
  EXPECT_EQ(u8(selector->currentRoom()), "Sales") << "an unknown name changes nothing";
  EXPECT_EQ(selector->GetCurSel(), 1);
  selector->removeAllRooms();
  EXPECT_EQ(selector->GetCount(), 0);
}

TEST_F(RoomSelector, ACommandIsPostedAndTheRoomReselected) {
  make();
  // Index 3 is the first command. Choosing it must not leave it selected: the selection returns to
  // Sales at 1.
  choose(3);
  EXPECT_EQ(parent.posts, (std::vector<std::string>{"COMMAND Create Room..."}));
  EXPECT_EQ(selector->GetCurSel(), 1);
  EXPECT_EQ(u8(selector->currentRoom()), "Sales");
}

TEST_F(RoomSelector, RoomChangesAndRefusals) {
  make();
  choose(2);
  EXPECT_EQ(parent.posts, (std::vector<std::string>{"CHANGE Lab"}));
  parent.posts.clear();
  // The blanks around the name are trimmed before it is compared with the current room, which is
  // Lab since the choice above.
  confirm(TEXT("  Lab  "));
  EXPECT_TRUE(parent.posts.empty()) << "the room in force posts nothing";
  EXPECT_EQ(selector->GetCurSel(), 2);
  confirm(TEXT("sales"));
  EXPECT_EQ(parent.posts, (std::vector<std::string>{"CHANGE sales"})) << "letter case counts for the change";
  EXPECT_EQ(selector->GetCurSel(), 1) << "but not for finding the entry";
  parent.posts.clear();
  // "public" with membership forced: refused, the room comes back and the parent hears code 5
  force(true);
  ASSERT_TRUE(CAppPreferences::getInstance()->getForceRoomMembership());
  // Earlier confirmations add to the same counter, so it starts again here. Three refusals must
  // then give exactly 3.
  posted = 0;
  // The name is trimmed and compared without case, so " PUBLIC " is refused like "public", and so
  // is a text of blanks alone. The field returns to "sales", the spelling last accepted, not the
  // entry's "Sales".
  for (const TCHAR *refused : {TEXT("public"), TEXT("   "), TEXT(" PUBLIC ")}) {
    confirm(refused);
    EXPECT_EQ(u8(editText()), "sales");
  }
  EXPECT_TRUE(parent.posts.empty());
  EXPECT_EQ(posted, 3);
  // The entry reads "Organize Rooms...", so a typed command is also found without case, but the
  // parent receives the text as typed.
  confirm(TEXT("Organize rooms..."));
  EXPECT_EQ(parent.posts, (std::vector<std::string>{"COMMAND Organize rooms..."})) << "a command entry's text";
  EXPECT_EQ(u8(selector->currentRoom()), "sales");
  parent.posts.clear();
  force(false);
  confirm(TEXT("public"));
  EXPECT_EQ(parent.posts, (std::vector<std::string>{"CHANGE public"}));
}

TEST_F(RoomSelector, TheParentSetsTheLongestName) {
  make(6);
  EXPECT_EQ(selector->maxNameLength(), 6);
  SetFocus(selector->editField());
  // Selecting Sales left text in the field, which would use up part of the limit of 6.
  selector->SetWindowText(TEXT(""));
  for (char c : std::string("abcdefgh")) {
    MSG msg{selector->editField(), WM_CHAR, WPARAM(c), 0, 0, {0, 0}};
    // As in a message loop, a character reaches the edit field only if PreTranslateMessage did not
    // consume it. Of the eight typed, "g" and "h" are lost.
    if (!selector->PreTranslateMessage(&msg)) SendMessage(selector->editField(), WM_CHAR, WPARAM(c), 0);
  }
  EXPECT_EQ(u8(editText()), "abcdef");
}

TEST_F(RoomSelector, ClearEditSelectionSparesAFocusedField) {
  make();
  HWND edit = selector->editField();
  ASSERT_NE(edit, nullptr);
  // 0 and -1 select the whole text. EM_GETSEL later gives equal start and end when nothing is
  // highlighted.
  SendMessage(edit, EM_SETSEL, 0, -1);
  selector->clearEditSelection();
  DWORD a = 0, b = 0;
  SendMessage(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_EQ(a, b) << "unfocused: the highlight goes";
  SetFocus(edit);
  uihost::pump();
  SendMessage(edit, EM_SETSEL, 0, -1);
  selector->clearEditSelection();
  SendMessage(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_NE(a, b) << "focused: left alone";
}

} // namespace
