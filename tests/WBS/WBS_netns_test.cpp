// Whiteboard relays of desktops in network namespaces on one bridge, each a device host that
// creates the real relay (and through it the real chat service) through COM on the real
// middleware.
#include "ServiceDevices.h"

#include <set>

namespace {

using testsupport::DeviceHost;

std::string lastWord(const std::string &line) { return line.substr(line.rfind(' ') + 1); }

std::string hexOf(size_t bytes, unsigned int seed) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (size_t i = 0; i < bytes; ++i) {
    unsigned char value = static_cast<unsigned char>(seed * 31 + i * 7);
    text += digits[value >> 4];
    text += digits[value & 15];
  }
  return text;
}

class WhiteboardDevices : public testsupport::ServiceDevices {
protected:
  WhiteboardDevices() : ServiceDevices(3) {}

  DeviceHost &desktop(int index, const std::string &name) { return device(index, name, {"chs create", "wbs create"}); }

  // An invitation at the host from the sender: its session handle there.
  static std::string invitation(DeviceHost &host, const std::string &sender, size_t from = 0) {
    std::string line = lineStarting(host, "chs event invitation ", from);
    std::vector<std::string> words = DeviceHost::split(line, ' ');
    return words.size() >= 5 && words[4] == sender ? words[3] : "";
  }
  static std::string accepted(const std::string &h, const std::string &user) {
    return "chs event status " + h + " " + user + " 2";
  }
  static std::string event(const std::string &h, int type, const std::string &user, const std::string &page,
                           unsigned int action, size_t bytes, const std::string &hex) {
    return "wbs event " + h + " " + std::to_string(type) + " " + user + " " + page + " " + std::to_string(action) +
           " " + std::to_string(bytes) + " " + (hex.empty() ? "-" : hex);
  }
};

// The different action numbers the host received from the author on page 0 of the session.
size_t actionsSeen(DeviceHost &host, const std::string &h, const std::string &author) {
  const std::string prefix = "wbs event " + h + " 0 " + author + " 0 ";
  std::set<std::string> numbers;
  for (const std::string &line : host.lines())
    if (line.rfind(prefix, 0) == 0)
      numbers.insert(DeviceHost::split(line.substr(prefix.size()), ' ').at(0));
  return numbers.size();
}

struct Action {
  unsigned int page, number;
  size_t bytes;
};

// A draws on two pages while B is in the session and C is still invited: B receives every
// action, C nothing. An action of 12,000 bytes is refused. B draws too. C accepts: its relay
// asks every member for its own actions, whichever member's acceptance reaches it first, and
// gets all of A's (the actions of 4,900 and 7,000 bytes in turn included, in batches that each
// fit a frame) and all of B's.
TEST_F(WhiteboardDevices, ALateMemberGetsTheWholeBoard) {
  DeviceHost &a = desktop(0, "Anna");
  DeviceHost &b = desktop(1, "Bert");
  DeviceHost &c = desktop(2, "Carl");
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl");
  std::string annaAtB = huidOf(b, "Anna"), annaAtC = huidOf(c, "Anna"), bertAtC = huidOf(c, "Bert");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty() || annaAtB.empty() || annaAtC.empty() || bertAtC.empty())
      << a.transcript() << b.transcript() << c.transcript();

  std::string hA = lastWord(a.command("chs createNewSession " + bertAtA + "," + carlAtA + " Sketch", "chs createNewSession"));
  std::string hB = invitation(b, annaAtB), hC = invitation(c, annaAtC);
  ASSERT_FALSE(hB.empty() || hC.empty()) << b.transcript() << c.transcript();
  b.command("chs respondToInvitation " + hB + " 0", "chs respondToInvitation");
  ASSERT_TRUE(a.waitForLine(accepted(hA, bertAtA))) << a.transcript();
  ASSERT_TRUE(b.waitForLine(accepted(hB, annaAtB))) << b.transcript();
  EXPECT_EQ("chs addTool 0x00000000", a.command("chs addTool " + hA + " 1", "chs addTool"));

  EXPECT_EQ("wbs createPage 0x00000000 0", a.command("wbs createPage " + hA, "wbs createPage"));
  EXPECT_EQ("wbs createPage 0x00000000 1", a.command("wbs createPage " + hA, "wbs createPage"));
  std::vector<Action> actions = {{0, 1, 4900}, {0, 2, 7000}, {0, 3, 4900}, {0, 4, 7000},
                                 {0, 5, 4900}, {0, 6, 7000}, {1, 1, 10},   {1, 2, 600}};
  for (const Action &each : actions)
    EXPECT_EQ("wbs sendAction 0x00000000",
              a.command("wbs sendAction " + hA + " " + std::to_string(each.page) + " " + std::to_string(each.number) +
                            " " + hexOf(each.bytes, each.page * 100 + each.number),
                        "wbs sendAction"));
  EXPECT_EQ("wbs sendAction 0x80070057",
            a.command("wbs sendAction " + hA + " 0 99 " + hexOf(12000, 99), "wbs sendAction"));

  EXPECT_TRUE(b.waitForLine(event(hB, 2, annaAtB, "0", 0, 0, ""))) << b.transcript();
  EXPECT_TRUE(b.waitForLine(event(hB, 2, annaAtB, "1", 0, 0, ""))) << b.transcript();
  for (const Action &each : actions)
    EXPECT_TRUE(b.waitForLine(event(hB, 0, annaAtB, std::to_string(each.page), each.number, each.bytes,
                                    hexOf(each.bytes, each.page * 100 + each.number))))
        << "page " << each.page << " action " << each.number;
  EXPECT_EQ(0u, b.count("wbs event " + hB + " 0 " + annaAtB + " 0 99 ")) << "the refused action went nowhere";
  const unsigned int bertsActions[] = {50, 51};
  for (unsigned int number : bertsActions) {
    EXPECT_EQ("wbs sendAction 0x00000000",
              b.command("wbs sendAction " + hB + " 0 " + std::to_string(number) + " " + hexOf(300, number),
                        "wbs sendAction"));
    EXPECT_TRUE(a.waitForLine(event(hA, 0, bertAtA, "0", number, 300, hexOf(300, number)))) << a.transcript();
  }
  EXPECT_EQ(0u, c.count("wbs event ")) << "an invited member receives nothing";

  c.command("chs respondToInvitation " + hC + " 0", "chs respondToInvitation");
  ASSERT_TRUE(c.waitForLine(accepted(hC, annaAtC))) << c.transcript();
  for (const Action &each : actions)
    EXPECT_TRUE(c.waitForLine(event(hC, 0, annaAtC, std::to_string(each.page), each.number, each.bytes,
                                    hexOf(each.bytes, each.page * 100 + each.number))))
        << "page " << each.page << " action " << each.number << "\n"
        << a.errors();
  for (unsigned int number : bertsActions)
    EXPECT_TRUE(c.waitForLine(event(hC, 0, bertAtC, "0", number, 300, hexOf(300, number))))
        << "Bert's action " << number << "\n"
        << c.transcript();
  EXPECT_EQ(0u, c.count("wbs event " + hC + " 0 " + annaAtC + " 0 99 "));
}

