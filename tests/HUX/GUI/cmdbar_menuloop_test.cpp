// The command bar's menu loop driven through the real input path: what the owner hears,
// in order, for keys, the pointer and the test clock.
#include "CmdBarTest.h"

#include "win32_system.h"

#include <atomic>
#include <thread>

using namespace cmdbartest;
using uitest::Clock;
using uitest::Input;

namespace {

using Log = std::vector<std::string>;

// Popup positions used as indexes below: File holds Open 0, Save 1, a separator 2, Recent 3 and
// Exit 4; Edit holds Copy 0 and Paste 1. Changing the menus in SetUp shifts the numbers the tests
// expect.
class CmdBarLoop : public CmdBarTest {
protected:
  HWND owner = nullptr, menuBar = nullptr;
  HMENU menu = nullptr, file = nullptr, edit = nullptr, recent = nullptr;

  void SetUp() override {
    CmdBarTest::SetUp();
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{630, 470}); // the pointer away from every window
    file = CreatePopupMenu();
    recent = CreatePopupMenu();
    edit = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, 111, "Doc&1");
    AppendMenuA(recent, MF_STRING, 112, "Doc&2");
    AppendMenuA(file, MF_STRING, 101, "&Open\tCtrl+O");
    AppendMenuA(file, MF_STRING, 102, "&Save");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_POPUP, UINT_PTR(recent), "&Recent");
    AppendMenuA(file, MF_STRING, 103, "E&xit");
    AppendMenuA(edit, MF_STRING, 201, "&Copy");
    AppendMenuA(edit, MF_STRING, 202, "&Paste");
    menu = CreateMenu();
    AppendMenuA(menu, MF_POPUP, UINT_PTR(file), "&File");
    AppendMenuA(menu, MF_POPUP, UINT_PTR(edit), "&Edit");
    owner = makeOwner(20, 30, 400, 200);
    menuBar = makeBar(owner, true, menu, 0, 0, 300, 20);
    uihost::pump();
    // Cleared after the pump, so that whatever creating the windows logged is gone and a test can
    // compare the log from its first entry.
    ownerLog().clear();
  }
  void TearDown() override {
    CmdBarTest::TearDown();
    // Destroying the bar's menu also destroys File, Edit and Recent, which hang below it, so they
    // need no calls of their own.
    DestroyMenu(menu);
  }
  C32ControlContext *bar() { return ctx(menuBar); }
  HWND openPopup() { return bar()->childPopup; }
  // Gives "item:state", or "gone" once the window has no context. In the states seen below, 2 is
  // selected, 3 is selected with its popup open, 5 is pressed, 4 is pressed with the pointer
  // dragged off, and "-1:0" means no hot item.
  std::string hot(HWND h) {
    C32ControlContext *c = ctx(h);
    return c ? std::to_string(c->hotItem) + ":" + std::to_string(c->hotState) : "gone";
  }
  // Reads the rectangle from the live context at each call, so the window must still have a
  // context and i must be a valid index; neither is checked.
  POINT itemPoint(HWND h, int i) { return screenOf(h, ctx(h)->items[i].rcItem); }
};

// Walks the keyboard path through its three stages: Alt alone selects on the bar, Down opens the
// popup, and Enter executes and undoes everything the loop had taken.
TEST_F(CmdBarLoop, AltThenDownThenEnter) {
  Input::key(VK_MENU);
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0"}));
  EXPECT_EQ(hot(menuBar), "0:2"); // the first item selected, not opened
  EXPECT_EQ(GetFocus(), menuBar);
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), menuBar);
  Input::key(VK_DOWN);
  ASSERT_TRUE(openPopup());
  EXPECT_EQ(hot(menuBar), "0:3");
  EXPECT_EQ(hot(openPopup()), "0:2"); // opened with its first item selected
  Input::key(VK_RETURN);
  // The text in brackets is that of the popup's first item, so [&Open] means File. The command
  // comes last, after the popup has closed and the loop has ended, so an owner acting on it finds
  // no menu still in the way.
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0", "INITMENUPOPUP [&Open]", "UNINITMENUPOPUP [&Open]", "EXITMENULOOP 0",
                             "COMMAND 101/0"}));
  EXPECT_EQ(GetFocus(), owner);
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(popups().empty());
}

