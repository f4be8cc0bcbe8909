// The layer between the endpoints and the session and service layers: one destination byte
// on every data message, local delivery without the network, and sending to one peer or all
// through the connection table. It is part of the one connection-handling object of the
// process; the service layer above answers onReceiveMessage.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_VREN_Defs.h"
#include "VREN_IConnectionTable.h"

enum VREN_ERouterDests { VREN_ERouterDests_SESSION = 0, VREN_ERouterDests_SERVICE = 1 };

class nia_CEndpoint;

class CRouter {
public:
  virtual ~CRouter();

  // The data entry of every endpoint, on its socket thread: takes the router byte off and
  // hands the message to the session handshake or, for a service, to the peer's delivery.
  void routeReceived(nia_CEndpoint *endpoint, LUM_CMessage &message);

  // A service message for this device, from a peer or from a local sender.
  virtual int onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated) = 0;

  // HUID 0xFFFFFFFF is delivered at once on the caller's thread, authenticated; any other
  // handle needs a live connection (672 otherwise).
  int sendMessage(LUM_VREN_HUid huid, LUM_CMessage &message);
  int broadcastMessage(LUM_CMessage &message);

  // The session layer supplies the table; without one no peer is connected.
  void setConnectionTable(VREN_IConnectionTable *table) { m_pConnectionTable = table; }

protected:
  CRouter();

  // Destination 0: the session handshake.
  virtual void onSessionMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) = 0;
  // Destination 1: false when the connection carries no peer yet.
  virtual bool onServiceMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) = 0;

private:
  VREN_IConnectionTable *m_pConnectionTable;
};
