// The service keeps its user's decision on the entry just finished: waits for it.
#pragma once

#include "CFTReceiveState.h"

class CFTReceiveStatePause : public CFTReceiveState {
public:
  CFTReceiveStatePause(CFTReceive *receive, bool lastOfItem);
  virtual void onResume(LUM_CMessage &message) override;
  // Waits for its own service.
  virtual unsigned int silenceLimit() override { return 0; }

private:
  bool m_bLastOfItem;
};
