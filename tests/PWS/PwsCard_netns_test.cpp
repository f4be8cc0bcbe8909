// Instant networks over the privileged service's bus: the service runs in device namespace A
// (its own private bus), whose "eth0" is one end of a veth pair listed as the driver
// stand-in's wireless adapter; the other end lies in the hub namespace. A client in A advises
// the events and prints them as they come.
#include "InstantNetworkDevice.h"
#include "PwsClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <net/if.h>
#include <sstream>
#include <thread>

namespace {

const std::string kOk = "0x00000000";

// The network, the home, the bus, makeDhcpAdapter() and adapter() come from the base class. The
// helpers here act on device 0, except peerEnd(), which works in the hub.
class PwsCard : public testsupport::InstantNetworkDeviceTest {
protected:
  // With no calls the client only opens the service and prints "open=...". Its home and bus
  // address are passed explicitly, so it reaches the service under test.
  std::unique_ptr<testsupport::PwsClient> client(std::vector<std::string> calls) {
    return std::make_unique<testsupport::PwsClient>(
        PWS_TEST_CLIENT_PATH, std::move(calls), std::vector<std::string>{"ip", "netns", "exec", m_net->device(0)},
        std::vector<std::string>{"MARVANE_HOME=" + m_home.str(), m_bus->addressVariable()});
  }

  // Sends one call line; collects the answer and the events until `last` has come (or the
  // wait limit passed). The answer comes first in the result, the events follow in order.
  static std::vector<std::string> callAndEvents(testsupport::PwsClient &c, const std::string &line,
                                                const std::string &last) {
    c.send(line);
    return answerAndEvents(c, last);
  }
  // The same for the answer the client prints by itself (its first line).
  static std::vector<std::string> answerAndEvents(testsupport::PwsClient &c, const std::string &last) {
    std::string answer;
    std::vector<std::string> events;
    // Both conditions must hold: an answer has been read and the newest event is `last`. An event
    // that overtakes the answer therefore doesn't end the loop too early.
    while (answer.empty() || (events.empty() || events.back() != last)) {
      std::string next = c.nextLine();
      // An empty line means nothing more came. The lines so far are returned, so a failed
      // comparison shows how far the sequence got.
      if (next.empty())
        break;
      if (next.rfind("event=", 0) == 0)
        events.push_back(next.substr(6));
      else
        answer = next;
    }
    // A missing answer still takes the first place, as an empty string, so the events keep their
    // positions in the comparison.
    events.insert(events.begin(), answer);
    return events;
  }

  // The adapter's static configuration, made in the device's namespace and hive as a user would.
  void makeStaticAdapter() {
    // Interface indexes belong to a network namespace, so the lookup of "eth0" has to happen
    // inside runInside().
    ASSERT_TRUE(m_net->runInside(0, [&] {
      m_bus->onDevice([] {
        int index = int(if_nametoindex("eth0"));
        EXPECT_EQ(0, win32::adaptercfg::enableStatic(index, {"10.77.0.1", "10.78.0.1"}, {"255.255.255.0", "255.255.0.0"}));
        EXPECT_EQ(0, win32::adaptercfg::setGateways(index, {{"10.77.0.254", 1}, {"10.78.0.254", 2}}));
      });
    }));
  }
  std::string device(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ip", "netns", "exec", m_net->device(0)});
    return testsupport::NetnsBridge::output(arguments);
  }
  std::string addresses() { return device({"ip", "-4", "-o", "addr", "show", "dev", "eth0"}); }
  // Without the carrier flag, which follows the peer's end.
  std::string defaultRoutes() {
    std::string routes = device({"ip", "route", "show", "default"});
    // " linkdown" is nine characters with its leading space. Without this, routes read before and
    // after peerEnd(false) would differ although the configuration is the same.
    for (size_t at = routes.find(" linkdown"); at != std::string::npos; at = routes.find(" linkdown"))
      routes.erase(at, 9);
    return routes;
  }
  // Lowering the hub's end takes the carrier from eth0 while eth0 itself stays configured and
  // administratively up.
  bool peerEnd(bool up) {
    return testsupport::NetnsBridge::run({"ip", "-n", m_net->hub(), "link", "set", "p0", up ? "up" : "down"});
  }
  // Returns 0 when the record can't be read, a value that is none of the SERVICE_ states.
  DWORD serviceState(const char *name) {
    DWORD state = 0;
    m_bus->onDevice([&] {
      win32::ServiceRecord record;
      if (win32::readServiceRecord(name, record))
        state = record.state;
    });
    return state;
  }
  // Waits for an event line; the lines before it, and it.
  static std::vector<std::string> eventsUntil(testsupport::PwsClient &c, const std::string &last) {
    // Unlike answerAndEvents(), this keeps answers and events in one list in order of arrival, so
    // an unexpected line before `last` shows up in the comparison.
    std::vector<std::string> lines;
    for (std::string next = c.nextLine(); !next.empty(); next = c.nextLine()) {
      lines.push_back(next.rfind("event=", 0) == 0 ? next.substr(6) : next);
      if (lines.back() == last)
        break;
    }
    return lines;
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
};

using Lines = std::vector<std::string>;

TEST_F(PwsCard, MethodTable) {
  auto c = client({});
  ASSERT_EQ("open=" + kOk, c->firstLine());
  // The rows run in order on one client. Answers begin with a space because they have the form in
  // which they follow "open=" on the first line; 0x80004003 is COM's E_POINTER, given for the null
  // name.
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
  // The first key has twelve characters; the second has ten but ends in "g", which is no hex
  // digit. The call itself still succeeds: the refusal arrives later, as events 21 and 32.
  for (const char *key : {"abcdefghijkl", "012345678g"})
    EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:21", "onCardControlStatus:32"}),
              callAndEvents(*c, std::string("switchIntoInstantNetwork marvane 1 ") + key, "onCardControlStatus:32"))
        << key;
  // The empty key is passed as a program argument, where it stays a word of its own. The first
  // line is left unread so that answerAndEvents() finds it as the answer.
  auto empty = client({"events", "switchIntoInstantNetwork", "marvane", "1", ""});
  EXPECT_EQ((Lines{"open=" + kOk + " advise=" + kOk + " call=" + kOk, "onCardControlStatus:18",
                   "onCardControlStatus:21", "onCardControlStatus:32"}),
            answerAndEvents(*empty, "onCardControlStatus:32"))
      << "an empty key";
  empty->finish();
  // These lines must be drained, or they would stand before event 17 in the next comparison.
  for (int i = 0; i < 3; ++i)
    c->nextLine(); // the same three events reached the first client
  EXPECT_EQ(before, standIn()) << "a refused key leaves the adapter alone";
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:17"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:17"));
  // A second client hears the same events.
  auto other = client({"events"});
  // Reading this line makes sure the second client is advised before the call whose event it
  // should hear.
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, other->firstLine());
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:17"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:17"));
  EXPECT_EQ("event=onCardControlStatus:17", other->nextLine());
}

