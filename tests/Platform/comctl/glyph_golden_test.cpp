// The common controls' classic glyphs against a golden: up-down arrows (enabled, disabled,
// sideways), trackbar thumbs pointing toward their ticks, and a date-time picker's text
// with its inner margin.
#include "UiTest.h"
#include "commctrl.h"

#include <cstdlib>
#include <string>

namespace {

LRESULT plainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

class GlyphGolden : public uitest::UiTest {
protected:
  void SetUp() override {
    InitCommonControls();
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = plainProc;
      wc.lpszClassName = TEXT("MarvaneGlyphHost");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    host = CreateWindowEx(0, TEXT("MarvaneGlyphHost"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                          nullptr, nullptr, nullptr);
  }
  HWND child(const TCHAR *cls, DWORD style, int x, int y, int cx, int cy, DWORD ex = 0, const TCHAR *text = TEXT("")) {
    HWND c = CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host, nullptr, nullptr, nullptr);
    SendMessage(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
    return c;
  }
  HWND host = nullptr;
};

// Sets LC_ALL for a test and puts it back.
struct Locale {
  std::string saved;
  bool had;
  explicit Locale(const char *name) : had(getenv("LC_ALL") != nullptr) {
    if (had) saved = getenv("LC_ALL");
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (had) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
  }
};

TEST_F(GlyphGolden, UpDownTrackbarAndDateTime) {
  Locale english("en_US.UTF-8");
  // up-downs: beside an edit, disabled, sideways
  HWND edit = child(TEXT("Edit"), WS_BORDER | ES_AUTOHSCROLL, 5, 5, 60, 20, 0, TEXT("12"));
  HWND ud = child(UPDOWN_CLASS, UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS, 0, 0, 16, 20);
  SendMessage(ud, UDM_SETBUDDY, (WPARAM)edit, 0);
  HWND off = child(UPDOWN_CLASS, 0, 75, 5, 16, 20);
  EnableWindow(off, FALSE);
  child(UPDOWN_CLASS, UDS_HORZ, 100, 5, 32, 14);
  // trackbars: ticks below (the default), above, both sides, and to the right of a vertical one
  struct Bar {
    DWORD style;
    int x, y, cx, cy;
  } bars[] = {{TBS_AUTOTICKS, 5, 30, 90, 30},
              {TBS_AUTOTICKS | TBS_TOP, 100, 30, 90, 30},
              {TBS_AUTOTICKS | TBS_BOTH, 5, 65, 90, 30},
              {TBS_AUTOTICKS | TBS_VERT, 150, 65, 30, 80}};
  for (const Bar &b : bars) {
    HWND tb = child(TRACKBAR_CLASS, b.style, b.x, b.y, b.cx, b.cy);
    SendMessage(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessage(tb, TBM_SETTICFREQ, 2, 0);
    SendMessage(tb, TBM_SETPOS, TRUE, 4);
  }
  // a picker's time, its text clear of the border
  HWND dt = child(DATETIMEPICK_CLASS, DTS_TIMEFORMAT | DTS_UPDOWN, 5, 105, 110, 22, WS_EX_CLIENTEDGE);
  SYSTEMTIME st{2026, 3, 0, 14, 9, 41, 7, 0};
  ASSERT_TRUE(SendMessage(dt, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st));
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(host), "glyphs", true);
}

} // namespace
