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
#include <mutex>
#include <vector>

#include "CRouter.h"
#include "LUM_CMessage.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "nia_CConnectorMgr.h"
#include "nia_IConnectionListener.h"

class CConnectionTableMgr;
class nia_CEndpoint;

class CSessionMgr : public nia_CConnectorMgr, public CRouter, public nia_IConnectionListener {
public:
  static const unsigned char PROTOCOL_VERSION = 10;
  static const int CONNECTION_TIMEOUT_SECONDS = 15;
  static const unsigned long MAX_CERTIFICATE_LENGTH = 15000;
  enum { SSL_FAILED = 790 };

  virtual ~CSessionMgr();

  // Stops every connector, then destroys the connection table.
  int shutdown() override;
  void onConnectEstablished(nia_CEndpoint *endpoint) override;
  void onConnectDenied(nia_CEndpoint *endpoint) override;
  void onImHere(const LUM_CUid &attemptId, nia_CUCA **addresses) override;
  virtual void notifyServicesOfError(int errorCode, int unused) = 0;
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
  // Whether this connection is the one both sides keep when they opened one each: the one
  // opened by the device with the smaller UID.
  bool isPreferred(nia_CEndpoint *endpoint, const LUM_CUid &peerUid) const;
  void enterPeer(nia_CEndpoint *endpoint, const LUM_CUid &uid, const LUM_CString &uidText);
  // Under m_cParkLock.
  void park(nia_CEndpoint *endpoint, const LUM_CUid &uid, nia_CEndpoint *&closing);

  // Under m_cParkLock: a connection of this device to the same address, opened the other
  // way, whose session is still on its way; it would win against this one.
  bool isWinnerPending(nia_CEndpoint *endpoint) const;
  // The peer may have sent over a connection that lost the pair before it switched to the
  // winning one: what arrives on a parked, leaving or held-back connection goes to the
  // services under the HUID of the peer's entered connection, so it is not lost.
  LUM_VREN_HUid handleOfParked(nia_CEndpoint *endpoint);
  // Under m_cParkLock: whether the connection is parked or held back.
  bool isWaiting(nia_CEndpoint *endpoint) const;
  // Under m_cParkLock and the table's lock: the held-back connection to the peer at the
  // address of a connection that ended before its session was complete, now entered.
  nia_CEndpoint *enterHeldBack(nia_CEndpoint *ended);
  // Under m_cParkLock: held-back connections to the peer just entered are settled like
  // any losing one.
  void settleHeldBack(const LUM_CUid &uid, std::vector<nia_CEndpoint *> &closing);

  // Under m_cParkLock: the HUID a connection was to take over, or none; forgets it.
  LUM_VREN_HUid forgetTakeover(nia_CEndpoint *endpoint);

  struct TTakeover {
    nia_CEndpoint *m_pEndpoint;
    LUM_VREN_HUid m_uHUid;
  };
  struct TParked {
    nia_CEndpoint *m_pEndpoint;
    LUM_CUid m_cUid;
  };

  CConnectionTableMgr *m_pConnectionTableMgr;
  LUM_CUid m_cLocalUid;
  unsigned char m_ucPlatform;
  // Lock order: this lock, then the connection table's.
  std::mutex m_cParkLock;
  // Complete sessions to peers that already have a connection, opened by the peer; the
  // peer closes them, or one takes over when the connection in the table ends.
  std::vector<TParked> m_cParked;
  // Endpoints whose session started (for takeovers), and connections that take over from
  // an ended one to the same address once their session is complete.
  std::vector<nia_CEndpoint *> m_cLive;
  std::vector<TTakeover> m_cTakeovers;
  // Complete sessions that would lose against a connection to the same peer still on its
  // way: not entered, so no message is sent over a connection that is then dropped. One is
  // entered if the winning connection ends before its session is complete.
  std::vector<TParked> m_cHeldBack;
  // Losing connections this device opened and is closing: what the peer sent over them
  // before it switched still reaches the services until the peer closes its side.
  std::vector<TParked> m_cLeaving;
  std::atomic<bool> m_bDestroying{false};
};
