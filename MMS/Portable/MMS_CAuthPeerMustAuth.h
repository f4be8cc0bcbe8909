// The local user trusts the peer and waits for the peer's signature.
#pragma once

#include "MMS_CManualAuthState.h"

class MMS_CAuthPeerMustAuth : public MMS_CManualAuthState {
public:
  using MMS_CManualAuthState::MMS_CManualAuthState;
  const char *name() const override { return "PeerMustAuth"; }
  void onPeerSignature(LUM_CMessage &message) override;
};
