// The tool's dialogs on the handheld's screen: the main dialog with a test manager that has
// this device's names from the test (10.77.0.1, "ann-pc") and no probes, results posted from
// other threads, the buttons, Add Ip and Local Info run modally from the main dialog, and
// their pictures.
// (first: its probe events name a kind ERROR, which the drawing layer defines as a macro)
#include "Reach_ManagerFixture.h"

#include "CAddIpDlg.h"
#include "CLocalInfoDlg.h"
#include "CReachabilityDlg.h"
#include "NEB_CDiagnosticSettings.h"
#include "TempDir.h"
#include "UiTest.h"
#include "resource.h"
#include "win32_system.h"

#include <commctrl.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using reachtest::ManagerDevice;
using reachtest::TestManager;
using reachtest::utf8;

std::string text(const TCHAR *value) { return utf8(LUM_CString(value)); }

std::string windowText(HWND window) {
  TCHAR buffer[512] = {};
  ::GetWindowText(window, buffer, 512);
  return text(buffer);
}

// The dialog with a manager whose device names come from the test.
class TestDialog : public CReachabilityDlg {
public:
  TestManager *manager() { return static_cast<TestManager *>(m_pManager.get()); }
  HWND list() const { return m_results.m_hWnd; }

protected:
  std::unique_ptr<NEB_CTestManager> createTestManager() override {
    return std::make_unique<TestManager>(this, "ann-pc");
  }
};

// The texts of the message boxes shown, each answered with OK.
std::vector<std::string> &shownBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Runs a script on the modal dialog a button opens: the message is posted to a hidden
// window before the button is pressed, so the modal dialog's own loop dispatches it.
class ModalScript {
public:
  ModalScript() {
    static bool registered = [] {
      WNDCLASS windowClass{};
      windowClass.lpfnWndProc = proc;
      windowClass.lpszClassName = _T("ReachScript");
      return ::RegisterClass(&windowClass) != 0;
    }();
    (void)registered;
    m_window = ::CreateWindowEx(0, _T("ReachScript"), _T(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  ~ModalScript() {
    if (::IsWindow(m_window))
      ::DestroyWindow(m_window);
    current() = nullptr;
  }
  // The script gets the modal dialog; it must close it.
  void arm(HWND owner, std::function<void(HWND)> script) {
    m_owner = owner;
    m_script = std::move(script);
    m_ran = false;
    current() = this;
    ::PostMessage(m_window, WM_APP, 0, 0);
  }
  bool ran() const { return m_ran; }

private:
  static ModalScript *&current() {
    static ModalScript *script = nullptr;
    return script;
  }
  static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP || current() == nullptr)
      return ::DefWindowProc(window, message, wParam, lParam);
    ModalScript *self = current();
    HWND modal = ::GetActiveWindow();
    if (modal == nullptr || modal == self->m_owner || modal == window) {
      ::PostMessage(window, WM_APP, 0, 0); // the dialog is not up yet
      return 0;
    }
    current() = nullptr;
    self->m_ran = true;
    self->m_script(modal);
    return 0;
  }

  HWND m_window = nullptr;
  HWND m_owner = nullptr;
  std::function<void(HWND)> m_script;
  bool m_ran = false;
};

void press(HWND dialog, int id) { ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog, id))); }

// The recorder sees a subclassed control's message twice (the class layer's procedure, then
// the control's own): one entry each.
std::vector<std::string> once(const std::vector<std::string> &sequence) {
  std::vector<std::string> out;
  for (const std::string &entry : sequence)
    if (out.empty() || out.back() != entry)
      out.push_back(entry);
  return out;
}

