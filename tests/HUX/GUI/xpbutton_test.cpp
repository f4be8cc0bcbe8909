// NEB_CXPButton in its classic look: input through the real input path, the dialog codes, the
// check and push states, and the drawing of each kind of button.
#include "GuiTest.h"
#include "NEB_CTheme.h"
#include "NEB_CXPButton.h"

#include <functional>
#include <memory>

using namespace guitest;

namespace {

class XPButton : public GuiTest {
protected:
  // The caller owns the button and must keep the pointer for as long as the window is needed. The
  // id 7 is what appears in the logged "COMMAND 7/0", and the default rectangle makes the button
  // 80 x 26 pixels.
  std::unique_ptr<NEB_CXPButton> make(HWND parent, DWORD style, const TCHAR *text = TEXT("Send"),
                                      RECT r = RECT{10, 10, 90, 36}) {
    auto b = std::make_unique<NEB_CXPButton>();
    EXPECT_TRUE(b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, r, CWnd::FromHandle(parent), 7));
    b->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), 1);
    uihost::pump();
    return b;
  }
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (auto &e : parentLog().entries)
      if (e.rfind("COMMAND", 0) == 0) out.push_back(e);
    return out;
  }
};

// openThemeData yields no handle, yet the other calls are still made, with a null device context.
// Each has to answer zero by itself and not rely on the caller stopping after a failed open.
TEST_F(XPButton, WithoutTheThemeLibraryEveryThemeCallAnswersZero) {
  HWND parent = makeParent();
  NEB_CTheme theme;
  EXPECT_EQ(theme.openThemeData(parent, TEXT("Button")), 0);
  EXPECT_EQ(theme.isThemeActive(), 0);
  EXPECT_EQ(theme.refresh(), 0);
  RECT r{0, 0, 10, 10}, content{};
  SIZE size{};
  EXPECT_EQ(theme.getThemePartSize(nullptr, 1, 1, &r, 0, &size), 0);
  EXPECT_EQ(theme.getThemeBackgroundContentRect(nullptr, 1, 1, &r, &content), 0);
  EXPECT_EQ(theme.drawThemeBackground(nullptr, 1, 1, &r, nullptr), 0);
}

// The constructor registers the class, even with no window created, and the last object to go
// removes it: destroying b must not take the class from a. The first expectation also needs every
// button of earlier tests to be gone.
TEST_F(XPButton, TheClassIsRegisteredWhileAnyButtonObjectLives) {
  WNDCLASS wc;
  EXPECT_FALSE(GetClassInfo(AfxGetInstanceHandle(), NEB_XPBUTTON_CLASS, &wc));
  {
    NEB_CXPButton a;
    {
      NEB_CXPButton b;
      EXPECT_TRUE(GetClassInfo(AfxGetInstanceHandle(), NEB_XPBUTTON_CLASS, &wc));
    }
    EXPECT_TRUE(GetClassInfo(AfxGetInstanceHandle(), NEB_XPBUTTON_CLASS, &wc));
  }
  EXPECT_FALSE(GetClassInfo(AfxGetInstanceHandle(), NEB_XPBUTTON_CLASS, &wc));
}

