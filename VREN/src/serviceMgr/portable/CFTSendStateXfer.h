// Sends the current file, one chunk per time slice while no event waits.
#pragma once

#include "CFTSendState.h"

class CFTSendStateXfer : public CFTSendState {
public:
  explicit CFTSendStateXfer(CFTSend *send);
  virtual bool isActionEnabled() override { return true; }
  virtual void doAction() override;
  virtual bool runsInPlaceOfOwnThread() const override { return true; }
};
