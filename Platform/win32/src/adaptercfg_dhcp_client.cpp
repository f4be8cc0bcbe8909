// The DHCP client of the adapter layer: one thread per link that asks for a lease, keeps the
// granted address on the link for the lease's time, renews it at half time and releases it on
// request. It talks through a UDP socket bound to the link with the broadcast flag set, so a
// DHCP server on this same machine (another link of it) is heard as well as a remote one.
#include "adaptercfg_dhcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace win32::adaptercfg::dhcp {

namespace {

using Clock = std::chrono::steady_clock;

// Runs one worker thread per link that takes it through discovery, request, binding and renewal.
// The outside calls find the link's client in a shared map and hand it commands through a single
// slot and an eventfd; the worker picks them up between polls and does the socket and address work
// itself. Only the worker changes the lease, and it does so under the client's lock so that other
// threads can read the server. A new thread inherits the network namespace of its creator, so a
// client must be started from a thread in the namespace of its link.
const auto kReplyWait = std::chrono::seconds(4);
const auto kLongestBackoff = std::chrono::seconds(16);
// The longest sleep of a usable client, and so how late a deadline may be noticed.
const auto kTick = std::chrono::seconds(1);
// Keeps a tiny or zero lease from causing constant renewal: 0 seconds is treated as 10, renewed
// after 5.
const uint32_t kShortestLease = 10;
const auto kReleaseWait = std::chrono::seconds(10);

uint32_t newXid() {
  uint32_t xid = 0;
  // Repeats when a signal interrupts the call, so a partly filled number is never used.
  while (getrandom(&xid, sizeof xid, 0) != static_cast<ssize_t>(sizeof xid))
    ;
  return xid;
}

// The natural mask of an address's class, for a server that sends none.
uint32_t classfulMask(uint32_t address) {
  uint32_t first = ntohl(address) >> 24;
  return htonl(first < 128 ? 0xff000000u : first < 192 ? 0xffff0000u : 0xffffff00u);
}

// Needs both the administrative flag and the carrier; a link that cannot be queried counts as not
// running.
bool linkRunning(const std::string &link) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  // The structure starts zeroed and one byte is held back, so the name stays terminated even when
  // it is cut.
  strncpy(request.ifr_name, link.c_str(), IF_NAMESIZE - 1);
  bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (fd >= 0)
    ::close(fd);
  return ok && (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

// Leaves mac untouched when the query fails.
bool macOf(const std::string &link, Mac &mac) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  strncpy(request.ifr_name, link.c_str(), IF_NAMESIZE - 1);
  bool ok = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  if (fd >= 0)
    ::close(fd);
  if (ok)
    memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
  return ok;
}

// Link changes of the namespace, so that no carrier loss goes unseen between two looks.
int openLinkWatch() {
  // Non-blocking, because watchLink reads until nothing is left.
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0)
    return -1;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int openClientSocket(const std::string &link) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(68);
  // Binding to the device keeps each client to its own link, and address reuse lets several of
  // them share port 68. Both must be set before bind. The local address stays the wildcard, since
  // the link may have no address yet.
  if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, link.c_str(), static_cast<socklen_t>(link.size())) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One link's client. Public methods run on the callers' threads and touch only the fields guarded
// by m_lock and the wake descriptor; the state machine belongs to m_thread.
class Client {
public:
  explicit Client(int index) : m_index(index), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, not in the initializer list, because run uses members that are declared
    // after m_thread and must be initialized first.
    m_thread = std::thread([this] { run(); });
  }
  ~Client() {
    // After stop(true) this does not cancel the release still pending, because post keeps the
    // first stop. The descriptor is closed only after the join, as the worker polls it until it
    // ends.
    post(Command::Stop);
    m_thread.join();
    ::close(m_wake);
  }
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  void stop(bool release) { post(release ? Command::StopReleasing : Command::Stop); }
  void restart() { post(Command::Restart); }
  bool release() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The ticket tells this request's completion from that of an earlier one whose caller had
    // stopped waiting. A timeout gives false.
    unsigned long ticket = ++m_releaseAsked;
    m_command = Command::Release;
    wake();
    m_changed.wait_for(lock, kReleaseWait, [&] { return m_releaseDone >= ticket; });
    return m_releaseDone >= ticket && m_releaseResult;
  }
  std::string server() {
    std::lock_guard<std::mutex> guard(m_lock);
    char text[INET_ADDRSTRLEN] = {};
    // Empty without a lease; the server field alone is not enough.
    if (m_address == 0 || m_server == 0)
      return std::string();
    inet_ntop(AF_INET, &m_server, text, sizeof text);
    return text;
  }

