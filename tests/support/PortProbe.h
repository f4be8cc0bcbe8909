// Whether a peer reaches a TCP port of another device: a listener that the kernel completes
// connections for (nothing accepts them), and a connection attempt from another namespace that
// waits for its answer. A firewall that drops gives no answer: the attempt then ends after its
// wait, which only ever makes a reachable port look closed on a machine too slow to answer
// within it, never the reverse.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class PortListener {
public:
  // Call on a thread inside the listening device's namespace.
  explicit PortListener(int port, int type = SOCK_STREAM) {
    m_fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
           (type != SOCK_STREAM || listen(m_fd, 16) == 0);
  }
  ~PortListener() {
    if (m_fd >= 0)
      close(m_fd);
  }
  PortListener(const PortListener &) = delete;
  PortListener &operator=(const PortListener &) = delete;
  bool ok() const { return m_ok; }

private:
  int m_fd = -1;
  bool m_ok = false;
};

// A TCP connection to host:port made within waitMs: its descriptor, or -1.
inline int tcpConnected(const std::string &host, int port, int waitMs) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  if (!connected) {
    pollfd watch{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    connected = poll(&watch, 1, waitMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  if (!connected) {
    close(fd);
    return -1;
  }
  return fd;
}

// Call on a thread inside the connecting device's namespace: true when the connection is made
// within waitMs.
inline bool tcpReaches(const std::string &host, int port, int waitMs = 3000) {
  const int fd = tcpConnected(host, port, waitMs);
  if (fd >= 0)
    close(fd);
  return fd >= 0;
}

// Call on a thread inside the connecting device's namespace: true when the connection is made and a
// byte sent on it is acknowledged within waitMs, so that the peer's packets after the handshake
// pass too (the other end's kernel acknowledges it; nothing needs to accept the connection).
inline bool tcpCarries(const std::string &host, int port, int waitMs = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const int fd = tcpConnected(host, port, waitMs);
  if (fd < 0)
    return false;
  bool acknowledged = send(fd, "x", 1, MSG_NOSIGNAL) == 1;
  while (acknowledged) {
    int unacknowledged = 0; // bytes sent that the other end has not acknowledged
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 ||
        (unacknowledged > 0 && std::chrono::steady_clock::now() >= deadline))
      acknowledged = false;
    else if (unacknowledged == 0)
      break;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
  return acknowledged;
}

} // namespace testsupport
