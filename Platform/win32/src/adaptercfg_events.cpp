// Link events from an rtnetlink subscription, turned into arrivals, removals and carrier
// changes by comparing each link's flags with those last seen.
#include "win32_adaptercfg.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

// <net/if.h> leaves out the flags only the kernel interface knows.
#ifndef IFF_LOWER_UP
#define IFF_LOWER_UP 0x10000
#endif

namespace win32::adaptercfg {

namespace {

// Runs a background thread on a netlink socket and tells one callback what became of the links.
// start() subscribes first, lists the links next and starts the thread last, so a change made
// during the listing waits in the socket and is then compared with the list. From then on the map
// of links belongs to the thread alone and needs no lock. The destructor wakes the thread through
// a pipe and joins it before closing any descriptor.
struct LinkSeen {
  std::string name;
  unsigned flags = 0;
};

int openRouteSocket(unsigned groups) {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0)
    return -1;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string linkName(const nlmsghdr *header) {
  const ifinfomsg *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
  int length = static_cast<int>(IFLA_PAYLOAD(header));
  // RTA_OK checks that the attribute fits in what is left of length, and RTA_NEXT lowers length as
  // it steps on.
  for (const rtattr *attr = IFLA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length))
    if (attr->rta_type == IFLA_IFNAME)
      return std::string(static_cast<const char *>(RTA_DATA(attr)), strnlen(static_cast<const char *>(RTA_DATA(attr)), RTA_PAYLOAD(attr)));
  return std::string();
}

// Calls fn for every link message of one datagram; false at the end of a dump or on error.
template <typename Fn> bool forEachLinkMessage(const char *data, ssize_t size, Fn fn) {
  int remaining = static_cast<int>(size);
  for (const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(data); NLMSG_OK(header, remaining);
       header = NLMSG_NEXT(header, remaining)) {
    if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)
      return false;
    if ((header->nlmsg_type == RTM_NEWLINK || header->nlmsg_type == RTM_DELLINK) &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg)))
      fn(header);
  }
  return true;
}

bool dumpLinks(std::map<int, LinkSeen> &links) {
  std::vector<LinkRecord> records;
  if (!listLinks(records))
    return false;
  for (const LinkRecord &link : records)
    links[link.index] = {link.name, link.flags};
  return true;
}

} // namespace

struct LinkEventWatch::State {
  Callback callback;
  int socket = -1;
  int stopPipe[2] = {-1, -1};
  std::map<int, LinkSeen> links;
  std::thread thread;

  void run();
  void handle(const nlmsghdr *header);
};

// Runs on the watch's thread, and so does the callback it calls. One message can lead to several
// callbacks: a link first seen with IFF_UP and IFF_LOWER_UP set gives Arrival, then
// MediaConnected, as its earlier flags count as 0.
void LinkEventWatch::State::handle(const nlmsghdr *header) {
  const ifinfomsg *info = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
  std::string name = linkName(header);
  auto known = links.find(info->ifi_index);
  if (header->nlmsg_type == RTM_DELLINK) {
    if (known != links.end()) {
      // Uses the last seen name if the message carries none. This must come before the erase,
      // which invalidates known.
      callback({LinkEventKind::Removal, name.empty() ? known->second.name : name});
      links.erase(known);
    }
    return;
  }
  unsigned before = known == links.end() ? 0 : known->second.flags;
  unsigned now = info->ifi_flags;
  // A known link that goes from down to up counts as an arrival too, not only an index seen for
  // the first time.
  bool arrived = known == links.end() || (!(before & IFF_UP) && (now & IFF_UP));
  links[info->ifi_index] = {name, now};
  if (arrived)
    callback({LinkEventKind::Arrival, name});
  if (!(before & IFF_LOWER_UP) && (now & IFF_LOWER_UP))
    callback({LinkEventKind::MediaConnected, name});
  if ((before & IFF_LOWER_UP) && !(now & IFF_LOWER_UP))
    callback({LinkEventKind::MediaDisconnected, name});
}

void LinkEventWatch::State::run() {
  std::vector<char> buffer(64 * 1024);
  pollfd waits[2] = {{socket, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0)
      continue;
    // The stop pipe is looked at before the socket, so a steady flow of link events cannot delay
    // the end of the thread.
    if (waits[1].revents != 0)
      return;
    // Does not block: poll also wakes for a socket error, and a recv waiting for data here would
    // no longer notice the stop pipe.
    ssize_t got = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got <= 0)
      continue; // nothing yet, or events lost to an overrun: later ones still count
    forEachLinkMessage(buffer.data(), got, [this](const nlmsghdr *header) { handle(header); });
  }
}

LinkEventWatch::LinkEventWatch(std::unique_ptr<State> state) : m_state(std::move(state)) {}

std::unique_ptr<LinkEventWatch> LinkEventWatch::start(Callback callback) {
  auto state = std::make_unique<State>();
  state->callback = std::move(callback);
  state->socket = openRouteSocket(RTMGRP_LINK);
  if (state->socket < 0)
    return nullptr;
  // Both pipe ends start as -1, so the cleanup below closes only what was really opened.
  if (::pipe2(state->stopPipe, O_CLOEXEC) != 0 || !dumpLinks(state->links)) {
    ::close(state->socket);
    for (int fd : state->stopPipe)
      if (fd >= 0)
        ::close(fd);
    return nullptr;
  }
  // The State stays at its heap address when the unique_ptr moves into the watch, so the thread's
  // raw pointer remains good until the destructor has joined it.
  State *raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<LinkEventWatch>(new LinkEventWatch(std::move(state)));
}

LinkEventWatch::~LinkEventWatch() {
  char stop = 1;
  if (::write(m_state->stopPipe[1], &stop, 1) < 0) {
    // the pipe cannot be full: one byte is ever written
  }
  // The callback must not destroy the watch, since the thread would then be joining itself.
  m_state->thread.join();
  ::close(m_state->socket);
  ::close(m_state->stopPipe[0]);
  ::close(m_state->stopPipe[1]);
}

} // namespace win32::adaptercfg
