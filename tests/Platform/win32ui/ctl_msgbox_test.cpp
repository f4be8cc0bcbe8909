// Message boxes as the layer's own dialog: button sets, the default button, what Escape
// answers, owner and task modality, topmost; the hook still answers first.
#include "CtlHarness.h"

#include "win32_system.h"

using namespace ctltest;

namespace {

class MessageBoxes : public CtlTest {};

struct Seen {
  std::vector<std::u16string> buttons; // texts, left to right
  int defaultId = 0;
  bool topmost = false;
  bool ownerEnabled = true;
  bool escapeClosed = false;
  RECT box{}, client{};            // on the screen
  std::vector<RECT> buttonRects;   // on the screen, left to right
  std::vector<int> buttonTextWidths;
  RECT text{};                     // the message's static, on the screen
  int redLeftOfText = 0;           // strongly red pixels between the box's left edge and its text
};

Seen g_seen;
HWND g_owner = nullptr;

HWND findBox() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        TCHAR cls[32] = {};
        GetClassName(h, cls, 32);
        if (std::basic_string<TCHAR>(cls) == TEXT("#32770") && IsWindowVisible(h)) *reinterpret_cast<HWND *>(lp) = h;
        return TRUE;
      },
      (LPARAM)&found);
  return found;
}

// Runs inside the box's modal loop: looks at the box, then presses Escape; when Escape
// leaves the box open, the next marker presses Enter for the default.
LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP) {
    HWND box = findBox();
    if (!box) return 0;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      TCHAR cls[16] = {};
      GetClassName(c, cls, 16);
      if (std::basic_string<TCHAR>(cls) != TEXT("Button")) continue;
      g_seen.buttons.push_back(textOf(c));
      RECT r;
      GetWindowRect(c, &r);
      g_seen.buttonRects.push_back(r);
      std::u16string shown;
      for (char16_t ch : textOf(c))
        if (ch != u'&') shown.push_back(ch);
      HDC dc = GetDC(c);
      HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessage(c, WM_GETFONT, 0, 0));
      SIZE sz{};
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(shown.c_str()), int(shown.size()), &sz);
      SelectObject(dc, old);
      ReleaseDC(c, dc);
      g_seen.buttonTextWidths.push_back(sz.cx);
      if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) g_seen.defaultId = GetDlgCtrlID(c);
    }
    g_seen.topmost = GetWindowLong(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    GetWindowRect(box, &g_seen.box);
    GetClientRect(box, &g_seen.client);
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT *>(&g_seen.client), 2);
    GetWindowRect(GetDlgItem(box, 0xFFFF), &g_seen.text);
    UpdateWindow(box);
    uihost::Image shot = uihost::captureRect(RECT{g_seen.client.left, g_seen.client.top, g_seen.text.left, g_seen.text.bottom});
    for (uint32_t px : shot.pixels)
      if (((px >> 16) & 0xFF) > 180 && ((px >> 8) & 0xFF) < 80 && (px & 0xFF) < 80) ++g_seen.redLeftOfText;
    if (g_owner) g_seen.ownerEnabled = IsWindowEnabled(g_owner);
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    PostMessage(h, WM_APP + 1, 0, 0);
    return 0;
  }
  if (m == WM_APP + 1) { // the box is still there after Escape
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

HWND driver() {
  static bool reg = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = driverProc;
    wc.lpszClassName = TEXT("MarvaneBoxDriver");
    return RegisterClass(&wc) != 0;
  }();
  (void)reg;
  return CreateWindowEx(0, TEXT("MarvaneBoxDriver"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// watched: a window whose enabled state the driver notes while the box shows
int runBox(UINT type, HWND owner = nullptr, HWND watched = nullptr, const TCHAR *text = TEXT("Delete the file?")) {
  g_seen = Seen{};
  g_owner = watched ? watched : owner;
  HWND d = driver();
  PostMessage(d, WM_APP, 0, 0);
  int r = MessageBox(owner, text, TEXT("Files"), type);
  MSG left;
  // the second marker still waiting means the loop ended on Escape
  g_seen.escapeClosed = PeekMessage(&left, d, WM_APP + 1, WM_APP + 1, PM_REMOVE);
  uihost::pump(); // the key releases
  DestroyWindow(d);
  return r;
}

TEST_F(MessageBoxes, StyleGivesButtonsDefaultAndEscape) {
  struct Case {
    UINT type;
    std::vector<std::u16string> buttons;
    int defaultId;
    bool escapeCloses;
    int result; // Escape's answer, or the default's where Escape does nothing
  };
  const Case cases[] = {
      {MB_OK, {u"OK"}, IDOK, true, IDOK},
      {MB_OKCANCEL, {u"OK", u"Cancel"}, IDOK, true, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, {u"OK", u"Cancel"}, IDCANCEL, true, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {u"&Yes", u"&No"}, IDYES, false, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {u"&Yes", u"&No"}, IDNO, false, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {u"&Yes", u"&No", u"Cancel"}, IDCANCEL, true, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {u"&Abort", u"&Retry", u"&Ignore"}, IDRETRY, false, IDRETRY},
      {MB_RETRYCANCEL | MB_ICONHAND, {u"&Retry", u"Cancel"}, IDRETRY, true, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {u"Cancel", u"&Try Again", u"&Continue"}, IDCONTINUE, true, IDCANCEL},
      {0x0000000Fu, {u"OK"}, IDOK, true, IDOK}, // an unknown set still has a button
      {MB_YESNO | MB_DEFBUTTON4, {u"&Yes", u"&No"}, IDNO, false, IDNO}, // past the last: the last
  };
  for (const Case &c : cases) {
    int r = runBox(c.type);
    EXPECT_EQ(g_seen.buttons, c.buttons) << std::hex << c.type;
    EXPECT_EQ(g_seen.defaultId, c.defaultId) << std::hex << c.type;
    EXPECT_EQ(g_seen.escapeClosed, c.escapeCloses) << std::hex << c.type;
    EXPECT_EQ(r, c.result) << std::hex << c.type;
    EXPECT_EQ(findBox(), nullptr);
  }
}

// Every box fits the screen it shows on (the handheld's is 240 pixels wide): the text
// wraps, and the buttons, narrower where they must be, sit side by side inside the box
// with their texts in full.
TEST_F(MessageBoxes, BoxesFitTheScreen) {
  const TCHAR *longText = TEXT("The shared folder could not be reached because the device that shares it has left ")
      TEXT("the network. Do you want to remove it from the list of shared folders now?");
  std::basic_string<TCHAR> veryLongText;
  for (int i = 0; i < 8; ++i) veryLongText += TEXT("These files could not be copied to the shared folder. ");
  struct Case {
    UINT type;
    const TCHAR *text;
  };
  const Case cases[] = {
      {MB_OK, TEXT("Done.")},
      {MB_YESNOCANCEL | MB_ICONQUESTION, TEXT("Save the changes?")},
      {MB_YESNOCANCEL, longText},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, longText},
      {MB_ABORTRETRYIGNORE | MB_ICONHAND, longText},
      {MB_CANCELTRYCONTINUE, TEXT("Try again?")},
      {MB_OKCANCEL | MB_ICONASTERISK, TEXT("Averyveryverylongwordwithoutanyplacetobreakitacrosslinesatall.")},
      {MB_YESNO | MB_ICONQUESTION, veryLongText.c_str()}, // taller than the screen at the usual width
  };
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    runBox(c.type, nullptr, nullptr, c.text);
    EXPECT_GE(g_seen.box.left, 0);
    EXPECT_LE(g_seen.box.right, screenW);
    EXPECT_GE(g_seen.box.top, 0);
    EXPECT_LE(g_seen.box.bottom, GetSystemMetrics(SM_CYSCREEN));
    ASSERT_FALSE(g_seen.buttonRects.empty());
    for (size_t i = 0; i < g_seen.buttonRects.size(); ++i) {
      const RECT &r = g_seen.buttonRects[i];
      EXPECT_GE(r.left, g_seen.client.left) << "button " << i;
      EXPECT_LE(r.right, g_seen.client.right) << "button " << i;
      EXPECT_GE(r.right - r.left, g_seen.buttonTextWidths[i] + 4) << "button " << i << "'s text is cut";
      if (i > 0) {
        EXPECT_GT(r.left, g_seen.buttonRects[i - 1].right) << "buttons " << i - 1 << " and " << i << " overlap";
      }
    }
    EXPECT_GE(g_seen.text.left, g_seen.client.left);
    EXPECT_LE(g_seen.text.right, g_seen.client.right);
    EXPECT_LT(g_seen.text.bottom, g_seen.buttonRects[0].top);
  }
  // three classic 75-pixel buttons where the screen has room for them
  runBox(MB_YESNOCANCEL);
  if (screenW >= 320) {
    EXPECT_EQ(g_seen.buttonRects[0].right - g_seen.buttonRects[0].left, 75);
  }
}

TEST_F(MessageBoxes, OwnerIsDisabledWhileTheBoxShows) {
  HWND owner = makeHost();
  EXPECT_EQ(runBox(MB_OK, owner), IDOK);
  EXPECT_FALSE(g_seen.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // task-modal without an owner holds off the thread's windows too
  EXPECT_EQ(runBox(MB_OK | MB_TOPMOST), IDOK);
  EXPECT_TRUE(g_seen.topmost);
  EXPECT_TRUE(IsWindowEnabled(owner));
  runBox(MB_OK | MB_TASKMODAL, nullptr, owner);
  EXPECT_FALSE(g_seen.ownerEnabled) << "the thread's window was disabled while the box showed";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner) << "the activation returns to the window the box held off";
}

TEST_F(MessageBoxes, HookAnswersWithoutABox) {
  std::string seenCaption;
  win32::setMessageBoxHook([&](const std::string &caption, const std::string &, UINT) {
    seenCaption = caption;
    EXPECT_EQ(findBox(), nullptr);
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, TEXT("text"), TEXT("Caption"), MB_YESNO), IDNO);
  win32::setMessageBoxHook(nullptr);
  EXPECT_EQ(seenCaption, "Caption");
}

} // namespace

