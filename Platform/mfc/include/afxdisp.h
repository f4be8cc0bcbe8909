// Dates and times as the automation layer keeps them: days since 30 December 1899, the
// fraction the time of day.
#pragma once

#include "afxwin.h"

typedef double DATE;
#define VAR_TIMEVALUEONLY 0x00000001u
#define VAR_DATEVALUEONLY 0x00000002u

class COleDateTime {
public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };
  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

  COleDateTime() = default;
  COleDateTime(DATE dt) : m_dt(dt) {}
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  explicit COleDateTime(const SYSTEMTIME &st);
  static COleDateTime GetCurrentTime();
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  DateTimeStatus GetStatus() const { return m_status; }
  operator DATE() const { return m_dt; }
  BOOL GetAsSystemTime(SYSTEMTIME &st) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const; // 1 = Sunday
  // The locale's short date and its time, or only one of them (VAR_DATEVALUEONLY,
  // VAR_TIMEVALUEONLY); a value without a time of day shows its date alone.
  CString Format(DWORD flags = 0, LCID locale = LOCALE_USER_DEFAULT) const;
};
