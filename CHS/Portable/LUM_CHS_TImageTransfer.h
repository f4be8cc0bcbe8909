// One image sent or received in a chat session. Records stay after their transfer ended, until
// their session is removed: they are what getSessionImages lists.
#pragma once

#include "LUM_CString.h"

struct LUM_CHS_TImageTransfer {
  unsigned int uTransferHandle = 0; // 0 while no transfer was started
  int iFileIndex = 0;
  unsigned int uSession = 0;
  unsigned int uSender = 0;         // LUM_CHS_NO_USER for an image this device sends
  LUM_CString cImagePath;           // sent: the client's file; received: its place once arrived
  LUM_CString cCaption;             // received images only
  LUM_CString cExtension;           // received images: the offered name's, already checked
  char bFinished = 0;
};
