/*
 * Builds XFRM netlink requests in a fixed buffer and exchanges them with the kernel one at a time.
 * Each operation starts a Message, fills its fixed body, appends attributes where needed and
 * passes the buffer to request(), which waits for the matching acknowledgement. Results are 0 or a
 * positive errno value, which callers compare with codes such as EEXIST and ENOENT. The socket is
 * opened in the constructor and closed in the destructor, and m_sequence ties an answer to its
 * request.
 */
#include "XfrmSocket.h"

#include <linux/netlink.h>
#include <linux/xfrm.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace xfrm {

namespace {

const char kAead[] = "rfc4106(gcm(aes))";
const unsigned kIcvBits = 128;
const uint32_t kPriority = 1000;
// The bitmap takes one bit for each packet: 128 / 32 = 4 words, or 128 / 8 = 16 bytes.
const uint32_t kReplayWindow = 128; // packets; a multiple of 32

// A request: the netlink header, the fixed part, then attributes, in one aligned buffer.
struct Message {
  alignas(NLMSG_ALIGNTO) unsigned char bytes[1024] = {};
  ~Message() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
  nlmsghdr *header() { return reinterpret_cast<nlmsghdr *>(bytes); }
  template <typename T> T *body() { return reinterpret_cast<T *>(NLMSG_DATA(header())); }
  void start(uint16_t type, size_t bodySize) {
    header()->nlmsg_type = type;
    header()->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    header()->nlmsg_len = NLMSG_LENGTH(bodySize);
  }
  // Needs start() first, since it appends at the current length. The attribute's own length leaves
  // out the padding while the message length includes it: a 5-byte payload gives nla_len 9 and
  // takes up 12 bytes.
  void *attribute(uint16_t type, size_t size) {
    auto *attr = reinterpret_cast<nlattr *>(bytes + NLMSG_ALIGN(header()->nlmsg_len));
    attr->nla_type = type;
    attr->nla_len = static_cast<uint16_t>(NLA_HDRLEN + size);
    header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + NLA_ALIGN(attr->nla_len);
    return reinterpret_cast<unsigned char *>(attr) + NLA_HDRLEN;
  }
};

void fill(xfrm_selector &sel, const Selector &selector) {
  sel.family = AF_INET;
  sel.saddr.a4 = selector.source.s_addr;
  sel.daddr.a4 = selector.destination.s_addr;
  sel.prefixlen_s = 32;
  sel.prefixlen_d = 32;
  sel.proto = selector.protocol;
  // Port 0 means any port: the mask stays 0 and the kernel ignores the field. Ports are converted
  // to network order here; the addresses are in it already.
  if (selector.sourcePort) {
    sel.sport = htons(selector.sourcePort);
    sel.sport_mask = 0xffff;
  }
  if (selector.destinationPort) {
    sel.dport = htons(selector.destinationPort);
    sel.dport_mask = 0xffff;
  }
}

// TCP over IPv6 between any two addresses, to or from one port.
void fillIpv6Tcp(xfrm_selector &sel, uint16_t sourcePort, uint16_t destinationPort) {
  sel.family = AF_INET6;
  sel.proto = IPPROTO_TCP;
  if (sourcePort) {
    sel.sport = htons(sourcePort);
    sel.sport_mask = 0xffff;
  }
  if (destinationPort) {
    sel.dport = htons(destinationPort);
    sel.dport_mask = 0xffff;
  }
}

// XFRM_INF means no limit. A 0 in these byte and packet fields would be a limit already reached,
// whereas the time limits left at 0 mean no expiry.
void unlimited(xfrm_lifetime_cfg &lifetime) {
  lifetime.soft_byte_limit = XFRM_INF;
  lifetime.hard_byte_limit = XFRM_INF;
  lifetime.soft_packet_limit = XFRM_INF;
  lifetime.hard_packet_limit = XFRM_INF;
}

uint8_t dir(Direction direction) { return direction == Direction::In ? XFRM_POLICY_IN : XFRM_POLICY_OUT; }

} // namespace

XfrmSocket::XfrmSocket() {
  m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_XFRM);
  if (m_fd < 0)
    return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  timeval wait{10, 0}; // the kernel answers at once; a socket that never does fails the command
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  if (bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
    close(m_fd);
    // Marks the socket as unusable, so request() answers EBADF and the destructor does not close
    // the descriptor twice.
    m_fd = -1;
  }
}

XfrmSocket::~XfrmSocket() {
  if (m_fd >= 0)
    close(m_fd);
}

int XfrmSocket::request(void *message, uint32_t size) {
  if (m_fd < 0)
    return EBADF;
  auto *header = static_cast<nlmsghdr *>(message);
  header->nlmsg_seq = ++m_sequence;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(m_fd, message, size, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) != ssize_t(size))
    return errno ? errno : EIO;
  alignas(NLMSG_ALIGNTO) unsigned char answer[4096];
  // Reads until the acknowledgement of this request arrives. An answer with another sequence
  // number, such as a late one to a request that timed out, is passed over. A wait that runs out
  // ends in the errno of recv().
  while (true) {
    ssize_t received = recv(m_fd, answer, sizeof(answer), 0);
    if (received < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    int left = static_cast<int>(received);
    for (auto *reply = reinterpret_cast<nlmsghdr *>(answer); NLMSG_OK(reply, left); reply = NLMSG_NEXT(reply, left)) {
      if (reply->nlmsg_seq != m_sequence || reply->nlmsg_type != NLMSG_ERROR)
        continue;
      // An acknowledgement is an error message with code 0. The kernel sends negative codes, so
      // -17 becomes 17, EEXIST.
      return -static_cast<nlmsgerr *>(NLMSG_DATA(reply))->error;
    }
  }
}

