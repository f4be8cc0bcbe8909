// The message dialog: its layout, template, controls and commands, modal and modeless.
#include "GuiTest.h"
#include "NEB_CDialogBase.h"

#include <windows.h>

namespace {

// Each test fills a content with this helper, gives it to a dialog and checks what create() laid
// out or what the dialog answered. Captions and ids go into two parallel lists, so entry i of one
// belongs to entry i of the other. Where create() gets 1 as its last argument, the tests read the
// layout or template before any window is looked at; with 0 they go on to use a live modeless
// window. A ModalScript has to exist before DoModal(), which returns when the dialog has ended;
// its steps work the controls meanwhile and leave what they saw in locals checked afterwards.
NEB_DialogContent question(const char *text, std::vector<std::pair<const char *, UINT>> buttons, int width = 300) {
  NEB_DialogContent c;
  c.fontFace = "Tahoma";
  c.fontHeight = 13;
  c.width = width;
  c.title = "Question";
  c.text = text;
  for (auto &b : buttons) {
    c.buttonCaptions.push_back(b.first);
    c.buttonIds.push_back(b.second);
  }
  return c;
}

class Dialog : public guitest::GuiTest {
protected:
  void TearDown() override {
    // The hook may hold references to a test's locals, which are gone by now, so it is removed
    // before the base class tears down the rest.
    win32::setMessageBoxHook(nullptr);
    guitest::GuiTest::TearDown();
  }
  // Measures the text as a single line. The old font is selected back before the DC is released,
  // which leaves the caller free to delete its own.
  int textWidth(HFONT font, const CString &s) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, s, s.GetLength(), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cx;
  }
};

TEST_F(Dialog, LayoutTable) {
  // The asked width is held between 150 and 590 before 24 is taken off for the texts: 100 and 149
  // both wrap at 126, 300 at 276 and 5000 at 566.
  struct Case {
    int width;
    int wrap; // the width the texts wrap at
  } cases[] = {{100, 150 - 24}, {149, 150 - 24}, {300, 300 - 24}, {5000, 640 - 50 - 24}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    NEB_CDialog d;
    NEB_DialogContent content = question("Short.", {{"OK", IDOK}}, c.width);
    ASSERT_EQ(d.create(content, nullptr, 1), 1);
    EXPECT_EQ(d.mainText().getWidth(), c.wrap);
    // a button shorter than 40 pixels is still 70 wide; the dialog is just as wide as its widest row and 14
    EXPECT_EQ(d.getButtonSize().cx, 70);
    // A text 40 wide gives max(50, 70) + 14 = 84, where the button decides; one 100 wide gives 110
    // + 14 = 124, where the text does.
    EXPECT_EQ(d.getClientSize().cx, std::max(d.mainText().getSize().cx + 10, 70) + 14);
  }
  // long captions make wide buttons; the row decides the width
  NEB_CDialog d;
  NEB_DialogContent content = question("x", {{"A rather long caption", 7}, {"B", 8}});
  ASSERT_EQ(d.create(content, nullptr, 1), 1);
  // Face and height must match those set in question(), or the width measured here would not be
  // the one the dialog worked with.
  HFONT font = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
  const int wide = textWidth(font, TEXT("A rather long caption")) + 30;
  DeleteObject(font);
  EXPECT_EQ(d.getButtonSize().cx, wide);
  // Both buttons take the width the longer caption needs, with 10 between them. A caption 110 wide
  // makes buttons of 140 and a client width of 280 + 10 + 14 = 304.
  EXPECT_EQ(d.getClientSize().cx, 2 * wide + 10 + 14);
}

