// A peer's folder listing: its shown folder ("\" for the top of the peer's shared folder) and
// its entries in the order they came.
#pragma once

#include "LUM_CString.h"
#include "LUM_FTS_IService.h"

#include <vector>

struct FTS_Listing {
  LUM_CString folder;
  std::vector<LUM_FTS_TFileShareInfo> entries;
};

// The listings of one peer that a device keeps, one per folder, in the order they were added.
struct FTS_PeerCache {
  unsigned int peer = 0;
  std::vector<FTS_Listing> listings;
};
