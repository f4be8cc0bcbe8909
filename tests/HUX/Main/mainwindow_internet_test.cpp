// The internet status check over the main window: the facade's answer arrives through the engine
// at times of the test clock, from a thread of the test, while the check waits on the window's
// thread; the Help menu's web pages behind it.
#include "MainDialogsTest.h"

#include "CAppEngine.h"
#include "CfrmInternetConnect.h"
#include "NEB_CConfigFile.h"
#include "TempDir.h"
#include "UiTest.h"
#include "win32_registry.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using maintest::PeersFixture;

namespace {

const HRESULT kCheckStarted = HRESULT(0x80040BC5);
std::atomic<int> g_started{0};
HRESULT g_startResult = kCheckStarted;
HRESULT startCheck() {
  ++g_started;
  return g_startResult;
}

// What the window's thread did, counted as its window procedures are called: a dialog's
// message may pass more than one procedure (its class's and the dialog procedure), so the
// counts of the dialog's messages are divided by the calls its WM_INITDIALOG took.
std::atomic<int> g_shown{0}, g_ticks{0}, g_answers{0}, g_marks{0};
std::atomic<HWND> g_dialog{nullptr};
UINT g_answerMessage = 0;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string windowText(HWND window) {
  char text[256] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// Waits (on the test's own thread) until the condition holds; false after a generous limit.
bool waitFor(const std::function<bool()> &condition) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (Clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class InternetCheck : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    g_started = g_shown = g_ticks = g_answers = g_marks = 0;
    g_dialog = nullptr;
    g_startResult = kCheckStarted;
    CfrmInternetConnect::setStarterForTests(startCheck);
  }
  void TearDown() override {
    if (m_helper.joinable())
      m_helper.join();
    win32ui::setMessageObserver(nullptr);
    CfrmInternetConnect::setStarterForTests(nullptr);
    PeersFixture::TearDown();
  }

  bool begin() {
    if (!startClean())
      return false;
    uitest::Clock::install();
    m_engineWindow = m_engine->GetSafeHwnd();
    g_answerMessage = m_engine->getMessageId(EEngineMessage_VREN_INTERNET_AVAILABILITY);
    win32ui::setMessageObserver([](HWND window, UINT message, WPARAM wParam, LPARAM) {
      // The observer runs inside the layer's delivery: it only takes note. Only the check's
      // dialog is created while a check runs.
      if (message == WM_INITDIALOG) {
        ++g_shown;
        g_dialog = window;
      } else if (message == WM_TIMER && window == g_dialog && wParam == CfrmInternetConnect::PROGRESS_TIMER) {
        ++g_ticks;
      } else if (message == WM_NULL && window == g_dialog) {
        ++g_marks;
      } else if (message == g_answerMessage && g_answerMessage != 0) {
        ++g_answers;
      }
    });
    return true;
  }

  // The script runs beside the check, which blocks the window's thread until it ends.
  void script(std::function<void()> steps) {
    m_done = false;
    m_helper = std::thread([this, steps] {
      steps();
      // A check that does not end on its own would hang the test: its 6 seconds run out.
      if (!waitFor([this] { return m_done.load(); }))
        for (int i = 0; i < 40 && !m_done; ++i)
          uitest::Clock::advance(500);
    });
  }
  INT_PTR check(const CString &caption = CString()) {
    CfrmInternetConnect connect(m_window);
    const INT_PTR result = connect.checkConnection(caption);
    m_done = true;
    if (m_helper.joinable())
      m_helper.join();
    return result;
  }

  void answer(int available) { ::PostMessage(m_engineWindow, g_answerMessage, WPARAM(available), 0); }
  static bool shown() {
    HWND dialog = g_dialog;
    return dialog != nullptr && ::IsWindow(dialog) && ::IsWindowVisible(dialog);
  }
  static bool started(int count = 1) {
    return waitFor([count] { return g_started == count; });
  }
  // The dialog's progress timer ticks once per half second of the clock.
  static int ticks() { return g_shown > 0 ? g_ticks / g_shown : 0; }
  static bool tick(int count) {
    for (int i = 0; i < count; ++i) {
      const int before = ticks();
      uitest::Clock::advance(500);
      if (!waitFor([before] { return ticks() == before + 1; }))
        return false;
    }
    return true;
  }
  // Every message posted to the dialog before this has been handled.
  static bool handled() {
    const int before = g_marks;
    ::PostMessage(g_dialog, WM_NULL, 0, 0);
    return waitFor([before] { return g_marks > before; });
  }
  static bool showDialog() {
    if (!started())
      return false;
    uitest::Clock::advance(2000);
    return waitFor(shown);
  }

  HWND m_engineWindow = nullptr;
  std::thread m_helper;
  std::atomic<bool> m_done{false};
};

// An answer within the two silent seconds ends the check before any window shows.
TEST_F(InternetCheck, AnAnswerWithinTwoSecondsShowsNoWindow) {
  ASSERT_TRUE(begin());
  script([this] {
    ASSERT_TRUE(started());
    uitest::Clock::advance(1000);
    answer(1);
  });
  EXPECT_EQ(IDYES, check());
  EXPECT_EQ(0, g_shown.load()) << "no window";
  EXPECT_TRUE(boxes().empty());
}

// The shown dialog keeps an answer until it has been up for two seconds, then ends with it;
// an answer after that ends it at once.
TEST_F(InternetCheck, TheShownDialogEndsWithTheAnswerAfterItsTwoSeconds) {
  ASSERT_TRUE(begin());
  bool stayed = false;
  script([&] {
    ASSERT_TRUE(showDialog());
    ASSERT_TRUE(tick(2));
    answer(1);
    ASSERT_TRUE(waitFor([] { return g_answers >= 1; }));
    ASSERT_TRUE(tick(1));
    stayed = shown();
    // the two seconds are up
    uitest::Clock::advance(500);
  });
  EXPECT_EQ(IDYES, check());
  EXPECT_TRUE(stayed) << "an answer one second after showing waits";

  g_dialog = nullptr;
  g_shown = g_ticks = g_answers = g_started = 0;
  script([&] {
    ASSERT_TRUE(showDialog());
    ASSERT_TRUE(tick(6));
    answer(1);
  });
  EXPECT_EQ(IDYES, check());
  EXPECT_EQ(6, ticks()) << "three seconds after showing, the answer ends it without another tick";
  EXPECT_TRUE(boxes().empty());
}

// Without an answer the twelfth tick (six seconds) ends the dialog as unavailable; the warning
// follows under the caller's caption, or "Internet Unavailable".
TEST_F(InternetCheck, NoAnswerInSixSecondsIsUnavailable) {
  ASSERT_TRUE(begin());
  bool shownAfterEleven = false;
  script([&] {
    ASSERT_TRUE(showDialog());
    ASSERT_TRUE(tick(11));
    shownAfterEleven = shown();
    ASSERT_TRUE(tick(1));
  });
  EXPECT_EQ(IDNO, check());
  EXPECT_TRUE(shownAfterEleven);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Internet Unavailable", boxes()[0].caption);
  EXPECT_EQ("This operation requires you to be connected to the Internet.  Please check your network settings and "
            "try again.",
            boxes()[0].text);
  EXPECT_EQ(UINT(MB_ICONWARNING), boxes()[0].type & MB_ICONMASK);

  // A facade that cannot start the check: unavailable at once, under the given caption.
  clearBoxes();
  g_dialog = nullptr;
  g_shown = 0;
  g_startResult = E_FAIL;
  EXPECT_EQ(IDNO, check(CString("Check for Updates")));
  EXPECT_EQ(0, g_shown.load()) << "no window";
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Check for Updates", boxes()[0].caption);
  // "unavailable" as the facade's answer
  clearBoxes();
  g_startResult = kCheckStarted;
  g_started = 0;
  script([this] {
    ASSERT_TRUE(started());
    answer(0);
  });
  EXPECT_EQ(IDNO, check());
  EXPECT_EQ(0, g_shown.load()) << "no window";
  EXPECT_EQ(1u, boxes().size());
}

// A quit request during the silent wait cancels the check and stays for the program's own loop.
TEST_F(InternetCheck, QuittingDuringTheSilentWaitCancelsAndStillQuits) {
  ASSERT_TRUE(begin());
  const DWORD thread = ::GetCurrentThreadId();
  script([thread] {
    ASSERT_TRUE(started());
    ::PostThreadMessage(thread, WM_QUIT, 5, 0);
  });
  EXPECT_EQ(IDCANCEL, check());
  EXPECT_EQ(0, g_shown.load()) << "no window";
  EXPECT_TRUE(boxes().empty());
  MSG msg{};
  bool quit = false;
  while (!quit && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT)
      quit = true;
    else
      ::DispatchMessage(&msg);
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(5u, msg.wParam);
}

// A check that starts while another waits: one answer reaches both.
INT_PTR g_innerResult = 0;
CWnd *g_owner = nullptr;
void runInnerCheck(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  CfrmInternetConnect inner(g_owner);
  g_innerResult = inner.checkConnection(CString());
}

TEST_F(InternetCheck, TwoChecksAtOnceBothHearTheAnswer) {
  ASSERT_TRUE(begin());
  g_owner = m_window;
  g_innerResult = 0;
  ::SetTimer(nullptr, 0, 0, runInnerCheck);
  script([this] {
    ASSERT_TRUE(started(2));
    uitest::Clock::advance(1000);
    answer(1);
  });
  EXPECT_EQ(IDYES, check());
  EXPECT_EQ(IDYES, g_innerResult);
  EXPECT_EQ(0, g_shown.load()) << "no window";
}

// Enter and Escape (the dialog's OK and Cancel commands) leave it open; its Cancel button and its
// close box end it as cancelled, without a warning.
TEST_F(InternetCheck, OnlyTheCancelButtonAndTheCloseBoxEndTheDialog) {
  ASSERT_TRUE(begin());
  bool stayed = false;
  script([&] {
    ASSERT_TRUE(showDialog());
    ::PostMessage(g_dialog, WM_COMMAND, IDOK, 0);
    ::PostMessage(g_dialog, WM_COMMAND, IDCANCEL, 0);
    ::PostMessage(g_dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(handled());
    stayed = shown();
    ::PostMessage(g_dialog, WM_COMMAND, MAKEWPARAM(CfrmInternetConnect::IDC_CANCEL_CHECK, BN_CLICKED), 0);
  });
  EXPECT_EQ(IDCANCEL, check());
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(boxes().empty());

  g_dialog = nullptr;
  g_started = 0;
  script([&] {
    ASSERT_TRUE(showDialog());
    ::PostMessage(g_dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(IDCANCEL, check());
  EXPECT_TRUE(boxes().empty());
}

// The dialog as it first shows, before any tick.
TEST_F(InternetCheck, Golden) {
  ASSERT_TRUE(begin());
  maintest::DialogScript steps({{"Internet Status", [](HWND dialog) {
                                   EXPECT_EQ("Checking for an active Internet connection...",
                                             windowText(::GetDlgItem(dialog, CfrmInternetConnect::IDC_STATUS)));
                                   EXPECT_EQ("&Cancel", windowText(
                                                            ::GetDlgItem(dialog, CfrmInternetConnect::IDC_CANCEL_CHECK)));
                                   maintest::expectClientGolden(dialog, "dialog_internet_status");
                                   ::PostMessage(dialog, WM_CLOSE, 0, 0);
                                 }}});
  script([] {
    ASSERT_TRUE(started());
    uitest::Clock::advance(2000);
  });
  EXPECT_EQ(IDCANCEL, check());
  EXPECT_TRUE(steps.finished());
}

// The Help menu's web pages: without a web host nothing happens at all; with one, a cancelled or
// failed check is all the user sees.
// The program's config.xml read again from another file, as at start-up.
struct ConfigLoader : NEB_CConfigFile {
  static void load(const fs::path &file) {
    (NEB_CConfigFile::getInstance()->*(&ConfigLoader::loadFile))(LUM_CString(file.c_str()));
  }
};

class WebPages : public InternetCheck {
protected:
  // A file without a host keeps the host read before: the next test starts from no file at all.
  // The browser recorded for web addresses goes with its folder, and so does its handler, so that
  // later tests in the same process open https addresses as before.
  void TearDown() override {
    NEB_CConfigFile::getInstance()->shutdown();
    for (const char *key : {"Software\\Classes\\https\\shell\\open\\command", "Software\\Classes\\https\\shell\\open",
                            "Software\\Classes\\https\\shell", "Software\\Classes\\https"})
      RegDeleteKeyA(HKEY_CURRENT_USER, key);
    InternetCheck::TearDown();
  }
  void webHost(const char *host) {
    NEB_CConfigFile::getInstance()->shutdown();
    if (*host == 0)
      return;
    std::ofstream(m_config.path() / "config.xml")
        << "<?xml version='1.0'?>\n<Config>\n\t<WebHost>" << host << "</WebHost>\n</Config>\n";
    ConfigLoader::load(m_config.path() / "config.xml");
  }
  void command(UINT id) {
    m_window->SendMessage(WM_COMMAND, id, 0);
    m_done = true;
    if (m_helper.joinable())
      m_helper.join();
  }
  // The user's browser for web addresses: it writes the address it was given into a file of
  // its own beside itself.
  void recordBrowser() {
    const fs::path browser = m_config.path() / "browser";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.$$.out\"\n";
    fs::permissions(browser, fs::perms::owner_all);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\https\\shell\\open\\command", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::string command = "\"" + browser.string() + "\" \"%1\"";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()), DWORD(command.size() + 1));
    RegCloseKey(key);
  }
  // The addresses the browser got so far, removed.
  std::vector<std::string> opened() {
    std::vector<std::string> addresses;
    for (const auto &entry : fs::directory_iterator(m_config.path()))
      if (entry.path().extension() == ".out") {
        std::ifstream in(entry.path());
        std::string address;
        std::getline(in, address);
        addresses.push_back(address);
        fs::remove(entry.path());
      }
    return addresses;
  }
  testsupport::TempDir m_config;
};

// Without a web host no check starts and no window opens; each command says the page is not
// available.
TEST_F(WebPages, WithoutAHostThePageIsNotAvailable) {
  ASSERT_TRUE(begin());
  webHost("");
  for (UINT id : {3219u, 3221u, 3222u})
    command(id);
  EXPECT_EQ(0, g_started.load());
  EXPECT_EQ(0, g_shown.load()) << "no window";
  ASSERT_EQ(3u, boxes().size());
  for (const auto &box : boxes()) {
    EXPECT_EQ("Page Not Available", box.caption);
    EXPECT_EQ("This page is not available: no web site is set for Marvane on this computer.", box.text);
  }
}

// An available internet opens the page's address in the browser; a cancelled or failed check
// opens nothing.
TEST_F(WebPages, TheCheckDecidesWhetherThePageOpens) {
  ASSERT_TRUE(begin());
  recordBrowser();
  webHost("https://pages.example.org");
  const struct {
    UINT id;
    const char *address;
  } pages[] = {{3221, "https://pages.example.org/online/support"},
               {3222, "https://pages.example.org/online/tutorial.asp?ID="},
               {3219, "https://pages.example.org/online/sendmarvanetoafriend.asp?ID="}};
  for (const auto &page : pages) {
    g_started = 0;
    script([this] {
      ASSERT_TRUE(started());
      answer(1);
    });
    command(page.id);
    std::vector<std::string> addresses;
    EXPECT_TRUE(pumpUntil([&] {
      for (const std::string &address : opened())
        addresses.push_back(address);
      return !addresses.empty();
    })) << page.id;
    ASSERT_EQ(1u, addresses.size()) << page.id;
    EXPECT_EQ(0u, addresses[0].find(page.address)) << addresses[0];
  }
  EXPECT_TRUE(boxes().empty());
  for (UINT id : {3219u, 3221u, 3222u}) {
    g_dialog = nullptr;
    g_started = 0;
    clearBoxes();
    script([] {
      ASSERT_TRUE(showDialog());
      ::PostMessage(g_dialog, WM_CLOSE, 0, 0);
    });
    command(id);
    EXPECT_EQ(1, g_started.load()) << id;
    EXPECT_TRUE(boxes().empty()) << id << ": a cancel ends silently";

    g_started = 0;
    g_startResult = E_FAIL;
    command(id);
    g_startResult = kCheckStarted;
    ASSERT_EQ(1u, boxes().size()) << id;
    EXPECT_EQ("Internet Unavailable", boxes()[0].caption) << id;
  }
  pump();
  EXPECT_TRUE(opened().empty());
}

} // namespace
