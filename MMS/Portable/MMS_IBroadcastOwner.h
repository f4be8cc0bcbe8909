// What the presence thread asks of the membership service on its ticks, and of the
// transaction logger when a save is due.
#pragma once

#include "LUM_CString.h"
#include "LUM_CTime.h"
#include "LUM_MMS_Types.h"

class MMS_IBroadcastOwner {
public:
  virtual ~MMS_IBroadcastOwner() = default;
  // Takes the middleware's current local address; a change is announced to the peers.
  virtual void refreshIPAddress() = 0;
  virtual void broadcastIAmHere() = 0;
  virtual bool isRemoteConnectEnabled() = 0;
  virtual void addRemotePeersFromList() = 0;
  virtual void commitMembers() = 0;
  // Days after which peer authentications expire; 0 or less: never.
  virtual int getAuthenticationExpiry() = 0;
  virtual LUM_CString getLastAuthCleanupTime() = 0;
  virtual void setLastAuthCleanupTime(const LUM_CString &date) = 0;
  virtual void removeCertsAndSignatures(const LUM_CTime &cutOff) = 0;
};

class MMS_IHistorySaver {
public:
  virtual ~MMS_IHistorySaver() = default;
  virtual void saveHistory(LUM_MMS_ETransactionType type) = 0;
};
