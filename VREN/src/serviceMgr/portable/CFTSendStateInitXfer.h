// Starts the current record: a folder entry, or a file with its first chunk.
#pragma once

#include "CFTSendState.h"

class CFTSendStateInitXfer : public CFTSendState {
public:
  explicit CFTSendStateInitXfer(CFTSend *send);
  virtual void onEntry() override;
};
