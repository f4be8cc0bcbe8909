#include "LUM_CSyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <windows.h>

#include "LUM_CSocketWorkers.h"
#include "LUM_CThread.h"
#include "NEB_CScopeLock.h"
#include "VREN_Report.h"
#include "VREN_InternalResults.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/posix/LUM_CSyncSocket"), _T("LUM_CSyncSocket"));

LUM_CString errorText(int error) { return LUM_CString(std::strerror(error)); }

void reportNotOverloaded(const TCHAR *method, VREN_CLine line = {}) {
  kReport.report(method, VREN_NIA_ERROR, 0, _T("function must be overloaded"), 0, line);
}

// The read-ahead of the thread serving a socket's turn, made at its first read.
unsigned char *workerReadAhead() {
  thread_local std::unique_ptr<unsigned char[]> buffer;
  if (!buffer)
    buffer.reset(new unsigned char[LUM_CSyncSocket::READ_AHEAD_SIZE]);
  return buffer.get();
}

// The sockets here carry no other status flag that F_SETFL changes (append, asynchronous
// signals, direct), so the flag is set without reading the others first.
bool setBlocking(int fd, bool blocking) { return fcntl(fd, F_SETFL, blocking ? 0 : O_NONBLOCK) == 0; }

} // namespace

LUM_CSyncSocket::LUM_CSyncSocket(unsigned int tickPeriodMs)
    : m_bListening(false), m_bShutDown(false), m_pExitEvent(std::make_shared<NEB_CEvent>()), m_bReceiveError(false),
      m_bConnectPending(false), m_bReportConnectFailure(false), m_socket(-1),
      m_bHasThread(false), m_bThreadRunning(false), m_pSSLSession(nullptr), m_uTickPeriod(tickPeriodMs),
      m_usPort(0) {
  m_pExitEvent->initialize(true, false, nullptr);
}

LUM_CSyncSocket::~LUM_CSyncSocket() {
  // A thread still serving this object would call into a half-destroyed object.
  bool serving = m_bThreadRunning && !isDaemonThread();
  Shutdown(serving);
  closeDescriptor();
  destroySSLSession();
}

bool LUM_CSyncSocket::deleteOnExit() { return false; }

void LUM_CSyncSocket::logRawData(const unsigned char *, int) {}

bool LUM_CSyncSocket::isDaemonThread() const { return m_dwThreadId.load() == std::this_thread::get_id(); }

bool LUM_CSyncSocket::applyOptions(int fd, const TCHAR *&failedCall) {
  int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0) {
    failedCall = _T("setsockopt( TCP_NODELAY ) failed: ");
    return false;
  }
  // A close resets the connection at once.
  struct linger lingerOption = {1, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption)) != 0) {
    failedCall = _T("setsockopt( SO_LINGER ) failed: ");
    return false;
  }
  struct timeval sendTimeout = {m_iSendTimeoutMs / 1000, (m_iSendTimeoutMs % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout)) != 0) {
    failedCall = _T("setsockopt( SO_SNDTIMEO ) failed: ");
    return false;
  }
  return true;
}

void LUM_CSyncSocket::setSendTimeout(int milliseconds) {
  m_iSendTimeoutMs = milliseconds;
  std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
  if (m_socket < 0)
    return;
  struct timeval sendTimeout = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
}

bool LUM_CSyncSocket::Create(uint32_t address, unsigned short port, int attempts) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("Create"));
  LUM_CString failure;
  closeDescriptor();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    failure = LUM_CString(_T("socket() failed: ")) + errorText(errno);
    trace.setExitText(failure);
    return false;
  }
  m_socket = fd;
  if (m_bReuseAddress) {
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  }
  // Any address and any port: the system picks both as the socket connects or listens.
  int tries = (port == 0 && address == 0) ? 0 : (port == 0 || attempts < 1) ? 1 : attempts;
  bool bound = tries == 0;
  int bindError = 0;
  for (int i = 0; i < tries && !bound; ++i) {
    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(static_cast<unsigned short>(port + i));
    bound = bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) == 0;
    if (!bound)
      bindError = errno;
  }
  if (!bound) {
    failure = LUM_CString(_T("bind() failed: ")) + errorText(bindError);
    trace.setExitText(failure);
    return false;
  }
  const TCHAR *failedCall = nullptr;
  if (!applyOptions(fd, failedCall)) {
    failure = LUM_CString(failedCall) + errorText(errno);
    trace.setExitText(failure);
    return false;
  }
  return true;
}

