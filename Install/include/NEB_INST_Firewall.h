// What the installer helper does with the desktop firewall, shared with the privileged
// network service: the version test, the firewall state, authorising the client, and
// letting inbound broadcast and multicast traffic pass.
#pragma once

// True on Windows NT 5.1 with service pack 2 or later.
bool isWinXpSp2OrLater();

// Whether the current profile's firewall is on and, for a path, whether that program is
// among its authorised applications and enabled. False when the firewall cannot be asked.
bool getXpSp2FirewallState(bool &firewallOn, const char *appPath, bool &authorised);

// Authorises the program with the firewall: 1 not Windows XP SP2; 2 already authorised
// and enabled; 3 was disabled, now enabled; 4 added; 0 failure (getLastError has the step).
int configureXpSp2Firewall(const char *appName, const char *appPath);

// Lets the firewall pass inbound broadcast and multicast traffic: 1 not Windows XP SP2 or
// the firewall is off (or cannot be asked); 7 already allowed; 8 turned on; 0 failure.
int allowInboundBroadcastTraffic();

// The step code of the most recent failure (never cleared).
int getLastError();
