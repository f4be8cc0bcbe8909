// What the calendar windows' tests share: a pinned time zone (Central European time) and a
// pinned locale (a 12-hour month-first one or a 24-hour day-first one) for one test, and
// meeting requests built from UTC times.
#pragma once

#include "GSI_Text.h"
#include "NEB_PDS_Types.h"
#include "PimTestZone.h"

#include "win32_time.h"

#include <cstdlib>
#include <string>

namespace caltest {

inline constexpr const char *kTwelveHourLocale = "en_US.UTF-8";
inline constexpr const char *kDayFirstLocale = "de_DE.UTF-8";

// LC_ALL and the time zone for the life of the object; both put back afterwards.
class PinnedClock {
public:
  explicit PinnedClock(const char *locale) : m_had(std::getenv("LC_ALL") != nullptr) {
    if (m_had)
      m_saved = std::getenv("LC_ALL");
    setenv("LC_ALL", locale, 1);
    TIME_ZONE_INFORMATION zone = pimtest::centralEurope();
    win32::setTimeZoneForTests(&zone);
  }
  ~PinnedClock() {
    win32::setTimeZoneForTests(nullptr);
    if (m_had)
      setenv("LC_ALL", m_saved.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  PinnedClock(const PinnedClock &) = delete;
  PinnedClock &operator=(const PinnedClock &) = delete;

private:
  bool m_had;
  std::string m_saved;
};

inline SYSTEMTIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  t.wHour = WORD(hour);
  t.wMinute = WORD(minute);
  t.wSecond = WORD(second);
  return t;
}

inline NEB_PDS_TMeetingRequest request(const std::string &subject, const std::string &location,
                                       const SYSTEMTIME &startUtc, const SYSTEMTIME &endUtc,
                                       NEB_PDS_EAppointmentType type = NEB_PDS_EAppointmentType_NORMAL) {
  NEB_PDS_TMeetingRequest r{};
  GSI_copyShown(reinterpret_cast<const WCHAR *>(GSI_wide(CString(subject.c_str())).c_str()), r.wszSubject, 266);
  GSI_copyShown(reinterpret_cast<const WCHAR *>(GSI_wide(CString(location.c_str())).c_str()), r.wszLocation, 266);
  r.stStarts = startUtc;
  r.stEnds = endUtc;
  r.eAppType = type;
  r.eAppStatus = NEB_PDS_EAppointmentStatus_BUSY;
  return r;
}

} // namespace caltest