bool LUM_CSyncSocket::Listen() {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("Listen"));
  m_bListening = true;
  if (m_socket < 0 || listen(m_socket, LISTEN_BACKLOG) != 0)
    return false;
  startDaemon();
  return true;
}

bool LUM_CSyncSocket::Accept(LUM_CSyncSocket *newSocket, struct sockaddr *address, socklen_t *length) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("Accept"));
  kReport.info(NIA_TRACE_INFO, _T("Accept"), _T("VREN: accepting a connection"));
  struct sockaddr_in peer = {};
  socklen_t peerLength = sizeof(peer);
  int fd;
  {
    std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
    fd = m_socket < 0 ? -1 : accept4(m_socket, reinterpret_cast<struct sockaddr *>(&peer), &peerLength, SOCK_CLOEXEC);
  }
  if (fd < 0) {
    kReport.info(NIA_TRACE_INFO, _T("Accept"), LUM_CString(_T("VREN: accept() failed: ")) + errorText(errno));
    return false;
  }
  if (address != nullptr && length != nullptr) {
    socklen_t copied = *length < peerLength ? *length : peerLength;
    std::memcpy(address, &peer, copied);
    *length = peerLength;
  }
  const TCHAR *failedCall = nullptr;
  newSocket->applyOptions(fd, failedCall);
  newSocket->closeDescriptor();
  newSocket->m_socket = fd;
  kReport.info(NIA_TRACE_INFO, _T("Accept"), _T("VREN: connection accepted"));
  newSocket->m_cAddressText = ipToDottedString(peer.sin_addr.s_addr);
  if (!newSocket->OnAccepted())
    return false;
  newSocket->startDaemon();
  return true;
}

bool LUM_CSyncSocket::Connect(const LUM_CString &address, unsigned short port, bool reportFailure) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("Connect"));
  m_cAddressText = address;
  m_usPort = port;
  m_bReportConnectFailure = reportFailure;
  m_bConnectPending = true;
  // Started here, without waiting: the first turn comes once the connection is made (or as
  // soon as a worker is free, when it was made or failed at once).
  m_eConnectStart = startConnect();
  startDaemon();
  return true;
}

void LUM_CSyncSocket::startDaemon() {
  m_bHasThread = true;
  m_bThreadRunning = true;
  if (!m_bConnectPending) {
    m_bServeStarted = true;
    m_cTickStart = std::chrono::steady_clock::now();
  }
  LUM_CSocketWorkers::instance().start(this);
}

LUM_CSyncSocket::EConnect LUM_CSyncSocket::startConnect() {
  LUM_CCharBuffer<char> narrow = m_cAddressText.mb_str();
  in_addr_t target = inet_addr(static_cast<const char *>(narrow));
  if (target == INADDR_NONE) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), LUM_CString(_T("invalid IP address: ")) + m_cAddressText);
    return EConnect_FAILED;
  }
  if (VREN_CReporter::tracing(NIA_TRACE_INFO))
    kReport.info(NIA_TRACE_INFO, _T("doConnect"),
                 LUM_CString(_T("connecting to ")) + m_cAddressText + _T(":") + static_cast<unsigned int>(m_usPort));
  int fd = m_socket;
  if (fd < 0 || !setBlocking(fd, false)) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"),
                 LUM_CString(_T("Failed to set socket to non-blocking mode: ")) + errorText(errno));
    return EConnect_FAILED;
  }
  struct sockaddr_in remote = {};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = target;
  remote.sin_port = htons(m_usPort);
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&remote), sizeof(remote)) == 0) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), _T("connect succeeded"));
    return setBlocking(fd, true) ? EConnect_DONE : EConnect_FAILED;
  }
  if (errno != EINPROGRESS) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), LUM_CString(_T("connect failed: ")) + errorText(errno));
    return EConnect_FAILED;
  }
  m_bConnecting = true;
  m_cConnectDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CONNECT_TIMEOUT_MS);
  return EConnect_PENDING;
}

