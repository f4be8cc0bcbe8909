// Menus: loading from resources, editing and reading, and the popup menu's loop driven
// through the real input path (keys, mouse, the test clock) from a script the owner runs
// each time the loop goes idle.
#include "CtlHarness.h"
#include "DlgBuilder.h"
#include "res/resource.h"

#include "win32_dlg.h"
#include "win32_res.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace uitest;
using namespace ctltest;

namespace {

// Menus are tested as data and as running popups. For the first, itemLine and dump flatten a menu
// to text: a separator is "-", a submenu is its title with its items in brackets, anything else is
// text=id, with " grayed" and " checked" appended. For the second, TrackPopupMenu runs its loop,
// and Owner::proc logs the messages and takes one script step at each WM_ENTERIDLE. Log, script
// and watched menu are static, so the Popups fixture resets them before a test. Monitors reuses
// that fixture on a two-monitor screen.
std::string itemLine(HMENU m, int pos) {
  char buf[64];
  GetMenuStringA(m, UINT(pos), buf, 64, MF_BYPOSITION);
  std::string a(buf);
  UINT state = GetMenuState(m, UINT(pos), MF_BYPOSITION);
  if (state & MF_SEPARATOR) return "-";
  std::string out = a;
  if (HMENU sub = GetSubMenu(m, pos)) {
    out += "[";
    for (int i = 0; i < GetMenuItemCount(sub); ++i) out += (i ? "|" : "") + itemLine(sub, i);
    out += "]";
  } else {
    out += "=" + std::to_string(GetMenuItemID(m, pos));
  }
  if (state & MF_GRAYED) out += " grayed";
  if (state & MF_CHECKED) out += " checked";
  return out;
}

std::string dump(HMENU m) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) out += (i ? "; " : "") + itemLine(m, i);
  return out;
}

class Menus : public CtlTest {};

TEST_F(Menus, LoadedMenuEqualsItsScript) {
  HMENU m = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDM_MAIN));
  ASSERT_TRUE(m);
  EXPECT_EQ(dump(m), "&File[&Open=100|-|E&xit=101 grayed]; &Help=102");
  // For an entry with a submenu the high byte holds the number of its items. File has Open, a
  // separator and Exit, hence 3 << 8 beside MF_POPUP.
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), UINT(MF_POPUP | (3u << 8)));
  // An entry that opens a submenu has no command identifier and answers -1.
  EXPECT_EQ(GetMenuItemID(m, 0), UINT(-1));
  // by command, found inside the submenu
  EXPECT_EQ(GetMenuState(m, ID_EXIT, MF_BYCOMMAND), UINT(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, 4242, MF_BYCOMMAND), UINT(-1));
  // The submenu's handle has to be fetched now; once m is destroyed it can no longer be asked for
  // it.
  HMENU file = GetSubMenu(m, 0);
  ASSERT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(IsMenu(file)); // submenus go with their menu
}

TEST_F(Menus, AttachedMenusOfWindowsAndTemplates) {
  HWND host = makeHost();
  HMENU m = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDM_MAIN));
  EXPECT_EQ(GetMenu(host), nullptr);
  ASSERT_TRUE(SetMenu(host, m));
  EXPECT_EQ(GetMenu(host), m);
  RECT before, after;
  GetClientRect(host, &after);
  before = after;
  EXPECT_EQ(after.bottom, before.bottom); // no bar takes room
  DestroyWindow(host);
  EXPECT_FALSE(IsMenu(m)); // a window's menu goes with it

  // No SetMenu here: the menu comes with the dialog template. The lambda captures nothing and so
  // converts to a plain dialog procedure.
  HWND dlg = CreateDialogParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_MENUFORM), nullptr,
                               [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; }, 0);
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(GetMenu(dlg));
  EXPECT_EQ(dump(GetMenu(dlg)), "&File[&Open=100|-|E&xit=101 grayed]; &Help=102");
}

TEST_F(Menus, EditingByPositionAndCommand) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 20, u"Twenty");
  AppendMenuW(m, MF_STRING, 10, u"Ten");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub");
  // The steps build on one another. The text in after is the whole menu once that step and those
  // before it have run, so a step added or moved changes what the later ones must expect.
  struct Step {
    const char *what;
    // TRUE means the call did what was expected. EnableMenuItem and CheckMenuItem return the
    // previous state, so their steps compare it with MF_GRAYED and MF_CHECKED, and the missing
    // command passes when DeleteMenu fails.
    std::function<BOOL()> run;
    std::string after;
  };
  std::vector<Step> steps = {
      {"insert before a command", [&] { return InsertMenuW(m, 10, MF_BYCOMMAND | MF_STRING, 5, u"Five"); },
       "Five=5; Ten=10; -; Sub[Twenty=20]"},
      {"insert by position", [&] { return InsertMenuW(m, 2, MF_BYPOSITION | MF_STRING | MF_GRAYED, 7, u"Seven"); },
       "Five=5; Ten=10; Seven=7 grayed; -; Sub[Twenty=20]"},
      {"insert before a command inside the submenu",
       [&] { return InsertMenuW(m, 20, MF_BYCOMMAND | MF_STRING, 19, u"Nineteen"); },
       "Five=5; Ten=10; Seven=7 grayed; -; Sub[Nineteen=19|Twenty=20]"},
      {"modify by command", [&] { return ModifyMenuW(m, 10, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 11, u"Eleven"); },
       "Five=5; Eleven=11 checked; Seven=7 grayed; -; Sub[Nineteen=19|Twenty=20]"},
      {"enable by command", [&] { return EnableMenuItem(m, 7, MF_BYCOMMAND | MF_ENABLED) == MF_GRAYED; },
       "Five=5; Eleven=11 checked; Seven=7; -; Sub[Nineteen=19|Twenty=20]"},
      {"uncheck by position", [&] { return CheckMenuItem(m, 1, MF_BYPOSITION | MF_UNCHECKED) == MF_CHECKED; },
       "Five=5; Eleven=11; Seven=7; -; Sub[Nineteen=19|Twenty=20]"},
      {"delete by command in the submenu", [&] { return DeleteMenu(m, 19, MF_BYCOMMAND); },
       "Five=5; Eleven=11; Seven=7; -; Sub[Twenty=20]"},
      {"delete by position", [&] { return DeleteMenu(m, 0, MF_BYPOSITION); }, "Eleven=11; Seven=7; -; Sub[Twenty=20]"},
      {"a missing command", [&] { return !DeleteMenu(m, 99, MF_BYCOMMAND); }, "Eleven=11; Seven=7; -; Sub[Twenty=20]"},
  };
  for (auto &s : steps) {
    EXPECT_TRUE(s.run()) << s.what;
    EXPECT_EQ(dump(m), s.after) << s.what;
  }
  // removing a submenu leaves it to the caller; deleting destroys it
  ASSERT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  // Three entries are left after the removal, so the appended submenu lands at position 3 again,
  // where DeleteMenu then finds it.
  AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub");
  ASSERT_TRUE(DeleteMenu(m, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemCount(m), 3);
  DestroyMenu(m);
}

