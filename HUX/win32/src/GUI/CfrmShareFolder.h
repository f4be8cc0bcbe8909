// The manager of the folders the local user shares, refreshed when a share request's status
// arrives.
#pragma once

#include "GSI_Records.h"

class CfrmShareFolder {
public:
  static bool isOpen();
  static CfrmShareFolder *getInstance();
  void onResourceUpdate(const CShareRequestStatusRecord &record);
};
