/*
 * Sends DHCP messages as UDP datagrams out of one named link, and looks up the IPv4 address by
 * which the server identifies itself there. Both methods open a socket of their own and close it
 * on return, so none is kept between calls. Addresses are in network byte order, the port in host
 * order.
 */
#include "DhcpLinkSender.h"

#include "DhcpTrace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const TCHAR *const kFile = _T("PWS/DHCP Server/DhcpLinkSender");
const TCHAR *const kClass = _T("CDhcpTransaction");
const int kSendAttempts = 10;

class Socket {
public:
  Socket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (m_fd >= 0)
      close(m_fd);
  }
  // A copy would close the same descriptor twice.
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

} // namespace

uint32_t CDhcpLinkSender::serverIdentifier() {
  uint32_t loopback = htonl(INADDR_LOOPBACK);
  Socket probe;
  // The name must leave room for its terminating zero in ifr_name: with an IFNAMSIZ of 16, 15
  // characters fit. The zeroed request supplies that zero.
  if (probe.fd() < 0 || m_linkName.size() >= IFNAMSIZ)
    return loopback;
  ifreq request{};
  std::memcpy(request.ifr_name, m_linkName.c_str(), m_linkName.size());
  request.ifr_addr.sa_family = AF_INET;
  // A link without an IPv4 address fails here and yields 127.0.0.1.
  if (ioctl(probe.fd(), SIOCGIFADDR, &request) != 0)
    return loopback;
  return reinterpret_cast<sockaddr_in *>(&request.ifr_addr)->sin_addr.s_addr;
}

void CDhcpLinkSender::send(const uint8_t *bytes, size_t length, uint32_t address, uint16_t port) {
  dhcptrace::trace(kFile, __LINE__, kClass, _T("SendDhcpMessage"), _T("SendDhcpMessage() called"));
  Socket out;
  if (out.fd() < 0) {
    dhcptrace::report(kFile, __LINE__, kClass, _T("SendDhcpMessage"), _T("socket failed"));
    return;
  }
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
  dhcptrace::trace(kFile, __LINE__, kClass, _T("SendDhcpMessage"),
                   LUM_CString(_T("sending directed UDP to address: ")) + LUM_CString(dotted));
  // The client has no address yet on this link: a broadcast, bound to the link, is the one
  // way a reply reaches it.
  int broadcast = address == htonl(INADDR_BROADCAST) ? 1 : 0;
  setsockopt(out.fd(), SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof(broadcast));
  if (setsockopt(out.fd(), SOL_SOCKET, SO_BINDTODEVICE, m_linkName.c_str(),
                 static_cast<socklen_t>(m_linkName.size())) != 0) {
    dhcptrace::report(kFile, __LINE__, kClass, _T("SendDhcpMessage"),
                      LUM_CString(_T("ERROR: cannot bind to link, error: ")) + errno);
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  // Up to ten tries follow one another without a pause, until one sends the full length. After the
  // tenth failure the method simply returns, so the failure shows only in the reports.
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    if (sendto(out.fd(), bytes, length, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
        static_cast<ssize_t>(length))
      return;
    dhcptrace::report(kFile, __LINE__, kClass, _T("SendDhcpMessage"),
                      LUM_CString(_T("ERROR: sendto failed. Error: ")) + errno);
  }
}