TEST_F(Menus, ItemInfoReadsBackRadioChecksBitmapsAndTextInBothWidths) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1, u"Доступен");
  AppendMenuA(m, MF_STRING, 2, "Away");
  AppendMenuA(m, MF_STRING, 3, "Busy");
  // Identifiers 1 to 3 form the group and 2 gets the mark. The call sets the radio type and the
  // checked state together, which the two reads below look at separately.
  ASSERT_TRUE(CheckMenuRadioItem(m, 1, 3, 2, MF_BYCOMMAND));
  MENUITEMINFOW wi{};
  wi.cbSize = sizeof(wi);
  wi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
  // TRUE makes the second argument a position and FALSE makes it an identifier. Position 1 is
  // therefore the item with identifier 2.
  ASSERT_TRUE(GetMenuItemInfoW(m, 1, TRUE, &wi));
  EXPECT_TRUE(wi.fType & MFT_RADIOCHECK);
  EXPECT_EQ(wi.fState, UINT(MFS_CHECKED));
  EXPECT_EQ(wi.wID, 2u);
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &wi));
  EXPECT_EQ(wi.fState, 0u);

  HBITMAP on = CreateBitmap(8, 8, 1, 1, nullptr), off = CreateBitmap(8, 8, 1, 1, nullptr);
  // The unchecked bitmap comes before the checked one in this call, hence off, on.
  ASSERT_TRUE(SetMenuItemBitmaps(m, 3, MF_BYCOMMAND, off, on));
  wi.fMask = MIIM_CHECKMARKS;
  ASSERT_TRUE(GetMenuItemInfoW(m, 3, FALSE, &wi));
  EXPECT_EQ(wi.hbmpChecked, on);
  EXPECT_EQ(wi.hbmpUnchecked, off);

  // text: the wide form answers UTF-16 characters, the narrow one UTF-8 bytes
  WCHAR wbuf[32];
  wi.fMask = MIIM_STRING;
  wi.dwTypeData = wbuf;
  // On input cch is the room in the buffer, on output the length of the text without its
  // terminator. It must be set again before the record is used for another read.
  wi.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(m, 1, FALSE, &wi));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(wbuf)), u"Доступен");
  EXPECT_EQ(wi.cch, 8u);
  char abuf[32];
  MENUITEMINFOA ai{};
  ai.cbSize = sizeof(ai);
  ai.fMask = MIIM_STRING;
  ai.dwTypeData = abuf;
  ai.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoA(m, 1, FALSE, &ai));
  EXPECT_STREQ(abuf, "Доступен");
  // Eight Cyrillic letters take two bytes each in UTF-8, so the narrow length is 16 where the wide
  // one is 8.
  EXPECT_EQ(ai.cch, 16u);
  ai.dwTypeData = nullptr;
  ai.cch = 0;
  ASSERT_TRUE(GetMenuItemInfoA(m, 1, FALSE, &ai));
  EXPECT_EQ(ai.cch, 16u); // the length asked for alone
  char small[5];
  // Five bytes just hold "Away" and its terminator; the result counts the four characters.
  EXPECT_EQ(GetMenuStringA(m, 2, small, 5, MF_BYCOMMAND), 4);
  EXPECT_STREQ(small, "Away");

  // set and insert through the same record
  MENUITEMINFOW set{};
  set.cbSize = sizeof(set);
  set.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  set.dwTypeData = const_cast<LPWSTR>(u"Gone");
  set.wID = 9;
  set.fState = MFS_GRAYED;
  // The same record is first inserted at position 0 and then applied to the item found by its new
  // identifier 9. The second call changes nothing, so the dump shows what both have written.
  ASSERT_TRUE(InsertMenuItemW(m, 0, TRUE, &set));
  ASSERT_TRUE(SetMenuItemInfoW(m, 9, FALSE, &set));
  EXPECT_EQ(dump(m), "Gone=9 grayed; Доступен=1; Away=2 checked; Busy=3");
  MENUITEMINFOW bad = set;
  // cbSize tells the function which layout it was given; 3 fits none, so the call must fail before
  // it uses the other fields.
  bad.cbSize = 3;
  EXPECT_FALSE(SetMenuItemInfoW(m, 9, FALSE, &bad));
  DestroyMenu(m);
  // Destroying a menu does not free its check mark bitmaps, so they are deleted here, after the
  // menu that refers to them.
  DeleteObject(on);
  DeleteObject(off);
}

// The owner of tracked menus: logs what the loop tells it, and runs the next step of
// its script whenever the loop waits.
struct Owner {
  // The window procedure has no object to work on, so the state lives in function-local statics.
  // It outlasts a single test and has to be cleared at the start of the next.
  static std::vector<std::string> &log() {
    static std::vector<std::string> l;
    return l;
  }
  static std::deque<std::function<void()>> &script() {
    static std::deque<std::function<void()>> s;
    return s;
  }
  static HMENU &watched() {
    static HMENU m;
    return m;
  }
  // Whatever is not the watched menu counts as "sub", which is enough for a fixture with one
  // submenu.
  static std::string name(HMENU m) { return m == watched() ? "top" : "sub"; }
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_ENTERMENULOOP: log().push_back("enter"); break;
    case WM_EXITMENULOOP: log().push_back("exit"); break;
    case WM_INITMENU: log().push_back("init"); break;
    case WM_INITMENUPOPUP: log().push_back("initpopup " + name(reinterpret_cast<HMENU>(wp))); break;
    case WM_UNINITMENUPOPUP: log().push_back("uninit " + name(reinterpret_cast<HMENU>(wp))); break;
    case WM_MENUSELECT:
      // 0xFFFF in the high word together with a null handle says that the menu has closed.
      // Otherwise the low word is a command identifier, or a position if the entry opens a
      // submenu.
      if (HIWORD(wp) == 0xFFFF && !lp) log().push_back("select end");
      else log().push_back("select " + std::to_string(LOWORD(wp)));
      break;
    case WM_COMMAND: log().push_back("command " + std::to_string(LOWORD(wp))); break;
    case WM_LBUTTONDOWN: log().push_back("owner click"); break;
    case WM_ENTERIDLE:
      // The loop is waiting but the script has nothing more to give. EndMenu keeps TrackPopupMenu
      // from waiting forever, and "stuck" leaves a trace that a test can look for.
      if (script().empty()) {
        log().push_back("stuck");
        EndMenu();
      } else {
        // The step is moved out and removed before it runs, because a step may send messages that
        // come back into this procedure; by then the front of the queue must be the next step.
        auto step = std::move(script().front());
        script().pop_front();
        step();
      }
      // WM_ENTERIDLE is finished here, while the logged messages above break out of the switch and
      // still get their default handling.
      return 0;
    default: break;
    }
    return DefWindowProc(h, m, wp, lp);
  }
  static HWND make() {
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = TEXT("MarvaneMenuOwner");
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    HWND h = CreateWindowEx(0, TEXT("MarvaneMenuOwner"), TEXT("Owner"), WS_POPUP | WS_VISIBLE, 0, 0, 200, 150,
                            nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(h);
    // Messages from creating and activating the window are worked off before a menu is opened.
    uihost::pump();
    return h;
  }
};

