// The calendar service's translations to and from the PIM, with values outside each enumeration
// as a peer's byte can carry them.
#include "PDS_Translate.h"

#include <gtest/gtest.h>

// Runs tables of values through the four translation functions between the calendar service's
// enumerations and the PIM's. Each named service value must reach its PIM counterpart, and
// statuses are also checked in the other direction. Values outside an enumeration have to give a
// fixed fallback instead of being passed on.
TEST(PdsTranslate, AppointmentStatusFromThePim) {
  struct Case {
    // Kept as int so that a row can hold 5 or -1; the cast to the enumeration happens at the call.
    int pim;
    NEB_PDS_EAppointmentStatus pds;
  } cases[] = {{ECalendarEntryStatus_OUT_OF_OFFICE, NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE},
               {ECalendarEntryStatus_BUSY, NEB_PDS_EAppointmentStatus_BUSY},
               {ECalendarEntryStatus_TENTATIVE, NEB_PDS_EAppointmentStatus_TENTATIVE},
               {ECalendarEntryStatus_FREE, NEB_PDS_EAppointmentStatus_FREE},
               {ECalendarEntryStatus_INVALID, NEB_PDS_EAppointmentStatus_FREE},
               {5, NEB_PDS_EAppointmentStatus_FREE},
               {-1, NEB_PDS_EAppointmentStatus_FREE}};
  for (const auto &c : cases)
    EXPECT_EQ(c.pds, PDS_translatePIMAppStatusToPDSAppStatus(static_cast<ECalendarEntryStatus>(c.pim))) << c.pim;
}

// Service statuses end at 3, so 4 is the first value outside and must come out as free, as must
// 255, the largest a byte can carry.
TEST(PdsTranslate, AppointmentStatusToThePim) {
  struct Case {
    int pds;
    ECalendarEntryStatus pim;
  } cases[] = {{NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE, ECalendarEntryStatus_OUT_OF_OFFICE},
               {NEB_PDS_EAppointmentStatus_BUSY, ECalendarEntryStatus_BUSY},
               {NEB_PDS_EAppointmentStatus_TENTATIVE, ECalendarEntryStatus_TENTATIVE},
               {NEB_PDS_EAppointmentStatus_FREE, ECalendarEntryStatus_FREE},
               {4, ECalendarEntryStatus_FREE},
               {255, ECalendarEntryStatus_FREE}};
  for (const auto &c : cases)
    EXPECT_EQ(c.pim, PDS_translatePDSAppStatusToPIMAppStatus(static_cast<NEB_PDS_EAppointmentStatus>(c.pds))) << c.pds;
}

// Only 1 means all day; an unknown type becomes a normal appointment.
TEST(PdsTranslate, AppointmentType) {
  struct Case {
    int pds;
    ECalendarEventType pim;
  } cases[] = {{NEB_PDS_EAppointmentType_ALLDAY, ECalendarEventType_ALL_DAY},
               {NEB_PDS_EAppointmentType_NORMAL, ECalendarEventType_NORMAL},
               {2, ECalendarEventType_NORMAL},
               {255, ECalendarEventType_NORMAL}};
  for (const auto &c : cases)
    EXPECT_EQ(c.pim, PDS_translateAppType(static_cast<NEB_PDS_EAppointmentType>(c.pds))) << c.pds;
}

// An unknown attendee type falls back to optional, so a stray byte makes nobody an organizer or a
// required attendee.
TEST(PdsTranslate, AttendeeType) {
  struct Case {
    int pds;
    EAttendeeType pim;
  } cases[] = {{NEB_PDS_EAttendeeType_ORGANIZER, EAttendeeType_ORGANIZER},
               {NEB_PDS_EAttendeeType_OPTIONAL, EAttendeeType_OPTIONAL},
               {NEB_PDS_EAttendeeType_REQUIRED, EAttendeeType_REQUIRED},
               {NEB_PDS_EAttendeeType_RESOURCE, EAttendeeType_RESOURCE},
               {4, EAttendeeType_OPTIONAL},
               {255, EAttendeeType_OPTIONAL}};
  for (const auto &c : cases)
    EXPECT_EQ(c.pim, PDS_translateAttendeeType(static_cast<NEB_PDS_EAttendeeType>(c.pds))) << c.pds;
}
