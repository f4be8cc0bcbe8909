// A print job this device sends: one per request, from the request to its last event.
#pragma once

#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <vector>

struct NEB_PSS_CPrintJob {
  static const unsigned int NONE = 0xFFFFFFFF;

  LUM_VREN_HUid peer = LUM_VREN_HUID_NONE; // the printing peer
  unsigned int transaction = 0;            // the id sendRequest gave
  unsigned int peerTransaction = NONE;     // the printing peer's id, from its reply
  unsigned int transferHandle = NONE;      // the running transfer, if any
  std::vector<LUM_CString> files;          // full paths, in request order
  int currentFile = -1;
  bool sendFailed = false;                 // an offer failed: the job ends with errors
};
