// The standard controls' classic look, enabled, disabled and focused, against goldens.
#include "CtlHarness.h"
#include "DlgBuilder.h"

using namespace ctltest;

namespace {

// Builds one dialog with two columns of the same standard controls, the left enabled and the right
// disabled, and compares a picture of it with a stored golden. The function column() numbers its
// controls from a base, and fillLists() fills and checks them by those numbers while the dialog is
// being created, so the two must be changed together.
class ControlGolden : public CtlTest {};

INT_PTR fillLists(HWND dlg, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  for (int id : {120, 220}) {
    for (const TCHAR *s : {TEXT("Alpha"), TEXT("Beta"), TEXT("Gamma")}) SendDlgItemMessage(dlg, id, LB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessage(dlg, id, LB_SETCURSEL, 1, 0);
  }
  for (int id : {121, 221}) {
    for (const TCHAR *s : {TEXT("Red"), TEXT("Green")}) SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessage(dlg, id, CB_SETCURSEL, 0, 0);
  }
  CheckDlgButton(dlg, 103, BST_CHECKED);
  CheckDlgButton(dlg, 203, BST_CHECKED);
  CheckDlgButton(dlg, 104, BST_CHECKED);
  CheckDlgButton(dlg, 204, BST_CHECKED);
  SetFocus(GetDlgItem(dlg, 103));
  // FALSE tells the dialog manager to leave the focus on check box 103. With TRUE it would go to
  // the first tab stop, button 101.
  return FALSE;
}

// One column of controls; base 100 enabled, 200 disabled.
void column(DlgBuilder &t, short x, WORD base, DWORD extra) {
  DWORD v = WS_CHILD | WS_VISIBLE | extra;
  // The combo's height of 60 includes its drop-down list. It reaches down to 206 in a dialog 164
  // high, but just the closed field is drawn.
  t.item(v | WS_TABSTOP | BS_DEFPUSHBUTTON, x, 4, 60, 14, WORD(base + 1), u"Button", u"&Default")
      .item(v | WS_TABSTOP | BS_PUSHBUTTON, x, 20, 60, 14, WORD(base + 2), u"Button", u"Push")
      .item(v | WS_TABSTOP | BS_AUTOCHECKBOX, x, 36, 60, 10, WORD(base + 3), u"Button", u"&Check")
      .item(v | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, x, 48, 60, 10, WORD(base + 4), u"Button", u"Radio")
      .item(v | BS_GROUPBOX, x, 60, 60, 26, WORD(base + 5), u"Button", u"Group")
      .item(v | SS_LEFT, x + 4, 70, 52, 10, WORD(base + 6), u"Static", u"A &label")
      .item(v | SS_ETCHEDHORZ, x, 90, 60, 2, WORD(base + 7), u"Static", u"")
      .item(v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, 96, 60, 12, WORD(base + 8), u"Edit", u"Text")
      .item(v | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, x, 112, 60, 30, WORD(base + 20), u"ListBox", u"")
      .item(v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, x, 146, 60, 60, WORD(base + 21), u"ComboBox", u"");
}

TEST_F(ControlGolden, EachControlEnabledDisabledAndFocused) {
  DlgBuilder t(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 140, 164, u"", 8, u"MS Shell Dlg");
  column(t, 4, 100, 0);
  column(t, 72, 200, WS_DISABLED);
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, fillLists, 0);
  ASSERT_TRUE(dlg);
  uihost::pump();
  // The focused look is part of the golden, so a misplaced focus stops the test before the
  // comparison.
  ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 103));
  uitest::expectGolden(uihost::captureWindow(dlg), "controls", true);
}

} // namespace