// Input sequences and what the parent hears, with the check and pushed states after them.
TEST_F(XPButton, InputDriverTable) {
  struct Case {
    const char *name;
    DWORD style;
    int initialCheck;
    std::function<void(HWND button)> input;
    int commands;
    int check;
  };
  // For the 80 x 26 button, (40, 13) is the middle and (200, 13) lies well past the right edge.
  auto inside = [](HWND b) { return screenPoint(b, 40, 13); };
  auto outside = [](HWND b) { return screenPoint(b, 200, 13); };
  const Case cases[] = {
      {"click", BS_PUSHBUTTON, 0,
       [&](HWND b) {
         mouse(WM_LBUTTONDOWN, inside(b));
         mouse(WM_LBUTTONUP, inside(b));
       },
       1, 0},
      {"press and drag off", BS_AUTOCHECKBOX, 1,
       [&](HWND b) {
         mouse(WM_LBUTTONDOWN, inside(b));
         mouse(WM_MOUSEMOVE, outside(b));
         mouse(WM_LBUTTONUP, outside(b));
       },
       0, 1},
      {"press, off and back", BS_AUTOCHECKBOX, 0,
       [&](HWND b) {
         mouse(WM_LBUTTONDOWN, inside(b));
         mouse(WM_MOUSEMOVE, outside(b));
         mouse(WM_MOUSEMOVE, inside(b));
         mouse(WM_LBUTTONUP, inside(b));
       },
       1, 1},
      {"space on an auto check box", BS_AUTOCHECKBOX, 0,
       [&](HWND b) {
         SetFocus(b);
         uitest::Input::key(VK_SPACE);
       },
       1, 1},
      {"space released after the focus left", BS_PUSHBUTTON, 0,
       [&](HWND b) {
         SetFocus(b);
         // Key down and key up are sent separately so that the focus can move between them. The
         // pump makes the button see the press first; the release then goes to the parent, and the
         // press must end without a command.
         keybd_event(VK_SPACE, 0, 0, 0);
         uihost::pump();
         SetFocus(GetParent(b));
         keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
         uihost::pump();
       },
       0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND parent = makeParent();
    auto button = make(parent, c.style);
    // The starting check lets the drag row show that a cancelled press leaves a checked box at 1.
    // Push buttons ignore this message, so their rows use 0.
    button->SendMessage(BM_SETCHECK, WPARAM(c.initialCheck));
    c.input(button->m_hWnd);
    // The counts are per row: one row expects 0 right after another expects 1, so the parent log
    // has to begin empty for each new parent.
    EXPECT_EQ(int(commands().size()), c.commands);
    if (c.commands) {
      EXPECT_EQ(commands()[0], "COMMAND 7/0");
    }
    EXPECT_EQ(int(button->SendMessage(BM_GETCHECK)), c.check);
    // Holds for cancelled presses as well as completed ones: no sequence may leave the button
    // pushed.
    EXPECT_EQ(button->SendMessage(BM_GETSTATE) & BST_PUSHED, 0);
    // The button goes first, while its parent window still exists.
    button.reset();
    DestroyWindow(parent);
  }
}

// All three kinds answer with 0x2000; the plain push button adds 0x20 and the default one 0x10.
// The code follows the current style, so it changes when BM_SETSTYLE makes the push button the
// default.
TEST_F(XPButton, CheckOnlyOnCheckBoxesAndDialogCodesByKind) {
  HWND parent = makeParent();
  auto push = make(parent, BS_PUSHBUTTON);
  push->SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(push->SendMessage(BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(push->SendMessage(WM_GETDLGCODE), 0x2020);
  auto defaultButton = make(parent, BS_DEFPUSHBUTTON, TEXT("OK"), RECT{10, 40, 90, 66});
  EXPECT_EQ(defaultButton->SendMessage(WM_GETDLGCODE), 0x2010);
  auto check = make(parent, BS_AUTOCHECKBOX, TEXT("Check"), RECT{100, 10, 180, 36});
  EXPECT_EQ(check->SendMessage(WM_GETDLGCODE), 0x2000);
  // BM_SETSTYLE changes only the default bit
  push->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_FLAT);
  // BS_FLAT was passed as well but must not appear in the style.
  EXPECT_EQ(push->GetStyle() & 0xFFFF, DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(push->SendMessage(WM_GETDLGCODE), 0x2010);
}

TEST_F(XPButton, AltAsksTheParentToShowUnderlines) {
  HWND parent = makeParent();
  auto button = make(parent, BS_PUSHBUTTON);
  SetFocus(button->m_hWnd);
  // Clearing after SetFocus leaves only what the Alt key causes, and the comparison allows exactly
  // one entry.
  parentLog().entries.clear();
  button->SendMessage(WM_SYSKEYDOWN, VK_MENU, 0);
  EXPECT_EQ(parentLog().entries, std::vector<std::string>{"UPDATEUISTATE " + std::to_string(0x20003)});
}

// BM_SETIMAGE returns the image it replaces: nothing at first, then the first icon. The button
// never destroys an icon, so the test frees both, after the button that uses them is gone.
TEST_F(XPButton, ImageIsTheCallersAndItsSizeIsRead) {
  HWND parent = makeParent();
  auto button = make(parent, BS_ICON);
  HICON first = solidIcon(16, RGB(200, 0, 0)), second = solidIcon(16, RGB(0, 0, 200));
  EXPECT_EQ(button->SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(first)), 0);
  EXPECT_EQ(HICON(button->SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(second))), first);
  EXPECT_EQ(HICON(button->SendMessage(BM_GETIMAGE, IMAGE_ICON)), second);
  // The button was made for icons, so a bitmap is refused; an accepted call would have returned
  // the second icon.
  EXPECT_EQ(button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, LPARAM(first)), 0);
  button.reset();
  DestroyIcon(first);
  DestroyIcon(second);
}

