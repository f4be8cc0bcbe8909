/*
 * Carries a new connection from its first byte to a peer that the services know. When a connection
 * stands, the session message goes out; the peer's own comes back through the router to
 * versionUIDMsgHandler, which checks it field by field, runs SSL where both sides have security,
 * and hands the endpoint to the settler. From there the settler decides when services hear of the
 * peer and calls back through onPeerStatus and onPeerMessage. The connection table is shared with
 * the connector base and the settler, so all three pointers change together in activateNetworking
 * and shutdown. init must come before networking starts, because the session message carries the
 * local UID.
 */
#include "CSessionMgr.h"

#include "CConnectionTableMgr.h"
#include "LUM_CSystem.h"
#include "nia_CEndpoint.h"
#include "VREN_Report.h"

// The one network connector; it installs itself as the TCP/IP kind.
nia_CConnector *VREN_createTcpipConnector(const nia_ContextRef &context);

namespace {
const VREN_CReporter kReport(_T("VREN/src/sessionMgr/portable/CSessionMgr"), _T("CSessionMgr"));
// The router's half that the session manager supplies reports as the router.
const VREN_CReporter kRouterReport(_T("VREN/src/sessionMgr/portable/CSessionMgr"), _T("CRouter"));
const int kConnectorKindTcpip = 2;
// Applies to peers below version 4, whose session message has no time-out field.
const int kDefaultTimeoutSeconds = 10;

// Gives 1 on Windows 2000 and on XP other than Home, otherwise 0. It is the first byte pushed into
// the session message, so the receiver pops it last.
unsigned char ipsecCapable() {
#ifdef MARVANE_HANDHELD
  return 0;
#else
  return (LUM_CSystem::isWin2K() || (LUM_CSystem::isWinXP() && !LUM_CSystem::isWinXPHome())) ? 1 : 0;
#endif
}

// Bare bytes carry no tag, so an empty message must not be read as a zero.
bool popRawByte(LUM_CMessage &message, unsigned char &value) {
  if (message.size() == 0)
    return false;
  value = message.popByte();
  return true;
}
} // namespace

CSessionMgr::CSessionMgr()
    : m_pConnectionTableMgr(CConnectionTableMgr::getInstance()),
#ifdef MARVANE_HANDHELD
      m_ucPlatform(2),
#else
      m_ucPlatform(1),
#endif
      m_cSettler(this, true) {
  setConnectionTable(m_pConnectionTableMgr);
  m_cSettler.setTable(m_pConnectionTableMgr);
  // The factory must be in place before activateNetworking asks the base for the TCP/IP kind.
  nia_CConnectorMgr::setTcpipConnectorFactory(&VREN_createTcpipConnector);
}

CSessionMgr::~CSessionMgr() {
  // Normally shut down already; otherwise the connectors stop here, while their endpoints'
  // last calls can still land, but the layers above this one are gone and hear nothing.
  m_bDestroying = true;
  // The settler stops before the connectors do: its events end in notifyServicesOfUserStatus,
  // which is pure in this class and has no implementation left once the derived part is destroyed.
  m_cSettler.stop();
  shutdown();
}

void CSessionMgr::init(const LUM_CUid &localUid) {
  m_cLocalUid = localUid;
  m_cSettler.setLocalUid(localUid);
  // After a shutdown there is no table; the stored UID then reaches the next one through
  // activateNetworking.
  if (m_pConnectionTableMgr != nullptr)
    m_pConnectionTableMgr->setLocalUid(localUid);
}

int CSessionMgr::activateNetworking() {
  // The table goes with a shutdown; networking may be started again afterwards.
  if (m_pConnectionTableMgr == nullptr) {
    m_pConnectionTableMgr = CConnectionTableMgr::getInstance();
    m_pConnectionTableMgr->setLocalUid(m_cLocalUid);
    setConnectionTable(m_pConnectionTableMgr);
    m_cSettler.setTable(m_pConnectionTableMgr);
  }
  return nia_CConnectorMgr::init(kConnectorKindTcpip, this);
}