TEST_F(CmdBarLoop, AltLetterOpensAndTheNextKeyComesWithoutAlt) {
  Input::withKey(VK_MENU, 'F');
  ASSERT_TRUE(openPopup());
  EXPECT_EQ(hot(openPopup()), "0:2");
  // The top bit of the result means the key is down and makes the SHORT negative, so zero or more
  // says that Alt reads as released. The S below therefore comes as a plain letter.
  EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
  Input::key('S');
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0", "INITMENUPOPUP [&Open]", "UNINITMENUPOPUP [&Open]", "EXITMENULOOP 0",
                             "COMMAND 102/0"}));
  // a letter no item carries does nothing but is taken
  Input::withKey(VK_MENU, 'E');
  Input::key('Z');
  EXPECT_TRUE(openPopup());
  Input::key(VK_ESCAPE); // closes the popup, the bar stays in its loop
  EXPECT_FALSE(openPopup());
  EXPECT_EQ(hot(menuBar), "1:2");
  // With no popup left to close, Escape ends the bar's own loop. The two presses go from "1:3" to
  // "1:2" and then to "-1:0".
  Input::key(VK_ESCAPE);
  EXPECT_EQ(hot(menuBar), "-1:0");
  EXPECT_EQ(ownerLog().back(), "EXITMENULOOP 0");
}

// Alt still held when its letter opened the menu: its release is synthesised at once, and the
// user's own release later changes nothing; the next Alt alone starts keyboard mode as ever.
TEST_F(CmdBarLoop, AnAltHeldPastItsLetterKeepsTheMenuOpen) {
  // Raw key events are used here because the test has to put a pump between the presses and the
  // releases, so that the menu opens while Alt is still held.
  keybd_event(VK_MENU, 0, 0, 0);
  keybd_event('F', 0, 0, 0);
  uihost::pump();
  ASSERT_TRUE(openPopup());
  keybd_event('F', 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  // Checked a second time because the real release of Alt has now been delivered to an open menu,
  // and it must not count as a tap of Alt.
  ASSERT_TRUE(openPopup());
  EXPECT_EQ(hot(openPopup()), "0:2");
  Input::key('S');
  EXPECT_EQ(ownerLog().back(), "COMMAND 102/0");
  // Shows that the extra release left no state behind: a lone Alt selects the first item as in the
  // first test.
  Input::key(VK_MENU);
  EXPECT_EQ(hot(menuBar), "0:2");
  Input::key(VK_ESCAPE);
}

TEST_F(CmdBarLoop, LeftAndRightAcrossBarMenusAndInADeeperPopup) {
  Input::key(VK_MENU);
  Input::key(VK_DOWN);
  Input::key(VK_RIGHT);
  EXPECT_EQ(hot(menuBar), "1:3");
  Input::key(VK_LEFT);
  EXPECT_EQ(hot(menuBar), "0:3");
  // The old popup is uninitialised before its neighbour is initialised, so the owner is told of
  // one bar menu at a time, here File, Edit and File again.
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0", "INITMENUPOPUP [&Open]", "UNINITMENUPOPUP [&Open]",
                             "INITMENUPOPUP [&Copy]", "UNINITMENUPOPUP [&Copy]", "INITMENUPOPUP [&Open]"}));
  // Fetched only now, because the File popup that Down opened was closed on the way to Edit and
  // this is a new one.
  HWND filePopup = openPopup();
  Input::key(VK_DOWN);
  Input::key(VK_DOWN); // over the separator to Recent
  EXPECT_EQ(hot(filePopup), "3:2");
  // On an item with a submenu, Right opens that submenu with its first item selected and does not
  // move on to the next bar menu.
  Input::key(VK_RIGHT);
  HWND recentPopup = ctx(filePopup)->childPopup;
  ASSERT_TRUE(recentPopup);
  EXPECT_EQ(hot(recentPopup), "0:2");
  EXPECT_EQ(popups().size(), 2u);
  ownerLog().clear();
  Input::key(VK_LEFT); // closes only the deeper popup
  EXPECT_EQ(ownerLog(), (Log{"UNINITMENUPOPUP [Doc&1]"}));
  EXPECT_EQ(openPopup(), filePopup);
  EXPECT_EQ(hot(filePopup), "3:2");
  // The bar still shows File as open, so Left inside the deeper popup was used up there and did
  // not also move along the bar.
  EXPECT_EQ(hot(menuBar), "0:3");
  // Going up from 3, the separator at 2 is skipped as it was on the way down, which gives 1.
  Input::key(VK_UP);
  EXPECT_EQ(hot(filePopup), "1:2");
  Input::key(VK_ESCAPE);
  Input::key(VK_ESCAPE);
}

