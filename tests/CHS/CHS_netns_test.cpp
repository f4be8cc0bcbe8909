// Chat services of devices in network namespaces on one bridge, each a device host that
// creates the real service library through COM on the real middleware.
#include "ServiceDevices.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::DeviceHost;

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What follows the result of an answer line (paths may hold blanks).
std::string afterResult(const std::string &line) {
  size_t at = line.find(" 0x00000000 ");
  return at == std::string::npos ? std::string() : line.substr(at + 12);
}

// The last word of an answer line ("chs createNewSession 0x00000000 3" gives "3").
std::string lastWord(const std::string &line) { return line.substr(line.rfind(' ') + 1); }

class ChatDevices : public testsupport::ServiceDevices {
protected:
  ChatDevices() : ServiceDevices(3) {}

  // An invitation at the host from the sender: its session handle there.
  static std::string invitation(DeviceHost &host, const std::string &sender, const std::string &rest) {
    std::string line = lineStarting(host, "chs event invitation ");
    std::vector<std::string> words = DeviceHost::split(line, ' ');
    if (words.size() < 5 || words[4] != sender || line.find(rest) == std::string::npos)
      return "";
    return words[3];
  }
  static std::string status(const std::string &h, const std::string &user, int code) {
    return "chs event status " + h + " " + user + " " + std::to_string(code);
  }
};

// A invites B and C; B accepts first and hears from C, still invited, that it is pending; both
// accept; text, status and presence arrive; an image reaches B byte for byte in its session
// folder; C's disconnection is EXITED everywhere; A leaves; B leaves with logging off and its
// folder goes while A's image stays.
TEST_F(ChatDevices, ThreeDevicesChat) {
  DeviceHost &a = device(0, "Anna", {"chs create"});
  DeviceHost &b = device(1, "Bert", {"chs create"}, true);
  DeviceHost &c = device(2, "Carl", {"chs create"});
  std::string bertAtA = huidOf(a, "Bert"), carlAtA = huidOf(a, "Carl");
  std::string annaAtB = huidOf(b, "Anna"), carlAtB = huidOf(b, "Carl");
  std::string annaAtC = huidOf(c, "Anna"), bertAtC = huidOf(c, "Bert");
  ASSERT_FALSE(bertAtA.empty() || carlAtA.empty() || annaAtB.empty() || carlAtB.empty() || annaAtC.empty() ||
               bertAtC.empty())
      << a.transcript() << b.transcript() << c.transcript();

  std::string created = a.command("chs createNewSession " + bertAtA + "," + carlAtA + " Plans", "chs createNewSession");
  ASSERT_EQ(0u, created.rfind("chs createNewSession 0x00000000 ", 0)) << created;
  std::string hA = lastWord(created);
  std::string hB = invitation(b, annaAtB, " 30 1 Plans"), hC = invitation(c, annaAtC, " 30 1 Plans");
  ASSERT_FALSE(hB.empty() || hC.empty()) << b.transcript() << c.transcript();

  EXPECT_EQ("chs respondToInvitation 0x00000000", b.command("chs respondToInvitation " + hB + " 0", "chs respond"));
  EXPECT_TRUE(a.waitForLine(status(hA, bertAtA, 2))) << a.transcript();
  EXPECT_TRUE(b.waitForLine(status(hB, annaAtB, 2))) << b.transcript();
  EXPECT_TRUE(b.waitForLine(status(hB, carlAtB, 1))) << "C, still invited, is pending" << b.transcript();

  EXPECT_EQ("chs respondToInvitation 0x00000000", c.command("chs respondToInvitation " + hC + " 0", "chs respond"));
  EXPECT_TRUE(a.waitForLine(status(hA, carlAtA, 2))) << a.transcript();
  EXPECT_TRUE(b.waitForLine(status(hB, carlAtB, 2))) << b.transcript();
  EXPECT_TRUE(c.waitForLine(status(hC, annaAtC, 2))) << c.transcript();
  EXPECT_TRUE(c.waitForLine(status(hC, bertAtC, 2))) << c.transcript();

  a.command("chs sendMessage " + hA + " hello all", "chs sendMessage");
  EXPECT_TRUE(b.waitForLine("chs event message " + hB + " " + annaAtB + " hello all")) << b.transcript();
  EXPECT_TRUE(c.waitForLine("chs event message " + hC + " " + annaAtC + " hello all")) << c.transcript();
  b.command("chs sendStatusMsg " + hB + " away for lunch", "chs sendStatusMsg");
  EXPECT_TRUE(a.waitForLine("chs event statusmsg " + hA + " " + bertAtA + " away for lunch")) << a.transcript();
  b.command("chs setPresence " + hB + " 0", "chs setPresence");
  EXPECT_TRUE(a.waitForLine(status(hA, bertAtA, 6))) << a.transcript();
  EXPECT_TRUE(c.waitForLine(status(hC, bertAtC, 6))) << c.transcript();

  // An image from A: stored by B under its own name in the session folder.
  std::string image = (a.home() / "holiday.png").string();
  std::string bytes = "\x89PNG image bytes";
  std::ofstream(image, std::ios::binary) << bytes;
  EXPECT_EQ("chs sendImage 0x00000000", a.command("chs sendImage " + hA + " " + image + " the beach", "chs sendImage"));
  std::string arrived = lineStarting(b, "chs event image " + hB + " " + annaAtB + " ");
  ASSERT_FALSE(arrived.empty()) << b.transcript() << a.transcript();
  size_t file = arrived.find(" file="), caption = arrived.find(" caption=");
  ASSERT_TRUE(file != std::string::npos && caption != std::string::npos) << arrived;
  std::filesystem::path placed = arrived.substr(file + 6, caption - file - 6);
  EXPECT_EQ("the beach", arrived.substr(caption + 9));
  std::string folderB = afterResult(b.command("chs getSessionDir " + hB, "chs getSessionDir"));
  EXPECT_EQ(folderB, placed.parent_path().string());
  EXPECT_EQ(0u, placed.filename().string().rfind("NEB", 0));
  EXPECT_EQ(".png", placed.extension().string());
  EXPECT_EQ(bytes, contents(placed.string()));

  // C goes away without a word: everyone reports it EXITED.
  c.killNow();
  EXPECT_TRUE(a.waitForLine(status(hA, carlAtA, 5))) << a.transcript();
  EXPECT_TRUE(b.waitForLine(status(hB, carlAtB, 5))) << b.transcript();

  EXPECT_EQ("chs exitSession 0x00000000", a.command("chs exitSession " + hA, "chs exitSession"));
  EXPECT_TRUE(b.waitForLine(status(hB, annaAtB, 5))) << b.transcript();
  EXPECT_EQ("chs exitSession 0x00000000", b.command("chs exitSession " + hB, "chs exitSession"));
  EXPECT_FALSE(std::filesystem::exists(folderB)) << "logging is off: the session folder goes";
  EXPECT_TRUE(std::filesystem::exists(image)) << "the sender's own image stays";
}

