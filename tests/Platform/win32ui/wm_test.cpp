// Window manager: message order, sending across threads, hooks, subclassing, input.
#include "UiTest.h"

#include "win32_error.h"
#include "win32_sync.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace uitest;

namespace {

LRESULT CALLBACK_plain(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

const TCHAR *plainClass() {
  static bool done = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = CALLBACK_plain;
    wc.lpszClassName = TEXT("MarvanePlain");
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.style = CS_DBLCLKS;
    return RegisterClass(&wc) != 0;
  }();
  (void)done;
  return TEXT("MarvanePlain");
}

HWND topLevel(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 10, int y = 10) {
  return CreateWindowEx(0, plainClass(), TEXT("Top"), style, x, y, 200, 150, nullptr, nullptr, nullptr, nullptr);
}

HWND child(HWND parent, int id, DWORD style = WS_CHILD | WS_VISIBLE, int x = 0, int y = 0) {
  return CreateWindowEx(0, plainClass(), TEXT(""), style, x, y, 50, 20, parent, (HMENU)(intptr_t)id, nullptr,
                        nullptr);
}

using Seq = std::vector<std::string>;

class WindowOrder : public UiTest {};

TEST_F(WindowOrder, CreatingAVisibleOverlappedWindow) {
  Recorder rec;
  rec.only({WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
            WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE});
  rec.start();
  HWND top = topLevel();
  rec.stop();
  ASSERT_TRUE(top);
  EXPECT_EQ(rec.sequence({{top, "top"}}),
            (Seq{"top:WM_GETMINMAXINFO", "top:WM_NCCREATE", "top:WM_NCCALCSIZE", "top:WM_CREATE",
                 "top:WM_SHOWWINDOW", "top:WM_WINDOWPOSCHANGING", "top:WM_NCACTIVATE", "top:WM_ACTIVATE",
                 "top:WM_SETFOCUS", "top:WM_WINDOWPOSCHANGED", "top:WM_SIZE", "top:WM_MOVE"}));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
}

TEST_F(WindowOrder, CreatingAVisibleChild) {
  HWND top = topLevel();
  Recorder rec;
  rec.only({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY, WM_SHOWWINDOW,
            WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED});
  rec.start();
  HWND c = child(top, 7);
  rec.stop();
  EXPECT_EQ(rec.sequence({{top, "top"}, {c, "child"}}),
            (Seq{"child:WM_NCCREATE", "child:WM_NCCALCSIZE", "child:WM_CREATE", "child:WM_SIZE", "child:WM_MOVE",
                 "top:WM_PARENTNOTIFY", "child:WM_SHOWWINDOW", "child:WM_WINDOWPOSCHANGING",
                 "child:WM_WINDOWPOSCHANGED"}));
}

TEST_F(WindowOrder, DestroyGoesParentFirstAndNcDestroyChildrenFirst) {
  HWND top = topLevel();
  HWND a = child(top, 1), a1 = child(a, 11), b = child(top, 2);
  HWND owned = CreateWindowEx(0, plainClass(), TEXT("Owned"), WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, top, nullptr,
                              nullptr, nullptr);
  Recorder rec;
  rec.only({WM_DESTROY, WM_NCDESTROY});
  rec.start();
  EXPECT_TRUE(DestroyWindow(top));
  rec.stop();
  EXPECT_EQ(rec.sequence({{top, "top"}, {a, "a"}, {a1, "a1"}, {b, "b"}, {owned, "owned"}}),
            (Seq{"owned:WM_DESTROY", "owned:WM_NCDESTROY", "top:WM_DESTROY", "a:WM_DESTROY", "a1:WM_DESTROY",
                 "b:WM_DESTROY", "a1:WM_NCDESTROY", "a:WM_NCDESTROY", "b:WM_NCDESTROY", "top:WM_NCDESTROY"}));
  for (HWND h : {top, a, a1, b, owned}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowOrder, FocusMovesBetweenChildren) {
  HWND top = topLevel();
  HWND c1 = child(top, 1), c2 = child(top, 2);
  SetFocus(c1);
  Recorder rec;
  rec.only({WM_SETFOCUS, WM_KILLFOCUS});
  rec.start();
  EXPECT_EQ(SetFocus(c2), c1);
  rec.stop();
  EXPECT_EQ(rec.sequence({{c1, "c1"}, {c2, "c2"}}), (Seq{"c1:WM_KILLFOCUS", "c2:WM_SETFOCUS"}));
  auto e = rec.entries();
  EXPECT_EQ(reinterpret_cast<HWND>(e[0].wp), c2) << "KILLFOCUS names the window that gets the focus";
  EXPECT_EQ(reinterpret_cast<HWND>(e[1].wp), c1) << "SETFOCUS names the window that lost it";
}

TEST_F(WindowOrder, ActivationTellsTheOldWindowFirst) {
  HWND t1 = topLevel(), t2 = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 250, 10);
  SetActiveWindow(t1);
  ASSERT_EQ(GetFocus(), t1);
  Recorder rec;
  rec.only({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  rec.start();
  SetActiveWindow(t2);
  rec.stop();
  EXPECT_EQ(rec.sequence({{t1, "t1"}, {t2, "t2"}}),
            (Seq{"t1:WM_NCACTIVATE", "t1:WM_ACTIVATE", "t2:WM_NCACTIVATE", "t2:WM_ACTIVATE", "t1:WM_KILLFOCUS",
                 "t2:WM_SETFOCUS"}));
  EXPECT_EQ(LOWORD(rec.entries()[1].wp), WA_INACTIVE);
  EXPECT_EQ(LOWORD(rec.entries()[3].wp), WA_ACTIVE);

  // a click activates with WA_CLICKACTIVE
  rec.start();
  Input::click(60, 60);
  rec.stop();
  bool clickActive = false;
  for (auto &e : rec.entries())
    if (e.hwnd == t1 && e.msg == WM_ACTIVATE) clickActive = LOWORD(e.wp) == WA_CLICKACTIVE;
  EXPECT_TRUE(clickActive);
  EXPECT_EQ(GetActiveWindow(), t1);
}

// A topmost tool window made with the desktop as its parent (a notice), clicked and so made
// active, then closed or hidden: the activation and the focus go back to the window that had them,
// also while a second such window still shows.
TEST_F(WindowOrder, ActivationGoesBackWhenAWindowThatTookItCloses) {
  HWND other = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 10), main = topLevel();
  SetActiveWindow(main);
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "closed" : "hidden");
    HWND notices[2];
    for (int i = 0; i < 2; ++i)
      notices[i] = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME, plainClass(), TEXT(""),
                                  WS_POPUP, 600, 400 - 120 * i, 150, 100, GetDesktopWindow(), nullptr, nullptr,
                                  nullptr);
    for (HWND n : notices)
      ShowWindow(n, SW_SHOWNOACTIVATE);
    ASSERT_EQ(GetActiveWindow(), main);
    Clock::advance(1000);
    Input::click(650, 450);
    ASSERT_EQ(GetActiveWindow(), notices[0]) << "the click took the activation";
    if (destroy) DestroyWindow(notices[0]);
    else ShowWindow(notices[0], SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), main) << "the window activated takes the focus";
    for (HWND n : notices)
      DestroyWindow(n);
  }
  DestroyWindow(other);
  DestroyWindow(main);
}

