// The responder, waiting for its user to accept or refuse the peer's request.
#pragma once

#include "MMS_CManualAuthState.h"

class MMS_CAuthWaitDecision : public MMS_CManualAuthState {
public:
  using MMS_CManualAuthState::MMS_CManualAuthState;
  const char *name() const override { return "WaitDecision"; }
  int onAccept() override;
  int onDeny() override;
  int onTimeout() override;
};
