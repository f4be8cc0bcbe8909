// Dialog manager: modal runs, ending and destroying inside loops, keyboard navigation,
// dialog units and the dialog's background.
#include "DlgBuilder.h"
#include "UiTest.h"

#include "win32_ctl.h"
#include "win32_dlg.h"
#include "win32_error.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace uitest;

namespace {

// Test controls: each class answers WM_GETDLGCODE as a kind of standard control does.
LRESULT controlProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  WCHAR cls[32];
  GetClassNameW(h, cls, 32);
  std::u16string name(cls);
  switch (m) {
  case WM_GETDLGCODE:
    if (name == u"TestEdit") return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (name == u"TestRadio") return DLGC_RADIOBUTTON | DLGC_BUTTON;
    if (name == u"TestLabel") return DLGC_STATIC;
    if (name == u"TestAll") return DLGC_WANTALLKEYS;
    if (name == u"TestButton")
      return (GetWindowLongW(h, GWL_STYLE) & BS_DEFPUSHBUTTON) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return 0;
  case BM_SETSTYLE:
    SetWindowLongW(h, GWL_STYLE, (GetWindowLongW(h, GWL_STYLE) & ~0xF) | LONG(wp & 0xF));
    return 0;
  case BM_CLICK:
    SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
    return 0;
  default:
    return DefWindowProcW(h, m, wp, lp);
  }
}

void registerControls() {
  static bool done = [] {
    for (const char16_t *n : {u"TestEdit", u"TestRadio", u"TestLabel", u"TestAll", u"TestButton"}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = controlProc;
      wc.lpszClassName = n;
      RegisterClassW(&wc);
    }
    return true;
  }();
  (void)done;
}

LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

HWND makeOwner() {
  static bool reg = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = TEXT("MarvaneOwner");
    return RegisterClass(&wc) != 0;
  }();
  (void)reg;
  return CreateWindowEx(0, TEXT("MarvaneOwner"), TEXT("Owner"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150,
                        nullptr, nullptr, nullptr, nullptr);
}

DlgBuilder simpleTemplate(DWORD extraStyle = 0) {
  return DlgBuilder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | extraStyle, 0, 10, 10, 120, 60, u"Question",
                    8, u"MS Shell Dlg");
}

class DialogManager : public UiTest {
protected:
  void SetUp() override { registerControls(); }
};

// A modal run: the owner is disabled while it runs and enabled again before the dialog
// goes and before DialogBox returns.
HWND g_dlg = nullptr;
INT_PTR endOnUser(HWND h, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    g_dlg = h;
    PostMessage(h, WM_USER, 0, 0);
    return TRUE;
  }
  if (m == WM_USER) {
    EndDialog(h, 42);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogManager, ModalRunEnablesTheOwnerBeforeItReturns) {
  HWND owner = makeOwner();
  DlgBuilder t = simpleTemplate();
  Recorder rec;
  rec.only({WM_ENABLE, WM_INITDIALOG, WM_DESTROY});
  rec.start();
  INT_PTR r = DialogBoxIndirectParam(nullptr, t.get(), owner, endOnUser, 0);
  rec.stop();
  EXPECT_EQ(r, 42);
  auto seq = rec.sequence({{owner, "owner"}, {g_dlg, "dlg"}});
  EXPECT_EQ(seq, (std::vector<std::string>{"owner:WM_ENABLE", "dlg:WM_INITDIALOG", "owner:WM_ENABLE", "dlg:WM_DESTROY"}));
  auto e = rec.entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].wp, WPARAM(FALSE));
  EXPECT_EQ(e[2].wp, WPARAM(TRUE));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(g_dlg));
  EXPECT_EQ(GetActiveWindow(), owner);
}

