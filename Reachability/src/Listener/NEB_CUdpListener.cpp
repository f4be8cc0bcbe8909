/*
 * Receives unicast diagnostic datagrams on the probe thread, one for each receive call, and hands
 * them to the base class to parse.
 */
#include "NEB_CUdpListener.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

NEB_CUdpListener::NEB_CUdpListener(NEB_IProbeReporter *reporter, int port)
    : NEB_CListener(reporter, NEB_EProbeKind_UDP_LISTENER, port, false, false) {
  launch();
}

NEB_CUdpListener::~NEB_CUdpListener() { shutdown(); }

int NEB_CUdpListener::createSocket() { return NEB_CProbeSocket::createDatagram(); }

void NEB_CUdpListener::receive(int socket) {
  std::vector<bool> ready;
  // No time limit: with no membership to renew, only a datagram, a wake or a failure ends the
  // wait.
  NEB_CProbeSocket::EWait waited = NEB_CProbeSocket::waitReadable({socket}, ready, wakeEvent(), -1);
  if (waited == NEB_CProbeSocket::WOKEN || stopping())
    return;
  char buffer[kReceiveSize];
  LUM_CString sender;
  // A failed wait becomes -1 too, so both failures share the report below.
  int count = waited == NEB_CProbeSocket::READY
                  ? NEB_CProbeSocket::receiveFrom(socket, buffer, sizeof buffer, sender)
                  : -1;
  // An empty datagram is valid in UDP and is no error.
  if (count == 0)
    return;
  if (count < 0) {
    int code = WSAGetLastError();
    if (code != WSAEINTR && code != WSAEWOULDBLOCK)
      reportError(LUM_CString(), code, _T("recvfrom failed"));
    return;
  }
  parsePacket(sender, buffer, count);
}