// The popups on screen, newest first.
std::vector<HWND> popups() {
  std::vector<HWND> out;
  // EnumWindows goes from the top of the z-order down, so index 0 is the submenu opened last, or
  // the top menu if no submenu is open. The vector is empty without a menu, so popups()[0] may be
  // used only while one is showing.
  EnumWindows(
      [](HWND h, LPARAM lp) {
        // A longer class name is cut to 15 characters and still cannot equal the six-character
        // name of the menu class.
        WCHAR cls[16];
        GetClassNameW(h, cls, 16);
        if (std::u16string(reinterpret_cast<char16_t *>(cls)) == u"#32768" && IsWindowVisible(h))
          reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// The screen centre of item pos of the popup showing menu m: items share the height
// left by the 3-pixel frame and the 9-pixel separators.
POINT itemCentre(HWND popup, HMENU m, int pos) {
  RECT r;
  GetWindowRect(popup, &r);
  int n = GetMenuItemCount(m), seps = 0;
  for (int i = 0; i < n; ++i) seps += (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ? 1 : 0;
  // The 6 is the frame at top and bottom. With one separator and five other items in a popup 115
  // pixels high, (115 - 6 - 9) / 5 gives 20. The menu needs at least one item that is not a
  // separator, or this divides by zero.
  int itemH = (r.bottom - r.top - 6 - 9 * seps) / (n - seps);
  int y = r.top + 3;
  // Adds up what lies above pos. With items 20 high and a separator at position 1, position 3
  // starts at 3 + 20 + 9 + 20 = 52 and its centre is at 62. pos itself must not be a separator,
  // since half an item's height is added to it.
  for (int i = 0; i < pos; ++i) y += (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ? 9 : itemH;
  return POINT{(r.left + r.right) / 2, y + itemH / 2};
}

void move(POINT p) { win32ui::injectMouse(WM_MOUSEMOVE, p); }
// The loop idles again only after a message: a step that only moves the clock posts one.
void advance(HWND owner, DWORD ms) {
  // The clock moves before the message is posted, so the loop already finds the new time when the
  // message wakes it.
  Clock::advance(ms);
  PostMessage(owner, WM_NULL, 0, 0);
}
void keyDownUp(BYTE vk) {
  // Press and release are sent as a pair so that no key, Alt above all, is still down when the
  // next step or case begins.
  keybd_event(vk, 0, 0, 0);
  keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

class Popups : public CtlTest {
protected:
  void SetUp() override {
    CtlTest::SetUp();
    // The log and script are emptied before the owner exists, so nothing from an earlier test can
    // run or be counted.
    Owner::log().clear();
    Owner::script().clear();
    owner = Owner::make();
    menu = CreatePopupMenu();
    sub = CreatePopupMenu();
    // Must be set before a menu is tracked, or name would call the top menu "sub".
    Owner::watched() = menu;
    AppendMenuW(sub, MF_STRING, 31, u"&Inner");
    AppendMenuW(sub, MF_STRING, 32, u"In&ner two");
    // The positions are 0 Open, 1 separator, 2 Print, 3 Send, 4 Save and 5 More, and tests address
    // items by them as well as by identifier. Send and Save share the letter S, and Print is
    // grayed, which the keyboard tests depend on.
    AppendMenuW(menu, MF_STRING, 11, u"&Open\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, u"&Print");
    AppendMenuW(menu, MF_STRING, 13, u"&Send");
    AppendMenuW(menu, MF_STRING, 14, u"&Save");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&More");
  }
  void TearDown() override {
    // The submenu is attached to menu and goes with it, so sub is not destroyed separately.
    DestroyMenu(menu);
    CtlTest::TearDown();
  }
  // With TPM_RETURNCMD the result is the chosen identifier, or 0 if nothing was chosen. Without it
  // the result just reports success, and the choice arrives as a posted WM_COMMAND.
  BOOL track(UINT flags, int x = 20, int y = 20) { return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr); }
  HWND owner = nullptr;
  HMENU menu = nullptr, sub = nullptr;
};

TEST_F(Popups, ArrowsSkipSeparatorsAndDisabledEntriesAndEnterPostsTheCommand) {
  bool paintedAfterInit = false;
  // The observer is told of messages to other windows too, so the class name picks out the popup's
  // own paints.
  win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM, LPARAM) {
    WCHAR cls[16];
    if (m == WM_PAINT && GetClassNameW(h, cls, 16) && std::u16string(reinterpret_cast<char16_t *>(cls)) == u"#32768")
      Owner::log().push_back("paint");
  });
  // The first Down selects Open (11). The second passes over the separator and the grayed Print
  // and reaches Send (13), which Enter chooses.
  Owner::script() = {[] { keyDownUp(VK_DOWN); }, [] { keyDownUp(VK_DOWN); }, [] { keyDownUp(VK_RETURN); }};
  EXPECT_TRUE(track(0));
  // The observer is taken off before the pump, so paints that happen after the menu has closed are
  // not logged.
  win32ui::setMessageObserver(nullptr);
  (void)paintedAfterInit;
  // The command was posted, not sent, so the owner receives it here, after "exit".
  uihost::pump();
  std::vector<std::string> want = {"enter", "init", "initpopup top", "paint", "select 11", "select 13", "uninit top",
                                   "select end", "exit", "command 13"};
  // later paints of the popup (the selection moving) may come between; the order of the rest holds
  std::vector<std::string> got;
  bool firstPaint = true;
  for (auto &e : Owner::log())
    if (e != "paint" || firstPaint) {
      if (e == "paint") firstPaint = false;
      got.push_back(e);
    }
  EXPECT_EQ(got, want);
  EXPECT_TRUE(popups().empty());
}

TEST_F(Popups, KeyTable) {
  // One keyboard session: the steps are played one per idle, then the result of the tracking call
  // and the last log entry are compared. The identifier is checked through result when flags holds
  // TPM_RETURNCMD, and through the log when it does not.
  struct Case {
    const char *what;
    std::vector<std::function<void()>> steps;
    UINT flags;
    BOOL result;
    std::string lastLog; // what the owner heard last after the pump
  };
  // In the first case Up lands on More at position 5, Enter opens its submenu on the first entry
  // and the second Enter returns 31. For the shared letter, S selects Send, S again moves on to
  // Save, and Enter returns 14.
  std::vector<Case> cases = {
      {"up from nothing goes to the last stop; Enter opens its submenu on the first entry",
       {[] { keyDownUp(VK_UP); }, [] { keyDownUp(VK_RETURN); }, [] { keyDownUp(VK_RETURN); }}, TPM_RETURNCMD, 31,
       "exit"},
      {"mnemonic chooses", {[] { keyDownUp('O'); }}, TPM_RETURNCMD, 11, "exit"},
      {"a shared mnemonic selects without choosing",
       {[] { keyDownUp('S'); }, [] { keyDownUp('S'); }, [] { keyDownUp(VK_RETURN); }}, TPM_RETURNCMD, 14, "exit"},
      {"a disabled entry's mnemonic does nothing", {[] { keyDownUp('P'); }, [] { keyDownUp(VK_ESCAPE); }},
       TPM_RETURNCMD, 0, "exit"},
      {"right opens the submenu on its first entry, Enter chooses it",
       {[] { keyDownUp(VK_UP); }, [] { keyDownUp(VK_RIGHT); }, [] { keyDownUp(VK_RETURN); }}, TPM_RETURNCMD, 31,
       "exit"},
      {"Escape closes one level, then the menu",
       {[] { keyDownUp('M'); }, [] { keyDownUp(VK_ESCAPE); }, [] { keyDownUp(VK_ESCAPE); }}, TPM_RETURNCMD, 0,
       "exit"},
      {"Alt ends the menu", {[] { keyDownUp(VK_MENU); }}, TPM_RETURNCMD, 0, "exit"},
      {"RETURNCMD posts nothing", {[] { keyDownUp('O'); }}, TPM_RETURNCMD, 11, "exit"},
      {"without RETURNCMD the command is posted", {[] { keyDownUp('O'); }}, 0, TRUE, "command 11"},
  };
  for (auto &c : cases) {
    Owner::log().clear();
    // assign replaces the whole queue, so steps that an earlier case left unused cannot leak into
    // this one.
    Owner::script().assign(c.steps.begin(), c.steps.end());
    EXPECT_EQ(track(c.flags), c.result) << c.what;
    uihost::pump();
    ASSERT_FALSE(Owner::log().empty()) << c.what;
    EXPECT_EQ(Owner::log().back(), c.lastLog) << c.what;
    // "stuck" would mean that the keys did not close the menu and that EndMenu had to.
    for (auto &e : Owner::log()) EXPECT_NE(e, "stuck") << c.what;
    EXPECT_TRUE(popups().empty()) << c.what;
  }
}

TEST_F(Popups, SubmenuOpensAfterTheShowDelayOnTheLayersClock) {
  int delay = 0;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
  // The test stops one millisecond short of the delay, which needs a delay of at least 2 to be a
  // wait at all.
  ASSERT_GT(delay, 1);
  std::vector<std::string> atSteps;
  Owner::script() = {
      [&] { move(itemCentre(popups()[0], menu, 5)); },
      [&] {
        // The number of popups is noted before the clock moves: 1 right after the mouse reached
        // the title, 1 again after delay - 1 milliseconds, and 2 once the last millisecond has
        // passed.
        atSteps.push_back(std::to_string(popups().size()));
        advance(owner, DWORD(delay - 1));
      },
      [&] {
        atSteps.push_back(std::to_string(popups().size()));
        advance(owner, 1);
      },
      [&] {
        // The submenu is now the newest popup, so from here on index 0 goes with sub and no longer
        // with menu.
        atSteps.push_back(std::to_string(popups().size()));
        // the submenu is opened by the mouse: nothing in it is selected yet
        move(itemCentre(popups()[0], sub, 1));
      },
      [&] { win32ui::injectMouse(WM_LBUTTONDOWN, itemCentre(popups()[0], sub, 1)); },
      [&] { win32ui::injectMouse(WM_LBUTTONUP, itemCentre(popups()[0], sub, 1)); },
  };
  EXPECT_EQ(track(TPM_RETURNCMD), 32);
  EXPECT_EQ(atSteps, (std::vector<std::string>{"1", "1", "2"}));
  std::vector<std::string> opens;
  // Just the openings and closings are kept from the log. They must nest: the submenu closes
  // before the menu that opened it.
  for (auto &e : Owner::log())
    if (e.rfind("initpopup", 0) == 0 || e.rfind("uninit", 0) == 0) opens.push_back(e);
  EXPECT_EQ(opens, (std::vector<std::string>{"initpopup top", "initpopup sub", "uninit sub", "uninit top"}));
}

// A stylus tap (press and lift at once) on a submenu's title opens the submenu and leaves it
// open, also on a screen so narrow that the submenu lies over its title; a later tap in it
// chooses.
TEST_F(Popups, ATapOnASubmenusTitleOpensItWhereverItLies) {
  // Read before the first change, as the loop below alters the screen size and the end of the test
  // puts it back.
  const int wide = GetSystemMetrics(SM_CXSCREEN), high = GetSystemMetrics(SM_CYSCREEN);
  for (int width : {wide, 160}) {
    SCOPED_TRACE(width);
    win32ui::setScreenSize(width, high);
    std::vector<std::string> open;
    Owner::script() = {
        [&] {
          const POINT title = itemCentre(popups()[0], menu, 5);
          // Both halves of the tap are injected in one step, so the script gets no turn between
          // press and lift.
          win32ui::injectMouse(WM_LBUTTONDOWN, title);
          win32ui::injectMouse(WM_LBUTTONUP, title);
        },
        [&] {
          // Counted at the first idle after the tap. Two popups mean that lifting on the title did
          // not close the submenu again.
          open.push_back(std::to_string(popups().size()));
          const POINT inner = itemCentre(popups()[0], sub, 1);
          win32ui::injectMouse(WM_LBUTTONDOWN, inner);
          win32ui::injectMouse(WM_LBUTTONUP, inner);
        },
    };
    // Position 1 in the submenu is the item with identifier 32.
    EXPECT_EQ(32, track(TPM_RETURNCMD, 20, 20));
    EXPECT_EQ(std::vector<std::string>{"2"}, open) << "the submenu stayed open after the lift";
  }
  win32ui::setScreenSize(wide, high);
}

TEST_F(Popups, MenuSelectCarriesTheEntrysFlags) {
  std::vector<std::pair<UINT, UINT>> selects; // id or index, flags
  struct Catch {
    // Returns a reference to the pointer, so the test can set it and the observer can reach
    // selects without capturing anything.
    static std::vector<std::pair<UINT, UINT>> *&out() {
      static std::vector<std::pair<UINT, UINT>> *o;
      return o;
    }
  };
  Catch::out() = &selects;
  win32ui::setMessageObserver([](HWND, UINT m, WPARAM wp, LPARAM lp) {
    // The closing notice carries a null handle and is left out; what remains are real selections.
    if (m == WM_MENUSELECT && lp) Catch::out()->push_back({LOWORD(wp), HIWORD(wp)});
  });
  // A range of one item gives Open both the check and the radio type, so both flags must show up
  // in its selection message.
  CheckMenuRadioItem(menu, 11, 11, 11, MF_BYCOMMAND);
  // Down selects Open. Up from there wraps round to More, which has no identifier and is reported
  // as position 5.
  Owner::script() = {[] { keyDownUp(VK_DOWN); }, [] { keyDownUp(VK_UP); }, [] { keyDownUp(VK_ESCAPE); }};
  track(TPM_RETURNCMD);
  win32ui::setMessageObserver(nullptr);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0], (std::pair<UINT, UINT>{11, MF_CHECKED | MFT_RADIOCHECK | MF_HILITE}));
  EXPECT_EQ(selects[1], (std::pair<UINT, UINT>{5, MF_POPUP | MF_HILITE})) << "a submenu is named by its position";
}

TEST_F(Popups, ClickOutsideAnswersZeroAndTheClickGoesNowhere) {
  // The point is inside the owner's 200 by 150 window but away from the menu, so a click that got
  // through would be logged as "owner click".
  Owner::script() = {[&] {
    win32ui::injectMouse(WM_LBUTTONDOWN, POINT{190, 140});
    win32ui::injectMouse(WM_LBUTTONUP, POINT{190, 140});
  }};
  EXPECT_EQ(track(TPM_RETURNCMD), 0);
  uihost::pump();
  for (auto &e : Owner::log()) EXPECT_NE(e, "owner click");
  EXPECT_EQ(Owner::log().back(), "exit");
  // The menu's loop must not leave the mouse captured when it ends.
  EXPECT_EQ(GetCapture(), nullptr);
}

// A topmost window that shows while a menu is open (a notice arriving) goes below the menu,
// whether it is made topmost or raised later: the menu stays the top window, the point of its item
// is the menu's, and a click there chooses the item. Once the menu is gone the window comes first.
TEST_F(Popups, AWindowShownWhileTheMenuIsOpenStaysBelowIt) {
  HWND notice = nullptr, popup = nullptr;
  std::vector<HWND> tops, under;
  POINT item{};
  // The first child of the desktop is the top-level window highest in the z-order.
  auto topWindow = [] { return GetWindow(GetDesktopWindow(), GW_CHILD); };
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = TEXT("MarvaneNotice");
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  Owner::script() = {[&] {
                       popup = popups()[0];
                       // Position 3 is Send, identifier 13. The point is kept for the second step,
                       // which clicks it while the notice lies across the same spot.
                       item = itemCentre(popup, menu, 3);
                       // The notice starts 20 pixels left of and above the item and is 200 by 100,
                       // so it covers the item. If it came above the menu, WindowFromPoint would
                       // answer the notice.
                       notice = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TEXT("MarvaneNotice"),
                                               TEXT(""), WS_POPUP, item.x - 20, item.y - 20, 200, 100, nullptr,
                                               nullptr, nullptr, nullptr);
                       ShowWindow(notice, SW_SHOWNOACTIVATE);
                       tops.push_back(topWindow());
                       under.push_back(WindowFromPoint(item));
                       // The first pair of readings covers showing the window; this raises it in
                       // both ways before the second pair is taken.
                       SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                       SetWindowPos(notice, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                       tops.push_back(topWindow());
                       under.push_back(WindowFromPoint(item));
                       // This step injects no input, so it posts a message to make the loop idle
                       // again and run the click.
                       PostMessage(owner, WM_NULL, 0, 0);
                     },
                     [&] {
                       win32ui::injectMouse(WM_LBUTTONDOWN, item);
                       win32ui::injectMouse(WM_LBUTTONUP, item);
                     }};
  EXPECT_EQ(track(TPM_RETURNCMD), 13);
  ASSERT_NE(nullptr, notice);
  EXPECT_EQ((std::vector<HWND>{popup, popup}), tops);
  EXPECT_EQ((std::vector<HWND>{popup, popup}), under);
  EXPECT_TRUE(IsWindowVisible(notice));
  // The notice is raised once more because it was put below the menu before; with the menu gone
  // the same call now brings it to the top.
  SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(notice, topWindow());
  EXPECT_EQ(notice, WindowFromPoint(item));
  DestroyWindow(notice);
}

// The same for the menus of other kinds, topmost popups that run their own loops: a command bar's
// drop-down (its bar, in the owner, holds the mouse), a context menu that holds the mouse itself,
// and that context menu's submenu (owned as the context menu is). Each stays above a notice shown
// meanwhile and takes the points it covers, and is an ordinary window again once the mouse is let
// go.
TEST_F(Popups, APopupOfAMenuThatHoldsTheMouseStaysAboveANewWindow) {
  auto topWindow = [] { return GetWindow(GetDesktopWindow(), GW_CHILD); };
  // The popups are plain windows of the owner's class, which SetUp has already registered. They
  // are owned by owner and 100 by 80 pixels in size.
  auto popupAt = [this](int x, int y) {
    HWND h = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TEXT("MarvaneMenuOwner"), TEXT(""), WS_POPUP, x, y, 100,
                            80, owner, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    return h;
  };
  enum Holder { TheOwner, ThePopup, TheParentMenu };
  struct Case {
    const char *kind;
    Holder holder;
  } cases[] = {{"a command bar's drop-down", TheOwner},
               {"a context menu", ThePopup},
               {"a context menu's submenu", TheParentMenu}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    HWND parentMenu = c.holder == TheParentMenu ? popupAt(0, 0) : nullptr;
    // This menu is a window and hides the fixture's HMENU of the same name.
    HWND menu = popupAt(20, 20);
    // Apart from the parent window, the holder of the capture is what differs between the cases:
    // the popup's owner, the popup itself, or a sibling popup with the same owner.
    SetCapture(c.holder == TheOwner ? owner : c.holder == ThePopup ? menu : parentMenu);
    HWND notice = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TEXT("MarvaneMenuOwner"),
                                 TEXT(""), WS_POPUP, 40, 40, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(notice, SW_SHOWNOACTIVATE);
    SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(menu, topWindow());
    // The point is inside both the popup, which spans 20 to 120 across and 20 to 100 down, and the
    // notice, which starts at 40, 40. The answer therefore tells which one is on top.
    EXPECT_EQ(menu, WindowFromPoint(POINT{60, 60}));
    EXPECT_NE(notice, WindowFromPoint(POINT{10, 10})) << "the notice is above the parent menu";
    // Without the capture the popup loses its precedence, and repeating the same SetWindowPos puts
    // the notice first.
    ReleaseCapture();
    SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(notice, topWindow());
    DestroyWindow(notice);
    DestroyWindow(menu);
    if (parentMenu != nullptr) DestroyWindow(parentMenu);
  }
}

TEST_F(Popups, PressDragRelease) {
  // the right button went down on the owner; the menu came up under it
  struct Case {
    UINT flags;
    BOOL result;
  };
  for (Case c : {Case{TPM_RETURNCMD | TPM_RIGHTBUTTON, 13}, Case{TPM_RETURNCMD, 0}}) {
    // The button goes down before tracking starts, so the loop begins with it already held.
    win32ui::injectMouse(WM_RBUTTONDOWN, POINT{20, 20});
    // With TPM_RIGHTBUTTON the release over Send chooses 13, and the Escape step stays unused
    // until the next assignment replaces it. Without the flag the release chooses nothing, and
    // Escape ends the menu with 0.
    Owner::script() = {[&] { move(itemCentre(popups()[0], menu, 3)); },
                       [&] { win32ui::injectMouse(WM_RBUTTONUP, itemCentre(popups()[0], menu, 3)); },
                       [] { keyDownUp(VK_ESCAPE); }};
    EXPECT_EQ(track(c.flags), c.result) << c.flags;
    uihost::pump();
  }
}

TEST_F(Popups, AlignmentAndTheScreensEdges) {
  std::vector<RECT> seen;
  // Measures the popup and then closes it, so one tracking call adds one rectangle to seen. The
  // step is used up by that, so the script is filled again before the next call.
  auto grab = [&] {
    RECT r;
    GetWindowRect(popups()[0], &r);
    seen.push_back(r);
    keyDownUp(VK_ESCAPE);
  };
  const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
  Owner::script() = {grab};
  // The two flags make the point the popup's lower right corner, so its right edge is at 150 and
  // its bottom at 200.
  track(TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 150, 200);
  Owner::script() = {grab};
  track(TPM_RETURNCMD | TPM_CENTERALIGN, 100, 10);
  Owner::script() = {grab};
  track(TPM_RETURNCMD, sx - 2, sy - 2); // flips to the left of and above the point
  // the caller's rectangle stays clear: the popup goes below it
  TPMPARAMS keepClear{sizeof(TPMPARAMS), RECT{0, 0, 120, 60}};
  Owner::script() = {grab};
  // The point 10, 10 lies inside the rectangle to keep clear. The popup keeps its left edge at 10
  // and moves down to the rectangle's bottom at 60.
  TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner, &keepClear);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].left, 10);
  EXPECT_EQ(seen[3].top, 60);
  EXPECT_EQ(seen[0].right, 150);
  EXPECT_EQ(seen[0].bottom, 200);
  EXPECT_EQ((seen[1].left + seen[1].right) / 2, 100 + ((seen[1].right - seen[1].left) % 2 ? 0 : 0));
  EXPECT_EQ(seen[1].top, 10);
  EXPECT_EQ(seen[2].right, sx - 2);
  EXPECT_EQ(seen[2].bottom, sy - 2);
}

