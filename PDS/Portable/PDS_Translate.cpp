/*
 * Maps appointment status, appointment type and attendee type between the calendar service's
 * enumerations and the PIM's, with stateless functions that choose by name and not by number. Each
 * has a catch-all branch, so a value from a peer that fits no name still gives a usable one.
 */
#include "PDS_Translate.h"

NEB_PDS_EAppointmentStatus PDS_translatePIMAppStatusToPDSAppStatus(ECalendarEntryStatus status) {
  switch (status) {
  case ECalendarEntryStatus_OUT_OF_OFFICE:
    return NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE;
  case ECalendarEntryStatus_BUSY:
    return NEB_PDS_EAppointmentStatus_BUSY;
  case ECalendarEntryStatus_TENTATIVE:
    return NEB_PDS_EAppointmentStatus_TENTATIVE;
  // Both INVALID (0) and FREE (1) land here, so an INVALID status sent out and translated back
  // comes home as FREE.
  default:
    return NEB_PDS_EAppointmentStatus_FREE;
  }
}

ECalendarEntryStatus PDS_translatePDSAppStatusToPIMAppStatus(NEB_PDS_EAppointmentStatus status) {
  switch (status) {
  case NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE:
    return ECalendarEntryStatus_OUT_OF_OFFICE;
  case NEB_PDS_EAppointmentStatus_BUSY:
    return ECalendarEntryStatus_BUSY;
  case NEB_PDS_EAppointmentStatus_TENTATIVE:
    return ECalendarEntryStatus_TENTATIVE;
  default:
    return ECalendarEntryStatus_FREE;
  }
}

ECalendarEventType PDS_translateAppType(NEB_PDS_EAppointmentType type) {
  return type == NEB_PDS_EAppointmentType_ALLDAY ? ECalendarEventType_ALL_DAY : ECalendarEventType_NORMAL;
}

EAttendeeType PDS_translateAttendeeType(NEB_PDS_EAttendeeType type) {
  switch (type) {
  case NEB_PDS_EAttendeeType_ORGANIZER:
    return EAttendeeType_ORGANIZER;
  case NEB_PDS_EAttendeeType_REQUIRED:
    return EAttendeeType_REQUIRED;
  case NEB_PDS_EAttendeeType_RESOURCE:
    return EAttendeeType_RESOURCE;
  // INVALID and DONT_CARE are never produced here.
  default:
    return EAttendeeType_OPTIONAL;
  }
}
