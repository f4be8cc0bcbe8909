// The adapter layer's DHCP client against replies it must not take: the reply checks on their
// own, and the client on a link in a namespace answered by a hostile server across a bridge.
#include "adaptercfg_dhcp.h"

#include "NetnsBridge.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

namespace dhcp = win32::adaptercfg::dhcp;
using testsupport::NetnsBridge;

const dhcp::Mac kMac = {0x02, 0x00, 0x0a, 0x4d, 0x00, 0x01};
const uint32_t kXid = 0x1234abcd;

uint32_t ip(const char *text) {
  uint32_t address = 0;
  inet_pton(AF_INET, text, &address);
  return address;
}

// A server's reply as a test writes it, field by field.
struct ReplyShape {
  uint8_t op = 2;
  uint32_t xid = kXid;
  dhcp::Mac mac = kMac;
  uint32_t yiaddr = ip("10.77.0.50");
  bool cookie = true;
  int type = dhcp::Offer; // -1: no message type option
  uint32_t serverId = ip("10.77.0.2");
  uint32_t mask = ip("255.255.255.0");
  uint32_t lease = 600;
  bool end = true;
};

std::vector<uint8_t> reply(const ReplyShape &shape) {
  std::vector<uint8_t> out(236, 0);
  out[0] = shape.op;
  out[1] = 1;
  out[2] = 6;
  memcpy(&out[4], &shape.xid, 4);
  memcpy(&out[16], &shape.yiaddr, 4);
  memcpy(&out[28], shape.mac.data(), 6);
  const uint8_t cookie[4] = {99, 130, 83, 99}, wrong[4] = {99, 130, 83, 98};
  out.insert(out.end(), shape.cookie ? cookie : wrong, (shape.cookie ? cookie : wrong) + 4);
  auto option = [&](uint8_t code, const void *value, uint8_t length) {
    out.push_back(code);
    out.push_back(length);
    out.insert(out.end(), static_cast<const uint8_t *>(value), static_cast<const uint8_t *>(value) + length);
  };
  if (shape.type >= 0) {
    uint8_t type = static_cast<uint8_t>(shape.type);
    option(53, &type, 1);
  }
  if (shape.serverId)
    option(54, &shape.serverId, 4);
  if (shape.mask)
    option(1, &shape.mask, 4);
  uint32_t lease = htonl(shape.lease);
  option(51, &lease, 4);
  if (shape.end)
    out.push_back(255);
  return out;
}

TEST(DhcpReply, OnlyRepliesToThisClientsTransactionCount) {
  auto good = dhcp::parseReply(reply({}).data(), reply({}).size(), kXid, kMac);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(dhcp::Offer, good->type);
  EXPECT_EQ(ip("10.77.0.50"), good->address);
  EXPECT_EQ(ip("10.77.0.2"), good->serverId);
  EXPECT_EQ(ip("255.255.255.0"), good->mask);
  EXPECT_EQ(600u, good->leaseSeconds);

  ReplyShape ack;
  ack.type = dhcp::Ack;
  ack.serverId = 0;
  ack.mask = 0;
  auto acked = dhcp::parseReply(reply(ack).data(), reply(ack).size(), kXid, kMac);
  ASSERT_TRUE(acked.has_value());
  EXPECT_EQ(dhcp::Ack, acked->type);
  EXPECT_EQ(0u, acked->mask);

  struct Case {
    const char *what;
    ReplyShape shape;
  };
  auto with = [](auto change) {
    ReplyShape shape;
    change(shape);
    return shape;
  };
  const std::vector<Case> refused = {
      {"request, not a reply", with([](ReplyShape &s) { s.op = 1; })},
      {"other transaction", with([](ReplyShape &s) { s.xid = kXid + 1; })},
      {"other client", with([](ReplyShape &s) { s.mac[5] ^= 1; })},
      {"no magic cookie", with([](ReplyShape &s) { s.cookie = false; })},
      {"no message type", with([](ReplyShape &s) { s.type = -1; })},
      {"a request's type", with([](ReplyShape &s) { s.type = dhcp::Request; })},
      {"offer of no address", with([](ReplyShape &s) { s.yiaddr = 0; })},
      {"offer without server", with([](ReplyShape &s) { s.serverId = 0; })},
      {"ack of no address", with([](ReplyShape &s) { s.type = dhcp::Ack, s.yiaddr = 0; })},
      {"options without end", with([](ReplyShape &s) { s.end = false; })},
  };
  for (const Case &c : refused) {
    std::vector<uint8_t> bytes = reply(c.shape);
    EXPECT_FALSE(dhcp::parseReply(bytes.data(), bytes.size(), kXid, kMac).has_value()) << c.what;
  }
  // Cut short anywhere: in the fixed part, in the cookie, inside an option.
  std::vector<uint8_t> whole = reply({});
  for (size_t size : {size_t(0), size_t(1), size_t(235), size_t(239), size_t(240), size_t(242), whole.size() - 3,
                      whole.size() - 1}) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    EXPECT_FALSE(dhcp::parseReply(cut.data(), cut.size(), kXid, kMac).has_value()) << size << " bytes";
  }
  // An option whose length runs past the datagram.
  std::vector<uint8_t> overrun = whole;
  overrun.resize(240);
  overrun.insert(overrun.end(), {53, 1, dhcp::Offer, 54, 200, 10, 77});
  EXPECT_FALSE(dhcp::parseReply(overrun.data(), overrun.size(), kXid, kMac).has_value());
  EXPECT_FALSE(dhcp::parseReply(nullptr, 300, kXid, kMac).has_value());
}