TEST_F(XPButton, ADisabledButtonEnabledAgainIsNotDrawnPushed) {
  HWND parent = makeParent();
  auto button = make(parent, BS_PUSHBUTTON);
  mouse(WM_LBUTTONDOWN, screenPoint(button->m_hWnd, 40, 13));
  EXPECT_NE(button->SendMessage(BM_GETSTATE) & BST_PUSHED, 0);
  // Disabling in the middle of a press has to cancel it, so the release after enabling sends no
  // command.
  button->EnableWindow(FALSE);
  uihost::pump();
  button->EnableWindow(TRUE);
  uihost::pump();
  mouse(WM_LBUTTONUP, screenPoint(button->m_hWnd, 40, 13));
  EXPECT_EQ(button->SendMessage(BM_GETSTATE) & BST_PUSHED, 0);
  EXPECT_TRUE(commands().empty());
  // The golden is the one for a button without focus, so the focus must leave before the capture.
  SetFocus(parent);
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(button->m_hWnd), "xpbutton_normal", true);
}

// The classic faces; each golden is one button on the parent's face.
TEST_F(XPButton, ClassicGoldens) {
  struct Case {
    const char *golden;
    DWORD style;
    // Runs once the button exists and brings it into the state to be drawn; the pump after it lets
    // the painting finish before the capture.
    std::function<void(NEB_CXPButton &)> prepare;
  };
  const Case cases[] = {
      {"xpbutton_normal", BS_PUSHBUTTON, [](NEB_CXPButton &) {}},
      {"xpbutton_default", BS_DEFPUSHBUTTON, [](NEB_CXPButton &) {}},
      {"xpbutton_focused", BS_PUSHBUTTON, [](NEB_CXPButton &b) { b.SetFocus(); }},
      {"xpbutton_pushed", BS_PUSHBUTTON, [](NEB_CXPButton &b) { b.SendMessage(BM_SETSTATE, 1); }},
      {"xpbutton_disabled", BS_PUSHBUTTON, [](NEB_CXPButton &b) { b.EnableWindow(FALSE); }},
      {"xpbutton_flat", BS_PUSHBUTTON | BS_FLAT, [](NEB_CXPButton &) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    // A 100 x 46 parent leaves a margin of 10 pixels around the 80 x 26 button.
    HWND parent = makeParent(100, 46);
    auto button = make(parent, c.style);
    c.prepare(*button);
    uihost::pump();
    uitest::expectGolden(uihost::captureWindow(button->m_hWnd), c.golden, true);
    button.reset();
    DestroyWindow(parent);
  }
}

TEST_F(XPButton, IconButtonDrawsTheIconAndLightensItWhenDisabled) {
  HWND parent = makeParent(100, 46);
  auto button = make(parent, BS_ICON | BS_PUSHBUTTON, TEXT(""));
  HICON icon = solidIcon(16, RGB(30, 90, 150), 2);
  button->SendMessage(BM_SETIMAGE, IMAGE_ICON, LPARAM(icon));
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(button->m_hWnd), "xpbutton_icon", false);
  // content 4 pixels in; the 16 x 16 icon centred in the 72 x 18 content rectangle
  const int x = 4 + (72 - 16) / 2 + 8, y = 4 + (18 - 16) / 2 + 8;
  // x is 4 + 28 + 8 = 40 and y is 4 + 1 + 8 = 13, a point in the middle of the icon and of the
  // button.
  EXPECT_EQ(pixelAt(button->m_hWnd, x, y), RGB(30, 90, 150));
  button->EnableWindow(FALSE);
  uihost::pump();
  // Each channel becomes one part icon colour and two parts white, 510 being 2 * 255. So 30, 90
  // and 150 turn into 180, 200 and 220.
  EXPECT_EQ(pixelAt(button->m_hWnd, x, y), RGB((30 + 510) / 3, (90 + 510) / 3, (150 + 510) / 3));
  button.reset();
  DestroyIcon(icon);
}

} // namespace