TEST_F(CmdBarLoop, SubmenuFollowsAfterTheShowDelayOnTheTestClock) {
  int delay = 0;
  // The delay in force on this machine is read rather than assumed, and the test clock is then
  // advanced by it, so the test does not have to sleep.
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
  press(itemPoint(menuBar, 0));
  release(itemPoint(menuBar, 0));
  HWND filePopup = openPopup();
  ASSERT_TRUE(filePopup);
  move(itemPoint(filePopup, 3)); // Recent: pending
  EXPECT_EQ(hot(filePopup), "3:2");
  EXPECT_FALSE(ctx(filePopup)->childPopup);
  Clock::advance(DWORD(delay));
  // Advancing the clock is followed by a pump, so that a timer that has come due is handled before
  // the state is checked.
  uihost::pump();
  HWND recentPopup = ctx(filePopup)->childPopup;
  ASSERT_TRUE(recentPopup);
  EXPECT_EQ(hot(filePopup), "3:3");
  ownerLog().clear();
  move(itemPoint(filePopup, 1)); // Save: the submenu stays until the delay
  // Half the delay leaves the closing of the submenu pending, which gives the pointer time to
  // return.
  Clock::advance(DWORD(delay) / 2);
  uihost::pump();
  EXPECT_EQ(ctx(filePopup)->childPopup, recentPopup);
  move(itemPoint(filePopup, 3)); // back in time: the same submenu is kept
  // Twice the delay is long enough for a forgotten timer from either move to fire, so a leftover
  // one would show up in the checks below.
  Clock::advance(DWORD(delay) * 2);
  uihost::pump();
  EXPECT_EQ(ctx(filePopup)->childPopup, recentPopup);
  EXPECT_EQ(hot(filePopup), "3:3");
  // A window handle can be reused, so equal handles alone prove little. The empty log is what
  // shows that the submenu was not closed and opened again.
  EXPECT_EQ(ownerLog(), Log{});
  // The same move as before, but now the pointer stays away for the whole delay and the submenu
  // closes.
  move(itemPoint(filePopup, 1));
  Clock::advance(DWORD(delay));
  uihost::pump();
  EXPECT_FALSE(ctx(filePopup)->childPopup);
  EXPECT_EQ(ownerLog(), (Log{"UNINITMENUPOPUP [Doc&1]"}));
  // a click on an item in the popup executes it
  press(itemPoint(filePopup, 1));
  release(itemPoint(filePopup, 1));
  EXPECT_EQ(ownerLog().back(), "COMMAND 102/0");
  EXPECT_TRUE(popups().empty());
}

// The pointer takes over the selection only when it reaches an item that can be selected. Places
// without one leave the keyboard's choice as it was.
TEST_F(CmdBarLoop, KeyboardSelectionKeptOverASeparator) {
  Input::key(VK_MENU);
  Input::key(VK_DOWN);
  HWND filePopup = openPopup();
  Input::key(VK_DOWN);
  EXPECT_EQ(hot(filePopup), "1:2");
  move(screenOf(filePopup, ctx(filePopup)->items[2].rcItem)); // the separator
  EXPECT_EQ(hot(filePopup), "1:2");
  POINT border{0, 5}; // the popup's left border
  ClientToScreen(filePopup, &border);
  move(border);
  EXPECT_EQ(hot(filePopup), "1:2");
  move(itemPoint(filePopup, 4)); // onto an item: the pointer takes it
  EXPECT_EQ(hot(filePopup), "4:2");
  Input::key(VK_ESCAPE);
  Input::key(VK_ESCAPE);
}

