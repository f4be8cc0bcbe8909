// Between the calendar service's enumerations (its clients' and the wire's) and the PIM's.
// Every value outside an enumeration has a fixed answer, so a peer's byte can be handed on.
#pragma once

#include "NEB_PDS_Types.h"
#include "NEB_PIM_OUTLOOK.h"

// OUT_OF_OFFICE, BUSY and TENTATIVE as they are; anything else (FREE, INVALID) is FREE.
NEB_PDS_EAppointmentStatus PDS_translatePIMAppStatusToPDSAppStatus(ECalendarEntryStatus status);
// OUT_OF_OFFICE, BUSY and TENTATIVE as they are; anything else is FREE.
ECalendarEntryStatus PDS_translatePDSAppStatusToPIMAppStatus(NEB_PDS_EAppointmentStatus status);
// ALLDAY is ALL_DAY; anything else NORMAL.
ECalendarEventType PDS_translateAppType(NEB_PDS_EAppointmentType type);
// ORGANIZER, REQUIRED and RESOURCE as they are; anything else (OPTIONAL) OPTIONAL.
EAttendeeType PDS_translateAttendeeType(NEB_PDS_EAttendeeType type);
