// The drawing frame with an owner that records what the frame posts: the Send/Save button's
// state through strokes, undo and a forbidden send; the menu command; closing; the old platform's
// shorter pen toolbar; the pen coming back with a restored snapshot; the frame's picture.
#include "DrawTest.h"
#include "NEB_CDrawFrame.h"
#include "UiTest.h"
#include "win32_system.h"

using uitest::Input;

namespace {

// ownerProc is a plain window procedure without access to the fixture, so what it receives is kept
// in this static list. SetUp and make() clear it, which keeps one test's messages out of the next.
std::vector<std::string> &posted() {
  static std::vector<std::string> p;
  return p;
}

LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Registering the same name gives the same number everywhere in the session, so these match the
  // frame's messages. The numbers are known only at run time, hence comparisons instead of a
  // switch.
  static const UINT close = RegisterWindowMessage(TEXT("WM_DRAWFRM_CLOSE"));
  static const UINT send = RegisterWindowMessage(TEXT("WM_DRAWFRM_SEND"));
  static const UINT content = RegisterWindowMessage(TEXT("WM_DRAWFRM_CONTENT"));
  if (m == close)
    posted().push_back("close");
  else if (m == send)
    posted().push_back("send");
  else if (m == content)
    posted().push_back("content");
  else
    return DefWindowProc(h, m, wp, lp);
  return 0;
}

class DrawFrame : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    // The static initializer registers the class once for the whole run; registering the same name
    // a second time would fail.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = ownerProc;
      wc.lpszClassName = TEXT("DrawFrameOwner");
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    owner = CreateWindowEx(0, TEXT("DrawFrameOwner"), TEXT("Owner"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                           nullptr, nullptr, nullptr);
    posted().clear();
  }
  void TearDown() override {
    // The frame goes before its owner, because destroying an owner window also destroys the
    // windows it owns.
    frame.reset();
    if (owner != nullptr)
      DestroyWindow(owner);
    // Also covers a test that ended early on a failed ASSERT, so that the old platform does not
    // carry over to the next one.
    win32::resetWindowsVersion();
    guitest::GuiTest::TearDown();
  }
  NEB_CDrawFrame &make(bool withOwner = true) {
    // Calling make() a second time destroys the earlier frame here. A test that wants another
    // platform sets the version before the call.
    frame = std::make_unique<NEB_CDrawFrame>();
    frame->m_strCaption = TEXT("Draw Image");
    frame->m_nMenuId = NEB_CDrawFrame::MENU_SAVE;
    frame->m_strSendText = TEXT("Save");
    EXPECT_TRUE(frame->Create(CRect(0, 0, 100, 100), withOwner ? CWnd::FromHandle(owner) : nullptr));
    frame->SetWindowPos(nullptr, 20, 20, 320, 350, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    uihost::pump();
    // Whatever creating, sizing and showing the frame posted is dropped after the pump, so tests
    // see just the messages of their own steps.
    posted().clear();
    return *frame;
  }
  bool sendEnabled() {
    NEB_CCmdBar &bar = frame->penBar();
    C32BUTTONINFO info{};
    info.mask = C32BIF_COMMAND | C32BIF_ENABLED;
    // Searches by command instead of a fixed position, since the bar has 7 items on the old
    // platform and 14 otherwise.
    for (int i = 0; i < bar.getButtonCount(); ++i)
      if (bar.getButton(i, &info) && info.command == NEB_CDrawFrame::ID_SEND)
        return info.enabled != 0;
    ADD_FAILURE() << "no Send/Save button";
    return false;
  }
  POINT screen(int x, int y) const {
    POINT p{x, y};
    // Tests give canvas coordinates, while injected mouse input takes screen coordinates.
    ClientToScreen(frame->canvas().m_hWnd, &p);
    return p;
  }
  void stroke(POINT from, POINT to) {
    win32ui::injectMouse(WM_MOUSEMOVE, screen(from.x, from.y));
    win32ui::injectMouse(WM_LBUTTONDOWN, screen(from.x, from.y));
    win32ui::injectMouse(WM_MOUSEMOVE, screen(to.x, to.y));
    win32ui::injectMouse(WM_LBUTTONUP, screen(to.x, to.y));
    uihost::pump();
  }
  void command(UINT id) {
    // The command arrives directly, without a click on a button, so it gets through even while the
    // Send/Save button is disabled.
    frame->SendMessage(WM_COMMAND, id, 0);
    uihost::pump();
  }

  HWND owner = nullptr;
  std::unique_ptr<NEB_CDrawFrame> frame;
};

