// The class layer's message maps: commands, update handlers before a popup paints,
// notifications, reflected control notifications, registered messages, command routing,
// the handle maps, and a modeless dialog that deletes itself.
#include "MfcTest.h"

#include <string>
#include <vector>

namespace {

// Handlers append here as they run, so comparing the whole vector checks which ones ran, in what
// order, and that no other logging handler did. SetUp empties it for each test.
std::vector<std::string> g_log;
// The message map names this variable, not a constant, because the number exists only after
// RegisterWindowMessage has run in SetUp.
UINT g_registered = 0;

class CTool : public CCmdTarget {
public:
  void OnToolCommand() { g_log.push_back("tool 400"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTool, CCmdTarget)
ON_COMMAND(400, &CTool::OnToolCommand)
END_MESSAGE_MAP()

class CTarget : public CWnd {
public:
  // Not owned. The target belongs to the fixture and outlives a tool local to a test, so the test
  // sets this back to null before its tool goes.
  CTool *tool = nullptr;
  void OnCommand100() { g_log.push_back("command 100"); }
  void OnUpdate101(CCmdUI *ui) {
    g_log.push_back("update 101");
    ui->Enable(FALSE);
  }
  // Leaves no log entry, so the menu test expects "update 101" alone; the check mark is this
  // handler's evidence.
  void OnUpdate102(CCmdUI *ui) { ui->SetCheck(1); }
  // The value written through result becomes the return value of SendMessage for WM_NOTIFY, which
  // is how the test gets 77.
  void OnClick(NMHDR *hdr, LRESULT *result) {
    g_log.push_back("notify " + std::to_string(hdr->idFrom));
    *result = 77;
  }
  LRESULT OnRegistered(WPARAM wp, LPARAM) {
    g_log.push_back("registered " + std::to_string(wp));
    return 55;
  }
  void OnParentSelChange() { g_log.push_back("parent selchange"); }
  void OnParentEditChange() { g_log.push_back("parent editchange"); }
  // The menu's modal loop sends WM_ENTERIDLE to its owner once it has nothing left to process.
  // Pressing Escape from here closes the menu; without it TrackPopupMenu would wait for a user and
  // the test would hang.
  LRESULT OnEnterIdle(WPARAM, LPARAM) {
    keyDownUp(VK_ESCAPE);
    return 0;
  }
  // The window's own map is asked first, so a tool cannot take over a command that its owner
  // handles.
  BOOL OnCmdMsg(UINT id, int code, void *extra, void *info) override {
    // a tool gets the commands its owner does not handle
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    // With no tool the answer is FALSE, and the command counts as unhandled.
    return tool && tool->OnCmdMsg(id, code, extra, info);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTarget, CWnd)
ON_COMMAND(100, &CTarget::OnCommand100)
ON_UPDATE_COMMAND_UI(101, &CTarget::OnUpdate101)
ON_UPDATE_COMMAND_UI(102, &CTarget::OnUpdate102)
ON_NOTIFY(NM_CLICK, 200, &CTarget::OnClick)
ON_REGISTERED_MESSAGE(g_registered, &CTarget::OnRegistered)
ON_CBN_SELCHANGE(300, &CTarget::OnParentSelChange)
ON_CBN_EDITCHANGE(300, &CTarget::OnParentEditChange)
ON_MESSAGE(WM_ENTERIDLE, &CTarget::OnEnterIdle)
END_MESSAGE_MAP()

// A combo box that handles its own selection change.
class CSelfCombo : public CComboBox {
public:
  // Handling the notification here also ends it: the parent's CBN_SELCHANGE entry for id 300 must
  // not run as well.
  void OnSelChange() { g_log.push_back("reflected selchange"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfCombo, CComboBox)
ON_CONTROL_REFLECT(CBN_SELCHANGE, &CSelfCombo::OnSelChange)
END_MESSAGE_MAP()

class MessageMaps : public MfcTest {
protected:
  void SetUp() override {
    MfcTest::SetUp();
    g_log.clear();
    // The number stays the same for the same string, so one registration serves all tests of the
    // process.
    if (!g_registered) g_registered = RegisterWindowMessage(TEXT("WM_MARVANE_TEST_REGISTERED"));
    // A failure here is fatal in SetUp, so googletest skips the test body and no test runs against
    // a null window.
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), TEXT("Target"), WS_POPUP | WS_VISIBLE, 0, 0, 200, 150,
                                nullptr, nullptr));
  }
  CTarget target;
};

TEST_F(MessageMaps, CommandsNotificationsAndRegisteredMessages) {
  // A zero lParam means no control sent this, so it is routed as a plain command by its id, 100.
  target.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
  // With a null hwndFrom there is no control to offer the notification to, and the entry is chosen
  // by code and id.
  NMHDR hdr{nullptr, 200, UINT(NM_CLICK)};
  EXPECT_EQ(target.SendMessage(WM_NOTIFY, 200, LPARAM(&hdr)), 77);
  NMHDR other{nullptr, 201, UINT(NM_CLICK)};
  EXPECT_EQ(target.SendMessage(WM_NOTIFY, 201, LPARAM(&other)), 0); // no entry for that id
  EXPECT_EQ(target.SendMessage(g_registered, 9, 0), 55);
  // a command nobody in the window handles goes to its tool, then nowhere
  CTool tool;
  target.tool = &tool;
  target.SendMessage(WM_COMMAND, MAKEWPARAM(400, 0), 0);
  // The same command again, now without a tool, must add nothing: six messages are sent in this
  // test and four entries are expected.
  target.tool = nullptr;
  target.SendMessage(WM_COMMAND, MAKEWPARAM(400, 0), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"command 100", "notify 200", "registered 9", "tool 400"}));
}

TEST_F(MessageMaps, ReflectedNotificationsGoToTheControlFirst) {
  CSelfCombo combo;
  // Id 300 is the one in the target's two combo entries, so the parent could handle either
  // notification if the control did not.
  ASSERT_TRUE(combo.Create(TEXT("ComboBox"), TEXT(""), WS_VISIBLE | CBS_DROPDOWN, CRect(5, 5, 100, 100), &target, 300));
  // The handle in lParam leads from the message back to the combo object. Its map has an entry for
  // CBN_SELCHANGE but none for CBN_EDITCHANGE, so the first message stops at the control and the
  // second goes on to the parent.
  target.SendMessage(WM_COMMAND, MAKEWPARAM(300, CBN_SELCHANGE), LPARAM(combo.m_hWnd));
  target.SendMessage(WM_COMMAND, MAKEWPARAM(300, CBN_EDITCHANGE), LPARAM(combo.m_hWnd));
  // the combo box's own notification, from typing
  EXPECT_EQ(g_log, (std::vector<std::string>{"reflected selchange", "parent editchange"}));
  g_log.clear();
  // a plain combo box without its own handler leaves it to the parent
  CComboBox plain;
  // Shares id 300 with the first combo box, which is still alive; the handle in lParam tells the
  // two apart.
  ASSERT_TRUE(plain.Create(TEXT("ComboBox"), TEXT(""), WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 40, 100, 100), &target, 300));
  target.SendMessage(WM_COMMAND, MAKEWPARAM(300, CBN_SELCHANGE), LPARAM(plain.m_hWnd));
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent selchange"}));
}

