#include "CSessionMgr.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "CConnectionTableMgr.h"
#include "LUM_CSystem.h"
#include "LUM_VREN_CVREN.h"
#include "nia_CEndpoint.h"
#include "nia_Report.h"

// The one network connector; it installs itself as the TCP/IP kind.
nia_CConnector *VREN_createTcpipConnector();

namespace {
const TCHAR kFile[] = _T("VREN/src/sessionMgr/portable/CSessionMgr");
const TCHAR kClass[] = _T("CSessionMgr");
const int kConnectorKindTcpip = 2;
const int kDefaultTimeoutSeconds = 10;
// How long a message on a held-back connection waits for the pair to settle.
const auto kHeldBackWait = std::chrono::seconds(3);

LUM_VREN_CVREN *runningMiddleware() { return LUM_VREN_CVREN::m_pcInstance; }

int ownSecurityLevel() {
  LUM_VREN_CVREN *vren = runningMiddleware();
  return vren != nullptr ? vren->getSecurityLevel() : LUM_VREN_ESecurityLevel_NONE;
}

void info(int line, const TCHAR *method, const LUM_CString &text) {
  niaTrace(NIA_TRACE_INFO, LUM_ETraceDirection_INFO, kFile, line, kClass, method, text);
}

unsigned char ipsecCapable() {
#ifdef MARVANE_HANDHELD
  return 0;
#else
  return (LUM_CSystem::isWin2K() || (LUM_CSystem::isWinXP() && !LUM_CSystem::isWinXPHome())) ? 1 : 0;
#endif
}

// Bare bytes carry no tag, so an empty message must not be read as a zero.
LUM_CUid uidOfHandle(CConnectionTableMgr *table, LUM_VREN_HUid huid) {
  LUM_CUid uid;
  table->getUID(huid, uid);
  return uid;
}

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
      m_ucPlatform(2)
#else
      m_ucPlatform(1)
#endif
{
  setConnectionTable(m_pConnectionTableMgr);
  nia_CConnectorMgr::setTcpipConnectorFactory(&VREN_createTcpipConnector);
}

CSessionMgr::~CSessionMgr() {
  // Normally shut down already; otherwise the connectors stop here, while their endpoints'
  // last calls can still land, but the layers above this one are gone and hear nothing.
  m_bDestroying = true;
  shutdown();
}

void CSessionMgr::init(const LUM_CUid &localUid) {
  m_cLocalUid = localUid;
  if (m_pConnectionTableMgr != nullptr)
    m_pConnectionTableMgr->setLocalUid(localUid);
}

int CSessionMgr::activateNetworking() {
  // The table goes with a shutdown; networking may be started again afterwards.
  if (m_pConnectionTableMgr == nullptr) {
    m_pConnectionTableMgr = CConnectionTableMgr::getInstance();
    m_pConnectionTableMgr->setLocalUid(m_cLocalUid);
    setConnectionTable(m_pConnectionTableMgr);
  }
  return nia_CConnectorMgr::init(kConnectorKindTcpip, this);
}

int CSessionMgr::shutdown() {
  int result = nia_CConnectorMgr::shutdown();
  if (m_pConnectionTableMgr != nullptr) {
    setConnectionTable(nullptr);
    CConnectionTableMgr::destroyInstance(m_pConnectionTableMgr);
    m_pConnectionTableMgr = nullptr;
  }
  return result;
}

void CSessionMgr::onImHere(const LUM_CUid &, nia_CUCA **addresses) {
  LUM_CString target;
  if (addresses != nullptr && addresses[0] != nullptr)
    addresses[0]->getAddressString(target, false);
  info(__LINE__, _T("onImHere"), LUM_CString(_T("VREN: received 'I am here', connecting to peer ")) + target);
  nia_connect(addresses);
}

void CSessionMgr::buildSessionMessage(LUM_CMessage &message, bool &ok) {
  ok = true;
  LUM_VREN_CVREN *vren = runningMiddleware();
  message.pushByte(ipsecCapable());
  if (vren != nullptr && vren->isSecurityInstalled() && vren->getSSLProvider() != nullptr) {
    NEB_CBuffer certificate;
    if (vren->getSSLProvider()->getHandshakeCertificate(certificate) != 0) {
      ok = false;
      return;
    }
    message.push(certificate.getData(), certificate.getLength());
    message.pushULong(certificate.getLength());
  }
  message.pushByte(m_ucPlatform);
  message.pushByte(static_cast<unsigned char>(ownSecurityLevel()));
  message.pushInt(CONNECTION_TIMEOUT_SECONDS);
  message.pushByte(vren != nullptr && vren->getConnectionTimeouts() ? 1 : 0);
  message.pushByte(PROTOCOL_VERSION);
  message.pushCString(static_cast<const LUM_CString &>(m_cLocalUid));
  message.pushByte(VREN_ERouterDests_SESSION);
}

void CSessionMgr::onConnectEstablished(nia_CEndpoint *endpoint) {
  niaOperationTrace trace(NIA_TRACE_OPERATIONS, kFile, kClass, _T("onConnectEstablished"), __LINE__);
  if (m_bDestroying)
    return;
  {
    std::lock_guard<std::mutex> parking(m_cParkLock);
    m_cLive.push_back(endpoint);
  }
  LUM_CMessage message;
  bool ok = true;
  buildSessionMessage(message, ok);
  if (!ok) {
    notifyServicesOfError(SSL_FAILED, 0);
    endpoint->close(false);
    info(__LINE__, _T("onConnectEstablished"), _T("SSL handshake error, endpoint will be shutdown"));
    return;
  }
  endpoint->sendDataMsg(message);
}

void CSessionMgr::onConnectDenied(nia_CEndpoint *) {
  info(__LINE__, _T("onConnectDenied"), _T("not implemented"));
}

void CSessionMgr::onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  if (m_bDestroying)
    return;
  unsigned char destination = 0;
  if (!popRawByte(message, destination)) {
    niaReport(kFile, __LINE__, _T("CRouter"), _T("onReceiveEpMsg"), 100, 100,
              _T("failed to pop first byte off of incoming msg"));
    return;
  }
  if (destination == VREN_ERouterDests_SESSION) {
    versionUIDMsgHandler(endpoint, message);
    return;
  }
  if (destination != VREN_ERouterDests_SERVICE) {
    info(__LINE__, _T("onReceiveEpMsg"), _T("unexpected router destination"));
    return;
  }
  niaTrace(NIA_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kFile, __LINE__, _T("CRouter"), _T("onReceiveEpMsg"),
           _T("got VREN_ERouterDests_SERVICE"));
  LUM_VREN_HUid huid = endpoint->getPeerHandle();
  if (huid == LUM_VREN_HUID_NONE)
    huid = handleOfParked(endpoint);
  if (huid == LUM_VREN_HUID_NONE) {
    info(__LINE__, _T("onReceiveEpMsg"), _T("HUID not found for endpoint"));
    return;
  }
  int result = onReceiveMessage(huid, message, endpoint->isPeerAuthenticated());
  if (result != 0)
    niaReport(kFile, __LINE__, _T("CRouter"), _T("onReceiveEpMsg"), result, result, _T("onReceiveMessage failed"));
}

