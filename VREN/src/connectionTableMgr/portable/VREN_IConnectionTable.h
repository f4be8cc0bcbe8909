// What the router needs of the table of live peer connections: whether a handle has a
// connection, and sending to one peer or to all.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_VREN_Defs.h"

class VREN_IConnectionTable {
public:
  virtual ~VREN_IConnectionTable() {}
  virtual bool isHUidActive(LUM_VREN_HUid huid) = 0;
  // Sends on the peer's endpoint; the message is the caller's and may be changed.
  virtual int sendMsg(LUM_VREN_HUid huid, LUM_CMessage &message) = 0;
  // Every connected peer gets its own copy; the last failure, or 0.
  virtual int broadcastMsg(LUM_CMessage &message) = 0;
};
