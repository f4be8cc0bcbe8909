/*
 * Wraps the IPv4 socket calls the probes use in a Winsock-like form: failures return -1 and leave
 * a translated code for WSAGetLastError. Sockets are created non-blocking, so sends and receives
 * return at once, and waiting happens in connect and waitReadable, which also watch a wake event.
 * Addresses held as numbers are in network byte order, while ports are passed in host order and
 * converted here.
 */
#include "NEB_CProbeSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "NEB_CWakeEvent.h"
#include "win32_error.h"

namespace {

// Returns -1 so that callers can record the error and fail in one statement.
int failWith(int err) {
  WSASetLastError(win32::errnoToWsa(err));
  return -1;
}

// Call it directly after the failed call, before anything else can change errno.
int fail() { return failWith(errno); }

// Only a dotted IPv4 address names a destination: the old conversion answered all ones
// (the broadcast address) for any other text.
bool destination(const LUM_CString &address, int port, sockaddr_in &to) {
  to = sockaddr_in{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, address.mb_str(), &to.sin_addr) == 1;
}

LUM_CString senderText(const sockaddr_in &from) {
  return NEB_CProbeSocket::addressText(from.sin_addr.s_addr);
}

int socketOf(int type) {
  // Every wait is a poll with the wake-up, so no call needs to block.
  int socket = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return socket >= 0 ? socket : fail();
}

} // namespace

int NEB_CProbeSocket::createStream() { return socketOf(SOCK_STREAM); }

int NEB_CProbeSocket::createDatagram() { return socketOf(SOCK_DGRAM); }

int NEB_CProbeSocket::allowAddressReuse(int socket) {
  int on = 1;
  return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : fail();
}

int NEB_CProbeSocket::bindAny(int socket, int port) {
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(port));
  return bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 ? 0 : fail();
}

// The address is already in network order and is copied as it is; only the port is converted.
int NEB_CProbeSocket::bindTo(int socket, unsigned long address, int port) {
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = static_cast<in_addr_t>(address);
  local.sin_port = htons(static_cast<uint16_t>(port));
  return bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 ? 0 : fail();
}

int NEB_CProbeSocket::listen(int socket, int backlog) {
  return ::listen(socket, backlog) == 0 ? 0 : fail();
}

// Starts the connection without blocking, then waits until it is decided, the time runs out
// (WSAETIMEDOUT) or the wake event is set (WSAEINTR). On failure the socket stays open and remains
// the caller's to close.
int NEB_CProbeSocket::connect(int socket, const LUM_CString &address, int port, int milliseconds,
                              const NEB_CWakeEvent &wake) {
  sockaddr_in to;
  if (!destination(address, port, to)) {
    WSASetLastError(WSAEADDRNOTAVAIL);
    return -1;
  }
  if (::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
    return 0;
  // EINPROGRESS only means that the handshake is under way; any other error is final.
  if (errno != EINPROGRESS)
    return fail();
  pollfd waits[2] = {{socket, POLLOUT, 0}, {wake.handle(), POLLIN, 0}};
  int ready;
  do
    ready = poll(waits, wake.handle() >= 0 ? 2 : 1, milliseconds);
  while (ready < 0 && errno == EINTR);
  if (ready < 0)
    return fail();
  if (waits[1].revents != 0) {
    WSASetLastError(WSAEINTR);
    return -1;
  }
  if (ready == 0) {
    WSASetLastError(WSAETIMEDOUT);
    return -1;
  }
  // The socket turns writable after a refused connection too, so only SO_ERROR tells success from
  // failure.
  int err = 0;
  socklen_t size = sizeof err;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &size) != 0)
    return fail();
  return err == 0 ? 0 : failWith(err);
}

