// Link listing and switching over rtnetlink, in the calling thread's namespace.
#include "win32_adaptercfg.h"

#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#ifndef IFF_LOWER_UP
#define IFF_LOWER_UP 0x10000
#endif

namespace win32::adaptercfg {

namespace {

// Lists the links and switches them up or down by exchanging netlink messages with the kernel.
// Each call opens its own socket, sends one request and reads the answer before the socket closes,
// so calls share nothing but this switch. While it is set, listLinks() fails at once, and with it
// the start of a LinkEventWatch, which lists the links first. It is atomic so that one thread may
// set it while another lists.
std::atomic<bool> g_failLists{false};

class RouteSocket {
public:
  RouteSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~RouteSocket() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  RouteSocket(const RouteSocket &) = delete;
  RouteSocket &operator=(const RouteSocket &) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// The payload of IFLA_LINKINFO is itself a run of attributes, walked here in the same way as the
// outer ones. A bridge, for example, has the kind "bridge"; without a kind the result is empty.
std::string nestedKind(const rtattr *linkInfo) {
  int length = static_cast<int>(RTA_PAYLOAD(linkInfo));
  for (const rtattr *attr = static_cast<const rtattr *>(RTA_DATA(linkInfo)); RTA_OK(attr, length);
       attr = RTA_NEXT(attr, length))
    if (attr->rta_type == IFLA_INFO_KIND)
      return std::string(static_cast<const char *>(RTA_DATA(attr)),
                         strnlen(static_cast<const char *>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
  return std::string();
}

// The caller must have checked that the message is long enough for an ifinfomsg, as it is read
// here unchecked.
LinkRecord parseLink(const nlmsghdr *header) {
  const ifinfomsg *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
  LinkRecord link;
  link.index = info->ifi_index;
  link.flags = info->ifi_flags;
  int length = static_cast<int>(IFLA_PAYLOAD(header));
  for (const rtattr *attr = IFLA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
    // strnlen drops the terminating NUL that the payload includes, and stops at the payload's end
    // if there is none.
    if (attr->rta_type == IFLA_IFNAME)
      link.name.assign(static_cast<const char *>(RTA_DATA(attr)),
                       strnlen(static_cast<const char *>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
    else if (attr->rta_type == IFLA_MASTER && RTA_PAYLOAD(attr) >= sizeof(int))
      memcpy(&link.master, RTA_DATA(attr), sizeof(int));
    else if (attr->rta_type == IFLA_LINKINFO)
      link.kind = nestedKind(attr);
  }
  // Falls back on the hardware type, so that a PPP link which reports no kind can still be
  // recognised.
  if (link.kind.empty() && info->ifi_type == ARPHRD_PPP)
    link.kind = "ppp";
  return link;
}

} // namespace

// Up is the administrative setting and carrier the state of the line: a link whose cable is
// unplugged can be up without carrier.
bool LinkRecord::up() const { return (flags & IFF_UP) != 0; }
bool LinkRecord::carrier() const { return (flags & IFF_LOWER_UP) != 0; }

void failLinkListsForTests(bool fail) { g_failLists = fail; }

// Replaces links with the current list. Records are added as they arrive, so after false the
// vector may be empty or hold only part of the links.
bool listLinks(std::vector<LinkRecord> &links) {
  links.clear();
  if (g_failLists)
    return false;
  RouteSocket socket;
  if (socket.fd() < 0)
    return false;
  struct {
    nlmsghdr header;
    ifinfomsg info;
  } request{};
  // The 16-byte header and 16-byte body lie next to each other without padding, so the struct is
  // the message as sent, 32 bytes.
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.info.ifi_family = AF_UNSPEC;
  if (::send(socket.fd(), &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request))
    return false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (got <= 0)
      return false;
    int remaining = static_cast<int>(got);
    for (const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE)
        return true;
      if (header->nlmsg_type == NLMSG_ERROR)
        return false;
      // The length check is what parseLink relies on.
      if (header->nlmsg_type == RTM_NEWLINK && header->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg)))
        links.push_back(parseLink(header));
    }
  }
}

bool setLinkUp(const std::string &name, bool up) {
  // Gives 0 for an unknown name, which ends the call before anything is sent.
  unsigned index = if_nametoindex(name.c_str());
  RouteSocket socket;
  if (index == 0 || socket.fd() < 0)
    return false;
  struct {
    nlmsghdr header;
    ifinfomsg info;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_NEWLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
  request.header.nlmsg_seq = 1;
  request.info.ifi_family = AF_UNSPEC;
  request.info.ifi_index = static_cast<int>(index);
  // The change mask names the one flag to alter. Going down sends flags of 0, and the mask keeps
  // the kernel from clearing the others.
  request.info.ifi_change = IFF_UP;
  request.info.ifi_flags = up ? IFF_UP : 0;
  if (::send(socket.fd(), &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request))
    return false;
  char answer[1024];
  ssize_t got = ::recv(socket.fd(), answer, sizeof answer, 0);
  const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) || header->nlmsg_type != NLMSG_ERROR)
    return false;
  // The kernel answers with an error number, and 0 means that the change was made.
  return static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error == 0;
}

} // namespace win32::adaptercfg
