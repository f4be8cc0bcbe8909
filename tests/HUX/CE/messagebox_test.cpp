// The handheld message box: its button sets and results, keys, default button, beep, caption
// and text layout, its place above the input panel, close, and the goldens with the dialog
// base.
#include "CETest.h"
#include "CEResource.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CMessageBox.h"

namespace {

using cetest::str;
using guitest::u8;

// Shows the handheld message box modally and answers it as a user would. ShowMessageBox and
// doModal return when the box has ended, so a test first sets up a ModalScript whose steps run
// while the box is up: they read its buttons, tap, press keys or take pictures, and must end the
// box. What a step saw is kept in local variables and checked after the call returns. The fixture
// supplies the owner window and collects beeps through a sound sink; the golden tests compare
// whole screens.
struct Row {
  std::vector<std::string> captions;
  std::vector<int> ids;
  bool closeButton = false;
  int focusId = 0;
  std::string focusCaption;
};

// The box's buttons as a user sees them: the row (tab stops, left to right) and the caption
// band's close button.
Row rowOf(HWND box) {
  Row row;
  HWND focus = GetFocus();
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // The tab stop style is what tells the row's buttons from the caption band's close button; a
    // new child without it would be counted as a close button.
    if (!(GetWindowLong(child, GWL_STYLE) & WS_TABSTOP)) {
      row.closeButton = true;
      continue;
    }
    TCHAR text[64] = {};
    GetWindowText(child, text, 64);
    row.captions.push_back(win32::toUtf8(text));
    row.ids.push_back(GetDlgCtrlID(child));
    if (child == focus) row.focusCaption = win32::toUtf8(text);
  }
  return row;
}

POINT centreOf(HWND window) {
  // Window rectangles are in screen coordinates, which is what the simulated clicks take.
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND rowButton(HWND box, int index) {
  int i = 0;
  // The index counts tab stops alone: i goes up when the style test has passed, so the close
  // button never shifts it. With too few buttons the result is null.
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLong(child, GWL_STYLE) & WS_TABSTOP) && i++ == index) return child;
  return nullptr;
}

// Ends the box that is up as its owner's close would.
void closeBox(HWND box) {
  // FromHandlePermanent finds an object already tied to the window and makes none, so a handle
  // without one is ignored. The cast relies on the window being a message box.
  if (auto *object = static_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box))) object->close();
}

class CEMessageBox : public cetest::CETest {
protected:
  void SetUp() override {
    cetest::CETest::SetUp();
    owner = CreateWindowEx(0, TEXT("Static"), TEXT("owner"), WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                           nullptr, nullptr);
    // The sink holds a pointer to the fixture, so it must be removed in TearDown before the
    // fixture goes away.
    win32::setSoundSink([this](const win32::SoundEvent &e) {
      if (e.kind == win32::SoundEvent::Kind::Beep) beeps.push_back(e.beepType);
    });
  }
  void TearDown() override {
    win32::setSoundSink(nullptr);
    cetest::CETest::TearDown();
  }
  HWND owner = nullptr;
  std::vector<UINT> beeps;
};

