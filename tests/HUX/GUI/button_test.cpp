// NEB_CButton: fitting texts, the layout, the push, toggle and drop-down rules through the
// real input path, and the drawing of each face. Built for both widths.
#include "GuiTest.h"
#include "NEB_CButton.h"

#include <functional>
#include <memory>

using namespace guitest;

namespace {

#ifdef UNICODE
// Suffix of the golden image names. The wide-character build compares with a set of its own, so
// "button_framed" becomes "button_framed_ce" there.
const char *const kWidth = "_ce";
#else
const char *const kWidth = "";
#endif

// Gives the tests a two-image list and a way to make visible buttons. Buttons receive a pointer to
// the list, which as a fixture member outlives the buttons held in a test body.
class Button : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 1);
    HICON dark = solidIcon(16, RGB(30, 90, 150), 3), light = solidIcon(16, RGB(200, 200, 200), 3);
    // The order of adding sets the indexes that the tests pass to setIcon: 0 is the dark icon, 1
    // the light one. The list keeps its own copy of an added icon, so both handles can be
    // destroyed at once.
    images.Add(dark);
    images.Add(light);
    DestroyIcon(dark);
    DestroyIcon(light);
  }
  // Creates a child button with control id 9, the id that later shows in the log as "COMMAND 9/0".
  // The default rectangle is 90 by 24 pixels. The caller owns the object and has to drop it before
  // destroying the parent.
  std::unique_ptr<NEB_CButton> make(HWND parent, DWORD style, const TCHAR *text = TEXT("Reply"),
                                    RECT r = RECT{10, 10, 100, 34}) {
    auto b = std::make_unique<NEB_CButton>();
    EXPECT_TRUE(b->Create(text, WS_CHILD | WS_VISIBLE | style, r, CWnd::FromHandle(parent), 9));
    // Uses the same stock font as FitTextTable, so text widths come from one known font. Pumping
    // afterwards handles the pending messages before a test looks at the layout or the pixels.
    b->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), 1);
    uihost::pump();
    return b;
  }
  // Point (40, 12) falls well inside a button 90 or 100 pixels wide and 24 high; x = 200 in the
  // helper below is past the right edge of both.
  POINT centre(NEB_CButton &b) { return screenPoint(b.m_hWnd, 40, 12); }
  POINT away(NEB_CButton &b) { return screenPoint(b.m_hWnd, 200, 12); }
  CImageList images;
};

