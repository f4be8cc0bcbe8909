// Edit controls: typing, selection by keys and mouse, the character limit, passwords,
// pasting, notifications and subclasses, multi-line layout.
#include "CtlHarness.h"

#include <cstring>

using namespace ctltest;
using uitest::Clock;
using uitest::Input;

namespace {

// Drives Edit controls with simulated keys, mouse input and clipboard text, then checks the text,
// the selection and the exact order of notification codes the host received. The helper edit()
// puts a focused, empty edit on a host window, the test acts on it, and textOf(), selection() and
// codesFrom() read the result. The notification log keeps growing while a test runs, so a step
// that compares codes first clears what earlier steps left there. The subclass test also shares
// g_original and g_seen with its window procedure.
class Edits : public CtlTest {};

// Control id of the edit under test. A second edit on the same host takes id 11, which keeps the
// two apart.
enum { kEd = 10 };

// The style argument replaces the default, so a caller that wants another style and still needs
// horizontal scrolling must pass ES_AUTOHSCROLL again. The log is cleared after the focus change
// has been pumped, so the focus notification does not show up in a test's expected codes.
HWND edit(HWND host, DWORD style = ES_AUTOHSCROLL, int cx = 150, int cy = 22) {
  HWND e = makeControl(host, TEXT("Edit"), TEXT(""), WS_BORDER | WS_TABSTOP | style, kEd, 10, 10, cx, cy);
  SetFocus(e);
  uihost::pump();
  notes().clear();
  return e;
}

// Packs the start into the low word and the end into the high word, so a selection from 3 to 7
// equals MAKELONG(3, 7) and one comparison covers both ends. Offsets must fit in 16 bits.
DWORD selection(HWND e) {
  DWORD a = 0, b = 0;
  SendMessage(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  return MAKELONG(a, b);
}

// Letter keys have the codes of the capital letters, so 'a' (97) is pressed as 65, and without
// Shift it still arrives as a small letter. Pass letters and digits only: '.' is 46, which as a
// key code is VK_DELETE.
void typeKeys(const char *keys) {
  for (const char *k = keys; *k; ++k) press(BYTE(*k >= 'a' && *k <= 'z' ? *k - 32 : *k));
}

TEST_F(Edits, TypingGivesOneChangePerCharacter) {
  HWND host = makeHost();
  HWND e = edit(host);
  typeKeys("abc");
  EXPECT_EQ(textOf(e), u"abc");
  EXPECT_EQ(codesFrom(kEd), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  notes().clear();
  press(VK_HOME);
  press(VK_BACK); // nothing before the caret: no change
  press(VK_LEFT);
  EXPECT_TRUE(codesFrom(kEd).empty());
  // The caret is still at 0 after Home, so Delete removes the 'a' behind it and leaves "bc".
  press(VK_DELETE);
  EXPECT_EQ(textOf(e), u"bc");
  EXPECT_EQ(codesFrom(kEd), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
  notes().clear();
  // Setting the text reports the same two codes as typing does, but it resets the modify flag that
  // typing had set.
  SetWindowText(e, TEXT("set"));
  EXPECT_EQ(codesFrom(kEd), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_FALSE(SendMessage(e, EM_GETMODIFY, 0, 0)) << "new text starts unmodified";
}

// Selections made with Shift and the arrows, Home and End, and what typing does to them.
TEST_F(Edits, ShiftSelection) {
  struct Case {
    // The pair holds the modifier first, while press() takes the key first, so the loop below
    // passes them swapped.
    std::vector<std::pair<BYTE, BYTE>> keys; // modifier, key
    DWORD sel;
    const char16_t *afterTyping; // after typing 'x' over the selection
  };
  // Offsets are for "hello world" with the caret at 11. In the fourth case Ctrl+Left goes to 6 and
  // Shift+Left selects back to 5, so 'x' replaces the space and joins the words. In the last case
  // a plain Right collapses the selection 0 to 1 onto its right end, 1, and does not move on to 2.
  const Case cases[] = {
      {{{0, VK_HOME}, {VK_SHIFT, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}}, MAKELONG(0, 2), u"xllo world"},
      {{{VK_SHIFT, VK_HOME}}, MAKELONG(0, 11), u"x"},
      {{{0, VK_HOME}, {VK_SHIFT, VK_END}, {VK_SHIFT, VK_LEFT}}, MAKELONG(0, 10), u"xd"},
      {{{VK_CONTROL, VK_LEFT}, {VK_SHIFT, VK_LEFT}}, MAKELONG(5, 6), u"hellox"
                                                                      u"world"},
      {{{0, VK_HOME}, {VK_SHIFT, VK_RIGHT}, {0, VK_RIGHT}}, MAKELONG(1, 1), u"hxello world"},
  };
  for (const Case &c : cases) {
    HWND host = makeHost();
    HWND e = edit(host);
    SetWindowText(e, TEXT("hello world"));
    // The cases that do not begin with Home count on this starting point at the end of the text.
    SendMessage(e, EM_SETSEL, 11, 11);
    for (auto &k : c.keys) press(k.second, k.first);
    EXPECT_EQ(selection(e), c.sel);
    typeKeys("x");
    EXPECT_EQ(textOf(e), c.afterTyping);
    DestroyWindow(host);
  }
}

TEST_F(Edits, MouseSelection) {
  HWND host = makeHost();
  HWND e = edit(host);
  SetWindowText(e, TEXT("abcdefghij"));
  // EM_POSFROMCHAR packs client coordinates into one value, x low and y high. They are signed,
  // hence the casts to short below, and the extra 4 pixels move the point from the top edge into
  // the line of text.
  DWORD p3 = DWORD(SendMessage(e, EM_POSFROMCHAR, 3, 0)), p7 = DWORD(SendMessage(e, EM_POSFROMCHAR, 7, 0));
  POINT a{short(LOWORD(p3)), short(HIWORD(p3)) + 4}, b{short(LOWORD(p7)), short(HIWORD(p7)) + 4};
  ClientToScreen(e, &a);
  ClientToScreen(e, &b);
  // The points lie at the left edges of characters 3 and 7, so the drag covers characters 3 to 6
  // and the selection ends at 7. Injected mouse input takes screen coordinates.
  win32ui::injectMouse(WM_LBUTTONDOWN, a);
  win32ui::injectMouse(WM_MOUSEMOVE, b);
  win32ui::injectMouse(WM_LBUTTONUP, b);
  uihost::pump();
  EXPECT_EQ(selection(e), DWORD(MAKELONG(3, 7)));
  // The drag must give the mouse back once the button is up.
  EXPECT_EQ(GetCapture(), nullptr);
  // Shift+click extends from the anchor
  Clock::advance(1000);
  // The anchor is still 3 from the drag, so a click at 9 with Shift down gives 3 to 9.
  keybd_event(VK_SHIFT, 0, 0, 0);
  DWORD p9 = DWORD(SendMessage(e, EM_POSFROMCHAR, 9, 0));
  POINT c{short(LOWORD(p9)), short(HIWORD(p9)) + 4};
  ClientToScreen(e, &c);
  Input::click(c.x, c.y);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  uihost::pump();
  EXPECT_EQ(selection(e), DWORD(MAKELONG(3, 9)));
  // a double click selects the word
  SetWindowText(e, TEXT("one two three"));
  DWORD p5 = DWORD(SendMessage(e, EM_POSFROMCHAR, 5, 0));
  POINT d{short(LOWORD(p5)), short(HIWORD(p5)) + 4};
  ClientToScreen(e, &d);
  // The pause keeps the next click from pairing with the Shift+click. The two clicks after it come
  // with no time between them and form the double click. Character 5 is the 'w' of "two", which
  // spans 4 to 7 without the space after it.
  Clock::advance(1000);
  Input::click(d.x, d.y);
  Input::click(d.x, d.y);
  EXPECT_EQ(selection(e), DWORD(MAKELONG(4, 7)));
}

// The limit counts characters: Cyrillic text (two bytes each in UTF-8) fills it exactly,
// never leaves half a character, and EN_MAXTEXT tells the owner.
TEST_F(Edits, LimitCountsCharacters) {
  HWND host = makeHost();
  HWND e = edit(host);
  SendMessage(e, EM_LIMITTEXT, 5, 0);
  // Six letters against a limit of five: the first five each report a change, and the refused
  // sixth leaves EN_MAXTEXT as the last code.
  typeChars(u"привет");
  EXPECT_EQ(textOf(e), u"приве");
  auto codes = codesFrom(kEd);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), EN_MAXTEXT);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
  // the narrow view holds the five whole characters
  char narrow[64] = {};
  EXPECT_EQ(GetWindowTextLengthA(e), 10);
  GetWindowTextA(e, narrow, sizeof narrow);
  EXPECT_STREQ(narrow, "приве");
  // a paste is cut to the room left, by characters
  SetWindowText(e, TEXT(""));
  // EM_REPLACESEL leaves the caret behind "ab", so the limit of five has room for three of the
  // four pasted letters. The cut paste is one change, followed by EN_MAXTEXT.
  SendMessage(e, EM_REPLACESEL, TRUE, (LPARAM)TEXT("ab"));
  win32ui::setClipboardText(u"жжжж");
  notes().clear();
  press('V', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"abжжж");
  EXPECT_EQ(codesFrom(kEd), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
  // surrogate pairs count once and are never split
  SetWindowText(e, TEXT(""));
  // The 'a' and one emoji reach the limit of two, although they take three UTF-16 units. The
  // second emoji is dropped whole.
  SendMessage(e, EM_LIMITTEXT, 2, 0);
  win32ui::setClipboardText(u"a\U0001F600\U0001F600");
  press('V', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"a\U0001F600");
}

TEST_F(Edits, PasswordIsMaskedAndNotCopied) {
  HWND host = makeHost();
  HWND pw = edit(host, ES_AUTOHSCROLL | ES_PASSWORD);
  typeKeys("abcd");
  EXPECT_EQ(textOf(pw), u"abcd");
  EXPECT_EQ(SendMessage(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  win32ui::setClipboardText(u"before");
  // Select everything, so that Ctrl+C and Ctrl+X have something to take if masking does not stop
  // them.
  SendMessage(pw, EM_SETSEL, 0, -1);
  press('C', VK_CONTROL);
  press('X', VK_CONTROL);
  EXPECT_EQ(win32ui::clipboardText(), u"before") << "a password never reaches the clipboard";
  EXPECT_EQ(textOf(pw), u"abcd");
  // the screen shows what an edit holding "****" shows
  SendMessage(pw, EM_SETSEL, 4, 4);
  // With the selection collapsed and the focus elsewhere, neither a highlight nor a caret gets
  // into the picture.
  SetFocus(host);
  uihost::pump();
  uihost::Image masked = uihost::captureWindow(pw);
  // The plain edit takes the same place, size and id, so the masked one has to go first. Four
  // stars stand for the four typed letters.
  DestroyWindow(pw);
  HWND plain = makeControl(host, TEXT("Edit"), TEXT("****"), WS_BORDER | ES_AUTOHSCROLL, kEd, 10, 10, 150, 22);
  uihost::pump();
  EXPECT_TRUE(masked == uihost::captureWindow(plain));
}

TEST_F(Edits, MultiLinePasteIntoASingleLineKeepsTheFirstLine) {
  HWND host = makeHost();
  HWND e = edit(host);
  win32ui::setClipboardText(u"first\r\nsecond");
  press('V', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"first");
  HWND m = makeControl(host, TEXT("Edit"), TEXT(""), WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 11, 10, 40, 150, 80);
  SetFocus(m);
  press(VK_INSERT, VK_SHIFT);
  EXPECT_EQ(textOf(m), u"first\r\nsecond");
  EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 2);
  // "first" and its CR LF take 7 characters, so the second line starts at 7. EM_LINELENGTH expects
  // such a character index, not a line number.
  EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(SendMessage(m, EM_LINELENGTH, 7, 0), 6);
}

// Clipboard keys, undo and read-only.
TEST_F(Edits, ClipboardKeysAndUndo) {
  HWND host = makeHost();
  HWND e = edit(host);
  SetWindowText(e, TEXT("copy me"));
  SendMessage(e, EM_SETSEL, 0, 4);
  press('C', VK_CONTROL);
  EXPECT_EQ(win32ui::clipboardText(), u"copy");
  // End drops the selection of "copy" and puts the caret at 7. Without it the paste would replace
  // the selected word.
  press(VK_END);
  press('V', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"copy mecopy");
  // One undo takes back the whole paste.
  press('Z', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"copy me");
  SendMessage(e, EM_SETSEL, 5, 7);
  press(VK_DELETE, VK_SHIFT); // cut
  EXPECT_EQ(textOf(e), u"copy ");
  EXPECT_EQ(win32ui::clipboardText(), u"me");
  // The clipboard still holds "me", so the Ctrl+V below has text to insert and the read-only state
  // is what stops it.
  SendMessage(e, EM_SETREADONLY, TRUE, 0);
  notes().clear();
  typeKeys("zz");
  press('V', VK_CONTROL);
  EXPECT_EQ(textOf(e), u"copy ");
  EXPECT_TRUE(codesFrom(kEd).empty());
}

// A subclass sees WM_CHAR and WM_PASTE before the control and may keep them from it.
WNDPROC g_original = nullptr;
// Globals outlive a test, so the test clears this list before it installs the subclass.
std::vector<UINT> g_seen;
// Logs both messages, swallows digits and pastes by returning 0, and passes the rest on through
// g_original, which must be set before messages arrive here.
LRESULT digitsOnly(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHAR || m == WM_PASTE) g_seen.push_back(m);
  if (m == WM_CHAR && wp >= '0' && wp <= '9') return 0;
  if (m == WM_PASTE) return 0;
  return CallWindowProc(g_original, h, m, wp, lp);
}

TEST_F(Edits, SubclassSeesCharAndPasteFirst) {
  HWND host = makeHost();
  HWND e = edit(host);
  g_seen.clear();
  g_original = (WNDPROC)SetWindowLongPtr(e, GWLP_WNDPROC, (LONG_PTR)digitsOnly);
  typeKeys("a1b2");
  EXPECT_EQ(textOf(e), u"ab");
  win32ui::setClipboardText(u"pasted");
  press('V', VK_CONTROL);
  press(VK_INSERT, VK_SHIFT);
  EXPECT_EQ(textOf(e), u"ab") << "the subclass kept both pastes";
  // Four WM_CHAR come from "a1b2", and the swallowed digits count too. The fifth comes from
  // Ctrl+V, which produces a character message ahead of its WM_PASTE. Shift+Insert produces just
  // the paste.
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CHAR, WM_CHAR, WM_CHAR, WM_CHAR, WM_CHAR, WM_PASTE, WM_PASTE}));
}

TEST_F(Edits, WidthWithoutAutoScrollAndRightAlignment) {
  HWND host = makeHost();
  // A style of 0 leaves out ES_AUTOHSCROLL, and 40 pixels are too narrow for sixteen wide letters.
  HWND e = edit(host, 0, 40, 22);
  typeKeys("wwwwwwwwwwwwwwww");
  int kept = GetWindowTextLength(e);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 16) << "without ES_AUTOHSCROLL text stops at the width";
  EXPECT_EQ(codesFrom(kEd).back(), EN_MAXTEXT);
  HWND r = makeControl(host, TEXT("Edit"), TEXT("12"), WS_BORDER | ES_RIGHT, 11, 10, 60, 100, 22);
  // p2 holds the position of character 1, the second digit, so the later comparison checks that
  // the digits run from left to right.
  DWORD p0 = DWORD(SendMessage(r, EM_POSFROMCHAR, 0, 0)), p2 = DWORD(SendMessage(r, EM_POSFROMCHAR, 1, 0));
  RECT rc;
  SendMessage(r, EM_GETRECT, 0, (LPARAM)&rc);
  EXPECT_GT(short(LOWORD(p0)), rc.left + 50) << "right-aligned text sits at the right";
  EXPECT_GT(short(LOWORD(p2)), short(LOWORD(p0)));
  // The low word is the left margin and the high word the right one, so the text rectangle starts
  // at 3 and ends 7 short of the client width.
  SendMessage(r, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 7));
  SendMessage(r, EM_GETRECT, 0, (LPARAM)&rc);
  RECT client;
  GetClientRect(r, &client);
  EXPECT_EQ(rc.left, 3);
  EXPECT_EQ(rc.right, client.right - 7);
}