// May send less than length; the return value is the count taken. MSG_NOSIGNAL turns a closed peer
// into an error instead of a SIGPIPE that would end the process.
int NEB_CProbeSocket::send(int socket, const char *data, int length) {
  ssize_t sent = ::send(socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
  return sent >= 0 ? static_cast<int>(sent) : fail();
}

int NEB_CProbeSocket::sendTo(int socket, const LUM_CString &address, int port, const char *data, int length) {
  sockaddr_in to;
  if (!destination(address, port, to)) {
    WSASetLastError(WSAEADDRNOTAVAIL);
    return -1;
  }
  ssize_t sent = ::sendto(socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr *>(&to), sizeof to);
  return sent >= 0 ? static_cast<int>(sent) : fail();
}

// On a stream, 0 means that the peer has closed its side; no data yet is a failure with -1.
int NEB_CProbeSocket::receive(int socket, char *buffer, int size) {
  ssize_t got = ::recv(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  return got >= 0 ? static_cast<int>(got) : fail();
}

int NEB_CProbeSocket::receiveFrom(int socket, char *buffer, int size, LUM_CString &sender) {
  sockaddr_in from = {};
  socklen_t fromSize = sizeof from;
  ssize_t got = ::recvfrom(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr *>(&from), &fromSize);
  if (got < 0)
    return fail();
  sender = senderText(from);
  return static_cast<int>(got);
}

int NEB_CProbeSocket::accept(int socket, LUM_CString &peer) {
  sockaddr_in from = {};
  socklen_t fromSize = sizeof from;
  // Linux doesn't pass the listening socket's non-blocking flag on, so it is asked for again.
  int accepted = ::accept4(socket, reinterpret_cast<sockaddr *>(&from), &fromSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (accepted < 0)
    return fail();
  peer = senderText(from);
  return accepted;
}

// Resets the caller's variable, so that a second close can't hit a descriptor number reused
// meanwhile.
void NEB_CProbeSocket::close(int &socket) {
  if (socket >= 0)
    ::close(socket);
  socket = kNone;
}

// Fills ready, one flag per socket in the same order, only when it returns READY; otherwise ready
// keeps its old content.
NEB_CProbeSocket::EWait NEB_CProbeSocket::waitReadable(const std::vector<int> &sockets, std::vector<bool> &ready,
                                                       const NEB_CWakeEvent &wake, int milliseconds) {
  std::vector<pollfd> waits;
  for (int socket : sockets)
    waits.push_back({socket, POLLIN, 0});
  // Kept last, so that waits[i] still belongs to sockets[i]. poll ignores a negative handle, which
  // leaves plain waiting.
  waits.push_back({wake.handle(), POLLIN, 0});
  int count = poll(waits.data(), waits.size(), milliseconds);
  if (count < 0) {
    fail();
    return FAILED;
  }
  if (waits.back().revents != 0)
    return WOKEN;
  if (count == 0)
    return TIMED_OUT;
  ready.assign(sockets.size(), false);
  // Errors and hang-ups count as ready too; the next receive then reports them.
  for (size_t i = 0; i < sockets.size(); ++i)
    ready[i] = waits[i].revents != 0;
  return READY;
}

int NEB_CProbeSocket::setMulticastTtl(int socket, int ttl) {
  return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 ? 0 : fail();
}

// Joining and leaving need the same group and interface address, since the pair names the
// membership.
int NEB_CProbeSocket::changeMembership(int socket, unsigned long group, unsigned long interfaceAddress, bool join) {
  ip_mreq request = {};
  request.imr_multiaddr.s_addr = static_cast<in_addr_t>(group);
  request.imr_interface.s_addr = static_cast<in_addr_t>(interfaceAddress);
  int option = join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP;
  return setsockopt(socket, IPPROTO_IP, option, &request, sizeof request) == 0 ? 0 : fail();
}

// By default Linux also delivers datagrams for groups that other sockets on the host joined;
// turning the option off limits this socket to its own memberships.
int NEB_CProbeSocket::receiveOwnGroupsOnly(int socket) {
  int all = 0;
  return setsockopt(socket, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all) == 0 ? 0 : fail();
}

// Accepts dotted IPv4 text only, not host names; on failure networkOrder is unchanged.
bool NEB_CProbeSocket::parseAddress(const LUM_CString &text, unsigned long &networkOrder) {
  in_addr address = {};
  if (inet_pton(AF_INET, text.mb_str(), &address) != 1)
    return false;
  networkOrder = address.s_addr;
  return true;
}

bool NEB_CProbeSocket::isMulticast(unsigned long networkOrder) {
  return (ntohl(static_cast<uint32_t>(networkOrder)) & 0xF0000000u) == 0xE0000000u;
}

LUM_CString NEB_CProbeSocket::addressText(unsigned long networkOrder) {
  in_addr address = {};
  address.s_addr = static_cast<in_addr_t>(networkOrder);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return LUM_CString(text);
}