private:
  // There is one slot and no queue: a newer command replaces one not yet taken, except a stop.
  enum class Command { None, Restart, Release, Stop, StopReleasing };
  // Usual path: Init, Selecting after the discover, Requesting after an offer, Bound after the
  // acknowledgement, Renewing from half time. Released has no timer and stays until a restart or a
  // returning carrier.
  enum class State { Init, Selecting, Requesting, Bound, Renewing, Released };

  void post(Command command) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A stop is never overridden by a later command.
    if (m_command != Command::Stop && m_command != Command::StopReleasing)
      m_command = command;
    wake();
  }
  void wake() {
    uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {
      // the counter cannot overflow here: it is drained on every wake
    }
  }
  Command takeCommand() {
    // Drain first, then take the command. A command posted in between leaves the descriptor
    // readable, so the next poll returns at once; in the other order its wake could be swallowed.
    uint64_t drained;
    if (::read(m_wake, &drained, sizeof drained) < 0) {
      // nothing was posted
    }
    std::lock_guard<std::mutex> guard(m_lock);
    Command command = m_command;
    m_command = Command::None;
    return command;
  }

  void run();
  bool handle(Command command);
  void send(MessageType type, uint32_t requested, uint32_t server, uint32_t destination);
  void receive();
  void watchLink();
  void onCarrier(bool running);
  void onReply(const Reply &reply);
  void bind(const Reply &reply);
  void dropAddress();
  void giveUp();

  const int m_index;
  const int m_wake;
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  Command m_command = Command::None;
  unsigned long m_releaseAsked = 0, m_releaseDone = 0;
  bool m_releaseResult = false;

  // Owned by the client's thread; the lease's address and server also read under m_lock.
  std::string m_link;
  Mac m_mac{};
  int m_socket = -1;
  int m_linkWatch = -1;
  State m_state = State::Init;
  uint32_t m_xid = 0;
  Clock::time_point m_deadline;      // of the current wait or the next attempt
  Clock::duration m_backoff = kReplyWait;
  uint32_t m_address = 0, m_mask = 0, m_server = 0, m_offerServer = 0;
  Clock::time_point m_renewAt, m_expiresAt;
  bool m_running = false;
};

