#include "NEB_CTcpipListener.h"

#include <algorithm>
#include <climits>

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

namespace {

// A busy machine can hold a sender's thread, or this one, for a moment: a short period must
// not cut a live connection.
const std::chrono::milliseconds kShortestIdleTime(2000);

} // namespace

NEB_CTcpipListener::NEB_CTcpipListener(NEB_IProbeReporter *reporter, int port, int periodMs)
    : NEB_CListener(reporter, NEB_EProbeKind_TCPIP_LISTENER, port, true, true),
      m_idleTime(std::max(2 * std::chrono::milliseconds(periodMs), kShortestIdleTime)) {
  launch();
}

NEB_CTcpipListener::~NEB_CTcpipListener() {
  // The thread ends first: the connections are its own until then.
  shutdown();
  closeConnections();
}

int NEB_CTcpipListener::createSocket() {
  int socket = NEB_CProbeSocket::createStream();
  // Linux refuses the port while connections of an earlier listener wait out their close.
  if (socket >= 0)
    NEB_CProbeSocket::allowAddressReuse(socket);
  return socket;
}

void NEB_CTcpipListener::closeConnections() {
  for (Connection &connection : m_connections)
    NEB_CProbeSocket::close(connection.socket);
  m_connections.clear();
}

void NEB_CTcpipListener::forgetConnection(size_t index) {
  NEB_CProbeSocket::close(m_connections[index].socket);
  m_connections.erase(m_connections.begin() + static_cast<long>(index));
}

void NEB_CTcpipListener::readConnection(size_t index) {
  Connection &connection = m_connections[index];
  char buffer[kReceiveSize];
  int count = NEB_CProbeSocket::receive(connection.socket, buffer, sizeof buffer);
  if (count > 0) {
    connection.heard = Clock::now();
    parsePacket(connection.peer, buffer, count);
    return;
  }
  if (count == 0) { // the sender closed
    forgetConnection(index);
    return;
  }
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINTR)
    return;
  reportError(connection.peer, code, LUM_CString(_T("recv failed ")) + code);
  forgetConnection(index);
}

int NEB_CTcpipListener::connectionsFrom(const LUM_CString &peer) const {
  return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                        [&](const Connection &each) { return each.peer == peer; }));
}

void NEB_CTcpipListener::acceptConnection(int socket) {
  LUM_CString peer;
  int connection = NEB_CProbeSocket::accept(socket, peer);
  if (connection < 0) {
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK && code != WSAEINTR)
      reportError(LUM_CString(), code, _T("accept failed"));
    return;
  }
  if (static_cast<int>(m_connections.size()) >= kMaxConnections || connectionsFrom(peer) >= kMaxConnectionsPerSender) {
    NEB_CProbeSocket::close(connection);
    return;
  }
  m_connections.push_back({connection, peer, Clock::now()});
}

void NEB_CTcpipListener::closeIdleConnections() {
  Clock::time_point now = Clock::now();
  for (size_t i = m_connections.size(); i-- > 0;)
    if (m_connections[i].heard + m_idleTime <= now)
      forgetConnection(i);
}

int NEB_CTcpipListener::untilNextIdle() const {
  if (m_connections.empty())
    return -1;
  Clock::time_point next = Clock::time_point::max();
  for (const Connection &connection : m_connections)
    next = std::min(next, connection.heard + m_idleTime);
  // Rounded up, so that the wait never ends just before the time.
  long long wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::max(0LL, std::min<long long>(wait, INT_MAX)));
}

// What is ready is read before the idle connections are closed: data that waited for this
// thread is no silence of the sender.
void NEB_CTcpipListener::receive(int socket) {
  int wait = untilNextIdle();
  std::vector<int> sockets(1, socket);
  for (const Connection &connection : m_connections)
    sockets.push_back(connection.socket);
  std::vector<bool> ready;
  NEB_CProbeSocket::EWait waited = NEB_CProbeSocket::waitReadable(sockets, ready, wakeEvent(), wait);
  if (waited == NEB_CProbeSocket::WOKEN || stopping())
    return;
  if (waited == NEB_CProbeSocket::FAILED) {
    int code = WSAGetLastError();
    if (code != WSAEINTR)
      reportError(LUM_CString(), code, _T("select failed"));
    return;
  }
  if (waited == NEB_CProbeSocket::READY) {
    for (size_t i = m_connections.size(); i-- > 0;) {
      if (ready[i + 1])
        readConnection(i);
    }
    if (ready[0])
      acceptConnection(socket);
  }
  closeIdleConnections();
}
