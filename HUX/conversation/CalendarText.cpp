// Texts of the shared calendar, and the summary of a meeting request.
#include "CalendarText.h"

#include "CCalendarManager.h"
#include "GSI_Text.h"
#include "GUI_Utils.h"
#include "GUIUtil.h"
#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"

#include "LUM_CApp.h"

#include <string>

// An id without a string resource gives an empty text; the result of LoadString is not reported.
CString calendarText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

CString calendarFormat(UINT id, const std::vector<CString> &values) {
  CString format = calendarText(id);
  format.Replace(TEXT("!d!"), TEXT("")); // numbers come as text: "%1!d!" reads as "%1"
  return fillInserts(format, values);
}

CString calendarAppName() {
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  return CString(static_cast<const char *>(name.mb_str()));
}

CString calendarNumber(long long value) { return CString(std::to_string(value).c_str()); }

// A peer's text as it stands in marked-up text: every '^' doubled.
CString calendarLiteral(const CString &text) { return toMarkupText(text, 0); }

CString calendarShortDate(const SYSTEMTIME &local) {
  // Zero-filled and one character longer than the size passed on, so the text is terminated
  // whatever the call writes.
  TCHAR text[128] = {};
  ::GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text, 127);
  return CString(text);
}

CString calendarShortTime(const SYSTEMTIME &local) {
  TCHAR text[128] = {};
  ::GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, text, 127);
  return CString(text);
}

// A full field may have no terminator, so the bound is tested before the character is read, and
// the copy supplies the terminator that GSI_narrow's argument needs. A capacity of 4 filled with
// "abcd" gives "abcd".
CString calendarFieldText(const WCHAR *field, size_t capacity) {
  std::u16string text;
  for (size_t i = 0; i < capacity && field[i] != 0; ++i)
    text.push_back(char16_t(field[i]));
  return GSI_narrow(reinterpret_cast<const WCHAR *>(text.c_str()));
}

void calendarCopyField(WCHAR *field, size_t capacity, const CString &text) {
  const std::u16string wide = GSI_wide(text);
  GSI_copyShown(reinterpret_cast<const WCHAR *>(wide.c_str()), field, capacity);
}

namespace {

// A peer's field as one line of a notice: control characters (line feeds among them) are dropped,
// as from peers' names, so that the field cannot start lines of its own in the notice.
CString noticeFieldText(const WCHAR *field, size_t capacity) {
  std::u16string text;
  for (size_t i = 0; i < capacity && field[i] != 0; ++i) {
    const char16_t unit = char16_t(field[i]);
    // Drops 0x00 to 0x1F and 0x7F to 0x9F and keeps the rest: "Room", a line feed and "5" become
    // "Room5".
    if (unit >= 0x20 && (unit < 0x7F || unit >= 0xA0))
      text.push_back(unit);
  }
  return GSI_narrow(reinterpret_cast<const WCHAR *>(text.c_str()));
}
// Works on copies of the request's UTC times. Start and end are converted separately, so a meeting
// that spans a clock change gets the right offset at both ends.
CString timeRange(const NEB_PDS_TMeetingRequest &request) {
  SYSTEMTIME start = request.stStarts, end = request.stEnds;
  utcToLocalSystemTime(&start);
  utcToLocalSystemTime(&end);
  const CString startDate = calendarShortDate(start), endDate = calendarShortDate(end);
  const CString separator = calendarText(IDS_CAL_RANGE_SEPARATOR);
  // Compared after conversion, because the local dates decide: 22:00 to 23:30 UTC in a zone one
  // hour ahead runs from 23:00 to 00:30, so the end shows its own date.
  const bool sameDay = startDate == endDate;
  // An all-day entry shows dates without times, and one date if both ends fall on the same day.
  if (request.eAppType == NEB_PDS_EAppointmentType_ALLDAY)
    return (sameDay ? startDate : startDate + separator + endDate) + calendarText(IDS_CAL_ALL_DAY);
  const CString startText = startDate + TEXT("  ") + calendarShortTime(start);
  const CString endTime = calendarShortTime(end);
  return startText + separator + (sameDay ? endTime : endDate + TEXT("  ") + endTime);
}
} // namespace

// Control characters are removed before the emptiness tests, so a subject made up of nothing else
// adds no line. The peer's texts then pass through calendarLiteral, while the time line is added
// in every case.
CString formatAppointmentSummary(const NEB_PDS_TMeetingRequest &request) {
  CString summary;
  const CString subject = noticeFieldText(request.wszSubject, 266);
  const CString location = noticeFieldText(request.wszLocation, 266);
  if (!subject.IsEmpty())
    summary += TEXT("\n") + calendarText(IDS_CAL_SUBJECT) + calendarLiteral(subject);
  if (!location.IsEmpty())
    summary += TEXT("\n") + calendarText(IDS_CAL_LOCATION) + calendarLiteral(location);
  summary += TEXT("\n") + calendarText(IDS_CAL_TIME) + timeRange(request);
  return summary;
}
