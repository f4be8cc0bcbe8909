// A peer the user added by hand: kept by the test manager across tests and probed by every
// selected kind of probe at each start.
#pragma once

#include "LUM_CString.h"

struct NEB_TManualPeer {
  LUM_CString address; // dotted IPv4 text
  LUM_CString displayName;
  bool udp = true;
  bool tcpip = true;
  bool ping = true;
};
