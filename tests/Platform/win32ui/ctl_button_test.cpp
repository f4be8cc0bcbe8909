// Buttons and statics: clicks by mouse and Space, drag-off, check kinds, radio groups,
// the default frame following the focus, labels letting the mouse through.
#include "CtlHarness.h"
#include "DlgBuilder.h"

using namespace ctltest;
using uitest::Clock;
using uitest::Input;

namespace {

// Each test builds its own host window or dialog, works the controls by injected input or direct
// messages, and reads the outcome from the recorded notifications, the control's state replies, or
// the focus and capture. The recorded notes are shared by the whole program and cleared before
// each test, so loops that reuse one control id also clear them for each case. Tab and arrow keys
// act through IsDialogMessage, which is why the dialog tests hand the dialog to press.
class Buttons : public CtlTest {};

enum { kBtn = 10 };

// Mouse and keyboard gestures on a push button, and whether each one clicks.
TEST_F(Buttons, GesturesThatClickAndThoseThatDoNot) {
  struct Case {
    const char *name;
    void (*act)(HWND b);
    bool clicks;
  };
  const Case cases[] = {
      {"click", [](HWND b) { POINT p = centre(b); Input::click(p.x, p.y); }, true},
      {"space", [](HWND) { press(VK_SPACE); }, true},
      {"press and drag off",
       [](HWND b) {
         POINT p = centre(b);
         win32ui::injectMouse(WM_MOUSEMOVE, p);
         win32ui::injectMouse(WM_LBUTTONDOWN, p);
         // The button has to handle the press before its state is asked for.
         uihost::pump();
         EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) << "pressed while the button is held";
         // From the centre (60, 32) this goes to (210, 132), off the button but still inside the
         // 220 by 200 host. The button can only hear of the move and the release through its mouse
         // capture.
         win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 150, p.y + 100});
         uihost::pump();
         EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) << "released look off the button";
         win32ui::injectMouse(WM_LBUTTONUP, POINT{p.x + 150, p.y + 100});
         uihost::pump();
       },
       false},
      {"drag off and back",
       [](HWND b) {
         POINT p = centre(b);
         win32ui::injectMouse(WM_LBUTTONDOWN, p);
         win32ui::injectMouse(WM_MOUSEMOVE, POINT{p.x + 150, p.y});
         win32ui::injectMouse(WM_MOUSEMOVE, p);
         // Only where the release happens counts: having left the button in between does not
         // cancel the click.
         win32ui::injectMouse(WM_LBUTTONUP, p);
         uihost::pump();
       },
       true},
      {"space then focus lost",
       [](HWND b) {
         keybd_event(VK_SPACE, 0, 0, 0);
         // Lets the button take the key down first; the key up then goes to the parent, so losing
         // the focus must itself end the press.
         uihost::pump();
         SetFocus(GetParent(b));
         keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
         uihost::pump();
       },
       false},
  };
  for (const Case &c : cases) {
    HWND host = makeHost();
    HWND b = makeControl(host, TEXT("Button"), TEXT("Go"), BS_PUSHBUTTON | WS_TABSTOP, kBtn, 20, 20, 80, 24);
    SetFocus(b);
    uihost::pump();
    // Drops what earlier cases and the set-up above reported under the same id.
    notes().clear();
    c.act(b);
    EXPECT_EQ(codesFrom(kBtn), c.clicks ? std::vector<int>{BN_CLICKED} : std::vector<int>{}) << c.name;
    EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) << c.name;
    // A capture left behind would keep sending the mouse to this button.
    EXPECT_EQ(GetCapture(), nullptr) << c.name;
    DestroyWindow(host);
  }
}

TEST_F(Buttons, DisabledButtonIgnoresTheMouse) {
  HWND host = makeHost();
  HWND b = makeControl(host, TEXT("Button"), TEXT("Go"), BS_PUSHBUTTON | WS_DISABLED, kBtn, 20, 20, 80, 24);
  POINT p = centre(b);
  Input::click(p.x, p.y);
  // Sent straight to the control, past the mouse input, so the disabled state has to hold here as
  // well.
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(codesFrom(kBtn).empty());
}

