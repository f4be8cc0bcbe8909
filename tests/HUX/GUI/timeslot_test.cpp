// NEB_CTimeSlotSelect: typed and stepped hours and minutes, the minute step, the up-down
// control and the focus notifications, driven through real key and mouse input.
#include "NEB_CTimeSlotSelect.h"
#include "UiTest.h"

#include <string>
#include <vector>

using uitest::Input;

namespace {

// Holds the notification codes in the order they arrive. parentProc is a plain window procedure
// with no fixture to reach, so the list is a static shared by all tests; it outlives each one, and
// SetUp empties it before a test body runs.
std::vector<int> &codes() {
  static std::vector<int> c;
  return c;
}

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NMHDR *>(lp);
    // 1001 is the id SetUp gives the picker. The minute edit has the same number, but it is a
    // child of the picker and not of this window.
    if (nm->idFrom == 1001) codes().push_back(int(nm->code));
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

const int kChanged = int(NEB_TSN_CHANGED), kSetFocus = int(NM_SETFOCUS), kKillFocus = int(NM_KILLFOCUS);

class TimeSlot : public uitest::UiTest {
protected:
  void SetUp() override {
    // The static initialiser registers the class once per process, because registering the same
    // name again would fail.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("TimeSlotParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    parent = CreateWindowEx(0, TEXT("TimeSlotParent"), TEXT("P"), WS_POPUP | WS_VISIBLE, 0, 0, 220, 80, nullptr,
                            nullptr, nullptr, nullptr);
    SetActiveWindow(parent);
    other = CreateWindowEx(0, TEXT("EDIT"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 120, 10, 80, 20, parent,
                           nullptr, nullptr, nullptr);
    ASSERT_TRUE(picker.Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE, RECT{10, 10, 100, 40}, CWnd::FromHandle(parent),
                              1001));
    hour = GetDlgItem(picker.m_hWnd, 1000);
    minute = GetDlgItem(picker.m_hWnd, 1001);
    spin = GetDlgItem(picker.m_hWnd, 1002);
    ASSERT_TRUE(hour && minute && spin);
    // Starting with the focus outside the picker, and clearing the codes only after the pump,
    // keeps notifications from creation out of the tests' counts.
    SetFocus(other);
    uihost::pump();
    codes().clear();
  }
  void TearDown() override {
    picker.DestroyWindow();
    uitest::UiTest::TearDown();
    // CWnd::FromHandle in SetUp may have made a temporary wrapper for the parent; no MFC idle loop
    // runs here to drop it.
    CWnd::DeleteTempMap();
  }
  static std::string text(HWND e) {
    TCHAR buf[32] = {};
    GetWindowText(e, buf, 32);
    std::string s;
    for (TCHAR *c = buf; *c; ++c) s += char(*c);
    return s;
  }
  // Focuses the edit (which selects its text), types over it and leaves for the other window.
  void type(HWND edit, const char *keys, bool leave = true) {
    // Setting the focus to an edit that already has it changes nothing, so its text would not be
    // selected again and the keys would be added to the old text.
    if (GetFocus() == edit) SetFocus(other);
    SetFocus(edit);
    uihost::pump();
    // Digits have the same virtual key code as their character, while the minus sign needs its own
    // key.
    for (const char *k = keys; *k; ++k) Input::key(*k == '-' ? VK_OEM_MINUS : BYTE(*k));
    // Both ways commit the text; Return leaves the focus in the edit, which the arrow key rows
    // depend on.
    if (leave) SetFocus(other);
    else Input::key(VK_RETURN);
    uihost::pump();
  }
  int hours() {
    // -1 is no valid hour, so a call that writes nothing shows up as a failure.
    int h = -1;
    picker.getDuration(&h, nullptr);
    return h;
  }
  int minutes() {
    int m = -1;
    picker.getDuration(nullptr, &m);
    return m;
  }
  // Counts just the change codes, so the focus codes that type() also causes do not matter.
  int changes() {
    int n = 0;
    for (int c : codes()) n += c == kChanged;
    return n;
  }

  NEB_CTimeSlotSelect picker;
  HWND parent = nullptr, other = nullptr, hour = nullptr, minute = nullptr, spin = nullptr;
};