// Single- and multi-line boxes alike take their font's narrow margins (half its average
// width) with the font, and keep margins set after it while they are resized and typed in.
TEST_F(Edits, EveryEditBoxHasItsFontsMarginsAndKeepsSetOnes) {
  HWND host = makeHost();
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("MS Shell Dlg"));
  for (DWORD style : {DWORD(ES_AUTOHSCROLL), DWORD(ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL)}) {
    SCOPED_TRACE(style);
    HWND e = edit(host, style, 150, 60);
    // Margins are expected to follow the font when it is set, not just when the control is
    // created.
    SendMessage(e, WM_SETFONT, WPARAM(font), TRUE);
    HDC dc = GetDC(e);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(e, dc);
    const int margin = int(tm.tmAveCharWidth / 2);
    // With a margin of 0 the checks below would also pass for an edit that has no margins.
    ASSERT_GT(margin, 0);
    EXPECT_EQ(SendMessage(e, EM_GETMARGINS, 0, 0), MAKELONG(margin, margin));
    RECT rc, client;
    SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    GetClientRect(e, &client);
    EXPECT_EQ(rc.left, margin);
    EXPECT_EQ(rc.right, client.right - margin);
    SendMessage(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 7));
    // The size really changes, from 150 by 60 to 180 by 70, so the layout has to be worked out
    // again with margins 3 and 7 kept.
    SetWindowPos(e, nullptr, 0, 0, 180, 70, SWP_NOMOVE | SWP_NOZORDER);
    typeKeys("kept");
    SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    GetClientRect(e, &client);
    EXPECT_EQ(rc.left, 3);
    EXPECT_EQ(rc.right, client.right - 7);
    EXPECT_EQ(short(LOWORD(SendMessage(e, EM_POSFROMCHAR, 0, 0))), 3) << "the text starts at the margin";
    // The edit uses the font without owning it, so both edits are gone before DeleteObject.
    DestroyWindow(e);
  }
  DeleteObject(font);
}

