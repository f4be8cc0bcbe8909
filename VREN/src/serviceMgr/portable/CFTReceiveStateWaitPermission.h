// First state of the receiving side: tells the sender the offer has arrived, hands it to
// the destination service and waits for its answer.
#pragma once

#include "CFTReceiveState.h"

class CFTReceiveStateWaitPermission : public CFTReceiveState {
public:
  explicit CFTReceiveStateWaitPermission(CFTReceive *receive);
  virtual void onEntry() override;
  virtual void onAccept(LUM_CMessage &message) override;
  virtual void onDeny(LUM_CMessage &message) override;
  virtual void onAcceptViaEmail(LUM_CMessage &message) override;
  // Word to the sender, which counts the offer's time from the last it heard.
  virtual void onHold() override;
  // Waits for its own service, which keeps the offer's permission time-out.
  virtual unsigned int silenceLimit() override { return 0; }
};