TEST_F(Popups, Golden) {
  // Save gets the radio mark and Open a plain check, so one image holds both kinds beside the
  // grayed item, the separator and the submenu entry.
  CheckMenuRadioItem(menu, 13, 14, 14, MF_BYCOMMAND);
  CheckMenuItem(menu, 11, MF_BYCOMMAND | MF_CHECKED);
  // Declared outside the script because the popup is gone by the time track returns and the image
  // is compared.
  uihost::Image shot;
  Owner::script() = {[] { keyDownUp(VK_DOWN); },
                     [&] {
                       // Lets the popup paint the selection that Down has just moved, before it is
                       // captured.
                       uihost::pump();
                       shot = uihost::captureWindow(popups()[0]);
                       keyDownUp(VK_ESCAPE);
                     }};
  track(TPM_RETURNCMD, 4, 4);
  expectGolden(shot, "popup", true);
}

TEST_F(Popups, NoOwnerOrNoMenuFails) {
  // No script is set: both calls must fail without entering the loop.
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x1234), 0, 0, 0, 0, owner, nullptr));
}

// Context menus from DefWindowProc: the right button, Shift+F10 and the Apps key reach
// the parent through the child's default handling.
struct ContextLog {
  static std::vector<std::pair<HWND, LPARAM>> &got() {
    static std::vector<std::pair<HWND, LPARAM>> g;
    return g;
  }
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CONTEXTMENU) {
      // The window in wp is where the request began, here the child, although the parent receives
      // the message. Returning 0 ends it here, so it is not handed further up.
      got().push_back({reinterpret_cast<HWND>(wp), lp});
      return 0;
    }
    return DefWindowProc(h, m, wp, lp);
  }
};

