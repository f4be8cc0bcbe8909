// Records and enumerations of the calendar service's type library that its event queue and its
// peer messages carry.
#pragma once

#include <windows.h>

enum NEB_PDS_EStartSessionResult {
  NEB_PDS_EStartSessionResult_SUCCESS = 0,
  NEB_PDS_EStartSessionResult_GET_CALENDAR_FAILED = 1,
  NEB_PDS_EStartSessionResult_LOGIN_FAILED = 2
};

// Travels as one byte, and readers refuse a value above OUT_OF_OFFICE. A new value needs that
// bound raised in PDS_Messages.cpp.
enum NEB_PDS_EAppointmentStatus {
  NEB_PDS_EAppointmentStatus_FREE = 0,
  NEB_PDS_EAppointmentStatus_TENTATIVE = 1,
  NEB_PDS_EAppointmentStatus_BUSY = 2,
  NEB_PDS_EAppointmentStatus_OUT_OF_OFFICE = 3
};

// Sent as one byte with ALLDAY as the highest value a reader takes.
enum NEB_PDS_EAppointmentType { NEB_PDS_EAppointmentType_NORMAL = 0, NEB_PDS_EAppointmentType_ALLDAY = 1 };

// Sent as one byte per attendee; a value above RESOURCE makes the whole request malformed.
enum NEB_PDS_EAttendeeType {
  NEB_PDS_EAttendeeType_ORGANIZER = 0,
  NEB_PDS_EAttendeeType_OPTIONAL = 1,
  NEB_PDS_EAttendeeType_REQUIRED = 2,
  NEB_PDS_EAttendeeType_RESOURCE = 3
};

// Goes to the client as an event and to peers as one byte, where GET_CAL_DB_FAILED is the upper
// bound.
enum NEB_PDS_ERequestFailedReason {
  NEB_PDS_ERequestFailedReason_SUCCESS = 0,
  NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS = 1,
  NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED = 2,
  NEB_PDS_ERequestFailedReason_PIM_FAILED = 3,
  NEB_PDS_ERequestFailedReason_GETAPP_FAILED = 4,
  NEB_PDS_ERequestFailedReason_INVALID_RAW_CONTACT_DATA = 5,
  NEB_PDS_ERequestFailedReason_LOGIN_FAILED_FOR_CONTACT = 6,
  NEB_PDS_ERequestFailedReason_CONTACT_LOOKUP_FAILED = 7,
  NEB_PDS_ERequestFailedReason_SAVE_VCARD_FAILED = 8,
  NEB_PDS_ERequestFailedReason_NO_MATCHING_CONTACT_FOUND = 9,
  NEB_PDS_ERequestFailedReason_MULTIPLE_MATCHING_CONTACTS_FOUND = 10,
  NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED = 11
};

// Stays on this side of the wire, since the reply message carries no such value.
enum NEB_PDS_EMeetingRequestReply {
  NEB_PDS_EMeetingRequestReply_ACCEPT = 0,
  NEB_PDS_EMeetingRequestReply_DECLINE = 1,
  NEB_PDS_EMeetingRequestReply_DND = 2,
  NEB_PDS_EMeetingRequestReply_FAILED_TO_SAVE = 3,
  NEB_PDS_EMeetingRequestReply_SAVED = 4
};

// The array sizes include the terminator, so a name read from a peer keeps at most 264 units.
struct NEB_PDS_TAttendee {
  WCHAR wsaName[265];
  WCHAR wsaEmailAddr[512];
  NEB_PDS_EAttendeeType eType;
};

// One busy period of a free/busy answer.
struct NEB_PDS_TAppInfo {
  SYSTEMTIME starts;
  SYSTEMTIME ends;
  NEB_PDS_EAppointmentStatus status;
};

// Does not own what its two pointers refer to; PDS_TMeetingRequestData supplies the storage where
// a request must outlive its source.
struct NEB_PDS_TMeetingRequest {
  WCHAR wszSubject[266];
  WCHAR wszLocation[266];
  SYSTEMTIME stStarts;
  SYSTEMTIME stEnds;
  NEB_PDS_EAppointmentType eAppType;
  // Zero means no reminder, anything else means one.
  char bReminderOn;
  long lLeadTimeMins;
  NEB_PDS_EAppointmentStatus eAppStatus;
  int nAttendees;
  // May be null, which is treated as no attendees whatever the count says.
  NEB_PDS_TAttendee *pAttendees;
  LPWSTR wszNote;
};
