/*
 * Carries framed messages to and from one peer over a TCP socket. A frame is a fixed prefix, a
 * four-byte big-endian payload length and the payload, which starts with the message type.
 * OnReceive() collects header and payload over as many reads as it takes; processMessage() then
 * handles the protocol's own types and passes data to the listener. The dialling side sends a
 * connect request, the accepting side answers it, and each tells its connect handler. Senders
 * share one buffer under m_cSendLock, and during an SSL renegotiation their ordinary frames wait.
 */
#include "CTcpipEndpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <windows.h>

#include "LUM_CApp.h"
#include "LUM_CMessageBodyPool.h"
#include "NEB_CScopeLock.h"
#include "VREN_Report.h"
#include "VREN_InternalResults.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/posix/CTcpipEndpoint"), _T("CTcpipEndpoint"));
const int kRenegotiationSeconds = 86400;
const int kRenegotiationMinVersion = 5;
// Sent in this side's own connect requests; from this version on a request ends with the
// added-by-address byte.
const int kConnectRequestVersion = 2;
const int kBytesPerLogLine = 10;

uint32_t readBigEndian(const unsigned char *bytes) {
  // Widened before the shift, since a first byte of 0x80 or more shifted by 24 would not fit an
  // int. The bytes 00 00 01 2C give 300.
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

void writeBigEndian(unsigned char *bytes, uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value >> 24);
  bytes[1] = static_cast<unsigned char>(value >> 16);
  bytes[2] = static_cast<unsigned char>(value >> 8);
  bytes[3] = static_cast<unsigned char>(value);
}

LUM_CString tickText(const TCHAR *text) { return LUM_CString(text) + static_cast<unsigned long>(GetTickCount()); }
} // namespace

// The extra element holds the literal's terminator; only PREFIX_SIZE bytes are sent and compared.
const char CTcpipEndpoint::FRAME_PREFIX[PREFIX_SIZE + 1] = "LUM_MSG_HDR_v1_LUM";
// Endpoints that exist but are not connected yet. The constructor adds one; the change to
// CONNECTED, or else the destructor, takes it off again, which balances as long as an endpoint
// does not leave CONNECTED.
std::atomic<int> CTcpipEndpoint::m_iConnectingCount(0);

CTcpipEndpoint::CTcpipEndpoint(nia_ITcpipConnector *connector, nia_ContextRef context)
    : nia_CEndpoint(std::move(context)), LUM_CSyncSocket(TICK_PERIOD_MS), m_pConnectHandler(nullptr), m_iReceiveState(kWaitingForHeader),
      m_aucHeader{}, m_iHeaderBytesRead(0), m_pucPayload(nullptr), m_iPayloadBytesRead(0), m_iPayloadLength(0),
      m_pConnector(connector), m_uRenegotiationTicks(0), m_iMissedTicks(0), m_bHold(false),
      m_bConnectExchanged(false) {
  int count = ++m_iConnectingCount;
  if (VREN_CReporter::tracing(NIA_TRACE_INFO))
    kReport.info(NIA_TRACE_INFO, _T("CTcpipEndpoint"),
                 LUM_CString(_T("creating TCP/IP endpoint, connecting count = ")) + count);
}

CTcpipEndpoint::~CTcpipEndpoint() {
  // A sender that took this endpoint from the table before it left still writes to it.
  waitForSenders();
  if (m_pConnector != nullptr)
    m_pConnector->removeEndpoint(this);
  {
    NEB_CScopeLock lock(m_cSendLock);
    m_cPendingFrames.clear();
  }
  if (getConnectState() != nia_EConnectState_CONNECTED) {
    int count = --m_iConnectingCount;
    kReport.info(NIA_TRACE_INFO, _T("~CTcpipEndpoint"),
                 LUM_CString(_T("destroying TCP/IP endpoint, connecting count = ")) + count);
  }
}

int CTcpipEndpoint::sendDataMsg(LUM_CMessage &message) {
  // Goes in front of the payload and stays on the caller's message afterwards, so sending the same
  // object again would add a second type byte.
  message.pushByte(VREN_EEndpointMsgTypes_DATA);
  return sendMsg(message, false);
}