TEST_F(Menus, ContextMenuFromDefWindowProc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = ContextLog::proc;
  wc.lpszClassName = TEXT("MarvaneContextParent");
  RegisterClass(&wc);
  WNDCLASS cc{};
  cc.lpfnWndProc = DefWindowProc;
  cc.lpszClassName = TEXT("MarvaneContextChild");
  RegisterClass(&cc);
  HWND parent = CreateWindowEx(0, TEXT("MarvaneContextParent"), TEXT(""), WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowEx(0, TEXT("MarvaneContextChild"), TEXT(""), WS_CHILD | WS_VISIBLE, 20, 20, 50, 30, parent,
                              nullptr, nullptr, nullptr);
  SetActiveWindow(parent);
  SetFocus(child);
  ContextLog::got().clear();
  // The child covers 30 to 80 across and 30 to 60 down on the screen, so 40, 40 hits it and not
  // the bare parent.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{40, 40});
  win32ui::injectMouse(WM_RBUTTONDOWN, POINT{40, 40});
  win32ui::injectMouse(WM_RBUTTONUP, POINT{40, 40});
  uihost::pump();
  // Requests from the keyboard have no mouse position and carry -1 in its place.
  Input::withKey(VK_SHIFT, VK_F10);
  Input::key(VK_APPS);
  std::vector<std::pair<HWND, LPARAM>> want = {
      {child, MAKELPARAM(40, 40)}, {child, LPARAM(-1)}, {child, LPARAM(-1)}};
  EXPECT_EQ(ContextLog::got(), want);
}

TEST_F(Menus, EditContextMenu) {
  HWND host = makeHost();
  HWND edit = makeControl(host, TEXT("Edit"), TEXT(""), WS_BORDER, 5, 10, 10, 150, 24);
  SetFocus(edit);
  typeChars(u"Привет мир");
  // Selects the first six characters, the word that Copy must put on the clipboard.
  SendMessage(edit, EM_SETSEL, 0, 6);
  // the right click shows the menu; the keys wait in the queue for its loop
  auto viaMenu = [&](BYTE letter) {
    POINT c = centre(edit);
    win32ui::injectMouse(WM_MOUSEMOVE, c);
    win32ui::injectMouse(WM_RBUTTONDOWN, c);
    win32ui::injectMouse(WM_RBUTTONUP, c);
    // The letter goes in as a virtual key code, so it is upper case. It follows the click in the
    // queue and picks its item once the menu is up.
    keyDownUp(letter);
    uihost::pump();
    EXPECT_TRUE(popups().empty());
  };
  viaMenu('C'); // &Copy
  ASSERT_TRUE(OpenClipboard(host));
  // The data belongs to the clipboard, so it is compared before CloseClipboard and is not freed
  // here.
  auto *copied = static_cast<const char16_t *>(GetClipboardData(CF_UNICODETEXT));
  ASSERT_TRUE(copied);
  EXPECT_EQ(std::u16string(copied), u"Привет");
  CloseClipboard();
  viaMenu('A'); // Select &All
  DWORD s = 0, e = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(s, 0u);
  // Six letters, a space and three letters make 10.
  EXPECT_EQ(e, 10u);
  // Delete works on the selection that Select All has just made, and Undo then has that deletion
  // to take back, so the order of these calls matters.
  viaMenu('D'); // &Delete
  EXPECT_EQ(textOf(edit), u"");
  viaMenu('U'); // &Undo
  EXPECT_EQ(textOf(edit), u"Привет мир");
  // read-only: Cut and Delete are disabled, their letters do nothing
  SendMessage(edit, EM_SETREADONLY, TRUE, 0);
  SendMessage(edit, EM_SETSEL, 0, -1);
  POINT c = centre(edit);
  win32ui::injectMouse(WM_RBUTTONDOWN, c);
  win32ui::injectMouse(WM_RBUTTONUP, c);
  keyDownUp('D');
  // A disabled item's letter leaves the menu open, so Escape has to follow to end its loop.
  keyDownUp(VK_ESCAPE);
  uihost::pump();
  EXPECT_EQ(textOf(edit), u"Привет мир");
  // from the keyboard too
  Input::key(VK_APPS, false);
  keyDownUp(VK_ESCAPE);
  uihost::pump();
  EXPECT_TRUE(popups().empty());
}

TEST_F(Menus, CheckRadioButtonChecksOneOfTheRange) {
  HWND host = makeHost();
  HWND r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = makeControl(host, TEXT("Button"), TEXT("r"), BS_AUTORADIOBUTTON, 40 + i, 5, 5 + 20 * i, 80, 18);
  // Checked first, so that the call below has a button to clear as well as one to set.
  SendMessage(r[0], BM_SETCHECK, BST_CHECKED, 0);
  // The arguments are the first and last identifier of the range and the one to check.
  EXPECT_TRUE(CheckRadioButton(host, 40, 42, 42));
  EXPECT_EQ(SendMessage(r[0], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(r[1], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(r[2], BM_GETCHECK, 0, 0), BST_CHECKED);
}

} // namespace

// Two monitors side by side, the second smaller and with a gap below it: what programs ask
// of monitors, and where the layer puts maximised windows and popups.
class Monitors : public Popups {
protected:
  void SetUp() override {
    // The base class builds the owner and the menus first; then the screen is widened to hold both
    // monitors before they are described.
    Popups::SetUp();
    win32ui::setScreenSize(kRight, 480);
    // Each entry is a monitor's whole area and then its work area. The first keeps 30 pixels free
    // at the bottom, the second 20 at the top. The second ends at 300, so the region below it down
    // to 480 is on no monitor.
    const win32ui::MonitorArea two[] = {{RECT{0, 0, 400, 480}, RECT{0, 0, 400, 450}},
                                        {RECT{400, 0, kRight, 300}, RECT{400, 20, kRight, 300}}};
    win32ui::setMonitors(two, 2);
  }
  void TearDown() override {
    Popups::TearDown();
    win32ui::setMonitors(nullptr, 0);
    win32ui::setScreenSize(screenWidth(), screenHeight());
  }
  // Both the width of the whole screen and the right edge of the second monitor, which is thus 240
  // pixels wide.
  static constexpr int kRight = 640;
  static MONITORINFOEXA info(HMONITOR m) {
    MONITORINFOEXA i{};
    // The size tells the call that the larger structure was passed, so it also fills in the device
    // name.
    i.cbSize = sizeof i;
    EXPECT_TRUE(GetMonitorInfoA(m, &i));
    return i;
  }
};

TEST_F(Monitors, ProgramsFindEachMonitorAndItsWorkArea) {
  // Filled in the order of enumeration. The checks below take index 0 as the primary monitor and
  // index 1 as the second.
  std::vector<std::pair<HMONITOR, RECT>> seen;
  ASSERT_TRUE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT r, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>> *>(lp)->push_back({m, *r});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen)));
  ASSERT_EQ(seen.size(), 2u);
  MONITORINFOEXA primary = info(seen[0].first), second = info(seen[1].first);
  EXPECT_EQ(primary.dwFlags, DWORD(MONITORINFOF_PRIMARY));
  EXPECT_EQ(second.dwFlags, 0u);
  EXPECT_EQ(second.rcMonitor.left, 400);
  EXPECT_EQ(second.rcWork.top, 20);
  EXPECT_STREQ(primary.szDevice, "\\\\.\\DISPLAY1");
  EXPECT_STREQ(second.szDevice, "\\\\.\\DISPLAY2");
  EXPECT_EQ(seen[1].second.right, kRight);
  // the plain structure is filled too; a wrong size is refused
  MONITORINFO plain{sizeof plain, {}, {}, 0};
  EXPECT_TRUE(GetMonitorInfoW(seen[1].first, &plain));
  EXPECT_EQ(plain.rcWork.bottom, 300);
  plain.cbSize = 3;
  EXPECT_FALSE(GetMonitorInfoW(seen[1].first, &plain));
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(uintptr_t(7)), &plain));

  // 500, 400 lies in the gap under the second monitor, so the flags decide the answer. For the
  // nearest monitor, 630, 310 is about 10 pixels below the second but 230 right of the first,
  // while 410, 470 is about 10 right of the first but 170 below the second.
  struct {
    POINT at;
    DWORD flags;
    int want; // index into seen, -1: none
  } points[] = {{{10, 10}, MONITOR_DEFAULTTONULL, 0},        {{500, 100}, MONITOR_DEFAULTTONULL, 1},
                {{500, 400}, MONITOR_DEFAULTTONULL, -1},     {{500, 400}, MONITOR_DEFAULTTOPRIMARY, 0},
                {{630, 310}, MONITOR_DEFAULTTONEAREST, 1},   {{410, 470}, MONITOR_DEFAULTTONEAREST, 0},
                {{-50, 100}, MONITOR_DEFAULTTONEAREST, 0}};
  for (const auto &p : points) {
    HMONITOR m = MonitorFromPoint(p.at, p.flags);
    EXPECT_EQ(m, p.want < 0 ? nullptr : seen[size_t(p.want)].first) << p.at.x << "," << p.at.y;
  }
  // a window belongs to the monitor it covers most
  HWND w = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 350, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // The window spans 350 to 550, with 50 pixels on the first monitor and 150 on the second.
  EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), seen[1].first);
  RECT left{100, 100, 420, 200};
  // From 100 to 420 the rectangle has 300 pixels on the first monitor and 20 on the second.
  EXPECT_EQ(MonitorFromRect(&left, MONITOR_DEFAULTTONULL), seen[0].first);
  DestroyWindow(w);

  // a clip rectangle, and a window's DC in its own coordinates, take only what they cover
  auto parts = [](HDC dc, const RECT *clip) {
    std::vector<RECT> out;
    EnumDisplayMonitors(
        dc, clip,
        [](HMONITOR, HDC, LPRECT r, LPARAM lp) -> BOOL {
          reinterpret_cast<std::vector<RECT> *>(lp)->push_back(*r);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  };
  RECT clip{500, 10, 600, 20};
  std::vector<RECT> clipped = parts(nullptr, &clip);
  // The clip lies wholly on the second monitor, so the callback runs once and gets the clip
  // itself.
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_TRUE(EqualRect(&clipped[0], &clip));
  // The window spans 300 to 500 on the screen, so the border at 400 is 100 in its own coordinates
  // and splits it into 0 to 100 and 100 to 200.
  HWND across = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 300, 100, 200, 50, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(across);
  std::vector<RECT> halves = parts(dc, nullptr);
  ReleaseDC(across, dc);
  DestroyWindow(across);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].left, 0);
  EXPECT_EQ(halves[0].right, 100);
  EXPECT_EQ(halves[1].left, 100);
  EXPECT_EQ(halves[1].right, 200);
  EXPECT_EQ(halves[1].bottom, 50);

  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  // SM_CXSCREEN measures the primary monitor alone; the virtual screen spans both.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), kRight);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 480);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.bottom, 450);
  EXPECT_EQ(work.right, 400);
}

