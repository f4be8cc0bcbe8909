// One entry of an access list as it crosses the membership service's interface: a user (by
// peer handle) or a group (by name). Arrays of it are contiguous with a stride of 524 bytes;
// the calendar, file and printer services and both clients copy it whole.
#pragma once

#include "com_types.h"

// Characters of a group name carried in an entry, the terminator excluded.
const int LUM_MMS_ACL_GROUP_NAME_MAX = 256;

struct LUM_MMS_TACLEntry {
  char bIsGroup;          // non-zero: a group entry
  unsigned int hUID;      // the user's peer handle; no value in a group entry
  WCHAR szGroupName[LUM_MMS_ACL_GROUP_NAME_MAX + 1]; // terminated; empty in a user entry
};

static_assert(sizeof(LUM_MMS_TACLEntry) == 524, "the record's stride is part of the interface");