TEST_F(WindowOrder, CaptureChangesAreAnnouncedAndTakeTheMouse) {
  HWND top = topLevel();
  HWND a = child(top, 1), b = child(top, 2, WS_CHILD | WS_VISIBLE, 60, 0);
  Recorder rec;
  rec.only({WM_CAPTURECHANGED, WM_MOUSEMOVE});
  rec.start();
  SetCapture(a);
  SetCapture(b);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{400, 300}); // far outside b
  uihost::pump();
  ReleaseCapture();
  rec.stop();
  EXPECT_EQ(rec.sequence({{a, "a"}, {b, "b"}}), (Seq{"a:WM_CAPTURECHANGED", "b:WM_MOUSEMOVE", "b:WM_CAPTURECHANGED"}));
  auto e = rec.entries();
  EXPECT_EQ(reinterpret_cast<HWND>(e[0].lp), b);
  POINT pt{400, 300};
  ScreenToClient(b, &pt);
  EXPECT_EQ(SHORT(LOWORD(e[1].lp)), pt.x) << "captured mouse input comes in client coordinates";
  EXPECT_EQ(e[2].lp, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowOrder, PostedThenPaintThenTimer) {
  HWND top = topLevel();
  uihost::pump(); // paints everything that is due
  SetTimer(top, 5, 10, nullptr);
  PostMessage(top, WM_USER, 0, 0);
  InvalidateRect(top, nullptr, TRUE);
  Clock::advance(10); // the timer is due
  std::vector<UINT> order;
  MSG msg;
  for (int i = 0; i < 3 && PeekMessage(&msg, top, 0, 0, PM_REMOVE); ++i) {
    order.push_back(msg.message);
    DispatchMessage(&msg);
  }
  KillTimer(top, 5);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
}