// The starter leaves before anyone answered: the invitees hear the request was cancelled.
TEST_F(ChatDevices, StarterExitBeforeAnswersCancels) {
  DeviceHost &a = device(0, "Anna", {"chs create"});
  DeviceHost &b = device(1, "Bert", {"chs create"});
  std::string bertAtA = huidOf(a, "Bert"), annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty() || annaAtB.empty()) << a.transcript() << b.transcript();
  std::string hA = lastWord(a.command("chs createNewSession " + bertAtA + " Quick", "chs createNewSession"));
  std::string hB = invitation(b, annaAtB, " 30 0 Quick");
  ASSERT_FALSE(hB.empty()) << b.transcript();
  a.command("chs exitSession " + hA, "chs exitSession");
  EXPECT_TRUE(b.waitForLine(status(hB, "4294967294", 8))) << b.transcript();
  EXPECT_EQ("chs getSessionId 0x80040000 ", b.command("chs getSessionId " + hB, "chs getSessionId"));
}

// D has no chat service of its own: a test service under the chat id takes its messages and
// answers no probe. It accepts by hand; an image from A reaches B as a file and D as the
// caption, a blank and the postfix.
TEST_F(ChatDevices, PeerThatAnswersNoProbeGetsTheCaption) {
  DeviceHost &a = device(0, "Anna", {"chs create", "chs setNonImagePostfix [picture]"});
  DeviceHost &b = device(1, "Bert", {"chs create"});
  DeviceHost &d = device(2, "Dora", {"register 11"});
  std::string bertAtA = huidOf(a, "Bert"), doraAtA = huidOf(a, "Dora"), annaAtB = huidOf(b, "Anna");
  std::string annaAtD = huidByUid(d, uid(0));
  ASSERT_FALSE(bertAtA.empty() || doraAtA.empty() || annaAtB.empty() || annaAtD.empty()) << a.transcript();
  EXPECT_EQ("dump ok", d.command("dump 11 1", "dump"));

  std::string hA = lastWord(a.command("chs createNewSession " + bertAtA + "," + doraAtA + " Pics", "chs createNewSession"));
  std::string id = lastWord(a.command("chs getSessionId " + hA, "chs getSessionId"));
  std::string hB = invitation(b, annaAtB, " Pics");
  ASSERT_FALSE(hB.empty()) << b.transcript();
  b.command("chs respondToInvitation " + hB + " 0", "chs respond");
  d.command("sendtyped 11 " + annaAtD + " s:" + id + " b:3", "sent");
  EXPECT_TRUE(a.waitForLine(status(hA, bertAtA, 2))) << a.transcript();
  EXPECT_TRUE(a.waitForLine(status(hA, doraAtA, 2))) << a.transcript();

  std::string image = (a.home() / "pic.gif").string();
  std::ofstream(image, std::ios::binary) << "GIF89a";
  size_t from = d.lineCount();
  a.command("chs sendImage " + hA + " " + image + " look", "chs sendImage");
  EXPECT_FALSE(lineStarting(b, "chs event image " + hB + " ").empty()) << b.transcript();
  // The MESSAGE's text as this width writes it, then the session id and the type 8.
  std::string text = "look [picture]", hex;
  for (unsigned char ch : text) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  std::string body;
  d.waitFor(
      [&](const std::string &line) {
        if (line.rfind("event 11 body " + annaAtD + " ", 0) != 0 || line.find(hex) == std::string::npos)
          return false;
        body = line;
        return true;
      },
      DeviceHost::WAIT_LIMIT, from);
  ASSERT_FALSE(body.empty()) << d.transcript();
  EXPECT_EQ("08", body.substr(body.size() - 2)) << body;
}

} // namespace