INT_PTR endInInit(HWND h, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    g_dlg = h;
    EndDialog(h, 7);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogManager, EndDialogDuringInitEndsWithoutShowing) {
  HWND owner = makeOwner();
  DlgBuilder t = simpleTemplate(WS_VISIBLE);
  Recorder rec;
  rec.only({WM_SHOWWINDOW});
  rec.start();
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, t.get(), owner, endInInit, 0), 7);
  rec.stop();
  for (auto &e : rec.entries()) EXPECT_FALSE(e.hwnd == g_dlg && e.wp == TRUE) << "the dialog was shown";
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// The owner's focused control is the one the user last chose, not the one the owner had
// when it was created or last left: a modal run hands the focus back to it.
INT_PTR quietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(DialogManager, AModalRunGivesTheFocusBackToTheOwnersControl) {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 80, u"Main", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP, 5, 5, 60, 12, 1, u"TestEdit", u"")
      .item(WS_VISIBLE | WS_TABSTOP, 5, 20, 60, 12, 2, u"TestEdit", u"");
  HWND main = CreateDialogIndirectParam(nullptr, t.get(), nullptr, quietProc, 0);
  ASSERT_TRUE(main);
  ASSERT_EQ(GetActiveWindow(), main);
  DlgBuilder inner = simpleTemplate(WS_VISIBLE);
  for (int id : {2, 1}) {
    HWND chosen = GetDlgItem(main, id);
    SetFocus(chosen);
    ASSERT_EQ(GetFocus(), chosen);
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, inner.get(), main, endOnUser, 0), 42);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), chosen) << "after a modal run from control " << id;
  }
  DestroyWindow(main);
}