// Window timers run on the clock the test drives: they fall due when it moves, not when
// real time passes, and keep their period.
TEST_F(WindowOrder, WindowTimersFollowTheTestClock) {
  HWND top = topLevel();
  uihost::pump();
  static std::vector<std::pair<UINT_PTR, DWORD>> fired;
  fired.clear();
  auto proc = [](HWND, UINT, UINT_PTR id, DWORD) { fired.push_back({id, Clock::now().load()}); };
  const DWORD start = Clock::now();
  ASSERT_EQ(SetTimer(top, 1, 100, proc), UINT_PTR(1));
  ASSERT_EQ(SetTimer(top, 2, 250, proc), UINT_PTR(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // real time alone fires nothing
  uihost::pump();
  EXPECT_TRUE(fired.empty());

  struct Step {
    DWORD advance;
    std::vector<UINT_PTR> expect;
  };
  const Step steps[] = {
      {99, {}},     // one short of the first period
      {1, {1}},     // 100: timer 1
      {100, {1}},   // 200: timer 1 again (its period restarts when it fires)
      {50, {2}},    // 250: timer 2
      {1000, {1, 2}}, // one WM_TIMER per timer however many periods passed
  };
  for (const Step &st : steps) {
    fired.clear();
    Clock::advance(st.advance);
    uihost::pump();
    std::vector<UINT_PTR> ids;
    for (auto &f : fired) ids.push_back(f.first);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, st.expect) << "at +" << (Clock::now() - start);
  }
  // KillTimer stops it; resetting an id restarts its period
  EXPECT_TRUE(KillTimer(top, 2));
  SetTimer(top, 1, 100, proc);
  fired.clear();
  Clock::advance(60);
  uihost::pump();
  SetTimer(top, 1, 100, proc);
  Clock::advance(60);
  uihost::pump();
  EXPECT_TRUE(fired.empty()) << "a reset timer counts its period again from the reset";
  Clock::advance(40);
  uihost::pump();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, UINT_PTR(1));
  // destroying the window ends its timers
  DestroyWindow(top);
  fired.clear();
  Clock::advance(500);
  uihost::pump();
  EXPECT_TRUE(fired.empty());
}

// A thread waiting in GetMessage wakes for its window's timer when the test clock moves.
TEST_F(WindowOrder, ClockMoveWakesAWaitingThread) {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> got{false};
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    HWND w = CreateWindowEx(0, plainClass(), TEXT("T"), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetTimer(w, 7, 50, nullptr);
    hwnd = w;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
      if (msg.message == WM_TIMER && msg.wParam == 7) {
        got = true;
        break;
      }
      DispatchMessage(&msg);
    }
    DestroyWindow(w);
  });
  while (!hwnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it wait
  Clock::advance(50);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!got && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(got);
  if (!got) PostThreadMessage(tid, WM_QUIT, 0, 0);
  t.join();
}

TEST_F(WindowOrder, NothingRunsOnADestroyedWindow) {
  HWND top = topLevel();
  PostMessage(top, WM_USER, 0, 0);
  DestroyWindow(top);
  Recorder rec;
  rec.start();
  uihost::pump();
  rec.stop();
  for (auto &e : rec.entries()) EXPECT_NE(e.hwnd, top) << Recorder::messageName(e.msg);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
}

