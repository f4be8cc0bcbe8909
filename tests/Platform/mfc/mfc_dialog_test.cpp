// Dialogs of the class layer: data exchange and validation (a radio group numbered by its
// buttons only, a text between them taking no number), modal runs by resource id
// and from a template in memory, the modal loop of a window, and threads.
#include "MfcTest.h"
#include "afxdisp.h"
#include "res/mfc_resource.h"

#include <atomic>

namespace {

// Cyrillic in the build's width.
CString cyrillic() {
#ifdef UNICODE
  // The cast holds because TCHAR is 16 bits wide in the UNICODE build, as char16_t is. The word
  // has six letters, so with the "!" appended later the name is seven characters, within the eight
  // that DDV_MaxChars allows.
  return CString(reinterpret_cast<LPCTSTR>(u"Привет"));
#else
  return CString("Привет");
#endif
}

// A dialog driven from inside its own modal loop: OnInitDialog posts WM_APP, the loop delivers it
// to OnScript, and the test's script then acts as the user. DoModal blocks the test body
// meanwhile, so checks on the live controls belong in the script and checks on the exchanged
// members come after it.
class CFormDialog : public CDialog {
public:
  CFormDialog() : CDialog(IDD_FORM) {}
  CString m_name;
  int m_check = 0;
  // Zero-based position in the group; -1 means no button is checked.
  int m_radio = -1;
  LRESULT OnScript(WPARAM, LPARAM) {
    // Without a script nothing here closes the dialog, and DoModal keeps waiting for input.
    if (script) script(this);
    return 0;
  }
  BOOL OnInitDialog() override {
    // The base call comes first because it runs DoDataExchange towards the controls; the script
    // relies on m_edit being attached and the fields being filled.
    CDialog::OnInitDialog();
    // Posted rather than sent, so that the script starts after initialisation has finished and the
    // loop is running.
    PostMessage(WM_APP);
    return TRUE;
  }
  // Ending with the button's own id lets a test tell this way out from IDOK.
  void OnGetFiles() { EndDialog(IDC_GETFILES); }
  CEdit m_edit;
  // Runs in both directions: members to controls at initialisation, controls to members on OK. The
  // length check has to follow the DDX_Text of the same field, because a refusal puts the focus on
  // the control exchanged last.
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Control(dx, IDC_NAME, m_edit);
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 8);
    DDX_Check(dx, IDC_CHECK, m_check);
    DDX_Radio(dx, IDC_RADIO1, m_radio);
  }
  // A plain function pointer, so a script is a lambda without captures and reaches its state
  // through the dialog it is handed.
  void (*script)(CFormDialog *) = nullptr;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFormDialog, CDialog)
ON_MESSAGE(WM_APP, &CFormDialog::OnScript)
ON_BN_CLICKED(IDC_GETFILES, &CFormDialog::OnGetFiles)
END_MESSAGE_MAP()

class Dialogs : public MfcTest {};