void CSessionMgr::refuse(nia_CEndpoint *endpoint, int line, const TCHAR *text) {
  info(line, _T("versionUIDMsgHandler"), text);
  endpoint->close(false);
}

void CSessionMgr::versionUIDMsgHandler(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  niaOperationTrace trace(NIA_TRACE_OPERATIONS, kFile, kClass, _T("versionUIDMsgHandler"), __LINE__);
  // A second session message on an established connection would enter the peer twice.
  if (endpoint->getPeerHandle() != LUM_VREN_HUID_NONE || !endpoint->getPeerUidText().isEmpty())
    return refuse(endpoint, __LINE__, _T("unexpected session message, endpoint will be shutdown"));

  LUM_CString uidText;
  LUM_CUid uid;
  if (message.popCString(uidText) != 0 || !LUM_CUid::isValidUid(uidText) || uid.assignFrom(uidText) != 0)
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  endpoint->setPeerUidText(uidText);
  if (uid == m_cLocalUid)
    return refuse(endpoint, __LINE__,
                  _T("connected to self; another host may have the same IP as the local host;")
                  _T("endpoint will be shutdown"));

  unsigned char version = 0;
  if (!popRawByte(message, version))
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  endpoint->setPeerProtocolVersion(version);

  nia_CEndpoint *existing = nullptr;
  if (m_pConnectionTableMgr == nullptr)
    return refuse(endpoint, __LINE__, _T("networking is shut down, endpoint will be shutdown"));
  // A connection this side opened that would not win against the one in the table is of no
  // use; one the peer opened is settled when its session is complete (enterPeer).
  if (m_pConnectionTableMgr->getEndpoint(uid, existing) == 0 && endpoint->isInitiatingSide() &&
      !isPreferred(endpoint, uid))
    return refuse(endpoint, __LINE__, _T("Destroying a connection since I already have a connection to that peer"));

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
  if (version >= 3 && (!popRawByte(message, level) || !popRawByte(message, platform)))
    return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
  endpoint->setPeerSecurityByte2(platform);
  if (version < 6 && level != 0)
    return refuse(endpoint, __LINE__, _T("Peer has security but peer version too early, endpoint will be shutdown"));
  int peerLevel = version >= 7 ? level : (level != 0 ? 3 : 0);

  if (peerLevel >= 1) {
    unsigned long length = message.popULong();
    if (message.error() != 0)
      return refuse(endpoint, __LINE__, _T("malformed session message, endpoint will be shutdown"));
    if (length > MAX_CERTIFICATE_LENGTH) {
      niaReport(kFile, __LINE__, kClass, _T("versionUIDMsgHandler"), 0, 0, _T("Peer's certificate too large"));
      endpoint->close(false);
      return;
    }
    if (length > message.size())
      return refuse(endpoint, __LINE__, _T("Peer's certificate is longer than its message, endpoint will be shutdown"));
    NEB_CBuffer certificate(message.data() + message.size() - length, static_cast<unsigned int>(length), true);
    message.dropN(static_cast<unsigned int>(length));
    if (ownSecurityLevel() > LUM_VREN_ESecurityLevel_NONE)
      endpoint->setPeerCertificate(certificate);
  }

  bool ok = true;
  establishSecureConnectionIfNecessary(endpoint, ownSecurityLevel(), peerLevel, ok);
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

  enterPeer(endpoint, uid, uidText);
}