// Styles 0 to 7: the row, what a tap on each button gives, and Escape only with Cancel. A set
// the box does not know (6, 7) gets one "Ok".
TEST_F(CEMessageBox, ButtonSetsTable) {
  // The results serve twice: as the value returned when that button is tapped, and as the control
  // ids of the row from left to right.
  const struct {
    UINT style;
    std::vector<std::string> captions;
    std::vector<int> results;
  } cases[] = {
      {MB_OK, {"Ok"}, {IDOK}},
      {MB_OKCANCEL, {"Ok", "&Cancel"}, {IDOK, IDCANCEL}},
      {MB_ABORTRETRYIGNORE, {"&Abort", "&Retry", "&Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
      {MB_YESNOCANCEL, {"&Yes", "&No", "&Cancel"}, {IDYES, IDNO, IDCANCEL}},
      {MB_YESNO, {"&Yes", "&No"}, {IDYES, IDNO}},
      {MB_RETRYCANCEL, {"&Retry", "&Cancel"}, {IDRETRY, IDCANCEL}},
      {6, {"Ok"}, {IDOK}},
      {7, {"Ok"}, {IDOK}},
  };
  for (const auto &c : cases) {
    const bool cancel = std::find(c.results.begin(), c.results.end(), IDCANCEL) != c.results.end();
    // A tap ends the box, so it is shown anew for each button of the set.
    for (size_t pressed = 0; pressed < c.results.size(); ++pressed) {
      Row row;
      bool ownerDisabled = false;
      guitest::ModalScript script({[&](HWND box) {
        row = rowOf(box);
        // Has to be read while the box is up; the owner is enabled again by the time the call
        // returns.
        ownerDisabled = !IsWindowEnabled(owner);
        const POINT p = centreOf(rowButton(box, int(pressed)));
        uitest::Input::click(p.x, p.y);
      }});
      EXPECT_EQ(c.results[pressed], ShowMessageBox(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), c.style))
          << c.style << " button " << pressed;
      EXPECT_EQ(c.captions, row.captions) << c.style;
      EXPECT_EQ(c.results, row.ids) << c.style;
      EXPECT_EQ(cancel, row.closeButton) << c.style;
      EXPECT_TRUE(ownerDisabled);
      EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again";
    }
    bool stillUp = false;
    // Without Cancel the box survives Escape, and the second step then taps the first button,
    // since the modal call would otherwise not return. With Cancel the Escape alone gives the
    // result.
    guitest::ModalScript escape({[&](HWND) { uitest::Input::key(VK_ESCAPE, false); },
                                 [&](HWND box) {
                                   stillUp = IsWindow(box) && GetWindowLong(box, GWL_STYLE) & WS_VISIBLE;
                                   const POINT p = centreOf(rowButton(box, 0));
                                   uitest::Input::click(p.x, p.y);
                                 }});
    const int result = ShowMessageBox(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), c.style);
    if (cancel) {
      EXPECT_EQ(IDCANCEL, result) << c.style;
    } else {
      EXPECT_TRUE(stillUp) << c.style << ": Escape does nothing without Cancel";
      EXPECT_EQ(c.results[0], result) << c.style;
    }
  }
}

TEST_F(CEMessageBox, TheCloseButtonAndEnterAnswer) {
  guitest::ModalScript close({[&](HWND box) {
    HWND button = nullptr;
    // The close button is the child without a tab stop. It exists in sets with Cancel, which is
    // why this case uses Yes, No, Cancel.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (!(GetWindowLong(child, GWL_STYLE) & WS_TABSTOP)) button = child;
    const POINT p = centreOf(button);
    uitest::Input::click(p.x, p.y);
  }});
  EXPECT_EQ(IDCANCEL, ShowMessageBox(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), MB_YESNOCANCEL));
  guitest::ModalScript enter({[&](HWND) { uitest::Input::key(VK_RETURN, false); }});
  EXPECT_EQ(IDNO, ShowMessageBox(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), MB_YESNO | MB_DEFBUTTON2))
      << "Enter answers with the button that has the focus";
}

TEST_F(CEMessageBox, DefaultButtonAndBeep) {
  // A default button the set does not have falls back to the first: the third of "Ok" and "Cancel"
  // gives "Ok". The beep type equals the icon bits of the style, and without an icon there is no
  // beep.
  const struct {
    UINT style;
    const char *focus;
    std::vector<UINT> beeps;
  } cases[] = {
      {MB_YESNOCANCEL, "&Yes", {}},
      {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, "&No", {MB_ICONQUESTION}},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONHAND, "&Cancel", {MB_ICONHAND}},
      {MB_OK | MB_DEFBUTTON2 | MB_ICONASTERISK, "Ok", {MB_ICONASTERISK}}, // one button: the first has it
      {MB_OKCANCEL | MB_DEFBUTTON3 | MB_ICONEXCLAMATION, "Ok", {MB_ICONEXCLAMATION}},
  };
  for (const auto &c : cases) {
    // The list belongs to the fixture and would otherwise carry the beeps of earlier rows along.
    beeps.clear();
    Row row;
    guitest::ModalScript script({[&](HWND box) {
      row = rowOf(box);
      closeBox(box);
    }});
    // 3 is what a box ended by close returns. IDABORT has the same number, but no set in this
    // table has an Abort button.
    EXPECT_EQ(3, ShowMessageBox(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), c.style));
    EXPECT_EQ(c.focus, row.focusCaption) << std::hex << c.style;
    EXPECT_EQ(c.beeps, beeps) << std::hex << c.style;
  }
}