TEST_F(PwsCard, DhcpAdapterGetsItsAddressFromTheServicesOwnServer) {
  makeDhcpAdapter();
  auto c = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, c->firstLine());
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:27", "onCardControlStatus:29"}),
            callAndEvents(*c, "switchIntoInstantNetwork marvane 1 0123456789", "onCardControlStatus:29"));
  EXPECT_NE(std::string::npos, addresses().find(" inet 169.254.")) << addresses();
  EXPECT_EQ(std::string::npos, addresses().find("10.77.0.1")) << "the leased address replaced it";
  win32::NdisBindingState state = adapter();
  EXPECT_EQ(0u, state.mode);
  EXPECT_EQ("marvane", state.ssid);
  EXPECT_EQ(0u, state.authMode);
  ASSERT_EQ(4u, state.keys.size());
  DWORD indexes[] = {0x80000000u, 1, 2, 3};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(indexes[i], state.keys[i].first);
    // The key's ten hex digits become five bytes, "01" giving 0x01 and "89" giving 0x89. All four
    // slots hold the same bytes; only the first index has its high bit set.
    EXPECT_EQ(std::string("\x01\x23\x45\x67\x89", 5), state.keys[i].second);
  }
  // Already in a network, the second switch goes from 18 straight to 29 without 27, and the name
  // stays "marvane".
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:29"}),
            callAndEvents(*c, "switchIntoInstantNetwork other 0 x", "onCardControlStatus:29"));
  EXPECT_EQ("marvane", adapter().ssid);
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:20", "onCardControlStatus:29"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:29"));
  EXPECT_EQ(1u, adapter().mode);
}

TEST_F(PwsCard, PeerEndDownForTheWholeCheckStillEntersTheNetwork) {
  makeDhcpAdapter();
  ASSERT_TRUE(peerEnd(false));
  auto c = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, c->firstLine());
  // Without a carrier, 27 is followed by 13 and 30 instead of 29.
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:27", "onCardControlStatus:13",
                   "onCardControlStatus:30"}),
            callAndEvents(*c, "switchIntoInstantNetwork marvane 0 x", "onCardControlStatus:30"));
  // Event 20 is the evidence: switching out without having entered a network gives 17 alone, as
  // the key test shows.
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:20", "onCardControlStatus:29"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:29"))
      << "it was in the network";
  EXPECT_EQ(1u, adapter().mode);
}