LUM_CSyncSocket::EConnect LUM_CSyncSocket::finishConnect() {
  int fd = m_socket;
  struct pollfd writable = {fd, POLLOUT, 0};
  int ready = m_bShutDown ? 1 : poll(&writable, 1, 0);
  if (ready < 0 && errno != EINTR) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), LUM_CString(_T("select() failed: ")) + errorText(errno));
    return EConnect_FAILED;
  }
  if (ready <= 0) {
    if (std::chrono::steady_clock::now() < m_cConnectDeadline)
      return EConnect_PENDING;
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), _T("The connection attempt timed out"));
    return EConnect_FAILED;
  }
  m_bConnecting = false;
  int socketError = 0;
  socklen_t errorLength = sizeof(socketError);
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &errorLength);
  if (m_bShutDown || socketError != 0 || (writable.revents & POLLOUT) == 0) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"), _T("It appears that an exception occurred on the connecting socket"));
    return EConnect_FAILED;
  }
  if (!setBlocking(fd, true)) {
    kReport.info(NIA_TRACE_INFO, _T("doConnect"),
                 LUM_CString(_T("Failed to set socket back to blocking mode: ")) + errorText(errno));
    return EConnect_FAILED;
  }
  return EConnect_DONE;
}

void LUM_CSyncSocket::endServing() {
  bool deleteMe = deleteOnExit();
  destroySSLSession();
  std::shared_ptr<NEB_CEvent> exitEvent = m_pExitEvent;
  {
    NEB_CScopeLock lock(m_cLock);
    m_bThreadRunning = false;
  }
  closeDescriptor();
  // The worker serves other sockets next: it is no longer this one's.
  m_dwThreadId = std::thread::id();
  // Nothing of this object is touched once the event is set: a waiter may delete it.
  if (deleteMe) {
    delete this;
    exitEvent->set();
    return;
  }
  exitEvent->set();
}

void LUM_CSyncSocket::leaveTurn() {
  if (hasReadAhead() && m_pucReadAhead != m_pHeldReadAhead.get()) {
    size_t count = m_uReadEnd - m_uReadPos;
    std::unique_ptr<unsigned char[]> held(new unsigned char[count]);
    std::memcpy(held.get(), m_pucReadAhead + m_uReadPos, count);
    m_pHeldReadAhead = std::move(held);
    m_pucReadAhead = m_pHeldReadAhead.get();
    m_uReadPos = 0;
    m_uReadEnd = count;
  }
  m_dwThreadId = std::thread::id();
}

std::chrono::steady_clock::time_point LUM_CSyncSocket::nextTick() const {
  // A connect under way has its turn at its time-out, should the socket not say sooner.
  if (m_bConnecting)
    return m_cConnectDeadline;
  unsigned int period = m_uTickPeriod;
  if (period == NO_TICKS)
    return std::chrono::steady_clock::time_point::max();
  return m_cTickStart + std::chrono::milliseconds(period);
}

// Polls without sleeping until the socket or the wake-up has something, or the spin after
// the last receive is over (0 then). On a busy processor it gives up at once: the socket
// waits for its next turn.
int LUM_CSyncSocket::spinPoll(struct pollfd *fds, std::chrono::steady_clock::time_point lastReceive) {
  auto end = lastReceive + std::chrono::microseconds(RECEIVE_SPIN_US);
  if (!LUM_CThread::isSpinningWorthwhile())
    return 0;
  while (std::chrono::steady_clock::now() < end && !m_bShutDown) {
    int ready = poll(fds, 1, 0);
    if (ready != 0)
      return ready;
    // Another thread on this processor goes on meanwhile.
    if (!LUM_CThread::yieldWhileSpinning())
      return 0;
  }
  return 0;
}