// What a click does to each kind of check button.
TEST_F(Buttons, CheckKindsOnClick) {
  struct Case {
    DWORD style;
    // Three clicks show a whole cycle: the three-state box is back at unchecked after the third,
    // the two-state one is checked again.
    std::vector<UINT> checks; // after each of three clicks
  };
  const Case cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}}, // the owner checks it
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
      {BS_AUTOCHECKBOX | BS_PUSHLIKE, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
  };
  for (const Case &c : cases) {
    HWND host = makeHost();
    HWND b = makeControl(host, TEXT("Button"), TEXT("Option"), c.style, kBtn, 10, 10, 120, 20);
    notes().clear();
    POINT p = centre(b);
    std::vector<UINT> got;
    for (int i = 0; i < 3; ++i) {
      Input::click(p.x, p.y);
      Clock::advance(1000); // no double clicks
      got.push_back(UINT(SendMessage(b, BM_GETCHECK, 0, 0)));
    }
    EXPECT_EQ(got, c.checks) << "style " << std::hex << c.style;
    // Holds even where the check did not change, as for the plain check box, whose owner depends
    // on the notification, and the radio button that is already on.
    EXPECT_EQ(codesFrom(kBtn).size(), 3u) << "each click is reported";
    DestroyWindow(host);
  }
  // a plain check box takes no third state from its owner
  HWND host = makeHost();
  HWND b = makeControl(host, TEXT("Button"), TEXT("x"), BS_CHECKBOX, kBtn, 10, 10, 120, 20);
  // The indeterminate value is not refused but taken as checked.
  SendMessage(b, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
}

// The OK and Cancel buttons use the standard ids, which the dialog keyboard ties to Enter and
// Escape.
enum { kR1 = 21, kR2, kR3, kOther = 30, kOk = IDOK, kCancel = IDCANCEL, kEdit = 40 };

// True for WM_INITDIALOG lets the dialog manager place the first focus; false for everything else
// leaves the message to default handling.
INT_PTR quietDlg(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// WS_GROUP opens a group that runs up to the next control with the same style. The first three
// radio buttons therefore form one group, the fourth stands alone, and OK opens a last group with
// Cancel and the edit. The order of the items is also the Tab order.
HWND radioDialog() {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 120, u"Radio", 8, u"MS Shell Dlg");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 5, 5, 80, 10, kR1, u"Button", u"One")
      .item(WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 17, 80, 10, kR2, u"Button", u"Two")
      .item(WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 29, 80, 10, kR3, u"Button", u"Three")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 5, 45, 80, 10, kOther, u"Button",
            u"Other group")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 5, 60, 50, 14, kOk, u"Button", u"OK")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 60, 60, 50, 14, kCancel, u"Button", u"Cancel")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 80, 80, 12, kEdit, u"Edit", u"");
  // The template lives in the local builder and goes away on return, so it serves only for the
  // length of this call.
  return CreateDialogIndirectParam(nullptr, t.get(), nullptr, quietDlg, 0);
}

UINT checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id); }

TEST_F(Buttons, AutoRadioGroupMovesItsCheck) {
  HWND dlg = radioDialog();
  ASSERT_TRUE(dlg);
  // Checked beforehand, so that a click clearing radio buttons beyond its own group would be
  // noticed.
  CheckDlgButton(dlg, kOther, BST_CHECKED);
  POINT p = centre(GetDlgItem(dlg, kR2));
  Input::click(p.x, p.y);
  EXPECT_EQ(checked(dlg, kR2), BST_CHECKED);
  // BST_UNCHECKED is 0, so the two values combined give it only when both are unchecked.
  EXPECT_EQ(checked(dlg, kR1) | checked(dlg, kR3), BST_UNCHECKED);
  EXPECT_EQ(checked(dlg, kOther), BST_CHECKED) << "another group keeps its check";
  // arrows move focus and check within the group
  press(VK_DOWN, 0, dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kR3));
  EXPECT_EQ(checked(dlg, kR3), BST_CHECKED);
  EXPECT_EQ(checked(dlg, kR2), BST_UNCHECKED);
  // the checked one is where Tab lands in the group
  EXPECT_TRUE(GetWindowLong(GetDlgItem(dlg, kR3), GWL_STYLE) & WS_TABSTOP);
  // This button held the check until the arrow key, so the tab stop has to leave it together with
  // the check.
  EXPECT_FALSE(GetWindowLong(GetDlgItem(dlg, kR2), GWL_STYLE) & WS_TABSTOP);
}

