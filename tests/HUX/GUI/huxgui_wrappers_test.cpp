// NEB_CCmdBar and CLUMToolTips: the classes the client's windows hold.
#include "CLUMToolTips.h"
#include "CmdBarTest.h"
#include "NEB_CCmdBar.h"
#include "afxcmn.h"

using namespace cmdbartest;

namespace {

// Exercises the command bar and tooltip wrappers on real windows below a test owner. The command
// bar tests follow the registration of the window class, the menu and button calls and the image
// list objects handed back. The tooltip tests check how tools are added and found by window and
// how ampersands are doubled so that they show as typed. Where a wrapper's answer is not enough,
// the tests look at the owner's log, the recorded messages or the width of the shown tip.
class Wrappers : public uitest::UiTest {
protected:
  void TearDown() override {
    uitest::UiTest::TearDown();
    // FromHandle makes temporary CWnd objects for handles it does not know. They are dropped once
    // the base class has cleaned up, so that a later window with a reused handle does not meet an
    // old object.
    CWnd::DeleteTempMap();
  }
};

bool classRegistered() {
  WNDCLASSA wc;
  return GetClassInfoA(GetModuleHandleA(nullptr), NEBCMDBAR32_CLASS, &wc) != 0;
}

TEST_F(Wrappers, TwoCmdBarsRegisterOnceAndTheLastUnregisters) {
  // The test counts on a clean start: a class left registered by earlier code would make the later
  // checks meaningless.
  ASSERT_FALSE(classRegistered());
  HWND owner = makeOwner();
  {
    // Constructing the object is enough to register the class; its window is created only further
    // down.
    auto *a = new NEB_CCmdBar;
    EXPECT_TRUE(classRegistered());
    {
      NEB_CCmdBar b;
      HMENU m = CreateMenu();
      AppendMenuA(m, MF_STRING, 1, "&File");
      CMenu menu;
      menu.Attach(m);
      ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE | C32S_MENUBAR, RECT{0, 0, 200, 20}, CWnd::FromHandle(owner), 5, &menu));
      EXPECT_EQ(HMENU(b.SendMessage(C32M_GETMENU, 0, 0)), m);
      EXPECT_GT(b.getBarSize().cx, 0);
      ownerLog().clear();
      AppendMenuA(m, MF_STRING, 2, "&Edit");
      // The bar does not follow the menu by itself. After &Edit is appended, this call sends the
      // owner one INITMENU and brings the bar to two items.
      b.updateMenu();
      EXPECT_EQ(ownerLog(), (std::vector<std::string>{"INITMENU [&File]"}));
      EXPECT_EQ(ctx(b.m_hWnd)->count, 2);
      ASSERT_TRUE(a->Create(WS_CHILD | WS_VISIBLE, RECT{0, 20, 200, 50}, CWnd::FromHandle(owner), 6));
    }
    EXPECT_TRUE(classRegistered()); // b's window went with it, a's holds on
    C32BUTTONINFO bi{};
    bi.mask = C32BIF_TEXT | C32BIF_COMMAND;
    bi.text = const_cast<char *>("Go");
    bi.command = 10;
    // Position -1 appends, and in an empty bar the new button gets index 0.
    EXPECT_EQ(a->insertButton(-1, &bi), 0);
    EXPECT_EQ(a->getButtonCount(), 1);
    EXPECT_TRUE(a->enableButton(10, FALSE));
    // The same structure is reused with a new mask, so the call asks for the enabled state alone.
    // Enabling goes by command 10, reading by index 0.
    bi.mask = C32BIF_ENABLED;
    EXPECT_TRUE(a->getButton(0, &bi));
    EXPECT_EQ(bi.enabled, 0);
    EXPECT_TRUE(a->checkRadioButton(10, 10, 12));
    EXPECT_NE(ctx(a->m_hWnd)->items[0].flags & MF_CHECKED, 0u);
    // The last object goes here, and the class is unregistered with it.
    delete a;
  }
  EXPECT_FALSE(classRegistered());
}

TEST_F(Wrappers, SetImageListAnswersOnlyPermanentObjects) {
  HWND owner = makeOwner();
  NEB_CCmdBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 30}, CWnd::FromHandle(owner), 1));
  CImageList first, second;
  first.Create(16, 16, ILC_COLOR32, 1, 0);
  second.Create(16, 16, ILC_COLOR32, 1, 0);
  // The call returns the object of the list that was set before: none the first time, then the
  // first one.
  EXPECT_EQ(bar.setImageList(&first), nullptr);
  EXPECT_EQ(bar.setImageList(&second), &first);
  // a handle set without a permanent object answers none
  HIMAGELIST bare = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
  // Set by message, the handle has no CImageList object of its own, so the next call has nothing
  // to hand back. The list is taken out of the bar before the test destroys it.
  bar.SendMessage(C32M_SETIMAGELIST, WPARAM(bare), 0);
  EXPECT_EQ(bar.setImageList(nullptr), nullptr);
  ImageList_Destroy(bare);
  EXPECT_TRUE(NEB_CCmdBar::trackPopupMenu(nullptr, 0, 0, 0, nullptr) == FALSE);
  EXPECT_FALSE(trackCmdBarPopupMenu(nullptr, 0, 0, 0, owner));
}