// The stop icon shows in the box: a red sign left of the message; a box without an icon has none.
TEST_F(MessageBoxes, TheStopIconShowsLeftOfTheText) {
  runBox(MB_OK | MB_ICONHAND);
  EXPECT_GT(g_seen.redLeftOfText, 200);
  runBox(MB_OK);
  EXPECT_EQ(g_seen.redLeftOfText, 0);
}

// The standard pictures are drawn: each icon has an opaque middle and a transparent corner, the
// stop sign is red with a white cross, and the arrow cursor's hot spot is its tip.
TEST_F(MessageBoxes, StandardIconsAndCursorsArePictures) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 32);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto draw = [&](HICON icon) {
    RECT all{0, 0, 32, 32};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
  };
  for (int id : {32512, 32513, 32514, 32515, 32516, 32517, 32518}) {
    SCOPED_TRACE(id);
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(id));
    ASSERT_NE(icon, nullptr);
    draw(icon);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0)) << "the corner shows through";
    EXPECT_NE(GetPixel(dc, 20, 20), RGB(0, 255, 0)) << "the middle is drawn";
  }
  draw(LoadIcon(nullptr, IDI_HAND));
  COLORREF red = GetPixel(dc, 6, 16), cross = GetPixel(dc, 16, 16);
  EXPECT_GT(GetRValue(red), 180);
  EXPECT_LT(GetGValue(red), 80);
  EXPECT_EQ(cross, RGB(255, 255, 255));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(LoadCursor(nullptr, IDC_ARROW), &info));
  EXPECT_EQ(info.xHotspot, 0u);
  EXPECT_EQ(info.yHotspot, 0u);
  EXPECT_FALSE(info.fIcon);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