// Builds the frame at the end of m_cSendBuffer, then takes one of three ways: park it while a
// handshake holds sending, keep it while more is to follow, or write the buffer out. A result of 0
// therefore means accepted, not necessarily on the wire. force skips the first two ways.
int CTcpipEndpoint::sendMsg(LUM_CMessage &message, bool force) {
  if (!isConnectionListenerSet())
    kReport.report(_T("sendMsg"), VREN_NIA_ERROR, 0, _T("init not done"));
  unsigned int length = message.size();
  // The receiver refuses a longer frame; it must never reach the wire.
  if (length > static_cast<unsigned int>(MAX_PAYLOAD))
    return kReport.report(_T("sendMsg"), MESSAGE_TOO_LARGE, 0,
                          LUM_CString(_T("message too large for one frame: ")) + length);
  // Held across the write so that frames of different threads do not mix. sendRenegotiate() calls
  // down to here with the lock already taken, so it has to be a recursive one.
  NEB_CScopeLock lock(m_cSendLock);
  // Frames kept for a sender that said more would follow wait at the front of the buffer.
  size_t kept = m_cSendBuffer.size();
  // A run of kept frames fills the buffer up to the coalescing limit: it grows to that once,
  // when a second frame of a run is kept, and never again. A frame that ends its run needs
  // only its own room: every accepted connection's session message follows its kept
  // acceptance, and a buffer of the limit's size would be a fresh mapping per connection.
  bool keptAgain = kept > 0 && !force && !m_bHold && getMoreFollows();
  // Kept bytes stay below COALESCE_LIMIT, so the limit plus one largest frame is the most the
  // buffer has to hold.
  if (keptAgain && m_cSendBuffer.capacity() < static_cast<size_t>(COALESCE_LIMIT + HEADER_SIZE + MAX_PAYLOAD))
    m_cSendBuffer.reserve(COALESCE_LIMIT + HEADER_SIZE + MAX_PAYLOAD);
  // Appended as copies: a resize would first clear the room the frame is copied into.
  unsigned char header[HEADER_SIZE];
  std::memcpy(header, FRAME_PREFIX, PREFIX_SIZE);
  writeBigEndian(header + PREFIX_SIZE, length);
  m_cSendBuffer.insert(m_cSendBuffer.end(), header, header + HEADER_SIZE);
  if (length > 0)
    m_cSendBuffer.insert(m_cSendBuffer.end(), message.data(), message.data() + length);
  if (m_bHold && !force) {
    m_cPendingFrames.push_back(m_cSendBuffer);
    m_cSendBuffer.clear();
    return 0;
  }
  // At the limit the run is written even though more follows, which bounds the buffer.
  if (!force && getMoreFollows() && m_cSendBuffer.size() < static_cast<size_t>(COALESCE_LIMIT))
    return 0;
  int sent = Send(m_cSendBuffer.data(), static_cast<int>(m_cSendBuffer.size()));
  // Emptied whatever Send() returned: nothing is retried, and frames kept by earlier calls go with
  // this one.
  m_cSendBuffer.clear();
  if (sent == -1) {
    kReport.info(NIA_TRACE_OPERATIONS, _T("sendMsg"), _T("Send() failed"));
    return SEND_FAILED;
  }
  return 0;
}

void CTcpipEndpoint::sendTypeOnly(VREN_EEndpointMsgTypes type, bool force) {
  LUM_CMessage message;
  message.pushByte(static_cast<unsigned char>(type));
  sendMsg(message, force);
}

void CTcpipEndpoint::close(bool wait) { Shutdown(wait); }

void CTcpipEndpoint::closeAfterSending() {
  // What senders took the endpoint for before it left the table is still owed to the peer.
  waitForSenders();
  {
    NEB_CScopeLock lock(m_cSendLock);
    // Frames held for a handshake never went out: nothing of them is owed to the peer.
    if (!m_bHold) {
      // Kept frames must go out before the sending side is shut, or they would be lost.
      sendKept();
      shutdownSending();
      return;
    }
  }
  // Reached only while frames are held, and after the block above has released the lock.
  close(false);
}

void CTcpipEndpoint::flushKept() {
  NEB_CScopeLock lock(m_cSendLock);
  // A frame written during a handshake would land in the middle of it.
  if (!m_bHold)
    sendKept();
}

