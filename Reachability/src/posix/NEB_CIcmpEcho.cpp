/*
 * Sends ICMP echo requests and waits for the matching reply. open() first picks the socket kind
 * this process may use, a datagram ICMP socket or a raw one, and echo() then needs that socket.
 * Each echo sends one request and polls the socket together with the wake event until a reply
 * matches, the time runs out or the event is set. The chosen kind also decides how isReply reads a
 * packet.
 */
#include "NEB_CIcmpEcho.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <vector>

#include "NEB_CWakeEvent.h"
#include "win32_error.h"

namespace {

const int kHeaderSize = 8;
const int kReceiveSize = 2048; // an IP header, the ICMP header and the largest echo data
const unsigned char kEchoReply = 0;
const unsigned char kEchoRequest = 8;
const int kCapNetRaw = 13;

// Shared by all objects, so that two of them in one process start with different identifiers.
std::atomic<unsigned int> g_echoes(0);

// Adds the bytes as big-endian 16-bit words, an odd last byte counting as the high half, and
// returns the complement. The bytes 08 00 00 00 00 01 00 02 add up to 0x0803 and give 0xF7FC.
unsigned short checksum(const std::vector<unsigned char> &bytes) {
  unsigned long sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    sum += (bytes[i] << 8) | bytes[i + 1];
  if (bytes.size() % 2 != 0)
    sum += bytes.back() << 8;
  // Carries above 16 bits are added back in until none is left.
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<unsigned short>(~sum & 0xFFFF);
}

void putWord(std::vector<unsigned char> &bytes, size_t at, unsigned short value) {
  bytes[at] = static_cast<unsigned char>(value >> 8);
  bytes[at + 1] = static_cast<unsigned char>(value & 0xFF);
}

unsigned short wordAt(const unsigned char *bytes) { return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]); }

// A failed send to a destination the system knows it cannot reach brings no reply either.
bool unreachable(int err) { return err == EHOSTUNREACH || err == ENETUNREACH || err == EHOSTDOWN; }

} // namespace

NEB_CIcmpEcho::NEB_CIcmpEcho()
    : m_socket(-1), m_kind(NONE),
      m_identifier(static_cast<unsigned short>((getpid() * 31 + g_echoes.fetch_add(1)) & 0xFFFF)) {}

NEB_CIcmpEcho::~NEB_CIcmpEcho() {
  if (m_socket >= 0)
    close(m_socket);
}

bool NEB_CIcmpEcho::groupAdmitted() const {
  std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
  // An empty range, so that nothing is admitted unless the file gives real bounds.
  long long low = 1, high = 0;
  if (!(range >> low >> high))
    return false;
  // The effective group is added by hand because getgroups need not include it.
  std::vector<gid_t> groups(1, getegid());
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    count = getgroups(count, more.data());
    if (count > 0)
      groups.insert(groups.end(), more.begin(), more.begin() + count);
  }
  for (gid_t group : groups)
    if (static_cast<long long>(group) >= low && static_cast<long long>(group) <= high)
      return true;
  return false;
}

bool NEB_CIcmpEcho::mayOpenRawSockets() const {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the call fills two blocks of 32 capabilities each; number 13 lies in the first.
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  return (data[0].effective & (1u << kCapNetRaw)) != 0;
}

// The datagram kind comes first since it needs no capability; raw is the fallback.
NEB_CIcmpEcho::EKind NEB_CIcmpEcho::choose() const {
  if (groupAdmitted())
    return DATAGRAM;
  return mayOpenRawSockets() ? RAW : NONE;
}

DWORD NEB_CIcmpEcho::open() {
  m_kind = choose();
  if (m_kind == NONE)
    return WSAEACCES;
  int type = m_kind == DATAGRAM ? SOCK_DGRAM : SOCK_RAW;
  m_socket = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  return m_socket >= 0 ? 0 : static_cast<DWORD>(win32::errnoToWsa(errno));
}

// An echo reply from the address with this request's number (and, on a raw socket, which
// sees the replies of every process, its identifier; a datagram socket gets only its own).
bool NEB_CIcmpEcho::isReply(const unsigned char *bytes, int length, unsigned long from, unsigned long address,
                            int sequence) const {
  if (from != address)
    return false;
  if (m_kind == RAW) {
    if (length < 20)
      return false;
    // The low four bits count 32-bit words: a first byte of 0x45 means a header of 5 * 4 = 20
    // bytes. Options make it longer, so the ICMP part has no fixed offset.
    int headerLength = (bytes[0] & 0x0F) * 4;
    if (headerLength < 20 || length < headerLength)
      return false;
    bytes += headerLength;
    length -= headerLength;
  }
  if (length < kHeaderSize || bytes[0] != kEchoReply || bytes[1] != 0)
    return false;
  if (m_kind == RAW && wordAt(bytes + 4) != m_identifier)
    return false;
  // Only 16 bits travel in the packet, so sequence 65537 is matched as 1.
  return wordAt(bytes + 6) == static_cast<unsigned short>(sequence & 0xFFFF);
}

// Returns 0 for a reply, kTimedOut for none, WSAEINTR when woken, or another Winsock error code.
DWORD NEB_CIcmpEcho::echo(unsigned long address, int size, int sequence, int milliseconds,
                          const NEB_CWakeEvent &wake) {
  if (m_socket < 0)
    return WSAENOTSOCK;
  std::vector<unsigned char> request(static_cast<size_t>(kHeaderSize + size), 0);
  request[0] = kEchoRequest;
  putWord(request, 4, m_identifier); // a datagram socket puts its own in place
  putWord(request, 6, static_cast<unsigned short>(sequence & 0xFFFF));
  // Must come last: the sum covers the finished header while its own field is still zero.
  putWord(request, 2, checksum(request));
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = static_cast<in_addr_t>(address);
  if (sendto(m_socket, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to),
             sizeof to) < 0)
    return unreachable(errno) ? kTimedOut : static_cast<DWORD>(win32::errnoToWsa(errno));

  // A fixed end, so that foreign packets and signals don't prolong the wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  unsigned char reply[kReceiveSize];
  for (;;) {
    // Rounded up: a remainder under a millisecond would otherwise become 0 and end the wait early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return kTimedOut;
    pollfd waits[2] = {{m_socket, POLLIN, 0}, {wake.handle(), POLLIN, 0}};
    // Without a wake handle only the socket is polled, and waits[1].revents keeps its 0.
    int ready = poll(waits, wake.handle() >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return static_cast<DWORD>(win32::errnoToWsa(errno));
    // Tested before the socket, so a wake-up wins over a reply that arrived with it.
    if (waits[1].revents != 0)
      return WSAEINTR;
    if (ready == 0)
      return kTimedOut;
    sockaddr_in from = {};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(m_socket, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromSize);
    // Errors queued by unreachable messages are no reply: wait on for the real one.
    if (got < 0)
      continue;
    if (isReply(reply, static_cast<int>(got), from.sin_addr.s_addr, address, sequence))
      return 0;
  }
}
