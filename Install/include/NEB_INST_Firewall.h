// What the installer helper does with the desktop firewall, shared with the privileged
// network service: the version test, the firewall state, authorising the client, and
// letting inbound broadcast and multicast traffic pass (the exported functions are in NEB_INST.h).
#pragma once

#include "NEB_INST.h"

// True on Windows NT 5.1 with service pack 2 or later.
bool isWinXpSp2OrLater();

// Whether the current profile's firewall is on and, for a path, whether that program is
// among its authorised applications and enabled. False when the firewall cannot be asked.
bool getXpSp2FirewallState(bool &firewallOn, const char *appPath, bool &authorised);
