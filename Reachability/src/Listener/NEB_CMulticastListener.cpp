/*
 * Receives datagrams for one multicast group on the probe thread. Each receive call waits once,
 * then parses one datagram, renews the group membership after a quiet wait, or reports an error.
 */
#include "NEB_CMulticastListener.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

NEB_CMulticastListener::NEB_CMulticastListener(NEB_IProbeReporter *reporter, int port, const LUM_CString &group)
    : NEB_CListener(reporter, NEB_EProbeKind_MULTICAST_LISTENER, port, false, false),
      m_membership(group, NEB_EProbeKind_MULTICAST_LISTENER, port, reporter) {
  // Launched here and not in the base constructor, where the membership does not exist yet and
  // receive is still pure virtual.
  launch();
}

NEB_CMulticastListener::~NEB_CMulticastListener() { shutdown(); }

int NEB_CMulticastListener::createSocket() {
  int socket = NEB_CProbeSocket::createDatagram();
  if (socket < 0)
    return socket;
  if (NEB_CProbeSocket::allowAddressReuse(socket) != 0 || NEB_CProbeSocket::receiveOwnGroupsOnly(socket) != 0) {
    // Saved and set again because closing the socket may change the error code, which
    // StartListening puts into its status text.
    int code = WSAGetLastError();
    NEB_CProbeSocket::close(socket);
    WSASetLastError(code);
    return NEB_CProbeSocket::kNone;
  }
  return socket;
}

int NEB_CMulticastListener::bindSocket(int socket, int port) {
  return NEB_CProbeSocket::bindTo(socket, m_membership.group(), port);
}

// Asked before a socket is made; the text becomes the status text and the start returns 601.
const TCHAR *NEB_CMulticastListener::refusal() const {
  return m_membership.valid() ? nullptr : _T("not a multicast group");
}

void NEB_CMulticastListener::receive(int socket) {
  std::vector<bool> ready;
  NEB_CProbeSocket::EWait waited = NEB_CProbeSocket::waitReadable({socket}, ready, wakeEvent(), kQuietTime);
  // Checked before the failure branch, so that a stop is not reported as an error.
  if (waited == NEB_CProbeSocket::WOKEN || stopping())
    return;
  if (waited == NEB_CProbeSocket::FAILED) {
    int code = WSAGetLastError();
    if (code != WSAEINTR && code != WSAENOTSOCK)
      reportError(m_membership.groupText(), code, _T("select failed"));
    return;
  }
  // Each call starts a new wait, so a datagram every three seconds keeps putting the renewal off.
  if (waited == NEB_CProbeSocket::TIMED_OUT) {
    m_membership.renew(socket, false);
    return;
  }
  char buffer[kReceiveSize];
  LUM_CString sender;
  int count = NEB_CProbeSocket::receiveFrom(socket, buffer, sizeof buffer, sender);
  if (count < 0) {
    int code = WSAGetLastError();
    if (code != WSAEINTR && code != WSAENOTSOCK && code != WSAEWOULDBLOCK)
      reportError(m_membership.groupText(), code, _T("recvfrom failed"));
    return;
  }
  parsePacket(sender, buffer, count);
}
