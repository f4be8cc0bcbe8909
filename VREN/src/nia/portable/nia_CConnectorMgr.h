// Owner of the network connectors: starts them, hands connect addresses to the connector of
// their kind, asks them to announce the device and shuts them down. The session manager
// derives from it and answers the connection events.
#pragma once

#include "LUM_CUid.h"
#include "nia_CConnector.h"
#include "nia_CContext.h"
#include "nia_CUCA.h"
#include "nia_IConnectionListener.h"

class nia_CEndpoint;

class nia_CConnectorMgr {
public:
  // Makes the TCP/IP connector with the manager's context; the network connector installs it.
  typedef nia_CConnector *(*TcpipConnectorFactory)(const nia_ContextRef &context);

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

  // What connectors made from now on are given of the middleware; a transport without
  // one until set.
  void setTransportContext(const nia_ContextRef &context) { m_pContext = context; }
  const nia_ContextRef &getTransportContext() const { return m_pContext; }

private:
  enum { kSlotSharedMemory = 0, kSlotTcpip = 1, kSlotBT = 2, kSlots = 4 };

  int m_iNumberOfConnectors;
  nia_CConnector *m_apConnectors[kSlots];
  bool m_bShutdown;
  nia_ContextRef m_pContext = nia_CContext::none();

  static TcpipConnectorFactory m_pfnTcpipConnectorFactory;
};
