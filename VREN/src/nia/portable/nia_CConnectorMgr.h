// Owner of the network connectors: starts them, hands connect addresses to the connector of
// their kind, asks them to announce the device and shuts them down. The session manager
// derives from it and answers the connection events.
#pragma once

#include "LUM_CUid.h"
#include "nia_CConnector.h"
#include "nia_CUCA.h"
#include "nia_IConnectionListener.h"

class nia_CEndpoint;

class nia_CConnectorMgr {
public:
  // Makes the TCP/IP connector; the network connector installs it.
  typedef nia_CConnector *(*TcpipConnectorFactory)();

  nia_CConnectorMgr();
  virtual ~nia_CConnectorMgr();
  nia_CConnectorMgr(const nia_CConnectorMgr &) = delete;
  nia_CConnectorMgr &operator=(const nia_CConnectorMgr &) = delete;

  // Non-zero when it already ran.
  virtual int shutdown();
  virtual void onConnectEstablished(nia_CEndpoint *endpoint) = 0;
  virtual void onConnectDenied(nia_CEndpoint *endpoint) = 0;
  // addresses ends with a null entry.
  virtual void onImHere(const LUM_CUid &attemptId, nia_CUCA **addresses) = 0;

  int init(int kind, nia_IConnectionListener *listener);
  nia_CConnector *getTcpipConnector() const { return m_apConnectors[kSlotTcpip]; }
  // addresses ends with a null entry; 610 for an empty list.
  int nia_connect(nia_CUCA **addresses);
  int nia_broadcastIAmHere();

  static void setTcpipConnectorFactory(TcpipConnectorFactory factory) { m_pfnTcpipConnectorFactory = factory; }

private:
  enum { kSlotSharedMemory = 0, kSlotTcpip = 1, kSlotBT = 2, kSlots = 4 };

  int m_iNumberOfConnectors;
  nia_CConnector *m_apConnectors[kSlots];
  bool m_bShutdown;

  static TcpipConnectorFactory m_pfnTcpipConnectorFactory;
};