// A window that logs the pointer messages it gets, without acting on them.
std::vector<std::string> &belowLog() {
  // A function-local static, because the window procedure is a plain function and cannot reach the
  // fixture.
  static std::vector<std::string> log;
  return log;
}
LRESULT belowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // The casts to SHORT keep the sign, as coordinates can be negative on a desktop with several
  // monitors. Client messages carry client coordinates and WM_NCLBUTTONDOWN carries screen ones,
  // hence 10,10 beside 500,255 in the expected texts.
  auto point = [&] { return std::to_string(SHORT(LOWORD(lp))) + "," + std::to_string(SHORT(HIWORD(lp))); };
  if (m == WM_MOUSEMOVE) belowLog().push_back("MOUSEMOVE " + point());
  if (m == WM_LBUTTONDOWN) belowLog().push_back("LBUTTONDOWN " + point() + " " + std::to_string(wp));
  if (m == WM_NCLBUTTONDOWN) {
    belowLog().push_back("NCLBUTTONDOWN " + std::to_string(wp) + " " + point());
    // Not passed on, because the default handling of a press on the caption starts a modal move
    // loop that would hold up the test.
    return 0;
  }
  if (m == WM_LBUTTONDOWN || m == WM_MOUSEMOVE) return 0;
  return DefWindowProcA(h, m, wp, lp);
}

// A press outside an open menu must do two things: end the loop without a command, and still
// arrive at the window under the pointer, in its client area or on its caption.
TEST_F(CmdBarLoop, ClicksOutsideReachTheWindowBelow) {
  // The static initialiser registers the class once per process; registering the same name again
  // would fail.
  static bool reg = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = belowProc;
    wc.lpszClassName = "CmdBarBelow";
    return RegisterClassA(&wc) != 0;
  }();
  (void)reg;
  HWND below = CreateWindowExA(0, "CmdBarBelow", "Below", WS_POPUP | WS_CAPTION | WS_VISIBLE, 450, 250, 150, 120,
                               nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(owner);
  POINT client{10, 10};
  ClientToScreen(below, &client);
  // The number after a client press is wParam, the buttons held: 1 for the left, 2 for the right.
  // In the caption case it is the hit-test code, 2 for a caption, as y 255 is 5 pixels below the
  // window's top at 250.
  struct Case {
    UINT down;
    POINT at;
    std::string expected;
  } cases[] = {{WM_LBUTTONDOWN, client, "MOUSEMOVE 10,10|LBUTTONDOWN 10,10 1"},
               {WM_RBUTTONDOWN, client, "MOUSEMOVE 10,10|LBUTTONDOWN 10,10 2"},
               {WM_LBUTTONDOWN, POINT{500, 255}, "NCLBUTTONDOWN 2 500,255"}};
  for (const Case &k : cases) {
    // Activation and focus are set again for each case, so that no case depends on what the click
    // of the one before did to them.
    SetActiveWindow(owner);
    SetFocus(owner);
    press(itemPoint(menuBar, 0));
    release(itemPoint(menuBar, 0));
    ASSERT_TRUE(openPopup());
    belowLog().clear();
    ownerLog().clear();
    win32ui::injectMouse(WM_MOUSEMOVE, k.at);
    win32ui::injectMouse(k.down, k.at);
    uihost::pump();
    std::string got;
    for (auto &s : belowLog()) got += (got.empty() ? "" : "|") + s;
    EXPECT_EQ(got, k.expected);
    EXPECT_EQ(ownerLog(), (Log{"UNINITMENUPOPUP [&Open]", "EXITMENULOOP 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
    // The button that was pressed is released again, so that it is not still held when the next
    // case begins.
    win32ui::injectMouse(k.down == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP, k.at);
    uihost::pump();
  }
}

TEST_F(CmdBarLoop, CtrlTabGoesToTheNextVisibleBarOnly) {
  Input::key(VK_MENU);
  Input::withKey(VK_CONTROL, VK_TAB); // one bar: left to the window
  EXPECT_EQ(hot(menuBar), "0:2");
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), menuBar);
  Input::key(VK_ESCAPE);
  HWND buttons = makeBar(owner, false, nullptr, 0, 22, 300, 30);
  addButton(buttons, "One", 1);
  addButton(buttons, "Two", 2);
  uihost::pump();
  ownerLog().clear();
  Input::key(VK_MENU);
  Input::withKey(VK_CONTROL, VK_TAB);
  // The owner sees two loops one after the other, not nested: the menu bar leaves its loop before
  // the button bar enters one.
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0", "EXITMENULOOP 0", "ENTERMENULOOP 0"}));
  EXPECT_EQ(hot(menuBar), "-1:0");
  EXPECT_EQ(hot(buttons), "0:2");
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), buttons);
  Input::key(VK_RIGHT);
  EXPECT_EQ(hot(buttons), "1:2");
  Input::key(VK_RETURN); // shown pressed for 100 ms, then executed
  EXPECT_EQ(hot(buttons), "1:5");
  Clock::advance(100);
  uihost::pump();
  EXPECT_EQ(ownerLog().back(), "COMMAND 2/0");
  // a hidden bar is skipped
  ShowWindow(buttons, SW_HIDE);
  Input::key(VK_MENU);
  Input::withKey(VK_CONTROL, VK_TAB);
  // With the button bar hidden, the menu bar is the only candidate again, so the loop stays where
  // it was.
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), menuBar);
  Input::key(VK_ESCAPE);
}

