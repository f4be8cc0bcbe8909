// Turns a new TCP connection into a peer session. Both sides send one session message
// (UID, protocol version, time-outs, platform, security level, certificate); the receiver
// refuses a connection to itself, a second connection to the same peer and a security
// combination it cannot accept, runs SSL when both sides have security, enters the peer in
// the connection table and tells every service that the user arrived. It also connects to
// devices that discovery heard, and tells the services when a peer is gone.
//
// The one object of this class is the process's service manager (which derives from it);
// it is the listener of every endpoint and owns the connectors through its base.
#pragma once

#include <atomic>

#include "CPeerSettler.h"
#include "CRouter.h"
#include "LUM_CMessage.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "nia_CConnectorMgr.h"
#include "nia_CContext.h"
#include "nia_IConnectionListener.h"

class CConnectionTableMgr;
class nia_CEndpoint;

class CSessionMgr : public nia_CConnectorMgr,
                    public CRouter,
                    public nia_IConnectionListener,
                    public nia_IErrorSink,
                    private CPeerSettler::ISink {
public:
  static const unsigned char PROTOCOL_VERSION = 10;
  static const int CONNECTION_TIMEOUT_SECONDS = 15;
  static const unsigned long MAX_CERTIFICATE_LENGTH = 15000;
  enum { SSL_FAILED = LUM_VREN_SSL_FAILED };

  virtual ~CSessionMgr();

  // Stops every connector, then destroys the connection table.
  int shutdown() override;
  void onConnectEstablished(nia_CEndpoint *endpoint) override;
  void onConnectDenied(nia_CEndpoint *endpoint) override;
  void onImHere(const LUM_CUid &attemptId, nia_CUCA **addresses) override;
  // nia_IErrorSink: the service manager tells every service.
  void notifyServicesOfError(int errorCode, int unused) override = 0;
  virtual void notifyServicesOfUserStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) = 0;

  void onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) override;
  void onDisconnect(nia_CEndpoint *endpoint) override;
  void onError(nia_CEndpoint *endpoint, int errorCode, int secondValue) override;

  void init(const LUM_CUid &localUid);
  // Starts the TCP/IP connector with this object as every endpoint's listener.
  int activateNetworking();
  void versionUIDMsgHandler(nia_CEndpoint *endpoint, LUM_CMessage &message);
  void establishSecureConnectionIfNecessary(nia_CEndpoint *endpoint, int ownLevel, int peerLevel, bool &ok);

  CConnectionTableMgr *getConnectionTableMgr() const { return m_pConnectionTableMgr; }

protected:
  CSessionMgr();

private:
  // ok false when the provider cannot give the certificate.
  void buildSessionMessage(LUM_CMessage &message, bool &ok);
  void refuse(nia_CEndpoint *endpoint, int line, const TCHAR *text);
  int ownSecurityLevel() const { return getTransportContext()->getSecurityLevel(); }
  void enterPeer(nia_CEndpoint *endpoint, const LUM_CUid &uid);

  // CRouter: what the router takes off an endpoint's data messages.
  void onSessionMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) override;
  bool onServiceMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) override;

  // CPeerSettler::ISink: what the services hear of a peer once its connections are settled.
  void onPeerStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) override;
  void onPeerMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool authenticated) override;

  CConnectionTableMgr *m_pConnectionTableMgr;
  LUM_CUid m_cLocalUid;
  unsigned char m_ucPlatform;
  // One slot per peer; it enters the peer's connection in the table and tells the services.
  CPeerSettler m_cSettler;
  std::atomic<bool> m_bDestroying{false};
};