TEST_F(MessageMaps, UpdateHandlersRunBeforeThePopupPaints) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 100, TEXT("&Open"));
  menu.AppendMenu(MF_STRING, 101, TEXT("&Print"));
  menu.AppendMenu(MF_STRING, 102, TEXT("&Show"));
  UINT stateAtPaint = 0, checkAtPaint = 0;
  bool painted = false;
  // The states are read during the first paint, not after the menu closes, because an update that
  // came after painting would leave the same final states and go unnoticed. The lambda holds
  // references to locals, so it must be removed before the test returns.
  win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM, LPARAM) {
    TCHAR cls[16];
    // "#32768" is the system's window class for popup menus; the check keeps paints of the target
    // and other windows from counting.
    if (m == WM_PAINT && !painted && GetClassName(h, cls, 16) && CString(cls) == TEXT("#32768")) {
      painted = true;
      stateAtPaint = menu.GetMenuState(101, MF_BYCOMMAND);
      checkAtPaint = menu.GetMenuState(102, MF_BYCOMMAND);
    }
  });
  // Blocks until the menu closes, which the target's idle handler brings about. TPM_RETURNCMD
  // makes the choice a return value, so no WM_COMMAND could reach the log.
  menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &target);
  win32ui::setMessageObserver(nullptr);
  ASSERT_TRUE(painted);
  EXPECT_TRUE(stateAtPaint & MF_GRAYED);
  EXPECT_TRUE(checkAtPaint & MF_CHECKED);
  // One entry also means that the update handler ran once for the whole life of the menu.
  EXPECT_EQ(g_log, (std::vector<std::string>{"update 101"}));
}