// A program that opens and closes windows all day (a pager per note) keeps only the windows it
// shows: a destroyed window's record is freed once the thread's message loop runs again. Its
// handle stays invalid, and a window that dies inside its own procedure is still told the rest.
LRESULT dyingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 2) {
    DestroyWindow(h);
    // the record is still there while the procedure runs
    SetWindowText(h, TEXT("gone"));
    return IsWindow(h) ? 1 : 2;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Pumps the thread's messages until `done` holds or the limit passes.
bool pumpUntil(const std::function<bool()> &done, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    PostMessage(nullptr, WM_NULL, 0, 0);
    uihost::pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST_F(WindowOrder, DestroyedWindowsGiveTheirMemoryBack) {
  auto openAndClose = [] {
    HWND top = topLevel();
    for (int id = 1; id <= 4; ++id) child(top, id);
    SetWindowText(top, TEXT("A caption long enough to be stored on the heap of the window record"));
    InvalidateRect(top, nullptr, TRUE);
    DestroyWindow(top);
    return top;
  };
  auto inUse = [] { return mallinfo2().uordblks; };
  // the layer's caches, tables and classes once made
  for (int i = 0; i < 200; ++i) openAndClose();
  uihost::pump();
  const size_t before = inUse();
  HWND last = nullptr;
  for (int i = 0; i < 1000; ++i) last = openAndClose();
  // 5,000 records of about 400 bytes each were kept before
  size_t now = 0;
  EXPECT_TRUE(pumpUntil(
      [&] {
        now = inUse();
        return now < before + 256 * 1024;
      },
      std::chrono::seconds(20)))
      << (now - before) / 1024 << " kB still in use";
  EXPECT_FALSE(IsWindow(last));
  EXPECT_EQ(SendMessage(last, WM_USER, 0, 0), 0);

  WNDCLASS wc{};
  wc.lpfnWndProc = dyingProc;
  wc.lpszClassName = TEXT("MarvaneDying");
  RegisterClass(&wc);
  HWND dying = CreateWindowEx(0, TEXT("MarvaneDying"), TEXT(""), WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(dying);
  EXPECT_EQ(SendMessage(dying, WM_USER + 2, 0, 0), 2);
  uihost::pump();
  EXPECT_FALSE(IsWindow(dying));
}

// Two threads send to each other's windows at the same moment: each serves the call it
// gets while it waits for its own.
std::atomic<int> g_served{0};
LRESULT crossProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) {
    ++g_served;
    return LRESULT(wp) * 2;
  }
  return DefWindowProc(h, m, wp, lp);
}

TEST_F(WindowOrder, TwoThreadsSendingToEachOtherAtOnce) {
  WNDCLASS wc{};
  wc.lpfnWndProc = crossProc;
  wc.lpszClassName = TEXT("MarvaneCross");
  static bool reg = RegisterClass(&wc) != 0;
  (void)reg;
  HWND mine = CreateWindowEx(0, TEXT("MarvaneCross"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
  std::atomic<HWND> theirs{nullptr};
  std::atomic<int> go{0};
  std::atomic<LRESULT> theirResult{0};
  g_served = 0;
  std::thread other([&] {
    HWND w = CreateWindowEx(0, TEXT("MarvaneCross"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr);
    theirs = w;
    while (go.load() == 0) std::this_thread::yield();
    theirResult = SendMessage(mine, WM_USER + 1, 21, 0);
    // serve until the main thread is done with us
    while (go.load() != 2) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      uihost::pump();
    }
    DestroyWindow(w);
  });
  while (!theirs.load()) std::this_thread::yield();
  go = 1;
  LRESULT mineResult = SendMessage(theirs.load(), WM_USER + 1, 50, 0);
  // the other thread's call may still be on its way: serve it (bounded wait)
  for (int i = 0; i < 1000 && theirResult.load() == 0; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    uihost::pump();
  }
  go = 2;
  other.join();
  EXPECT_EQ(mineResult, 100);
  EXPECT_EQ(theirResult.load(), 42);
  EXPECT_EQ(g_served.load(), 2);
}

// A message hook moves key messages to another window before anyone sees them.
HWND g_redirectTo = nullptr;
HHOOK g_hook = nullptr;
LRESULT getMessageHook(int code, WPARAM wp, LPARAM lp) {
  auto *m = reinterpret_cast<MSG *>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE && (m->message == WM_KEYDOWN || m->message == WM_CHAR)) m->hwnd = g_redirectTo;
  return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(WindowOrder, AHookReaddressesKeys) {
  HWND top = topLevel();
  HWND edit = child(top, 1), other = child(top, 2);
  SetFocus(edit);
  g_redirectTo = other;
  g_hook = SetWindowsHookEx(WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_hook);
  Recorder rec;
  rec.only({WM_KEYDOWN, WM_CHAR});
  rec.start();
  Input::key('A');
  rec.stop();
  UnhookWindowsHookEx(g_hook);
  EXPECT_EQ(rec.sequence({{edit, "edit"}, {other, "other"}}), (Seq{"other:WM_KEYDOWN", "other:WM_CHAR"}));
}

// A subclass sees a control's messages before the control's own procedure.
WNDPROC g_original = nullptr;
std::vector<std::string> g_seen;
LRESULT subclassProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHAR) g_seen.push_back("subclass:" + std::to_string(wp));
  return CallWindowProc(g_original, h, m, wp, lp);
}
LRESULT originalProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHAR) g_seen.push_back("original:" + std::to_string(wp));
  return DefWindowProc(h, m, wp, lp);
}