TEST(ToolTipsEscaping, EveryAmpersandIsDoubled) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"", ""},         {"plain", "plain"}, {"a&b", "a&&b"}, {"end&", "end&&"},
               {"&&", "&&&&"},   {"&x&&y", "&&x&&&&y"}};
  // Ampersands are doubled one by one, also where two stand together: the three in "&x&&y" become
  // six.
  for (const Case &k : cases) EXPECT_EQ(CLUMToolTips::escape(k.in), k.out) << k.in;
}

TEST_F(Wrappers, ToolTipsToolsByWindow) {
  HWND owner = makeOwner();
  HWND child = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, owner, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "STATIC", "y", WS_CHILD | WS_VISIBLE, 70, 10, 50, 20, owner, nullptr, nullptr, nullptr);
  CLUMToolTips none;
  EXPECT_FALSE(none.removeTool(CWnd::FromHandle(child))); // no tooltip window
  EXPECT_EQ(none.getToolCount(), 0);
  CLUMToolTips tips;
  ASSERT_TRUE(tips.Create(CWnd::FromHandle(owner), 0));
  EXPECT_TRUE(tips.addTool(CWnd::FromHandle(child), 0, "A & B"));
  EXPECT_EQ(tips.getToolCount(), 1);
  TOOLINFO ti;
  EXPECT_TRUE(tips.findTool(CWnd::FromHandle(child), &ti));
  // The tool is registered under the child's parent, with the child itself as its identifier,
  // which is what TTF_IDISHWND says.
  EXPECT_EQ(ti.hwnd, owner);
  EXPECT_EQ(ti.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), TTF_IDISHWND | TTF_SUBCLASS);
  uitest::Recorder rec;
  rec.watch(tips.m_hWnd);
  // Only delete messages are recorded, so an empty record proves that removing an unknown window
  // sends nothing to the control.
  rec.only({TTM_DELTOOL});
  rec.start();
  EXPECT_FALSE(tips.removeTool(CWnd::FromHandle(other)));
  EXPECT_TRUE(rec.entries().empty());
  EXPECT_TRUE(tips.removeTool(CWnd::FromHandle(child)));
  EXPECT_FALSE(rec.entries().empty());
  EXPECT_EQ(tips.getToolCount(), 0);
  // a tracked tool is not subclassed
  EXPECT_TRUE(tips.addTool(CWnd::FromHandle(other), TTF_TRACK, "t"));
  EXPECT_TRUE(tips.findTool(CWnd::FromHandle(other), &ti));
  EXPECT_EQ(ti.uFlags & TTF_SUBCLASS, 0u);
}

} // namespace

namespace {

// The width of a tracked tip showing the text as given to the control.
int trackedTipWidth(CLUMToolTips &tips, HWND tool) {
  TOOLINFO ti;
  // A tool that is not found gives -1, which the caller's check for a width above 0 turns into a
  // failure.
  if (!tips.findTool(CWnd::FromHandle(tool), &ti)) return -1;
  tips.SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(100, 100));
  tips.SendMessage(TTM_TRACKACTIVATE, TRUE, LPARAM(&ti));
  // The tip has to be laid out and shown before its rectangle means anything. It is switched off
  // again afterwards so that each measurement starts from a hidden tip.
  uihost::pump();
  RECT r;
  GetWindowRect(tips.m_hWnd, &r);
  tips.SendMessage(TTM_TRACKACTIVATE, FALSE, LPARAM(&ti));
  return r.right - r.left;
}

TEST_F(Wrappers, ToolTipsShowEveryAmpersandAsItself) {
  HWND owner = makeOwner();
  HWND tool = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, owner, nullptr, nullptr, nullptr);
  CLUMToolTips escaped, plain;
  ASSERT_TRUE(escaped.Create(CWnd::FromHandle(owner), 0));
  // This style makes the control show ampersands as they are, so the tip gives the reference width
  // for the unescaped text.
  ASSERT_TRUE(plain.Create(CWnd::FromHandle(owner), TTS_NOPREFIX));
  ASSERT_TRUE(escaped.addTool(CWnd::FromHandle(tool), TTF_TRACK, "Save & Close&&"));
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_TRACK;
  ti.hwnd = owner;
  ti.uId = UINT_PTR(tool);
  ti.lpszText = const_cast<char *>("Save & Close&&");
  // Added by message because addTool would double the ampersands, and this tip would then show too
  // many.
  ASSERT_TRUE(plain.SendMessage(TTM_ADDTOOL, 0, LPARAM(&ti))); // shown exactly as given
  const int shown = trackedTipWidth(plain, tool);
  ASSERT_GT(shown, 0);
  EXPECT_EQ(trackedTipWidth(escaped, tool), shown);
  escaped.updateToolText(CWnd::FromHandle(tool), "Save  Close");
  // Without its three ampersands the text is shorter, so a smaller width shows that the update
  // reached the control and that the width really depends on the text.
  EXPECT_LT(trackedTipWidth(escaped, tool), shown);
}

} // namespace