TEST_F(Dialog, TemplateBytes) {
  NEB_CDialog d;
  NEB_DialogContent content = question("Text", {});
  content.title = "Q";
  ASSERT_EQ(d.create(content, nullptr, 1), 1);
  const LONG units = GetDialogBaseUnits();
  // The face name is asked of the system at run time, so the expected bytes follow whatever font
  // is installed as the system font.
  LOGFONTW system{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof system, &system);
  std::vector<uint8_t> expected;
  // Low byte first: 0x0AC5 is stored as C5 0A.
  auto word = [&](unsigned w) {
    expected.push_back(uint8_t(w));
    expected.push_back(uint8_t(w >> 8));
  };
  // Strings are stored as UTF-16 with a closing zero word, so "Q" takes four bytes: 51 00 00 00.
  auto text = [&](const std::u16string &s) {
    for (char16_t c : s) word(c);
    word(0);
  };
  // The modal frame bit is 0x80, which turns 0x0A45 into 0x0AC5. The 32-bit style is written low
  // word first, and the two zero words after it are the extended style.
  word(0x0AC5); // 0x14C00A45 with the modal frame (no small icon, no Cancel: no system menu)
  word(0x14C0);
  word(0);
  word(0);
  word(0); // no controls
  word(0);
  word(0);
  // Templates measure in dialog units, a quarter of the base width across and an eighth of the
  // base height down. With a base width of 8, 200 pixels become 200 * 4 / 8 = 100 units.
  word(unsigned(d.getClientSize().cx * 4 / LOWORD(units)));
  word(unsigned(d.getClientSize().cy * 8 / HIWORD(units)));
  word(0);
  text(u"NEB_CDialog");
  text(u"Q");
  // The point size and face name belong in the template because the style has the DS_SETFONT bit,
  // 0x40; without it they would have to go.
  word(10);
  text(reinterpret_cast<const char16_t *>(system.lfFaceName));
  // Has to stop the test on a mismatch: the comparison below reads expected.size() bytes from the
  // template and would run past the end of a shorter one.
  ASSERT_EQ(d.getTemplateSize(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(d.getTemplate()),
                                 reinterpret_cast<const uint8_t *>(d.getTemplate()) + expected.size()),
            expected);
  // the class is the dialog's own over the dialog procedure, with the dialog's window bytes
  WNDCLASS wc{};
  ASSERT_TRUE(GetClassInfo(AfxGetInstanceHandle(), TEXT("NEB_CDialog"), &wc));
  EXPECT_EQ(wc.cbWndExtra, 30);
  EXPECT_EQ(wc.style, UINT(CS_DBLCLKS));
}

TEST_F(Dialog, YesNoHasACloseBoxAndEscapeAnswersNo) {
  NEB_CDialog d(question("Go on?", {{"Yes", 1}, {"No", 2}}), nullptr);
  // Starts as the wrong answer, so the test fails if the script never gets to run.
  bool closeBox = false;
  guitest::ModalScript script({[&](HWND dlg) {
                                 closeBox = (GetWindowLong(dlg, GWL_STYLE) & WS_SYSMENU) != 0;
                                 // The focus is put inside the dialog first, so that the key of
                                 // the next step goes to it.
                                 SetFocus(GetDlgItem(dlg, 1));
                               },
                               // the modal loop, not a pump of ours, must see the key
                               [](HWND) { uitest::Input::key(VK_ESCAPE, false); }});
  // Escape stands for the button with id 2, IDCANCEL, so the answer is 2 although that button is
  // captioned "No".
  EXPECT_EQ(d.DoModal(), 2);
  EXPECT_TRUE(closeBox);
  EXPECT_FALSE(d.isModal());
}

TEST_F(Dialog, OkAloneIgnoresEscape) {
  NEB_CDialog d(question("Done.", {{"OK", 1}}), nullptr);
  bool closeBox = true, stillThere = false;
  // Looking whether the dialog survived is a step of its own: the key is handled by the modal
  // loop, after the step that sent it has returned. The same step then presses OK, since nothing
  // else would end the dialog.
  guitest::ModalScript script({[&](HWND dlg) {
                                 closeBox = (GetWindowLong(dlg, GWL_STYLE) & WS_SYSMENU) != 0;
                                 SetFocus(GetDlgItem(dlg, 1));
                               },
                               [](HWND) { uitest::Input::key(VK_ESCAPE, false); },
                               [&](HWND dlg) {
                                 stillThere = IsWindowVisible(dlg) != 0;
                                 guitest::pressButton(dlg, 1);
                               }});
  EXPECT_EQ(d.DoModal(), 1);
  EXPECT_FALSE(closeBox);
  EXPECT_TRUE(stillThere);
}