bool CSessionMgr::isPreferred(nia_CEndpoint *endpoint, const LUM_CUid &peerUid) const {
  // Text forms are fixed-width lower-case hexadecimal, so they order like the numbers.
  int order = static_cast<const LUM_CString &>(m_cLocalUid).strcmp(static_cast<const LUM_CString &>(peerUid));
  return endpoint->isInitiatingSide() ? order < 0 : order > 0;
}

void CSessionMgr::enterPeer(nia_CEndpoint *endpoint, const LUM_CUid &uid, const LUM_CString &uidText) {
  std::vector<nia_CEndpoint *> closing;
  bool arrived = false;
  {
    std::lock_guard<std::mutex> parking(m_cParkLock);
    m_pConnectionTableMgr->lock();
    nia_CEndpoint *existing = nullptr;
    nia_CEndpoint *losing = nullptr;
    if (m_pConnectionTableMgr->getEndpoint(uid, existing) != 0) {
      bool awaited = std::any_of(m_cTakeovers.begin(), m_cTakeovers.end(),
                                 [&](const TTakeover &takeover) { return takeover.m_pEndpoint == endpoint; });
      if (!awaited && !isPreferred(endpoint, uid) && isWinnerPending(endpoint)) {
        // Both devices opened a connection at once and this one loses: the services hear
        // of the peer only with the winning one, so nothing they send goes over this one.
        endpoint->setConnectState(nia_EConnectState_CONNECTED);
        m_cHeldBack.push_back(TParked{endpoint, uid});
      } else {
        arrived = m_pConnectionTableMgr->addEndPoint(endpoint, uid) == 0;
        if (!arrived)
          closing.push_back(endpoint);
        else
          settleHeldBack(uid, closing);
        // Taking over from a connection to the same peer that ended meanwhile: the services
        // never heard it go, so they hear nothing now.
        if (arrived && forgetTakeover(endpoint) != LUM_VREN_HUID_NONE) {
          arrived = false;
          endpoint->setConnectState(nia_EConnectState_CONNECTED);
        }
      }
    } else if (isPreferred(endpoint, uid) && !isPreferred(existing, uid)) {
      // Both devices opened a connection at once. Both keep the one that the device with
      // the smaller UID opened, under the same HUID and without telling the services.
      m_pConnectionTableMgr->removeEndPoint(existing);
      m_pConnectionTableMgr->addEndPoint(endpoint, uid);
      park(existing, uid, losing);
      settleHeldBack(uid, closing);
    } else {
      park(endpoint, uid, losing);
    }
    if (losing != nullptr)
      closing.push_back(losing);
    m_pConnectionTableMgr->unlock();
  }
  for (nia_CEndpoint *loser : closing) {
    info(__LINE__, _T("versionUIDMsgHandler"),
         _T("Destroying a connection since I already have a connection to that peer"));
    loser->closeAfterSending();
  }
  if (!arrived || m_bDestroying)
    return;
  endpoint->setConnectState(nia_EConnectState_CONNECTED);
  LUM_VREN_HUid huid = endpoint->getPeerHandle();
  info(__LINE__, _T("versionUIDMsgHandler"),
       LUM_CString(_T("VREN: user arrived, HUID=")) + huid + _T(", UID=") + uidText + _T(", notifying services"));
  notifyServicesOfUserStatus(LUM_VREN_EUserStatus_ARRIVED, huid);
}

