// The offer has arrived at the peer: waits for its service's answer.
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitPermission : public CFTSendState {
public:
  explicit CFTSendStateWaitPermission(CFTSend *send);
  virtual void onAccept(LUM_CMessage &message) override;
  virtual void onDeny(LUM_CMessage &message) override;
  virtual void onAcceptViaEmail(LUM_CMessage &message) override;
  // The peer's service has the offer's permission time-out to answer, and the peer a
  // silence time-out more to say so; without a permission time-out the wait is the
  // services' business.
  virtual unsigned int silenceLimit() override;
  virtual void onSilence() override;
};
