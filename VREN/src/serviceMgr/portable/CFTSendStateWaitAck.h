// Waits for SEND_MORE after a chunk that asked for an acknowledgement.
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitAck : public CFTSendState {
public:
  explicit CFTSendStateWaitAck(CFTSend *send);
  virtual void onEntry() override;
  virtual void onExit() override;
  virtual void onSendMore(LUM_CMessage &message) override;
  virtual bool runsInPlaceOfOwnThread() const override { return true; }
};
