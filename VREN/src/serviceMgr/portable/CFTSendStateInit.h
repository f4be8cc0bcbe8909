// First state of the offering side: waits for the peer's REQUEST_RECEIVED, which brings
// the peer's handle and version.
#pragma once

#include "CFTSendState.h"

class CFTSendStateInit : public CFTSendState {
public:
  explicit CFTSendStateInit(CFTSend *send);
  virtual void onRequestReceived(LUM_CMessage &message) override;
  virtual void onFileFailed(LUM_CMessage &message) override;
  virtual void onCancel(LUM_CMessage &message) override;
  // Without the peer's handle the peer cannot be told; a held cancel ends as cancelled.
  virtual void onSilence() override;

private:
  bool m_bCompressionFailed;
  // A cancel waits for the peer's handle, without which the peer cannot be told.
  bool m_bCancelHeld;
};