TEST(DhcpReply, RequestsCarryTheClientsIdentityAndAskForBroadcastReplies) {
  dhcp::Outgoing discover;
  discover.type = dhcp::Discover;
  discover.xid = kXid;
  discover.mac = kMac;
  std::vector<uint8_t> bytes = dhcp::build(discover);
  ASSERT_GE(bytes.size(), 300u);
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(0, memcmp(&bytes[4], &kXid, 4));
  EXPECT_EQ(0x80, bytes[10]); // broadcast flag
  EXPECT_EQ(0, memcmp(&bytes[28], kMac.data(), 6));
  const uint8_t head[] = {99, 130, 83, 99, 53, 1, dhcp::Discover};
  EXPECT_EQ(0, memcmp(&bytes[236], head, sizeof head));

  dhcp::Outgoing request = discover;
  request.type = dhcp::Request;
  request.requestedAddress = ip("10.77.0.50");
  request.serverId = ip("10.77.0.2");
  bytes = dhcp::build(request);
  const uint8_t options[] = {53, 1, dhcp::Request, 50, 4, 10, 77, 0, 50, 54, 4, 10, 77, 0, 2};
  EXPECT_EQ(0, memcmp(&bytes[240], options, sizeof options));
}

std::string dottedText(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// A server in device 1 that answers every request with hostile replies first and a sound one
// last (for leases of the given seconds), and remembers what the client asked for.
class HostileServer {
public:
  struct Asked {
    std::string requested; // option 50, "0.0.0.0" without
    std::string holding;   // ciaddr
  };
  HostileServer(const NetnsBridge &net, uint32_t lease) : m_net(net), m_lease(lease) {}
  ~HostileServer() { stop(); }
  void start() {
    m_thread = std::thread([this] { m_net.runInside(1, [this] { serve(); }); });
  }
  void stop() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }
  std::vector<Asked> requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
  }
  // While silent it hears requests but answers none.
  void silence() { m_silent = true; }

private:
  void serve() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "eth0", 4);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(67);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local));
    uint8_t buffer[1500];
    while (!m_stop) {
      pollfd wait = {fd, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0)
        continue;
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got < 240 || buffer[0] != 1)
        continue;
      ReplyShape shape;
      shape.lease = m_lease;
      memcpy(&shape.xid, buffer + 4, 4);
      memcpy(shape.mac.data(), buffer + 28, 6);
      int type = -1;
      uint32_t asked = 0, holding = 0;
      memcpy(&holding, buffer + 12, 4);
      for (ssize_t at = 240; at + 1 < got && buffer[at] != 255;) {
        if (buffer[at] == 0) {
          ++at;
          continue;
        }
        if (buffer[at] == 53)
          type = buffer[at + 2];
        if (buffer[at] == 50 && at + 6 <= got)
          memcpy(&asked, buffer + at + 2, 4);
        at += 2 + buffer[at + 1];
      }
      if (type == dhcp::Request) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back({dottedText(asked), dottedText(holding)});
      }
      if (m_silent)
        continue;
      if (type == dhcp::Discover)
        answer(fd, shape, dhcp::Offer);
      else if (type == dhcp::Request)
        answer(fd, shape, dhcp::Ack);
    }
    close(fd);
  }

  static void send(int fd, const std::vector<uint8_t> &bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(68);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  }

  // Replies the client must ignore, each granting 10.77.0.66, then the sound one granting .50.
  static void answer(int fd, const ReplyShape &asked, int type) {
    ReplyShape hostile = asked;
    hostile.type = type;
    hostile.yiaddr = ip("10.77.0.66");
    std::vector<uint8_t> shortOne = reply(hostile);
    shortOne.resize(200);
    send(fd, shortOne);
    ReplyShape wrongXid = hostile;
    wrongXid.xid ^= 0x01000000;
    send(fd, reply(wrongXid));
    ReplyShape wrongCookie = hostile;
    wrongCookie.cookie = false;
    send(fd, reply(wrongCookie));
    ReplyShape wrongMac = hostile;
    wrongMac.mac[0] ^= 0x04;
    send(fd, reply(wrongMac));
    ReplyShape foreignNak = wrongXid;
    foreignNak.type = dhcp::Nak;
    send(fd, reply(foreignNak));
    ReplyShape sound = asked;
    sound.type = type;
    send(fd, reply(sound));
  }

  const NetnsBridge &m_net;
  const uint32_t m_lease;
  std::thread m_thread;
  std::atomic<bool> m_stop{false}, m_silent{false};
  std::mutex m_lock;
  std::vector<Asked> m_requests;
};