int XfrmSocket::addState(in_addr source, in_addr destination, const EspKeys &keys) {
  Message message;
  // The request for a new state, unlike one for an update, fails with EEXIST when the identity is
  // taken, so an existing state is not overwritten.
  message.start(XFRM_MSG_NEWSA, sizeof(xfrm_usersa_info));
  auto *info = message.body<xfrm_usersa_info>();
  info->id.daddr.a4 = destination.s_addr;
  info->id.spi = htonl(keys.spi);
  info->id.proto = IPPROTO_ESP;
  info->saddr.a4 = source.s_addr;
  info->family = AF_INET;
  info->mode = XFRM_MODE_TRANSPORT;
  // Extended (64-bit) sequence numbers: the counter never reaches its end, so the state never
  // has to stop the traffic. The window is in the attribute; the fixed part's must stay 0.
  info->flags = XFRM_STATE_ESN;
  unlimited(info->lft);
  auto *replay = static_cast<xfrm_replay_state_esn *>(
      message.attribute(XFRMA_REPLAY_ESN_VAL, sizeof(xfrm_replay_state_esn) + kReplayWindow / 8));
  replay->bmp_len = kReplayWindow / 32;
  replay->replay_window = kReplayWindow;
  auto *aead = static_cast<xfrm_algo_aead *>(message.attribute(XFRMA_ALG_AEAD, sizeof(xfrm_algo_aead) + sizeof(keys.aead)));
  strncpy(aead->alg_name, kAead, sizeof(aead->alg_name) - 1);
  // Counted in bits and including the salt: 36 * 8 = 288. The key bytes follow directly after the
  // structure, which is why the attribute was sized for both.
  aead->alg_key_len = sizeof(keys.aead) * 8;
  aead->alg_icv_len = kIcvBits;
  memcpy(aead->alg_key, keys.aead, sizeof(keys.aead));
  return request(message.bytes, message.header()->nlmsg_len);
}

// The source address is not needed: destination, SPI and protocol identify a state.
int XfrmSocket::deleteState(in_addr destination, uint32_t spi) {
  Message message;
  message.start(XFRM_MSG_DELSA, sizeof(xfrm_usersa_id));
  auto *id = message.body<xfrm_usersa_id>();
  id->daddr.a4 = destination.s_addr;
  id->spi = htonl(spi);
  id->family = AF_INET;
  id->proto = IPPROTO_ESP;
  return request(message.bytes, message.header()->nlmsg_len);
}

int XfrmSocket::addPolicy(const Selector &selector, Direction direction) {
  Message message;
  message.start(XFRM_MSG_NEWPOLICY, sizeof(xfrm_userpolicy_info));
  auto *info = message.body<xfrm_userpolicy_info>();
  fill(info->sel, selector);
  unlimited(info->lft);
  info->priority = kPriority;
  info->dir = dir(direction);
  info->action = XFRM_POLICY_ALLOW;
  info->share = XFRM_SHARE_ANY;
  // The template makes ESP a requirement for matching traffic. Its optional field stays 0, so
  // packets without a usable state are not sent in the clear, and masks with every bit set leave
  // the choice of algorithm to the state.
  auto *tmpl = static_cast<xfrm_user_tmpl *>(message.attribute(XFRMA_TMPL, sizeof(xfrm_user_tmpl)));
  tmpl->id.proto = IPPROTO_ESP;
  tmpl->family = AF_INET;
  tmpl->mode = XFRM_MODE_TRANSPORT;
  tmpl->aalgos = ~0u;
  tmpl->ealgos = ~0u;
  tmpl->calgos = ~0u;
  return request(message.bytes, message.header()->nlmsg_len);
}

int XfrmSocket::addIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction) {
  Message message;
  message.start(XFRM_MSG_NEWPOLICY, sizeof(xfrm_userpolicy_info));
  auto *info = message.body<xfrm_userpolicy_info>();
  fillIpv6Tcp(info->sel, sourcePort, destinationPort);
  unlimited(info->lft);
  info->priority = kPriority;
  info->dir = dir(direction);
  // Blocks matching packets outright, so no template is attached.
  info->action = XFRM_POLICY_BLOCK;
  info->share = XFRM_SHARE_ANY;
  return request(message.bytes, message.header()->nlmsg_len);
}

int XfrmSocket::deleteIpv6Refusal(uint16_t sourcePort, uint16_t destinationPort, Direction direction) {
  Message message;
  message.start(XFRM_MSG_DELPOLICY, sizeof(xfrm_userpolicy_id));
  auto *id = message.body<xfrm_userpolicy_id>();
  // Must build the same selector and direction as addIpv6Refusal(), because the index stays 0 and
  // the kernel then finds the policy by these.
  fillIpv6Tcp(id->sel, sourcePort, destinationPort);
  id->dir = dir(direction);
  return request(message.bytes, message.header()->nlmsg_len);
}

int XfrmSocket::deletePolicy(const Selector &selector, Direction direction) {
  Message message;
  message.start(XFRM_MSG_DELPOLICY, sizeof(xfrm_userpolicy_id));
  auto *id = message.body<xfrm_userpolicy_id>();
  // Goes through the same fill() as addPolicy(), so equal arguments give the selector under which
  // the policy was added.
  fill(id->sel, selector);
  id->dir = dir(direction);
  return request(message.bytes, message.header()->nlmsg_len);
}

} // namespace xfrm