TEST_F(Dialog, TextDependentButtonWaitsForText) {
  NEB_DialogContent content = question("Name the room.", {{"OK", 1}, {"Cancel", 2}});
  content.prompt = "^bRoom:^b";
  // Names the ids of the buttons that stay disabled until the edit box holds text.
  content.textButtons = {1};
  content.defaultButton = 1;
  content.editLimit = 20;
  NEB_CDialog d(content, nullptr);
  std::vector<int> enabled;
  bool focusInEdit = false;
  guitest::ModalScript script({[&](HWND dlg) {
                                 focusInEdit = GetFocus() == GetDlgItem(dlg, 2002);
                                 enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, 1)));
                                 uitest::Input::key(VK_SPACE);
                                 uitest::Input::key(VK_SPACE);
                                 enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, 1)));
                                 uitest::Input::key('R');
                                 enabled.push_back(IsWindowEnabled(GetDlgItem(dlg, 1)));
                               },
                               [](HWND) { uitest::Input::key(VK_RETURN, false); }});
  EXPECT_EQ(d.DoModal(), 1);
  EXPECT_TRUE(focusInEdit);
  // Disabled at the start, still disabled after two blanks, enabled by the first letter: blanks
  // alone do not count as text.
  EXPECT_EQ(enabled, (std::vector<int>{0, 0, 1}));
  // The box received two blanks and a letter typed without Shift; the text comes back without the
  // leading blanks.
  EXPECT_EQ(guitest::u8(d.getEditText()), "r");
}

