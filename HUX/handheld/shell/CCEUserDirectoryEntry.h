// One peer the directory knows: its handle, the list item the windows show for it and its last
// membership record (the item's data points at the record).
#pragma once

#include "LUM_MMS_Types.h"
#include "NEB_CListCtrl.h"

struct CCEUserDirectoryEntry {
  unsigned int hUser = 0;
  _LC_ITEMINFO item;
  LUM_MMS_TUserInfo info{};
};
