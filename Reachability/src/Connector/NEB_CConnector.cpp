/*
 * Runs a sender from start to stop. The caller's thread opens and closes the gate, while each due
 * time slice on the probe thread makes a socket if one is needed, connects it for the kinds that
 * ask for that, and sends one numbered packet. The socket flags carry the progress between slices,
 * so a failed step is tried again at the next due time.
 */
#include "NEB_CConnector.h"

#include <cstring>

#include "NEB_CProbeSocket.h"
#include "win32_error.h"

NEB_CConnector::NEB_CConnector(int kind, NEB_IProbeReporter *reporter, const LUM_CString &address, int port,
                               const LUM_CString &payload, int periodMs, int ttl, bool needsConnect, bool setsTtl)
    : m_bSending(false), m_socket(NEB_CProbeSocket::kNone), m_pReporter(reporter), m_address(address), m_port(port),
      m_sequence(0), m_payload(payload), m_due(periodMs), m_bConnected(false),
      m_bNeedsConnect(needsConnect), m_bSetsTtl(setsTtl), m_kind(kind), m_ttl(ttl), m_bNeedsSocket(true), m_bStop(false) {}

NEB_CConnector::~NEB_CConnector() {
  shutdown();
  NEB_CProbeSocket::close(m_socket);
}

int NEB_CConnector::StartSending() {
  if (m_bSending)
    return 602;
  // Asked before the sending flag is set, so a refused start changes nothing but the status text.
  if (const TCHAR *why = refusal()) {
    m_statusText = why;
    return 601;
  }
  m_bSending = true;
  resume();
  return 0;
}

int NEB_CConnector::StopSending() {
  if (!m_bSending) {
    m_statusText = _T("Not currently sending");
    return 603;
  }
  // The flag falls before the wake, so that a connect broken off by it finds stopping() true and
  // reports no failure; only after the pause may this thread touch the socket.
  m_bSending = false;
  wake();
  pause();
  // The thread waits at the gate now: the socket is no longer in use.
  clearWake();
  dropSocket();
  return 0;
}

LUM_CString NEB_CConnector::getStatusText() {
  LUM_CString text = m_statusText;
  m_statusText.clear();
  return text;
}

void NEB_CConnector::beginShutdown() {
  m_bStop = true;
  askThreadToEnd();
}

// Derived destructors call this while their overrides and members still exist, since the thread
// may be using them until it ends.
void NEB_CConnector::shutdown() {
  m_bStop = true;
  endThread(!m_bSending);
}

void NEB_CConnector::onProbeEnded() { NEB_CProbeSocket::close(m_socket); }

// A kind that passes setsTtl or needsConnect as true must override the matching method, or that
// step fails every time.
int NEB_CConnector::setTtl(int, int) { return -1; }

int NEB_CConnector::connect(int, const LUM_CString &, int) { return -1; }

void NEB_CConnector::report(const TCHAR *text, int code) {
  m_pReporter->onProbeError(m_kind, m_port, m_address, static_cast<DWORD>(code), LUM_CString(text) + code);
}

void NEB_CConnector::dropSocket() {
  NEB_CProbeSocket::close(m_socket);
  m_bNeedsSocket = true;
  m_bConnected = false;
}

void NEB_CConnector::makeSocket() {
  int socket = createSocket();
  if (socket < 0) {
    report(_T("createSocket failed "), WSAGetLastError());
    return;
  }
  if (NEB_CProbeSocket::bindAny(socket, 0) != 0) {
    report(_T("bind failed "), WSAGetLastError());
    NEB_CProbeSocket::close(socket);
    return;
  }
  m_socket = socket;
  m_bNeedsSocket = false;
  // A failed time-to-live is only reported: the socket stays and packets still go out on it.
  if (m_bSetsTtl && setTtl(m_socket, m_ttl) == -1)
    report(_T("set ttl failed "), WSAGetLastError());
}

void NEB_CConnector::connectSocket() {
  if (connect(m_socket, m_address, m_port) == 0) {
    m_bConnected = true;
    return;
  }
  int code = WSAGetLastError();
  // A stop that woke the connect is no failure of the peer.
  if (!stopping())
    report(_T("connect failed "), code);
  dropSocket();
}

void NEB_CConnector::sendPacket() {
  LUM_CString text = LUM_CString(_T("Marvane Diagnostic|")) + m_sequence + _T("|") + m_payload;
  LUM_CCharBuffer<char> bytes = text.mb_str();
  const char *data = bytes;
  int length = static_cast<int>(::strlen(data)) + 1; // the terminating zero goes with it
  if (send(m_socket, m_address, m_port, data, length) == -1) {
    report(_T("send failed "), WSAGetLastError());
    dropSocket();
    return;
  }
  m_pReporter->onPacketSent(m_kind, m_port, m_address, m_sequence, m_payload);
  // Advances only after a successful send: if packet 5 fails, the next attempt is numbered 5
  // again. A stop does not reset it.
  ++m_sequence;
}

void NEB_CConnector::onProbeTimeSlice() {
  if (m_bStop || !m_due.wait(m_bSending, wakeEvent()))
    return;
  if (m_bNeedsSocket)
    makeSocket();
  if (!m_bNeedsSocket && m_bNeedsConnect && !m_bConnected)
    connectSocket();
  // Both steps report their own failures, so the slice just ends here.
  if (m_bNeedsSocket || (m_bNeedsConnect && !m_bConnected))
    return;
  sendPacket();
}