bool CSessionMgr::isWinnerPending(nia_CEndpoint *endpoint) const {
  for (nia_CEndpoint *other : m_cLive) {
    if (other == endpoint || other->getPeerHandle() != LUM_VREN_HUID_NONE ||
        other->isInitiatingSide() == endpoint->isInitiatingSide() ||
        !(other->getPeerConnectAddress() == endpoint->getPeerConnectAddress()))
      continue;
    // One whose session already named another device, or that lost itself, is no rival.
    if (!other->getPeerUidText().isEmpty() && other->getPeerUidText().stricmp(endpoint->getPeerUidText()) != 0)
      continue;
    if (!isWaiting(other))
      return true;
  }
  return false;
}

LUM_VREN_HUid CSessionMgr::handleOfParked(nia_CEndpoint *endpoint) {
  // The peer may have entered a connection this side holds back: what it sent waits on this
  // connection's own thread until the pair is settled here.
  auto deadline = std::chrono::steady_clock::now() + kHeldBackWait;
  for (;;) {
    {
      std::lock_guard<std::mutex> parking(m_cParkLock);
      bool held = std::any_of(m_cHeldBack.begin(), m_cHeldBack.end(),
                              [&](const TParked &parked) { return parked.m_pEndpoint == endpoint; });
      if (!held)
        break;
    }
    if (m_bDestroying || std::chrono::steady_clock::now() >= deadline)
      return LUM_VREN_HUID_NONE;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard<std::mutex> parking(m_cParkLock);
  if (endpoint->getPeerHandle() != LUM_VREN_HUID_NONE)
    return endpoint->getPeerHandle();
  if (m_pConnectionTableMgr == nullptr)
    return LUM_VREN_HUID_NONE;
  for (const std::vector<TParked> *waiting : {&m_cParked, &m_cLeaving}) {
    for (const TParked &parked : *waiting) {
      if (parked.m_pEndpoint != endpoint)
        continue;
      nia_CEndpoint *entered = nullptr;
      if (m_pConnectionTableMgr->getEndpoint(parked.m_cUid, entered) != 0)
        return LUM_VREN_HUID_NONE;
      return entered->getPeerHandle();
    }
  }
  return LUM_VREN_HUID_NONE;
}

bool CSessionMgr::isWaiting(nia_CEndpoint *endpoint) const {
  // A losing connection on its way out counts too: it must never take over.
  for (const std::vector<TParked> *waiting : {&m_cParked, &m_cHeldBack, &m_cLeaving})
    for (const TParked &parked : *waiting)
      if (parked.m_pEndpoint == endpoint)
        return true;
  return false;
}

void CSessionMgr::settleHeldBack(const LUM_CUid &uid, std::vector<nia_CEndpoint *> &closing) {
  for (size_t i = 0; i < m_cHeldBack.size();) {
    if (!(m_cHeldBack[i].m_cUid == uid)) {
      ++i;
      continue;
    }
    nia_CEndpoint *held = m_cHeldBack[i].m_pEndpoint;
    m_cHeldBack.erase(m_cHeldBack.begin() + static_cast<long>(i));
    nia_CEndpoint *losing = nullptr;
    park(held, uid, losing);
    if (losing != nullptr)
      closing.push_back(losing);
  }
}

nia_CEndpoint *CSessionMgr::enterHeldBack(nia_CEndpoint *ended) {
  for (size_t i = 0; i < m_cHeldBack.size(); ++i) {
    nia_CEndpoint *held = m_cHeldBack[i].m_pEndpoint;
    if (held->isInitiatingSide() == ended->isInitiatingSide() ||
        !(held->getPeerConnectAddress() == ended->getPeerConnectAddress()))
      continue;
    if (!ended->getPeerUidText().isEmpty() && ended->getPeerUidText().stricmp(held->getPeerUidText()) != 0)
      continue;
    LUM_CUid uid = m_cHeldBack[i].m_cUid;
    m_cHeldBack.erase(m_cHeldBack.begin() + static_cast<long>(i));
    if (m_pConnectionTableMgr->addEndPoint(held, uid) != 0) {
      m_cParked.push_back(TParked{held, uid});
      return nullptr;
    }
    return held;
  }
  return nullptr;
}

LUM_VREN_HUid CSessionMgr::forgetTakeover(nia_CEndpoint *endpoint) {
  for (size_t i = 0; i < m_cTakeovers.size(); ++i) {
    if (m_cTakeovers[i].m_pEndpoint != endpoint)
      continue;
    LUM_VREN_HUid huid = m_cTakeovers[i].m_uHUid;
    m_cTakeovers.erase(m_cTakeovers.begin() + static_cast<long>(i));
    return huid;
  }
  return LUM_VREN_HUID_NONE;
}

void CSessionMgr::park(nia_CEndpoint *endpoint, const LUM_CUid &uid, nia_CEndpoint *&closing) {
  // The side that opened a losing connection closes it; the other side keeps it until then,
  // so that the peer never sees a connection it entered vanish before it has switched over.
  endpoint->setConnectState(nia_EConnectState_CONNECTED);
  if (endpoint->isInitiatingSide()) {
    closing = endpoint;
    m_cLeaving.push_back(TParked{endpoint, uid});
    return;
  }
  // What the services send next goes over the winning connection: a frame kept here for
  // it would otherwise wait for good.
  endpoint->flushKept();
  m_cParked.push_back(TParked{endpoint, uid});
}

void CSessionMgr::establishSecureConnectionIfNecessary(nia_CEndpoint *endpoint, int ownLevel, int peerLevel,
                                                       bool &ok) {
  ok = true;
  const TCHAR *method = _T("establishSecureConnectionIfNecessary");
  if (ownLevel == LUM_VREN_ESecurityLevel_NONE) {
    if (peerLevel == LUM_VREN_ESecurityLevel_HIGH) {
      info(__LINE__, method, _T("Peer has high security, I have no security, endpoint will be shutdown"));
      endpoint->close(false);
      ok = false;
    }
    return;
  }
  if (peerLevel == LUM_VREN_ESecurityLevel_NONE) {
    if (ownLevel == LUM_VREN_ESecurityLevel_HIGH) {
      info(__LINE__, method, _T("Peer has no security, I have high security, endpoint will be shutdown"));
      endpoint->close(false);
      ok = false;
      return;
    }
    // A plain connection while this device has security: the peer proved nothing, so it is
    // not counted as authenticated.
    endpoint->setPeerAuthenticated(false);
    return;
  }
  endpoint->setPeerSecure(true);
  bool providerFailure = false;
  endpoint->doSSLHandshake(ok, providerFailure);
  if (ok)
    return;
  if (providerFailure)
    notifyServicesOfError(SSL_FAILED, 0);
  endpoint->close(false);
  info(__LINE__, method, _T("SSL handshake error, endpoint will be shutdown"));
}

void CSessionMgr::onDisconnect(nia_CEndpoint *endpoint) {
  LUM_VREN_HUid huid = endpoint->getPeerHandle();
  bool gone = false;
  nia_CEndpoint *promoted = nullptr;
  std::vector<nia_CEndpoint *> closing;
  {
    std::lock_guard<std::mutex> parking(m_cParkLock);
    m_cLive.erase(std::remove(m_cLive.begin(), m_cLive.end(), endpoint), m_cLive.end());
    bool onPurpose = m_pConnectionTableMgr != nullptr && m_pConnectionTableMgr->forgetClosedOnPurpose(endpoint);
    LUM_VREN_HUid awaited = forgetTakeover(endpoint);
    if (awaited != LUM_VREN_HUID_NONE) {
      // The connection that was to take over failed: now the peer is gone.
      huid = awaited;
      gone = true;
    }
    for (std::vector<TParked> *waiting : {&m_cParked, &m_cHeldBack, &m_cLeaving}) {
      for (size_t i = 0; i < waiting->size(); ++i) {
        if ((*waiting)[i].m_pEndpoint == endpoint) {
          waiting->erase(waiting->begin() + static_cast<long>(i));
          return;
        }
      }
    }
    if (m_pConnectionTableMgr == nullptr)
      return;
    m_pConnectionTableMgr->lock();
    bool entered = m_pConnectionTableMgr->isEndpointKnown(endpoint) && huid != LUM_VREN_HUID_NONE;
    if (!entered && endpoint->getPeerHandle() == LUM_VREN_HUID_NONE) {
      // The winning connection ended before its session was complete: the one held back
      // is the peer's connection now.
      promoted = enterHeldBack(endpoint);
      if (promoted != nullptr && gone) {
        // It takes over from an entered one that ended before: no word to the services.
        promoted->setConnectState(nia_EConnectState_CONNECTED);
        promoted = nullptr;
        gone = false;
      }
    }
    gone = gone || entered;
    if (entered && onPurpose) {
      // This device ended the peer's connection: that holds, so no waiting one takes over.
      LUM_CUid uid = uidOfHandle(m_pConnectionTableMgr, huid);
      for (std::vector<TParked> *waiting : {&m_cParked, &m_cHeldBack, &m_cLeaving}) {
        for (size_t i = 0; i < waiting->size();) {
          if (!((*waiting)[i].m_cUid == uid)) {
            ++i;
            continue;
          }
          closing.push_back((*waiting)[i].m_pEndpoint);
          waiting->erase(waiting->begin() + static_cast<long>(i));
        }
      }
    }
    if (entered && !onPurpose) {
      // A second connection to the same peer that waited takes over without a word.
      for (std::vector<TParked> *waitingList : {&m_cParked, &m_cHeldBack}) {
        for (size_t i = 0; i < waitingList->size() && gone; ++i) {
          nia_CEndpoint *waiting = (*waitingList)[i].m_pEndpoint;
          if (!((*waitingList)[i].m_cUid == uidOfHandle(m_pConnectionTableMgr, huid)))
            continue;
          waitingList->erase(waitingList->begin() + static_cast<long>(i));
          m_pConnectionTableMgr->removeEndPoint(endpoint);
          m_pConnectionTableMgr->addEndPoint(waiting, uidOfHandle(m_pConnectionTableMgr, huid));
          gone = false;
        }
      }
    }
    if (entered && gone && !onPurpose) {
      // The peer may have ended this connection because it keeps another one to this device
      // whose session is still on its way here: that one takes over when it arrives.
      for (nia_CEndpoint *other : m_cLive) {
        if (other->getPeerHandle() != LUM_VREN_HUID_NONE || isWaiting(other) ||
            !(other->getPeerConnectAddress() == endpoint->getPeerConnectAddress()))
          continue;
        m_cTakeovers.push_back(TTakeover{other, huid});
        m_pConnectionTableMgr->removeEndPoint(endpoint);
        gone = false;
        break;
      }
    }
    m_pConnectionTableMgr->unlock();
  }
  for (nia_CEndpoint *waiting : closing)
    waiting->close(false);
  if (promoted != nullptr && !m_bDestroying) {
    LUM_VREN_HUid arrivedHuid = promoted->getPeerHandle();
    info(__LINE__, _T("onDisconnect"),
         LUM_CString(_T("VREN: user arrived, HUID=")) + arrivedHuid + _T(", UID=") + promoted->getPeerUidText() +
             _T(", notifying services"));
    notifyServicesOfUserStatus(LUM_VREN_EUserStatus_ARRIVED, arrivedHuid);
  }
  if (gone && !m_bDestroying) {
    info(__LINE__, _T("onDisconnect"), _T("VREN: notifying services user gone"));
    notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, huid);
  }
  info(__LINE__, _T("onDisconnect"), _T("VREN: in onDisconnect(), about to remove endpoint"));
  if (m_pConnectionTableMgr != nullptr)
    m_pConnectionTableMgr->removeEndPoint(endpoint);
  info(__LINE__, _T("onDisconnect"), _T("VREN: completed onDisconnect()"));
}

void CSessionMgr::onError(nia_CEndpoint *, int errorCode, int secondValue) {
  if (!m_bDestroying)
    notifyServicesOfError(errorCode, secondValue);
}
