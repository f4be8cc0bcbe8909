// The installer helper library's functions as marvane-install reaches them (it loads NEB_INST.so
// from its own folder).
#pragma once

#include "NEB_INST.h"

struct Installer {
  decltype(&configureXpSp2Firewall) configureFirewall = nullptr;
  decltype(&unconfigureXpSp2Firewall) unconfigureFirewall = nullptr;
  decltype(&allowInboundBroadcastTraffic) allowBroadcast = nullptr;
  decltype(&disallowInboundBroadcastTraffic) disallowBroadcast = nullptr;
  decltype(&removeRMU) removeAccount = nullptr;
  decltype(&registerNORS) registerServer = nullptr;
  decltype(&loadINIFile) loadIni = nullptr;
  decltype(&getLastError) lastError = nullptr;
};