TEST_F(CmdBarLoop, SpaceOpensTheOwnersSystemMenu) {
  Input::key(VK_MENU);
  Input::key(VK_SPACE);
  // The expected position is computed from the owner's client origin, since the sizes of caption
  // and borders differ between systems. The bar leaves its own loop before the owner gets the
  // system command.
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  EXPECT_EQ(ownerLog(), (Log{"ENTERMENULOOP 0", "EXITMENULOOP 0",
                             "SYSCOMMAND MOUSEMENU " + std::to_string(origin.x) + "," + std::to_string(origin.y)}));
}

// For a root popup the loop messages carry 1, where a bar's carry 0, and the nesting is turned
// round: INITMENUPOPUP comes before the loop is entered and UNINITMENUPOPUP after it has ended.
TEST_F(CmdBarLoop, TrackedPopupIsARootOfItsOwn) {
  EXPECT_FALSE(TrackNEBCmdBarPopupMenu(edit, 0, 100, 100, nullptr));
  // A window handle passed as a menu must be refused, just like the missing owner above.
  EXPECT_FALSE(TrackNEBCmdBarPopupMenu(HMENU(owner), 0, 100, 100, owner));
  ASSERT_TRUE(TrackNEBCmdBarPopupMenu(edit, 0x8, 200, 100, owner)); // right aligned
  // The call returns while the popup is still open, so the test itself pumps and sends the keys.
  uihost::pump();
  ASSERT_EQ(popups().size(), 1u);
  HWND popup = popups()[0];
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), popup);
  // No item is selected at first: the first Down lands on 0 and the second on 1.
  Input::key(VK_DOWN);
  Input::key(VK_DOWN);
  EXPECT_EQ(hot(popup), "1:2");
  Input::key(VK_RETURN);
  EXPECT_EQ(ownerLog(), (Log{"INITMENUPOPUP [&Copy]", "ENTERMENULOOP 1", "EXITMENULOOP 1", "UNINITMENUPOPUP [&Copy]",
                             "COMMAND 202/0"}));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), nullptr);
  // Escape on a root popup ends it
  ASSERT_TRUE(TrackNEBCmdBarPopupMenu(edit, 0, 100, 100, owner));
  uihost::pump();
  Input::key(VK_ESCAPE);
  EXPECT_TRUE(popups().empty());
}

// The pressed button keeps the press until the release. Dragging off turns 5 into 4 without making
// the other button hot, and dragging back restores 5.
TEST_F(CmdBarLoop, ButtonPressAndDragOff) {
  HWND buttons = makeBar(owner, false, nullptr, 0, 22, 300, 30);
  addButton(buttons, "One", 1);
  addButton(buttons, "Two", 2);
  uihost::pump();
  ownerLog().clear();
  press(itemPoint(buttons, 0));
  EXPECT_EQ(hot(buttons), "0:5");
  move(itemPoint(buttons, 1));
  EXPECT_EQ(hot(buttons), "0:4");
  move(itemPoint(buttons, 0));
  EXPECT_EQ(hot(buttons), "0:5");
  move(itemPoint(buttons, 1));
  release(itemPoint(buttons, 1));
  EXPECT_EQ(ownerLog(), (Log{"EXITMENULOOP 0"})); // the loop ends; nothing executed
  move(itemPoint(buttons, 0)); // a move to the same point again would be ignored
  press(itemPoint(buttons, 1));
  release(itemPoint(buttons, 1));
  // The log was not cleared in between: the first entry belongs to the abandoned press, the other
  // two to the full click, again with the command last.
  EXPECT_EQ(ownerLog(), (Log{"EXITMENULOOP 0", "EXITMENULOOP 0", "COMMAND 2/0"}));
  // hot tracking holds the capture only while an item is hot
  move(itemPoint(buttons, 0));
  // Holding the capture lets the bar hear of the pointer leaving its window. It has to be given up
  // then, or other windows would get no pointer messages.
  EXPECT_EQ(GetCapture(), buttons);
  move(POINT{300, 150});
  EXPECT_EQ(GetCapture(), nullptr);
}

