// One other user in a chat session as this device sees it; the local user is never one.
#pragma once

#include "LUM_CString.h"

enum LUM_CHS_EUserStatus {
  LUM_CHS_EUserStatus_INVITED = 0,
  LUM_CHS_EUserStatus_DENIED = 1,
  LUM_CHS_EUserStatus_TIMED_OUT = 2,
  LUM_CHS_EUserStatus_PRESENT = 3,
  LUM_CHS_EUserStatus_EXITED = 4
};

struct LUM_CHS_CParticipant {
  unsigned int uUser = 0;
  LUM_CString cUid;
  LUM_CHS_EUserStatus eState = LUM_CHS_EUserStatus_INVITED;
  int bNewlyAdded = 0; // added by addUsersToSession or ADD_USER, until its acceptance arrives
};
