// The initiator, waiting for the responder's user to accept or refuse.
#pragma once

#include "MMS_CManualAuthState.h"

class MMS_CAuthWaitResponse : public MMS_CManualAuthState {
public:
  using MMS_CManualAuthState::MMS_CManualAuthState;
  const char *name() const override { return "WaitResponse"; }
  void onPeerAccepted(LUM_CMessage &message) override;
  void onPeerDenied(LUM_CMessage &message) override;
  void onPeerTimedOut(LUM_CMessage &message) override;
};