TEST_F(WindowOrder, ASubclassGetsWmCharFirst) {
  WNDCLASS wc{};
  wc.lpfnWndProc = originalProc;
  wc.lpszClassName = TEXT("MarvaneOriginal");
  static bool reg = RegisterClass(&wc) != 0;
  (void)reg;
  HWND top = topLevel();
  HWND c = CreateWindowEx(0, TEXT("MarvaneOriginal"), TEXT(""), WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr,
                          nullptr, nullptr);
  g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtr(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  EXPECT_EQ(g_original, originalProc);
  SetFocus(c);
  g_seen.clear();
  Input::withKey(VK_SHIFT, 'Q');
  EXPECT_EQ(g_seen, (std::vector<std::string>{"subclass:81", "original:81"}));
}

// Alt alone and Alt with a letter reach the thread's CBT hook and the window as the
// keyboard-menu system command.
std::vector<std::pair<WPARAM, LPARAM>> g_sysCommands;
HHOOK g_cbt = nullptr;
LRESULT cbtHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_SYSCOMMAND) g_sysCommands.push_back({wp, lp});
  return CallNextHookEx(g_cbt, code, wp, lp);
}

TEST_F(WindowOrder, AltKeysBecomeTheKeyboardMenuCommand) {
  HWND top = topLevel();
  SetFocus(top);
  g_sysCommands.clear();
  g_cbt = SetWindowsHookEx(WH_CBT, cbtHook, nullptr, GetCurrentThreadId());
  Recorder rec;
  rec.watch(top);
  rec.only({WM_SYSCOMMAND});
  rec.start();
  Input::withKey(VK_MENU, 'F');
  Input::key(VK_MENU);
  rec.stop();
  UnhookWindowsHookEx(g_cbt);
  ASSERT_EQ(g_sysCommands.size(), 2u);
  EXPECT_EQ(g_sysCommands[0], (std::pair<WPARAM, LPARAM>{SC_KEYMENU, 'f'}));
  EXPECT_EQ(g_sysCommands[1], (std::pair<WPARAM, LPARAM>{SC_KEYMENU, 0}));
  EXPECT_EQ(rec.entries().size(), 2u);
}

// Keys typed ahead of a busy thread: Alt pressed and released alone still opens the keyboard
// menu, though the next key arrived before the thread took the Alt.
TEST_F(WindowOrder, AltAloneOpensTheKeyboardMenuThoughTheNextKeyCameFirst) {
  HWND top = topLevel();
  SetFocus(top);
  uihost::pump();
  g_sysCommands.clear();
  g_cbt = SetWindowsHookEx(WH_CBT, cbtHook, nullptr, GetCurrentThreadId());
  Input::key(VK_MENU, false);
  Input::key('A', false);
  uihost::pump();
  UnhookWindowsHookEx(g_cbt);
  ASSERT_EQ(g_sysCommands.size(), 1u);
  EXPECT_EQ(g_sysCommands[0], (std::pair<WPARAM, LPARAM>{SC_KEYMENU, 0}));
}

TEST_F(WindowOrder, DoubleClicksNeedTheClassStyleAndTheClock) {
  HWND top = topLevel();
  HWND c = child(top, 1, WS_CHILD | WS_VISIBLE, 10, 10);
  RECT r;
  GetWindowRect(c, &r);
  Recorder rec;
  rec.watch(c);
  rec.only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
  rec.start();
  Input::click(r.left + 2, r.top + 2);
  Clock::advance(100);
  Input::click(r.left + 2, r.top + 2);
  Clock::advance(1000);
  Input::click(r.left + 2, r.top + 2);
  rec.stop();
  EXPECT_EQ(rec.sequence({{c, "c"}}), (Seq{"c:WM_LBUTTONDOWN", "c:WM_LBUTTONDBLCLK", "c:WM_LBUTTONDOWN"}));
}