TEST_F(Dialogs, DataExchangeRoundTrips) {
  CFormDialog d;
  d.m_name = cyrillic();
  d.m_check = 1;
  // Index 2 is the third button, IDC_RADIO3. The script later checks IDC_RADIO2, which comes back
  // as 1.
  d.m_radio = 2;
  d.script = [](CFormDialog *dlg) {
    // the member wraps the dialog's own control
    EXPECT_EQ(dlg->m_edit.m_hWnd, ::GetDlgItem(dlg->m_hWnd, IDC_NAME));
    // FromHandlePermanent makes no temporary wrapper, so a match proves that m_edit itself is
    // attached to the control.
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg->m_edit.m_hWnd), &dlg->m_edit);
    CString text;
    dlg->GetDlgItemText(IDC_NAME, text);
    EXPECT_TRUE(text == cyrillic());
    EXPECT_EQ(dlg->SendDlgItemMessage(IDC_CHECK, BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(dlg->SendDlgItemMessage(IDC_RADIO3, BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(dlg->SendDlgItemMessage(IDC_RADIO1, BM_GETCHECK), BST_UNCHECKED);
    // the user changes everything, then OK
    dlg->SetDlgItemText(IDC_NAME, cyrillic() + TEXT("!"));
    dlg->SendDlgItemMessage(IDC_CHECK, BM_SETCHECK, BST_UNCHECKED);
    CheckRadioButton(dlg->m_hWnd, IDC_RADIO1, IDC_RADIO3, IDC_RADIO2);
    // Sent, not posted: the exchange into the members and the request to end the dialog are done
    // when this returns.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_TRUE(d.m_name == cyrillic() + TEXT("!"));
  EXPECT_EQ(d.m_check, 0);
  EXPECT_EQ(d.m_radio, 1);
  // The window is gone after DoModal, yet the object and its exchanged members remain readable.
  EXPECT_EQ(d.m_hWnd, nullptr);
}

TEST_F(Dialogs, ARefusedValueKeepsTheDialogWithItsControlFocused) {
  CFormDialog d;
  d.script = [](CFormDialog *dlg) {
    // Twelve characters against a limit of eight, so the next OK is refused.
    dlg->SetDlgItemText(IDC_NAME, TEXT("far too long"));
    // Focus is moved away first; finding it on the edit afterwards can then be put down to the
    // refusal.
    dlg->GotoDlgCtrl(dlg->GetDlgItem(IDC_CHECK));
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // still open, the edit focused with its text selected
    EXPECT_TRUE(IsWindow(dlg->m_hWnd));
    EXPECT_EQ(GetFocus(), dlg->GetDlgItem(IDC_NAME)->m_hWnd);
    DWORD s = 0, e = 0;
    // A selection from 0 to 12 covers the whole refused text, ready to be typed over.
    dlg->SendDlgItemMessage(IDC_NAME, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 12u);
    // The hook installed by MfcTest records the text and answers IDOK, so no box waits for a user.
    // Comparing the whole list also proves that just one box appeared.
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"Enter no more than 8 characters."});
    dlg->SetDlgItemText(IDC_NAME, TEXT("short"));
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_TRUE(d.m_name == TEXT("short"));
}

TEST_F(Dialogs, EnterSendsTheTemplatesDefaultIdAlsoFromAnEdit) {
  CFormDialog d;
  d.script = [](CFormDialog *dlg) {
    // With the focus in an edit, the resulting id cannot come from a focused button; it has to be
    // the template's default one.
    dlg->GotoDlgCtrl(dlg->GetDlgItem(IDC_NAME));
    keyDownUp(VK_RETURN);
  };
  EXPECT_EQ(d.DoModal(), IDC_GETFILES);
}

// The generic message dialog's template: built in memory, its own class over DefDlgProc.
class CMessageDialog : public CDialog {
public:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    TCHAR cls[32];
    // Read while the window exists, since the test looks at the name after DoModal has returned.
    GetClassName(m_hWnd, cls, 32);
    className = cls;
    PostMessage(WM_APP);
    return TRUE;
  }
  LRESULT OnScript(WPARAM, LPARAM) {
    // Read in a posted message, by which time the modal run should have shown the dialog.
    visibleAtFirstMessage = IsWindowVisible();
    keyDownUp(VK_RETURN);
    return 0;
  }
  CString className;
  bool visibleAtFirstMessage = false;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMessageDialog, CDialog)
ON_MESSAGE(WM_APP, &CMessageDialog::OnScript)
END_MESSAGE_MAP()

TEST_F(Dialogs, InitModalIndirectWithAnInMemoryTemplateAndItsOwnClass) {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefDlgProc;
  // DefDlgProc keeps its per-dialog state in these extra window bytes, so a class built on it has
  // to reserve them.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = TEXT("NEB_CDialog");
  ASSERT_TRUE(AfxRegisterClass(&wc));
  ASSERT_TRUE(AfxRegisterClass(&wc)) << "registering again is no failure";
  // The wide structure is used in both builds because the template stores its strings as UTF-16.
  LOGFONTW system{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(system), &system);
  DlgBuilder t(0x14C00A45u & ~DS_SETFONT, 0, 0, 0, 120, 60, u"Question", 10,
               std::u16string(reinterpret_cast<const char16_t *>(system.lfFaceName)), u"NEB_CDialog");
  t.item(WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 35, 40, 50, 14, IDOK, u"Button", u"OK");
  CMessageDialog d;
  // The window is created later, in DoModal, so the builder that holds the template has to stay in
  // scope until then.
  ASSERT_TRUE(d.InitModalIndirect(t.get(), nullptr));
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_TRUE(d.className == TEXT("NEB_CDialog"));
  EXPECT_TRUE(d.visibleAtFirstMessage) << "the template asks for a visible dialog";
}

// A window's own modal loop: shown when the queue first runs dry, ended from a timer.
class CModal : public CWnd {
public:
  // Starts true while the test expects false, so the test also fails if OnFirst is not reached.
  bool visibleAtFirstMessage = true;
  LRESULT OnFirst(WPARAM, LPARAM) {
    visibleAtFirstMessage = IsWindowVisible();
    SetTimer(1, 100, nullptr);
    return 0;
  }
  void OnTimer(UINT_PTR id) {
    // Stops the repeating timer, so the loop is ended once.
    KillTimer(id);
    EndModalLoop(7);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CModal, CWnd)
ON_MESSAGE(WM_APP, &CModal::OnFirst)
ON_WM_TIMER()
END_MESSAGE_MAP()

class COwner : public CWnd {
public:
  // The window whose visibility is sampled; while it is null, OnEnterIdle records false.
  CWnd *watched = nullptr;
  std::vector<bool> visibleAtIdle;
  LRESULT OnEnterIdle(WPARAM, LPARAM lp) {
    // For WM_ENTERIDLE, lParam carries the handle of the window whose loop is idle.
    visibleAtIdle.push_back(watched && ::IsWindowVisible(HWND(lp)));
    // time passes while the loop waits
    uitest::Clock::advance(100);
    // An empty message gives the loop something to fetch, so it goes round again and can notice
    // the timer that the 100 ms step has made due.
    PostMessage(WM_NULL);
    return 0;
  }
  LRESULT OnFromThread(WPARAM wp, LPARAM lp) {
    // Stored before the loop is ended, so the value is there when RunModalLoop returns. The wParam
    // becomes that call's result.
    fromThread = DWORD(lp);
    if (modal) modal->EndModalLoop(int(wp));
    return 0;
  }
  DWORD fromThread = 0;
  CWnd *modal = nullptr;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_MESSAGE(WM_ENTERIDLE, &COwner::OnEnterIdle)
ON_MESSAGE(WM_APP + 5, &COwner::OnFromThread)
END_MESSAGE_MAP()

TEST_F(Dialogs, RunModalLoopShowsAtFirstIdleAndEndsFromATimer) {
  COwner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), TEXT("Owner"), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  CModal modal;
  // Created without WS_VISIBLE and with the owner as parent: it starts hidden, and its idle
  // messages go to the owner.
  ASSERT_TRUE(modal.CreateEx(0, AfxRegisterWndClass(0), TEXT("Modal"), WS_POPUP, 10, 10, 50, 50, owner.m_hWnd, nullptr));
  owner.watched = &modal;
  // Queued before the loop starts, so OnFirst runs ahead of the first idle, while the window is
  // still hidden.
  modal.PostMessage(WM_APP);
  EXPECT_EQ(modal.RunModalLoop(MLF_SHOWONIDLE), 7);
  EXPECT_FALSE(modal.visibleAtFirstMessage);
  ASSERT_FALSE(owner.visibleAtIdle.empty());
  EXPECT_TRUE(owner.visibleAtIdle.front());
}

// Works with the raw handle, because the map from handles to CWnd objects is kept per thread.
UINT postFromWorker(LPVOID p) {
  ::PostMessage(HWND(p), WM_APP + 5, 42, LPARAM(GetCurrentThreadId()));
  return 0;
}

TEST_F(Dialogs, AfxBeginThreadPostsToTheMainWindow) {
  COwner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), TEXT("Main"), WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // The owner runs the loop and also ends it, when the worker's message arrives with 42 as the
  // result.
  owner.modal = &owner;
  CWinThread *t = AfxBeginThread(postFromWorker, owner.m_hWnd);
  ASSERT_TRUE(t);
  EXPECT_EQ(owner.RunModalLoop(MLF_NOIDLEMSG), 42);
  EXPECT_NE(owner.fromThread, 0u);
  EXPECT_NE(owner.fromThread, GetCurrentThreadId());
}

// A thread with its own queue: it reports to the main window, and a thread message ends it.
std::atomic<HWND> g_main{nullptr};
class CUiThread : public CWinThread {
  DECLARE_DYNCREATE(CUiThread)
public:
  // Runs on the new thread, so the id it posts is that thread's own. Returning TRUE lets the
  // thread go on to its message loop.
  BOOL InitInstance() override {
    ::PostMessage(g_main.load(), WM_APP + 5, 1, LPARAM(GetCurrentThreadId()));
    return TRUE;
  }
  // Called on the thread that is to stop; wp becomes its exit code, 3 in the test.
  void OnStop(WPARAM wp, LPARAM) { ::PostQuitMessage(int(wp)); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)
BEGIN_MESSAGE_MAP(CUiThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 7, &CUiThread::OnStop)
END_MESSAGE_MAP()

TEST_F(Dialogs, AUserInterfaceThreadRunsItsOwnLoop) {
  COwner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), TEXT("Main"), WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  owner.modal = &owner;
  // Set before the thread is started, since InitInstance reads it.
  g_main = owner.m_hWnd;
  // Started suspended so that automatic deletion can be switched off before the thread runs.
  // Otherwise the object could delete itself at the thread's end, while the test still needs its
  // handle and id.
  CWinThread *t = AfxBeginThread(RUNTIME_CLASS(CUiThread), 0, 0, CREATE_SUSPENDED);
  ASSERT_TRUE(t);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  EXPECT_EQ(owner.RunModalLoop(MLF_NOIDLEMSG), 1);
  EXPECT_EQ(owner.fromThread, t->m_nThreadID);
  ASSERT_TRUE(t->PostThreadMessage(WM_APP + 7, 3, 0));
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 3u);
  // With automatic deletion off the test owns the object, and frees it after the wait and the exit
  // code, which both use its handle.
  delete t;
}

} // namespace