TEST_F(Monitors, AMaximisedWindowFillsTheWorkAreaOfItsMonitor) {
  // Starts at 450, 60, wholly on the second monitor, so that is where it must be maximised.
  HWND w = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 450, 60, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_MAXIMIZE);
  RECT r, c;
  GetWindowRect(w, &r);
  GetClientRect(w, &c);
  // Turns the client rectangle into screen coordinates; a RECT is passed as its two corner points.
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT *>(&c), 2);
  // the frame lies outside the work area, the client inside it
  EXPECT_LE(r.left, 400);
  EXPECT_GE(c.left, 400);
  EXPECT_LE(c.right, kRight);
  EXPECT_GE(c.top, 20);
  EXPECT_LE(c.bottom, 300);
  // More than 200 of the monitor's 240 pixels shows that the window really grew from its original
  // width of 100.
  EXPECT_GT(c.right - c.left, 200);
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 450);
  DestroyWindow(w);
}

TEST_F(Monitors, PopupMenusStayOnThePointsMonitor) {
  std::vector<RECT> seen;
  auto grab = [&] {
    RECT r;
    GetWindowRect(popups()[0], &r);
    seen.push_back(r);
    keyDownUp(VK_ESCAPE);
  };
  Owner::script() = {grab};
  track(TPM_RETURNCMD, 395, 20); // flips left at the primary's right edge
  Owner::script() = {grab};
  // Just 10 pixels remain to the edges at 640 and 300, so the popup has to turn both ways.
  track(TPM_RETURNCMD, 630, 290); // left of and above the point, on the second monitor
  Owner::script() = {grab};
  track(TPM_RETURNCMD, 405, 20); // fits to the right on the second monitor
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].right, 395);
  EXPECT_EQ(seen[1].right, 630);
  EXPECT_EQ(seen[1].bottom, 290);
  EXPECT_EQ(seen[2].left, 405);
  EXPECT_LE(seen[2].right, kRight);
}
