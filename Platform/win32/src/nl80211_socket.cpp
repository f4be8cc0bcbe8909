// Generic netlink messages and the socket that carries them to nl80211.
#include "nl80211_socket.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>

#include <cerrno>
#include <cstring>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace win32::nl80211 {

namespace {

// Builds generic netlink requests in a byte vector, sends them over a netlink socket and hands the
// parsed attributes of each reply to a callback. A Message keeps the length in its header in step
// with the vector as attributes are appended. Attributes indexes one level of an answer by
// pointing into the receive buffer instead of copying it. The Socket constructor resolves the
// family name through the same exchange() that request() uses later, and one sequence counter
// pairs replies with requests.
const size_t kHeaderSize = NLMSG_HDRLEN + GENL_HDRLEN;
const size_t kAnswerBufferSize = 65536;

size_t aligned(size_t size) { return NLA_ALIGN(size); }

} // namespace

Message::Message(uint16_t family, uint8_t command, uint16_t flags) : m_bytes(kHeaderSize, 0) {
  auto *header = reinterpret_cast<nlmsghdr *>(m_bytes.data());
  header->nlmsg_type = family;
  header->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
  auto *generic = reinterpret_cast<genlmsghdr *>(m_bytes.data() + NLMSG_HDRLEN);
  generic->cmd = command;
  generic->version = 1;
  setLength();
}

Message::~Message() { explicit_bzero(m_bytes.data(), m_bytes.size()); }

void Message::setLength() {
  uint32_t length = static_cast<uint32_t>(m_bytes.size());
  memcpy(m_bytes.data() + offsetof(nlmsghdr, nlmsg_len), &length, sizeof length);
}

// The attribute's length counts header and payload but not the padding, while the vector grows by
// the padded size so that the next attribute starts on a 4-byte boundary: 6 bytes of payload give
// nla_len 10 and add 12 bytes. The length field has 16 bits, so a payload must stay below 64 KiB
// less the header.
void Message::put(uint16_t type, const void *data, size_t size) {
  nlattr attribute{};
  attribute.nla_type = type;
  attribute.nla_len = static_cast<uint16_t>(NLA_HDRLEN + size);
  size_t at = m_bytes.size();
  m_bytes.resize(at + aligned(NLA_HDRLEN + size), 0);
  memcpy(m_bytes.data() + at, &attribute, sizeof attribute);
  if (size)
    memcpy(m_bytes.data() + at + NLA_HDRLEN, data, size);
  setLength();
}

// Returns an offset, not a pointer, because later puts can reallocate the vector.
size_t Message::beginNested(uint16_t type) {
  size_t start = m_bytes.size();
  put(static_cast<uint16_t>(type | NLA_F_NESTED), nullptr, 0);
  return start;
}

// Patches the length once the inner attributes are in: a nest begun at 20 that holds one u32 ends
// at 32 and gets length 12.
void Message::endNested(size_t start) {
  uint16_t length = static_cast<uint16_t>(m_bytes.size() - start);
  memcpy(m_bytes.data() + start + offsetof(nlattr, nla_len), &length, sizeof length);
}

// The spans point into data, so the caller's buffer must outlive every use of this object.
bool Attributes::parse(const uint8_t *data, size_t size) {
  m_found.clear();
  size_t at = 0;
  // The subtraction cannot wrap, because the step at the end of the loop never takes at beyond
  // size.
  while (size - at >= NLA_HDRLEN) {
    nlattr attribute;
    memcpy(&attribute, data + at, sizeof attribute);
    if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > size - at) {
      m_found.clear();
      return false;
    }
    // The mask drops the nested and byte-order flag bits, so lookups use the plain type.
    m_found[attribute.nla_type & NLA_TYPE_MASK] = {data + at + NLA_HDRLEN, attribute.nla_len - size_t(NLA_HDRLEN)};
    // The last attribute may come without its padding: with nla_len 5 and 5 bytes left, the
    // aligned step of 8 would overshoot.
    at += std::min(aligned(attribute.nla_len), size - at);
  }
  if (at != size) {
    m_found.clear();
    return false;
  }
  return true;
}

// A payload of any other size counts as absent, and value is then left as it was; the Socket
// constructor relies on this to keep family at 0.
bool Attributes::u16(uint16_t type, uint16_t &value) const {
  auto found = m_found.find(type);
  if (found == m_found.end() || found->second.size != sizeof value)
    return false;
  memcpy(&value, found->second.data, sizeof value);
  return true;
}