TEST_F(PwsCard, SwitchOutDuringTheCheckPutsTheStaticSettingsBack) {
  makeStaticAdapter();
  std::string addressesBefore = addresses();
  std::string routesBefore = defaultRoutes();
  // Guards the later comparison: the second gateway must really be in the routes, or its
  // restoration would go untested.
  ASSERT_NE(std::string::npos, routesBefore.find("10.78.0.254")) << routesBefore;
  // The lowered peer end keeps the check from finishing at once, which leaves time to switch out
  // after event 27.
  ASSERT_TRUE(peerEnd(false));
  auto c = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, c->firstLine());
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:27"}),
            callAndEvents(*c, "switchIntoInstantNetwork marvane 0 x", "onCardControlStatus:27"));
  EXPECT_EQ(SERVICE_STOPPED, serviceState("wzcsvc")) << "stopped for the switch on XP";
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:28", "onCardControlStatus:21", "onCardControlStatus:31"}),
            callAndEvents(*c, "switchOutOfInstantNetwork 0", "onCardControlStatus:31"));
  EXPECT_EQ(addressesBefore, addresses());
  EXPECT_EQ(routesBefore, defaultRoutes());
  EXPECT_EQ(1u, adapter().mode);
  EXPECT_EQ(SERVICE_RUNNING, serviceState("wzcsvc")) << "started again";
  // The H option drops the header line of ss, so no listener on UDP port 67 gives empty output.
  EXPECT_EQ("", device({"ss", "-ulnH", "sport", "=", ":67"})) << "the DHCP server is disabled";
}

TEST_F(PwsCard, PreservedStaticAddressIsKept) {
  makeStaticAdapter();
  std::string addressesBefore = addresses();
  // The preference goes in before the switch. The events below are the same as for a DHCP adapter,
  // so only the addresses and the closed port tell the cases apart.
  auto c = client({"events", "setPwsPrefs", "0", "0", "0", "1"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk + " call=" + kOk, c->firstLine());
  EXPECT_EQ((Lines{" call=" + kOk, "onCardControlStatus:18", "onCardControlStatus:27", "onCardControlStatus:29"}),
            callAndEvents(*c, "switchIntoInstantNetwork marvane 0 x", "onCardControlStatus:29"));
  EXPECT_EQ(addressesBefore, addresses());
  EXPECT_EQ("", device({"ss", "-ulnH", "sport", "=", ":67"})) << "the DHCP server was not enabled";
}

TEST_F(PwsCard, OnlyTheAdaptersRemovalReachesTheClient) {
  makeDhcpAdapter();
  auto c = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, c->firstLine());
  // The result is not compared here, but reading up to 29 leaves no switch events in front of the
  // removal.
  callAndEvents(*c, "switchIntoInstantNetwork marvane 0 x", "onCardControlStatus:29");
  EXPECT_EQ(" call=" + kOk, c->call("processCardEvent 2"));
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_net->device(0), "link", "set", "eth0", "down"}));
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_net->device(0), "link", "set", "eth0", "up"}));
  // Deleting one end of a veth pair removes the other as well, so p0 is gone from the hub after
  // this.
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_net->device(0), "link", "del", "eth0"}));
  EXPECT_EQ((Lines{"onCardEvent:1"}), eventsUntil(*c, "onCardEvent:1")) << "power and arrival give nothing";
}

TEST_F(PwsCard, TheSwitchingClientLeavingDuringTheCheckSwitchesOutForItAlone) {
  makeDhcpAdapter();
  ASSERT_TRUE(peerEnd(false));
  // This client is advised before the other one switches, so it sees the whole sequence and also
  // keeps the server alive afterwards.
  auto other = client({"events"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk, other->firstLine());
  auto switching = client({"switchIntoInstantNetwork", "marvane", "0", "x"});
  ASSERT_EQ("open=" + kOk + " call=" + kOk, switching->firstLine());
  EXPECT_EQ((Lines{"onCardControlStatus:18", "onCardControlStatus:27"}), eventsUntil(*other, "onCardControlStatus:27"));
  // Event 27 has been seen and 13 has not, so the client leaves in the middle of the check. The
  // events that follow match those of an explicit switch out.
  switching->finish();
  EXPECT_EQ((Lines{"onCardControlStatus:28", "onCardControlStatus:21", "onCardControlStatus:31"}),
            eventsUntil(*other, "onCardControlStatus:31"));
  EXPECT_EQ(" call=" + kOk + " out=0", other->call("IsInstantNetworkUsingStaticIpMethod")) << "still served";
  EXPECT_EQ(1u, adapter().mode);
}

TEST_F(PwsCard, TheLastClientLeavingDuringTheCheckEndsTheServer) {
  makeDhcpAdapter();
  ASSERT_TRUE(peerEnd(false));
  auto c = client({"events", "switchIntoInstantNetwork", "marvane", "0", "x"});
  ASSERT_EQ("open=" + kOk + " advise=" + kOk + " call=" + kOk, answerAndEvents(*c, "onCardControlStatus:27").front());
  // The process id has to be taken while the client still lives; afterwards the bus may have no
  // server to name.
  pid_t server = m_bus->serverPid();
  ASSERT_GT(server, 0);
  c->finish();
  // Ended once it is gone or a zombie its parent, the bus, has not collected yet.
  auto running = [server] {
    std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads like "812 (name) S ...". The name may itself contain parentheses, so the last
    // one is sought, and the state letter stands two characters after it. A vanished process gives
    // empty text and counts as ended.
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(running()) << "the server ended";
}

} // namespace