int CSessionMgr::shutdown() {
  // Connectors stop first because onDisconnect still asks the table about endpoints that end
  // meanwhile. Their result is what the caller gets. A second call finds no table and skips the
  // rest.
  int result = nia_CConnectorMgr::shutdown();
  if (m_pConnectionTableMgr != nullptr) {
    // The base and the settler let go of the table before it is destroyed, so neither is left with
    // a dangling pointer.
    setConnectionTable(nullptr);
    m_cSettler.setTable(nullptr);
    CConnectionTableMgr::destroyInstance(m_pConnectionTableMgr);
    m_pConnectionTableMgr = nullptr;
  }
  return result;
}

void CSessionMgr::onImHere(const LUM_CUid &, nia_CUCA **addresses) {
  // The address text is built just for the trace, so that work is skipped when nobody traces. A
  // missing first address leaves the text empty.
  if (VREN_CReporter::tracing(NIA_TRACE_INFO)) {
    LUM_CString target;
    if (addresses != nullptr && addresses[0] != nullptr)
      addresses[0]->getAddressString(target, false);
    kReport.info(NIA_TRACE_INFO, _T("onImHere"),
                 LUM_CString(_T("VREN: received 'I am here', connecting to peer ")) + target);
  }
  nia_connect(addresses);
}

// The message works as a stack: the receiver pops from the end, so fields are pushed here in the
// reverse of the order in which versionUIDMsgHandler reads them. A new field for a later version
// belongs at the very start, where older readers never get to it.
void CSessionMgr::buildSessionMessage(LUM_CMessage &message, bool &ok) {
  ok = true;
  const nia_CContext &context = *getTransportContext();
  message.pushByte(ipsecCapable());
  if (context.isSecurityInstalled() && context.getSSLProvider() != nullptr) {
    NEB_CBuffer certificate;
    if (context.getSSLProvider()->getHandshakeCertificate(certificate) != 0) {
      // The message is half built at this point; the caller must not send it.
      ok = false;
      return;
    }
    message.push(certificate.getData(), certificate.getLength());
    // The length follows the bytes so that the receiver pops it first and knows how much to take.
    message.pushULong(certificate.getLength());
  }
  message.pushByte(m_ucPlatform);
  message.pushByte(static_cast<unsigned char>(ownSecurityLevel()));
  message.pushInt(CONNECTION_TIMEOUT_SECONDS);
  message.pushByte(context.getConnectionTimeouts() ? 1 : 0);
  message.pushByte(PROTOCOL_VERSION);
  message.pushCString(static_cast<const LUM_CString &>(m_cLocalUid));
  message.pushByte(VREN_ERouterDests_SESSION);
}

void CSessionMgr::onConnectEstablished(nia_CEndpoint *endpoint) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("onConnectEstablished"));
  if (m_bDestroying)
    return;
  // The settler learns of the connection before the session message leaves, so it can already
  // count it as one whose session is on its way.
  m_cSettler.onOpened(endpoint);
  LUM_CMessage message;
  bool ok = true;
  buildSessionMessage(message, ok);
  if (!ok) {
    notifyServicesOfError(SSL_FAILED, 0);
    endpoint->close(false);
    kReport.info(NIA_TRACE_INFO, _T("onConnectEstablished"), _T("SSL handshake error, endpoint will be shutdown"));
    return;
  }
  endpoint->sendDataMsg(message);
}

void CSessionMgr::onConnectDenied(nia_CEndpoint *) {
  kReport.info(NIA_TRACE_INFO, _T("onConnectDenied"), _T("not implemented"));
}

void CSessionMgr::onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  if (!m_bDestroying)
    routeReceived(endpoint, message);
}

void CSessionMgr::onSessionMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  versionUIDMsgHandler(endpoint, message);
}

bool CSessionMgr::onServiceMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  // The settler delivers it under the peer's HUID, in the order the peer sent it.
  return m_cSettler.onMessage(endpoint, message);
}

// Returns void so that a check can refuse and leave in one statement; line tells in the trace
// which check it was. The settler is told before the close, so it stops expecting this session.
void CSessionMgr::refuse(nia_CEndpoint *endpoint, int line, const TCHAR *text) {
  kReport.info(NIA_TRACE_INFO, _T("versionUIDMsgHandler"), text, line);
  m_cSettler.onRefused(endpoint);
  endpoint->close(false);
}

