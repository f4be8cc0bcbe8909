// The clock question of a replication on the test clock: the countdown, its end, and the two
// answers posted to the engine's window.
#include "CAppEngine.h"
#include "GuiTest.h"
#include "MainDialogsTest.h"
#include "NEB_CClockSyncDlg.h"
#include "ServicesMainWindowFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Stands for the engine's window: keeps the names of the answers posted to it.
class EngineWindow {
public:
  EngineWindow() {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = "ClockSyncEngine";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    answers().clear();
    m_hWnd = CreateWindowExA(0, "ClockSyncEngine", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  ~EngineWindow() { DestroyWindow(m_hWnd); }
  static std::vector<std::string> &answers() {
    static std::vector<std::string> list;
    return list;
  }
  HWND m_hWnd;

private:
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == RegisterWindowMessageA("WM_CLOCKSYNC_PROCEED"))
      answers().push_back("proceed " + std::to_string(wp) + " " + std::to_string(lp));
    else if (m == RegisterWindowMessageA("WM_CLOCKSYNC_CANCEL"))
      answers().push_back("cancel " + std::to_string(wp) + " " + std::to_string(lp));
    return DefWindowProcA(h, m, wp, lp);
  }
};

class ClockSync : public guitest::GuiTest {
protected:
  // Made as the engine makes it: no owner, centred, shown.
  NEB_CClockSyncDlg *open(int seconds) {
    auto *dialog = new NEB_CClockSyncDlg(m_engine.m_hWnd, WPARAM(seconds), nullptr);
    EXPECT_TRUE(dialog->Create(NEB_CClockSyncDlg::IDD, CWnd::FromHandle(m_engine.m_hWnd)));
    dialog->CenterWindow();
    dialog->ShowWindow(SW_SHOW);
    uihost::pump();
    m_hDialog = dialog->m_hWnd;
    return dialog;
  }
  void tick() {
    uitest::Clock::advance(NEB_CClockSyncDlg::TIMER_PERIOD);
    uihost::pump();
  }
  static std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }

  EngineWindow m_engine;
  HWND m_hDialog = nullptr;
};

