// Opening the desktop firewall for the system. Before Windows XP Service Pack 2 that means
// the port mappings "Marvane TCP" and "Marvane UDP" (port 7550, to 127.0.0.1) on every
// guarded connection; from Service Pack 2 on, the client among the authorised applications
// and inbound broadcast traffic allowed. Other systems have nothing to open.
#pragma once

#include "win32_netsharing.h"
#include "win32_types.h"

class NEB_PWS_CFirewallConfig {
public:
  static const long kPort = 7550;

  // Answers the firewall methods of the service object with their HRESULTs.
  static HRESULT checkNeedToConfigureXPFirewall(const char *appLocation, char &configure);
  static HRESULT configureXPFirewall(const char *appLocation, char &rebootRequired);

  // Looks at (or, configuring, completes) the mappings of every guarded connection; needed
  // is set when one lacks them. FALSE when the connections cannot be enumerated or a
  // mapping cannot be added.
  static BOOL checkAndOptionallyConfigureConnections(bool configure, bool &needed);
  static BOOL enumeratePortMappings(win32::NetSharingConfiguration &configuration, bool configure, bool &missing);
};

// Whether the XP SP2 firewall still has to be opened for the program: configure is 1 when
// the firewall is on and the program is not authorised or broadcast traffic is not allowed.
// Non-zero on success (also when the system is not XP SP2, with configure 0).
int needToConfigureXpSp2Firewall(const char *appPath, char &configure);