// Clicks a control where the user would, through the real input path.
void click(HWND control) {
  RECT rect;
  ::GetWindowRect(control, &rect);
  uitest::Input::click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

class ReachabilityDialog : public uitest::UiTest {
protected:
  void SetUp() override {
    NEB_CLocalAddresses::setInstance(&m_addresses);
    // A test makes no probe: the results come from the test.
    for (const char *kind : {"udp selected", "tcpip selected", "ping selected", "multicast selected"})
      ManagerDevice::set(kind, "no");
    shownBoxes().clear();
    win32::setMessageBoxHook([](const std::string &, const std::string &boxText, UINT) {
      shownBoxes().push_back(boxText);
      return IDOK;
    });
    ::InitCommonControls(); // as the program does before its dialog
    ASSERT_TRUE(m_dialog.Create(CReachabilityDlg::IDD));
    uihost::pump();
  }
  void TearDown() override {
    if (m_dialog.m_hWnd != nullptr)
      m_dialog.DestroyWindow();
    win32::setMessageBoxHook(nullptr);
    uitest::UiTest::TearDown();
    CWnd::DeleteTempMap();
    NEB_CLocalAddresses::setInstance(nullptr);
  }

  HWND dialog() const { return m_dialog.m_hWnd; }
  HWND item(int id) const { return ::GetDlgItem(dialog(), id); }

  int rows() const { return int(::SendMessage(m_dialog.list(), LVM_GETITEMCOUNT, 0, 0)); }
  std::string cell(int row, int column) const {
    TCHAR buffer[256] = {};
    LVITEM entry{};
    entry.iSubItem = column;
    entry.pszText = buffer;
    entry.cchTextMax = 256;
    ::SendMessage(m_dialog.list(), LVM_GETITEMTEXT, WPARAM(row), LPARAM(&entry));
    return text(buffer);
  }
  std::vector<std::string> row(int index) const {
    std::vector<std::string> cells;
    for (int column = 0; column < 6; ++column)
      cells.push_back(cell(index, column));
    return cells;
  }
  // Results as a probe thread gives them, then applied by the window's loop.
  void postFromAnotherThread(const std::function<void()> &results) {
    std::thread poster(results);
    poster.join();
    uihost::pump();
  }
  // Runs Add Ip with the four bytes and, when given, a name typed into its edit; the script
  // presses OK, and Cancel when OK refused (with a box) and left the dialog open. True when
  // OK took the address; focused: the control that had the focus after OK.
  bool addIp(const std::vector<const TCHAR *> &bytes, const char *typedName = nullptr, int *focused = nullptr) {
    bool closedByOk = false;
    m_script.arm(dialog(), [&](HWND add) {
      const int fields[] = {IDC_IP_BYTE1, IDC_IP_BYTE2, IDC_IP_BYTE3, IDC_IP_BYTE4};
      for (int i = 0; i < 4; ++i)
        ::SetDlgItemText(add, fields[i], bytes[size_t(i)]);
      if (typedName != nullptr) {
        HWND name = ::GetDlgItem(add, IDC_DISPLAY_NAME);
        ::SetWindowText(name, _T(""));
        for (const char *c = typedName; *c != 0; ++c)
          ::SendMessage(name, WM_CHAR, WPARAM(*c), 0);
      }
      size_t boxes = shownBoxes().size();
      ::SendMessage(add, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      closedByOk = shownBoxes().size() == boxes;
      if (focused != nullptr)
        *focused = ::GetDlgCtrlID(::GetFocus());
      if (!closedByOk)
        ::SendMessage(add, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    press(dialog(), IDC_ADD_IP);
    EXPECT_TRUE(m_script.ran());
    return closedByOk;
  }

  ManagerDevice m_device;
  reachtest::ChosenAddresses m_addresses{{"10.77.0.1"}};
  TestDialog m_dialog;
  ModalScript m_script;
};

TEST_F(ReachabilityDialog, OpensWithItsColumnsStopDisabledAndTheLocalAddressTitle) {
  const char *headings[] = {"IP-Address (name)",  "Quality (%)",      "Mcast (Recv/Total)",
                            "Tcpip (Recv/Total)", "Udp (Recv/Total)", "Ping (Ack/Sent)"};
  for (int column = 0; column < 6; ++column) {
    TCHAR buffer[64] = {};
    LVCOLUMN entry{};
    entry.mask = LVCF_TEXT | LVCF_FMT;
    entry.pszText = buffer;
    entry.cchTextMax = 64;
    ASSERT_TRUE(::SendMessage(m_dialog.list(), LVM_GETCOLUMN, WPARAM(column), LPARAM(&entry)));
    EXPECT_EQ(headings[column], text(buffer));
    EXPECT_EQ(LVCFMT_CENTER, entry.fmt & 3);
  }
  EXPECT_FALSE(::SendMessage(m_dialog.list(), LVM_GETCOLUMN, 6, 0));
  EXPECT_EQ(0, rows());
  EXPECT_TRUE(::IsWindowEnabled(item(IDC_START)));
  EXPECT_FALSE(::IsWindowEnabled(item(IDC_STOP)));
  EXPECT_EQ("10.77.0.1  (ann-pc)", windowText(dialog()));
  EXPECT_NE(nullptr, reinterpret_cast<HICON>(::SendMessage(dialog(), WM_GETICON, ICON_BIG, 0)));
}

// The first new label takes row 0, each later one row 1; a known label updates its row. The
// view's columns multicast, udp, tcpip and ping fill list columns 2, 4, 3 and 5.
TEST_F(ReachabilityDialog, ResultsFromAnotherThreadFillRowsAndColumns) {
  postFromAnotherThread([this] {
    m_dialog.updateResult(_T("10.0.0.1 (a)"), 50, NEB_IResultView::MULTICAST, 1, 2);
    m_dialog.updateResult(_T("10.0.0.2 (b)"), 60, NEB_IResultView::UDP, 3, 4);
    m_dialog.updateResult(_T("10.0.0.3 (c)"), 70, NEB_IResultView::TCPIP, 5, 6);
    m_dialog.updateResult(_T("10.0.0.2 (b)"), 80, NEB_IResultView::PING, 7, 8);
  });
  ASSERT_EQ(3, rows());
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1 (a)", "50", "1/2", "", "", ""}), row(0));
  EXPECT_EQ((std::vector<std::string>{"10.0.0.3 (c)", "70", "", "5/6", "", ""}), row(1));
  EXPECT_EQ((std::vector<std::string>{"10.0.0.2 (b)", "80", "", "", "3/4", "7/8"}), row(2));
  // counters wider than an int show as they are
  postFromAnotherThread([this] { m_dialog.updateResult(_T("10.0.0.1 (a)"), 0, NEB_IResultView::UDP, 1, 3000000000LL); });
  EXPECT_EQ("1/3000000000", cell(0, 4));
}

// Labels longer than any fixed buffer (a named peer's name has no limit) keep one row each,
// updated in place; a label that begins another one's text does not take its row.
TEST_F(ReachabilityDialog, LongLabelsKeepOneRowEach) {
  const std::string base = "10.0.0.1 (" + std::string(289, 'x') + ")"; // 300 characters
  std::string other = base;
  other[280] = 'y';
  const std::string longer = base + "\xF0\x9D\x84\x9E"; // one character outside 16 bits more
  auto post = [this](const std::string &label, int quality, int column, int received) {
    postFromAnotherThread([&] { m_dialog.updateResult(LUM_CString(label.c_str()), quality, column, received, 10); });
  };
  post(longer, 10, NEB_IResultView::PING, 1);
  post(base, 20, NEB_IResultView::MULTICAST, 2);
  post(other, 30, NEB_IResultView::UDP, 3);
  post(base, 40, NEB_IResultView::TCPIP, 4);
  post(base, 50, NEB_IResultView::MULTICAST, 5);
  post(longer, 60, NEB_IResultView::PING, 6);
  ASSERT_EQ(3, rows());
  auto label = [this](int index) {
    TCHAR buffer[1024] = {};
    LVITEM entry{};
    entry.pszText = buffer;
    entry.cchTextMax = 1024;
    ::SendMessage(m_dialog.list(), LVM_GETITEMTEXT, WPARAM(index), LPARAM(&entry));
    return text(buffer);
  };
  auto figures = [this](int index) {
    std::vector<std::string> cells = row(index);
    return std::vector<std::string>(cells.begin() + 1, cells.end());
  };
  EXPECT_EQ(longer, label(0));
  EXPECT_EQ((std::vector<std::string>{"60", "", "", "", "6/10"}), figures(0));
  EXPECT_EQ(other, label(1));
  EXPECT_EQ(base, label(2));
  EXPECT_EQ((std::vector<std::string>{"50", "5/10", "4/10", "", ""}), figures(2));
}

// Start empties the list, disables itself and hands the focus to Stop; Stop the reverse.
TEST_F(ReachabilityDialog, StartAndStopSwapTheButtonsAndTheFocus) {
  postFromAnotherThread([this] { m_dialog.updateResult(_T("10.0.0.1 (a)"), 50, NEB_IResultView::UDP, 1, 2); });
  ASSERT_EQ(1, rows());
  uitest::Recorder recorder;
  recorder.watch(item(IDC_START));
  recorder.watch(item(IDC_STOP));
  recorder.only({WM_ENABLE, WM_SETFOCUS, WM_KILLFOCUS});
  const std::vector<std::pair<HWND, std::string>> names{{item(IDC_START), "start"}, {item(IDC_STOP), "stop"}};

  recorder.start();
  click(item(IDC_START));
  recorder.stop();
  EXPECT_EQ(0, rows());
  EXPECT_FALSE(::IsWindowEnabled(item(IDC_START)));
  EXPECT_TRUE(::IsWindowEnabled(item(IDC_STOP)));
  EXPECT_EQ(item(IDC_STOP), ::GetFocus());
  EXPECT_EQ("10.77.0.1  (ann-pc)", windowText(dialog()));
  EXPECT_EQ((std::vector<std::string>{"start:WM_SETFOCUS", "stop:WM_ENABLE", "start:WM_KILLFOCUS", "start:WM_ENABLE",
                                      "stop:WM_SETFOCUS"}),
            once(recorder.sequence(names)));

  recorder.start();
  click(item(IDC_STOP));
  recorder.stop();
  EXPECT_TRUE(::IsWindowEnabled(item(IDC_START)));
  EXPECT_FALSE(::IsWindowEnabled(item(IDC_STOP)));
  EXPECT_EQ(item(IDC_START), ::GetFocus());
  // disabling the focused Stop takes its focus first
  EXPECT_EQ((std::vector<std::string>{"stop:WM_KILLFOCUS", "stop:WM_ENABLE", "start:WM_ENABLE", "start:WM_SETFOCUS"}),
            once(recorder.sequence(names)));
}

// Bytes outside 0..255 are refused by validation; 0.0.0.0 and group or broadcast addresses
// are no peer's; each refusal keeps the dialog open and adds nothing.
TEST_F(ReachabilityDialog, AddIpRefusesWhatNamesNoPeer) {
  struct Case {
    std::vector<const TCHAR *> bytes;
    std::string box;
    int focused;
  };
  const std::string noPeer = "Ip Address: enter the address of a peer; 0.0.0.0 and addresses from 224.0.0.0 up "
                             "(groups and broadcast) are none.";
  const Case cases[] = {
      {{_T("10"), _T("256"), _T("0"), _T("1")}, "Enter an integer between 0 and 255.", IDC_IP_BYTE2},
      {{_T("0"), _T("0"), _T("0"), _T("0")}, noPeer, IDC_IP_BYTE1},
      {{_T("224"), _T("0"), _T("0"), _T("1")}, noPeer, IDC_IP_BYTE1},
      {{_T("255"), _T("255"), _T("255"), _T("255")}, noPeer, IDC_IP_BYTE1},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.box);
    shownBoxes().clear();
    int focused = 0;
    EXPECT_FALSE(addIp(each.bytes, nullptr, &focused));
    EXPECT_EQ(std::vector<std::string>{each.box}, shownBoxes());
    // the dialog stayed with the refused field focused
    EXPECT_EQ(each.focused, focused);
  }
  press(dialog(), IDC_RESET);
  uihost::pump();
  EXPECT_EQ(0, rows());
}

// An added peer with the default name shows with zeros after Reset; a typed name keeps 15
// characters; Log writes their statistics lines.
TEST_F(ReachabilityDialog, AddedPeersShowAfterResetAndLogWritesTheirLines) {
  EXPECT_TRUE(addIp({_T("10"), _T("0"), _T("0"), _T("7")}));
  EXPECT_TRUE(addIp({_T("10"), _T("0"), _T("0"), _T("8")}, "abcdefghijklmnop"));
  EXPECT_TRUE(shownBoxes().empty());
  click(item(IDC_RESET));
  ASSERT_EQ(2, rows());
  std::vector<std::vector<std::string>> shown{row(0), row(1)};
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ((std::vector<std::string>{"10.0.0.7 (manually added)", "0", "0/0", "0/0", "0/0", "0/0"}), shown[0]);
  EXPECT_EQ((std::vector<std::string>{"10.0.0.8 (abcdefghijklmno)", "0", "0/0", "0/0", "0/0", "0/0"}), shown[1]);

  click(item(IDC_LOG));
  m_dialog.DestroyWindow(); // the manager goes with the window and flushes the log
  std::vector<std::string> statistics;
  std::string all;
  for (const std::string &line : reachtest::logLines(ManagerDevice::logPath())) {
    all += line + "\n";
    // "hh:mm:ss " and the line
    if (line.size() > 9 && line.compare(9, 8, "S Name: ") == 0)
      statistics.push_back(line.substr(9));
  }
  ASSERT_EQ(2u, statistics.size()) << all;
  std::sort(statistics.begin(), statistics.end());
  EXPECT_EQ(0u, statistics[0].find("S Name: 10.0.0.7 (manually added)"));
  EXPECT_NE(std::string::npos, statistics[0].find(" Quality:   0% Multicast:     0 / 0"));
  EXPECT_EQ(0u, statistics[1].find("S Name: 10.0.0.8 (abcdefghijklmno)"));
}

TEST_F(ReachabilityDialog, InfoShowsTheSystemInformationText) {
  std::string shown;
  m_script.arm(dialog(), [&](HWND info) {
    int length = ::GetWindowTextLength(::GetDlgItem(info, IDC_LOCAL_INFO));
    std::vector<TCHAR> buffer(size_t(length) + 1);
    ::GetDlgItemText(info, IDC_LOCAL_INFO, buffer.data(), length + 1);
    shown = text(buffer.data());
    ::SendMessage(info, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  click(item(IDC_INFO));
  ASSERT_TRUE(m_script.ran());
  std::string expected = utf8(m_dialog.manager()->getSystemInfoText());
  EXPECT_NE(std::string::npos, expected.find("**System Settings**"));
  EXPECT_EQ(expected, shown);
}

// Results that keep coming while the dialog closes: the ones posted before are freed with
// the window, later ones are not posted (the sanitizer's leak check sees every record).
TEST_F(ReachabilityDialog, ClosingWhileResultsArriveLeavesNoRecord) {
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::thread poster([&] {
    while (!stop) {
      m_dialog.updateResult(_T("10.0.0.1 (a)"), 1, NEB_IResultView::PING, posted, posted + 1);
      ++posted;
      std::this_thread::yield();
    }
  });
  while (posted < 1000)
    std::this_thread::yield();
  // The poster never pauses, so the queue need never run dry (serving it until empty can
  // last as long as the poster keeps ahead): results are applied until the row shows, and
  // the rest are still queued when the window closes.
  MSG message;
  while (rows() == 0 && ::PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessage(&message);
  }
  EXPECT_EQ(1, rows());
  EXPECT_TRUE(::PeekMessage(&message, dialog(), CReachabilityDlg::WM_NEB_RESULT, CReachabilityDlg::WM_NEB_RESULT,
                            PM_NOREMOVE));
  m_dialog.DestroyWindow();
  int atClose = posted;
  while (posted < atClose + 1000)
    std::this_thread::yield();
  stop = true;
  poster.join();
  EXPECT_FALSE(::PeekMessage(&message, nullptr, CReachabilityDlg::WM_NEB_RESULT, CReachabilityDlg::WM_NEB_RESULT,
                             PM_NOREMOVE));
}

// The version block carries the project's version, which the tool's version text reads.
TEST_F(ReachabilityDialog, VersionTextIsTheProjectsVersion) {
  TCHAR path[1024] = {};
  ::GetModuleFileName(nullptr, path, 1024);
  EXPECT_EQ("Version " MARVANE_PROJECT_VERSION, utf8(NEB_CDiagnosticSettings::versionText(LUM_CString(path))));
}

// The dialog's window on the screen, each visible control inside its client area (a text, list or
// button cut off by the window's edge, or a window whose close box is off the screen, fails).
void expectLaidOutInside(HWND dialog, const char *name) {
  SCOPED_TRACE(name);
  RECT window{};
  ::GetWindowRect(dialog, &window);
  EXPECT_GE(window.left, 0);
  EXPECT_GE(window.top, 0);
  EXPECT_LE(window.right, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(window.bottom, ::GetSystemMetrics(SM_CYSCREEN));
  RECT client{};
  ::GetClientRect(dialog, &client);
  int controls = 0;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child))
      continue;
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rect), 2);
    EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= client.right && rect.bottom <= client.bottom)
        << "control " << ::GetDlgCtrlID(child) << " at " << rect.left << "," << rect.top << "-" << rect.right << ","
        << rect.bottom << " in a client area of " << client.right << "x" << client.bottom;
    ++controls;
  }
  EXPECT_GT(controls, 0);
}

// The main dialog, Add Ip and Local Info on the handheld's screen, with whatever faces this machine
// has (the test below runs it again with DejaVu alone).
TEST_F(ReachabilityDialog, EveryDialogLiesOnTheScreenWithItsControlsInside) {
  expectLaidOutInside(dialog(), "main");
  m_script.arm(dialog(), [&](HWND add) {
    expectLaidOutInside(add, "Add Ip");
    ::SendMessage(add, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  press(dialog(), IDC_ADD_IP);
  ASSERT_TRUE(m_script.ran());
  CLocalInfoDlg local(&m_dialog);
  m_script.arm(dialog(), [&](HWND shown) {
    expectLaidOutInside(shown, "Local Info");
    ::SendMessage(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  local.DoModal();
  ASSERT_TRUE(m_script.ran());
}

// With only the fonts the packages depend on (DejaVu; a fresh machine has no classic faces): the
// test above again, in a process of its own whose mount namespace covers the classic faces'
// folder with an empty one.
TEST(ReachabilityDialogFonts, EveryDialogFitsWithOnlyThePackagesFonts) {
  if (::access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) != 0)
    GTEST_SKIP() << "DejaVu is not installed (fonts-dejavu-core)";
  if (::geteuid() != 0)
    GTEST_SKIP() << "hiding the classic faces takes a mount namespace of the test's own (root)";
  testsupport::TempDir folder;
  const std::string output = (folder.path() / "output.txt").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::dup2(file, 2);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(90);
    if (::access("/usr/share/wine/fonts", F_OK) == 0 &&
        ::mount("none", "/usr/share/wine/fonts", "tmpfs", MS_RDONLY, nullptr) != 0)
      ::_exit(91);
    ::execl("/proc/self/exe", "test_reachability_ui",
            "--gtest_filter=ReachabilityDialog.EveryDialogLiesOnTheScreenWithItsControlsInside", nullptr);
    ::_exit(92);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(std::string::npos, text.find("[  PASSED  ] 1 test.")) << text;
}

// Pictures (with the font files they were drawn with): the main dialog with three rows,
// Add Ip and Local Info as they open.
TEST_F(ReachabilityDialog, Pictures) {
  postFromAnotherThread([this] {
    m_dialog.updateResult(_T("10.77.0.9 (bob-pc)"), 100, NEB_IResultView::UDP, 12, 12);
    m_dialog.updateResult(_T("10.77.0.7 (cy)"), 50, NEB_IResultView::TCPIP, 6, 12);
    m_dialog.updateResult(_T("10.77.0.8 (manually added)"), 0, NEB_IResultView::PING, 0, 12);
  });
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(dialog()), "reachability_main", true);

  uihost::Image addIp;
  m_script.arm(dialog(), [&](HWND add) {
    uihost::pump();
    addIp = uihost::captureWindow(add);
    ::SendMessage(add, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  press(dialog(), IDC_ADD_IP);
  ASSERT_TRUE(m_script.ran());
  uitest::expectGolden(addIp, "reachability_addip", true);

  uihost::Image info;
  CLocalInfoDlg local(&m_dialog);
  local.m_text = _T("**System Settings**\r\nMicrosoft Pocket PC version 5.0  Build 1400\r\nOwner: ann\r\n"
                    "**End of System Settings**\r\n**IP Settings**\r\n   Local Host Name: ann-pc\r\n");
  m_script.arm(dialog(), [&](HWND shown) {
    uihost::pump();
    info = uihost::captureWindow(shown);
    ::SendMessage(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  local.DoModal();
  ASSERT_TRUE(m_script.ran());
  uitest::expectGolden(info, "reachability_localinfo", true);
}

} // namespace
