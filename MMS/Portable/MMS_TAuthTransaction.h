// One peer authentication in progress, on either side: the initiator started it, the
// responder's user accepts or refuses, then each user who does not yet trust the other's
// certificate authenticates it. Owned by the service's list; deleted when it ends.
#pragma once

#include "LUM_VREN_Defs.h"
#include "MMS_CManualAuthState.h"
#include "NEB_CCertificateInfo.h"

#include <memory>

enum MMS_EAuthMode { MMS_EAuthMode_CODEWORD = 1, MMS_EAuthMode_IMPORT = 2, MMS_EAuthMode_PLAIN = 3 };

// Membership versions as (major << 16) | minor.
const unsigned int MMS_VERSION_1_9 = 0x10009;
const unsigned int MMS_VERSION_1_11 = 0x1000B;
const unsigned int MMS_VERSION_1_18 = 0x10012;

struct MMS_TAuthTransaction {
  unsigned int id = 0;     // the initiator's handle: the same on both sides, in every message
  unsigned int handle = 0; // the local client's handle
  LUM_VREN_HUid peer = LUM_VREN_HUID_NONE;
  bool initiator = false;
  std::unique_ptr<MMS_CManualAuthState> state;
  // Set by a handler; takes the place of the state once the handler has returned.
  std::unique_ptr<MMS_CManualAuthState> nextState;
  bool ended = false; // set by a handler; the transaction goes once the handler has returned
  NEB_CCertificateInfo inBandCertificate;
  bool localMatch = false; // the local user already trusts the certificate the peer presents
  bool peerMatch = false;  // the other side's local match, as the responder was told
  MMS_EAuthMode mode = MMS_EAuthMode_PLAIN;
  unsigned long nonce = 0;
  unsigned int peerVersion = 0;
  bool peerCertificateImported = false;
};
