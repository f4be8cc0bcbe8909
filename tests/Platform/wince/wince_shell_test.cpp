// The handheld shell's windows and input panel: the work area they leave, the panel's state
// and its messages, the dialog set-up ordinals with a dialog base that keeps its own size,
// typing on the panel, the tray icon in the task bar, and the caption's ok box.
#include "ShellTest.h"

#include "shellapi.h"
#include "win32_dlg.h"

#include <vector>

using namespace uitest;

namespace {

// Part of the frame that reads the work area from the shell's windows, as the client does.
RECT frameWorkArea() {
  RECT bar = rectOf(FindWindowW(WINCE_TASKBAR_CLASS, nullptr));
  RECT sip = rectOf(FindWindowW(WINCE_SIPBUTTON_CLASS, nullptr));
  SIPINFO si{};
  // SipGetInfo accepts this size alone and writes nothing for another, which would leave the flags
  // zero and make the panel look down.
  si.cbSize = 48;
  SipGetInfo(&si);
  // With the panel down the bottom is one pixel above the panel button, 294 - 1 = 293, while the
  // shell's own visible desktop ends at 294. With the panel up the shell's value is taken as it
  // is, 214.
  int bottom = (si.fdwFlags & SIPF_ON) ? si.rcVisibleDesktop.bottom : sip.top - 1;
  return RECT{0, bar.bottom, GetSystemMetrics(SM_CXSCREEN), bottom};
}

// A top-level window that counts the setting changes it hears and, like the handheld's
// message box, re-centres itself in the visible area on each.
struct Listener {
  // The count lives in a function static because the window procedure has no object to keep it in;
  // make() sets it back to zero for each test.
  static int &changes() {
    static int n = 0;
    return n;
  }
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Only changes of the input panel are counted. Other setting changes go on to the default
    // procedure, so they cannot upset the expected totals.
    if (m == WM_SETTINGCHANGE && wp == SPI_SETSIPINFO) {
      ++changes();
      SIPINFO si{};
      si.cbSize = 48;
      SipGetInfo(&si);
      // With the panel down the area is the whole screen, not the work area. A window 60 high then
      // gets top (320 - 60) / 2 = 130; with the panel up it gets 26 + (188 - 60) / 2 = 90.
      RECT area = (si.fdwFlags & SIPF_ON) ? si.rcVisibleDesktop
                                          : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      RECT r = rectOf(h);
      int w = r.right - r.left, hgt = r.bottom - r.top;
      MoveWindow(h, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - hgt) / 2, w, hgt,
                 TRUE);
      return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
  }
  static HWND make(int cx, int cy) {
    // The static's initialiser registers the class on the first call only, since registering the
    // same name again would fail.
    static bool reg = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = u"TestListener";
      return RegisterClassW(&wc) != 0;
    }();
    (void)reg;
    changes() = 0;
    return CreateWindowExW(0, u"TestListener", u"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, cx, cy, nullptr, nullptr,
                           nullptr, nullptr);
  }
};

class Shell : public ShellTest {};