// The caller must hold m_cSendLock and have seen m_bHold clear. The buffer is emptied whether or
// not the write worked.
void CTcpipEndpoint::sendKept() {
  if (!m_cSendBuffer.empty())
    Send(m_cSendBuffer.data(), static_cast<int>(m_cSendBuffer.size()));
  m_cSendBuffer.clear();
}

void CTcpipEndpoint::OnConnectFailed() { getContext()->notifyServicesOfError(LUM_VREN_CONNECT_FAILED, 0); }

bool CTcpipEndpoint::Connect(const LUM_CString &address, unsigned short port, bool reportFailure) {
  // Without a listener, received data would be dropped and OnClose() would tell nobody, so no
  // connection is started.
  if (!isConnectionListenerSet()) {
    kReport.report(_T("Connect"), VREN_NIA_ERROR, 0, _T("init not done"));
    return false;
  }
  return LUM_CSyncSocket::Connect(address, port, reportFailure);
}

// Can only shorten the tick period: with a period of 30000 ms, 5 seconds sets 5000 while 60
// seconds leaves it alone. Returns the time-out in milliseconds, limited to the int range.
int CTcpipEndpoint::setTimeoutSeconds(int seconds) {
  nia_CEndpoint::setTimeoutSeconds(seconds);
  // Needs the wide type: 3000000 seconds make 3000000000 ms, more than an int holds, and come back
  // as 2147483647.
  long long milliseconds = static_cast<long long>(seconds) * 1000;
  // The value comes from the peer: a time-out of 0 or less would spin the socket's ticks.
  if (milliseconds > 0 && milliseconds < static_cast<long long>(getTickPeriod()))
    setTickPeriod(static_cast<unsigned int>(milliseconds));
  return static_cast<int>(milliseconds > INT32_MAX ? INT32_MAX : milliseconds < INT32_MIN ? INT32_MIN : milliseconds);
}

void CTcpipEndpoint::setConnectState(int state) {
  // Read before the base class overwrites it; setting CONNECTED twice in a row must lower the
  // count once.
  int previous = getConnectState();
  nia_CEndpoint::setConnectState(state);
  if (state == nia_EConnectState_CONNECTED && previous != nia_EConnectState_CONNECTED) {
    int count = --m_iConnectingCount;
    if (VREN_CReporter::tracing(NIA_TRACE_INFO))
      kReport.info(NIA_TRACE_INFO, _T("setConnectState"),
                   LUM_CString(_T("TCP/IP endpoint connected, connecting count = ")) + count);
  }
}

void CTcpipEndpoint::onError() { kReport.report(_T("onError"), VREN_NIA_ERROR, 0, _T("onError() not implemented")); }

// ---- receiving ----

void CTcpipEndpoint::OnReceive(int) {
  // Any call here counts as a sign of life, even for part of a frame; OnTimeout() counts up from
  // this zero.
  m_iMissedTicks = 0;
  switch (m_iReceiveState) {
  case kWaitingForHeader:
  case kReadingHeader: {
    // Asks for no more than the rest of the header, so payload bytes stay in the socket for the
    // next state.
    int count = Receive(m_aucHeader + m_iHeaderBytesRead, HEADER_SIZE - m_iHeaderBytesRead);
    if (count <= 0) {
      // A broken read drops a partial header; the socket ends on a receive error.
      if (count == -1 && m_iReceiveState == kReadingHeader) {
        m_iReceiveState = kWaitingForHeader;
        m_iHeaderBytesRead = 0;
      }
      return;
    }
    m_iHeaderBytesRead += count;
    if (m_iHeaderBytesRead < HEADER_SIZE) {
      m_iReceiveState = kReadingHeader;
      return;
    }
    headerComplete();
    return;
  }
  case kReadingPayload: {
    int count = Receive(m_pucPayload + m_iPayloadBytesRead, m_iPayloadLength - m_iPayloadBytesRead);
    if (count <= 0) {
      // The unfinished message stays in m_pPayload until the next good header replaces it.
      if (count == -1)
        m_iReceiveState = kWaitingForHeader;
      return;
    }
    m_iPayloadBytesRead += count;
    if (m_iPayloadBytesRead == m_iPayloadLength)
      payloadComplete();
    return;
  }
  default:
    kReport.report(_T("OnReceive"), 0, 0, _T("unexpected receive state"));
    m_iReceiveState = kWaitingForHeader;
    m_iHeaderBytesRead = 0;
    return;
  }
}

