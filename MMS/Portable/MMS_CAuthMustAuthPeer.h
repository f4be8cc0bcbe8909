// The local user still has to authenticate the peer, who already trusts the local certificate.
#pragma once

#include "MMS_CManualAuthState.h"

class MMS_CAuthMustAuthPeer : public MMS_CManualAuthState {
public:
  using MMS_CManualAuthState::MMS_CManualAuthState;
  const char *name() const override { return "MustAuthPeer"; }
  int onAuthenticate(int parameter) override;
};