TEST_F(Shell, WorkAreaAndVisibleDesktopWithThePanelDownAndUp) {
  HWND listener = Listener::make(100, 60);
  struct Case {
    const char *what;
    SIPSTATE preference;
    bool up;
    int changes;
    const char *visible;
    const char *frameArea;
  };
  // The rows run in order on one window, so each starts from the state the row before left. The
  // changes column is a running total: it rises only when the panel really goes up or down, so
  // raising it twice leaves it at 1.
  const Case cases[] = {
      {"at start", SIP_UNCHANGED, false, 0, "0,26,240,294", "0,26,240,293"},
      {"raised", SIP_UP, true, 1, "0,26,240,214", "0,26,240,214"},
      {"raised again: no change", SIP_UP, true, 1, "0,26,240,214", "0,26,240,214"},
      {"unchanged", SIP_UNCHANGED, true, 1, "0,26,240,214", "0,26,240,214"},
      {"forced down", SIP_FORCEDOWN, false, 2, "0,26,240,294", "0,26,240,293"},
      {"unchanged keeps it down", SIP_UNCHANGED, false, 2, "0,26,240,294", "0,26,240,293"},
      {"lowered", SIP_DOWN, false, 2, "0,26,240,294", "0,26,240,293"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(sipPreference(listener, c.preference)) << c.what;
    uihost::pump();
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(str(work), "0,26,240,294") << c.what; // the panel floats over the work area
    SIPINFO si = sipInfo();
    EXPECT_EQ(bool(si.fdwFlags & SIPF_ON), c.up) << c.what;
    EXPECT_EQ(str(si.rcVisibleDesktop), c.visible) << c.what;
    EXPECT_EQ(str(si.rcSipRect), "0,214,240,294") << c.what;
    EXPECT_EQ(str(frameWorkArea()), c.frameArea) << c.what;
    EXPECT_EQ(Listener::changes(), c.changes) << c.what;
    EXPECT_EQ(bool(IsWindowVisible(wince::inputPanel())), c.up) << c.what;
  }
  EXPECT_EQ(str(rectOf(wince::taskBar())), "0,0,240,26");
  EXPECT_EQ(str(rectOf(wince::sipButton())), "214,294,240,320");
  EXPECT_TRUE(GetWindowLongW(wince::taskBar(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(Shell, SipGetInfoWithAnotherSizeFailsAndWritesNothing) {
  // The sizes next to 48 on both sides show that the match must be exact, and that a larger
  // structure is refused as well.
  for (DWORD size : {0u, 47u, 49u, 56u}) {
    SIPINFO si;
    memset(&si, 0xAB, sizeof(si));
    si.cbSize = size;
    EXPECT_FALSE(SipGetInfo(&si)) << size;
    // A second structure gets the same fill and the same size field, so comparing the raw bytes
    // catches a write to any part of the first, padding included.
    SIPINFO untouched;
    memset(&untouched, 0xAB, sizeof(untouched));
    untouched.cbSize = size;
    EXPECT_EQ(memcmp(&si, &untouched, sizeof(si)), 0) << size;
  }
  EXPECT_FALSE(SipGetInfo(nullptr));
}

TEST_F(Shell, AWindowThatRecentresOnTheChangeSeesTheNewArea) {
  HWND box = Listener::make(120, 60);
  // No messages are pumped between this call and the check, so the listener must have heard the
  // change and moved by the time SipShowIM returns.
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  EXPECT_EQ(str(rectOf(box)), "60,90,180,150"); // centred in 26..214
  ASSERT_TRUE(SipShowIM(SIPF_OFF));
  EXPECT_EQ(str(rectOf(box)), "60,130,180,190"); // centred on the screen
  EXPECT_EQ(Listener::changes(), 2);
}

TEST_F(Shell, TheInputPanelButtonTogglesThePanel) {
  POINT c = ctltest::centre(wince::sipButton());
  Input::click(c.x, c.y);
  EXPECT_TRUE(sipInfo().fdwFlags & SIPF_ON);
  // The same point works twice because the raised panel ends at 294, where the button's row
  // begins, and so does not cover the button.
  Input::click(c.x, c.y);
  EXPECT_FALSE(sipInfo().fdwFlags & SIPF_ON);
}

TEST_F(Shell, OrdinalsThroughLoadLibraryAndGetProcAddress) {
  HMODULE m = LoadLibraryW(u"aygshell.dll");
  ASSERT_TRUE(m);
  // One module answers to the name in either case, with or without the extension and through both
  // the wide and the narrow call.
  EXPECT_EQ(GetModuleHandleW(u"AYGSHELL.DLL"), m);
  EXPECT_EQ(LoadLibraryA("aygshell"), m);
  struct Case {
    int ordinal;
    bool present;
  };
  // The three ordinals that exist are tried along with some of their neighbours and both ends of
  // the 16-bit range, so a lookup that takes the nearest entry would be caught.
  for (const Case &c : {Case{21, true}, Case{56, true}, Case{69, true}, Case{0, false}, Case{1, false},
                        Case{20, false}, Case{57, false}, Case{70, false}, Case{0xFFFF, false}}) {
    // Cleared first, so that an error left by an earlier round cannot satisfy the check below.
    SetLastError(0);
    FARPROC p = GetProcAddress(m, reinterpret_cast<LPCSTR>(MAKEINTRESOURCEW(c.ordinal)));
    EXPECT_EQ(p != nullptr, c.present) << c.ordinal;
    if (!c.present) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << c.ordinal;
    }
  }
  EXPECT_EQ(GetProcAddress(m, "SHSipPreference"), nullptr); // imported by ordinal only
  // 69 accepts a window and the value 2 and changes nothing
  HWND h = ctltest::makeHost(100, 100);
  RECT before = rectOf(h);
  auto setup = reinterpret_cast<SHWINDOWSETUPPROC>(reinterpret_cast<void (*)()>(ordinal(AYGSHELL_WINDOW_SETUP)));
  EXPECT_TRUE(setup(h, 2));
  EXPECT_EQ(str(rectOf(h)), str(before));
  EXPECT_FALSE(sipInfo().fdwFlags & SIPF_ON);
  // 21 with a value out of range refuses
  EXPECT_FALSE(sipPreference(h, SIPSTATE(7)));
  EXPECT_TRUE(FreeLibrary(m));
  // Loading again after the release must give the same handle, so a handle kept by a caller still
  // compares equal.
  EXPECT_EQ(LoadLibraryW(u"aygshell.dll"), m);
}

// The handheld's dialog base: full-screen set-up, then back to its own client size centred
// in the visible area on every WM_SIZE; the panel put back at close as it was at open.
struct DialogBase {
  static constexpr int kWidth = 200, kHeight = 100;
  // The dialog procedure is a plain function, so the dialog's state is kept in statics. They serve
  // one dialog at a time, and a second open() would overwrite them.
  static bool &raise() {
    static bool b = false;
    return b;
  }
  static bool &wasUp() {
    static bool b = false;
    return b;
  }
  static bool &inSize() {
    static bool b = false;
    return b;
  }
  // Gives the window's rectangle for the panel's state at the time of the call. Left is (240 -
  // 200) / 2 = 20; top is (320 - 100) / 2 = 110 with the panel down and 26 + (188 - 100) / 2 = 70
  // with it up.
  static RECT placement() {
    SIPINFO si{};
    si.cbSize = 48;
    SipGetInfo(&si);
    RECT area = (si.fdwFlags & SIPF_ON) ? si.rcVisibleDesktop
                                        : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int left = area.left + (area.right - area.left - kWidth) / 2, top = area.top + (area.bottom - area.top - kHeight) / 2;
    return RECT{left, top, left + kWidth, top + kHeight};
  }
  static INT_PTR proc(HWND h, UINT m, WPARAM, LPARAM) {
    switch (m) {
    case WM_INITDIALOG: {
      SetForegroundWindow(h);
      // This must come before the preference below. The sizing brings a WM_SIZE, which places the
      // dialog by the panel's state at that moment; raising the panel afterwards brings no further
      // WM_SIZE, so the top stays at 110.
      ShellTest::initDialogFor(h, SHIDIF_SIZEDLGFULLSCREEN);
      ShellTest::preference(h, raise() ? SIP_UP : SIP_UNCHANGED);
      return TRUE;
    }
    case WM_SIZE:
      // MoveWindow below sends another WM_SIZE before it returns. The flag makes that inner call
      // leave at once instead of placing the window again.
      if (inSize()) return FALSE;
      {
        RECT r = placement();
        inSize() = true;
        MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        inSize() = false;
      }
      return TRUE;
    case WM_DESTROY:
      // A panel that was down at open is forced down whether or not the dialog raised it; one that
      // was up is left alone.
      if (!wasUp()) ShellTest::preference(h, SIP_FORCEDOWN);
      return FALSE;
    default: return FALSE;
    }
  }
  static HWND open(bool raisePanel) {
    // Both flags must be set before the dialog is created, because WM_INITDIALOG runs inside the
    // create call and already reads raise().
    raise() = raisePanel;
    SIPINFO si{};
    si.cbSize = 48;
    SipGetInfo(&si);
    wasUp() = si.fdwFlags & SIPF_ON;
    // A dialog template built by hand: the style fills words 0 and 1, low half first, and the
    // width and height are words 7 and 8. The zeros left in between and after mean no controls, no
    // menu, the standard class and an empty title.
    std::vector<WORD> t(16, 0);
    DWORD style = 0x96000204u | 0x10000800u;
    t[0] = LOWORD(style);
    t[1] = HIWORD(style);
    LONG units = GetDialogBaseUnits();
    // Pixels become dialog units, a quarter of the base width and an eighth of the base height.
    // With base units of 8 by 16, 200 pixels give 100 and 100 pixels give 50. Rounding here does
    // no harm, as WM_SIZE later sets the size in pixels.
    t[7] = WORD(kWidth * 4 / LOWORD(units));
    t[8] = WORD(kHeight * 8 / HIWORD(units));
    return CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr, proc, 0);
  }
};

} // namespace

BOOL ShellTest::initDialogFor(HWND h, DWORD flags) { return initDialog(h, flags); }
BOOL ShellTest::preference(HWND h, SIPSTATE s) { return sipPreference(h, s); }

namespace {

TEST_F(Shell, DialogBaseSizesFullScreenThenKeepsItsOwnSizeCentredInTheVisibleArea) {
  struct Case {
    const char *what;
    bool upAtOpen;
    bool raise;
    const char *place;
    bool upAfterClose;
  };
  const Case cases[] = {
      {"down, stays down", false, false, "20,110,220,210", false},
      // raised after the full-screen sizing, so it stays where that put it
      {"down, raised by the dialog: forced down at close", false, true, "20,110,220,210", false},
      {"up at open: still up after close", true, false, "20,70,220,170", true},
  };
  for (const Case &c : cases) {
    // Each row sets the panel itself, as the row before may have left it either way.
    SipShowIM(c.upAtOpen ? SIPF_ON : SIPF_OFF);
    Recorder rec;
    rec.only({WM_SIZE});
    // Recording starts before the dialog exists, since the sizes of interest arrive while it is
    // being created.
    rec.start();
    HWND dlg = DialogBase::open(c.raise);
    ASSERT_TRUE(dlg) << c.what;
    uihost::pump();
    rec.stop();
    std::vector<Recorder::Entry> sizes;
    for (const Recorder::Entry &e : rec.entries())
      if (e.hwnd == dlg) sizes.push_back(e);
    ASSERT_GE(sizes.size(), 2u) << c.what;
    // Creation may bring sizes of its own first, so only the last two are checked: the shell's,
    // then the one the dialog gives itself in answer.
    EXPECT_EQ(sizes[sizes.size() - 2].lp, MAKELPARAM(240, 320)) << c.what; // the shell's full screen
    EXPECT_EQ(sizes.back().lp, MAKELPARAM(DialogBase::kWidth, DialogBase::kHeight)) << c.what;
    EXPECT_EQ(str(rectOf(dlg)), c.place) << c.what;
    // The panel is put back in WM_DESTROY, so its state can be checked only after this.
    DestroyWindow(dlg);
    uihost::pump();
    EXPECT_EQ(bool(sipInfo().fdwFlags & SIPF_ON), c.upAfterClose) << c.what;
  }
}

TEST_F(Shell, DialogSetUpToTheScreenLessTaskBarAndPanel) {
  HWND h = ctltest::makeHost(50, 50);
  ASSERT_TRUE(initDialog(h, SHIDIF_SIZEDLG));
  EXPECT_EQ(str(rectOf(h)), "0,26,240,294");
  SipShowIM(SIPF_ON);
  ASSERT_TRUE(initDialog(h, SHIDIF_SIZEDLG));
  EXPECT_EQ(str(rectOf(h)), "0,26,240,214");
  // Full screen ignores both the task bar and the panel, which is still up here.
  ASSERT_TRUE(initDialog(h, SHIDIF_SIZEDLGFULLSCREEN));
  EXPECT_EQ(str(rectOf(h)), "0,0,240,320");
  EXPECT_FALSE(initDialog(nullptr, SHIDIF_SIZEDLG));
}

TEST_F(Shell, PanelKeysTypeIntoTheFocusedEdit) {
  HWND host = ctltest::makeHost(200, 100);
  HWND edit = ctltest::makeControl(host, TEXT("EDIT"), TEXT(""), WS_BORDER, 10, 10, 10, 150, 20);
  SetFocus(edit);
  SipShowIM(SIPF_ON);
  Recorder rec;
  rec.watch(edit);
  rec.only({WM_CHAR});
  rec.start();
  const RECT p = rectOf(wince::inputPanel());
  // The panel's 80 pixels hold four rows of 20, counted from 0; the added 10 hits the middle of a
  // row.
  auto tap = [&](int x, int row) { Input::click(p.left + x, p.top + row * 20 + 10); };
  tap(15, 3);  // Shift
  tap(12, 2);  // a, shifted
  // Shift holds for one key only: the tap before gave a capital, this one gives a small b.
  tap(106, 3); // b
  tap(12, 0);  // 1
  tap(228, 2); // Backspace
  // the symbols page stays until the page key turns back to the letters
  tap(162, 3); // Sym
  tap(36, 0);  // @
  // The same spot that typed the letter a on the letters page gives a full stop on the symbols
  // page.
  tap(12, 2);  // .
  tap(36, 1);  // _
  tap(228, 2); // Backspace
  tap(60, 1);  // /
  tap(162, 3); // abc
  tap(12, 2);  // a
  rec.stop();
  std::vector<WPARAM> chars;
  for (const Recorder::Entry &e : rec.entries()) chars.push_back(e.wp);
  // Backspace arrives as character 8. The first removes the 1 and the second the underscore, which
  // leaves Ab@./a in the edit.
  EXPECT_EQ(chars, (std::vector<WPARAM>{u'A', u'b', u'1', 8, u'@', u'.', u'_', 8, u'/', u'a'}));
  EXPECT_EQ(ctltest::textOf(edit), u"Ab@./a");
  EXPECT_EQ(GetFocus(), edit); // the panel never takes the focus
  EXPECT_NE(GetActiveWindow(), wince::inputPanel());
}

TEST_F(Shell, TrayIconShowsInTheTaskBarAndATapReachesItsWindow) {
  HWND frame = ctltest::makeHost(240, 200);
  // The number of a registered message is given out at run time, so the icon and the recorder
  // below must both use this variable.
  const UINT taskbarNotify = RegisterWindowMessageW(u"WM_TASKBARNOTIFY");
  // a red 16 x 16 icon
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, colour);
  RECT all{0, 0, 16, 16};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  DeleteObject(red);
  // The bitmap has to leave the memory DC before the DC is deleted and before the icon is made
  // from it.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_TRUE(icon);

  NOTIFYICONDATAW nid{};
  nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
  nid.hWnd = frame;
  nid.uID = 1028;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = taskbarNotify;
  nid.hIcon = icon;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  uihost::pump();
  uihost::Image bar = uihost::captureWindow(wince::taskBar());
  // The icon is 16 wide and ends 4 short of the right edge, so it spans 220 to 236 and its middle
  // is 228. The next line looks one place further left, at 208, where no icon may show.
  EXPECT_EQ(bar.at(240 - 4 - 8, 13), 0xFF0000u); // the icon at the right end
  EXPECT_NE(bar.at(240 - 4 - 16 - 4 - 8, 13), 0xFF0000u);

  Recorder rec;
  rec.watch(frame);
  rec.only({taskbarNotify});
  rec.start();
  // The task bar starts at 0,0, so the point read in its picture is also the point on the screen.
  Input::click(240 - 4 - 8, 13);
  rec.stop();
  auto got = rec.entries();
  ASSERT_FALSE(got.empty());
  // The window gets the icon's own number in wParam and the mouse message in lParam.
  EXPECT_EQ(got[0].wp, WPARAM(1028));
  EXPECT_EQ(got[0].lp, LPARAM(WM_LBUTTONDOWN));
  EXPECT_NE(GetActiveWindow(), wince::taskBar());

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  uihost::pump();
  EXPECT_NE(uihost::captureWindow(wince::taskBar()).at(240 - 4 - 8, 13), 0xFF0000u);
  DestroyIcon(icon);
  // CreateIconIndirect copies both bitmaps, so they still belong to the test and are freed apart
  // from the icon.
  DeleteObject(colour);
  DeleteObject(mask);
}

TEST_F(Shell, CaptionOkBoxSendsIdok) {
  // Static, because a lambda used as a window procedure cannot capture; it is cleared in case the
  // test runs more than once in a process.
  static std::vector<WPARAM> commands;
  commands.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_COMMAND) commands.push_back(wp);
    return DefWindowProcW(h, m, wp, lp);
  };
  wc.lpszClassName = u"TestOkCaption";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(WS_EX_CAPTIONOKBTN, u"TestOkCaption", u"Options", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0,
                           26, 240, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  uihost::pump();
  POINT ok{-1, -1};
  // Searches the caption's row from the right edge leftwards and stops at the first hit. The point
  // kept is 3 pixels further in, clear of the box's edge; an x still at -1 means nothing was
  // found.
  for (int x = 239; x >= 0 && ok.x < 0; --x)
    if (SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(x, 26 + 9)) == 22) ok = POINT{x - 3, 26 + 9};
  ASSERT_GE(ok.x, 0) << "no ok box in the caption";
  EXPECT_GT(ok.x, 180); // at the caption's right end
  // drawn as a push button with its two letters in the button text colour
  uihost::Image box = uihost::captureRect(RECT{ok.x - 8, ok.y - 5, ok.x + 2, ok.y + 5});
  const COLORREF c = GetSysColor(COLOR_BTNTEXT);
  // A COLORREF keeps red in its lowest byte, while the captured pixels keep it in the highest of
  // three: RGB(255, 0, 0) is 0x0000FF and must become 0xFF0000 before comparing.
  const uint32_t want = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  int text = 0;
  for (uint32_t px : box.pixels) text += px == want ? 1 : 0;
  EXPECT_GT(text, 4);
  Input::click(ok.x, ok.y);
  // Exactly one command is expected, with nothing in its high word.
  EXPECT_EQ(commands, (std::vector<WPARAM>{WPARAM(IDOK)}));
  // without the extended style the caption has no such box
  HWND plain = CreateWindowExW(0, u"TestOkCaption", u"Plain", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 26, 240, 200,
                               nullptr, nullptr, nullptr, nullptr);
  // The message is sent straight to this window, so the first one lying in the same place does not
  // affect the answers.
  for (int x = 0; x < 240; ++x) EXPECT_NE(SendMessageW(plain, WM_NCHITTEST, 0, MAKELPARAM(x, 26 + 9)), 22);
}

} // namespace