// A dialog of an always-on-top window (a notification stacked with others at the screen's
// bottom right) is always-on-top too: it opens above every such window, not under them, and
// on the screen near its owner rather than off the edge where the owner's corner would put it.
TEST_F(DialogManager, ADialogOfATopmostWindowOpensAboveTheOthersAndOnTheScreen) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  HWND plain = makeOwner();
  std::vector<HWND> pagers;
  for (int i = 0; i < 2; ++i)
    pagers.push_back(CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TEXT("MarvaneOwner"), TEXT("Pager"),
                                    WS_POPUP | WS_CAPTION | WS_VISIBLE, work.right - 200, work.bottom - 90 * (i + 1),
                                    200, 90, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(pagers[0] && pagers[1]);
  DlgBuilder t = simpleTemplate(WS_VISIBLE);
  HWND dialog = CreateDialogIndirectParam(nullptr, t.get(), pagers[0], quietProc, 0);
  ASSERT_TRUE(dialog);
  EXPECT_NE(0, GetWindowLong(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // the top-level windows from the top: the dialog first, then the pagers, then the rest
  std::vector<HWND> order;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
    if (w == dialog || w == pagers[0] || w == pagers[1] || w == plain) order.push_back(w);
  EXPECT_EQ(order, (std::vector<HWND>{dialog, pagers[1], pagers[0], plain}));
  RECT r{};
  GetWindowRect(dialog, &r);
  EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
      << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  RECT owner{};
  GetWindowRect(pagers[0], &owner);
  EXPECT_GE(r.right, owner.left) << "not near its owner";
  // a window owned by an ordinary one stays ordinary
  HWND ordinary = CreateDialogIndirectParam(nullptr, t.get(), plain, quietProc, 0);
  EXPECT_EQ(0, GetWindowLong(ordinary, GWL_EXSTYLE) & WS_EX_TOPMOST);
  for (HWND w : {ordinary, dialog, plain, pagers[1], pagers[0]}) DestroyWindow(w);
}

// Destroying the owner from inside a nested modal loop ends both loops.
HWND g_owner = nullptr, g_outer = nullptr, g_inner = nullptr;
INT_PTR g_innerResult = 0;
int g_afterDestroy = 0;
INT_PTR innerProc(HWND h, UINT m, WPARAM, LPARAM) {
  if (m == WM_NCDESTROY) g_inner = nullptr;
  else if (g_inner == nullptr && m != WM_INITDIALOG && m != WM_SETFONT) ++g_afterDestroy;
  if (m == WM_INITDIALOG) {
    g_inner = h;
    PostMessage(h, WM_USER + 1, 0, 0);
    return TRUE;
  }
  if (m == WM_USER + 1) {
    DestroyWindow(g_owner);
    return TRUE;
  }
  return FALSE;
}
INT_PTR outerProc(HWND h, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    g_outer = h;
    PostMessage(h, WM_USER, 0, 0);
    return TRUE;
  }
  if (m == WM_USER) {
    DlgBuilder t = simpleTemplate();
    g_innerResult = DialogBoxIndirectParam(nullptr, t.get(), h, innerProc, 0);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogManager, DestroyingTheOwnerEndsNestedModalLoops) {
  g_owner = makeOwner();
  g_afterDestroy = 0;
  DlgBuilder t = simpleTemplate();
  INT_PTR outer = DialogBoxIndirectParam(nullptr, t.get(), g_owner, outerProc, 0);
  EXPECT_EQ(outer, -1);
  EXPECT_EQ(g_innerResult, -1);
  EXPECT_FALSE(IsWindow(g_owner));
  EXPECT_FALSE(IsWindow(g_outer));
  EXPECT_EQ(g_afterDestroy, 0);
}

// Navigation: a dialog of an edit, a labelled radio group, a control that wants every
// key, and OK / Cancel.
std::vector<int> g_commands;
INT_PTR navProc(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND) {
    g_commands.push_back(LOWORD(wp));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

void pumpDialog(HWND dlg) {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessage(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
}

void press(HWND dlg, BYTE vk, BYTE modifier = 0) {
  if (modifier) keybd_event(modifier, 0, 0, 0);
  keybd_event(vk, 0, 0, 0);
  keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
  if (modifier) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
  pumpDialog(dlg);
}

enum { kEdit = 100, kLabel = 101, kRadio1 = 102, kRadio2 = 103, kRadio3 = 104, kAll = 105 };

HWND navDialog() {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 120, u"Options", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP | WS_GROUP, 5, 5, 60, 12, kEdit, u"TestEdit", u"")
      .item(WS_VISIBLE, 5, 20, 60, 10, kLabel, u"TestLabel", u"&Speed")
      .item(WS_VISIBLE | WS_TABSTOP | WS_GROUP, 5, 30, 60, 10, kRadio1, u"TestRadio", u"Slow")
      .item(WS_VISIBLE, 5, 40, 60, 10, kRadio2, u"TestRadio", u"Medium")
      .item(WS_VISIBLE, 5, 50, 60, 10, kRadio3, u"TestRadio", u"Fast")
      .item(WS_VISIBLE | WS_TABSTOP | WS_GROUP, 5, 60, 60, 12, kAll, u"TestAll", u"")
      .item(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 5, 80, 40, 14, IDOK, u"TestButton", u"OK")
      .item(WS_VISIBLE | WS_TABSTOP, 50, 80, 40, 14, IDCANCEL, u"TestButton", u"&Cancel");
  return CreateDialogIndirectParam(nullptr, t.get(), nullptr, navProc, 0);
}

TEST_F(DialogManager, TabShiftTabAndArrowsInGroups) {
  HWND dlg = navDialog();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kEdit) << "the first tab stop starts with the focus";
  struct Step {
    BYTE vk, modifier;
    int focus;
  } steps[] = {
      {VK_TAB, 0, kRadio1},        {VK_DOWN, 0, kRadio2},     {VK_DOWN, 0, kRadio3},
      {VK_DOWN, 0, kRadio1},       {VK_UP, 0, kRadio3},       {VK_TAB, VK_SHIFT, kRadio1},
      {VK_TAB, VK_SHIFT, kEdit},   {VK_TAB, VK_SHIFT, IDCANCEL}, {VK_TAB, 0, kEdit},
      {VK_TAB, 0, kRadio1},        {VK_UP, 0, kRadio3},       {VK_TAB, 0, kAll},
  };
  for (const Step &s : steps) {
    press(dlg, s.vk, s.modifier);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "after key " << int(s.vk);
  }
}

TEST_F(DialogManager, EnterEscapeAndWantAllKeys) {
  HWND dlg = navDialog();
  g_commands.clear();
  press(dlg, VK_RETURN);
  press(dlg, VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<int>{IDOK, IDCANCEL}));
  // a focused push button is the one Enter presses, and it looks like the default
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  EXPECT_TRUE(GetWindowLong(GetDlgItem(dlg, IDCANCEL), GWL_STYLE) & BS_DEFPUSHBUTTON);
  EXPECT_FALSE(GetWindowLong(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
  g_commands.clear();
  press(dlg, VK_RETURN);
  EXPECT_EQ(g_commands, (std::vector<int>{IDCANCEL}));
  // a control that wants every key keeps Tab, Enter and Escape
  SetFocus(GetDlgItem(dlg, kAll));
  g_commands.clear();
  Recorder rec;
  rec.watch(GetDlgItem(dlg, kAll));
  rec.only({WM_KEYDOWN});
  rec.start();
  press(dlg, VK_RETURN);
  press(dlg, VK_TAB);
  press(dlg, VK_ESCAPE);
  rec.stop();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(rec.entries().size(), 3u);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAll);
}

TEST_F(DialogManager, MnemonicsPressButtonsAndLabelsMoveOn) {
  HWND dlg = navDialog();
  SetFocus(GetDlgItem(dlg, kAll));
  g_commands.clear();
  press(dlg, 'C', VK_MENU);
  EXPECT_EQ(g_commands, (std::vector<int>{IDCANCEL}));
  press(dlg, 'S', VK_MENU);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kRadio1) << "a label's mnemonic goes to the control after it";
}

// Letters that several controls share: each press moves on to the next of them, and a
// button is only pressed when its letter is its own.
std::vector<int> g_clicks;
INT_PTR clickProc(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) g_clicks.push_back(LOWORD(wp));
  return m == WM_INITDIALOG;
}

