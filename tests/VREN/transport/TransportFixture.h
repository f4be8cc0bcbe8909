// Loopback pieces for endpoint tests: a stand-in connector, a recording listener and
// connect handler, a listening socket that accepts into TCP endpoints, and a raw peer that
// speaks hand-made bytes. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CTcpipEndpoint.h"
#include "LUM_CSyncSocket.h"
#include "nia_CConnectorMgr.h"

namespace transport_test {

using namespace std::chrono_literals;
const auto kWait = 3s;

// Guards a value and wakes waiters when it changes.
class Watch {
public:
  template <typename Pred> bool waitFor(Pred pred, std::chrono::milliseconds limit = kWait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, pred);
  }
  // Notifies under the lock: a waiter that sees the change may destroy this object at once.
  template <typename Fn> void change(Fn fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fn();
    m_changed.notify_all();
  }
  std::mutex &mutex() { return m_mutex; }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

class FakeConnector : public nia_ITcpipConnector {
public:
  bool claimConnection(nia_CEndpoint *endpoint) override {
    endpoint->setConnectState(nia_EConnectState_CLAIMED);
    return m_bClaim;
  }
  bool isPresenceStarted() override { return m_bPresence; }
  int getListenPort() override { return 7550; }
  int getFirstLocalIPAddress(uint32_t &address) override {
    address = htonl(INADDR_LOOPBACK);
    return 0;
  }
  // Endpoints the test made, until they are destroyed. An address may come back for a new
  // endpoint once the old one is gone, so identity is only good while it is tracked.
  void track(CTcpipEndpoint *endpoint) {
    watch.change([&] { live.insert(endpoint); });
  }
  void removeEndpoint(nia_CEndpoint *endpoint) override {
    watch.change([&] { live.erase(static_cast<CTcpipEndpoint *>(static_cast<nia_CEndpoint *>(endpoint))); });
  }
  bool waitRemoved(nia_CEndpoint *endpoint) {
    return watch.waitFor([&] { return live.count(static_cast<CTcpipEndpoint *>(endpoint)) == 0; });
  }
  bool isLive(nia_CEndpoint *endpoint) {
    std::lock_guard<std::mutex> lock(watch.mutex());
    return live.count(static_cast<CTcpipEndpoint *>(endpoint)) != 0;
  }
  // Closes every endpoint still there; the lock keeps each alive while it is told.
  void closeAll() {
    std::lock_guard<std::mutex> lock(watch.mutex());
    for (CTcpipEndpoint *endpoint : live)
      endpoint->close(false);
  }
  bool waitAllGone() {
    return watch.waitFor([&] { return live.empty(); });
  }

  bool m_bClaim = true;
  bool m_bPresence = true;
  Watch watch;
  std::set<CTcpipEndpoint *> live;
};

struct Received {
  nia_CEndpoint *endpoint;
  std::vector<unsigned char> body;
};

class RecordingListener : public nia_IConnectionListener {
public:
  void onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) override {
    std::vector<unsigned char> body(message.data(), message.data() + message.size());
    watch.change([&] { messages.push_back({endpoint, body}); });
  }
  void onDisconnect(nia_CEndpoint *endpoint) override {
    watch.change([&] { disconnected.push_back(endpoint); });
  }
  void onError(nia_CEndpoint *, int code, int) override {
    watch.change([&] { errors.push_back(code); });
  }
  size_t messageCount() {
    std::lock_guard<std::mutex> lock(watch.mutex());
    return messages.size();
  }
  bool waitMessages(size_t count, std::chrono::milliseconds limit = kWait) {
    return watch.waitFor([&] { return messages.size() >= count; }, limit);
  }
  bool waitDisconnect(nia_CEndpoint *endpoint, std::chrono::milliseconds limit = kWait) {
    return watch.waitFor(
        [&] { return std::find(disconnected.begin(), disconnected.end(), endpoint) != disconnected.end(); }, limit);
  }

  Watch watch;
  std::vector<Received> messages;
  std::vector<nia_CEndpoint *> disconnected;
  std::vector<int> errors;
};

class RecordingConnectHandler : public nia_CConnectorMgr {
public:
  void onConnectEstablished(nia_CEndpoint *endpoint) override {
    watch.change([&] { established.push_back(endpoint); });
  }
  void onConnectDenied(nia_CEndpoint *) override {}
  void onImHere(const LUM_CUid &, nia_CUCA **) override {}
  bool waitEstablished(size_t count) {
    return watch.waitFor([&] { return established.size() >= count; });
  }

  Watch watch;
  std::vector<nia_CEndpoint *> established;
};