// The count belongs to a thread. All bars of this owner add one use together and a running loop
// adds another, so it goes 1, 2, 1 and reaches 0 with the last bar.
TEST_F(CmdBarLoop, BarsOfOneOwnerShareOneHookPair) {
  const DWORD me = GetCurrentThreadId();
  EXPECT_EQ(C32ThreadHookUses(me), 1);
  HWND second = makeBar(owner, false, nullptr, 0, 22, 300, 30);
  EXPECT_EQ(C32ThreadHookUses(me), 1);
  Input::key(VK_MENU); // a loop counts a use of the same pair
  EXPECT_EQ(C32ThreadHookUses(me), 2);
  Input::key(VK_ESCAPE);
  EXPECT_EQ(C32ThreadHookUses(me), 1);
  DestroyWindow(menuBar);
  EXPECT_EQ(C32ThreadHookUses(me), 1);
  DestroyWindow(second);
  EXPECT_EQ(C32ThreadHookUses(me), 0);
  // without hooks Alt reaches no bar
  Input::key(VK_MENU);
  EXPECT_EQ(C32LoopWindow(me), nullptr);
}

// Packs the first child bar's state into one number: 0 is no loop and nothing hot (0 * 100 - 1 +
// 1), 101 would be a loop with item 0 hot, and -1 means no bar. A message sent from another thread
// runs on the window's own thread, so the context is read there.
LRESULT queryProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP) {
    C32ControlContext *c = C32Context(GetWindow(h, GW_CHILD));
    return c ? c->inMenuLoop * 100 + c->hotItem + 1 : -1;
  }
  return ownerProc(h, m, wp, lp);
}

TEST_F(CmdBarLoop, BarsOnTwoThreadsDoNotSeeEachOthersKeys) {
  static bool reg = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = queryProc;
    wc.lpszClassName = "CmdBarQueryOwner";
    return RegisterClassA(&wc) != 0;
  }();
  (void)reg;
  std::atomic<HWND> otherOwner{nullptr};
  std::atomic<DWORD> otherThread{0};
  std::thread t([&] {
    HMENU m = CreateMenu();
    AppendMenuA(m, MF_STRING, 7, "&Other");
    HWND o = CreateWindowExA(0, "CmdBarQueryOwner", "Other", WS_POPUP | WS_VISIBLE, 420, 300, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    otherThread = GetCurrentThreadId();
    makeBar(o, true, m, 0, 0, 200, 20);
    // Stored last, after the bar has been made, so that a thread which sees the handle also finds
    // the bar and its hooks in place.
    otherOwner = o;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Done on this thread, because a window can be destroyed only by the thread that created it.
    DestroyWindow(o);
    DestroyMenu(m);
  });
  // A failing ASSERT returns from the test at once, and destroying a std::thread that is still
  // joinable ends the process. This guard is declared after the thread and so runs before the
  // thread's destructor.
  struct Joiner {
    std::thread &t;
    std::atomic<DWORD> &id;
    ~Joiner() {
      while (!id) std::this_thread::yield();
      // The thread's id is stored after it has created a window, so it has a message queue by now
      // and the quit message can be posted.
      PostThreadMessageA(id, WM_QUIT, 0, 0);
      t.join();
    }
  } joiner{t, otherThread};
  // the window layer's host runs on this thread: keep serving it while the other starts
  for (int i = 0; i < 100000 && !otherOwner; ++i) {
    uihost::pump();
    std::this_thread::yield();
  }
  ASSERT_TRUE(otherOwner);
  EXPECT_EQ(C32ThreadHookUses(otherThread), 1);
  SetActiveWindow(owner);
  SetFocus(owner);
  Input::key(VK_MENU);
  EXPECT_EQ(hot(menuBar), "0:2");
  // Sent while this thread's loop is running, and again after Right, to show that neither Alt nor
  // a key within the loop reached the other bar.
  EXPECT_EQ(SendMessageA(otherOwner, WM_APP, 0, 0), 0); // not in a loop, nothing hot
  EXPECT_EQ(C32LoopWindow(otherThread), nullptr);
  Input::key(VK_RIGHT);
  EXPECT_EQ(hot(menuBar), "1:2");
  EXPECT_EQ(SendMessageA(otherOwner, WM_APP, 0, 0), 0);
  Input::key(VK_ESCAPE);
}

} // namespace

