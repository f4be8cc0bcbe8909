// Membership services of devices in network namespaces on one bridge: each device is a device
// host that creates the real service library through COM on the real middleware, activates
// it, and shows its events. Desktop (narrow) and handheld (wide) hosts meet as peers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;

struct Update {
  std::string huid;
  bool initial = false;
  std::string status, real, device, ip, name;
};

// "mms event update <huid> <initial> status=<s> real=<s> device=<t> security=<s> files=<0|1> ip=<ip> name=<name>"
bool parseUpdate(const std::string &line, Update &update) {
  const std::string prefix = "mms event update ";
  if (line.rfind(prefix, 0) != 0)
    return false;
  std::vector<std::string> words = DeviceHost::split(line.substr(prefix.size()), ' ');
  if (words.size() < 2)
    return false;
  update.huid = words[0];
  update.initial = words[1] == "1";
  update.status = DeviceHost::field(line, "status");
  update.real = DeviceHost::field(line, "real");
  update.device = DeviceHost::field(line, "device");
  update.ip = DeviceHost::field(line, "ip");
  size_t name = line.find(" name=");
  update.name = name == std::string::npos ? "" : line.substr(name + 6);
  return true;
}

class MembershipDevices : public ::testing::Test {
protected:
  explicit MembershipDevices(int devices = 2) : m_bridge(devices) {}

  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
  }

  // A device with its preferences, the keeper service 1 and an activated membership service.
  DeviceHost &device(int index, bool handheld, const std::vector<std::string> &preferences, bool membership = true) {
    DeviceHost::Options options;
    options.netns = m_bridge.device(index);
    options.program = handheld ? DEVICE_HOST_PROGRAM_CE : DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(handheld ? DEVICE_HOST_LIBS_CE : DEVICE_HOST_LIBS, '|');
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &host = *m_hosts.back();
    for (const std::string &preference : preferences)
      EXPECT_EQ("pref ok", host.command("pref " + preference, "pref"));
    EXPECT_EQ(0u, host.command("start", "start").rfind("started", 0)) << host.transcript();
    EXPECT_EQ("registered 1 0", host.command("register 1", "registered"));
    if (membership) {
      EXPECT_EQ("mms create 0x00000000", host.command("mms create", "mms create")) << host.errors();
      EXPECT_EQ("mms activate 0x00000000", host.command("mms activate", "mms activate"));
    }
    return host;
  }

  // The first update at the host that satisfies the test, or an empty one.
  static Update waitUpdate(DeviceHost &host, const std::function<bool(const Update &)> &test, size_t from = 0) {
    Update found;
    host.waitFor(
        [&](const std::string &line) {
          Update update;
          if (!parseUpdate(line, update) || !test(update))
            return false;
          found = update;
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return found;
  }
  static Update initialFrom(DeviceHost &host, const std::string &name) {
    return waitUpdate(host, [&](const Update &u) { return u.initial && u.name == name; });
  }

  NetnsBridge m_bridge;
  std::vector<std::unique_ptr<DeviceHost>> m_hosts;
};

TEST_F(MembershipDevices, EachSeesTheOthersUserInformation) {
  DeviceHost &a = device(0, false, {"MMS/Friendly Name=Anna"});
  DeviceHost &b = device(1, false, {"MMS/Friendly Name=Bert"});
  Update bertAtA = initialFrom(a, "Bert");
  Update annaAtB = initialFrom(b, "Anna");
  ASSERT_FALSE(bertAtA.huid.empty()) << a.transcript() << b.transcript();
  ASSERT_FALSE(annaAtB.huid.empty()) << b.transcript();
  EXPECT_EQ(NetnsBridge::address(1), bertAtA.ip);
  EXPECT_EQ(NetnsBridge::address(0), annaAtB.ip);
  EXPECT_EQ("0", bertAtA.device) << "desktop";
  EXPECT_EQ("3", bertAtA.status);

  // A change at B reaches A as an update.
  size_t from = a.lineCount();
  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  Update dnd = waitUpdate(a, [&](const Update &u) { return !u.initial && u.huid == bertAtA.huid; }, from);
  EXPECT_EQ("1", dnd.status) << a.transcript();

  // B leaves: A hears it once, as OFFLINE.
  from = a.lineCount();
  b.stop();
  Update gone = waitUpdate(a, [&](const Update &u) { return u.huid == bertAtA.huid && u.status == "2"; }, from);
  EXPECT_EQ("2", gone.real) << a.transcript();
  EXPECT_EQ("mms getUserInfo 0x00000000", a.command("mms getUserInfo", "mms getUserInfo").substr(0, 26));
  size_t offline = 0;
  for (const std::string &line : a.lines()) {
    Update update;
    offline += parseUpdate(line, update) && update.huid == bertAtA.huid && update.status == "2" ? 1 : 0;
  }
  EXPECT_EQ(1u, offline);
}

TEST_F(MembershipDevices, APeerOnAnotherNetworkIsShownByItsPublicStatus) {
  DeviceHost &a = device(0, false, {"MMS/Friendly Name=Anna", "MMS/Network=HOME"});
  DeviceHost &b = device(1, false, {"MMS/Friendly Name=Bert", "MMS/Network=WORK", "MMS/PublicStatus=2"});
  Update bert = initialFrom(a, "Bert");
  EXPECT_EQ("2", bert.status) << a.transcript();
  EXPECT_EQ("3", bert.real);
  Update anna = initialFrom(b, "Anna");
  EXPECT_EQ("3", anna.status) << "public status REAL_STATUS shows the real one";
}

TEST_F(MembershipDevices, DesktopAndHandheldExchangeNonAsciiNames) {
  DeviceHost &desktop = device(0, false, {"MMS/Friendly Name=Jürgen"});
  DeviceHost &handheld = device(1, true, {"MMS/Friendly Name=Zoë-日本"});
  Update zoe = initialFrom(desktop, "Zoë-日本");
  Update jurgen = initialFrom(handheld, "Jürgen");
  ASSERT_FALSE(zoe.huid.empty()) << desktop.transcript() << handheld.transcript();
  ASSERT_FALSE(jurgen.huid.empty()) << handheld.transcript();
  EXPECT_EQ("1", zoe.device) << "handheld";
  EXPECT_EQ("0", jurgen.device) << "desktop";
}

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string bytesOf(const std::string &hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Where the type tags of a 1.19 INITIAL_INFO lie: its fields walked from the end in the
// order a reader pops them (i int, b bare byte, s string, d raw block).
std::vector<size_t> tagPositions(const std::string &bytes) {
  std::string schema = "issssssii";
  for (int entry = 0; entry < 20; ++entry)
    schema += "ibii";
  schema += "iisibbbbbiiiisibbdsd";
  std::vector<size_t> tags;
  size_t pos = bytes.size();
  auto count = [&](size_t end) {
    return size_t(uint8_t(bytes[end - 4])) | size_t(uint8_t(bytes[end - 3])) << 8 |
           size_t(uint8_t(bytes[end - 2])) << 16 | size_t(uint8_t(bytes[end - 1])) << 24;
  };
  for (char kind : schema) {
    if (pos < 7)
      return {};
    if (kind == 'i') {
      tags.push_back(pos - 1);
      pos -= 5;
    } else if (kind == 'b') {
      pos -= 1;
    } else if (kind == 's') {
      tags.push_back(pos - 1);
      tags.push_back(pos - 3);
      size_t length = 7 + count(pos - 3) * uint8_t(bytes[pos - 2]);
      if (length > pos)
        return {};
      pos -= length;
    } else {
      tags.push_back(pos - 1);
      tags.push_back(pos - 2);
      size_t length = 6 + count(pos - 2);
      if (length > pos)
        return {};
      pos -= length;
    }
  }
  // A walk that does not end at the first byte read the message wrongly.
  return pos == 0 ? tags : std::vector<size_t>();
}

// A device whose service 4 is a test service sends broken membership messages to a device
// with the real service: it stays up, stores nothing, and still reads a good message.
TEST_F(MembershipDevices, AHostilePeerCannotUpsetTheService) {
  DeviceHost &a = device(0, false, {"MMS/Friendly Name=Anna"});
  DeviceHost &hostile = device(1, false, {}, false);
  EXPECT_EQ("registered 4 0", hostile.command("register 4", "registered"));
  EXPECT_EQ("dump ok", hostile.command("dump 4 1", "dump"));
  EXPECT_EQ(0u, hostile.command("net", "net ").rfind("net 0", 0));
  EXPECT_EQ(0u, hostile.command("announce", "announced").rfind("announced 0", 0));

  // A's INITIAL_INFO to the hostile device: a well-formed message to cut up.
  std::string huid, good;
  ASSERT_TRUE(hostile.waitFor([&](const std::string &line) {
    if (line.rfind("event 4 body ", 0) != 0)
      return false;
    std::vector<std::string> words = DeviceHost::split(line, ' ');
    huid = words[3];
    good = bytesOf(words[5]);
    return true;
  })) << hostile.transcript() << a.transcript();

  std::vector<std::string> cases;
  for (size_t keep = 0; keep < good.size(); keep += 3)
    cases.push_back(good.substr(good.size() - keep));
  std::vector<size_t> tags = tagPositions(good);
  ASSERT_FALSE(tags.empty()) << "the message has the fields of version 1.19";
  for (size_t at : tags) {
    std::string bad = good;
    bad[at] = 'x';
    cases.push_back(bad);
  }
  // The first raw block (popped last) claims more bytes than the message holds.
  std::string longBlock = good;
  size_t countEnd = tags.back(); // its count sits right before its 'u' tag
  for (size_t i = countEnd - 4; i < countEnd; ++i)
    longBlock[i] = char(0xFF);
  longBlock[countEnd - 1] = char(0x7F);
  cases.push_back(longBlock);
  for (const std::string &bytes : cases)
    hostile.send("sendtyped 4 " + huid + " x:" + hexOf(bytes));
  EXPECT_TRUE(hostile.until([&] { return hostile.count("sent ") >= cases.size(); })) << hostile.transcript();
  EXPECT_EQ(0u, a.command("mms getUserInfo", "mms getUserInfo").rfind("mms getUserInfo 0x00000000", 0))
      << "the service still answers";
  for (const std::string &line : a.lines()) {
    Update update;
    EXPECT_FALSE(parseUpdate(line, update) && update.huid != "4294967295") << "stored nothing: " << line;
  }

  // The good message itself: read as the hostile peer's user information.
  hostile.send("sendtyped 4 " + huid + " x:" + hexOf(good));
  Update echo = initialFrom(a, "Anna");
  EXPECT_FALSE(echo.huid.empty()) << a.transcript();
  EXPECT_EQ(NetnsBridge::address(1), echo.ip);
  a.stop();
  EXPECT_EQ(0, a.exitCode()) << a.errors().substr(0, 3000);
}

class ResourceDevices : public MembershipDevices {
protected:
  ResourceDevices() : MembershipDevices(3) {}
  // A device whose resource listener is in place before any peer can arrive.
  DeviceHost &listeningDevice(int index, bool handheld, const std::string &name) {
    DeviceHost &host = device(index, handheld, {"MMS/Friendly Name=" + name}, false);
    EXPECT_EQ("mms create 0x00000000", host.command("mms create", "mms create"));
    EXPECT_EQ("mms rscListen 0x00000000", host.command("mms rscListen", "mms rscListen"));
    EXPECT_EQ("mms activate 0x00000000", host.command("mms activate", "mms activate"));
    return host;
  }
  static bool heard(DeviceHost &host, const std::string &line, size_t from = 0) {
    return host.waitFor([&](const std::string &candidate) { return candidate == line; }, DeviceHost::WAIT_LIMIT, from);
  }
};

// A publishes its pages; B hears of them and lists them under A's address; C, arriving later,
// is told the whole list; when A leaves, B forgets it without a word to its listeners.
TEST_F(ResourceDevices, WebPagesReachPeersUnderThePublishersAddress) {
  DeviceHost &a = device(0, false, {"MMS/Friendly Name=Anna"});
  DeviceHost &b = listeningDevice(1, true, "Bert");
  std::string anna = initialFrom(b, "Anna").huid;
  ASSERT_FALSE(anna.empty()) << b.transcript();
  // A's whole list on arrival ends with the network shares' call.
  ASSERT_TRUE(heard(b, "mms event resources " + anna + " share")) << b.transcript();

  size_t from = b.lineCount();
  EXPECT_EQ("mms rscUpdateWeb 0x00000000",
            a.command("mms rscUpdateWeb Home=http://localhost:8080/x;Docs=http://docs.example/", "mms rscUpdateWeb"));
  EXPECT_TRUE(heard(b, "mms event resources " + anna + " web", from)) << b.transcript();
  std::string pages = "2 Home=http://" + NetnsBridge::address(0) + ":8080/x Docs=http://docs.example/";
  EXPECT_EQ("mms rscPeerPages 0x00000000 " + pages, b.command("mms rscPeerPages " + anna, "mms rscPeerPages"));

  DeviceHost &c = listeningDevice(2, false, "Carl");
  std::string annaAtC = initialFrom(c, "Anna").huid;
  ASSERT_FALSE(annaAtC.empty()) << c.transcript();
  ASSERT_TRUE(heard(c, "mms event resources " + annaAtC + " share")) << c.transcript();
  std::vector<std::string> calls;
  for (const std::string &line : c.lines())
    if (line.rfind("mms event resources " + annaAtC + " ", 0) == 0)
      calls.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ((std::vector<std::string>{"web", "share"}), calls);
  EXPECT_EQ("mms rscPeerPages 0x00000000 " + pages, c.command("mms rscPeerPages " + annaAtC, "mms rscPeerPages"));

  from = b.lineCount();
  a.stop();
  Update gone = waitUpdate(b, [&](const Update &u) { return u.huid == anna && u.status == "2"; }, from);
  EXPECT_EQ("2", gone.real) << b.transcript();
  EXPECT_TRUE(b.until([&] {
    return b.command("mms rscPeerPages " + anna, "mms rscPeerPages") == "mms rscPeerPages 0x00000000 0";
  })) << b.transcript();
  for (size_t i = from; i < b.lines().size(); ++i)
    EXPECT_NE(0u, b.lines()[i].rfind("mms event resources " + anna, 0)) << b.lines()[i];
}

} // namespace
