// The handheld dialog base: its in-memory template, its placement whatever size it is given,
// the input panel around it; and the single-line edit's Enter and paste.
#include "CETest.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CLineEdit.h"

#include "win32_error.h"

#include <cstring>

namespace {

using cetest::str;

// The tests build dialogs from a template in memory and read its bytes back, run them modally with
// scripted steps to check placement and the input panel, and send keys and pastes to a subclassed
// edit. DoModal returns only when the dialog closes, so each script is set up first and its last
// step presses a button. The two small readers here put little-endian values together byte by
// byte, which works at any alignment.
DWORD dword(const BYTE *p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD word(const BYTE *p) { return WORD(p[0] | p[1] << 8); }

// A dialog of the size asked for, that runs its script's steps from inside its modal loop.
class SizedDialog : public NEB_CHandheldDialog {
public:
  SizedDialog(int width, int height, BOOL showSip = FALSE) {
    // Stored before DoModal, as the panel is raised when the dialog opens.
    setShowSip(showSip);
    createTemplate(0, nullptr, nullptr, 0, width, height, nullptr);
  }
};

class HandheldDialog : public cetest::CETest {};

TEST_F(HandheldDialog, TemplateBytes) {
  const LONG units = GetDialogBaseUnits();
  // In the second row 0x80C800C4 loses 0x40 and gains 0x10000000 and 0x800, which makes
  // 0x90C80884. A style of 0 in the other rows gets the default one.
  const struct {
    DWORD style, exStyle;
    LPCWSTR className, caption;
    DWORD storedStyle;
    size_t size;
  } cases[] = {
      {0, 0, nullptr, nullptr, 0x96000A04, 24},
      {0x80C800C4, 0x100, nullptr, nullptr, 0x90C80884, 24}, // DS_SETFONT goes, visible and centred come
      {0, 0, u"K", u"Hi", 0x96000A04, 30},
  };
  for (const auto &c : cases) {
    NEB_CHandheldDialog dialog;
    ASSERT_TRUE(dialog.createTemplate(c.exStyle, c.className, c.caption, c.style, 120, 90, nullptr));
    const BYTE *t = dialog.templateBytes();
    // The fixed part takes 18 bytes, then come menu, class and caption. Empty, each is one zero
    // word: 18 + 3 * 2 = 24. With "K" and "Hi" and their closing zeros it is 18 + 2 + 4 + 6 = 30.
    ASSERT_EQ(c.size, dialog.templateSize());
    EXPECT_EQ(c.storedStyle, dword(t)) << std::hex << c.style;
    EXPECT_EQ(c.exStyle, dword(t + 4));
    EXPECT_EQ(0, word(t + 8)) << "no items";
    EXPECT_EQ(0, word(t + 10));
    EXPECT_EQ(0, word(t + 12));
    // The template holds dialog units, a quarter of the base width and an eighth of the base
    // height; with a base width of 6, for example, 120 pixels become 80 units.
    EXPECT_EQ(120 * 4 / LOWORD(units), word(t + 14));
    EXPECT_EQ(90 * 8 / HIWORD(units), word(t + 16));
    EXPECT_EQ(0, word(t + 18)) << "no menu";
    if (c.className) {
      // The class name starts behind the menu word, and its 4 bytes include the closing zero,
      // which puts the caption at 24.
      EXPECT_EQ(0, std::memcmp(t + 20, u"K", 4));
      EXPECT_EQ(0, std::memcmp(t + 24, u"Hi", 6));
    } else {
      EXPECT_EQ(0, word(t + 20));
      EXPECT_EQ(0, word(t + 22));
    }
    // The size asked for stays in pixels, free of the rounding in the units.
    EXPECT_EQ(120, dialog.clientSize().cx);
  }
  NEB_CHandheldDialog none;
  EXPECT_EQ(-1, none.DoModal()) << "no template: nothing shown";
}

// The shell sizes the dialog to the full screen; the dialog answers by going back to its own
// size, centred on the screen or, with the panel up, above it. A dialog larger than the area
// overhangs it equally on both sides.
TEST_F(HandheldDialog, ItsOwnSizeCentredInTheVisibleArea) {
  // On the 240 by 320 screen a 100 by 60 dialog lands at (240 - 100) / 2 = 70 and (320 - 60) / 2 =
  // 130. With the panel up 240 rows remain, so the top is (240 - 60) / 2 = 90. The larger one
  // starts at (240 - 300) / 2 = -30.
  const struct {
    int width, height;
    bool panel;
    const char *placed;
  } cases[] = {{100, 60, false, "70,130,170,190"}, {100, 60, true, "70,90,170,150"}, {300, 400, false, "-30,-40,270,360"},
               {300, 400, true, "-30,-80,270,320"}};
  for (const auto &c : cases) {
    if (c.panel) SipShowIM(SIPF_ON);
    SizedDialog dialog(c.width, c.height);
    std::string placed, resized;
    guitest::ModalScript script({[&](HWND d) {
      placed = str(windowRect(d));
      // any later size brings it back too
      SetWindowPos(d, nullptr, 0, 0, 240, 320, SWP_NOZORDER);
      // Read straight after the call with no pump between, so the dialog has to correct its size
      // while SetWindowPos is still running.
      resized = str(windowRect(d));
      guitest::pressButton(d, IDOK);
    }});
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(c.placed, placed) << c.width << "x" << c.height << (c.panel ? " panel up" : "");
    EXPECT_EQ(c.placed, resized);
    // Lowered for the next row, which may expect the full screen.
    SipShowIM(SIPF_OFF);
  }
}

TEST_F(HandheldDialog, TheInputPanelIsPutBack) {
  {
    SizedDialog raising(100, 60, TRUE);
    bool upInside = false;
    guitest::ModalScript script({[&](HWND d) {
      upInside = panelUp();
      EXPECT_EQ("70,90,170,150", str(windowRect(d))) << "placed above the panel it raised";
      guitest::pressButton(d, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, raising.DoModal());
    EXPECT_TRUE(upInside);
    EXPECT_FALSE(panelUp()) << "down at open: forced down at close";
  }
  // The other half of the rule: a dialog that does not ask for the panel leaves one that was
  // already up alone.
  SipShowIM(SIPF_ON);
  SizedDialog quiet(100, 60);
  guitest::ModalScript script({[&](HWND d) { guitest::pressButton(d, IDOK); }});
  quiet.DoModal();
  EXPECT_TRUE(panelUp()) << "up at open: still up";
}

TEST_F(HandheldDialog, ATapOnItsSurfaceDoesNothing) {
  SizedDialog dialog(100, 60);
  uitest::Recorder recorder;
  recorder.only({WM_COMMAND});
  bool stillUp = false;
  guitest::ModalScript script({[&](HWND d) {
                                 recorder.watch(d);
                                 recorder.start();
                                 // The middle of the dialog, which covers 70,130 to 170,190, so
                                 // the tap meets its bare surface.
                                 uitest::Input::click(120, 160);
                               },
                               [&](HWND d) {
                                 // Looked at in a second step, once the tap has been handled;
                                 // recording stops before the button is pressed, since closing the
                                 // dialog sends a WM_COMMAND too.
                                 stillUp = IsWindowVisible(d);
                                 recorder.stop();
                                 guitest::pressButton(d, IDOK);
                               }});
  dialog.DoModal();
  EXPECT_TRUE(stillUp);
  EXPECT_TRUE(recorder.entries().empty());
}

class LineEdit : public cetest::CETest {
protected:
  void SetUp() override {
    cetest::CETest::SetUp();
    parent = CreateWindowEx(0, TEXT("Static"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 26, 240, 100, nullptr, nullptr,
                            nullptr, nullptr);
    HWND control = CreateWindowEx(0, TEXT("Edit"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 5, 5,
                                  195, 20, parent, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    // From here on messages to the plain Edit control pass through NEB_CLineEdit first, which is
    // what both tests rely on.
    ASSERT_TRUE(edit.SubclassWindow(control));
    // Keys go to the window with the focus, so the Enter test needs it here.
    edit.SetFocus();
    uihost::pump();
  }
  void TearDown() override {
    // The sink set by a test refers to a counter on that test's stack and must not outlive it.
    win32::setSoundSink(nullptr);
    cetest::CETest::TearDown();
  }
  std::string text() {
    CString t;
    edit.GetWindowText(t);
    return guitest::u8(t);
  }
  HWND parent = nullptr;
  NEB_CLineEdit edit;
};

TEST_F(LineEdit, EnterGoesToTheParentOnce) {
  edit.SetWindowText(TEXT("abc"));
  int beeps = 0;
  win32::setSoundSink([&](const win32::SoundEvent &) { ++beeps; });
  uitest::Recorder recorder;
  recorder.watch(parent);
  recorder.watch(edit.m_hWnd);
  recorder.only({WM_KEYDOWN, WM_CHAR});
  recorder.start();
  uitest::Input::key(VK_RETURN);
  recorder.stop();
  const auto got = recorder.entries();
  int atParent = 0, charsAtEdit = 0;
  for (const auto &e : got) {
    // Both windows are recorded, so the window is compared as well: only the key passed on to the
    // parent counts.
    if (e.hwnd == parent && e.msg == WM_KEYDOWN && e.wp == VK_RETURN) ++atParent;
    if (e.hwnd == edit.m_hWnd && e.msg == WM_CHAR) ++charsAtEdit;
  }
  EXPECT_EQ(1, atParent);
  EXPECT_EQ("abc", text()) << "nothing inserted";
  EXPECT_EQ(0, beeps);
}

TEST_F(LineEdit, PasteArrivesAsOneLine) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const char16_t pasted[] = u"a\r\nb\tc";
  // The size includes the closing zero that CF_UNICODETEXT needs. With GMEM_FIXED the handle is
  // itself the address, so the copy needs no lock.
  HGLOBAL data = GlobalAlloc(GMEM_FIXED, sizeof pasted);
  std::memcpy(data, pasted, sizeof pasted);
  // The clipboard owns the memory from here on, so the test does not free it.
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
  edit.SetWindowText(TEXT("xyz"));
  // Selects the "y" of "xyz". The line break in the pasted text turns into one blank and the tab
  // is dropped, so "a bc" takes its place between x and z.
  edit.SetSel(1, 2);
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ("xa bcz", text()) << "the selection replaced";
  edit.SetWindowText(TEXT(""));
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ("a bc", text());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ("a bc", text()) << "an empty clipboard inserts nothing";
}

} // namespace
