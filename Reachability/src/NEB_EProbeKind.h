// The kinds of probe; every probe carries one, and its name text appears in status texts
// and log lines.
#pragma once

#include "win32_types.h"

enum NEB_EProbeKind {
  NEB_EProbeKind_TCPIP_CONNECTOR = 0,
  NEB_EProbeKind_TCPIP_LISTENER = 1,
  NEB_EProbeKind_UDP_CONNECTOR = 2,
  NEB_EProbeKind_UDP_LISTENER = 3,
  NEB_EProbeKind_MULTICAST_CONNECTOR = 4,
  NEB_EProbeKind_MULTICAST_LISTENER = 5,
  NEB_EProbeKind_PINGER = 6
};

// "tcpip connector", "udp listener", ...; an empty text for a number that is no kind.
const TCHAR *NEB_getProbeKindName(int kind);
