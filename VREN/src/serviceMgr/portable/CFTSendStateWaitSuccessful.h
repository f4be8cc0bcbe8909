// Waits until the receiver confirms the current entry (or pauses on it).
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitSuccessful : public CFTSendState {
public:
  explicit CFTSendStateWaitSuccessful(CFTSend *send);
  virtual void onFileReceived(LUM_CMessage &message) override;
  virtual void onPaused(LUM_CMessage &message) override;
  // A paused peer waits for its user, and a compressed file takes the peer a while to
  // unpack: neither says anything meanwhile.
  virtual unsigned int silenceLimit() override;

private:
  bool m_bPeerPaused = false;
};