// Asks the button itself how it presents, not the dialog which id it holds as default, because the
// frame can move while the dialog's own default stays the same.
bool isDefault(HWND dlg, int id) {
  return (SendMessage(GetDlgItem(dlg, id), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
}

TEST_F(Buttons, DefaultFrameFollowsTheFocus) {
  HWND dlg = radioDialog();
  ASSERT_TRUE(dlg);
  SetFocus(GetDlgItem(dlg, kOk));
  pumpDialog(dlg);
  EXPECT_TRUE(isDefault(dlg, kOk));
  press(VK_TAB, 0, dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kCancel));
  EXPECT_TRUE(isDefault(dlg, kCancel)) << "the focused push button is the default";
  EXPECT_FALSE(isDefault(dlg, kOk));
  // Leaves the push buttons for the edit, which cannot be a default itself, so the mark has to go
  // back to OK.
  press(VK_TAB, 0, dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEdit));
  EXPECT_TRUE(isDefault(dlg, kOk)) << "off the buttons the dialog's default returns";
  EXPECT_FALSE(isDefault(dlg, kCancel));
}

// Labels let the mouse through unless they report clicks; group boxes always do.
TEST_F(Buttons, LabelsAndGroupBoxesAreTransparentToTheMouse) {
  HWND host = makeHost();
  HWND under = makeControl(host, TEXT("Button"), TEXT("Under"), BS_PUSHBUTTON, kBtn, 10, 10, 100, 40);
  HWND label = makeControl(host, TEXT("Static"), TEXT("label"), SS_LEFT, 50, 10, 10, 100, 40);
  // The label covers exactly the button's rectangle. Raising it makes sure the point below meets
  // the label first, so finding the button proves that the label was passed through.
  SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  POINT p = centre(under);
  EXPECT_EQ(WindowFromPoint(p), under);
  Input::click(p.x, p.y);
  EXPECT_EQ(codesFrom(kBtn), std::vector<int>{BN_CLICKED});
  // SS_NOTIFY turns this: such a label takes the mouse and reports the click under its own id.
  HWND notifying = makeControl(host, TEXT("Static"), TEXT("link"), SS_NOTIFY, 51, 10, 100, 100, 20);
  POINT q = centre(notifying);
  Input::click(q.x, q.y);
  EXPECT_EQ(codesFrom(51), std::vector<int>{STN_CLICKED});
  HWND group = makeControl(host, TEXT("Button"), TEXT("Group"), BS_GROUPBOX, 52, 0, 0, 200, 190);
  // Raised above everything, the group box now covers the point tested before, and the button must
  // still be found there.
  SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(p), under);
  EXPECT_EQ(SendMessage(group, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_STATIC));
}

// Button messages of the survey, as a table of state after each.
TEST_F(Buttons, StateMessages) {
  HWND host = makeHost();
  HWND b = makeControl(host, TEXT("Button"), TEXT("Go"), BS_PUSHBUTTON, kBtn, 20, 20, 80, 24);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), 0);
  SendMessage(b, BM_SETSTATE, TRUE, 0);
  // Compares the whole value, so a focus or check bit set by mistake would fail too.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_PUSHED));
  SendMessage(b, BM_SETSTATE, FALSE, 0);
  SetFocus(b);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_FOCUS));
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
  // Changing the style is enough to change the dialog code; no dialog is involved here.
  SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
  HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
  // The reply is the image held before, and there was none.
  EXPECT_EQ(SendMessage(b, BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon), 0);
  EXPECT_EQ(SendMessage(b, BM_GETIMAGE, IMAGE_ICON, 0), (LRESULT)icon);
  // The icon is given out only when asked for as an icon.
  EXPECT_EQ(SendMessage(b, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  SendMessage(b, BM_CLICK, 0, 0);
  // A single entry for the whole test: setting state, style and image and taking the focus sent no
  // notification of their own.
  EXPECT_EQ(codesFrom(kBtn), std::vector<int>{BN_CLICKED});
}

} // namespace