// A caption wider than its band is cut with "..." and never wider than the band; the message
// wraps at the screen's width less 40 and the box grows downward.
TEST_F(CEMessageBox, CaptionAndTextLayout) {
  const CString caption(TEXT("A caption much too long for the band of this box"));
  const CString text(TEXT("A message that is longer than one line of the box, so that it wraps"));
  // Made as an object, not through ShowMessageBox, so that the test can ask for the shown caption
  // and the client size.
  NEB_CMessageBox box(CWnd::FromHandle(owner), text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
  int captionWidth = 0, band = 0, lineHeight = 0;
  RECT placed{};
  guitest::ModalScript script({[&](HWND h) {
    placed = windowRect(h);
    HDC dc = GetDC(h);
    // Must match the font the caption is drawn in, or the measured width would say nothing about
    // the band.
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_BOLD;
    lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
    HFONT bold = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, bold);
    SIZE size{};
    GetTextExtentPoint32(dc, box.shownCaption(), box.shownCaption().GetLength(), &size);
    captionWidth = size.cx;
    GetTextExtentPoint32(dc, TEXT("Ag"), 2, &size);
    lineHeight = size.cy;
    // The font is selected out before it is deleted, and the context is released last.
    SelectObject(dc, old);
    DeleteObject(bold);
    ReleaseDC(h, dc);
    // The space left for the caption text; with the client width of 238 expected below it comes to
    // 203 pixels.
    band = box.clientSize().cx - 1 - 18 - 16;
    box.close();
  }});
  EXPECT_EQ(3, box.doModal());
  const std::string shown = u8(box.shownCaption());
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ("...", shown.substr(shown.size() - 3));
  // Found at position 0: what precedes the dots is the unchanged beginning of the caption.
  EXPECT_EQ(0u, u8(caption).find(shown.substr(0, shown.size() - 3)));
  EXPECT_LE(captionWidth, band);
  EXPECT_EQ(238, box.clientSize().cx) << "widened up to the screen's width, border included";
  EXPECT_GE(box.clientSize().cy, 61 + 2 * lineHeight) << "two lines at least";
  // The border adds one pixel on each side, so 238 fills the screen's 240 and the left edge lies
  // at 0.
  EXPECT_EQ(box.clientSize().cx + 2, placed.right - placed.left);
  EXPECT_EQ(0, placed.left) << "centred on the screen";
}

TEST_F(CEMessageBox, TextWrapsAtTheScreenWidthLessForty) {
  const CString text(TEXT("A message that is longer than one line of the box, so that it wraps"));
  NEB_CMessageBox one(CWnd::FromHandle(owner), TEXT("Short"), TEXT("Caption"), MB_OK);
  NEB_CMessageBox box(CWnd::FromHandle(owner), text, TEXT("Caption"), MB_OK);
  for (NEB_CMessageBox *b : {&one, &box}) {
    guitest::ModalScript script({[&](HWND h) { closeBox(h); }});
    b->doModal();
  }
  EXPECT_LE(box.clientSize().cx, 200 + 20) << "wrapped at 240 - 40, 10 pixels either side";
  EXPECT_GT(box.clientSize().cx, 180);
  // Takes 61 pixels as the part that does not grow, as the layout test does. If one line gives 61
  // + h, then twice that less 61 is 61 + 2h, the height for two lines.
  EXPECT_GE(box.clientSize().cy, one.clientSize().cy * 2 - 61) << "grown downward by the lines";
}

TEST_F(CEMessageBox, ThePanelMovesIt) {
  NEB_CMessageBox box(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), MB_OK);
  RECT down{}, up{}, back{};
  guitest::ModalScript script({[&](HWND h) {
    down = windowRect(h);
    SipShowIM(SIPF_ON);
    // The box moves while messages are handled, so its rectangle is read after the pump.
    uihost::pump();
    up = windowRect(h);
    SipShowIM(SIPF_OFF);
    uihost::pump();
    back = windowRect(h);
    box.close();
  }});
  box.doModal();
  const int height = box.clientSize().cy;
  // The height is the client's, and the border puts the window's top one pixel higher. For a
  // client height of 100 this gives 110 - 1 = 109 with the panel down, and 26 + 44 - 1 = 69 in the
  // area from 26 to 214 with the panel up.
  EXPECT_EQ((320 - height) / 2 - 1, down.top);
  EXPECT_EQ(26 + (188 - height) / 2 - 1, up.top) << "centred above the panel";
  EXPECT_EQ(down.top, back.top);
  EXPECT_EQ(down.left, up.left);
}

