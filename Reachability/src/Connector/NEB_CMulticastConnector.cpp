/*
 * Sends datagrams to a group and keeps this device joined to it. The joins hang on the base's
 * time-to-live step, which runs once for each new socket, so a socket made after a failure or a
 * restart joins again.
 */
#include "NEB_CMulticastConnector.h"

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

NEB_CMulticastConnector::NEB_CMulticastConnector(NEB_IProbeReporter *reporter, const LUM_CString &group, int port,
                                                 const LUM_CString &payload, int periodMs, int ttl)
    : NEB_CConnector(NEB_EProbeKind_MULTICAST_CONNECTOR, reporter, group, port, payload, periodMs, ttl, false, true),
      m_membership(group, NEB_EProbeKind_MULTICAST_CONNECTOR, port, reporter) {
  // Launched once m_membership is built, because the thread reaches it through setTtl.
  launch();
}

// The thread must end before m_membership is destroyed.
NEB_CMulticastConnector::~NEB_CMulticastConnector() { shutdown(); }

int NEB_CMulticastConnector::createSocket() { return NEB_CProbeSocket::createDatagram(); }

int NEB_CMulticastConnector::send(int socket, const LUM_CString &address, int port, const char *data, int length) {
  return NEB_CProbeSocket::sendTo(socket, address, port, data, length);
}

int NEB_CMulticastConnector::setTtl(int socket, int ttl) {
  int result = NEB_CProbeSocket::setMulticastTtl(socket, ttl);
  // The caller reports a failed time-to-live with its code: keep it past the joins.
  int code = WSAGetLastError();
  m_membership.renew(socket, true);
  WSASetLastError(code);
  return result;
}

const TCHAR *NEB_CMulticastConnector::refusal() const {
  return m_membership.valid() ? nullptr : _T("not a multicast group");
}