TEST_F(DrawFrame, TheSendButtonFollowsTheCanvasAndTheOwnersPermission) {
  make();
  EXPECT_FALSE(sendEnabled());
  stroke({20, 20}, {60, 50});
  EXPECT_TRUE(sendEnabled());
  // A complete stroke posts one content message, however many mouse messages it took.
  EXPECT_EQ(posted(), std::vector<std::string>{"content"});
  posted().clear();
  command(NEB_CDrawFrame::ID_UNDO);
  EXPECT_FALSE(sendEnabled());
  EXPECT_EQ(posted(), std::vector<std::string>{"content"});

  // Forbidden: the button stays off through a stroke and the command posts nothing.
  command(NEB_CDrawFrame::ID_REDO);
  frame->setSendEnabled(false);
  EXPECT_FALSE(sendEnabled());
  posted().clear();
  command(NEB_CDrawFrame::ID_SEND);
  EXPECT_TRUE(posted().empty());
  // The drawing is still there, so giving the permission back is enough to enable the button.
  frame->setSendEnabled(true);
  EXPECT_TRUE(sendEnabled());
}

TEST_F(DrawFrame, TheMenuCommandSendsAnEmptyCanvasAndClosingOnlyTellsTheOwner) {
  make();
  // The canvas is empty and its button off, yet the command still posts the send message; only a
  // withdrawn permission stops it.
  command(NEB_CDrawFrame::ID_SEND);
  EXPECT_EQ(posted(), std::vector<std::string>{"send"});
  posted().clear();
  frame->SendMessage(WM_CLOSE);
  uihost::pump();
  command(NEB_CDrawFrame::ID_CLOSE);
  // WM_CLOSE and the close command post one message each. The frame stays open and visible,
  // leaving it to the owner to close it.
  EXPECT_EQ(posted(), (std::vector<std::string>{"close", "close"}));
  EXPECT_TRUE(IsWindow(frame->m_hWnd));
  EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(DrawFrame, WithoutAnOwnerClosingDestroysTheFrame) {
  make(false);
  // The handle is copied first, because the frame object is gone after the close and m_hWnd can no
  // longer be read.
  HWND window = frame->m_hWnd;
  frame->SendMessage(WM_CLOSE);
  uihost::pump();
  EXPECT_FALSE(IsWindow(window));
  frame.release(); // a frame without owner deletes itself as frames do
}

TEST_F(DrawFrame, TheOldPlatformHasSevenPenItemsAndNoLineStyles) {
  win32::WindowsVersion old;
  ASSERT_TRUE(win32::windowsVersionPreset("98", &old));
  // The version has to be in place before make(), as the frame created there is the one that shows
  // the shorter toolbar.
  win32::setWindowsVersion(old);
  make();
  EXPECT_TRUE(frame->oldPlatform());
  EXPECT_EQ(frame->penBar().getButtonCount(), 7);
  command(NEB_CDrawFrame::ID_STYLE_FIRST + 2);
  command(NEB_CDrawFrame::ID_END_FIRST + 1);
  // The style and end commands still arrive on the old platform but leave both indexes at 0.
  EXPECT_EQ(frame->styleIndex(), 0);
  EXPECT_EQ(frame->endIndex(), 0);
  win32::resetWindowsVersion();
  make();
  EXPECT_FALSE(frame->oldPlatform());
  EXPECT_EQ(frame->penBar().getButtonCount(), 14);
  command(NEB_CDrawFrame::ID_STYLE_FIRST + 2);
  EXPECT_EQ(frame->styleIndex(), 2);
}

TEST_F(DrawFrame, ARestoredSnapshotBringsItsPenBack) {
  make();
  command(NEB_CDrawFrame::ID_WIDTH_FIRST + 3); // 5 pixels
  command(NEB_CDrawFrame::ID_COLOR_FIRST + 10);
  stroke({20, 20}, {60, 20});
  const int slot = frame->saveSnapshot();
  frame->clearCanvas();
  // Width and colour are moved away from the saved ones, so that indexes 3 and 10 below can only
  // come from the snapshot.
  command(NEB_CDrawFrame::ID_WIDTH_FIRST + 0);
  command(NEB_CDrawFrame::ID_COLOR_FIRST + 0);
  ASSERT_TRUE(frame->restoreSnapshot(slot));
  uihost::pump();
  EXPECT_EQ(frame->widthIndex(), 3);
  EXPECT_EQ(frame->colorIndex(), 10);
  EXPECT_TRUE(sendEnabled());
  // The indexes alone would show just the toolbar's state; a new stroke 5 pixels wide shows that
  // the canvas draws with the restored pen as well.
  stroke({20, 80}, {60, 80});
  const _DC_IMAGEINFO &page = frame->canvas().model().current();
  ASSERT_FALSE(page.actions.empty());
  EXPECT_EQ(page.actions.back().attributes.penWidth, 5);
}

TEST_F(DrawFrame, Golden) {
  make();
  // The colour is chosen before the stroke, since a stroke takes the pen that is current when it
  // is drawn.
  command(NEB_CDrawFrame::ID_COLOR_FIRST + 10);
  stroke({30, 30}, {120, 90});
  uitest::expectGolden(uihost::captureWindow(frame->m_hWnd), "drawframe", true);
}

} // namespace
