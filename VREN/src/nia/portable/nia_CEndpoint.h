// The base of every peer endpoint: what the upper layers know of one connection (the peer's
// connect address, handle, UID, certificate and flags). It is also the wire under the
// security provider's SSL session; the concrete endpoint moves the bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "LUM_CFile.h"
#include "LUM_CMessage.h"
#include "LUM_CObject.h"
#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CBuffer.h"
#include "NEB_CCertificateInfo.h"
#include "NEB_SEC_CSSLProvider.h"
#include "nia_CContext.h"
#include "nia_CUCA.h"
#include "nia_IConnectionListener.h"

enum nia_EConnectState {
  nia_EConnectState_NEW = 0,
  nia_EConnectState_CLAIMED = 1,
  nia_EConnectState_CONNECTED = 2
};

class nia_CEndpoint : public LUM_CObject, public NEB_SEC_ITransport {
public:
  // The endpoint takes its settings from the context it is made with.
  explicit nia_CEndpoint(nia_ContextRef context = nia_CContext::none());
  virtual ~nia_CEndpoint();
  nia_CEndpoint(const nia_CEndpoint &) = delete;
  nia_CEndpoint &operator=(const nia_CEndpoint &) = delete;

  // 0, or a failure code when the message could not be put on the wire.
  virtual int sendDataMsg(LUM_CMessage &message) = 0;
  // Said by a thread around a send that it will follow at once with another send to the
  // same peer: the endpoint may keep the frame and write it together with the next one.
  // The thread's next send without it writes what was kept.
  static void setMoreFollows(bool more);
  static bool getMoreFollows();
  virtual void close(bool wait) = 0;
  // Closes a connection the peer may still be reading from or sending over: what was sent
  // reaches the peer, and what the peer sent is still received until it closes its side.
  virtual void closeAfterSending() { close(false); }
  // Writes frames kept for a following send that will now go over another connection.
  virtual void flushKept() {}
  virtual void doSSLHandshake(bool &ok, bool &providerFailure) = 0;
  // Whether a frame written now would likely go out without waiting for the peer.
  virtual bool isReadyToSend() { return true; }

  // Senders that took the endpoint from the connection table and write to it after
  // releasing the table's lock hold it meanwhile: taken under the table's lock, so an
  // endpoint that has left the table gets no new senders. Before the endpoint goes away,
  // or stops sending for good, it waits for the senders it has.
  void addSender();
  void releaseSender();
  void waitForSenders();
  virtual int setTimeoutSeconds(int seconds);
  virtual void setConnectState(int state);

  // NEB_SEC_ITransport: the side that opened the connection is the handshake's client.
  bool isInitiator() override { return m_bInitiatingSide; }
  bool isPeerSecurityFlagSet() override { return m_iPeerSecurityByte2 == 1; }

  void setPeerCertificate(const NEB_CBuffer &certificate);
  NEB_CCertificateInfo *getPeerCertificate() const { return m_pPeerCertificate.get(); }

  void setPeerConnectAddress(const nia_CUCA &address) { m_cPeerConnectAddress = address; }
  nia_CUCA &getPeerConnectAddress() { return m_cPeerConnectAddress; }

  void setConnectionListener(nia_IConnectionListener *listener);
  nia_IConnectionListener *getConnectionListener() const { return m_pConnectionListener; }
  bool isConnectionListenerSet() const { return m_bConnectionListenerSet; }

  int getTimeoutSeconds() const { return m_iTimeoutSeconds; }
  int getConnectState() const { return m_iConnectState; }
  LUM_VREN_HUid getPeerHandle() const { return m_uPeerHandle; }
  void setPeerHandle(LUM_VREN_HUid huid) { m_uPeerHandle = huid; }
  bool isPeerIpsecCapable() const { return m_bPeerIpsecCapable; }
  void setPeerIpsecCapable(bool capable) { m_bPeerIpsecCapable = capable; }

  bool areTimeoutsEnabled() const { return m_bTimeoutsEnabled; }
  void setTimeoutsEnabled(bool enabled) { m_bTimeoutsEnabled = enabled; }
  bool isPeerSecure() const { return m_bPeerSecure; }
  void setPeerSecure(bool secure) { m_bPeerSecure = secure; }
  bool isPeerAuthenticated() const { return m_bPeerAuthenticated; }
  void setPeerAuthenticated(bool authenticated) { m_bPeerAuthenticated = authenticated; }
  bool isInitiatingSide() const { return m_bInitiatingSide; }
  void setInitiatingSide(bool initiating) { m_bInitiatingSide = initiating; }
  int getPeerSecurityByte2() const { return m_iPeerSecurityByte2; }
  void setPeerSecurityByte2(int value) { m_iPeerSecurityByte2 = value; }
  int getPeerProtocolVersion() const { return m_iPeerProtocolVersion; }
  void setPeerProtocolVersion(int version) { m_iPeerProtocolVersion = version; }
  const LUM_CString &getPeerUidText() const { return m_cPeerUidText; }
  void setPeerUidText(const LUM_CString &text) { m_cPeerUidText = text; }
  bool isEndpointLoggingEnabled() const { return m_bEndpointLogging; }
  void setEndpointLoggingEnabled(bool enabled) { m_bEndpointLogging = enabled; }

protected:
  const nia_ContextRef &getContext() const { return m_pContext; }

  int m_iPeerSecurityByte2;
  nia_IConnectionListener *m_pConnectionListener;
  bool m_bConnectionListenerSet;
  std::atomic<bool> m_bTimeoutsEnabled;
  // Written under the connection table's lock, read by the endpoint's own thread.
  std::atomic<LUM_VREN_HUid> m_uPeerHandle;
  std::atomic<bool> m_bPeerSecure;
  nia_CUCA m_cPeerConnectAddress;
  bool m_bEndpointLogging;
  LUM_CFile m_cLogFile;
  LUM_CString m_cLogFileName;
  bool m_bInitiatingSide;
  std::unique_ptr<NEB_CCertificateInfo> m_pPeerCertificate;
  int m_iTimeoutSeconds;
  std::atomic<bool> m_bPeerAuthenticated;
  int m_iPeerProtocolVersion;
  LUM_CString m_cPeerUidText;
  std::atomic<int> m_iConnectState;
  bool m_bPeerIpsecCapable;

private:
  const nia_ContextRef m_pContext;
  // Guards m_iSenders.
  std::mutex m_cSendersLock;
  std::condition_variable m_cSendersDone;
  int m_iSenders;
};
