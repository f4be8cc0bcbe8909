/*
 * Holds the part of a peer connection that does not depend on how bytes are moved: starting flags
 * taken from the context, the count of threads still sending, and the peer's certificate record.
 * Senders pair addSender with releaseSender, and waitForSenders blocks until the count is back to
 * zero.
 */
#include "nia_CEndpoint.h"

#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/portable/nia_CEndpoint"), _T("nia_CEndpoint"));
} // namespace

// Members are initialised in the order of their declaration. m_pContext must stay declared after
// the members that read context, because the move leaves the parameter null.
nia_CEndpoint::nia_CEndpoint(nia_ContextRef context)
    : m_iPeerSecurityByte2(0), m_pConnectionListener(nullptr), m_bConnectionListenerSet(false),
      m_bTimeoutsEnabled(context->getConnectionTimeouts()), m_uPeerHandle(LUM_VREN_HUID_NONE), m_bPeerSecure(false),
      m_bEndpointLogging(context->isEndpointLoggingEnabled()), m_bInitiatingSide(false), m_iTimeoutSeconds(10),
      m_bPeerAuthenticated(context->getSecurityLevel() == LUM_VREN_ESecurityLevel_NONE), m_iPeerProtocolVersion(0),
      m_iConnectState(nia_EConnectState_NEW), m_bPeerIpsecCapable(false),
      m_pContext(std::move(context)), m_iSenders(0) {}

// The derived part is already gone here, so a derived class whose senders use its members has to
// wait in its own destructor.
nia_CEndpoint::~nia_CEndpoint() { waitForSenders(); }

void nia_CEndpoint::addSender() {
  std::lock_guard<std::mutex> guard(m_cSendersLock);
  ++m_iSenders;
}

void nia_CEndpoint::releaseSender() {
  std::lock_guard<std::mutex> guard(m_cSendersLock);
  // Notifying under the lock keeps a waiting destructor from going on, and destroying the
  // condition variable, before this call is done with it.
  if (--m_iSenders == 0)
    m_cSendersDone.notify_all();
}

// Bounded: a sender's write gives up after the socket's send time-out.
void nia_CEndpoint::waitForSenders() {
  std::unique_lock<std::mutex> lock(m_cSendersLock);
  m_cSendersDone.wait(lock, [&] { return m_iSenders == 0; });
}

namespace {
// One flag per thread, not per endpoint: it applies to whatever the thread sends next, until the
// thread sets it again.
thread_local bool t_bMoreFollows = false;
} // namespace

void nia_CEndpoint::setMoreFollows(bool more) { t_bMoreFollows = more; }

bool nia_CEndpoint::getMoreFollows() { return t_bMoreFollows; }

int nia_CEndpoint::setTimeoutSeconds(int seconds) {
  m_iTimeoutSeconds = seconds;
  return seconds;
}

void nia_CEndpoint::setConnectState(int state) { m_iConnectState = state; }

void nia_CEndpoint::setConnectionListener(nia_IConnectionListener *listener) {
  m_pConnectionListener = listener;
  m_bConnectionListenerSet = true;
}

void nia_CEndpoint::setPeerCertificate(const NEB_CBuffer &certificate) {
  // The record is replaced before the checks, so after the early return getPeerCertificate gives
  // an empty record, not null. Pointers obtained from it earlier are no longer valid.
  m_pPeerCertificate = std::make_unique<NEB_CCertificateInfo>();
  NEB_SEC_CSSLProvider *provider = m_pContext->getSSLProvider();
  if (m_pContext->getSecurityLevel() <= LUM_VREN_ESecurityLevel_NONE || provider == nullptr) {
    kReport.report(_T("setPeerCertificate"), 0, 0,
                   _T("assertion failed: LUM_VREN_CVREN::getInstance()->getSecurityLevel() > ")
                   _T("LUM_VREN_ESecurityLevel_NONE"));
    return;
  }
  provider->getCertificateInfo(certificate, *m_pPeerCertificate);
  // The SSL session is configured from the record; keep the bytes the peer sent.
  if (m_pPeerCertificate->m_cData.getLength() == 0)
    m_pPeerCertificate->m_cData = certificate;
}
