// Automation dates: whole days from 30 December 1899 (negative before it), the time of
// day as the fraction, which counts forward from midnight on either side of the epoch.
#include "afxdisp.h"

#include <cmath>
#include <ctime>

namespace {
// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // The division is made to round down for negative years: -1 gives (-1 - 399) / 400 = -1, leaving
  // year 399 of that era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Days since 1 March: December is month 9 from March, so 30 December gives (153 * 9 + 2) / 5 +
  // 30 - 1 = 304.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void civilFromDays(long long z, int &y, int &m, int &d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March; 10 and 11 are January and February, which is why the year goes up by
  // one for them.
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}
// Works out to -25569, the distance from 1970 back to the automation epoch.
const long long kEpoch = daysFromCivil(1899, 12, 30);
} // namespace

COleDateTime::COleDateTime(const SYSTEMTIME &st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return COleDateTime(st);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is checked before it indexes monthDays; a failure leaves a zero date marked invalid.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > (month == 2 && !leap ? 28 : monthDays[month - 1]) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  long long days = daysFromCivil(year, unsigned(month), unsigned(day)) - kEpoch;
  double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the fraction is subtracted: 06:00 on 29 December 1899 is day -1 and 0.25,
  // stored as -1.25.
  m_dt = days >= 0 ? double(days) + frac : double(days) - frac;
  m_status = valid;
  return 0;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME &st) const {
  // The bound keeps the conversion to whole days in range and lies above 2958465, the value of 31
  // December 9999.
  if (m_status != valid || !std::isfinite(m_dt) || std::fabs(m_dt) > 3e6) return FALSE;
  double whole = std::trunc(m_dt);
  long long seconds = std::llround(std::fabs(m_dt - whole) * 86400.0);
  long long days = (long long)(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += m_dt >= 0 ? 1 : -1;
  }
  int y, mo, d;
  civilFromDays(days + kEpoch, y, mo, d);
  st = SYSTEMTIME{};
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  // Adding 11 keeps the sum positive before 1970: day -25569 leaves remainder -5, and (-5 + 11) %
  // 7 = 6, Saturday.
  st.wDayOfWeek = WORD(((days + kEpoch) % 7 + 11) % 7); // 1970-01-01 was a Thursday
  st.wHour = WORD(seconds / 3600);
  st.wMinute = WORD(seconds / 60 % 60);
  st.wSecond = WORD(seconds % 60);
  return TRUE;
}

namespace {
// Gives -1 when the date can't be converted; the day of the week starts at 1 for Sunday.
int part(const COleDateTime &t, int which) {
  SYSTEMTIME st;
  if (!t.GetAsSystemTime(st)) return -1;
  switch (which) {
  case 0: return st.wYear;
  case 1: return st.wMonth;
  case 2: return st.wDay;
  case 3: return st.wHour;
  case 4: return st.wMinute;
  case 5: return st.wSecond;
  default: return st.wDayOfWeek + 1;
  }
}
} // namespace
int COleDateTime::GetYear() const { return part(*this, 0); }
int COleDateTime::GetMonth() const { return part(*this, 1); }
int COleDateTime::GetDay() const { return part(*this, 2); }
int COleDateTime::GetHour() const { return part(*this, 3); }
int COleDateTime::GetMinute() const { return part(*this, 4); }
int COleDateTime::GetSecond() const { return part(*this, 5); }
int COleDateTime::GetDayOfWeek() const { return part(*this, 6); }

CString COleDateTime::Format(DWORD flags, LCID locale) const {
  SYSTEMTIME st;
  if (m_status == null) return CString();
  if (!GetAsSystemTime(st)) return CString(TEXT("Invalid DateTime"));
  // A time of exactly midnight is left out unless the caller asked for the time alone.
  const bool hasTime = st.wHour || st.wMinute || st.wSecond;
  const bool date = !(flags & VAR_TIMEVALUEONLY), time = !(flags & VAR_DATEVALUEONLY) && (hasTime || (flags & VAR_TIMEVALUEONLY));
  CString out;
  TCHAR buf[128];
  if (date && ::GetDateFormat(locale, DATE_SHORTDATE, &st, nullptr, buf, 128)) out = buf;
  if (time && ::GetTimeFormat(locale, 0, &st, nullptr, buf, 128)) {
    if (!out.IsEmpty()) out += TEXT(' ');
    out += buf;
  }
  return out;
}
