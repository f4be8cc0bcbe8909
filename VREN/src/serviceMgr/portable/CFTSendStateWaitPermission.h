// The offer has arrived at the peer: waits for its service's answer.
#pragma once

#include "CFTSendState.h"

class CFTSendStateWaitPermission : public CFTSendState {
public:
  explicit CFTSendStateWaitPermission(CFTSend *send);
  virtual void onAccept(LUM_CMessage &message) override;
  virtual void onDeny(LUM_CMessage &message) override;
  virtual void onAcceptViaEmail(LUM_CMessage &message) override;
};