TEST_F(DialogManager, RepeatedMnemonicsCycle) {
  enum { kName = 110, kConfirmLabel = 111, kConfirm = 112, kCreate = 113, kApply = 114 };
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 100, u"Share", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12, kName, u"Edit", u"")
      .item(WS_VISIBLE, 5, 20, 40, 10, kConfirmLabel, u"Static", u"&Confirm:")
      .item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 50, 20, 60, 12, kConfirm, u"Edit", u"")
      .item(WS_VISIBLE | WS_TABSTOP, 5, 40, 40, 14, kCreate, u"Button", u"&Create")
      .item(WS_VISIBLE | WS_TABSTOP, 50, 40, 40, 14, kApply, u"Button", u"&Apply");
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, clickProc, 0);
  ASSERT_TRUE(dlg);
  SetFocus(GetDlgItem(dlg, kName));
  struct Step {
    BYTE key, modifier;
    int focus;
    std::vector<int> commands;
    bool disableCreate;
  } steps[] = {
      {'C', VK_MENU, kConfirm, {}, false},     // the label: the control after it
      {'C', VK_MENU, kCreate, {}, false},      // again: the next control with the letter, not pressed
      {'C', VK_MENU, kConfirm, {}, false},     // and round again
      {'A', VK_MENU, kApply, {kApply}, false}, // a letter of its own presses the button
      {'C', 0, kConfirm, {}, false},           // without Alt where the focus takes no characters
      {'C', VK_MENU, kConfirm, {}, true},      // a disabled control is passed over
  };
  for (const Step &s : steps) {
    EnableWindow(GetDlgItem(dlg, kCreate), !s.disableCreate);
    g_clicks.clear();
    press(dlg, s.key, s.modifier);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "key " << char(s.key) << (s.modifier ? " with Alt" : "");
    EXPECT_EQ(g_clicks, s.commands) << "key " << char(s.key);
  }
}

// F1: the focused control's default handling turns it into WM_HELP and hands it up, so the
// dialog hears which control it was, through a child page too; what the dialog's procedure
// leaves goes on to its owner.
std::vector<HELPINFO> g_help;
bool g_keepHelp = true;
INT_PTR helpProc(HWND, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_HELP) {
    g_help.push_back(*reinterpret_cast<const HELPINFO *>(lp));
    return g_keepHelp;
  }
  return m == WM_INITDIALOG;
}
INT_PTR pageProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

TEST_F(DialogManager, F1GivesHelpWithTheFocusedControl) {
  enum { kName = 1001, kShared = 1002, kPageEdit = 1003 };
  HWND owner = makeOwner();
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 120, u"Shared folder", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12, kName, u"Edit", u"")
      .item(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 20, 60, 12, kShared, u"Button", u"&Shared");
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), owner, helpProc, 0);
  ASSERT_TRUE(dlg);
  DlgBuilder p(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 40, 160, 60, u"", 8, u"MS Shell Dlg");
  p.item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12, kPageEdit, u"Edit", u"");
  HWND page = CreateDialogIndirectParam(nullptr, p.get(), dlg, pageProc, 0);
  ASSERT_TRUE(page);
  SetCursorPos(37, 41);
  struct Case {
    HWND focus;
    int id;
  } cases[] = {
      {GetDlgItem(dlg, kName), kName},
      {GetDlgItem(dlg, kShared), kShared},
      {GetDlgItem(page, kPageEdit), kPageEdit}, // the page's procedure leaves it to the dialog
  };
  for (const Case &c : cases) {
    SetFocus(c.focus);
    ASSERT_EQ(GetFocus(), c.focus);
    g_help.clear();
    press(dlg, VK_F1);
    ASSERT_EQ(g_help.size(), 1u) << "control " << c.id;
    const HELPINFO &h = g_help[0];
    EXPECT_EQ(h.cbSize, UINT(sizeof(HELPINFO)));
    EXPECT_EQ(h.iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(h.iCtrlId, c.id);
    EXPECT_EQ(h.hItemHandle, static_cast<HANDLE>(c.focus));
    EXPECT_EQ(h.dwContextId, DWORD_PTR(0));
    EXPECT_EQ(h.MousePos.x, 37);
    EXPECT_EQ(h.MousePos.y, 41);
  }
  EXPECT_EQ(GetWindowTextLength(GetDlgItem(dlg, kName)), 0) << "F1 types nothing";
  Recorder rec;
  rec.watch(owner);
  rec.only({WM_HELP});
  rec.start();
  SetFocus(GetDlgItem(dlg, kName));
  press(dlg, VK_F1); // kept by the dialog
  g_keepHelp = false;
  press(dlg, VK_F1); // left by it
  g_keepHelp = true;
  rec.stop();
  EXPECT_EQ(rec.entries().size(), 1u);
}

