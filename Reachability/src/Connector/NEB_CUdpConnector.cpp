/*
 * Gives the base sender plain datagram sockets, with the destination named again on each send, so
 * no connect step is needed.
 */
#include "NEB_CUdpConnector.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"

NEB_CUdpConnector::NEB_CUdpConnector(NEB_IProbeReporter *reporter, const LUM_CString &address, int port,
                                     const LUM_CString &payload, int periodMs)
    : NEB_CConnector(NEB_EProbeKind_UDP_CONNECTOR, reporter, address, port, payload, periodMs, 0, false, false) {
  // Launched here and not in the base constructor, where createSocket and send are still pure
  // virtual.
  launch();
}

NEB_CUdpConnector::~NEB_CUdpConnector() { shutdown(); }

int NEB_CUdpConnector::createSocket() { return NEB_CProbeSocket::createDatagram(); }

int NEB_CUdpConnector::send(int socket, const LUM_CString &address, int port, const char *data, int length) {
  return NEB_CProbeSocket::sendTo(socket, address, port, data, length);
}
