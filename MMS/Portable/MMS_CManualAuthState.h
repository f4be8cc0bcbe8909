// The state of one authentication transaction. Client commands arrive through processCmd,
// the peer's MANUAL_AUTH messages through processMsg; each state handles only the events
// that make sense in it and ignores every other. A handler never deletes its own state: it
// asks the service to replace or end the transaction, which happens after it returns.
#pragma once

#include "LUM_CMessage.h"
#include "NEB_CBuffer.h"

class LUM_MMS_CService;
struct MMS_TAuthTransaction;

class MMS_CManualAuthState {
public:
  enum ESubType { ACCEPTED = 0, DENIED = 1, TIMED_OUT = 2, SIGNATURE = 3, CANCELLED = 4 };
  enum EKind { WAIT_RESPONSE, WAIT_DECISION, MUST_AUTH_PEER, PEER_MUST_AUTH, MUTUAL };
  enum { ERR_STORE_WRITE = 1211, ERR_SIGNING = 1212 };
  // Longest signature read from a peer.
  static const unsigned int MAX_SIGNATURE = 15000;

  MMS_CManualAuthState(LUM_MMS_CService &service, MMS_TAuthTransaction &transaction)
      : m_service(service), m_transaction(transaction) {}
  virtual ~MMS_CManualAuthState() = default;
  MMS_CManualAuthState(const MMS_CManualAuthState &) = delete;
  MMS_CManualAuthState &operator=(const MMS_CManualAuthState &) = delete;

  // A new state of the kind, or null when it cannot be made.
  static MMS_CManualAuthState *make(EKind kind, LUM_MMS_CService &service, MMS_TAuthTransaction &transaction);
  virtual const char *name() const = 0;

  virtual void processMsg(LUM_CMessage &message);
  virtual int processCmd(int code, int parameter);
  virtual void onPeerOffline();
  virtual int onAccept() { return 0; }
  virtual int onDeny() { return 0; }
  virtual int onTimeout() { return 0; }
  virtual int onAuthenticate(int) { return 0; }
  virtual int onCancel();
  virtual void onPeerAccepted(LUM_CMessage &) {}
  virtual void onPeerDenied(LUM_CMessage &) {}
  virtual void onPeerTimedOut(LUM_CMessage &) {}
  virtual void onPeerCancelled(LUM_CMessage &);
  virtual void onPeerSignature(LUM_CMessage &) {}

protected:
  // What both sides do once the responder accepted, with L the local and P the peer match.
  void decideAfterAcceptance(bool localMatch, bool peerMatch);
  // Signs the peer's certificate and stores it as trusted: 0, 1211 or 1212.
  int signAndImport(int parameter, NEB_CBuffer &signedCopy);
  // Reads a SIGNATURE's payload and keeps the signature when it verifies. False when the
  // message is broken (its length cannot be read): the event is then ignored.
  bool readSignature(LUM_CMessage &message);
  void sendSignature(const NEB_CBuffer &signedCopy);
  int byModeMustAuthPeer() const;
  int byModePeerMustAuth() const;

  LUM_MMS_CService &m_service;
  MMS_TAuthTransaction &m_transaction;
};
