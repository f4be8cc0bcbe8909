// Texts of the shared calendar's windows (CalendarWindows.rc) and the date and time texts they
// show, in the user's locale and time zone.
#pragma once

#include <afxwin.h>

#include "NEB_PDS_Types.h"

#include <vector>

enum {
  IDS_CAL_ADD_USERS_CAPTION = 110,
  IDS_CAL_ADD_USERS_PROMPT = 111,
  IDS_CAL_USERS_LABEL = 135,
  IDS_CAL_SESSION_ACTIVE = 643,
  IDS_CAL_CAPTION = 644,
  IDS_CAL_STATUS_BUSY = 645,
  IDS_CAL_STATUS_TENTATIVE = 646,
  IDS_CAL_STATUS_OUT_OF_OFFICE = 647,
  IDS_CAL_TAB_FREE_SLOTS = 648,
  IDS_CAL_TAB_CALENDAR = 649,
  IDS_CAL_TAB_NEW_APPOINTMENT = 650,
  IDS_CAL_MINUTES = 651,
  IDS_CAL_ONE_HOUR = 652,
  IDS_CAL_HOURS = 653,
  IDS_CAL_HALF_DAY = 654,
  IDS_CAL_ONE_DAY = 655,
  IDS_CAL_TWO_DAYS = 656,
  IDS_CAL_NO_PERMISSION = 657,
  IDS_CAL_SHARING_DISABLED = 658,
  IDS_CAL_PEER_PIM_FAILED = 659,
  IDS_CAL_REQUEST_ERROR = 660,
  IDS_CAL_MEETING_REQUEST = 662,
  IDS_CAL_HOUR_SLOTS = 666,
  IDS_CAL_AVAILABLE = 667,
  IDS_CAL_SAVE = 669,
  IDS_CAL_SEND = 670,
  IDS_CAL_INITIALISING = 671,
  IDS_CAL_SAVE_REQUEST_FAILED = 680,
  IDS_CAL_RECEIVED = 790,
  IDS_CAL_SENT_TO_YOU = 792,
  IDS_CAL_SENT_TO_ALL = 793,
  IDS_CAL_SEND_FAILED = 794,
  IDS_CAL_REMINDER_PASSED = 808,
  IDS_CAL_SUBJECT = 836,
  IDS_CAL_LOCATION = 837,
  IDS_CAL_TIME = 838,
  IDS_CAL_ALL_DAY = 839,
  IDS_CAL_RANGE_SEPARATOR = 840,
  IDS_CAL_HOUR_SLOTS_GROUP = 862,
  IDS_CAL_SAVE_APPOINTMENT_FAILED = 866,
  IDS_CAL_TIP_TENTATIVE = 868,
  IDS_CAL_TIP_BUSY = 869,
  IDS_CAL_TIP_OUT_OF_OFFICE = 870,
  IDS_CAL_REFRESH_TIP = 872,
  IDS_CAL_DATABASE_FAILED = 881,
  IDS_CAL_ERROR_CAPTION = 882,
  IDS_CAL_PENDING = 895,
  IDS_CAL_NOT_ACCESSIBLE = 3258,
  IDS_CAL_NOT_ACCESSIBLE_TITLE = 3259,
  IDS_CAL_NOT_ACCESSIBLE_OK = 3260,
  IDS_CAL_NOT_ACCESSIBLE_HELP = 3261
};

CString calendarText(UINT id);
// The text with %1 .. %n (also written %n!s! or %n!d!) filled in.
CString calendarFormat(UINT id, const std::vector<CString> &values);
CString calendarNumber(long long value);
// The application's name, the caption of the appointment editor's boxes.
CString calendarAppName();
// A text shown literally inside marked-up text: every '^' doubled.
CString calendarLiteral(const CString &text);
// A local time as the user's short date, and as the user's time of day without seconds.
CString calendarShortDate(const SYSTEMTIME &local);
CString calendarShortTime(const SYSTEMTIME &local);
// Wide text of a fixed field, up to its terminator or its end, as narrow text.
CString calendarFieldText(const WCHAR *field, size_t capacity);
// Fills a fixed wide field with the text, cut on a whole character so that the terminator
// always fits.
void calendarCopyField(WCHAR *field, size_t capacity, const CString &text);