void CSessionMgr::versionUIDMsgHandler(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("versionUIDMsgHandler"));
  // A second session message on an established connection would enter the peer twice.
  if (endpoint->getPeerHandle() != LUM_VREN_HUID_NONE || !endpoint->getPeerUidText().isEmpty())
    return refuse(endpoint, __LINE__, _T("unexpected session message, endpoint will be shutdown"));

  LUM_CString uidText;
  LUM_CUid uid;
  if (message.popCString(uidText) != 0 || !LUM_CUid::isValidUid(uidText) || uid.assignFrom(uidText) != 0)
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  // Stored as soon as it parses: from here on the check at the top catches another session
  // message, even if this session never completes.
  endpoint->setPeerUidText(uidText);
  if (uid == m_cLocalUid)
    return refuse(endpoint, __LINE__,
                  _T("connected to self; another host may have the same IP as the local host;")
                  _T("endpoint will be shutdown"));

  unsigned char version = 0;
  if (!popRawByte(message, version))
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  endpoint->setPeerProtocolVersion(version);

  if (m_pConnectionTableMgr == nullptr)
    return refuse(endpoint, __LINE__, _T("networking is shut down, endpoint will be shutdown"));
  // A second connection to a peer goes at once, unless the two were opened both ways at
  // once: such a pair is settled when both sessions are complete.
  if (m_cSettler.isRefused(endpoint, uid))
    return refuse(endpoint, __LINE__, _T("Destroying a connection since I already have a connection to that peer"));

  // Which fields follow depends on the peer's version. Version 2 sends the time-out switch but no
  // seconds, so 10 stays; version 10 sends both, and its seconds replace the 10.
  int timeoutSeconds = kDefaultTimeoutSeconds;
  if (version == 0)
    endpoint->setTimeoutsEnabled(false);
  if (version >= 1) {
    unsigned char timeoutsEnabled = 0;
    if (!popRawByte(message, timeoutsEnabled))
      return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
    if (timeoutsEnabled == 0)
      endpoint->setTimeoutsEnabled(false);
  }
  if (version >= 4) {
    timeoutSeconds = message.popInt();
    // A peer's time-out below one second would spin the endpoint's tick.
    if (message.error() != 0 || timeoutSeconds < 1)
      return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  }
  endpoint->setTimeoutSeconds(timeoutSeconds);

  unsigned char level = 0, platform = 0;
  // Below version 3 neither byte is sent, and both stay 0, meaning no security.
  if (version >= 3 && (!popRawByte(message, level) || !popRawByte(message, platform)))
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  endpoint->setPeerSecurityByte2(platform);
  if (version < 6 && level != 0)
    return refuse(endpoint, __LINE__, _T("Peer has security but peer version too early, endpoint will be shutdown"));
  // From version 7 the level counts as sent. Version 6 tells just whether there is security, so a
  // level of 1 from it becomes 3, while a 1 from version 7 stays 1.
  int peerLevel = version >= 7 ? level : (level != 0 ? 3 : 0);

  if (peerLevel >= 1) {
    unsigned long length = message.popULong();
    if (message.error() != 0)
      return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
    if (length > MAX_CERTIFICATE_LENGTH) {
      kReport.report(_T("versionUIDMsgHandler"), 0, 0, _T("Peer's certificate too large"));
      endpoint->close(false);
      return;
    }
    // Without this check the start computed below would lie before the message's buffer.
    if (length > message.size())
      return refuse(endpoint, __LINE__, _T("Peer's certificate is longer than its message, endpoint will be shutdown"));
    // The certificate is the tail of what remains: with 1200 bytes left and a length of 900 it
    // starts at offset 300, and dropN leaves 300 bytes.
    NEB_CBuffer certificate(message.data() + message.size() - length, static_cast<unsigned int>(length), true);
    message.dropN(static_cast<unsigned int>(length));
    // Without own security the certificate is not kept, but it still had to be dropped to reach
    // the IPsec byte beneath it.
    if (ownSecurityLevel() > LUM_VREN_ESecurityLevel_NONE)
      endpoint->setPeerCertificate(certificate);
  }

  bool ok = true;
  establishSecureConnectionIfNecessary(endpoint, ownSecurityLevel(), peerLevel, ok);
  // The endpoint has already been closed by the call above.
  if (!ok)
    return;
  if (endpoint->isPeerSecure()) {
    // The certificate proved in the SSL handshake must be the one of the UID the peer claims.
    NEB_CCertificateInfo *certificate = endpoint->getPeerCertificate();
    if (certificate == nullptr || certificate->m_iValidationResult != 0 || !(certificate->m_cSubject.m_cUid == uid))
      return refuse(endpoint, __LINE__, _T("Peer's certificate is not for its UID, endpoint will be shutdown"));
  }

  if (version >= 10) {
    unsigned char capable = 0;
    if (!popRawByte(message, capable))
      return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
    endpoint->setPeerIpsecCapable(capable != 0);
  }

  enterPeer(endpoint, uid);
}