TEST_F(WindowOrder, TextCallsEndWithinTheBuffer) {
  HWND top = CreateWindowEx(0, plainClass(), TEXT("Members online"), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
  TCHAR buf[8];
  for (auto &c : buf) c = 'x';
  EXPECT_EQ(GetWindowText(top, buf, 8), 7);
  EXPECT_EQ(buf[7], 0);
  EXPECT_EQ(GetWindowTextLength(top), 14);
  // narrow text never ends in half a character
  SetWindowTextW(top, u"ab\u00e9");
  char narrow[4];
  EXPECT_EQ(GetWindowTextA(top, narrow, 4), 2);
  EXPECT_STREQ(narrow, "ab");
  char wideEnough[5];
  EXPECT_EQ(GetWindowTextA(top, wideEnough, 5), 4);
  EXPECT_STREQ(wideEnough, "ab\xc3\xa9");
}

TEST_F(WindowOrder, ClassesExtraBytesAndLookups) {
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_plain;
  wc.lpszClassName = TEXT("MarvaneExtra");
  wc.cbWndExtra = 30;
  static bool reg = RegisterClass(&wc) != 0;
  (void)reg;
  EXPECT_FALSE(RegisterClass(&wc)) << "a class name is taken once";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  HWND w = CreateWindowEx(0, TEXT("MARVANEEXTRA"), TEXT("Extra"), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_TRUE(w) << "class names match in any case";
  SetWindowLongPtr(w, 16, 0x1234);
  EXPECT_EQ(GetWindowLongPtr(w, 16), 0x1234);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtr(w, 24), 0) << "past the 30 extra bytes";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_EQ(FindWindow(TEXT("MarvaneExtra"), TEXT("Extra")), w);
  EXPECT_EQ(FindWindow(TEXT("MarvaneExtra"), TEXT("Other")), nullptr);
  EXPECT_EQ(RegisterWindowMessage(TEXT("WM_QUILLFEN_CHECK")), RegisterWindowMessage(TEXT("wm_quillfen_check")));
  EXPECT_GE(RegisterWindowMessage(TEXT("WM_QUILLFEN_CHECK")), 0xC000u);
}

TEST_F(WindowOrder, NonClientAreaAndHitTesting) {
  HWND top = CreateWindowEx(0, plainClass(), TEXT("Frame"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150,
                            nullptr, nullptr, nullptr, nullptr);
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(c.right, 200 - 2 * 4);
  EXPECT_EQ(c.bottom, 150 - 2 * 4 - 19);
  RECT adjusted{0, 0, c.right, c.bottom};
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, 200);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 150);
  struct {
    POINT pt;
    LRESULT hit;
  } table[] = {{{100, 100}, HTCLIENT},   {{100, 30}, HTCAPTION},   {{21, 100}, HTLEFT},
               {{218, 168}, HTBOTTOMRIGHT}, {{209, 30}, HTCLOSE}, {{5, 5}, HTNOWHERE}};
  for (auto &t : table)
    EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELONG(t.pt.x, t.pt.y)), t.hit) << t.pt.x << "," << t.pt.y;
}

// The rest of a drag, played once the move or size loop holds the mouse (as the display's
// events come one at a time): the moves, then the release at the last point.
std::vector<POINT> g_restOfDrag;
LRESULT CALLBACK_dragged(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENTERSIZEMOVE && !g_restOfDrag.empty()) {
    for (size_t i = 1; i < g_restOfDrag.size(); ++i)
      win32ui::injectMouse(WM_MOUSEMOVE, g_restOfDrag[i]);
    win32ui::injectMouse(WM_LBUTTONUP, g_restOfDrag.back());
    g_restOfDrag.clear();
  }
  return DefWindowProc(h, m, wp, lp);
}

