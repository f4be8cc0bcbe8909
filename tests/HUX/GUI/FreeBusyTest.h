// Free/busy grid tests: a parent that records the grid's notifications, the zone and locale
// set for one test, and builders of records and times.
#pragma once

#include "NEB_CFreeBusyCtrl.h"
#include "NEB_TimeFunctions.h"
#include "UiTest.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace fbtest {

struct Note {
  int code;
  FB_NMREGION region;
};

inline std::vector<Note> &notes() {
  static std::vector<Note> n;
  return n;
}

inline std::vector<int> codes() {
  std::vector<int> out;
  for (const Note &n : notes()) out.push_back(n.code);
  return out;
}

inline int count(int code) {
  int n = 0;
  for (const Note &note : notes()) n += note.code == code;
  return n;
}

inline LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *nm = reinterpret_cast<NMHDR *>(lp);
    if (nm->idFrom == 3200) {
      Note n{int(nm->code), {}};
      if (nm->code == NEB_FBN_BUSYCLICK || nm->code == NEB_FBN_BUSYDBLCLK)
        n.region = *reinterpret_cast<FB_NMREGION *>(lp);
      notes().push_back(n);
    }
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Sets an environment variable for one test and puts the old value back.
class EnvScope {
public:
  EnvScope(const char *name, const char *value) : m_name(name) {
    const char *old = getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv(name, value, 1);
    tzset();
  }
  ~EnvScope() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
    else unsetenv(m_name.c_str());
    tzset();
  }

private:
  std::string m_name, m_old;
  bool m_had = false;
};

inline SYSTEMTIME at(int y, int mo, int d, int h = 0, int mi = 0) {
  SYSTEMTIME st{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), 0, 0};
  normalizeSystemTime(&st);
  return st;
}

inline FB_FREEBUSYINFO record(int key, int state, SYSTEMTIME start, SYSTEMTIME end) {
  return FB_FREEBUSYINFO{key, state, start, end};
}

inline std::string show(const SYSTEMTIME &st) {
  char buf[40];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  return buf;
}

inline std::string text(const CString &s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetString()[i]);
  return out;
}

// A grid in a parent window, in the zone and locale the test names; the week of
// Wednesday 9 December 2026 unless the test moves it.
class FreeBusy : public uitest::UiTest {
protected:
  FreeBusy(const char *zone = "UTC0", const char *locale = "en_US.UTF-8") : m_zone("TZ", zone), m_locale("LC_ALL", locale) {}
  void SetUp() override {
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("FreeBusyParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    // a dialog-like parent that keeps its children's pixels when it repaints
    parent = CreateWindowEx(0, TEXT("FreeBusyParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, screenWidth(),
                            screenHeight(), nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(parent);
    notes().clear();
  }
  void TearDown() override {
    grid.reset();
    uitest::UiTest::TearDown();
    CWnd::DeleteTempMap();
  }
  NEB_CFreeBusyCtrl &make(DWORD view = FBS_WEEKGRID, int cx = 0, int cy = 0) {
    grid = std::make_unique<NEB_CFreeBusyCtrl>();
    if (!cx) cx = screenWidth() - 20;
    if (!cy) cy = screenHeight() - 20;
    EXPECT_TRUE(grid->Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | view, RECT{10, 10, 10 + cx, 10 + cy},
                             CWnd::FromHandle(parent), 3200));
    EXPECT_TRUE(grid->setViewDate(2026, 12, 9));
    uihost::pump();
    notes().clear();
    return *grid;
  }
  void setHours(int cellSize, int startHour = 8, int endHour = 17, int weekends = 0, int endMinute = 0) {
    FB_WORKINGHOURS h{};
    grid->getWorkingHours(&h);
    h.cellSize = cellSize;
    h.startHour = startHour;
    h.endHour = endHour;
    h.endMinute = endMinute;
    h.saturdayWorking = h.sundayWorking = weekends;
    ASSERT_TRUE(grid->setWorkingHours(h));
  }
  // The screen point of a content point of the grid.
  POINT screenOf(int x, int y) {
    POINT p{grid->gridRect().left + x, grid->gridRect().top + y - grid->scrollY()};
    ClientToScreen(grid->m_hWnd, &p);
    return p;
  }
  // The screen point in the middle of a cell of the week grid.
  POINT cellPoint(int column, int minuteOfDay) {
    const int rows = minuteOfDay * grid->cellsPerHour() / 60;
    return screenOf(grid->columnLefts()[size_t(column)] + grid->columnWidth() / 2,
                    rows * grid->rowHeight() + grid->rowHeight() / 2);
  }
  // Puts the duration picker at hours and minutes as a user would.
  void setLength(int hours, int minutes) {
    NEB_CTimeSlotSelect &p = grid->durationPicker();
    HWND edits[2] = {GetDlgItem(p.m_hWnd, 1000), GetDlgItem(p.m_hWnd, 1001)};
    int values[2] = {hours, minutes};
    for (int i = 0; i < 2; ++i) {
      SetFocus(edits[i]);
      uihost::pump();
      SendMessage(edits[i], EM_SETSEL, 0, -1);
      for (char c : std::to_string(values[i])) uitest::Input::key(BYTE(c));
      uitest::Input::key(VK_RETURN);
    }
    SetFocus(parent);
    uihost::pump();
  }

  EnvScope m_zone, m_locale;
  HWND parent = nullptr;
  std::unique_ptr<NEB_CFreeBusyCtrl> grid;
};

} // namespace fbtest
