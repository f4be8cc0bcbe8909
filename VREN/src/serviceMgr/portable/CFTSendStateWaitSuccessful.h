// Waits until the receiver confirms the current entry (or pauses on it).
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitSuccessful : public CFTSendState {
public:
  explicit CFTSendStateWaitSuccessful(CFTSend *send);
  virtual void onFileReceived(LUM_CMessage &message) override;
  virtual void onPaused(LUM_CMessage &message) override;
};
