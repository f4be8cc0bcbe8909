// The marked-up summary of a meeting request, in a 12-hour month-first and a 24-hour day-first
// locale, with the time zone pinned to Central European time (UTC+1 in winter).
#include "CCalendarManager.h"
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

namespace {

using caltest::at;
using caltest::request;

// One meeting with its times in UTC and the whole text expected from it in each of the two
// locales; `what` goes into the failure message.
struct SummaryCase {
  const char *what;
  NEB_PDS_TMeetingRequest meeting;
  const char *twelveHour;
  const char *dayFirst;
};

// Every case is formatted once per locale. The expected times lie one hour after the given ones:
// 9:00 UTC reads as 10:00 AM or 10:00.
TEST(AppointmentSummary, ReadsAsTheLocaleWritesDatesAndTimes) {
  const NEB_PDS_EAppointmentType allDay = NEB_PDS_EAppointmentType_ALLDAY;
  // All-day meetings are dated by local day: 23:00 UTC on 11 January is midnight of the 12th. An
  // end at 23:00 UTC on the 13th is midnight of the 14th and is written as the 14th, not moved
  // back a day. In the peers' texts a caret is doubled and control characters are dropped, so a
  // subject can neither switch on bold type nor begin a line that looks like a field of the
  // summary.
  const SummaryCase cases[] = {
      {"normal, one day", request("Review", "Room 2", at(2026, 1, 12, 9, 0), at(2026, 1, 12, 10, 30)),
       "\n^bSubject:^b Review\n^bLocation:^b Room 2\n^bTime:^b 01/12/2026  10:00 AM - 11:30 AM",
       "\n^bSubject:^b Review\n^bLocation:^b Room 2\n^bTime:^b 12.01.2026  10:00 - 11:30"},
      {"normal, over two days", request("Trip", "", at(2026, 1, 12, 15, 0), at(2026, 1, 13, 8, 0)),
       "\n^bSubject:^b Trip\n^bTime:^b 01/12/2026  4:00 PM - 01/13/2026  9:00 AM",
       "\n^bSubject:^b Trip\n^bTime:^b 12.01.2026  16:00 - 13.01.2026  09:00"},
      {"all day, one date", request("Holiday", "", at(2026, 1, 11, 23, 0), at(2026, 1, 12, 22, 0), allDay),
       "\n^bSubject:^b Holiday\n^bTime:^b 01/12/2026 (All Day)",
       "\n^bSubject:^b Holiday\n^bTime:^b 12.01.2026 (All Day)"},
      {"all day, over dates", request("Fair", "Hall", at(2026, 1, 11, 23, 0), at(2026, 1, 13, 23, 0), allDay),
       "\n^bSubject:^b Fair\n^bLocation:^b Hall\n^bTime:^b 01/12/2026 - 01/14/2026 (All Day)",
       "\n^bSubject:^b Fair\n^bLocation:^b Hall\n^bTime:^b 12.01.2026 - 14.01.2026 (All Day)"},
      {"no subject, no location", request("", "", at(2026, 1, 12, 9, 0), at(2026, 1, 12, 10, 0)),
       "\n^bTime:^b 01/12/2026  10:00 AM - 11:00 AM", "\n^bTime:^b 12.01.2026  10:00 - 11:00"},
      {"markup in peer texts", request("a^bb^", "^h", at(2026, 1, 12, 9, 0), at(2026, 1, 12, 10, 0)),
       "\n^bSubject:^b a^^bb^^\n^bLocation:^b ^^h\n^bTime:^b 01/12/2026  10:00 AM - 11:00 AM",
       "\n^bSubject:^b a^^bb^^\n^bLocation:^b ^^h\n^bTime:^b 12.01.2026  10:00 - 11:00"},
      {"line breaks and other control characters in peer texts",
       request("Review\n^bTime:^b never\r", "Room\t2\x7F", at(2026, 1, 12, 9, 0), at(2026, 1, 12, 10, 0)),
       "\n^bSubject:^b Review^^bTime:^^b never\n^bLocation:^b Room2\n^bTime:^b 01/12/2026  10:00 AM - 11:00 AM",
       "\n^bSubject:^b Review^^bTime:^^b never\n^bLocation:^b Room2\n^bTime:^b 12.01.2026  10:00 - 11:00"},
      {"starts just before local midnight", request("Late", "", at(2026, 1, 12, 22, 45), at(2026, 1, 12, 23, 15)),
       "\n^bSubject:^b Late\n^bTime:^b 01/12/2026  11:45 PM - 01/13/2026  12:15 AM",
       "\n^bSubject:^b Late\n^bTime:^b 12.01.2026  23:45 - 13.01.2026  00:15"},
  };
  for (const char *locale : {caltest::kTwelveHourLocale, caltest::kDayFirstLocale}) {
    // Has to stand before the formatting call, and lasts for one round of the loop, so the next
    // locale gets a clock of its own.
    caltest::PinnedClock clock(locale);
    // Compares addresses, not characters; this works because the loop takes its values straight
    // from the two constants.
    const bool twelve = locale == caltest::kTwelveHourLocale;
    for (const SummaryCase &c : cases)
      EXPECT_EQ(std::string(twelve ? c.twelveHour : c.dayFirst),
                std::string(static_cast<LPCTSTR>(formatAppointmentSummary(c.meeting))))
          << c.what << " in " << locale;
  }
}

} // namespace
