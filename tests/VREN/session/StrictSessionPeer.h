// A peer written apart from the middleware, that settles sessions the plain way: it keeps
// the first connection whose session it completed and shuts any later connection to the
// same device down at once, whichever side opened it. It lives in a network namespace of
// its own (its thread alone enters it), listens on the middleware's port, speaks the
// frames, the connect exchange and the session message by hand, and records what it kept.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "SessionTestSupport.h"

namespace sessiontest {

class StrictSessionPeer {
public:
  StrictSessionPeer(const std::string &netns, const std::string &ownAddress, const std::string &uid)
      : m_ownAddress(ownAddress), m_uid(uid) {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this, netns] { run(netns); });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(10), [this] { return m_started; });
  }
  ~StrictSessionPeer() {
    post([this] { m_stop = true; });
    m_thread.join();
    close(m_wake);
  }
  StrictSessionPeer(const StrictSessionPeer &) = delete;
  StrictSessionPeer &operator=(const StrictSessionPeer &) = delete;

  // How long the peer waits before it sends its session message over a connection the
  // device opened: it changes which connection's session completes first on each side.
  void setIncomingSessionDelay(std::chrono::milliseconds delay) {
    post([this, delay] { m_incomingDelay = delay; });
  }

  // How long the peer takes before it reads the device's session message over a connection
  // the device opened.
  void setIncomingReadDelay(std::chrono::milliseconds delay) {
    post([this, delay] { m_incomingReadDelay = delay; });
  }

  bool listening() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_listen >= 0;
  }
  void connectTo(const std::string &address, int port) {
    post([this, address, port] { openConnection(address, port); });
  }
  // A service message to the device over the kept connection.
  void send(const std::string &text) {
    post([this, text] {
      for (Connection &c : m_connections)
        if (c.entered)
          write(c, serviceFrame(text));
    });
  }
  void closeAll() {
    post([this] {
      for (Connection &c : m_connections)
        drop(c);
    });
  }

  // Under the lock, by the test: the peer's view.
  struct View {
    int open = 0;
    int seen = 0; // connections ever opened, both ways
    int waiting = 0; // session messages still to send or act on
    int arrived = 0;
    int gone = 0;
    bool entered = false;
    bool keptOutgoing = false; // the kept connection is the one this peer opened
    std::vector<std::string> received;
  };
  View view() {
    std::lock_guard<std::mutex> guard(m_lock);
    View v = m_view;
    v.open = 0;
    for (const Connection &c : m_connections)
      v.open += c.fd >= 0 ? 1 : 0;
    v.waiting = static_cast<int>(m_later.size());
    return v;
  }
  bool until(const std::function<bool(const View &)> &test,
             std::chrono::steady_clock::duration limit = testsupport::DeviceHost::WAIT_LIMIT) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!test(view())) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