bool LUM_CSyncSocket::serveTurn() {
  m_dwThreadId = std::this_thread::get_id();
  // Whatever woke the turn may have brought data: it reads before it lets go.
  m_bDrained = false;
  // The messages of one read go to their threads with one wake-up each, at the latest
  // before the worker reads, waits or lets go of the socket.
  LUM_CThread::HandOffBatch handOff;
  if (!m_bServeStarted) {
    if (m_bConnectPending) {
      EConnect state = m_bConnecting ? finishConnect() : m_eConnectStart;
      // Nothing to do until the socket can be written (or the time is up).
      if (state == EConnect_PENDING)
        return false;
      m_bConnecting = false;
      bool connected = state == EConnect_DONE && OnConnect(0);
      if (!connected) {
        if (m_bReportConnectFailure)
          OnConnectFailed();
        Shutdown(false);
        return true;
      }
    }
    m_bServeStarted = true;
    // Ticks count from when the connection is up.
    m_cTickStart = std::chrono::steady_clock::now();
  }
  for (;;) {
    bool timedOut = std::chrono::steady_clock::now() >= nextTick();
    struct pollfd fds[1] = {{m_socket, POLLIN | POLLPRI, 0}};
    int ready = 0;
    int pollError = 0;
    if (!timedOut && hasReadAhead() && !m_bShutDown) {
      // Bytes already read wait for their handler; the socket need not be asked.
      ready = 1;
      fds[0].revents = POLLIN;
    } else if (!timedOut) {
      LUM_CThread::wakeDeferred();
      // Work handed to this worker (the next run of a file's chunks) waits for the turn's end.
      ready = m_bSpinAfterReceive && !LUM_CThread::hasDeferredWork() ? spinPoll(fds, m_cLastReceive) : 0;
      if (ready < 0)
        pollError = errno;
      if (ready == 0 && (m_bListening || m_bUrgentSeen)) {
        // Calls to accept, or urgent data, which only the poll tells apart.
        ready = poll(fds, 1, 0);
        pollError = errno;
      } else if (ready == 0 && (!m_bDrained || m_bEndSeen) && !m_bShutDown) {
        // The read says as much as a poll would and takes the bytes. Once a read has found
        // the socket empty, data that comes later wakes the socket again (its events are
        // edge-triggered): no call need look for it now.
        ready = readArrived();
        fds[0].revents = ready > 0 ? POLLIN : 0;
      }
      // Nothing more now: the socket waits for its next turn.
      if (ready == 0 && !m_bShutDown)
        return false;
    }
    if (m_bShutDown) {
      kReport.info(NIA_TRACE_INFO, _T("CSyncSocketCallbackDaemon"),
                   _T("VREN: shutdown occurred, endpoint will be closed"));
      OnClose(0);
      return true;
    }
    if (timedOut) {
      if (!OnTimeout(0)) {
        kReport.info(NIA_TRACE_INFO, _T("CSyncSocketCallbackDaemon"),
                     _T("VREN: timeout occurred, endpoint will be shutdown"));
        Shutdown(false);
        OnClose(0);
        return true;
      }
      m_cTickStart = std::chrono::steady_clock::now();
      continue;
    }
    if (ready < 0) {
      if (pollError == EINTR)
        continue;
      kReport.info(NIA_TRACE_INFO, _T("CSyncSocketCallbackDaemon"),
                   LUM_CString(_T("VREN: select() failed with: ")) + errorText(pollError) +
                       _T(", endpoint will be shutdown"));
      Shutdown(false);
      OnClose(0);
      return true;
    }
    if ((fds[0].revents & (POLLPRI | POLLNVAL)) != 0) {
      kReport.info(NIA_TRACE_INFO, _T("CSyncSocketCallbackDaemon"),
                   _T("VREN: socket exception, endpoint will be shutdown"));
      Shutdown(false);
      OnClose(0);
      return true;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
      continue;
    LUM_CThread::delayHandOff();
    if (m_bListening) {
      OnAccept(0);
      if (m_bReceiveError)
        break;
      continue;
    }
    OnReceive(0);
    while (m_pSSLSession != nullptr && !m_bReceiveError && m_pSSLSession->hasPendingData())
      OnReceive(0);
    // Only a conversation under way is worth spinning for: a lone message (a keep-alive, the
    // last of a handshake) would have the worker spin for nothing on every connection.
    auto received = std::chrono::steady_clock::now();
    m_bSpinAfterReceive = received - m_cLastReceive <= std::chrono::microseconds(CONVERSATION_GAP_US);
    m_cLastReceive = received;
    if (m_bReceiveError)
      break;
  }
  kReport.info(NIA_TRACE_INFO, _T("CSyncSocketCallbackDaemon"),
               _T("VREN: receive/accept error, endpoint will be shutdown"));
  Shutdown(false);
  OnClose(0);
  return true;
}

int LUM_CSyncSocket::Send(const unsigned char *bytes, int length) {
  if (m_pSSLSession != nullptr)
    return m_pSSLSession->write(bytes, length);
  return RawSend(bytes, length);
}

int LUM_CSyncSocket::Receive(unsigned char *bytes, int length) {
  if (m_pSSLSession == nullptr)
    return RawReceive(bytes, length);
  int count = m_pSSLSession->read(bytes, length);
  if (count == -1) {
    kReport.info(NIA_TRACE_INFO, _T("Receive"),
                 _T("reading SSL session returned SOCKET_ERROR, setting m_bReceiveError"));
    m_bReceiveError = true;
  }
  return count;
}

int LUM_CSyncSocket::RawSend(const unsigned char *bytes, int length) {
  int sent = 0;
  bool failed = false;
  {
    std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
    int fd = m_socket;
    failed = fd < 0;
    while (!failed && sent < length) {
      ssize_t count = ::send(fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
      if (count > 0)
        sent += static_cast<int>(count);
      else if (count < 0 && errno == EINTR)
        continue;
      else
        failed = true;
    }
  }
  logRawData(bytes, length);
  if (!failed)
    return sent;
  // A stalled or broken peer: the rest of the stream could not follow this frame.
  Shutdown(false);
  return -1;
}

int LUM_CSyncSocket::takeReadAhead(unsigned char *bytes, int length) {
  size_t count = m_uReadEnd - m_uReadPos;
  if (count > static_cast<size_t>(length))
    count = static_cast<size_t>(length);
  std::memcpy(bytes, m_pucReadAhead + m_uReadPos, count);
  m_uReadPos += count;
  return static_cast<int>(count);
}

bool LUM_CSyncSocket::isWritableNow() {
  std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
  int fd = m_socket;
  if (fd < 0)
    return false;
  struct pollfd writable = {fd, POLLOUT, 0};
  return poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
}

ssize_t LUM_CSyncSocket::readIntoReadAhead(int fd) {
  unsigned char *buffer = workerReadAhead();
  ssize_t count;
  do
    count = recv(fd, buffer, READ_AHEAD_SIZE, MSG_DONTWAIT);
  while (count < 0 && errno == EINTR);
  if (count <= 0)
    return count;
  if (VREN_CReporter::tracing(NIA_TRACE_OPERATIONS))
    kReport.info(NIA_TRACE_OPERATIONS, _T("RawReceive"),
                 LUM_CString(_T("Received ")) + static_cast<int>(count) + _T(" bytes."));
  m_pucReadAhead = buffer;
  m_pHeldReadAhead.reset();
  m_uReadPos = 0;
  m_uReadEnd = static_cast<size_t>(count);
  m_bDrained = count < READ_AHEAD_SIZE;
  return count;
}

int LUM_CSyncSocket::readArrived() {
  std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
  int fd = m_socket;
  if (fd < 0)
    return 0;
  ssize_t count = readIntoReadAhead(fd);
  if (count > 0)
    return 1;
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    m_bDrained = true;
    return 0;
  }
  // The end of the connection or a failure: the handler's next receive is told.
  m_bEndHeld = true;
  m_iHeldError = count < 0 ? errno : 0;
  return 1;
}

int LUM_CSyncSocket::RawReceive(unsigned char *bytes, int length) {
  if (length <= 0)
    return 0;
  if (hasReadAhead())
    return takeReadAhead(bytes, length);
  ssize_t count;
  int error = 0;
  if (m_bEndHeld) {
    m_bEndHeld = false;
    count = m_iHeldError == 0 ? 0 : -1;
    error = m_iHeldError;
  } else {
    LUM_CThread::wakeDeferred();
    std::shared_lock<std::shared_mutex> use(m_cDescriptorUse);
    int fd = m_socket;
    count = readIntoReadAhead(fd);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd readable = {fd, POLLIN, 0};
      int ready;
      do
        ready = poll(&readable, 1, RECEIVE_WAIT_MS);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        kReport.info(NIA_TRACE_INFO, _T("RawReceive"), _T("select() returned 0, m_bReceiveError will be set"));
        m_bReceiveError = true;
        return 0;
      }
      if (ready < 0) {
        kReport.info(NIA_TRACE_INFO, _T("RawReceive"),
                     LUM_CString(_T("select() failed, m_bReceiveError will be set, error message: ")) +
                         errorText(errno));
        m_bReceiveError = true;
        return 0;
      }
      count = readIntoReadAhead(fd);
    }
    error = errno;
  }
  if (count > 0)
    return takeReadAhead(bytes, length);
  if (count == 0) {
    kReport.info(NIA_TRACE_INFO, _T("RawReceive"), _T("recv() returned 0, setting m_bReceiveError"));
    m_bReceiveError = true;
    return 0;
  }
  kReport.info(NIA_TRACE_INFO, _T("RawReceive"),
               LUM_CString(_T("recv() failed, m_bReceiveError will be set, error message: ")) + errorText(error));
  m_bReceiveError = true;
  return -1;
}

