// A received meeting request saved as a tentative calendar entry and waiting for the local
// user's answer.
#pragma once

#include "PDS_Messages.h"

#include "LUM_CString.h"

struct CPdsPendingMeetingRequest {
  unsigned int hAppID = 0;
  unsigned int hOrganiser = 0;
  LUM_CString sEntryId; // empty when the entry gave none
  PDS_TMeetingRequestData request;
  // The client has been told (onMeetingRequest); a request saved while the local user could
  // not be disturbed waits until the status allows.
  bool bNotified = false;
};