// The accepting side: every connection becomes a CTcpipEndpoint, set up by `configure`.
class TestListenSocket : public LUM_CSyncSocket {
public:
  TestListenSocket(FakeConnector &connector, RecordingListener &listener, RecordingConnectHandler &handler)
      : LUM_CSyncSocket(NO_TICKS), m_connector(connector), m_listener(listener), m_handler(handler) {}
  ~TestListenSocket() override { Shutdown(true); }

  bool start() {
    if (!Create(INADDR_LOOPBACK, 0, 1) || !Listen())
      return false;
    LUM_CString address;
    return GetSockName(address, m_port);
  }
  unsigned short port() const { return m_port; }

  void OnAccept(int) override {
    CTcpipEndpoint *endpoint = new CTcpipEndpoint(&m_connector);
    endpoint->setConnectionListener(&m_listener);
    endpoint->setConnectHandler(&m_handler);
    std::function<void(CTcpipEndpoint *)> setUp;
    {
      std::lock_guard<std::mutex> lock(watch.mutex());
      setUp = configure;
    }
    if (setUp)
      setUp(endpoint);
    m_connector.track(endpoint);
    watch.change([&] { accepted.push_back(endpoint); });
    if (!Accept(endpoint, nullptr, nullptr))
      delete endpoint;
  }
  void OnClose(int) override {}
  CTcpipEndpoint *waitAccepted(size_t index) {
    if (!watch.waitFor([&] { return accepted.size() > index; }))
      return nullptr;
    std::lock_guard<std::mutex> lock(watch.mutex());
    return accepted[index];
  }

  // Applied to every endpoint accepted from now on.
  void setConfigure(std::function<void(CTcpipEndpoint *)> setUp) {
    watch.change([&] { configure = std::move(setUp); });
  }

  Watch watch;
  std::vector<CTcpipEndpoint *> accepted;

private:
  std::function<void(CTcpipEndpoint *)> configure;
  FakeConnector &m_connector;
  RecordingListener &m_listener;
  RecordingConnectHandler &m_handler;
  unsigned short m_port = 0;
};

// A peer that writes and reads raw bytes.
class RawPeer {
public:
  // receiveBuffer > 0 shrinks what the peer takes in before anyone reads.
  explicit RawPeer(unsigned short port, int receiveBuffer = 0) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (receiveBuffer > 0)
      setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(port);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&target), sizeof(target)) == 0;
  }
  ~RawPeer() { closeNow(); }
  bool connected() const { return m_connected; }
  int fd() const { return m_fd; }
  void closeNow() {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }
  bool write(const std::vector<unsigned char> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Up to count bytes within the limit; fewer when the connection ends or time runs out.
  std::vector<unsigned char> read(size_t count, std::chrono::milliseconds limit = kWait) {
    std::vector<unsigned char> bytes;
    auto end = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        break;
      pollfd readable{m_fd, POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
        break;
      unsigned char buffer[4096];
      size_t want = std::min(sizeof(buffer), count - bytes.size());
      ssize_t n = recv(m_fd, buffer, want, 0);
      if (n <= 0) {
        m_ended = true;
        break;
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }
  // True when the endpoint closed the connection within the limit.
  bool waitClosed(std::chrono::milliseconds limit = kWait) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!m_ended && std::chrono::steady_clock::now() < end)
      read(1 << 16, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    return m_ended;
  }

private:
  int m_fd = -1;
  bool m_connected = false;
  bool m_ended = false;
};

// A whole frame around a message body.
inline std::vector<unsigned char> frameOf(const std::vector<unsigned char> &payload,
                                          const char *prefix = CTcpipEndpoint::FRAME_PREFIX) {
  std::vector<unsigned char> frame(prefix, prefix + CTcpipEndpoint::PREFIX_SIZE);
  uint32_t length = static_cast<uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    frame.push_back(static_cast<unsigned char>(length >> shift));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

inline std::vector<unsigned char> headerWithLength(uint32_t length) {
  std::vector<unsigned char> frame = frameOf({});
  for (int i = 0; i < 4; ++i)
    frame[CTcpipEndpoint::PREFIX_SIZE + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
  return frame;
}

inline std::vector<unsigned char> bodyOf(LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

// A data payload carrying text, as a peer's endpoint would send it.
inline std::vector<unsigned char> dataPayload(const std::string &text) {
  std::vector<unsigned char> payload(text.begin(), text.end());
  payload.push_back(VREN_EEndpointMsgTypes_DATA);
  return payload;
}

inline std::string narrow(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

inline std::string textOf(const Received &received) {
  return std::string(received.body.begin(), received.body.end());
}

} // namespace transport_test