TEST_F(Dialog, SliderLabelsAndCheckBox) {
  NEB_DialogContent content = question("How often?", {{"OK", 1}});
  content.sliderLabels = {"Never", "Sometimes", "Always"};
  content.leftCaption = "less";
  content.rightCaption = "more";
  content.sliderPosition = 1;
  content.checkText = "Remember";
  content.checkState = 1;
  NEB_CDialog d;
  ASSERT_EQ(d.create(content, nullptr, 1), 1);
  // The three labels come first, as 0 to 2, then the left caption as 3 and the right one as 4.
  ASSERT_EQ(d.getExtraTextCount(), 5);
  const int n = 3, client = d.getClientSize().cx;
  // The labels share the client width less a margin of 7 on either side and gaps of 20. With a
  // client width of 300 each gets (300 - 14 - 40) / 3 = 82, and their columns start at 7, 109 and
  // 211.
  const int labelWidth = (client - 14 - 20 * (n - 1)) / n;
  EXPECT_EQ(d.extraText(0).getAlignment(), NEB_ETFAlign_LEFT);
  EXPECT_EQ(d.extraText(1).getAlignment(), NEB_ETFAlign_CENTRE);
  EXPECT_EQ(d.extraText(2).getAlignment(), NEB_ETFAlign_RIGHT);
  EXPECT_EQ(d.extraText(0).getOrigin().x, 7);
  // The middle label is centred in its column: at a client width of 300, a text 50 wide starts at
  // 109 + (82 - 50) / 2 = 125.
  EXPECT_EQ(d.extraText(1).getOrigin().x, 7 + labelWidth + 20 + (labelWidth - d.extraText(1).getSize().cx) / 2);
  EXPECT_EQ(d.extraText(2).getRect().right, 7 + 2 * (labelWidth + 20) + labelWidth);
  // labels share their bottom line on top of the slider
  EXPECT_EQ(d.extraText(0).getRect().bottom, d.sliderRect().top);
  EXPECT_EQ(d.extraText(2).getRect().bottom, d.sliderRect().top);
  EXPECT_EQ(d.sliderRect().Height(), 35);
  EXPECT_EQ(d.extraText(4).getRect().right, d.sliderRect().right);
  std::vector<int> seen;
  guitest::ModalScript script({[&](HWND dlg) {
                                 HWND slider = GetDlgItem(dlg, 2000);
                                 seen.push_back(int(SendMessage(slider, TBM_GETPOS, 0, 0)));
                                 seen.push_back(int(SendMessage(GetDlgItem(dlg, 2001), BM_GETCHECK, 0, 0)));
                                 SendMessage(slider, TBM_SETPOS, TRUE, 2);
                                 // TBM_SETPOS moves the thumb without telling the parent, so the
                                 // message a user's drag would end with is sent by hand. The
                                 // position checked after DoModal() depends on the dialog having
                                 // taken it over by then.
                                 SendMessage(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
                                 guitest::pressButton(dlg, 2001); // unchecks: the dialog stays
                               },
                               [](HWND dlg) { guitest::pressButton(dlg, 1); }});
  EXPECT_EQ(d.DoModal(), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(d.getSliderPosition(), 2);
  EXPECT_EQ(d.getCheckState(), 1); // a click on an auto check box flips it; pressButton sends only the command
}

TEST_F(Dialog, HelpWithAndWithoutTopic) {
  std::vector<std::string> boxes;
  // Answers each message box at once, so none can block the test, and keeps its caption for the
  // check.
  win32::setMessageBoxHook([&](const std::string &caption, const std::string &, UINT) {
    boxes.push_back(caption);
    return IDOK;
  });
  {
    NEB_CDialog d(question("Firewall?", {{"Yes", 1}, {"Help", 50}}), nullptr);
    // With a topic set, button 50 tries to open the help and leaves the dialog up, so a second
    // step has to end it with Yes.
    d.setHelpTopic(TEXT("#ConfiguringWindowsXPFirewall"));
    bool stays = false;
    guitest::ModalScript script({[](HWND dlg) { guitest::pressButton(dlg, 50); },
                                 [&](HWND dlg) {
                                   stays = IsWindowVisible(dlg) != 0;
                                   guitest::pressButton(dlg, 1);
                                 }});
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_TRUE(stays);
    // no help page beside the test program: the attempt to open it is told
    EXPECT_EQ(boxes, std::vector<std::string>{"Error finding help file"});
  }
  // Without a topic the same button is an ordinary one and ends the dialog with its own id.
  NEB_CDialog d(question("Firewall?", {{"Yes", 1}, {"Help", 50}}), nullptr);
  guitest::ModalScript script({[](HWND dlg) { guitest::pressButton(dlg, 50); }});
  EXPECT_EQ(d.DoModal(), 50);
}

// A prompt shown modeless whose title is the peer's name, as the security prompts are.
class PeerPrompt : public NEB_CDialog {
public:
  // Reads the title back from the content the dialog holds, not from the window.
  CString getPeerName() const { return content().title; }
};

TEST_F(Dialog, ModelessEndsWithItsButton) {
  HWND owner = guitest::makeParent(200, 100);
  PeerPrompt d;
  NEB_DialogContent content = question("Accept the peer?", {{"Accept", 10}, {"Refuse", 11}});
  content.title = "peer-7";
  // Returns with the dialog still open, unlike DoModal(); the answer is read from getResult() once
  // a button has been clicked.
  ASSERT_EQ(d.create(content, CWnd::FromHandle(owner), 0), 1);
  uihost::pump();
  ASSERT_TRUE(IsWindow(d.m_hWnd));
  EXPECT_EQ(guitest::u8(d.getPeerName()), "peer-7");
  POINT p = guitest::screenPoint(GetDlgItem(d.m_hWnd, 11), 5, 5);
  uitest::Input::click(p.x, p.y);
  EXPECT_EQ(d.getResult(), 11);
  // Holds for a hidden window as well as for one already destroyed, so it does not tell which of
  // the two happened.
  EXPECT_FALSE(IsWindowVisible(d.m_hWnd));
  // closeDialog ends a dialog that exists with 3
  NEB_CDialog other;
  ASSERT_EQ(other.create(content, CWnd::FromHandle(owner), 0), 1);
  closeDialog(&other);
  EXPECT_EQ(other.getResult(), 3);
  NEB_CDialog never;
  closeDialog(&never); // no window: nothing happens
  // -1 is the result of a dialog that has not ended, here one that was never created.
  EXPECT_EQ(never.getResult(), -1);
}

TEST_F(Dialog, QuestionPicture) {
  NEB_DialogContent content = question("Do you want to ^bshare^b this folder with ^Rall^R members?",
                                       {{"Yes", 1}, {"No", 2}}, 260);
  content.icon = guitest::solidIcon(32, RGB(0, 120, 200), 2);
  content.prompt = "Name of the share:";
  content.sliderLabels = {"Read", "Change", "Full"};
  content.leftCaption = "less";
  content.rightCaption = "more";
  content.checkText = "Do not ask again";
  content.sideNote = "Shared folders are visible to ^hwww.example.com^h visitors.";
  NEB_CDialog d;
  ASSERT_EQ(d.create(content, nullptr, 0), 1);
  uihost::pump();
  // The side note has a window of its own, and its rectangle is needed below, so the test stops
  // here if there is none.
  ASSERT_TRUE(d.sideWindow().m_hWnd);
  RECT a{}, b{};
  GetWindowRect(d.m_hWnd, &a);
  GetWindowRect(d.sideWindow().m_hWnd, &b);
  // The note hangs 4 pixels below the dialog and is just as wide.
  EXPECT_EQ(b.top, a.bottom + 4);
  EXPECT_EQ(b.right - b.left, a.right - a.left);
  RECT all{};
  // One rectangle around both windows puts the dialog, the gap and the note into a single picture.
  UnionRect(&all, &a, &b);
  uitest::expectGolden(uihost::captureRect(all), "dialog_question", true);
  // The window goes before the icon it was given, so that it cannot paint with a destroyed handle.
  d.DestroyWindow();
  DestroyIcon(content.icon);
}

} // namespace
