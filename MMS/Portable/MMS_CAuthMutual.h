// Each user still has to authenticate the other.
#pragma once

#include "MMS_CManualAuthState.h"

class MMS_CAuthMutual : public MMS_CManualAuthState {
public:
  using MMS_CManualAuthState::MMS_CManualAuthState;
  const char *name() const override { return "Mutual"; }
  int onAuthenticate(int parameter) override;
  void onPeerSignature(LUM_CMessage &message) override;
};