void CTcpipEndpoint::headerComplete() {
  m_iHeaderBytesRead = 0;
  if (!checkHeader()) {
    m_iReceiveState = kWaitingForHeader;
    return;
  }
  m_iPayloadBytesRead = 0;
  // The payload is read straight into the message that carries it upwards, in a body that
  // a file transfer's chunk before it gave back where there is one.
  m_pPayload = std::make_unique<LUM_CMessage>();
  LUM_CMessageBodyPool::instance().take(*m_pPayload, static_cast<uint32_t>(m_iPayloadLength));
  // Points into the body of m_pPayload, so it is valid only while that message lives and is not
  // resized.
  m_pucPayload = m_pPayload->appendRoom(static_cast<uint32_t>(m_iPayloadLength));
  // Set before the empty case below, where payloadComplete() puts the state back to waiting; the
  // other order would leave the reader expecting a payload of no bytes.
  m_iReceiveState = kReadingPayload;
  // An empty payload is complete at once; waiting for more data would stall it.
  if (m_iPayloadLength == 0)
    payloadComplete();
}

bool CTcpipEndpoint::checkHeader() {
  if (std::memcmp(m_aucHeader, FRAME_PREFIX, PREFIX_SIZE) != 0) {
    kReport.info(NIA_TRACE_OPERATIONS, _T("checkHeader"), _T("invalid header prefix"));
    return false;
  }
  // Read as signed, a length with the top bit set turns negative: FF FF FF FF becomes -1 and is
  // refused, so no such size reaches the message body.
  int32_t length = static_cast<int32_t>(readBigEndian(m_aucHeader + PREFIX_SIZE));
  if (length < 0 || length > MAX_PAYLOAD) {
    kReport.info(NIA_TRACE_OPERATIONS, _T("checkHeader"),
                 LUM_CString(_T("invalid header because it specifies an invalid size for the payload: ")) +
                     static_cast<int>(length));
    return false;
  }
  m_iPayloadLength = length;
  return true;
}

void CTcpipEndpoint::payloadComplete() {
  m_iReceiveState = kWaitingForHeader;
  // Taken out of the members before it is handled, so the reader is already set for the next frame
  // while the handlers run. The message dies when this method returns; a listener must not keep a
  // reference to it.
  std::unique_ptr<LUM_CMessage> message = std::move(m_pPayload);
  m_pucPayload = nullptr;
  processMessage(*message);
}

void CTcpipEndpoint::processMessage(LUM_CMessage &message) {
  if (message.size() == 0) {
    kReport.report(_T("processMessage"), 0, 0, _T("unexpected TCP endpoint message type"));
    return;
  }
  unsigned char type = message.popByte();
  switch (type) {
  // Its work was done when OnReceive() cleared the missed ticks.
  case VREN_EEndpointMsgTypes_KEEP_ALIVE:
    return;
  case VREN_EEndpointMsgTypes_CONNECT_REQUEST:
    // Once per connection and only towards the accepting side: the peer's address is fixed
    // before other threads can see the endpoint in the connection table.
    if (isInitiatingSide() || m_bConnectExchanged) {
      kReport.report(_T("processMessage"), 0, 0, _T("unexpected connect request"));
      return;
    }
    onConnectRequest(message);
    return;
  case VREN_EEndpointMsgTypes_CONNECT_ACCEPTED:
    if (!isInitiatingSide() || m_bConnectExchanged) {
      kReport.report(_T("processMessage"), 0, 0, _T("unexpected connect acceptance"));
      return;
    }
    // Set before the handler runs, so a second acceptance is refused.
    m_bConnectExchanged = true;
    kReport.info(NIA_TRACE_OPERATIONS, _T("processMessage"), _T("User accepted connection"));
    if (m_pConnectHandler != nullptr)
      m_pConnectHandler->onConnectEstablished(this);
    return;
  case VREN_EEndpointMsgTypes_DATA:
    if (getConnectionListener() != nullptr)
      getConnectionListener()->onReceiveEpMsg(this, message);
    return;
  // The initiating side starts by sending this; the accepting side echoes it and both then shake
  // hands. The initiating side must not echo, or the two would answer each other without end.
  case VREN_EEndpointMsgTypes_RENEGOTIATE:
    if (!isInitiatingSide())
      sendRenegotiate();
    renegotiate();
    return;
  default:
    kReport.report(_T("processMessage"), 0, 0, _T("unexpected TCP endpoint message type"));
    return;
  }
}

