/*
 * Gives the base sender stream sockets and a bounded connect; the base connects before the first
 * packet and again whenever a failed send has dropped the socket.
 */
#include "NEB_CTcpipConnector.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"

NEB_CTcpipConnector::NEB_CTcpipConnector(NEB_IProbeReporter *reporter, const LUM_CString &address, int port,
                                         const LUM_CString &payload, int periodMs)
    : NEB_CConnector(NEB_EProbeKind_TCPIP_CONNECTOR, reporter, address, port, payload, periodMs, 0, true, false) {
  launch();
}

NEB_CTcpipConnector::~NEB_CTcpipConnector() { shutdown(); }

int NEB_CTcpipConnector::createSocket() { return NEB_CProbeSocket::createStream(); }

// Address and port go unused, as the connection already fixes the destination.
int NEB_CTcpipConnector::send(int socket, const LUM_CString &, int, const char *data, int length) {
  return NEB_CProbeSocket::send(socket, data, length);
}

int NEB_CTcpipConnector::connect(int socket, const LUM_CString &address, int port) {
  // A period of 500 waits up to 1000, one of 30000 up to 20000.
  int wait = period();
  if (wait < kShortestConnectWait)
    wait = kShortestConnectWait;
  if (wait > kLongestConnectWait)
    wait = kLongestConnectWait;
  return NEB_CProbeSocket::connect(socket, address, port, wait, wakeEvent());
}
