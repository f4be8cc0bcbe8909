#include "NEB_CTcpipListener.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

NEB_CTcpipListener::NEB_CTcpipListener(NEB_IProbeReporter *reporter, int port)
    : NEB_CListener(reporter, NEB_EProbeKind_TCPIP_LISTENER, port, true, true) {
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
  for (int &connection : m_connections)
    NEB_CProbeSocket::close(connection);
  m_connections.clear();
  m_peers.clear();
}

void NEB_CTcpipListener::forgetConnection(size_t index) {
  NEB_CProbeSocket::close(m_connections[index]);
  m_connections.erase(m_connections.begin() + static_cast<long>(index));
  m_peers.erase(m_peers.begin() + static_cast<long>(index));
}

void NEB_CTcpipListener::readConnection(size_t index) {
  char buffer[kReceiveSize];
  int count = NEB_CProbeSocket::receive(m_connections[index], buffer, sizeof buffer);
  if (count > 0) {
    parsePacket(m_peers[index], buffer, count);
    return;
  }
  if (count == 0) { // the sender closed
    forgetConnection(index);
    return;
  }
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINTR)
    return;
  reportError(m_peers[index], code, LUM_CString(_T("recv failed ")) + code);
  forgetConnection(index);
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
  if (static_cast<int>(m_connections.size()) >= kMaxConnections) {
    NEB_CProbeSocket::close(connection);
    return;
  }
  m_connections.push_back(connection);
  m_peers.push_back(peer);
}

void NEB_CTcpipListener::receive(int socket) {
  std::vector<int> sockets(1, socket);
  sockets.insert(sockets.end(), m_connections.begin(), m_connections.end());
  std::vector<bool> ready;
  NEB_CProbeSocket::EWait waited = NEB_CProbeSocket::waitReadable(sockets, ready, wakeEvent(), -1);
  if (waited == NEB_CProbeSocket::WOKEN || stopping())
    return;
  if (waited == NEB_CProbeSocket::FAILED) {
    int code = WSAGetLastError();
    if (code != WSAEINTR)
      reportError(LUM_CString(), code, _T("select failed"));
    return;
  }
  for (size_t i = m_connections.size(); i-- > 0;) {
    if (ready[i + 1])
      readConnection(i);
  }
  if (ready[0])
    acceptConnection(socket);
}
