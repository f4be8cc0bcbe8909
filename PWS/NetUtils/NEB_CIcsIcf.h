// Network bridge queries of the card-control thread, over the namespace's links: a bridge is
// a link of kind bridge, and an adapter is bridged when its master is one.
#pragma once

#include <windows.h>

// Connection states a bridge reports.
enum : int { NEB_NETCON_DISCONNECTED = 0, NEB_NETCON_CONNECTED = 2, NEB_NETCON_MEDIA_DISCONNECTED = 7 };

class NEB_CIcsIcf {
public:
  // Nothing to create here: the link layer needs no manager object.
  static HRESULT initialize();
  static void uninitialize();
  // found 1 and the first bridge's status (connected while it has carrier), or found 0.
  static HRESULT findBridge(int &bFound, int &nStatus);
  // The adapter's setting id (its link name, without braces), matched whole and case-sensitively.
  static HRESULT isAdapterBridged(LPCWSTR pGuid, int &bBridged);
};