private:
  struct Connection {
    int fd = -1;
    bool outgoing = false;
    bool entered = false;
    std::string input;
  };

  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_work.push_back(std::move(work));
    }
    uint64_t one = 1;
    ssize_t written = ::write(m_wake, &one, sizeof(one));
    (void)written;
  }

  void run(const std::string &netns) {
    int nsFd = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    bool inside = nsFd >= 0 && setns(nsFd, CLONE_NEWNET) == 0;
    if (nsFd >= 0)
      close(nsFd);
    int fd = inside ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    int on = 1;
    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    if (fd >= 0) {
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
      if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 || listen(fd, 64) != 0) {
        close(fd);
        fd = -1;
      }
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_listen = fd;
      m_started = true;
    }
    m_changed.notify_all();
    while (!m_stop)
      serveOnce();
    for (Connection &c : m_connections)
      if (c.fd >= 0)
        close(c.fd);
    if (m_listen >= 0)
      close(m_listen);
  }

  void serveOnce() {
    std::vector<struct pollfd> fds = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (Connection &c : m_connections)
      fds.push_back({c.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), m_later.empty() ? 100 : 2);
    sendLater();
    if (fds[0].revents != 0) {
      uint64_t count;
      ssize_t got = ::read(m_wake, &count, sizeof(count));
      (void)got;
      std::deque<std::function<void()>> work;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        work.swap(m_work);
      }
      for (auto &item : work)
        item();
    }
    if (m_listen >= 0 && fds[1].revents != 0) {
      int accepted = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0)
        add(accepted, false);
    }
    for (size_t i = 2; i < fds.size() && i - 2 < m_connections.size(); ++i)
      if (fds[i].revents != 0 && m_connections[i - 2].fd == fds[i].fd)
        receive(m_connections[i - 2]);
    std::lock_guard<std::mutex> guard(m_lock);
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const Connection &c) { return c.fd < 0; }),
                        m_connections.end());
  }

  void sendLater() {
    auto now = std::chrono::steady_clock::now();
    for (;;) {
      Later due{};
      {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = std::find_if(m_later.begin(), m_later.end(), [&](const Later &l) { return l.due <= now; });
        if (found == m_later.end())
          return;
        due = *found;
        m_later.erase(found);
      }
      for (Connection &c : m_connections)
        if (c.fd == due.fd)
          due.read ? onSession(c) : write(c, sessionFrame());
    }
  }

  void add(int fd, bool outgoing) {
    std::lock_guard<std::mutex> guard(m_lock);
    Connection c;
    c.fd = fd;
    c.outgoing = outgoing;
    m_connections.push_back(c);
    ++m_view.seen;
  }

  void openConnection(const std::string &address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    if (::connect(fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) != 0) {
      close(fd);
      return;
    }
    add(fd, true);
    LUM_CMessage request;
    request.pushByte(0);    // not added by address
    request.pushInt(2);     // request version
    request.pushInt(kPort); // where this peer listens
    request.pushCString(LUM_CString(m_ownAddress.c_str()));
    Connection &c = m_connections.back();
    write(c, frame(request, 1));
  }

  static std::string frame(LUM_CMessage message, unsigned char type) {
    message.pushByte(type);
    return RawPeer::frame(message.data(), message.size());
  }
  std::string sessionFrame() const {
    SessionFields fields;
    fields.uid = m_uid;
    return frame(sessionMessage(fields), 3);
  }
  static std::string serviceFrame(const std::string &text) {
    LUM_CMessage message;
    message.pushCString(LUM_CString(text.c_str()));
    message.pushByte(1); // source service
    message.pushByte(1); // destination service
    message.pushByte(1); // router: service
    return frame(message, 3);
  }

  void write(Connection &c, const std::string &bytes) {
    if (c.fd >= 0 && ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      drop(c);
  }

  // Shuts the connection down; an entered one takes the device with it.
  void drop(Connection &c) {
    if (c.fd < 0)
      return;
    shutdown(c.fd, SHUT_RDWR);
    close(c.fd);
    std::lock_guard<std::mutex> guard(m_lock);
    c.fd = -1;
    if (c.entered) {
      c.entered = false;
      m_view.entered = false;
      ++m_view.gone;
    }
  }

  void receive(Connection &c) {
    char buffer[65536];
    ssize_t got = recv(c.fd, buffer, sizeof(buffer), 0);
    if (got <= 0)
      return drop(c);
    c.input.append(buffer, static_cast<size_t>(got));
    while (c.fd >= 0 && c.input.size() >= 22) {
      if (c.input.compare(0, 18, "LUM_MSG_HDR_v1_LUM") != 0)
        return drop(c);
      const unsigned char *length = reinterpret_cast<const unsigned char *>(c.input.data() + 18);
      size_t size = (size_t(length[0]) << 24) | (size_t(length[1]) << 16) | (size_t(length[2]) << 8) | length[3];
      if (c.input.size() < 22 + size)
        return;
      LUM_CMessage message;
      message.push(c.input.data() + 22, static_cast<unsigned int>(size));
      c.input.erase(0, 22 + size);
      handle(c, message);
    }
  }

  void handle(Connection &c, LUM_CMessage &message) {
    if (message.size() == 0)
      return;
    unsigned char type = message.popByte();
    if (type == 1) {
      // The device opened this one: accept, then the session message.
      write(c, frame(LUM_CMessage(), 2));
      if (m_incomingDelay.count() == 0)
        return write(c, sessionFrame());
      std::lock_guard<std::mutex> guard(m_lock);
      m_later.push_back(Later{c.fd, std::chrono::steady_clock::now() + m_incomingDelay, false});
      return;
    }
    if (type == 2)
      return write(c, sessionFrame());
    if (type != 3 || message.size() == 0)
      return;
    unsigned char router = message.popByte();
    if (router == 0 && !c.outgoing && m_incomingReadDelay.count() > 0) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_later.push_back(Later{c.fd, std::chrono::steady_clock::now() + m_incomingReadDelay, true});
      return;
    }
    if (router == 0)
      return onSession(c);
    if (router != 1 || !c.entered)
      return;
    message.popByte();
    message.popByte();
    LUM_CString text;
    message.popCString(text);
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.received.push_back(static_cast<const char *>(text.mb_str()));
  }

  void onSession(Connection &c) {
    bool already = false;
    for (const Connection &other : m_connections)
      already = already || (other.entered && other.fd >= 0);
    // The connection that completed its session first stays; this one goes.
    if (already)
      return drop(c);
    std::lock_guard<std::mutex> guard(m_lock);
    c.entered = true;
    m_view.entered = true;
    m_view.keptOutgoing = c.outgoing;
    ++m_view.arrived;
  }

  struct Later {
    int fd;
    std::chrono::steady_clock::time_point due;
    bool read; // the session message was read: act on it now
  };

  static const int kPort = 7550;
  std::chrono::milliseconds m_incomingDelay{0};
  std::chrono::milliseconds m_incomingReadDelay{0};
  std::vector<Later> m_later;
  std::string m_ownAddress;
  std::string m_uid;
  int m_wake = -1;
  int m_listen = -1;
  bool m_started = false;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_work;
  std::vector<Connection> m_connections;
  View m_view;
  std::thread m_thread;
};

} // namespace sessiontest