// Takes address, port, version and flag, the reverse of the pushes in sendConnectRequest(). A
// malformed request leaves the endpoint as it was, so a later one can still be accepted.
void CTcpipEndpoint::onConnectRequest(LUM_CMessage &message) {
  LUM_CString unusedAddress;
  message.popCString(unusedAddress);
  int port = message.popInt();
  // A request cut short before its port cannot name the peer's listening socket.
  if (message.error() != 0 || port < 0 || port > 65535) {
    kReport.report(_T("processMessage"), 0, 0, _T("malformed connect request"));
    return;
  }
  // A request may end after the port: the version then counts as 0 and the flag stays false.
  int version = message.popInt();
  if (message.error() != 0)
    version = 0;
  bool addedByAddress = false;
  if (version >= kConnectRequestVersion)
    addedByAddress = message.popByte() == 1;
  m_bConnectExchanged = true;
  // The address comes from the socket, not from the request. The port is the one the peer says it
  // listens on, which the far end of this connection does not show.
  nia_CUCA peerAddress(getAddressText(), static_cast<unsigned int>(port));
  peerAddress.setAddedByAddress(addedByAddress);
  setPeerConnectAddress(peerAddress);
  // The acceptance waits for what the handler sends at once (this device's session
  // message): one write and one segment for the peer to read, in the same order.
  setMoreFollows(true);
  sendTypeOnly(VREN_EEndpointMsgTypes_CONNECT_ACCEPTED, false);
  // Cleared before the handler runs, so its first message is written together with the kept
  // acceptance.
  setMoreFollows(false);
  if (VREN_CReporter::tracing(NIA_TRACE_INFO)) {
    LUM_CString text;
    peerAddress.getAddressString(text, false);
    kReport.info(NIA_TRACE_INFO, _T("processMessage"), LUM_CString(_T("VREN: accepted connection from ")) + text);
  }
  if (m_pConnectHandler != nullptr)
    m_pConnectHandler->onConnectEstablished(this);
  // If the handler sent nothing, the acceptance is still in the buffer.
  flushKept();
}

// ---- connecting ----

bool CTcpipEndpoint::OnConnect(int) {
  if (m_pConnector != nullptr) {
    if (!m_pConnector->claimConnection(this)) {
      kReport.info(NIA_TRACE_INFO, _T("OnConnect"),
                   _T("discarding connection because one has already been established"));
      return false;
    }
  } else {
    // With no connector there is nobody to ask about rival connections, so the endpoint claims
    // itself.
    setConnectState(nia_EConnectState_CLAIMED);
  }
  sendConnectRequest();
  return true;
}

void CTcpipEndpoint::sendConnectRequest() {
  uint32_t localAddress = 0;
  int listenPort = 0;
  if (m_pConnector != nullptr) {
    listenPort = m_pConnector->getListenPort();
    // Not fatal: the address goes out as 0, and onConnectRequest() does not use it.
    if (m_pConnector->getFirstLocalIPAddress(localAddress) != 0)
      localAddress = 0;
  }
  LUM_CMessage request;
  // Pushed last to first: the message is read from the last push backwards, so the type comes out
  // first. The flag sits at the far end, where a reader that knows only the earlier fields does
  // not get to it.
  request.pushByte(getPeerConnectAddress().getAddedByAddress() ? 1 : 0);
  request.pushInt(kConnectRequestVersion);
  request.pushInt(listenPort);
  request.pushCString(ipToDottedString(localAddress));
  request.pushByte(VREN_EEndpointMsgTypes_CONNECT_REQUEST);
  sendMsg(request, false);
}

