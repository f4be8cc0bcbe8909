// A print job this device prints for a peer (desktop build): from the peer's request to its
// end. Its files arrive one at a time and are printed one at a time.
#pragma once

#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <vector>

struct NEB_PSS_CPrintingJob {
  static const unsigned int NONE = 0xFFFFFFFF;

  unsigned int transaction = 0;             // this device's id of the job
  LUM_VREN_HUid peer = LUM_VREN_HUID_NONE;  // the requester
  unsigned int requesterTransaction = 0;    // the requester's id of the job
  std::vector<LUM_CString> names;           // plain file names, in request order
  bool accepted = false;                    // the user accepted; until then it may time out
  unsigned long long deadline = 0;          // milliseconds of the steady clock
  int nextFile = 0;                         // the index the next offer must have
  int currentFile = -1;                     // the file being received or printed
  unsigned int transferHandle = NONE;       // the running transfer, if any
  bool printing = false;                    // the current file is with the print worker
  bool errors = false;                      // a file was not sent
};