bool Attributes::u32(uint16_t type, uint32_t &value) const {
  auto found = m_found.find(type);
  if (found == m_found.end() || found->second.size != sizeof value)
    return false;
  memcpy(&value, found->second.data, sizeof value);
  return true;
}

bool Attributes::u64(uint16_t type, uint64_t &value) const {
  auto found = m_found.find(type);
  if (found == m_found.end() || found->second.size != sizeof value)
    return false;
  memcpy(&value, found->second.data, sizeof value);
  return true;
}

std::string Attributes::bytes(uint16_t type) const {
  auto found = m_found.find(type);
  if (found == m_found.end())
    return {};
  return std::string(reinterpret_cast<const char *>(found->second.data), found->second.size);
}

std::string Attributes::text(uint16_t type) const {
  std::string value = bytes(type);
  size_t end = value.find('\0');
  return end == std::string::npos ? value : value.substr(0, end);
}

bool Attributes::nested(uint16_t type, Attributes &inner) const {
  auto found = m_found.find(type);
  return found != m_found.end() && inner.parse(found->second.data, found->second.size);
}

Socket::Socket(const char *familyName) {
  m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
  if (m_fd < 0)
    return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  timeval wait{10, 0}; // the kernel answers at once; a socket that never does fails the request
  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  // This goes straight to exchange(), since request() refuses with ENODEV until m_family is set.
  Message lookup(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, NLM_F_ACK);
  lookup.putText(CTRL_ATTR_FAMILY_NAME, familyName);
  uint16_t family = 0;
  if (exchange(lookup, [&](const Attributes &answer) { answer.u16(CTRL_ATTR_FAMILY_ID, family); }) == 0)
    m_family = family;
}

Socket::~Socket() {
  if (m_fd >= 0)
    close(m_fd);
}

int Socket::request(Message &message, const std::function<void(const Attributes &)> &each) {
  return ready() ? exchange(message, each) : ENODEV;
}

int Socket::exchange(Message &message, const std::function<void(const Attributes &)> &each) {
  std::vector<uint8_t> &bytes = message.bytes();
  auto *header = reinterpret_cast<nlmsghdr *>(bytes.data());
  header->nlmsg_seq = ++m_sequence;
  // NLM_F_DUMP is made of two bits, so both are compared; one of them alone has another meaning.
  const bool dump = (header->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
    return errno;
  std::vector<uint8_t> answer(kAnswerBufferSize);
  for (;;) {
    ssize_t got = recv(m_fd, answer.data(), answer.size(), 0);
    // The receive timeout set in the constructor shows up here as EAGAIN.
    if (got < 0)
      return errno == EAGAIN ? ETIMEDOUT : errno;
    size_t left = static_cast<size_t>(got);
    for (auto *reply = reinterpret_cast<nlmsghdr *>(answer.data()); NLMSG_OK(reply, left);
         reply = NLMSG_NEXT(reply, left)) {
      if (reply->nlmsg_seq != m_sequence)
        continue; // a late answer to an earlier request
      if (reply->nlmsg_type == NLMSG_DONE)
        return 0;
      if (reply->nlmsg_type == NLMSG_ERROR) {
        if (reply->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
          return EPROTO;
        const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(reply));
        // The kernel reports failures as negative error numbers: -19 is returned as 19, and 0 as
        // success.
        return error->error > 0 ? 0 : -error->error; // an acknowledgement ends the request
      }
      if (reply->nlmsg_len < NLMSG_LENGTH(GENL_HDRLEN))
        return EPROTO;
      Attributes attributes;
      const auto *payload = static_cast<const uint8_t *>(NLMSG_DATA(reply)) + GENL_HDRLEN;
      if (!attributes.parse(payload, reply->nlmsg_len - NLMSG_LENGTH(GENL_HDRLEN)))
        return EPROTO;
      // The attributes point into answer, so a callback must copy whatever it wants to keep.
      if (each)
        each(attributes);
      // A dump runs on until NLMSG_DONE and an acknowledged request until its NLMSG_ERROR message;
      // without either, the first reply is the last.
      if (!dump && (header->nlmsg_flags & NLM_F_ACK) == 0)
        return 0;
    }
  }
}

} // namespace win32::nl80211