bool CTcpipEndpoint::OnAccepted() {
  // Set before the connector is asked, so it finds this endpoint already claimed.
  setConnectState(nia_EConnectState_CLAIMED);
  if (m_pConnector != nullptr && !m_pConnector->admitsAcceptedConnection(this))
    return false;
  if (m_pConnector != nullptr && m_pConnector->isPresenceStarted())
    return true;
  kReport.info(NIA_TRACE_INFO, _T("OnAccepted"),
               _T("Shutting down newly created endpoint, since broadcast has not yet been called"));
  return false;
}

void CTcpipEndpoint::OnOutOfBandData(int) {}

void CTcpipEndpoint::OnClose(int errorCode) {
  kReport.info(NIA_TRACE_INFO, _T("OnClose"), LUM_CString(_T("VREN: entered OnClose(), error code = ")) + errorCode);
  if (getConnectionListener() != nullptr)
    getConnectionListener()->onDisconnect(this);
}

// ---- ticks ----

bool CTcpipEndpoint::OnTimeout(int) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("OnTimeout"));
  ++m_iMissedTicks;
  if (areTimeoutsEnabled()) {
    // Tested before the keep-alive is sent: were the limit 3, the third tick in a row without
    // OnReceive() would end the connection.
    if (m_iMissedTicks >= MISSED_TICKS_LIMIT) {
      trace.setExitText(_T("timeout, disconnecting"));
      return false;
    }
    sendTypeOnly(VREN_EEndpointMsgTypes_KEEP_ALIVE, false);
  }
  // Only the initiating side starts, so the two cannot both ask at the same moment; m_bHold means
  // a request is already under way.
  if (isPeerSecure() && isInitiatingSide() && !m_bHold && getPeerProtocolVersion() >= kRenegotiationMinVersion) {
    ++m_uRenegotiationTicks;
    // Whole seconds per tick times ticks: a period of 5000 ms reaches 86400 after 17280 ticks.
    // renegotiate() starts the count again.
    unsigned long long secondsSoFar = static_cast<unsigned long long>(getTickPeriod() / 1000) * m_uRenegotiationTicks;
    if (secondsSoFar >= static_cast<unsigned long long>(kRenegotiationSeconds))
      sendRenegotiate();
  }
  return true;
}

// ---- SSL ----

void CTcpipEndpoint::sendRenegotiate() {
  // Hold and request go under one lock, so no other thread's frame slips in behind the request.
  // Forced past the hold, the request takes any kept frames out ahead of it.
  NEB_CScopeLock lock(m_cSendLock);
  m_bHold = true;
  sendTypeOnly(VREN_EEndpointMsgTypes_RENEGOTIATE, true);
}

void CTcpipEndpoint::renegotiate() {
  destroySSLSession();
  bool ok = false;
  bool providerFailure = false;
  doSSLHandshake(ok, providerFailure);
  // Only the lack of a session is reported upwards; a handshake that fails just closes the
  // connection below.
  if (providerFailure && getConnectionListener() != nullptr)
    getConnectionListener()->onError(this, SSL_SESSION_FAILED, 0);
  m_uRenegotiationTicks = 0;
  if (!ok) {
    // m_bHold stays set, so the parked frames are not sent, by closeAfterSending() either.
    close(false);
    return;
  }
  // Held until the hold is lifted, so a new frame cannot overtake the parked ones.
  NEB_CScopeLock lock(m_cSendLock);
  for (const std::vector<unsigned char> &frame : m_cPendingFrames)
    Send(frame.data(), static_cast<int>(frame.size()));
  m_cPendingFrames.clear();
  m_bHold = false;
}