namespace {

std::vector<std::string> &traces() {
  static std::vector<std::string> t;
  return t;
}
// The callback gets no user pointer, hence the static list. The unnamed int is left out of the
// record.
void recordTrace(const char *source, int, const char *module, const char *function, const char *text) {
  traces().push_back(std::string(module) + "|" + function + "|" + text + "|" + source);
}

TEST_F(CmdBarLoop, TracesGoThroughTheInstalledCallbackOnly) {
  HWND buttons = makeBar(owner, false, nullptr, 0, 22, 300, 30);
  // Installed after the bar was made, so that only its destruction is recorded.
  SetNEBCmdBarTraceCallback(recordTrace);
  traces().clear();
  DestroyWindow(buttons);
  const std::string src = "|HUX/cmdbar/NEBCmdBar32";
  const std::string tip = "|HUX/cmdbar/NEBToolTip32";
  // Pins the order of the tear-down. Tooltips, submenus, popup modes and loops are ended first.
  // The tooltip window's own lines sit in the middle because destroying it runs its handler at
  // once, and the bar is unregistered last.
  EXPECT_EQ(traces(), (Log{"NEBCmdBar32|OnC32Destroy|Entering function" + src,
                           "NEBCmdBar32|OnC32Destroy|Cancelling tooltips" + src,
                           "NEBCmdBar32|OnC32Destroy|Cancelling submenus" + src,
                           "NEBCmdBar32|OnC32Destroy|Cancelling popup modes" + src,
                           "NEBCmdBar32|OnC32Destroy|Exiting menu loops" + src,
                           "NEBCmdBar32|OnC32Destroy|Deleting tooltips" + src,
                           "NEBToolTip32|OnTTDestroy|Entering function" + tip,
                           "NEBToolTip32|OnTTDestroy|Leaving function" + tip,
                           "NEBToolTip32|ReleaseTTControlContext|Entering function" + tip,
                           "NEBToolTip32|ReleaseTTControlContext|Deleting Bitmap Buffer" + tip,
                           "NEBToolTip32|ReleaseTTControlContext|Deleting Buffer Context" + tip,
                           "NEBToolTip32|ReleaseTTControlContext|Leaving function" + tip,
                           "NEBCmdBar32|OnC32Destroy|Removing registered CmdBar" + src,
                           "NEBCmdBar32|OnC32Destroy|Leaving function" + src}));
  // With a null callback the menu bar is destroyed too, and nothing may be recorded.
  SetNEBCmdBarTraceCallback(nullptr);
  traces().clear();
  DestroyWindow(menuBar);
  EXPECT_TRUE(traces().empty());
}

TEST_F(CmdBarLoop, OtherSystemCommandsAndLostCaptureEndTheLoop) {
  Input::key(VK_MENU);
  Input::key(VK_DOWN);
  ASSERT_TRUE(openPopup());
  // Sent to the owner and not to the bar, yet it must close the popup and end the bar's loop.
  SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
  uihost::pump();
  EXPECT_FALSE(openPopup());
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), nullptr);
  EXPECT_EQ(ownerLog().back(), "EXITMENULOOP 0");
  Input::key(VK_MENU);
  Input::key(VK_DOWN);
  ASSERT_TRUE(openPopup());
  // Windows tells the window that held the capture that it has lost it, and the bar has to leave
  // its loop on that alone.
  SetCapture(owner); // another window takes the pointer
  uihost::pump();
  EXPECT_FALSE(openPopup());
  EXPECT_EQ(hot(menuBar), "-1:0");
  EXPECT_EQ(C32LoopWindow(GetCurrentThreadId()), nullptr);
  // Gives back the capture this test took itself, so that it does not carry over into the next
  // one.
  ReleaseCapture();
}

} // namespace