// Device 0's eth0 under the client, answered by a hostile server in device 1.
class DhcpClient : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "network namespace tests need root";
    m_net = std::make_unique<NetnsBridge>(2);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
  }
  void TearDown() override { unsetenv("MARVANE_MACHINE_DIR"); }

  // Reads the link's state until done says so or the wait limit passes.
  static win32::adaptercfg::AdapterState waitFor(int index,
                                                 const std::function<bool(const win32::adaptercfg::AdapterState &)> &done) {
    win32::adaptercfg::AdapterState state;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until) {
      EXPECT_TRUE(win32::adaptercfg::readAdapter(index, state));
      if (done(state))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
  }

  std::unique_ptr<NetnsBridge> m_net;
  testsupport::TempDir m_dir;
};

TEST_F(DhcpClient, HostileRepliesAreIgnored) {
  HostileServer server(*m_net, 600);
  server.start();
  ASSERT_TRUE(m_net->runInside(0, [&] {
    int index = static_cast<int>(if_nametoindex("eth0"));
    ASSERT_EQ(win32::adaptercfg::ConfigSucceeded, win32::adaptercfg::enableDhcp(index));
    auto state = waitFor(index, [&](const auto &now) { return !now.addresses.empty() && !server.requests().empty(); });
    EXPECT_EQ(std::vector<std::string>({"10.77.0.50"}), state.addresses);
    EXPECT_EQ(std::vector<std::string>({"255.255.255.0"}), state.masks);
    EXPECT_EQ("10.77.0.2", state.dhcpServer);
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ("10.77.0.50", server.requests().front().requested); // never asked for a hostile offer
    // Held a while: a hostile acknowledgement that slipped through would replace it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(win32::adaptercfg::readAdapter(index, state));
    EXPECT_EQ(std::vector<std::string>({"10.77.0.50"}), state.addresses);
    EXPECT_TRUE(win32::adaptercfg::releaseDhcpLease(index));
    ASSERT_TRUE(win32::adaptercfg::readAdapter(index, state));
    EXPECT_TRUE(state.addresses.empty());
    dhcp::stopClient(index, false);
  }));
}

TEST_F(DhcpClient, LeaseIsRenewedAtHalfTimeAndDroppedWhenItEnds) {
  HostileServer server(*m_net, 10); // the shortest lease the client keeps
  server.start();
  ASSERT_TRUE(m_net->runInside(0, [&] {
    int index = static_cast<int>(if_nametoindex("eth0"));
    auto enabledAt = std::chrono::steady_clock::now();
    ASSERT_EQ(win32::adaptercfg::ConfigSucceeded, win32::adaptercfg::enableDhcp(index));
    auto bound = waitFor(index, [](const auto &now) { return !now.addresses.empty(); });
    ASSERT_EQ(std::vector<std::string>({"10.77.0.50"}), bound.addresses);
    // Two renewals, each asking for the address it holds. A loaded machine may lose the first
    // exchange and ask anew (a request holding nothing), so the wait is for the renewals
    // themselves, not for a count of requests.
    auto renewals = [&] {
      size_t holding = 0;
      for (const auto &request : server.requests())
        holding += request.holding != "0.0.0.0" ? 1 : 0;
      return holding;
    };
    waitFor(index, [&](const auto &) { return renewals() >= 2; });
    ASSERT_GE(renewals(), 2u);
    for (const auto &request : server.requests()) {
      if (request.holding != "0.0.0.0") {
        EXPECT_EQ("10.77.0.50", request.holding);
      }
    }
    // Not before half time: the second renewal comes a whole lease after the first grant at the earliest.
    EXPECT_GE(std::chrono::steady_clock::now() - enabledAt, std::chrono::seconds(10));
    auto renewed = waitFor(index, [](const auto &now) { return !now.addresses.empty(); });
    EXPECT_EQ(std::vector<std::string>({"10.77.0.50"}), renewed.addresses);
    // No more answers: the address goes when the lease ends, and the client asks anew.
    server.silence();
    // The address and the lease's server are two records, dropped one after the other.
    auto state = waitFor(index, [](const auto &now) { return now.addresses.empty() && now.dhcpServer.empty(); });
    EXPECT_TRUE(state.addresses.empty());
    EXPECT_EQ("", state.dhcpServer);
    dhcp::stopClient(index, false);
  }));
}

} // namespace