TEST_F(MessageMaps, HandleMaps) {
  // Made with the plain API, so no CWnd is attached to it yet.
  HWND foreign = CreateWindowEx(0, TEXT("Static"), TEXT(""), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
  // Unlike FromHandlePermanent, this makes a temporary object when none is attached. A second call
  // must return that same object, not another.
  CWnd *temp = CWnd::FromHandle(foreign);
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->m_hWnd, foreign);
  EXPECT_EQ(CWnd::FromHandle(foreign), temp);
  EXPECT_EQ(CWnd::FromHandlePermanent(target.m_hWnd), &target);
  EXPECT_EQ(CWnd::FromHandle(target.m_hWnd), &target);
  EXPECT_TRUE(target.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(target.IsKindOf(RUNTIME_CLASS(CDialog)));
  // the temporary object goes at idle; the window stays
  CWnd::DeleteTempMap();
  // From here on temp points to a deleted object, so the test continues with the handle alone.
  EXPECT_TRUE(IsWindow(foreign));
  // a subclassed window becomes permanent, and lets go when it is destroyed
  CWnd sub;
  ASSERT_TRUE(sub.SubclassWindow(foreign));
  EXPECT_EQ(CWnd::FromHandlePermanent(foreign), &sub);
  // sub already holds this window, so the second object must be refused; otherwise two objects
  // would claim one handle.
  EXPECT_FALSE(CWnd().SubclassWindow(foreign)) << "one object per window";
  ::DestroyWindow(foreign);
  // The object outlives its window here, and clearing the handle keeps it from acting on a window
  // that is gone.
  EXPECT_EQ(sub.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
}

// Standard controls made through the class layer keep the title they were made with, in
// either width, the empty one included.
TEST_F(MessageMaps, StandardControlsMadeThroughTheClassLayerKeepTheirTitle) {
  // Three classes by three titles make nine controls, each with a fresh object.
  const TCHAR *classes[] = {TEXT("Button"), TEXT("Edit"), TEXT("Static")};
  const TCHAR *titles[] = {TEXT("Yes"), TEXT(""), TEXT("A longer title, with punctuation!")};
  for (const TCHAR *cls : classes)
    for (const TCHAR *title : titles) {
      CWnd control;
      ASSERT_TRUE(control.Create(cls, title, WS_VISIBLE, CRect(0, 0, 80, 20), &target, 900));
      TCHAR text[64] = {};
      ::GetWindowText(control.m_hWnd, text, 64);
      // Wrapped in strings so that the characters are compared; two bare pointers would compare as
      // addresses.
      EXPECT_EQ(std::basic_string<TCHAR>(text), std::basic_string<TCHAR>(title));
      CString viaClass;
      // Reads the title a second time through the class, whose CString has to be sized to the
      // text, unlike the fixed buffer above.
      control.GetWindowText(viaClass);
      EXPECT_EQ(std::basic_string<TCHAR>(static_cast<LPCTSTR>(viaClass)), std::basic_string<TCHAR>(title));
    }
}

// Item texts come back whole, in either width; an index past the end gives an empty text.
TEST_F(MessageMaps, ListAndComboItemTextsComeBackWhole) {
  CListBox list;
  CComboBox combo;
  ASSERT_TRUE(list.Create(TEXT("ListBox"), TEXT(""), WS_VISIBLE, CRect(0, 0, 80, 60), &target, 901));
  ASSERT_TRUE(combo.Create(TEXT("ComboBox"), TEXT(""), WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 80, 90), &target,
                           902));
  const TCHAR *items[] = {TEXT("alpha"), TEXT("\u00dcber sch\u00f6n, a longer item with punctuation!")};
  for (const TCHAR *item : items) {
    list.AddString(item);
    combo.AddString(item);
  }
  // Neither control was given a sorting style, so item i is still the i-th string added.
  for (int i = 0; i < 2; ++i) {
    CString fromList, fromCombo;
    list.GetText(i, fromList);
    combo.GetLBText(i, fromCombo);
    EXPECT_EQ(std::basic_string<TCHAR>(static_cast<LPCTSTR>(fromList)), std::basic_string<TCHAR>(items[i]));
    EXPECT_EQ(std::basic_string<TCHAR>(static_cast<LPCTSTR>(fromCombo)), std::basic_string<TCHAR>(items[i]));
  }
  // Starts non-empty, so the check can tell a cleared string from one that was left untouched.
  CString past = TEXT("old");
  combo.GetLBText(5, past);
  EXPECT_TRUE(past.IsEmpty());
}

// Kept outside the dialog, since a member could not be read once the object is deleted.
bool g_deleted = false;
class CSelfDeleting : public CDialog {
public:
  // The last call the class layer makes on the object, after its window is gone. Deleting here
  // requires that the dialog came from new and that nothing uses it afterwards, so the flag is set
  // first.
  void PostNcDestroy() override {
    g_deleted = true;
    delete this;
  }
  // The base version ends a modal run, which does not destroy a modeless dialog; PostNcDestroy
  // would then not be reached and the object would leak.
  void OnCancel() override { DestroyWindow(); }
};

TEST_F(MessageMaps, ModelessDialogDeletesItselfInPostNcDestroy) {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 100, 50, u"Modeless", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 14, IDCANCEL, u"Button", u"Close");
  g_deleted = false;
  // No matching delete in the test: the dialog owns itself once its window exists.
  auto *d = new CSelfDeleting;
  ASSERT_TRUE(d->CreateIndirect(t.get(), &target));
  // Copied out because d dangles after the cancel command, while the checks that follow still need
  // the handle.
  HWND h = d->m_hWnd;
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(CWnd::FromHandlePermanent(h), d);
  // Escape: IDCANCEL, OnCancel destroys, PostNcDestroy deletes
  SetActiveWindow(h);
  SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(g_deleted);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  uihost::pump();
}

} // namespace