TEST_F(DialogManager, DialogUnitsRoundTrip) {
  // as a generic message dialog sizes itself: pixels to dialog units with the system's base
  // units, a 10-point template font of the stock system font's face
  LONG units = GetDialogBaseUnits();
  int bx = LOWORD(units), by = HIWORD(units);
  const int clientW = 296, clientH = 104;
  short cx = short(clientW * 4 / bx), cy = short(clientH * 8 / by);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  DlgBuilder t(0x14C00A45u & ~WS_VISIBLE, 0, 0, 0, cx, cy, u"Message", 10, std::u16string(lf.lfFaceName));
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, navProc, 0);
  ASSERT_TRUE(dlg);
  RECT r;
  GetClientRect(dlg, &r);
  EXPECT_EQ(r.right, MulDiv(cx, bx, 4));
  EXPECT_EQ(r.bottom, MulDiv(cy, by, 8));
  EXPECT_LE(clientW - r.right, bx / 4 + 1);
  EXPECT_LE(clientH - r.bottom, by / 8 + 1);
  // an 8-point dialog font has the classic 6 x 13 base units
  HWND small = navDialog();
  RECT du{0, 0, 4, 8};
  MapDialogRect(small, &du);
  EXPECT_EQ(du.right, 6);
  EXPECT_EQ(du.bottom, 13);
  EXPECT_EQ(GetClassLongPtr(small, GCL_CBWNDEXTRA), ULONG_PTR(DLGWINDOWEXTRA));
  SetWindowLongPtr(small, DWLP_USER, 0x5150);
  EXPECT_EQ(GetWindowLongPtr(small, DWLP_USER), 0x5150);
}

// The dialog deletes the font it made from its template, also after a WM_SETFONT replaced it,
// and never a font it was given: that one belongs to its sender, who may share it with other
// windows (a scheme's font set on every dialog).
TEST_F(DialogManager, ItDeletesOnlyTheFontItMadeFromItsTemplate) {
  HFONT shared = CreateFont(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
  ASSERT_TRUE(shared);
  for (bool given : {false, true}) {
    HWND dlg = navDialog();
    ASSERT_TRUE(dlg);
    auto made = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
    ASSERT_TRUE(made);
    if (given) {
      SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(shared), FALSE);
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0)), shared);
    }
    DestroyWindow(dlg);
    LOGFONT out{};
    EXPECT_EQ(GetObject(made, sizeof out, &out), 0) << given;
    EXPECT_EQ(GetObject(shared, sizeof out, &out), int(sizeof out)) << given;
  }
  DeleteObject(shared);
}

HBRUSH g_red = nullptr;
INT_PTR colourProc(HWND, UINT m, WPARAM, LPARAM) {
  if (m == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(g_red);
  return m == WM_INITDIALOG;
}

TEST_F(DialogManager, TheBackgroundComesFromCtlColorDlg) {
  if (!g_red) g_red = CreateSolidBrush(RGB(255, 0, 0));
  DlgBuilder t = simpleTemplate(WS_VISIBLE);
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, colourProc, 0);
  ASSERT_TRUE(dlg);
  uihost::pump();
  POINT p{5, 5};
  ClientToScreen(dlg, &p);
  uihost::Image shot = uihost::captureScreen();
  EXPECT_EQ(shot.at(p.x, p.y), 0xFF0000u);
}

TEST_F(DialogManager, DamagedTemplatesAndMissingClassesFail) {
  DlgBuilder t = simpleTemplate();
  t.item(WS_VISIBLE, 0, 0, 10, 10, 1, u"NoSuchControlClass", u"");
  SetLastError(0);
  EXPECT_EQ(CreateDialogIndirectParam(nullptr, t.get(), nullptr, navProc, 0), nullptr);
  std::vector<HWND> tops;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops));
  EXPECT_TRUE(tops.empty()) << "a dialog whose control cannot be made is not left behind";
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(4711), nullptr, navProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

} // namespace