// A press on the caption or a frame edge runs the move or size loop inside the button-down
// message, which takes the rest of the drag from the queue. The window follows the pointer; a
// press let go where it went down is a click: the loop is entered and left, the capture taken
// and given back, but nothing is moved, sized or told so.
TEST_F(WindowOrder, ACaptionOrFrameDragMovesOrSizesTheWindowAndAClickDoesNot) {
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_dragged;
  wc.lpszClassName = TEXT("MarvaneDragged");
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  RegisterClass(&wc);
  const POINT caption{100, 30}, corner{218, 168};
  struct Case {
    const char *name;
    POINT press;
    std::vector<POINT> moves; // then the release at the last point (at the press without moves)
    RECT after;               // the window's rectangle, from (20, 20, 220, 170)
    bool told;                // WM_MOVING or WM_SIZING came
  } cases[] = {
      {"a click on the caption", caption, {}, {20, 20, 220, 170}, false},
      {"the caption dragged", caption, {{130, 70}}, {50, 60, 250, 210}, true},
      {"the caption dragged and brought back", caption, {{130, 70}, {100, 30}}, {20, 20, 220, 170}, true},
      {"a click on the frame's corner", corner, {}, {20, 20, 220, 170}, false},
      {"the frame's corner dragged", corner, {{248, 188}}, {20, 20, 250, 190}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Clock::advance(1000); // no double click with the case before
    HWND top = CreateWindowEx(0, TEXT("MarvaneDragged"), TEXT("Top"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                              200, 150, nullptr, nullptr, nullptr, nullptr);
    uihost::pump();
    Recorder rec;
    rec.watch(top);
    rec.only({WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_MOVING, WM_SIZING, WM_CAPTURECHANGED, WM_WINDOWPOSCHANGING,
              WM_MOVE, WM_SIZE});
    rec.start();
    g_restOfDrag = {c.press};
    g_restOfDrag.insert(g_restOfDrag.end(), c.moves.begin(), c.moves.end());
    win32ui::injectMouse(WM_MOUSEMOVE, c.press);
    win32ui::injectMouse(WM_LBUTTONDOWN, c.press);
    uihost::pump();
    rec.stop();
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_TRUE(EqualRect(&r, &c.after)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(GetCapture(), nullptr);
    std::vector<UINT> got;
    for (const auto &e : rec.entries())
      got.push_back(e.msg);
    auto count = [&](UINT m) { return std::count(got.begin(), got.end(), m); };
    EXPECT_EQ(1, count(WM_ENTERSIZEMOVE));
    EXPECT_EQ(1, count(WM_EXITSIZEMOVE));
    EXPECT_EQ(1, count(WM_CAPTURECHANGED)) << "the loop held the capture and let it go";
    EXPECT_EQ(c.told, count(WM_MOVING) + count(WM_SIZING) > 0);
    if (!c.told) {
      EXPECT_EQ(0, count(WM_WINDOWPOSCHANGING) + count(WM_MOVE) + count(WM_SIZE)) << "a click moved the window";
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(UINT(WM_ENTERSIZEMOVE), got.front());
    EXPECT_EQ(UINT(WM_EXITSIZEMOVE), got.back());
    DestroyWindow(top);
  }
}

// The caption's boxes act when the button comes up over them. A window minimised and brought
// back at once takes the next press on its box as a click of its own, not as the second half
// of a double click with the press that minimised it.
TEST_F(WindowOrder, TheCaptionBoxesActAndAQuickClickAfterARestoreIsAClickOfItsOwn) {
  HWND top = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20);
  uihost::pump();
  RECT r;
  GetWindowRect(top, &r);
  const POINT minBox{r.right - 47, r.top + 10}, maxBox{r.right - 29, r.top + 10};
  ASSERT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELONG(minBox.x, minBox.y)), HTMINBUTTON);
  ASSERT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELONG(maxBox.x, maxBox.y)), HTMAXBUTTON);
  auto click = [](POINT at) {
    win32ui::injectMouse(WM_MOUSEMOVE, at);
    win32ui::injectMouse(WM_LBUTTONDOWN, at);
    win32ui::injectMouse(WM_LBUTTONUP, at);
    uihost::pump();
  };
  // a press that leaves the box before it comes up does nothing
  win32ui::injectMouse(WM_LBUTTONDOWN, maxBox);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{r.left + 60, r.top + 10});
  win32ui::injectMouse(WM_LBUTTONUP, POINT{r.left + 60, r.top + 10});
  uihost::pump();
  EXPECT_FALSE(IsZoomed(top));
  for (int round = 1; round <= 3; ++round) {
    click(minBox);
    EXPECT_TRUE(IsIconic(top)) << "round " << round;
    ShowWindow(top, SW_SHOWNORMAL); // as a second copy of a program hands over
    EXPECT_FALSE(IsIconic(top)) << "round " << round;
    RECT back;
    GetWindowRect(top, &back);
    EXPECT_TRUE(EqualRect(&back, &r)) << "round " << round;
  }
  click(maxBox);
  EXPECT_TRUE(IsZoomed(top));
  GetWindowRect(top, &r);
  click(POINT{r.right - 29, r.top + 10});
  EXPECT_FALSE(IsZoomed(top)) << "the maximised window's box restores it";
}

