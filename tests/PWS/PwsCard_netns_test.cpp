// Instant networks over the privileged service's bus: the service runs in device namespace A
// (its own private bus), whose "eth0" is one end of a veth pair listed as the driver
// stand-in's wireless adapter; the other end lies in the hub namespace. A client in A advises
// the events and prints them as they come.
#include "NetnsBridge.h"
#include "PwsBus.h"
#include "PwsClient.h"
#include "TempDir.h"
#include "win32_device.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const std::string kOk = "0x00000000";

class PwsCard : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root";
    m_net = std::make_unique<testsupport::NetnsBridge>(1);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.netns = m_net->device(0);
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "MARVANE_AHN_CHECK_POLL_MS=200",
                           "MARVANE_AHN_CHECK_LIMIT_S=2"};
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    m_bus->onDevice([] {
      std::filesystem::create_directories(win32::machineStateFolder());
      win32::NdisBindingState binding;
      binding.link = "eth0";
      binding.wireless = true;
      binding.mode = 1;
      binding.ssid = "home";
      win32::writeNdisState({binding});
      for (const char *name : {"nebndis", "wzcsvc"}) {
        win32::ServiceRecord record;
        record.name = name;
        record.state = SERVICE_RUNNING;
        win32::writeServiceRecord(record);
      }
    });
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
  }

  std::unique_ptr<testsupport::PwsClient> client(std::vector<std::string> calls) {
    return std::make_unique<testsupport::PwsClient>(
        PWS_TEST_CLIENT_PATH, std::move(calls), std::vector<std::string>{"ip", "netns", "exec", m_net->device(0)},
        std::vector<std::string>{"MARVANE_HOME=" + m_home.str(), m_bus->addressVariable()});
  }

  // Sends one call line; collects the answer and the events until `last` has come (or the
  // wait limit passed). The answer comes first in the result, the events follow in order.
  static std::vector<std::string> callAndEvents(testsupport::PwsClient &c, const std::string &line,
                                                const std::string &last) {
    std::string answer;
    std::vector<std::string> events;
    c.send(line);
    while (answer.empty() || (events.empty() || events.back() != last)) {
      std::string next = c.nextLine();
      if (next.empty())
        break;
      if (next.rfind("event=", 0) == 0)
        events.push_back(next.substr(6));
      else
        answer = next;
    }
    events.insert(events.begin(), answer);
    return events;
  }

  std::string standIn() {
    std::string text;
    m_bus->onDevice([&] {
      std::ifstream in(win32::ndisStateFile());
      std::stringstream all;
      all << in.rdbuf();
      text = all.str();
    });
    return text;
  }

  testsupport::TempDir m_home;
  std::unique_ptr<testsupport::NetnsBridge> m_net;
  std::unique_ptr<testsupport::PwsBus> m_bus;
};

using Lines = std::vector<std::string>;

TEST_F(PwsCard, MethodTable) {
  auto c = client({});
  ASSERT_EQ("open=" + kOk, c->firstLine());
  struct Case {
    const char *call;
    std::string answer;
  } cases[] = {
      {"switchIntoInstantNetwork (null) 0 x", " call=0x80004003"},
      {"processCardEvent 0", " call=0x8004077A"},
      {"processCardEvent 1", " call=0x8004077A"},
      {"processCardEvent 2", " call=" + kOk},
      {"IsInstantNetworkUsingStaticIpMethod", " call=" + kOk + " out=0"},
      {"setPwsPrefs 0 0 0 1", " call=" + kOk},
  };
  for (const Case &each : cases)
    EXPECT_EQ(each.answer, c->call(each.call)) << each.call;
}

TEST_F(PwsCard, EventsReachTheClientInTheirOrder) {
  std::string before = standIn();
  auto c = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, c->firstLine());
  for (const char *key : {"abcdefghijkl", "012345678g"})
    EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:21", "onCardControlStatus:32"}),
              callAndEvents(*c, std::string("switchIntoInstantNetwork marvane 1 ") + key, "onCardControlStatus:32"))
        << key;
  EXPECT_EQ(before, standIn()) << "a refused key leaves the adapter alone";
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:17"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:17"));
  // A second client hears the same events.
  auto other = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, other->firstLine());
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:17"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:17"));
  EXPECT_EQ("event=onCardControlStatus:17", other->nextLine());
}

TEST_F(PwsCard, TheLastClientLeavingEndsTheServerWithItsThread) {
  auto c = client({"events", "switchIntoInstantNetwork", "marvane", "0", "x"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk + " call=" + kOk, c->firstLine());
  pid_t server = m_bus->serverPid();
  ASSERT_GT(server, 0);
  c->finish();
  // Ended once it is gone or a zombie its parent, the bus, has not collected yet.
  auto running = [server] {
    std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(running()) << "the server ended";
}

} // namespace
