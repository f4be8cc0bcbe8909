// VPN connections: links of kind tun, tap, wireguard or ppp that are up. Both functions return
// 0, or NEB_RAS_FAILED when a step failed (every failure is reported).
#pragma once

enum : int { NEB_RAS_FAILED = 500 };

// flag 1 when a VPN connection is up; written only when the result is 0.
int doIHaveAnyVPNConnections(char &bCurrentVpn);
// Sets every VPN connection down; every one is visited.
int disableAllVPNConnections();