void LUM_CSyncSocket::Shutdown(bool wait) {
  bool wakeUp = false;
  {
    NEB_CScopeLock lock(m_cLock);
    if (!m_bShutDown) {
      m_bShutDown = true;
      if (m_socket >= 0) {
        kReport.info(NIA_TRACE_INFO, _T("Shutdown"), _T("VREN: about to call closesocket()"));
        // Wakes a worker blocked on the connection; the worker that ends the socket closes the
        // descriptor itself, so that no thread ever uses a number the system reused.
        ::shutdown(m_socket, SHUT_RDWR);
        kReport.info(NIA_TRACE_INFO, _T("Shutdown"), _T("VREN: closesocket() call finished"));
      }
      wakeUp = true;
    }
  }
  if (wakeUp)
    wake();
  if (!m_bThreadRunning)
    closeDescriptor();
  kReport.info(NIA_TRACE_INFO, _T("Shutdown"), _T("VREN: exiting LUM_CSyncSocket::Shutdown()"));
  if (!wait || !m_bHasThread || isDaemonThread())
    return;
  std::shared_ptr<NEB_CEvent> exitEvent = m_pExitEvent;
  exitEvent->waitAndProcessMsgs(INFINITE);
}

void LUM_CSyncSocket::shutdownSending() {
  NEB_CScopeLock lock(m_cLock);
  if (!m_bShutDown && m_socket >= 0)
    ::shutdown(m_socket, SHUT_WR);
}

