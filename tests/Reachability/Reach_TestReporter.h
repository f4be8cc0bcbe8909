// Test helpers of the reachability probes: a reporter that records every call with the
// time it came, and plain sockets to talk to the probes. Texts are compared as UTF-8, so
// the same tests run in both string widths.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "LUM_CString.h"
#include "NEB_CTcpipListener.h"
#include "NEB_IProbeReporter.h"

namespace reachtest {

using Clock = std::chrono::steady_clock;
// Limit of every wait for something that must happen (generous: the machine may be busy).
const std::chrono::seconds kLimit(20);

inline std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

struct ProbeEvent {
  enum Type { ERROR, RECEIVED, SENT } type;
  int kind;
  int port;
  std::string address;
  DWORD code;
  int sequence;
  std::string text; // the failure text or the payload
  Clock::time_point at;
};

class RecordingReporter : public NEB_IProbeReporter {
public:
  void onProbeError(int kind, int port, const LUM_CString &address, DWORD code, const LUM_CString &text) override {
    add({ProbeEvent::ERROR, kind, port, utf8(address), code, 0, utf8(text), Clock::now()});
  }
  void onPacketReceived(int kind, int port, const LUM_CString &sender, int sequence,
                        const LUM_CString &payload) override {
    add({ProbeEvent::RECEIVED, kind, port, utf8(sender), 0, sequence, utf8(payload), Clock::now()});
  }
  void onPacketSent(int kind, int port, const LUM_CString &address, int sequence, const LUM_CString &payload) override {
    add({ProbeEvent::SENT, kind, port, utf8(address), 0, sequence, utf8(payload), Clock::now()});
  }

  std::vector<ProbeEvent> events(ProbeEvent::Type type) const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<ProbeEvent> chosen;
    for (const ProbeEvent &event : m_events)
      if (event.type == type)
        chosen.push_back(event);
    return chosen;
  }
  std::vector<ProbeEvent> events(ProbeEvent::Type type, int kind) const {
    std::vector<ProbeEvent> chosen;
    for (const ProbeEvent &event : events(type))
      if (event.kind == kind)
        chosen.push_back(event);
    return chosen;
  }
  size_t count(ProbeEvent::Type type) const { return events(type).size(); }
  size_t count(ProbeEvent::Type type, int kind) const { return events(type, kind).size(); }

  // Waits until at least n calls of the type (and kind, unless -1) came; false after the limit.
  bool waitFor(ProbeEvent::Type type, size_t n, int kind = -1) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, kLimit, [&] {
      size_t found = 0;
      for (const ProbeEvent &event : m_events)
        if (event.type == type && (kind < 0 || event.kind == kind))
          ++found;
      return found >= n;
    });
  }

private:
  void add(const ProbeEvent &event) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_events.push_back(event);
    }
    m_changed.notify_all();
  }

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<ProbeEvent> m_events;
};

// A plain IPv4 socket of the test, closed with the object.
class PlainSocket {
public:
  explicit PlainSocket(int type) : m_fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
  explicit PlainSocket(int fd, bool) : m_fd(fd) {}
  PlainSocket(PlainSocket &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  PlainSocket &operator=(PlainSocket &&other) noexcept {
    if (this != &other) {
      reset();
      m_fd = other.m_fd;
      other.m_fd = -1;
    }
    return *this;
  }
  PlainSocket(const PlainSocket &) = delete;
  PlainSocket &operator=(const PlainSocket &) = delete;
  ~PlainSocket() { reset(); }
  void reset() {
    if (m_fd >= 0)
      close(m_fd);
    m_fd = -1;
  }
  int fd() const { return m_fd; }

  static sockaddr_in at(const char *address, int port) {
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    return where;
  }
  // Binds to the address and port (0: a free one); the bound port, or -1.
  int bind(const char *address, int port) {
    sockaddr_in where = at(address, port);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0)
      return -1;
    socklen_t size = sizeof where;
    getsockname(m_fd, reinterpret_cast<sockaddr *>(&where), &size);
    return ntohs(where.sin_port);
  }
  bool connect(const char *address, int port) {
    sockaddr_in where = at(address, port);
    return ::connect(m_fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0;
  }
  bool readable(std::chrono::milliseconds limit) const {
    pollfd wait = {m_fd, POLLIN, 0};
    return poll(&wait, 1, static_cast<int>(limit.count())) == 1;
  }
  // One datagram or what a stream has (up to size), waiting up to the limit; empty on none.
  std::string receive(size_t size = 2000, std::chrono::milliseconds limit = kLimit) {
    if (!readable(limit))
      return std::string();
    std::string bytes(size, '\0');
    ssize_t got = recv(m_fd, bytes.data(), size, 0);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
  }
  // Exactly size bytes of a stream (fewer when it ended or the limit passed).
  std::string receiveExactly(size_t size) {
    std::string bytes;
    auto end = Clock::now() + kLimit;
    while (bytes.size() < size && Clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      std::string more = receive(size - bytes.size(), left);
      if (more.empty())
        break;
      bytes += more;
    }
    return bytes;
  }
  bool sendAll(const std::string &bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // True when the peer closed the stream within the limit.
  bool closedByPeer(std::chrono::milliseconds limit = kLimit) {
    if (!readable(limit))
      return false;
    char byte;
    ssize_t got = recv(m_fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
  }

private:
  int m_fd;
};

// A listener started on a port that was free a moment before (tried again when another
// program took it meanwhile); null when none could be started.
template <typename Listener>
std::unique_ptr<Listener> startedListener(NEB_IProbeReporter &reporter, int &port) {
  int type = std::is_same<Listener, NEB_CTcpipListener>::value ? SOCK_STREAM : SOCK_DGRAM;
  for (int attempt = 0; attempt < 20; ++attempt) {
    PlainSocket free(type);
    port = free.bind("0.0.0.0", 0);
    free.reset();
    auto listener = std::make_unique<Listener>(&reporter, port);
    if (listener->StartListening() == 0)
      return listener;
  }
  return nullptr;
}

// A packet as a sender builds it, with its terminating zero.
inline std::string packet(int sequence, const std::string &payload) {
  std::string bytes = "Marvane Diagnostic|" + std::to_string(sequence) + "|" + payload;
  bytes.push_back('\0');
  return bytes;
}

} // namespace reachtest