namespace {

// The application object: our main calls AfxWinMain, which runs InitInstance, the loop
// with its idle work, and ExitInstance.
class CMainDialog : public CDialog {
public:
  CMainDialog() : CDialog(IDD_FORM) {}
  void OnUpdateGetFiles(CCmdUI *ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainDialog, CDialog)
ON_UPDATE_COMMAND_UI(IDC_GETFILES, &CMainDialog::OnUpdateGetFiles)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
  CMainDialog *main = nullptr;
  std::vector<LONG> idles;
  bool exited = false;
  BOOL InitInstance() override {
    // On the heap because a modeless dialog outlives InitInstance; the test destroys and deletes
    // it.
    main = new CMainDialog;
    if (!main->Create(IDD_FORM)) return FALSE;
    m_pMainWnd = main;
    return TRUE;
  }
  BOOL OnIdle(LONG count) override {
    idles.push_back(count);
    // The base runs first so that the command updates have happened before the quit message is
    // posted.
    BOOL more = CWinApp::OnIdle(count);
    if (!more) PostQuitMessage(5); // the idle work is done: the program ends
    return more;
  }
  int ExitInstance() override {
    exited = true;
    return CWinApp::ExitInstance();
  }
  int appCommands = 0;
  void OnAppCommand() { ++appCommands; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(600, &CTestApp::OnAppCommand)
END_MESSAGE_MAP()
CTestApp theApp;

TEST_F(Dialogs, TheApplicationRunsItsLoopWithIdleUpdates) {
  EXPECT_EQ(AfxGetApp(), &theApp);
  EXPECT_EQ(AfxWinMain(), 5);
  EXPECT_TRUE(theApp.exited);
  // The first pass, with count 0, asks for more idle time, so at least one further pass follows
  // before the loop quits.
  ASSERT_GE(theApp.idles.size(), 2u);
  EXPECT_EQ(theApp.idles[0], 0);
  ASSERT_TRUE(theApp.main->m_hWnd);
  // the update handler disabled the button at the first idle
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(theApp.main->m_hWnd, IDC_GETFILES)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(theApp.main->m_hWnd, IDC_NAME))) << "no handler, no change";
  // The window outlives the loop, so it is destroyed before its object is deleted. The pointers
  // are then cleared because theApp is global and is used again by later tests.
  theApp.main->DestroyWindow();
  delete theApp.main;
  theApp.main = nullptr;
  theApp.m_pMainWnd = nullptr;
}

} // namespace