void LUM_CSyncSocket::wake() {
  uint64_t key = m_uServedKey;
  if (key != 0)
    LUM_CSocketWorkers::instance().wake(key);
}

void LUM_CSyncSocket::closeDescriptor() {
  int fd;
  {
    NEB_CScopeLock lock(m_cLock);
    if (m_bThreadRunning && !isDaemonThread())
      return;
    fd = m_socket.exchange(-1);
  }
  if (fd < 0)
    return;
  std::unique_lock<std::shared_mutex> use(m_cDescriptorUse);
  ::close(fd);
}

void LUM_CSyncSocket::destroySSLSession() {
  if (m_pSSLSession == nullptr)
    return;
  m_pSSLSession->destroy();
  m_pSSLSession = nullptr;
}

bool LUM_CSyncSocket::GetSockName(LUM_CString &address, unsigned short &port) {
  struct sockaddr_in local = {};
  socklen_t length = sizeof(local);
  if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<struct sockaddr *>(&local), &length) != 0) {
    kReport.report(_T("GetSockName"), VREN_NIA_ERROR, 0, LUM_CString(_T("getsockname() failed: ")) + errorText(errno));
    return false;
  }
  address = ipToDottedString(local.sin_addr.s_addr);
  port = ntohs(local.sin_port);
  return true;
}

LUM_CString LUM_CSyncSocket::ipToDottedString(uint32_t networkOrderAddress) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&networkOrderAddress);
  LUM_CString text;
  text.sprintf(_T("%u.%u.%u.%u"), bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

bool LUM_CSyncSocket::OnTimeout(int) {
  reportNotOverloaded(_T("OnTimeout"));
  return true;
}

bool LUM_CSyncSocket::OnConnect(int) { return true; }

void LUM_CSyncSocket::OnAccept(int) { reportNotOverloaded(_T("OnAccept")); }

bool LUM_CSyncSocket::OnAccepted() { return true; }

void LUM_CSyncSocket::OnReceive(int) { reportNotOverloaded(_T("OnReceive")); }

void LUM_CSyncSocket::OnOutOfBandData(int) { reportNotOverloaded(_T("OnOutOfBandData")); }

void LUM_CSyncSocket::OnClose(int) { reportNotOverloaded(_T("OnClose")); }

void LUM_CSyncSocket::OnConnectFailed() {}
