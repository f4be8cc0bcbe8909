// Waits until the compressed file of the current record is ready.
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitCompression : public CFTSendState {
public:
  explicit CFTSendStateWaitCompression(CFTSend *send);
  virtual void onEntry() override;
  virtual void onCompressed(LUM_CMessage &message) override;
  // Waits for the compressor, not the peer.
  virtual unsigned int silenceLimit() override { return 0; }
};