// Scrolling moves the pixels a window shows and hands back what it uncovered.
TEST_F(WindowOrder, ScrollWindowExMovesPixelsAndReportsTheGap) {
  HWND w = CreateWindowEx(0, plainClass(), TEXT(""), WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr,
                          nullptr, nullptr);
  uihost::pump();
  HDC dc = GetDC(w);
  SetPixel(dc, 5, 20, RGB(255, 0, 0));
  ReleaseDC(w, dc);
  ValidateRect(w, nullptr);
  RECT gap{};
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ScrollWindowEx(w, 0, -10, nullptr, nullptr, update, &gap, SW_INVALIDATE), SIMPLEREGION);
  uihost::Image shot = uihost::captureWindow(w);
  EXPECT_EQ(shot.at(5, 10), 0xFF0000u) << "the pixel moved up by ten";
  EXPECT_EQ(gap.top, 20);
  EXPECT_EQ(gap.bottom, 30);
  EXPECT_EQ(gap.right, 40);
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_TRUE(EqualRect(&pending, &gap)) << "the uncovered strip waits for painting";
  DeleteObject(update);
}

// A window that only moves takes its pixels along: nothing of it waits for painting, and only
// the strip it uncovered is painted again behind it.
TEST_F(WindowOrder, AMovedWindowsPixelsMoveWithIt) {
  HWND w = CreateWindowEx(0, plainClass(), TEXT(""), WS_POPUP | WS_VISIBLE, 20, 20, 40, 30, nullptr, nullptr,
                          nullptr, nullptr);
  uihost::pump();
  HDC dc = GetDC(w);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(x * 6, y * 8, 100));
  ReleaseDC(w, dc);
  ValidateRect(w, nullptr);
  uihost::Image before = uihost::captureWindow(w);
  SetWindowPos(w, nullptr, 25, 23, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT pending{};
  EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE)) << "the moved pixels need no painting";
  EXPECT_TRUE(uihost::captureWindow(w) == before);
  SetWindowPos(w, nullptr, 21, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(uihost::captureWindow(w) == before) << "back up and left, over its old place";
  DestroyWindow(w);
}

// A scroll of part of a window moves only that part, right and down as well as left and up,
// and leaves the rest as it was.
TEST_F(WindowOrder, ScrollWindowExMovesOnlyItsRectangle) {
  HWND w = CreateWindowEx(0, plainClass(), TEXT(""), WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr,
                          nullptr, nullptr);
  uihost::pump();
  HDC dc = GetDC(w);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(x * 6, y * 8, 100));
  ReleaseDC(w, dc);
  ValidateRect(w, nullptr);
  uihost::Image before = uihost::captureWindow(w);
  const RECT part{10, 5, 30, 25};
  struct Case {
    int dx, dy;
  };
  for (Case c : {Case{3, 2}, Case{-4, -1}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    before = uihost::captureWindow(w);
    ScrollWindowEx(w, c.dx, c.dy, &part, &part, nullptr, nullptr, 0);
    uihost::Image after = uihost::captureWindow(w);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        POINT p{x, y}, from{x - c.dx, y - c.dy};
        bool inPart = PtInRect(&part, p), fromPart = PtInRect(&part, from);
        if (!inPart) wrong += after.at(x, y) != before.at(x, y);
        else if (fromPart) wrong += after.at(x, y) != before.at(from.x, from.y);
      }
    EXPECT_EQ(wrong, 0);
  }
}

} // namespace