// Carl's device runs the chat service and, in place of the relay, a service of hand-made
// messages. A synchronisation A did not ask for, or one in another member's name, is refused;
// once A asked (Carl added the whiteboard), Carl's own actions are taken.
TEST_F(WhiteboardDevices, ASpoofedSynchronisationIsRefused) {
  DeviceHost &a = desktop(0, "Anna");
  DeviceHost &b = desktop(1, "Bert");
  DeviceHost &c = device(2, "Carl", {"chs create", "register 15"});
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl");
  std::string annaAtB = huidOf(b, "Anna"), annaAtC = huidOf(c, "Anna");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty() || annaAtB.empty() || annaAtC.empty())
      << a.transcript() << b.transcript() << c.transcript();
  std::string hA =
      lastWord(a.command("chs createNewSession " + bertAtA + "," + carlAtA + " Spoof", "chs createNewSession"));
  std::string hB = invitation(b, annaAtB), hC = invitation(c, annaAtC);
  ASSERT_FALSE(hB.empty() || hC.empty()) << b.transcript() << c.transcript();
  b.command("chs respondToInvitation " + hB + " 0", "chs respondToInvitation");
  c.command("chs respondToInvitation " + hC + " 0", "chs respondToInvitation");
  ASSERT_TRUE(a.waitForLine(accepted(hA, bertAtA))) << a.transcript();
  ASSERT_TRUE(a.waitForLine(accepted(hA, carlAtA))) << a.transcript();
  ASSERT_TRUE(c.waitForLine(accepted(hC, annaAtC))) << c.transcript();
  std::string id = lastWord(a.command("chs getSessionId " + hA, "chs getSessionId"));
  EXPECT_EQ("dump ok", c.command("dump 15 1", "dump"));

  // Pushed as the relay pushes them: the item (data, number, type), then count, author, page,
  // session, kind and protocol.
  auto sync = [&](const std::string &author, unsigned int action) {
    return "sendtyped 15 " + annaAtC + " d:aa u:" + std::to_string(action) + " b:0 i:1 s:" + author +
           " s:PAGE s:" + id + " b:2 i:1";
  };
  auto event = [&](unsigned int action) {
    return "sendtyped 15 " + annaAtC + " d:bb u:" + std::to_string(action) + " s:PAGE s:" + uid(2) + " s:" + id +
           " b:0 b:0 i:1";
  };
  // The actions A fired for the session, as "<user> <action>".
  auto firedAtA = [&]() {
    std::set<std::string> fired;
    const std::string prefix = "wbs event " + hA + " 0 ";
    for (const std::string &line : a.lines())
      if (line.rfind(prefix, 0) == 0) {
        std::vector<std::string> words = DeviceHost::split(line.substr(prefix.size()), ' ');
        if (words.size() >= 3)
          fired.insert(words[0] + " " + words[2]);
      }
    return fired;
  };

  EXPECT_EQ("sent 0", c.command(sync(uid(2), 1), "sent")) << "unasked, in its own name";
  EXPECT_EQ("sent 0", c.command(sync(uid(1), 2), "sent")) << "unasked, in Bert's name";
  // An EVENT in Carl's own name needs no asking; once it is there, the two before it were handled.
  EXPECT_EQ("sent 0", c.command(event(100), "sent"));
  ASSERT_TRUE(a.until([&] { return firedAtA().count(carlAtA + " 100") == 1; })) << a.transcript();
  EXPECT_EQ(std::set<std::string>{carlAtA + " 100"}, firedAtA());

  size_t from = c.lineCount();
  EXPECT_EQ("chs addTool 0x00000000", c.command("chs addTool " + hC + " 1", "chs addTool"));
  ASSERT_FALSE(lineStarting(c, "event 15 body " + annaAtC + " ", from).empty()) << "A asks Carl for the board";
  EXPECT_EQ("sent 0", c.command(sync(uid(1), 3), "sent")) << "asked, in Bert's name";
  EXPECT_EQ("sent 0", c.command(sync(uid(0), 4), "sent")) << "asked, in Anna's own name";
  EXPECT_EQ("sent 0", c.command(sync(uid(2), 5), "sent")) << "asked, in its own name";
  ASSERT_TRUE(a.until([&] { return firedAtA().count(carlAtA + " 5") == 1; })) << a.transcript();
  EXPECT_EQ((std::set<std::string>{carlAtA + " 100", carlAtA + " 5"}), firedAtA());
}