// What fitText leaves of a text in a width given as the width of another text.
TEST_F(Button, FitTextTable) {
  // The room is given as a text, not as pixels, so the table holds whatever the glyph widths of
  // the font are. It is written without prefix marks, because GetTextExtentPoint32 measures an
  // ampersand as a character: "A & B..." is the drawn width of "A && B...".
  struct Case {
    const TCHAR *text;
    const TCHAR *roomOf; // null: no limit; empty: no room at all
    const TCHAR *expected;
  };
  const Case cases[] = {
      {TEXT("&&Save"), nullptr, TEXT("&&Save")},
      {TEXT("&Open file"), TEXT("Open..."), TEXT("&Open...")},
      {TEXT("Sav&e as"), TEXT("Sa..."), TEXT("Sa...")},
      {TEXT("A && B and C"), TEXT("A & B..."), TEXT("A && B...")},
      {TEXT("Привет мир"), TEXT("При..."), TEXT("При...")},
      {TEXT("€uro"), TEXT(""), TEXT("€...")},
      {TEXT("Fits"), TEXT("Fits"), TEXT("Fits")},
  };
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // -1 stands for no limit. An empty roomOf measures 0 and so gives a limit of 0, which is a
    // different case: the first character and the dots must still remain, as in the euro row.
    int limit = -1;
    if (c.roomOf) {
      SIZE s{0, 0};
      GetTextExtentPoint32(dc, c.roomOf, lstrlen(c.roomOf), &s);
      limit = s.cx;
    }
    CString out;
    CSize size = NEB_CButton::fitText(dc, c.text, limit, out);
    EXPECT_TRUE(out == c.expected) << u8(out);
    // Skipped for -1 and for 0. With no room at all the result "€..." is wider than the limit by
    // design, so the comparison would fail there.
    if (limit > 0) {
      EXPECT_LE(size.cx, limit);
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

TEST_F(Button, LayoutCentresAndShortensAndEmptiesWithoutRoom) {
  HWND parent = makeParent();
  auto wide = make(parent, NEB_BS_FRAMED, TEXT("Reply"), RECT{10, 10, 110, 34});
  wide->setIcon(&images, 0, -1);
  // The button is 100 pixels wide; with a margin of 3 on both sides, 94 are left for the contents.
  // The preferred height is a border pixel above and below plus the taller of icon and text.
  const CSize preferred = wide->getPreferredSize();
  EXPECT_EQ(preferred.cy, 1 + 1 + std::max<int>(16, wide->textRect().bottom - wide->textRect().top));
  // icon, gap, text, centred in the 94 pixels between the margins
  const int contents = 16 + 2 + (wide->textRect().right - wide->textRect().left);
  // With a text 30 pixels wide, for example, the contents take 16 + 2 + 30 = 48, the icon starts
  // at 3 + 46 / 2 = 26 and the text at 26 + 18 = 44.
  EXPECT_EQ(wide->iconPosition().x, 3 + (94 - contents) / 2);
  EXPECT_EQ(wide->textRect().left, wide->iconPosition().x + 18);
  EXPECT_TRUE(wide->displayText() == TEXT("Reply"));

  auto narrow = make(parent, NEB_BS_FRAMED, TEXT("Reply to all"), RECT{10, 40, 60, 64});
  EXPECT_TRUE(narrow->displayText().Right(3) == TEXT("..."));
  EXPECT_GT(narrow->getPreferredSize().cx, 50); // the full text's width
  // At 10 pixels wide with a drop-down arrow nothing is left for text. The layout then shows no
  // text at all, whereas fitText itself, asked for a limit of 0, would keep one character and the
  // dots.
  auto none = make(parent, NEB_BS_FRAMED | NEB_BS_DROPDOWN, TEXT("Reply"), RECT{10, 70, 20, 94});
  EXPECT_TRUE(none->displayText().IsEmpty());
}

TEST_F(Button, ADropDownNotifiesWhileDrawnPressed) {
  HWND parent = makeParent();
  auto button = make(parent, NEB_BS_FRAMED | NEB_BS_DROPDOWN);
  bool pressedDuring = false;
  // Reads the state at the moment the parent receives the command, which is the one time the press
  // can be seen: by the time the mouse call returns, the button is up again.
  parentLog().onCommand = [&] { pressedDuring = button->isPressed(); };
  mouse(WM_LBUTTONDOWN, centre(*button));
  EXPECT_EQ(parentLog().entries, std::vector<std::string>{"COMMAND 9/0"});
  EXPECT_TRUE(pressedDuring); // sent from inside the press
  EXPECT_FALSE(button->isPressed());
  mouse(WM_LBUTTONUP, centre(*button));
  // The release adds no second command; the press has already sent the one there is.
  EXPECT_EQ(parentLog().entries.size(), 1u);
}

// Runs press, optional move outside, and release for each style. The last row shows that the
// toggle style outweighs drop-down: the command waits for the release and the button latches.
TEST_F(Button, PushAndToggleNotifyAtReleaseInsideOnly) {
  struct Case {
    const char *name;
    DWORD style;
    bool releaseInside;
    int commands;
    bool latched;
  };
  const Case cases[] = {
      {"push", NEB_BS_FRAMED, true, 1, false},
      {"push released outside", NEB_BS_FRAMED, false, 0, false},
      {"toggle", NEB_BS_FRAMED | NEB_BS_TOGGLE, true, 1, true},
      {"toggle released outside", NEB_BS_FRAMED | NEB_BS_TOGGLE, false, 0, false},
      {"drop-down toggle", NEB_BS_FRAMED | NEB_BS_TOGGLE | NEB_BS_DROPDOWN, true, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND parent = makeParent();
    auto button = make(parent, c.style);
    // a posted command arrives after the button let the capture go; a sent one would not
    bool posted = false;
    parentLog().onCommand = [&] { posted = GetCapture() != button->m_hWnd; };
    mouse(WM_LBUTTONDOWN, centre(*button));
    EXPECT_TRUE(parentLog().entries.empty());
    EXPECT_TRUE(button->isPressed());
    if (!c.releaseInside) {
      // Leaving the button while the mouse button is held raises its face again, and the release
      // out there then sends no command and latches nothing.
      mouse(WM_MOUSEMOVE, away(*button));
      EXPECT_FALSE(button->isPressed());
    }
    mouse(WM_LBUTTONUP, c.releaseInside ? centre(*button) : away(*button));
    EXPECT_EQ(int(parentLog().entries.size()), c.commands);
    if (c.commands) {
      EXPECT_TRUE(posted);
    }
    EXPECT_EQ(button->isLatched(), c.latched);
    EXPECT_EQ(button->isPressed(), c.latched); // a latched toggle stays pressed
    EXPECT_NE(GetCapture(), button->m_hWnd);
    if (c.latched) { // a second click, past the double-click time, lets go
      uitest::Clock::advance(2000);
      mouse(WM_LBUTTONDOWN, centre(*button));
      mouse(WM_LBUTTONUP, centre(*button));
      EXPECT_FALSE(button->isLatched());
      EXPECT_FALSE(button->isPressed());
    }
    // The button object goes first, while its window still exists. Destroying the parent first
    // would take the child window away under the object.
    button.reset();
    DestroyWindow(parent);
  }
}

// Draws each style once and compares the captured window with its stored image. Every row has its
// own parent and button, so no state carries over from one face to the next.
TEST_F(Button, StyleGoldens) {
  struct Case {
    const char *golden;
    DWORD style;
    bool icon, press;
  };
  const Case cases[] = {
      {"button_framed", NEB_BS_FRAMED, true, false},
      {"button_rounded", NEB_BS_FRAMED | NEB_BS_ROUNDED, false, false},
      {"button_3d_pressed", NEB_BS_FRAMED | NEB_BS_3D | NEB_BS_ROUNDED, true, true},
      {"button_pressed", NEB_BS_FRAMED, false, true},
      {"button_transparent", NEB_BS_TRANSPARENT, true, false},
      {"button_arrow", NEB_BS_FRAMED | NEB_BS_DROPDOWN, false, false},
      {"button_left", NEB_BS_FRAMED | NEB_BS_LEFT | NEB_BS_DROPDOWN, true, false},
      {"button_disabled", NEB_BS_FRAMED | NEB_BS_DROPDOWN | WS_DISABLED, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    HWND parent = makeParent(120, 44);
    auto button = make(parent, c.style, TEXT("Reply"), RECT{10, 10, 110, 34});
    if (c.icon) button->setIcon(&images, 0, -1);
    button->setTextColor(0xFF000000);
    // The button stays held down during the capture, so the image shows the pressed face. The
    // release after the capture is outside, which ends the press without a command.
    if (c.press) mouse(WM_LBUTTONDOWN, centre(*button));
    uihost::pump();
    uitest::expectGolden(uihost::captureWindow(button->m_hWnd), std::string(c.golden) + kWidth, true);
    if (c.press) mouse(WM_LBUTTONUP, away(*button));
    button.reset();
    DestroyWindow(parent);
  }
}

// A disabled button draws the dark parts of its image twice: light one pixel down and
// right, then gray in place; light parts of the image do not show.
TEST_F(Button, DisabledImageIsAnEmbossedSilhouette) {
  HWND parent = makeParent(120, 44);
  // The empty text leaves the image as the one thing drawn inside the face, so the sampled pixels
  // cannot fall on a letter.
  auto dark = make(parent, NEB_BS_FRAMED | WS_DISABLED, TEXT(""), RECT{10, 10, 40, 34});
  dark->setIcon(&images, 0, -1);
  auto light = make(parent, NEB_BS_FRAMED | WS_DISABLED, TEXT(""), RECT{50, 10, 80, 34});
  light->setIcon(&images, 1, -1);
  uihost::pump();
  const POINT at = dark->iconPosition();
  // the icon's square covers 3 to 12 of its 16 pixels
  EXPECT_EQ(pixelAt(dark->m_hWnd, at.x + 3, at.y + 3), GetSysColor(COLOR_GRAYTEXT));
  // The square ends at pixel 12, so 13 is reached by the copy shifted one pixel down and right and
  // by nothing else. Pixel 2, checked next, lies before both copies and shows the plain face.
  EXPECT_EQ(pixelAt(dark->m_hWnd, at.x + 13, at.y + 13), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(pixelAt(dark->m_hWnd, at.x + 2, at.y + 2), GetSysColor(COLOR_BTNFACE));
  const POINT lightAt = light->iconPosition();
  EXPECT_EQ(pixelAt(light->m_hWnd, lightAt.x + 6, lightAt.y + 6), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Button, CreateFromCopiesTheLook) {
  HWND parent = makeParent();
  auto first = make(parent, NEB_BS_FRAMED | NEB_BS_DROPDOWN, TEXT("More"));
  first->setIcon(&images, 0, 1);
  NEB_CButton copy;
  // The new rectangle has the size of the first, 90 by 24. Equal text and icon positions therefore
  // follow from the copied look alone, not from a different fit.
  ASSERT_TRUE(copy.CreateFrom(first.get(), RECT{10, 40, 100, 64}, CWnd::FromHandle(parent)));
  EXPECT_EQ(copy.GetDlgCtrlID(), 9);
  EXPECT_EQ(copy.GetStyle() & 0xFF, first->GetStyle() & 0xFF);
  EXPECT_TRUE(copy.displayText() == first->displayText());
  EXPECT_EQ(copy.iconPosition().x, first->iconPosition().x);
  // A null source must be refused with a false result.
  NEB_CButton none;
  EXPECT_FALSE(none.CreateFrom(nullptr, RECT{0, 0, 1, 1}, CWnd::FromHandle(parent)));
}

} // namespace