TEST_F(CEMessageBox, CloseAndAFailedCreationGiveThree) {
  NEB_CMessageBox idle(CWnd::FromHandle(owner), TEXT("Text"), TEXT("Caption"), MB_OK);
  idle.close(); // not shown: nothing happens
  guitest::ModalScript script({[&](HWND h) { closeBox(h); }});
  // The early close left no mark: the box still comes up and waits for its own close.
  EXPECT_EQ(3, idle.doModal());
  EXPECT_TRUE(IsWindowEnabled(owner));
  // an owner whose window is gone: the box cannot be made
  HWND gone = CreateWindowEx(0, TEXT("Static"), TEXT(""), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CWnd goneOwner;
  goneOwner.Attach(gone);
  // Built while the owner still has its window; the window goes before doModal. Detach comes
  // before DestroyWindow, so the wrapper is not left with a dead handle.
  NEB_CMessageBox orphan(&goneOwner, TEXT("Text"), TEXT("Caption"), MB_OK);
  goneOwner.Detach();
  DestroyWindow(gone);
  EXPECT_EQ(3, orphan.doModal());
  EXPECT_EQ(nullptr, FindWindow(TEXT("NEB_CMessageBox"), nullptr)) << "nothing stays up";
}

// The goldens: the whole screen with the task bar.
class CEGoldens : public CEMessageBox {};

TEST_F(CEGoldens, YesNoCancelBoxPanelDownAndUp) {
  const CString text(TEXT("Do you want to save the ^bchat transcript^b\nbefore you leave?"));
  NEB_CMessageBox box(CWnd::FromHandle(owner), text, TEXT("Save Transcript"), MB_YESNOCANCEL | MB_ICONQUESTION);
  uihost::Image down, up;
  // The panel is raised at the end of the first step and the picture taken in the second, when the
  // box has moved. The panel is lowered again before the box closes, so the test leaves it down.
  guitest::ModalScript script({[&](HWND) {
                                 uihost::pump();
                                 down = uihost::captureScreen();
                                 SipShowIM(SIPF_ON);
                                 uihost::pump();
                               },
                               [&](HWND h) {
                                 up = uihost::captureScreen();
                                 SipShowIM(SIPF_OFF);
                                 closeBox(h);
                               }});
  box.doModal();
  uitest::expectGolden(down, "messagebox_yesnocancel", true);
  uitest::expectGolden(up, "messagebox_yesnocancel_panel", true);
}

class LabelledDialog : public NEB_CHandheldDialog {
public:
  // The template must exist before DoModal, so it is made in the constructor.
  LabelledDialog() { createTemplate(0, nullptr, nullptr, 0, 180, 90, nullptr); }
  BOOL OnInitDialog() override {
    // The base class goes first; the controls then need m_hWnd as their parent. For a child window
    // the menu argument carries the control id, and IDOK lets the button end the dialog.
    NEB_CHandheldDialog::OnInitDialog();
    CreateWindowEx(0, TEXT("Static"), TEXT("A dialog of its own size"), WS_CHILD | WS_VISIBLE, 8, 8, 164, 16, m_hWnd,
                   nullptr, nullptr, nullptr);
    CreateWindowEx(0, TEXT("Button"), TEXT("OK"), WS_CHILD | WS_VISIBLE | WS_BORDER, 60, 60, 60, 22, m_hWnd,
                   reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    return TRUE;
  }
};

// The dialog alone on the handheld's screen: its own size, centred, the task bar above.
class CEDialogGolden : public cetest::CETest {};

TEST_F(CEDialogGolden, BaseDialog) {
  LabelledDialog dialog;
  uihost::Image shot;
  // The picture is taken before the button is pressed, as the press ends the dialog.
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    shot = uihost::captureScreen();
    guitest::pressButton(d, IDOK);
  }});
  dialog.DoModal();
  uitest::expectGolden(shot, "handheld_dialog", true);
}

} // namespace
