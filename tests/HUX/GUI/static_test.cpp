// The shortening static, the splash screen and the confirmation dialog.
#include "GuiTest.h"
#include "NEB_CDlgConfirmation.h"
#include "NEB_CSplash.h"
#include "NEB_CStatic.h"
#include "LUM_CApp.h"

#include <windows.h>

namespace {

// Drives a shortening label, a timed splash window and a modal dialog through real windows and
// checks what they show, send and return. The fixture gives each test a parent window and a font,
// and width() measures in that font, so expected cut points follow it instead of fixed pixel
// counts. The splash test moves the clock by hand and pumps messages, so nothing waits in real
// time. The dialog test collects beeps through a sound sink.
class Statics : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    parent = guitest::makeParent(300, 100);
    font = CreateFont(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
  }
  void TearDown() override {
    // The sink holds a reference to a vector local to the test body, gone by now, so it is taken
    // out before the base teardown can cause another sound.
    win32::setSoundSink(nullptr);
    guitest::GuiTest::TearDown();
    DeleteObject(font);
  }
  // Measures the string as given, so an '&' counts as a character; callers leave it out where the
  // label treats it as a mnemonic mark and keep it for SS_NOPREFIX.
  int width(const char *text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cx;
  }
  HWND parent = nullptr;
  HFONT font = nullptr;
};

TEST_F(Statics, ShorteningTable) {
  struct Case {
    const char *text;
    int cx; // client width; 0 makes a hidden control of no size
    DWORD style;
    const char *shown;
  } cases[] = {
      {"Fits", 200, 0, "Fits"},
      {"a&&b", 200, 0, "a&&b"},
      {"&Options and more", width("Opti..."), 0, "&Opti..."},
      {"Save &As something", width("Save..."), 0, "Save..."}, // the mnemonic's letter was cut: it goes
      {"W", 1, 0, "W"},                                         // one character is never cut
      {"Whatever", 0, 0, ""},
      {"&Raw text here", width("&Raw..."), SS_NOPREFIX, "&Raw..."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    NEB_CStatic label;
    ASSERT_TRUE(label.CreateEx(0, TEXT("Static"), TEXT(""), WS_CHILD | (c.cx ? WS_VISIBLE : 0) | c.style,
                               CRect(5, 5, 5 + c.cx, c.cx ? 25 : 5), CWnd::FromHandle(parent), 3));
    label.SendMessage(WM_SETFONT, WPARAM(font), 0);
    label.SetWindowText(CString(c.text));
    char shown[128] = {};
    GetWindowTextA(label.m_hWnd, shown, sizeof shown);
    EXPECT_STREQ(shown, c.shown);
    // The window holds the cut text while the label keeps the whole: "&Opti..." is shown,
    // "&Options and more" is returned.
    EXPECT_EQ(guitest::u8(label.getFullText()), c.text);
  }
}

TEST_F(Statics, IdealSizeAndResizing) {
  NEB_CStatic label;
  ASSERT_TRUE(label.CreateEx(0, TEXT("Static"), TEXT(""), WS_CHILD | WS_VISIBLE, CRect(5, 5, 25, 25),
                             CWnd::FromHandle(parent), 3));
  EXPECT_EQ(label.getIdealSize(), CSize(0, 0));
  label.SendMessage(WM_SETFONT, WPARAM(font), 0);
  label.SetWindowText(TEXT("&Open the file"));
  EXPECT_EQ(label.getIdealSize().cx, width("Open the file"));
  char shown[64] = {};
  GetWindowTextA(label.m_hWnd, shown, sizeof shown);
  EXPECT_EQ(std::string(shown).substr(std::string(shown).size() - 3), "...");
  label.SetWindowPos(nullptr, 0, 0, 250, 20, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowTextA(label.m_hWnd, shown, sizeof shown);
  EXPECT_STREQ(shown, "&Open the file");
}

// The engine's window: counts the removal messages it receives.
class EngineWindow : public CWnd {
public:
  int removed = 0;
  LRESULT DefWindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    // Registering the same name yields the same number throughout the session, so this window can
    // recognise the message without a shared constant.
    static const UINT message = RegisterWindowMessage(TEXT("WM_SPLASHSCREEN_REMOVED"));
    if (m == message) ++removed;
    return CWnd::DefWindowProc(m, wp, lp);
  }
};

TEST_F(Statics, SplashGoesAfterItsTimeAndTellsTheEngineOnce) {
  LUM_CApp::getInstance()->initialize(); // the client's brand, which the brand library must carry
  EngineWindow engine;
  ASSERT_TRUE(engine.CreateEx(0, AfxRegisterWndClass(0), TEXT("engine"), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  NEB_CSplashScreen splash(&engine, 2000);
  ASSERT_TRUE(splash.Create()) << "the test brand library is beside the program";
  ASSERT_TRUE(splash.IsWindowVisible());
  RECT r{};
  splash.GetWindowRect(&r);
  EXPECT_EQ((r.left + r.right) / 2, screenWidth() / 2);
  EXPECT_EQ(GetWindowLong(splash.m_hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
  // One short of the 2000 given above, so the window must still stand; the next single step
  // reaches the limit.
  uitest::Clock::advance(1999);
  uihost::pump();
  EXPECT_TRUE(IsWindow(splash.m_hWnd));
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_FALSE(splash.m_hWnd && IsWindow(splash.m_hWnd));
  // Well past the splash's 2000, so a timer left running would send the message again and raise
  // the count above one.
  uitest::Clock::advance(5000);
  uihost::pump();
  EXPECT_EQ(engine.removed, 1);
  engine.DestroyWindow();
}

TEST_F(Statics, ConfirmationBeepsAndFocusesTheChosenControl) {
  std::vector<UINT> sounds;
  win32::setSoundSink([&](const win32::SoundEvent &e) { sounds.push_back(e.beepType); });
  NEB_DialogContent content;
  content.title = "Delete";
  content.text = "Delete the ^bnote^b?";
  content.buttonCaptions = {"Yes", "No"};
  content.buttonIds = {1, 2};
  content.defaultButton = 1;
  NEB_CDlgConfirmation d(content, nullptr);
  d.setFocusControl(2);
  HWND focused = nullptr;
  // DoModal does not return until the dialog ends, so the checks run from a script set up
  // beforehand; its press of button 2 becomes DoModal's result.
  guitest::ModalScript script({[&](HWND dlg) {
    focused = GetFocus();
    EXPECT_EQ(focused, GetDlgItem(dlg, 2));
    guitest::pressButton(dlg, 2);
  }});
  EXPECT_EQ(d.DoModal(), 2);
  EXPECT_EQ(sounds, std::vector<UINT>{MB_ICONQUESTION});
}

} // namespace
