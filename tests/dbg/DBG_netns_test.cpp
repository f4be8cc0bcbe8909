// Debug services of devices in network namespaces on one bridge, each a device host that creates
// the real service library through COM on the real middleware: requests served only to an
// authenticated peer (security installed), the answers under their headings, trace lines
// forwarded while subscribed, and a mask set before the peer arrives.
#include "ServiceDevices.h"

#include <chrono>
#include <thread>

namespace {

using testsupport::DeviceHost;

const std::string kLocal = "4294967295";

class DebugDevices : public testsupport::ServiceDevices {
protected:
  DebugDevices() : ServiceDevices(2) {}

  // The event lines of the host that begin with the message's start.
  static size_t events(DeviceHost &host, const std::string &start) { return host.count("dbg event message " + start); }
  static bool sawEvent(DeviceHost &host, const std::string &start, size_t from = 0) {
    return !lineStarting(host, "dbg event message " + start, from).empty();
  }
  static std::string ok(const std::string &command) { return command.substr(0, command.find(' ', 4)) + " 0x00000000"; }
  static void run(DeviceHost &host, const std::string &command) {
    EXPECT_EQ(ok(command), host.command(command, ok(command))) << host.transcript();
  }
  // The device's own listing of online users, asked again until it is `expected` (each service
  // hears of arrivals and departures on a queue of its own, so another service's event does
  // not mean the debug service has taken it yet); the last listing.
  static std::string onlineUsersUntil(DeviceHost &host, const std::string &expected) {
    std::string listed;
    host.until([&] {
      const size_t mark = host.lineCount();
      run(host, "dbg listOnlineUsers " + kLocal);
      listed = lineStarting(host, "dbg event message ", mark);
      return listed == expected;
    });
    return listed;
  }
  // Every request of a peer's client, in the order the table gives them.
  static void askEverything(DeviceHost &host, const std::string &peer, const std::string &handleThere) {
    for (const char *method : {"dumpConnectionTable", "listOnlineUsers", "listMmsUserInfos", "listMmsUsersWithoutInfo"})
      run(host, std::string("dbg ") + method + " " + peer);
    run(host, "dbg listUserInfo " + peer + " " + handleThere);
  }
};

// With security installed, B is not authenticated at A at first: none of its requests is served
// and its trace subscription is not taken. Once A counts B as authenticated, every request is
// answered under its heading, and SET_TRACE_MASK brings B every line of its bits until it sets 0.
TEST_F(DebugDevices, OnlyAnAuthenticatedPeerIsServed) {
  m_secure = true;
  DeviceHost &a = device(0, "Anna", {"dbg create"});
  DeviceHost &b = device(1, "Bert", {"dbg create"});
  std::string bertAtA = huidOf(a, "Bert"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();

  askEverything(b, annaAtB, bertAtA);
  run(b, "dbg setTraceMask " + annaAtB + " 20");
  EXPECT_EQ("dbg traceline ok", a.command("dbg traceline 20 before-auth", "dbg traceline"));
  // A has handled (and refused) every request sent before it authenticates B: a peer's
  // messages reach the services in the order sent, and an attribute B sets after them has
  // reached A's membership service.
  EXPECT_EQ("mms setUserAttribute 0x00000000", b.command("mms setUserAttribute Fence Sent requests", "mms setUserAttribute"));
  ASSERT_TRUE(a.waitFor([&](const std::string &line) {
    return line == "mms event attribute " + bertAtA + " Fence Sent requests";
  })) << a.transcript();

  EXPECT_EQ("auth 0", a.command("auth " + bertAtA + " 1", "auth"));
  askEverything(b, annaAtB, bertAtA);
  const std::string from = "for user " + annaAtB;
  EXPECT_TRUE(sawEvent(b, "MMS user info provided by user " + annaAtB + ":\\r\\nHUID = " + bertAtA + "\\r\\n"))
      << b.transcript();
  // Answers come in the order asked: the last one in, every one is in.
  EXPECT_EQ(1u, events(b, "Connection table for user " + annaAtB + ":\\nConnection table entries = ")) << b.transcript();
  EXPECT_EQ(1u, events(b, "Online users for user " + annaAtB + ":\\r\\nOnline user count = 1\\r\\n" + bertAtA + "\\r\\n"))
      << b.transcript();
  EXPECT_EQ(1u, events(b, "MMS users for user " + annaAtB + ":\\r\\nMMS User Info Count = ")) << b.transcript();
  EXPECT_EQ(1u, events(b, "MMS pending users for user " + annaAtB + ":\\r\\n")) << b.transcript();
  EXPECT_EQ(1u, events(b, "MMS user info provided by user ")) << b.transcript();
  EXPECT_NE(std::string::npos, b.transcript().find("\tFriendly Name = Bert\\r\\n")) << b.transcript();

  // The subscription is in place once an answer asked after it came back.
  run(b, "dbg setTraceMask " + annaAtB + " 20");
  size_t mark = b.lineCount();
  run(b, "dbg listOnlineUsers " + annaAtB);
  ASSERT_TRUE(sawEvent(b, "Online users " + from, mark));
  EXPECT_EQ("dbg traceline ok", a.command("dbg traceline 20 hello-20", "dbg traceline"));
  // The middleware's own 0x20 lines come too.
  std::string line;
  b.waitFor([&](const std::string &each) {
    bool found = each.rfind("dbg event message HUID=" + annaAtB + ": ", 0) == 0 && each.find(" hello-20 (th=0x") != std::string::npos;
    if (found)
      line = each;
    return found;
  });
  ASSERT_FALSE(line.empty()) << b.transcript();
  EXPECT_EQ("\\r\\n", line.substr(line.size() - 4)) << line;

  run(b, "dbg setTraceMask " + annaAtB + " 0");
  mark = b.lineCount();
  run(b, "dbg listOnlineUsers " + annaAtB);
  ASSERT_TRUE(sawEvent(b, "Online users " + from, mark));
  EXPECT_EQ("dbg traceline ok", a.command("dbg traceline 20 after-zero", "dbg traceline"));
  run(b, "dbg setTraceMask " + annaAtB + " 40");
  mark = b.lineCount();
  run(b, "dbg listOnlineUsers " + annaAtB);
  ASSERT_TRUE(sawEvent(b, "Online users " + from, mark));
  EXPECT_EQ("dbg traceline ok", a.command("dbg traceline 40 marker-40", "dbg traceline"));
  EXPECT_TRUE(b.waitFor([](const std::string &l) { return l.find(" marker-40 (th=") != std::string::npos; }))
      << b.transcript();
  std::string all = b.transcript();
  EXPECT_EQ(std::string::npos, all.find("before-auth")) << "a line asked for before authentication";
  EXPECT_EQ(std::string::npos, all.find("after-zero")) << "a line after mask 0";
  size_t hello = 0;
  for (const std::string &each : b.lines())
    hello += each.find(" hello-20 (th=") != std::string::npos ? 1 : 0;
  EXPECT_EQ(1u, hello);
}

// A desktop and a handheld device without security: local listings with the exact texts; a
// mask A sets for B while B is away is sent when B comes back, and B's lines then reach A.
TEST_F(DebugDevices, AMaskSetBeforeThePeerArrivesIsSentOnArrival) {
  DeviceHost &a = device(0, "Anna", {"dbg create"});
  DeviceHost &b = device(1, "Bert", {"dbg create"}, true);
  std::string bertAtA = huidOf(a, "Bert"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();

  const std::string bertListed = "dbg event message Online user count = 1\\r\\n" + bertAtA + "\\r\\n";
  EXPECT_EQ(bertListed, onlineUsersUntil(a, bertListed));
  const std::string annaListed = "dbg event message Online user count = 1\\r\\n" + annaAtB + "\\r\\n";
  EXPECT_EQ(annaListed, onlineUsersUntil(b, annaListed));

  b.stop();
  ASSERT_TRUE(a.waitForLine("event 1 gone " + bertAtA)) << a.transcript();
  const std::string noneListed = "dbg event message Online user count = 0\\r\\n";
  EXPECT_EQ(noneListed, onlineUsersUntil(a, noneListed)) << a.transcript();
  size_t mark = a.lineCount();
  run(a, "dbg setTraceMask " + bertAtA + " 20");

  // B again, with its home (and UID, so its handle at A is the same).
  b.start();
  EXPECT_EQ("pref ok", b.command("pref MMS/Friendly Name=Bert", "pref"));
  EXPECT_EQ(0u, b.command("start", "start").rfind("started", 0)) << b.transcript();
  EXPECT_EQ("registered 1 0", b.command("register 1", "registered"));
  EXPECT_EQ("mms create 0x00000000", b.command("mms create", "mms create"));
  run(b, "dbg create");
  EXPECT_EQ("mms activate 0x00000000", b.command("mms activate", "mms activate"));
  ASSERT_TRUE(a.waitFor([&](const std::string &l) { return l == "event 1 arrived " + bertAtA; }, DeviceHost::WAIT_LIMIT,
                        mark))
      << a.transcript();
  // B's lines reach A once B has taken the mask sent on arrival; B writes one every so often
  // until then.
  const std::string prefix = "dbg event message HUID=" + bertAtA + ": ";
  bool forwarded = a.until(
      [&] {
        EXPECT_EQ("dbg traceline ok", b.command("dbg traceline 20 from-bert", "dbg traceline"));
        return a.waitFor([&](const std::string &l) { return l.rfind(prefix, 0) == 0 && l.find("from-bert") != std::string::npos; },
                         std::chrono::milliseconds(200));
      },
      DeviceHost::WAIT_LIMIT);
  EXPECT_TRUE(forwarded) << a.transcript() << b.transcript();
}

} // namespace