void CTcpipEndpoint::doSSLHandshake(bool &ok, bool &providerFailure) {
  kReport.info(NIA_TRACE_SSL_TIMING, _T("doSSLHandshake"), tickText(_T("started SSL handshake, tick count = ")));
  if (!isDaemonThread())
    kReport.report(_T("doSSLHandshake"), 0, 0, _T("assertion failed: m_dwThreadId == dwThreadId"));
  ok = false;
  providerFailure = false;
  destroySSLSession();
  NEB_SEC_CSSLProvider *provider = getContext()->getSSLProvider();
  NEB_SEC_CSSLSession *session = nullptr;
  // providerFailure separates having no session at all from a handshake that failed, which leaves
  // both results false.
  if (provider == nullptr || provider->createSSLSession(this, session) != 0 || session == nullptr) {
    providerFailure = true;
  } else {
    NEB_CBuffer noCertificate;
    const NEB_CBuffer &certificate = getPeerCertificate() != nullptr ? getPeerCertificate()->m_cData : noCertificate;
    if (session->configure(certificate) == 0 && session->handshake() && !session->check()) {
      ok = true;
      attachSSLSession(session);
      kReport.info(NIA_TRACE_INFO, _T("doSSLHandshake"), _T("completed SSL handshake"));
    } else {
      // This session was not attached, so the local pointer is the only one kept here and it is
      // released now.
      session->destroy();
    }
  }
  kReport.info(NIA_TRACE_SSL_TIMING, _T("doSSLHandshake"), tickText(_T("completed SSL handshake, tick count = ")));
}

// ---- raw data log ----

// The log holds everything said to a peer: it lives in the application's own log folder,
// readable by its owner only.
bool CTcpipEndpoint::openRawLog() {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppDataDir(folder);
  if (folder.isEmpty()) {
    // Ends further attempts: logRawData() returns at its first test from now on.
    setEndpointLoggingEnabled(false);
    kReport.report(_T("logRawData"), VREN_NIA_ERROR, 0, _T("no application data folder for the log"));
    return false;
  }
  folder += _T("/Log Files");
  LUM_CCharBuffer<char> folderBytes = folder.mb_str();
  // The result is not looked at, since the folder may well exist already; one that is really
  // missing shows when open() fails.
  mkdir(static_cast<const char *>(folderBytes), 0700);
  LUM_CString name = LUM_CString(LUM_CApp::getInstance()->getAppInstance()) + _T("_") +
                     static_cast<unsigned int>(getPeerHandle()) + _T(".log");
  m_cLogFileName = folder + _T("/") + name;
  LUM_CCharBuffer<char> pathBytes = m_cLogFileName.mb_str();
  // O_TRUNC drops what an earlier file of the same name held; O_NOFOLLOW makes the call fail if
  // the name is a symbolic link.
  int fd = open(static_cast<const char *>(pathBytes), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    kReport.report(_T("logRawData"), errno, 0, LUM_CString(_T("could not create file: ")) + name);
    return false;
  }
  // The mode given to open() applies only to a file it creates, so an existing one gets its
  // permissions here.
  fchmod(fd, 0600);
  ::close(fd);
  return true;
}

void CTcpipEndpoint::logRawData(const unsigned char *bytes, int length) {
  // The file name is built from the peer handle, so nothing is logged before the handle is known.
  if (!isEndpointLoggingEnabled() || getPeerHandle() == LUM_VREN_HUID_NONE)
    return;
  // Keeps the rows of one call together and stops two threads from setting the file name at once.
  std::lock_guard<std::mutex> guard(m_cLogLock);
  if (m_cLogFileName.isEmpty() && !openRawLog() && m_cLogFileName.isEmpty())
    return;
  LUM_CFile file;
  if (file.openReadWrite(m_cLogFileName, true) != 0)
    return;
  // A block of 23 bytes gives rows of 10, 10 and 3.
  for (int start = 0; start < length; start += kBytesPerLogLine) {
    int count = length - start < kBytesPerLogLine ? length - start : kBytesPerLogLine;
    LUM_CString line;
    for (int i = 0; i < count; ++i) {
      LUM_CString hex;
      hex.sprintf(_T("0x%02x "), bytes[start + i]);
      line += hex;
    }
    line += _T("          ");
    // Each missing byte takes five blanks, the width of "0x41 ", so the text column lines up; a
    // row of 3 bytes gets 35.
    for (int i = count; i < kBytesPerLogLine; ++i)
      line += _T("     ");
    for (int i = 0; i < count; ++i) {
      unsigned char byte = bytes[start + i];
      // Printable ASCII is shown as it is, the rest as a dot: 0x41 becomes A, 0x0a a dot.
      line += static_cast<char>(byte >= 0x20 && byte < 0x7f ? byte : '.');
    }
    file.writeLine(line);
  }
  file.writeLine(_T(""));
  file.close();
}
