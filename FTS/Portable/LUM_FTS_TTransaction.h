// One send of files to peers, or one offer received from a peer, as the file transfer
// service keeps it until every peer is done.
#pragma once

#include "LUM_CString.h"
#include "LUM_FTS_IService.h"

#include <vector>

// One peer of a transaction.
struct LUM_FTS_TPeerTransfer {
  unsigned int peer = 0;
  unsigned int emailRequest = 0; // 0: none
  char done = 0;
  int completedItems = 0;
  LUM_CString currentPath; // where the file being received lies now
  LUM_CString targetPath;  // where it is to go while an overwrite answer is awaited
  char overwriteAll = 0;
};

// A file or folder of a transaction: the caller's paths when sending, the offered names when
// receiving.
struct LUM_FTS_TFileItem {
  unsigned int size = 0;
  LUM_CString name;
  char isFolder = 0;
};

struct LUM_FTS_TTransaction {
  unsigned int handle = 0;
  unsigned int transferHandle = 0;
  char finished = 0;
  char receiver = 0;
  LUM_CString message;
  LUM_CString receiveFolder; // ends with "/"
  std::vector<LUM_FTS_TPeerTransfer> peers;
  std::vector<LUM_FTS_TFileItem> files;
  LUM_FTS_ETransactionType type = LUM_FTS_ETransactionType_FILE_TRANSFER;
};
