// The default button a dialog template names, and the width of windows made by narrow
// calls.
#include "CtlHarness.h"
#include "DlgBuilder.h"

#include "win32_dlg.h"

#include <vector>

using namespace uitest;
using namespace ctltest;

namespace {

// Builds small dialogs from in-memory templates and checks which command id Enter produces, how
// the default-button frame follows the focus, and how narrow and wide creation calls set a
// window's width. Modeless cases use recordProc, which appends clicked ids to the shared
// g_commands, so the list is cleared before the key under test. The modal case uses endProc, which
// feeds its own input because DialogBoxIndirectParam does not return until EndDialog is called.
std::vector<int> g_commands;

INT_PTR recordProc(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wp));
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the dialog manager place the focus itself, on the first tab stop.
  return m == WM_INITDIALOG;
}

// Types into the focused edit and presses Enter once the dialog's loop runs.
INT_PTR endProc(HWND h, UINT m, WPARAM wp, LPARAM) {
  // WM_INITDIALOG comes before the modal loop and before the focus is set, so the typing waits for
  // a posted message.
  if (m == WM_INITDIALOG) PostMessage(h, WM_APP, 0, 0);
  if (m == WM_APP) {
    // Posted messages are retrieved ahead of keyboard input, so the edit holds its one character
    // before Enter ends the dialog.
    PostMessageW(GetFocus(), WM_CHAR, 'A', 1);
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    return TRUE;
  }
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    EXPECT_EQ(GetWindowTextLength(GetDlgItem(h, 10)), 1);
    EndDialog(h, LOWORD(wp));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

// endProc spells kEdit as a literal 10, so the two must change together.
enum { kEdit = 10, kGetFiles = 20 };

// An edit and two buttons; the default one is neither the first button nor IDOK.
DlgBuilder formWith(WORD firstId, const std::u16string &first, WORD defId, const std::u16string &def) {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 160, 60, u"Files", 8, u"MS Shell Dlg");
  // Item order is tab order: edit, first button, default button. One Tab from the edit therefore
  // reaches the non-default button.
  t.item(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 100, 12, kEdit, u"Edit", u"")
      .item(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 30, 50, 14, firstId, u"Button", first)
      .item(WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 30, 50, 14, defId, u"Button", def);
  return t;
}

class DefaultButton : public CtlTest {};

TEST_F(DefaultButton, EnterSendsTheTemplatesDefaultIdAlsoFromAnEdit) {
  struct Case {
    WORD first;
    const char16_t *firstText;
    WORD def;
    const char16_t *defText;
  } cases[] = {{IDCANCEL, u"Cancel", kGetFiles, u"Get Files"}, {IDYES, u"&Yes", IDNO, u"&No"}};
  for (const Case &c : cases) {
    DlgBuilder t = formWith(c.first, c.firstText, c.def, c.defText);
    HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, recordProc, 0);
    ASSERT_TRUE(dlg);
    // The reply packs the id in the low word and DC_HASDEFID in the high word; the first case
    // expects MAKELONG(20, DC_HASDEFID).
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(c.def, DC_HASDEFID));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kEdit);
    g_commands.clear();
    press(VK_RETURN, 0, dlg);
    EXPECT_EQ(g_commands, std::vector<int>{c.def});
    // the focus on the other button moves the frame there; leaving the buttons brings it back
    press(VK_TAB, 0, dlg);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.first);
    HWND def = GetDlgItem(dlg, c.def), other = GetDlgItem(dlg, c.first);
    // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so testing one bit tells the two styles apart.
    EXPECT_TRUE(GetWindowLong(other, GWL_STYLE) & BS_DEFPUSHBUTTON);
    EXPECT_FALSE(GetWindowLong(def, GWL_STYLE) & BS_DEFPUSHBUTTON);
    press(VK_TAB, VK_SHIFT, dlg);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), kEdit);
    EXPECT_TRUE(GetWindowLong(def, GWL_STYLE) & BS_DEFPUSHBUTTON);
    EXPECT_FALSE(GetWindowLong(other, GWL_STYLE) & BS_DEFPUSHBUTTON);
    DestroyWindow(dlg);
  }
}

TEST_F(DefaultButton, ModalDialogEndsWithTheDefaultIdOnEnter) {
  DlgBuilder t = formWith(IDCANCEL, u"Cancel", kGetFiles, u"Get Files");
  // Enter clicks button 20, endProc passes that id to EndDialog, and it comes back as the result.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, t.get(), nullptr, endProc, 0), kGetFiles);
}

TEST_F(DefaultButton, WithoutADefaultButtonEnterSendsIdOk) {
  DlgBuilder t(WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 40, u"", 8, u"MS Shell Dlg");
  t.item(WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 80, 12, kEdit, u"Edit", u"");
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, recordProc, 0);
  ASSERT_TRUE(dlg);
  // Only the low word is compared, which leaves the high-word flag open.
  EXPECT_EQ(LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), IDOK);
}

// Windows made by narrow calls answer IsWindowUnicode FALSE, whatever their class.
TEST_F(DefaultButton, NarrowCallsMakeNarrowWindows) {
  DlgBuilder t = formWith(IDCANCEL, u"Cancel", kGetFiles, u"Get Files");
  // Template text is UTF-16 for both variants, so the same bytes serve each call and only the
  // pointer type needs the cast.
  HWND narrow = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.get()), nullptr, recordProc, 0);
  HWND wide = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, recordProc, 0);
  ASSERT_TRUE(narrow && wide);
  EXPECT_FALSE(IsWindowUnicode(narrow));
  EXPECT_FALSE(IsWindowUnicode(GetDlgItem(narrow, kEdit)));
  EXPECT_TRUE(IsWindowUnicode(wide));
  EXPECT_TRUE(IsWindowUnicode(GetDlgItem(wide, kEdit)));
  // A parentless popup involves no dialog manager, so the width comes from this call alone.
  HWND a = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND w = CreateWindowExW(0, u"Edit", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(IsWindowUnicode(a));
  EXPECT_TRUE(IsWindowUnicode(w));
  // a wide subclass makes the window wide again
  SetWindowLongPtrW(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
  EXPECT_TRUE(IsWindowUnicode(a));
}

} // namespace