TEST_F(TimeSlot, StartsAtOneHourWithQuarterHourSteps) {
  EXPECT_EQ(hours(), 1);
  EXPECT_EQ(minutes(), 0);
  EXPECT_EQ(text(hour), "1");
  EXPECT_EQ(text(minute), "00");
  SIZE ideal = picker.getIdealSize();
  EXPECT_GT(ideal.cx, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_GT(ideal.cy, 0);
}

// The count adds up over both entries: 1 to 12 is the first change, 12 to 0 the second.
TEST_F(TimeSlot, TypedHoursAreHeldBetween0And12) {
  type(hour, "30");
  EXPECT_EQ(hours(), 12);
  EXPECT_EQ(text(hour), "12");
  EXPECT_EQ(changes(), 1);
  type(hour, "-3");
  EXPECT_EQ(hours(), 0);
  EXPECT_EQ(text(hour), "0");
  EXPECT_EQ(changes(), 2);
}

// setMinuteStep takes an index, not minutes. At index 4 the step is 15: 7 is nearer to 0 and 8
// nearer to 15. A typed 75 is past the hour and gives 0, not the highest step.
TEST_F(TimeSlot, TypedMinutesSnapToTheStep) {
  struct {
    int stepIndex;
    const char *typed;
    int want;
  } table[] = {
      {4, "8", 15},  {4, "7", 0},  {4, "52", 45}, {4, "53", 45}, // rounding up to the hour keeps 45
      {5, "55", 30}, {4, "75", 0}, {0, "59", 59}, {0, "75", 0},  {6, "40", 0},
      {1, "58", 55},
  };
  for (auto &c : table) {
    picker.setMinuteStep(c.stepIndex);
    // Every row begins at minute 0 with an empty list, so one change is expected unless the result
    // is 0 again.
    type(minute, "0", false);
    codes().clear();
    type(minute, c.typed, false); // committed by Return
    EXPECT_EQ(minutes(), c.want) << c.stepIndex << " " << c.typed;
    char want[8];
    snprintf(want, sizeof want, "%02d", c.want);
    EXPECT_EQ(text(minute), want);
    EXPECT_EQ(changes(), c.want != 0 ? 1 : 0) << c.typed;
  }
}

// Each row commits its start value, then presses one arrow. With the 15 minute step, 45 goes up to
// 0 and 0 goes down to 45; hours wrap between 12 and 0.
TEST_F(TimeSlot, ArrowsStepAndWrap) {
  struct {
    bool inHours;
    int stepIndex;
    const char *start;
    BYTE key;
    int want;
  } table[] = {
      {false, 5, "0", VK_DOWN, 30}, {false, 4, "45", VK_UP, 0},
      {false, 4, "0", VK_UP, 15},   {false, 4, "0", VK_DOWN, 45},
      {false, 0, "0", VK_DOWN, 59}, {false, 0, "59", VK_UP, 0},
      {false, 0, "7", VK_UP, 8},    {true, 4, "12", VK_UP, 0},
      {true, 4, "0", VK_DOWN, 12},   {true, 4, "5", VK_UP, 6},
  };
  for (auto &c : table) {
    picker.setMinuteStep(c.stepIndex);
    HWND e = c.inHours ? hour : minute;
    type(e, c.start, false);
    codes().clear();
    Input::key(c.key);
    const int got = e == hour ? hours() : minutes();
    EXPECT_EQ(got, c.want) << c.start << " " << int(c.key);
    EXPECT_EQ(changes(), 1);
    DWORD a = 0, b = 0;
    SendMessage(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, DWORD(text(e).size())) << "the whole new text is selected";
  }
}

TEST_F(TimeSlot, FocusNotificationsCoverThePickerAsAWhole) {
  SetFocus(hour);
  uihost::pump();
  EXPECT_EQ(codes(), (std::vector<int>{kSetFocus}));
  codes().clear();
  SetFocus(minute); // within the picker: neither leaving nor entering
  uihost::pump();
  EXPECT_EQ(codes(), std::vector<int>{});
  SetFocus(other);
  uihost::pump();
  EXPECT_EQ(codes(), (std::vector<int>{kKillFocus}));
  codes().clear();
  SetFocus(picker.m_hWnd); // the picker hands the focus to its active edit
  uihost::pump();
  EXPECT_EQ(GetFocus(), minute);
  EXPECT_EQ(codes(), (std::vector<int>{kSetFocus}));
}

// The hour starts at 1, so typing 1 over it commits an equal value. Recording starts after the
// focus has settled and keeps WM_SETTEXT alone, which would reveal a rewrite even if the text came
// out the same.
TEST_F(TimeSlot, TheSameValueNotifiesNothingAndLeavesTheEditAlone) {
  uitest::Recorder rec;
  rec.watch(hour);
  rec.only({WM_SETTEXT});
  SetFocus(hour);
  uihost::pump();
  codes().clear();
  rec.start();
  Input::key('1');
  Input::key(VK_RETURN);
  rec.stop();
  EXPECT_EQ(hours(), 1);
  EXPECT_EQ(changes(), 0);
  EXPECT_TRUE(rec.entries().empty()) << "the edit is not rewritten";
}

TEST_F(TimeSlot, TheUpDownControlStepsTheActiveEdit) {
  SetFocus(minute);
  uihost::pump();
  RECT r;
  GetWindowRect(spin, &r);
  codes().clear();
  Input::click((r.left + r.right) / 2, r.top + 2); // the upper arrow
  EXPECT_EQ(minutes(), 15);
  // From 15 the first press down gives 0 and the second wraps to 45, which makes three changes
  // with the press up.
  for (int i = 0; i < 2; ++i) {
    uitest::Clock::advance(2000); // two presses, not a double click
    Input::click((r.left + r.right) / 2, r.bottom - 2);
  }
  EXPECT_EQ(minutes(), 45);
  EXPECT_EQ(changes(), 3);
  // The position reads 5 while the minutes are 45, so the value is not kept in the up-down
  // control, and one step up and two down leave no offset there.
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 5);
  EXPECT_EQ(GetFocus(), minute);
}

} // namespace