void Client::send(MessageType type, uint32_t requested, uint32_t server, uint32_t destination) {
  Outgoing message;
  message.type = type;
  message.xid = m_xid;
  message.mac = m_mac;
  // Depends on m_state, so a renewal must enter Renewing before it calls send. In the other states
  // the field stays zero, except for a release.
  message.clientAddress = (m_state == State::Renewing || type == Release) ? m_address : 0;
  message.requestedAddress = requested;
  message.serverId = server;
  std::vector<uint8_t> bytes = build(message);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(67);
  to.sin_addr.s_addr = destination;
  // A lost datagram is found by the reply that does not come.
  ::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

void Client::dropAddress() {
  // The address and mask are still needed for the removal, so they are cleared afterwards. Reading
  // them without the lock is fine here because only this thread writes them.
  if (m_address != 0)
    removeAddress(m_index, m_address, m_mask);
  std::lock_guard<std::mutex> guard(m_lock);
  m_address = m_mask = m_server = 0;
}

// No answer: wait a little longer each time before asking again.
void Client::giveUp() {
  m_state = State::Init;
  // The wait is used before it is doubled: successive failures wait 4, 8, 16 and then 16 seconds
  // each time. A successful bind or a restart sets it back to 4.
  m_deadline = Clock::now() + m_backoff;
  m_backoff = std::min<Clock::duration>(m_backoff * 2, kLongestBackoff);
}

void Client::bind(const Reply &reply) {
  uint32_t mask = reply.mask ? reply.mask : classfulMask(reply.address);
  uint32_t lease = std::max(reply.leaseSeconds, kShortestLease);
  // A renewal of the same address and mask skips the removal, so the address does not vanish from
  // the link in between.
  if (m_address != 0 && (m_address != reply.address || m_mask != mask))
    dropAddress();
  if (!assignAddress(m_index, reply.address, mask, lease)) {
    giveUp();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_address = reply.address;
    m_mask = mask;
    // parseReply accepts an acknowledgement without a server identifier; the server of the chosen
    // offer then stands in.
    m_server = reply.serverId ? reply.serverId : m_offerServer;
  }
  auto now = Clock::now();
  // Tested on the value as received. The largest time point is never reached, so such a lease is
  // neither renewed nor expired.
  bool infinite = reply.leaseSeconds == 0xffffffffu;
  // A lease of 3600 seconds is renewed from 1800 on and expires at 3600.
  m_renewAt = infinite ? Clock::time_point::max() : now + std::chrono::seconds(lease / 2);
  m_expiresAt = infinite ? Clock::time_point::max() : now + std::chrono::seconds(lease);
  m_backoff = kReplyWait;
  m_state = State::Bound;
}

void Client::onReply(const Reply &reply) {
  // The first offer wins: the state moves on, so later offers match no branch.
  if (m_state == State::Selecting && reply.type == Offer) {
    m_offerServer = reply.serverId;
    // Broadcast with the chosen server's identifier, so that the other servers learn their offers
    // were declined.
    send(Request, reply.address, reply.serverId, INADDR_BROADCAST);
    m_state = State::Requesting;
    m_deadline = Clock::now() + kReplyWait;
  } else if ((m_state == State::Requesting || m_state == State::Renewing) && reply.type == Ack) {
    bind(reply);
  } else if ((m_state == State::Requesting || m_state == State::Renewing) && reply.type == Nak) {
    // The server refuses the address, so it must leave the link at once; discovery starts again on
    // the next pass without a backoff.
    dropAddress();
    m_state = State::Init;
    m_deadline = Clock::now();
  }
}

void Client::receive() {
  uint8_t buffer[1500];
  for (;;) {
    ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
    if (got < 0)
      return;
    // Checked anew for each datagram, since onReply may have changed the state. Unwanted datagrams
    // are still read, or poll would keep reporting them.
    bool waiting = m_state == State::Selecting || m_state == State::Requesting || m_state == State::Renewing;
    if (!waiting)
      continue;
    if (std::optional<Reply> reply = parseReply(buffer, static_cast<size_t>(got), m_xid, m_mac))
      onReply(*reply);
  }
}

// A link whose carrier comes back may be on another network: ask again.
void Client::onCarrier(bool running) {
  // Acts only on the change from down to up, and not while a lease is already being asked for. The
  // held address stays until bind sees a different one or a refusal drops it.
  if (running && !m_running && m_state != State::Init && m_state != State::Selecting && m_state != State::Requesting) {
    m_state = State::Init;
    m_deadline = Clock::now();
  }
  m_running = running;
}

void Client::watchLink() {
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    ssize_t got = ::recv(m_linkWatch, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == ENOBUFS)
      continue; // changes were lost: the next look at the link catches up
    if (got <= 0)
      return;
    int remaining = static_cast<int>(got);
    for (const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      // The length is checked before the payload is read as an ifinfomsg.
      if (header->nlmsg_type != RTM_NEWLINK || header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        continue;
      const ifinfomsg *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
      // The socket hears about every link of the namespace. Each change is applied in order, so a
      // short loss and return within one batch still counts as a returning carrier.
      if (info->ifi_index == m_index)
        onCarrier((info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING));
    }
  }
}

// Carries out a command; false when the thread is to end.
bool Client::handle(Command command) {
  switch (command) {
  case Command::None:
    return true;
  case Command::Restart:
    m_state = State::Init;
    m_deadline = Clock::now();
    m_backoff = kReplyWait;
    return true;
  case Command::Release:
  case Command::StopReleasing: {
    // Without a socket nothing can be sent, so the release then reports false.
    bool held = m_address != 0 && m_socket >= 0;
    if (held) {
      m_xid = newXid();
      // Must come before dropAddress: the message carries m_address, and the datagram should leave
      // while the link still has it.
      send(Release, 0, m_server, m_server ? m_server : INADDR_BROADCAST);
      dropAddress();
    }
    m_state = State::Released;
    if (command == Command::StopReleasing)
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_releaseResult = held;
    // Answers all requests made so far at once, including those whose command was overwritten by a
    // later release.
    m_releaseDone = m_releaseAsked;
    m_changed.notify_all();
    return true;
  }
  case Command::Stop:
    return false;
  }
  return true;
}

void Client::run() {
  char name[IF_NAMESIZE] = {};
  if (if_indextoname(static_cast<unsigned>(m_index), name))
    m_link = name;
  if (!m_link.empty() && macOf(m_link, m_mac))
    m_socket = openClientSocket(m_link);
  m_linkWatch = openLinkWatch();
  m_running = !m_link.empty() && linkRunning(m_link);
  m_deadline = Clock::now();
  for (;;) {
    if (!handle(takeCommand()))
      break;
    if (m_socket < 0) {
      // The link has gone or cannot be used: wait for the stop.
      pollfd wait = {m_wake, POLLIN, 0};
      ::poll(&wait, 1, -1);
      // Commands are still handled on the next round, so a waiting release gets its false answer
      // instead of running into the timeout.
      continue;
    }
    // Looked up on each pass as well, which makes up for link notices the netlink socket lost.
    onCarrier(linkRunning(m_link));
    auto now = Clock::now();
    if (m_state == State::Init && now >= m_deadline) {
      m_xid = newXid();
      send(Discover, 0, 0, INADDR_BROADCAST);
      m_state = State::Selecting;
      m_deadline = now + kReplyWait;
    } else if ((m_state == State::Selecting || m_state == State::Requesting) && now >= m_deadline) {
      // A request that goes unanswered also starts over from discovery.
      giveUp();
    } else if (m_state == State::Bound && now >= m_renewAt) {
      m_xid = newXid();
      m_state = State::Renewing;
      send(Request, 0, 0, INADDR_BROADCAST);
      m_deadline = now + kReplyWait;
    } else if (m_state == State::Renewing && now >= m_expiresAt) {
      // Expiry is tested before the retry below, so an expired address is dropped rather than
      // asked for once more.
      dropAddress();
      m_state = State::Init;
      m_deadline = now;
    } else if (m_state == State::Renewing && now >= m_deadline) {
      send(Request, 0, 0, INADDR_BROADCAST);
      // Half the remaining time, at most 60 and at least 4 seconds. With 1796 seconds left the
      // half is 898, so it waits 60; with 6 left the half is 3, so it waits 4.
      m_deadline = now + std::max<Clock::duration>(kReplyWait, std::min<Clock::duration>((m_expiresAt - now) / 2, std::chrono::seconds(60)));
    }
    // The link watch comes last, so that a count of 2 leaves it out when it could not be opened.
    pollfd waits[3] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}, {m_linkWatch, POLLIN, 0}};
    ::poll(waits, m_linkWatch >= 0 ? 3 : 2,
           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kTick).count()));
    // Link changes go first: if the carrier came back, the state is Init again and receive
    // discards replies to the old exchange.
    if (m_linkWatch >= 0 && (waits[2].revents & POLLIN))
      watchLink();
    if (waits[0].revents & POLLIN)
      receive();
  }
  for (int fd : {m_socket, m_linkWatch})
    if (fd >= 0)
      ::close(fd);
}