TEST_F(ClockSync, ItCountsDownToZeroAndStaysThereWithoutTimer) {
  NEB_CClockSyncDlg *dialog = open(3);
  char caption[64] = {};
  ::GetWindowTextA(m_hDialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Clock Synchronization");
  EXPECT_EQ(::GetWindow(m_hDialog, GW_OWNER), nullptr);
  std::vector<int> shown{dialog->remaining()};
  for (int i = 0; i < 3; ++i) {
    uitest::Clock::advance(NEB_CClockSyncDlg::TIMER_PERIOD - 1);
    uihost::pump();
    EXPECT_EQ(dialog->remaining(), shown.back()) << "no tick before a whole second";
    uitest::Clock::advance(1);
    uihost::pump();
    shown.push_back(dialog->remaining());
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(text(dialog->countdownText()), "^B^bWait time (in seconds): 0^b^B");
  EXPECT_TRUE(dialog->counting());
  tick();
  EXPECT_FALSE(dialog->counting());
  EXPECT_FALSE(::KillTimer(m_hDialog, NEB_CClockSyncDlg::TIMER_ID)) << "the timer is gone";
  for (int i = 0; i < 3; ++i)
    tick();
  EXPECT_EQ(dialog->remaining(), 0);
  EXPECT_TRUE(::IsWindow(m_hDialog)) << "no answer without the user";
  EXPECT_TRUE(EngineWindow::answers().empty());
  dialog->DestroyWindow();
}

TEST_F(ClockSync, NoWaitStopsAtTheFirstTick) {
  NEB_CClockSyncDlg *dialog = open(0);
  EXPECT_EQ(text(dialog->countdownText()), "^B^bWait time (in seconds): 0^b^B");
  EXPECT_TRUE(dialog->counting());
  tick();
  EXPECT_FALSE(dialog->counting());
  EXPECT_EQ(dialog->remaining(), 0);
  dialog->DestroyWindow();
}

// Each way out posts its one answer (wParam and lParam 0), stops the count and ends the dialog,
// which deletes itself: a tick after that would reach freed memory.
TEST_F(ClockSync, EachWayOutPostsItsOneAnswer) {
  struct Case {
    const char *name;
    std::function<void(HWND)> act;
    const char *answer;
  };
  const Case cases[] = {
      {"Proceed", [](HWND d) { ::SendMessage(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, "proceed 0 0"},
      {"Cancel", [](HWND d) { ::SendMessage(::GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }, "cancel 0 0"},
      {"close box", [](HWND d) { ::SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, "cancel 0 0"},
  };
  for (const Case &c : cases) {
    EngineWindow::answers().clear();
    open(5);
    tick();
    c.act(m_hDialog);
    uihost::pump();
    EXPECT_FALSE(::IsWindow(m_hDialog)) << c.name;
    for (int i = 0; i < 3; ++i)
      tick();
    EXPECT_EQ(EngineWindow::answers(), std::vector<std::string>{c.answer}) << c.name;
  }
}

// Return and Escape as the user presses them, through the client's message loop (each message
// offered to the windows' PreTranslateMessage before it is dispatched): Return is the default
// "Proceed", Escape is "Cancel"; the count stops with either.
TEST_F(ClockSync, ReturnAndEscapeAnswerThroughTheMessageLoop) {
  struct Case {
    BYTE key;
    const char *answer;
  };
  for (const Case &c : {Case{VK_RETURN, "proceed 0 0"}, Case{VK_ESCAPE, "cancel 0 0"}}) {
    EngineWindow::answers().clear();
    open(5);
    tick();
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(focus == m_hDialog || ::IsChild(m_hDialog, focus)) << "the shown dialog has the keyboard";
    keybd_event(c.key, 0, 0, 0);
    keybd_event(c.key, 0, KEYEVENTF_KEYUP, 0);
    CWinThread loop; // the client's loop, as CWinApp::Run turns it
    MSG message;
    while (::PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE))
      loop.PumpMessage();
    uihost::pump();
    EXPECT_FALSE(::IsWindow(m_hDialog)) << c.answer;
    for (int i = 0; i < 2; ++i)
      tick();
    EXPECT_EQ(EngineWindow::answers(), std::vector<std::string>{c.answer});
  }
}

TEST_F(ClockSync, TheDialogMidCount) {
  NEB_CClockSyncDlg *dialog = open(30);
  tick();
  tick();
  EXPECT_EQ(dialog->remaining(), 28);
  maintest::expectClientGolden(m_hDialog, "dialog_clocksync");
  dialog->DestroyWindow();
}

// Through the engine: the service's clock event opens the dialog; each answer reaches the
// service as its call.
class ClockSyncThroughTheEngine : public maintest::ServicesMainWindowFixture {
protected:
  HWND question(WPARAM seconds) {
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_NORS_CLOCK_SYNC), seconds, 0);
    HWND found = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (found = ::FindWindowA(nullptr, "Clock Synchronization")) != nullptr; }));
    return found;
  }
  bool serviceCalled(const std::string &prefix) {
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind(prefix, 0) == 0)
        m_seen = true;
    return m_seen;
  }
  bool m_seen = false;
};

TEST_F(ClockSyncThroughTheEngine, TheServiceHearsProceedOrCancel) {
  ASSERT_TRUE(start());
  s_outside->takeCalls();
  struct Case {
    int button;
    const char *call;
  };
  for (const Case &c : {Case{IDOK, "NORS proceedClockSync"}, Case{IDCANCEL, "NORS cancelTransaction"}}) {
    HWND dialog = question(3);
    ASSERT_NE(dialog, nullptr) << c.call;
    EXPECT_TRUE(::IsWindowVisible(dialog));
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), nullptr);
    ::SendMessage(::GetDlgItem(dialog, c.button), BM_CLICK, 0, 0);
    m_seen = false;
    EXPECT_TRUE(pumpUntil([&] { return serviceCalled(c.call); })) << c.call;
    EXPECT_FALSE(::IsWindow(dialog)) << c.call;
  }
  // The next question comes while the answer to the last one is still on its way (the answered
  // dialog is gone already): the new dialog opens and stays until it is answered itself.
  HWND first = question(10);
  ASSERT_NE(first, nullptr);
  ::SendMessage(::GetDlgItem(first, IDOK), BM_CLICK, 0, 0);
  m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_NORS_CLOCK_SYNC), 20, 0);
  m_seen = false;
  EXPECT_TRUE(pumpUntil([&] { return serviceCalled("NORS proceedClockSync"); }));
  HWND second = ::FindWindowA(nullptr, "Clock Synchronization");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(::IsWindowVisible(second));
  // A question still open when the client ends goes with it.
  stop();
  EXPECT_EQ(::FindWindowA(nullptr, "Clock Synchronization"), nullptr);
}

} // namespace
