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

// A print job this device prints for a peer (desktop build): from the peer's request to its
// end. Its files arrive one at a time and are printed one at a time.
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