TEST_F(Edits, MultiLineWrapsAndScrolls) {
  HWND host = makeHost();
  HWND m = makeControl(host, TEXT("Edit"), TEXT(""), WS_BORDER | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, kEd, 10,
                       10, 120, 60);
  SetFocus(m);
  SetWindowText(m, TEXT("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                        "sixteen seventeen eighteen nineteen twenty"));
  LRESULT lines = SendMessage(m, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(lines, 2) << "words wrap at the width";
  for (LRESULT i = 1; i < lines; ++i) {
    LRESULT start = SendMessage(m, EM_LINEINDEX, i, 0);
    TCHAR buf[256] = {};
    GetWindowText(m, buf, 256);
    EXPECT_EQ(buf[start - 1], TEXT(' ')) << "line " << i << " starts after a space";
  }
  // Start from the top, so that Ctrl+End has to scroll.
  SendMessage(m, EM_SETSEL, 0, 0);
  press(VK_END, VK_CONTROL);
  EXPECT_GT(SendMessage(m, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the caret's line came into view";
  SetWindowText(m, TEXT("a"));
  SendMessage(m, EM_SETSEL, 1, 1);
  press(VK_RETURN);
  typeKeys("b");
  EXPECT_EQ(textOf(m), u"a\r\nb");
  // EM_GETLINE reads the buffer's size from its first WORD and adds no terminator, so the test
  // checks the returned count and the first character instead of comparing a string.
  TCHAR line[8];
  *(WORD *)line = 7;
  EXPECT_EQ(SendMessage(m, EM_GETLINE, 1, (LPARAM)line), 1);
  EXPECT_EQ(line[0], TEXT('b'));
  EXPECT_EQ(SendMessage(m, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
}

} // namespace