// A draws in a loop while B draws too, opens the whiteboard in new sessions with A and adds
// tools: every call on A returns within the wait limit and B receives all of A's actions.
TEST_F(WhiteboardDevices, DrawingInALoopWhileEventsAndToolsArriveEnds) {
  DeviceHost &a = desktop(0, "Anna");
  DeviceHost &b = desktop(1, "Bert");
  std::string bertAtA = huidOf(a, "Bert"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();
  std::string hA = lastWord(a.command("chs createNewSession " + bertAtA + " Loop", "chs createNewSession"));
  std::string hB = invitation(b, annaAtB);
  ASSERT_FALSE(hB.empty()) << b.transcript();
  b.command("chs respondToInvitation " + hB + " 0", "chs respondToInvitation");
  ASSERT_TRUE(a.waitForLine(accepted(hA, bertAtA))) << a.transcript();
  // B sends its actions to A once it has heard that A is in the session.
  ASSERT_TRUE(b.waitForLine(accepted(hB, annaAtB))) << b.transcript();
  a.command("chs addTool " + hA + " 1", "chs addTool");
  b.command("chs addTool " + hB + " 1", "chs addTool");

  const unsigned int rounds = 8, perRound = 40;
  const std::string data = hexOf(600, 1);
  unsigned int drawn = 0;
  for (unsigned int round = 0; round < rounds; ++round) {
    for (unsigned int i = 0; i < perRound; ++i, ++drawn) {
      a.send("wbs sendAction " + hA + " 0 " + std::to_string(drawn) + " " + data);
      b.send("wbs sendAction " + hB + " 0 " + std::to_string(drawn) + " " + data);
    }
    // A new session from B with the whiteboard in it: A's chat service calls the relay from its
    // socket thread while A's client thread is still drawing.
    size_t from = a.lineCount(), fromB = b.lineCount();
    b.send("chs createNewSession " + annaAtB + " Round" + std::to_string(round));
    std::string invited = invitation(a, bertAtA, from);
    ASSERT_FALSE(invited.empty()) << a.transcript();
    a.send("chs respondToInvitation " + invited + " 0");
    std::string newB = lastWord(lineStarting(b, "chs createNewSession 0x00000000 ", fromB));
    ASSERT_FALSE(newB.empty()) << b.transcript();
    EXPECT_TRUE(b.waitForLine(accepted(newB, annaAtB))) << b.transcript();
    b.send("chs addTool " + newB + " 1");
    b.send("chs addTool " + newB + " " + std::to_string(round % 2 == 0 ? 0 : 2));
  }
  EXPECT_TRUE(a.until([&] { return a.count("wbs sendAction 0x00000000") == drawn; }))
      << a.count("wbs sendAction 0x00000000") << " of " << drawn << " calls returned";
  // A synchronisation may bring an action a second time: each is counted once.
  EXPECT_TRUE(b.until([&] { return actionsSeen(b, hB, annaAtB) == drawn; }))
      << actionsSeen(b, hB, annaAtB) << " of " << drawn << " actions arrived at B";
  EXPECT_TRUE(a.until([&] { return actionsSeen(a, hA, bertAtA) == drawn; }))
      << actionsSeen(a, hA, bertAtA) << " of " << drawn << " actions arrived at A";
}

} // namespace
