// The manager of the printers the local user shares, refreshed when a share request's status
// arrives.
#pragma once

#include "GSI_Records.h"

class CfrmSharedPrinterList {
public:
  static bool isOpen();
  static CfrmSharedPrinterList *getInstance();
  void onResourceUpdate(const CShareRequestStatusRecord &record);
};