namespace {

// A frame: commands it does not handle go to the application; a popup's entries without a
// handler anywhere are disabled before it shows; the frame deletes itself with its window.
int g_frameCommands = 0;
// Kept outside the frame, since it is read after the frame object is gone.
bool g_frameDeleted = false;
class CMainFrame : public CFrameWnd {
public:
  ~CMainFrame() override { g_frameDeleted = true; }
  void OnFrameCommand() { ++g_frameCommands; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_COMMAND(601, &CMainFrame::OnFrameCommand)
END_MESSAGE_MAP()

TEST_F(Dialogs, FrameRoutesCommandsToTheApplicationAndDisablesEntriesWithoutHandlers) {
  // Must be on the heap and is not deleted here, because the frame deletes itself when its window
  // is destroyed.
  auto *frame = new CMainFrame;
  ASSERT_TRUE(frame->Create(nullptr, TEXT("Frame"), WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 200, 100)));
  // The handle is saved so that destroying the window does not go through the object that
  // disappears with it.
  HWND h = frame->m_hWnd;
  theApp.appCommands = 0;
  frame->SendMessage(WM_COMMAND, 600);
  frame->SendMessage(WM_COMMAND, 601);
  EXPECT_EQ(theApp.appCommands, 1);
  EXPECT_EQ(g_frameCommands, 1);
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 600, TEXT("App"));
  menu.AppendMenu(MF_STRING, 601, TEXT("Frame"));
  menu.AppendMenu(MF_STRING, 602, TEXT("Nobody"));
  // Sent directly, which runs the update pass without showing the menu. 600 finds its handler in
  // the application and 601 in the frame; 602 finds none and is grayed.
  frame->SendMessage(WM_INITMENUPOPUP, WPARAM(menu.m_hMenu), 0);
  EXPECT_FALSE(menu.GetMenuState(600, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(menu.GetMenuState(601, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(menu.GetMenuState(602, MF_BYCOMMAND) & MF_GRAYED);
  g_frameDeleted = false;
  ::DestroyWindow(h);
  EXPECT_TRUE(g_frameDeleted);
}

// The whole part counts days from 30 December 1899 and the fraction is the time of day, counted
// away from zero even for negative dates. So 6:00 on the day before the epoch is day -1 with a
// quarter day, written -1.25 and not -0.75.
TEST(OleDateTime, DaysFromTheEpochAndBack) {
  struct Case {
    int y, mo, d, h, mi, s;
    DATE dt;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},  {1899, 12, 30, 6, 0, 0, 0.25}, {1899, 12, 29, 6, 0, 0, -1.25},
      {2000, 1, 1, 0, 0, 0, 36526.0}, {2026, 12, 13, 18, 0, 0, 46369.75},
  };
  for (const Case &c : cases) {
    COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_DOUBLE_EQ(t.m_dt, c.dt) << c.y << "-" << c.mo << "-" << c.d;
    COleDateTime back(c.dt);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
  }
  EXPECT_EQ(COleDateTime(2026, 12, 13, 9, 5, 0).GetDayOfWeek(), 1) << "a Sunday";
  // 2026 is not a leap year; the impossible date is reported through the status.
  EXPECT_EQ(COleDateTime(2026, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, FormatsTheDateAndTimeOfTheLocale) {
  // The fields run year, month, day of week, day: the 0 is the weekday and 13 is the day.
  SYSTEMTIME st{2026, 12, 0, 13, 9, 5, 0, 0};
  TCHAR date[64], time[64];
  // The expected texts come from the system's own formatting, so the test does not depend on a
  // particular locale.
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
  GetTimeFormat(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 64);
  COleDateTime t(st);
  EXPECT_TRUE(t.Format(VAR_DATEVALUEONLY) == date);
  EXPECT_TRUE(t.Format(VAR_TIMEVALUEONLY) == time);
  EXPECT_TRUE(t.Format() == CString(date) + TEXT(" ") + time);
  EXPECT_TRUE(COleDateTime(2026, 12, 13, 0, 0, 0).Format() == date) << "midnight shows the date alone";
}

} // namespace
