// A network connector as its manager sees it: one per kind of network. The TCP/IP
// connector is the only kind built.
#pragma once

#include "nia_CUCA.h"
#include "nia_IConnectionListener.h"

class nia_CConnectorMgr;

class nia_CConnector {
public:
  virtual ~nia_CConnector() {}
  virtual int init() = 0;
  virtual int broadcastIAmHere() = 0;
  virtual int connect(const nia_CUCA &address) = 0;
  // The connector destroys itself.
  virtual int shutdown() = 0;

  void setConnectionListener(nia_IConnectionListener *listener) { m_pConnectionListener = listener; }
  void setConnectorMgr(nia_CConnectorMgr *manager) { m_pConnectorMgr = manager; }
  nia_IConnectionListener *getConnectionListener() const { return m_pConnectionListener; }
  nia_CConnectorMgr *getConnectorMgr() const { return m_pConnectorMgr; }

protected:
  nia_IConnectionListener *m_pConnectionListener = nullptr;
  nia_CConnectorMgr *m_pConnectorMgr = nullptr;
};
