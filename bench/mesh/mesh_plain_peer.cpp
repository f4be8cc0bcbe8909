// The mesh benchmark's baseline device: one thread on plain sockets doing what the mesh needs
// of a device and nothing more. It announces itself by a UDP broadcast when told to, hears
// the others' announcements, and keeps one TCP connection a pair: the device with the lower
// address calls, and each side sends one short greeting. A peer counts once its greeting has
// come. It answers the device host's commands the benchmark gives ("start", "register",
// "net", "announce", "peers", "quit"), one line each, so that the benchmark drives both alike.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A single poll loop does all the work: main opens the sockets through listen, then calls serve
// until it returns false. A connection begins either in call, after a heard announcement, or in
// acceptCalls, then passes through greet, and counts in peers once serveConnection has received
// from it. The known addresses and the connection table are shared by these steps, and drop takes
// a lost peer out of both so that it can be met again. Nothing locks, since only one thread runs.
const unsigned short kUdpPort = 7941;
const unsigned short kTcpPort = 7942;
const char kAnnouncement[] = "PLAIN-PEER";
const char kGreeting[] = "HELLO-PEER-0001";

struct Connection {
  bool greeted = false;
  bool connecting = false;
};

int nonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  return fd;
}

// Flushed after each line because stdout into a pipe is block-buffered, and a driver waiting for
// the answer would not see it.
void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class PlainPeer {
public:
  bool listen() {
    m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Without SO_BROADCAST the kernel refuses a sendto to a broadcast address.
    setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // The zeroed address means any interface; the same structure serves both binds, with only the
    // port changed.
    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(kUdpPort);
    if (bind(m_udp, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0)
      return false;
    // Non-blocking, because hearAnnouncements reads until nothing is left and would otherwise hang
    // the loop on its last read.
    nonBlocking(m_udp);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    local.sin_port = htons(kTcpPort);
    if (bind(m_listener, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 ||
        ::listen(m_listener, 4096) != 0)
      return false;
    nonBlocking(m_listener);
    findAddresses();
    return true;
  }

  void announce() {
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(kUdpPort);
    for (uint32_t broadcast : m_broadcasts) {
      target.sin_addr.s_addr = broadcast;
      // The terminating zero is sent too, 11 bytes in all, and the receiver checks for exactly
      // that length.
      sendto(m_udp, kAnnouncement, sizeof(kAnnouncement), 0, reinterpret_cast<struct sockaddr *>(&target),
             sizeof(target));
    }
  }

  int peers() const {
    int count = 0;
    for (const auto &entry : m_connections)
      count += entry.second.greeted ? 1 : 0;
    return count;
  }

  // Waits for the next event of any socket or of standard input; false once input ends.
  bool serve() {
    // The three fixed sockets hold slots 0 to 2 and the connections follow from slot 3; the checks
    // below rely on this order.
    std::vector<struct pollfd> fds = {{0, POLLIN, 0}, {m_udp, POLLIN, 0}, {m_listener, POLLIN, 0}};
    // A pending connect reports its end by becoming writable, so it waits for POLLOUT; an
    // established connection waits for data.
    for (const auto &entry : m_connections)
      fds.push_back({entry.first, static_cast<short>(entry.second.connecting ? POLLOUT : POLLIN), 0});
    // There is no timeout. A signal that interrupts the wait returns true, so main simply calls
    // again; other errors end the program.
    if (poll(fds.data(), fds.size(), -1) < 0)
      return errno == EINTR;
    if ((fds[1].revents & POLLIN) != 0)
      hearAnnouncements();
    if ((fds[2].revents & POLLIN) != 0)
      acceptCalls();
    // Connections made earlier in this round are not in the list yet and are polled in the next
    // one.
    for (size_t i = 3; i < fds.size(); ++i)
      if (fds[i].revents != 0)
        serveConnection(fds[i].fd, fds[i].revents);
    // POLLHUP is checked as well, so that a closed input pipe leads to a read of 0 and ends the
    // loop.
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0)
      return readCommands();
    return true;
  }

private:
  // Runs once, from listen, so addresses given to an interface later are not noticed. If the query
  // fails both lists stay empty and announce sends nothing.
  void findAddresses() {
    struct ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
      return;
    for (struct ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
        continue;
      m_own.insert(reinterpret_cast<struct sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
      if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr)
        m_broadcasts.push_back(reinterpret_cast<struct sockaddr_in *>(entry->ifa_broadaddr)->sin_addr.s_addr);
    }
    freeifaddrs(interfaces);
  }

  void hearAnnouncements() {
    // Larger than the announcement, so a longer datagram gives a larger count and is rejected
    // rather than cut to a matching length.
    char buffer[64];
    for (;;) {
      struct sockaddr_in sender = {};
      socklen_t length = sizeof(sender);
      ssize_t got = recvfrom(m_udp, buffer, sizeof(buffer), 0, reinterpret_cast<struct sockaddr *>(&sender), &length);
      if (got < 0)
        return;
      // The device's own broadcasts can come back to it; the check against its own addresses keeps
      // it from calling itself.
      uint32_t address = sender.sin_addr.s_addr;
      if (got != sizeof(kAnnouncement) || std::memcmp(buffer, kAnnouncement, sizeof(kAnnouncement)) != 0 ||
          m_own.count(address) != 0 || m_known.count(address) != 0)
        continue;
      // One connection a pair: the lower address calls.
      if (!m_own.empty() && ntohl(*m_own.begin()) > ntohl(address))
        continue;
      call(address);
    }
  }

  void call(uint32_t address) {
    int fd = nonBlocking(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(kTcpPort);
    target.sin_addr.s_addr = address;
    int result = connect(fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target));
    if (result != 0 && errno != EINPROGRESS) {
      close(fd);
      return;
    }
    // Recorded only once the connect has succeeded or is under way, so after an immediate failure
    // the next announcement tries again.
    m_known.insert(address);
    // The entry must exist before greet runs, because greet may drop the connection and erase it.
    m_connections[fd].connecting = result != 0;
    if (result == 0)
      greet(fd);
  }

  void acceptCalls() {
    for (;;) {
      struct sockaddr_in peer = {};
      socklen_t length = sizeof(peer);
      int fd = accept4(m_listener, reinterpret_cast<struct sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0)
        return;
      m_known.insert(peer.sin_addr.s_addr);
      // Indexing creates the entry with both flags false: connected, not yet greeted.
      m_connections[fd];
      greet(fd);
    }
  }

  void greet(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. A partial send is treated as a failure.
    if (send(fd, kGreeting, sizeof(kGreeting), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(kGreeting)))
      drop(fd);
  }

  void serveConnection(int fd, short events) {
    auto found = m_connections.find(fd);
    if (found == m_connections.end())
      return;
    if (found->second.connecting) {
      int error = 0;
      socklen_t length = sizeof(error);
      // Writability alone does not tell success from failure; SO_ERROR holds the outcome of the
      // connect.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0 || (events & POLLOUT) == 0) {
        drop(fd);
        return;
      }
      found->second.connecting = false;
      greet(fd);
      return;
    }
    char buffer[64];
    ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    // 0 means the peer closed and a negative count is an error. The entry is gone after drop, so
    // the iterator must not be used again.
    if (got <= 0) {
      drop(fd);
      return;
    }
    found->second.greeted = true;
  }

  void drop(int fd) {
    struct sockaddr_in peer = {};
    socklen_t length = sizeof(peer);
    // The peer's address has to be read while the descriptor is still open. Forgetting it lets a
    // later announcement start a new call.
    if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &length) == 0)
      m_known.erase(peer.sin_addr.s_addr);
    m_connections.erase(fd);
    close(fd);
  }

  bool readCommands() {
    char buffer[4096];
    // One read per poll: standard input is left blocking here, and a second read could stall the
    // sockets.
    ssize_t got = read(0, buffer, sizeof(buffer));
    if (got <= 0)
      return false;
    m_input.append(buffer, static_cast<size_t>(got));
    // An unfinished line stays for the next read: "sta" followed by "rt\npee" runs "start" and
    // keeps "pee".
    for (size_t end; (end = m_input.find('\n')) != std::string::npos;) {
      std::string line = m_input.substr(0, end);
      m_input.erase(0, end + 1);
      if (!runCommand(line))
        return false;
    }
    return true;
  }

  bool runCommand(const std::string &line) {
    // Without a space find gives npos and the whole line is the command; "register 1" is cut to
    // "register".
    std::string command = line.substr(0, line.find(' '));
    if (command == "start")
      say("started uid=plain level=0");
    else if (command == "register")
      say("registered 1 0");
    else if (command == "net")
      say(std::string("net ") + (m_udp >= 0 && m_listener >= 0 ? "0" : "1") + " port=" + std::to_string(kTcpPort));
    else if (command == "announce")
      announce(), say("announced 0 iamhere=1");
    else if (command == "peers")
      say("peers " + std::to_string(peers()));
    else if (command == "quit")
      return false;
    else if (!command.empty())
      say("unknown " + command);
    return true;
  }

  int m_udp = -1;
  int m_listener = -1;
  // Addresses are kept in network byte order throughout and converted only to compare which is
  // lower.
  std::set<uint32_t> m_own;
  std::vector<uint32_t> m_broadcasts;
  // Addresses with a call made or accepted; their repeated announcements are ignored, which keeps
  // a pair from connecting twice.
  std::set<uint32_t> m_known;
  std::map<int, Connection> m_connections;
  std::string m_input;
};

} // namespace

int main() {
  PlainPeer peer;
  if (!peer.listen()) {
    std::fprintf(stderr, "cannot listen: %s\n", std::strerror(errno));
    return 1;
  }
  while (peer.serve()) {
  }
  return 0;
}