void CSessionMgr::enterPeer(nia_CEndpoint *endpoint, const LUM_CUid &uid) {
  // Asks the settler again after the earlier isRefused, since another connection to the peer may
  // have completed during the handshake. On false the settler has already shut this one down, so a
  // trace is all that remains.
  if (!m_cSettler.onSessionComplete(endpoint, uid))
    kReport.info(NIA_TRACE_INFO, _T("versionUIDMsgHandler"),
                 _T("Destroying a connection since I already have a connection to that peer"));
}

void CSessionMgr::onPeerStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) {
  if (!m_bDestroying)
    notifyServicesOfUserStatus(status, huid);
}

void CSessionMgr::onPeerMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool authenticated) {
  if (m_bDestroying)
    return;
  // The services' failure is reported under the router's name and does not end the connection.
  int result = onReceiveMessage(huid, message, authenticated);
  if (result != 0)
    kRouterReport.report(_T("onReceiveEpMsg"), result, result, _T("onReceiveMessage failed"));
}

// Compares the two levels. HIGH on one side and NONE on the other closes the endpoint and clears
// ok; NONE against NONE or a level in between goes on without SSL; two levels other than NONE lead
// to the handshake.
void CSessionMgr::establishSecureConnectionIfNecessary(nia_CEndpoint *endpoint, int ownLevel, int peerLevel,
                                                       bool &ok) {
  ok = true;
  const TCHAR *method = _T("establishSecureConnectionIfNecessary");
  if (ownLevel == LUM_VREN_ESecurityLevel_NONE) {
    if (peerLevel == LUM_VREN_ESecurityLevel_HIGH) {
      kReport.info(NIA_TRACE_INFO, method, _T("Peer has high security, I have no security, endpoint will be shutdown"));
      endpoint->close(false);
      ok = false;
    }
    return;
  }
  if (peerLevel == LUM_VREN_ESecurityLevel_NONE) {
    if (ownLevel == LUM_VREN_ESecurityLevel_HIGH) {
      kReport.info(NIA_TRACE_INFO, method, _T("Peer has no security, I have high security, endpoint will be shutdown"));
      endpoint->close(false);
      ok = false;
      return;
    }
    // A plain connection while this device has security: the peer proved nothing, so it is
    // not counted as authenticated.
    endpoint->setPeerAuthenticated(false);
    return;
  }
  // versionUIDMsgHandler reads this flag afterwards to decide whether the certificate must match
  // the UID.
  endpoint->setPeerSecure(true);
  bool providerFailure = false;
  endpoint->doSSLHandshake(ok, providerFailure);
  if (ok)
    return;
  // Services hear of a failure in the provider itself; a handshake that fails otherwise is just
  // traced.
  if (providerFailure)
    notifyServicesOfError(SSL_FAILED, 0);
  endpoint->close(false);
  kReport.info(NIA_TRACE_INFO, method, _T("SSL handshake error, endpoint will be shutdown"));
}

void CSessionMgr::onDisconnect(nia_CEndpoint *endpoint) {
  // The table's note is taken back here, and it tells the settler whether another connection may
  // take over for the peer. Without a table the end counts as not on purpose.
  bool onPurpose = m_pConnectionTableMgr != nullptr && m_pConnectionTableMgr->forgetClosedOnPurpose(endpoint);
  kReport.info(NIA_TRACE_INFO, _T("onDisconnect"), _T("VREN: in onDisconnect(), about to remove endpoint"));
  m_cSettler.onEnded(endpoint, onPurpose);
  kReport.info(NIA_TRACE_INFO, _T("onDisconnect"), _T("VREN: completed onDisconnect()"));
}

void CSessionMgr::onError(nia_CEndpoint *, int errorCode, int secondValue) {
  if (!m_bDestroying)
    notifyServicesOfError(errorCode, secondValue);
}