// Clients by namespace and link index: indexes repeat across namespaces.
using ClientKey = std::pair<unsigned long, int>;

// Uses the calling thread's own namespace, since threads of one process can be in different ones.
// If it cannot be read, the key falls back to inode 0.
ClientKey keyOf(int index) {
  struct stat info {};
  if (stat("/proc/thread-self/ns/net", &info) != 0)
    info.st_ino = 0;
  return {static_cast<unsigned long>(info.st_ino), index};
}

struct Clients {
  std::mutex lock;
  std::map<ClientKey, std::unique_ptr<Client>> byLink;
};

Clients &clients() {
  static Clients all;
  return all;
}

} // namespace

void startClient(int index) {
  Clients &all = clients();
  std::lock_guard<std::mutex> guard(all.lock);
  // The lookup inserts an empty pointer for an unknown link, which is what tells a first start
  // from a restart.
  auto &client = all.byLink[keyOf(index)];
  if (client)
    client->restart();
  else
    client = std::make_unique<Client>(index);
}

void stopClient(int index, bool release) {
  std::unique_ptr<Client> client;
  {
    Clients &all = clients();
    std::lock_guard<std::mutex> guard(all.lock);
    auto found = all.byLink.find(keyOf(index));
    if (found == all.byLink.end())
      return;
    // Taken out of the map under the lock but destroyed after it is released, so the join in the
    // destructor does not hold up calls for other links.
    client = std::move(found->second);
    all.byLink.erase(found);
  }
  client->stop(release);
}

bool releaseLease(int index) {
  Clients &all = clients();
  std::lock_guard<std::mutex> guard(all.lock);
  auto found = all.byLink.find(keyOf(index));
  // The map stays locked while release waits, up to 10 seconds; this keeps the client from being
  // destroyed meanwhile, but other calls here wait too.
  return found != all.byLink.end() && found->second->release();
}

std::string leaseServer(int index) {
  Clients &all = clients();
  std::lock_guard<std::mutex> guard(all.lock);
  auto found = all.byLink.find(keyOf(index));
  return found == all.byLink.end() ? std::string() : found->second->server();
}

} // namespace win32::adaptercfg::dhcp
