// The new appointment page's tests: the page with a wall clock the test sets, and a stand-in of
// the calendar pane that holds it and keeps the appointments the page reports.
#pragma once

#include "CCENewAppointmentDlg.h"
#include "CEMessages.h"
#include "NEB_TimeFunctions.h"
#include "ui_host.h"
#include "win32_string.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cetest {

inline SYSTEMTIME at(int year, int month, int day, int hour, int minute, int second = 0) {
  SYSTEMTIME t{WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second), 0};
  normalizeSystemTime(&t);
  return t;
}

inline std::string shown(const SYSTEMTIME &t) {
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

// The page with the wall clock standing where the test puts it.
class ClockedAppointmentDlg : public CCENewAppointmentDlg {
public:
  SYSTEMTIME now = at(2027, 3, 10, 10, 20);

protected:
  SYSTEMTIME localNow() const override { return now; }
};

// The calendar pane as far as the page needs it: its body colour, and the appointments the page
// reports (the pane owns and frees each record).
class AppointmentPane : public CWnd {
public:
  AppointmentPane() { m_body.CreateSolidBrush(RGB(239, 244, 11)); }
  ~AppointmentPane() override {
    if (::IsWindow(m_hWnd)) DestroyWindow();
  }
  void open() {
    CreateEx(0, AfxRegisterWndClass(0), TEXT("pane"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 46, 240, 272},
             nullptr, 0);
  }
  std::vector<std::string> posted() {
    uihost::pump();
    std::vector<std::string> got;
    got.swap(m_posted);
    return got;
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
      ::SetBkMode(HDC(wParam), TRANSPARENT);
      return LRESULT(m_body.GetSafeHandle());
    }
    if (message == WM_CAL_APPTREQUESTSENT && message != 0) {
      std::unique_ptr<NEB_PDS_TAppInfo> record(reinterpret_cast<NEB_PDS_TAppInfo *>(wParam));
      m_posted.push_back("WM_CAL_APPTREQUESTSENT " + shown(record->starts) + " - " + shown(record->ends) + " " +
                         std::to_string(int(record->status)));
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

private:
  CBrush m_body;
  std::vector<std::string> m_posted;
};

} // namespace cetest
