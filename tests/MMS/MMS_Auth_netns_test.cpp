// Peer authentication between two devices in network namespaces, each a device host with the
// real middleware, the real security provider and the real service library: code words
// compared crosswise, both sides authenticate, each trusts the other's certificate, and a
// reconnect is authenticated without a new run.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"

namespace {

using testsupport::DeviceHost;
using testsupport::NetnsBridge;

// Fixture for up to three device hosts, one per namespace of the bridge. Hosts are driven by text:
// a command goes in as a line, and answers and events are recognised by how their lines start. The
// helpers and tests then pick words by position, so a change to the host's output format shifts
// the indexes used throughout.
class AuthDevices : public ::testing::Test {
protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so the tests may take the bridge as
  // working.
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
  }

  // Starts the host for one namespace. With membership it is booted up to an activated service;
  // without it the host just starts and makes a certificate, and the test registers and writes
  // messages by hand, as Eve does.
  DeviceHost &device(int index, const std::string &name, const std::vector<std::string> &preferences = {},
                     bool membership = true) {
    DeviceHost::Options options;
    options.netns = m_bridge.device(index);
    options.program = DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(DEVICE_HOST_LIBS, '|');
    options.withProvider = true;
    options.provider = DEVICE_HOST_PROVIDER;
    options.providerName = "NEB_SEC_Rel.so";
    // The hosts are held by pointer so that the reference returned here stays valid when a later
    // call makes the vector grow.
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &host = *m_hosts.back();
    // Preferences go in before the host starts and before the service is created. A failed EXPECT
    // does not stop the function, so the transcript matters when later steps fail too.
    EXPECT_EQ("pref ok", host.command("pref MMS/Friendly Name=" + name, "pref"));
    for (const std::string &preference : preferences)
      EXPECT_EQ("pref ok", host.command("pref " + preference, "pref"));
    if (membership) {
      boot(host, name, true);
    } else {
      // rfind with position 0 gives 0 just when the line begins with the text, so this checks the
      // start of the line and leaves the rest open.
      EXPECT_EQ(0u, host.command("start", "start").rfind("started", 0)) << host.transcript();
      EXPECT_EQ("gencert 0", host.command("gencert " + name + " device 365", "gencert"));
    }
    return host;
  }
  // Brings a host from stopped to an activated service. Certificate is false when a device comes
  // back: it must go on with the certificate from its first boot, because that is the one its peer
  // has come to trust.
  static void boot(DeviceHost &host, const std::string &name, bool certificate) {
    EXPECT_EQ(0u, host.command("start", "start").rfind("started", 0)) << host.transcript();
    EXPECT_EQ("registered 1 0", host.command("register 1", "registered"));
    if (certificate) {
      EXPECT_EQ("gencert 0", host.command("gencert " + name + " device 365", "gencert"));
    }
    EXPECT_EQ("mms create 0x00000000", host.command("mms create", "mms create")) << host.errors();
    EXPECT_EQ("mms activate 0x00000000", host.command("mms activate", "mms activate"));
  }

  // The words after the prefix of the first line (from a line count on) that starts with it.
  static std::vector<std::string> waitWords(DeviceHost &host, const std::string &prefix, size_t from = 0) {
    std::vector<std::string> words;
    // The result of the wait is dropped: on a timeout the vector stays empty, so callers must
    // check its size before indexing. The default start of 0 also finds an event that was printed
    // before this call.
    host.waitFor(
        [&](const std::string &line) {
          if (line.rfind(prefix, 0) != 0)
            return false;
          // With the prefix "mms event authrequest 5 " the line "mms event authrequest 5 7 30"
          // gives the words "7" and "30". The prefix has to end in a blank, or the first word
          // would be empty or cut.
          words = DeviceHost::split(line.substr(prefix.size()), ' ');
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return words;
  }
  // Compares the start of the line, so a status that begins another one would match both: "1 1"
  // would also accept "1 10". The statuses asked for through this helper (0, 3, 5, 6, 7, 9, 10 and
  // 11) do not begin one another.
  static bool saw(DeviceHost &host, const std::string &prefix) {
    return host.waitFor([&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
  }
  // The handle the other device has at this one, from its first update.
  static std::string handleOf(DeviceHost &host, const std::string &name) {
    std::string huid;
    host.waitFor([&](const std::string &line) {
      if (line.rfind("mms event update ", 0) != 0 || line.find(" name=" + name) == std::string::npos)
        return false;
      // "mms event update " has 17 characters, so the handle is the first word after it. If no
      // such update comes the result is an empty string.
      huid = DeviceHost::split(line.substr(17), ' ')[0];
      return true;
    });
    return huid;
  }
  // Sends a service call and returns its answer line. Split at blanks, word 0 is "mms", word 1 the
  // method, word 2 the result code, and what the method returned starts at word 3.
  static std::string answer(DeviceHost &host, const std::string &line) {
    std::string method = DeviceHost::split(line, ' ')[0];
    return host.command("mms " + line, "mms " + method);
  }

  // Declared before the hosts because members are destroyed in reverse order: the hosts go first,
  // while the namespaces they run in still exist.
  NetnsBridge m_bridge{3};
  std::vector<std::unique_ptr<DeviceHost>> m_hosts;
};

TEST_F(AuthDevices, CodeWordsMatchAndBothSidesTrustEachOther) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert");
  // Handles are local to a device, so each side looks up its own for the other. Waiting for both
  // also makes sure that the two know each other before the run starts.
  std::string bertAtA = handleOf(a, "Bert"), annaAtB = handleOf(b, "Anna");
  ASSERT_FALSE(bertAtA.empty()) << a.transcript();
  ASSERT_FALSE(annaAtB.empty()) << b.transcript();

  std::vector<std::string> started = DeviceHost::split(answer(a, "startAuthentication " + bertAtA), ' ');
  // "mms startAuthentication 0x00000000 <id>" makes four words; the last one is A's id for the
  // transaction.
  ASSERT_EQ(4u, started.size());
  ASSERT_EQ("0x00000000", started[2]);
  std::string atA = started[3];
  std::vector<std::string> request = waitWords(b, "mms event authrequest " + annaAtB + " ");
  ASSERT_EQ(2u, request.size()) << b.transcript();
  // B's id is taken from B's own event and used for B's commands, so the test does not assume that
  // both sides show the same number.
  std::string atB = request[0];
  EXPECT_EQ("30", request[1]);

  // The word after the id is the action. These tests use 0 to accept, 1 to deny, 3 to cancel and 4
  // to authenticate.
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + atB + " 0 0"));
  // The word before the status is the role: 1 at the side that started the run, 0 at the
  // responder. Comparing the whole rest of the line requires exactly the status 3, which both
  // sides get when code words are to be compared.
  EXPECT_EQ(std::vector<std::string>{"3"}, waitWords(a, "mms event authstatus " + bertAtA + " " + atA + " 1 "));
  EXPECT_EQ(std::vector<std::string>{"3"}, waitWords(b, "mms event authstatus " + annaAtB + " " + atB + " 0 "));

  // Each side's own numbers are the other side's numbers for its peer.
  std::vector<std::string> fa = DeviceHost::split(answer(a, "deriveDynamicFingerprints " + atA), ' ');
  std::vector<std::string> fb = DeviceHost::split(answer(b, "deriveDynamicFingerprints " + atB), ' ');
  // Nine words: three for the head and result code, words 3 to 5 for the device's own numbers and
  // words 6 to 8 for those of its peer.
  ASSERT_EQ(9u, fa.size()) << a.transcript();
  ASSERT_EQ(9u, fb.size());
  EXPECT_EQ("0x00000000", fa[2]);
  EXPECT_EQ(std::vector<std::string>(fa.begin() + 3, fa.begin() + 6), std::vector<std::string>(fb.begin() + 6, fb.end()));
  EXPECT_EQ(std::vector<std::string>(fb.begin() + 3, fb.begin() + 6), std::vector<std::string>(fa.begin() + 6, fa.end()));

  // One side authenticating is not enough: A first gets status 5, and status 9 comes at both sides
  // once B has authenticated too.
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + atA + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + bertAtA + " " + atA + " 1 5")) << a.transcript();
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + atB + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + bertAtA + " " + atA + " 1 9")) << a.transcript();
  EXPECT_TRUE(saw(b, "mms event authstatus " + annaAtB + " " + atB + " 0 9")) << b.transcript();

  for (auto pair : {std::make_pair(&a, bertAtA), std::make_pair(&b, annaAtB)}) {
    DeviceHost &host = *pair.first;
    std::vector<std::string> trusted = DeviceHost::split(answer(host, "getTrustedCertificateInfos"), ' ');
    // Word 3 is the number of trusted certificates; details may follow it, hence at least four
    // words and not exactly four.
    ASSERT_GE(trusted.size(), 4u) << host.transcript();
    EXPECT_EQ("1", trusted[3]);
    EXPECT_NE(std::string::npos, answer(host, "listUserInfo " + pair.second).find("Security Status = AUTHENTICATED"));
    // With nothing stored the answer is the two words "signatures 0"; three words mean that one
    // signature is listed after the count.
    EXPECT_EQ(3u, DeviceHost::split(host.command("signatures", "signatures"), ' ').size())
        << "the peer's signature of this device's certificate is kept";
  }

  // B comes back: A finds it authenticated without a new run.
  size_t from = a.lineCount();
  // The line count was taken before this stop, since A's earlier output already holds updates
  // about Bert that must not satisfy the wait below.
  b.stop();
  b.start();
  boot(b, "Bert", false);
  bool authenticated = a.waitFor(
      [&](const std::string &line) {
        // The wait names the handle A gave Bert before the restart, so the test also requires that
        // the returning device is known under the same handle.
        return line.rfind("mms event update " + bertAtA + " 1 ", 0) == 0 && line.find(" security=2 ") != std::string::npos;
      },
      DeviceHost::WAIT_LIMIT, from);
  EXPECT_TRUE(authenticated) << a.transcript();
}

} // namespace

namespace {

// An attribute A sets reaches B's client and B's record of A; a second attribute of the same
// service keeps the first.
TEST_F(AuthDevices, AttributesReachThePeer) {
  // No authentication takes place here: attributes are exchanged between peers that merely know
  // each other.
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert");
  std::string annaAtB = handleOf(b, "Anna");
  ASSERT_FALSE(annaAtB.empty()) << b.transcript();
  // A must know Bert as well before it sets anything, so that the attributes travel in messages of
  // their own after the first contact.
  ASSERT_FALSE(handleOf(a, "Bert").empty()) << a.transcript();
  EXPECT_EQ("mms setUserAttribute 0x00000000", answer(a, "setUserAttribute Chat Mood happy"));
  EXPECT_TRUE(saw(b, "mms event attribute " + annaAtB + " Chat Mood happy")) << b.transcript();
  EXPECT_EQ("mms setUserAttribute 0x00000000", answer(a, "setUserAttribute Chat Room blue"));
  EXPECT_TRUE(saw(b, "mms event attribute " + annaAtB + " Chat Room blue")) << b.transcript();
  // Both values are read after both events have come, which is what shows that Room was added
  // beside Mood and did not replace it.
  EXPECT_EQ("mms getRemoteUserAttribute 0x00000000 happy", answer(b, "getRemoteUserAttribute " + annaAtB + " Chat Mood"));
  EXPECT_EQ("mms getRemoteUserAttribute 0x00000000 blue", answer(b, "getRemoteUserAttribute " + annaAtB + " Chat Room"));
  // On failure the value is empty but its separating blank is still printed, so the expected text
  // ends in a blank. An unknown name at a known peer and an unknown handle have different codes.
  EXPECT_EQ("mms getRemoteUserAttribute 0x800404B5 ", answer(b, "getRemoteUserAttribute " + annaAtB + " Chat Door"));
  EXPECT_EQ("mms getRemoteUserAttribute 0x800404B4 ", answer(b, "getRemoteUserAttribute 4000 Chat Mood"));
}

// The pair after the responder accepted, for the tests below: handles at each side.
struct Pair {
  // The first two are the handle of one device at the other; atA and atB are the transaction id as
  // each side reported it.
  std::string bertAtA, annaAtB, atA, atB;
};

class AuthPairs : public AuthDevices {
protected:
  // Takes a pair up to the point where the responder has accepted and both sides show firstStatus.
  // An empty firstStatus stops earlier, with the request still unanswered at B, for tests that
  // answer it differently.
  Pair accepted(DeviceHost &a, DeviceHost &b, const std::string &firstStatus) {
    Pair pair;
    pair.bertAtA = handleOf(a, "Bert");
    pair.annaAtB = handleOf(b, "Anna");
    std::vector<std::string> started = DeviceHost::split(answer(a, "startAuthentication " + pair.bertAtA), ' ');
    EXPECT_EQ(4u, started.size()) << a.transcript();
    // ASSERT cannot be used in a function that returns a value, and EXPECT goes on after a
    // failure, so a short answer gives an empty id here rather than a read past the end.
    pair.atA = started.size() == 4 ? started[3] : "";
    std::vector<std::string> request = waitWords(b, "mms event authrequest " + pair.annaAtB + " ");
    EXPECT_EQ(2u, request.size()) << b.transcript();
    pair.atB = request.empty() ? "" : request[0];
    if (firstStatus.empty())
      return pair;
    EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + pair.atB + " 0 0"));
    EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 " + firstStatus)) << a.transcript();
    EXPECT_TRUE(saw(b, "mms event authstatus " + pair.annaAtB + " " + pair.atB + " 0 " + firstStatus)) << b.transcript();
    return pair;
  }
  static std::string trustedCount(DeviceHost &host) {
    std::vector<std::string> words = DeviceHost::split(answer(host, "getTrustedCertificateInfos"), ' ');
    // The "?" equals no count, so a malformed answer fails the comparison in the test.
    return words.size() >= 4 ? words[3] : "?";
  }
};

// The preference is set at B alone, yet both sides must get 10 in place of 3, and A's
// authenticating gives 11 in place of 5. The run still ends with 9 and one trusted certificate at
// each side.
TEST_F(AuthPairs, ImportModeWhenOneSideHasNoCodeWords) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert", {"Security/UseCodeWordAuth=0"});
  Pair pair = accepted(a, b, "10");
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + pair.atA + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 11")) << a.transcript();
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + pair.atB + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 9")) << a.transcript();
  EXPECT_TRUE(saw(b, "mms event authstatus " + pair.annaAtB + " " + pair.atB + " 0 9")) << b.transcript();
  EXPECT_EQ("1", trustedCount(a));
  EXPECT_EQ("1", trustedCount(b));
}

TEST_F(AuthPairs, TheResponderDenies) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert");
  Pair pair = accepted(a, b, "");
  // Marks where B's output stands before the denial, so that the scan at the end covers what B
  // printed from then on.
  size_t from = b.lineCount();
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + pair.atB + " 1 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 0")) << a.transcript();
  // A second command for the same id shows that the denial ended the transaction at B: it is
  // answered with an error code.
  EXPECT_EQ("mms controlAuthentication 0x800404BA", answer(b, "controlAuthentication " + pair.atB + " 0 0"))
      << "the responder forgot the transaction";
  for (size_t i = from; i < b.lines().size(); ++i)
    EXPECT_EQ(std::string::npos, b.lines()[i].find("authstatus")) << "the responder reports nothing";
  EXPECT_EQ("0", trustedCount(a));
}

TEST_F(AuthPairs, CancelAfterAuthenticateRemovesTheImportedCertificate) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert");
  Pair pair = accepted(a, b, "3");
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + pair.atA + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 5")) << a.transcript();
  // The certificate is trusted as soon as A authenticates, before B has done so. Checking for 1
  // here makes the 0 at the end prove a removal.
  EXPECT_EQ("1", trustedCount(a));
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + pair.atA + " 3 0"));
  // The side that cancels gets 6 and its peer gets 7.
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 6"));
  EXPECT_TRUE(saw(b, "mms event authstatus " + pair.annaAtB + " " + pair.atB + " 0 7")) << b.transcript();
  EXPECT_EQ("0", trustedCount(a));
}

// A third device sends SIGNATURE and CANCELLED naming the pair's transaction id in both
// roles to both devices: the pair's authentication goes on undisturbed.
TEST_F(AuthPairs, AThirdDeviceCannotInterfere) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &b = device(1, "Bert");
  Pair pair = accepted(a, b, "3");
  // Eve runs without the service library's membership and registers id 4 herself, which lets the
  // test write message fields one by one.
  DeviceHost &hostile = device(2, "Eve", {}, false);
  EXPECT_EQ("registered 4 0", hostile.command("register 4", "registered"));
  EXPECT_EQ("dump ok", hostile.command("dump 4 1", "dump"));
  EXPECT_EQ(0u, hostile.command("net", "net ").rfind("net 0", 0));
  EXPECT_EQ(0u, hostile.command("announce", "announced").rfind("announced 0", 0));
  std::vector<std::string> peers;
  ASSERT_TRUE(hostile.waitFor([&](const std::string &line) {
    if (line.rfind("event 4 arrived ", 0) == 0)
      peers.push_back(line.substr(16));
    return peers.size() == 2;
  })) << hostile.transcript();

  // Fields are written in order with the message type last. The 64 hex digits make 32 bytes, which
  // the length field after them repeats; sub-type 3 is a signature, and the payload "b:4" below is
  // a cancel.
  const std::string signature = "x:" + std::string(64, 'a') + " u:32 b:3";
  size_t sends = 0;
  for (const std::string &peer : peers)
    for (const char *flag : {"0", "1"})
      for (const std::string &payload : {signature, std::string("b:4")}) {
        // Two peers, two roles and two payloads make 8 messages; with the two user informations
        // sent below, 10 answers "sent 0" are awaited.
        hostile.send("sendtyped 4 " + peer + " " + payload + " u:" + pair.atA + " b:" + std::string(flag) + " i:3");
        ++sends;
      }
  // Then the user information each device sent the third one, sent back: once A shows it,
  // A has read everything sent before it (one peer's messages arrive in order).
  std::map<std::string, std::string> bodies;
  ASSERT_TRUE(hostile.waitFor([&](const std::string &line) {
    if (line.rfind("event 4 body ", 0) == 0) {
      std::vector<std::string> words = DeviceHost::split(line, ' ');
      // Word 3 is the sender's handle and word 5 the body in hex. Keying by handle means that a
      // second body from one device does not pass for the other device's.
      bodies[words[3]] = words[5];
    }
    return bodies.size() == 2;
  })) << hostile.transcript();
  size_t fromA = a.lineCount();
  for (const auto &body : bodies) {
    hostile.send("sendtyped 4 " + body.first + " x:" + body.second);
    ++sends;
  }
  EXPECT_TRUE(hostile.until([&] { return hostile.count("sent 0") >= sends; })) << hostile.transcript();
  // A shows a member called Anna because its own user information comes back to it under Eve's
  // handle.
  EXPECT_TRUE(a.waitFor([](const std::string &line) {
    return line.rfind("mms event update ", 0) == 0 && line.find(" name=Anna") != std::string::npos;
  }, DeviceHost::WAIT_LIMIT, fromA)) << a.transcript();

  // The pair goes on: both authenticate and succeed, nobody heard a cancel.
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + pair.atA + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 5")) << a.transcript();
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(b, "controlAuthentication " + pair.atB + " 4 0"));
  EXPECT_TRUE(saw(a, "mms event authstatus " + pair.bertAtA + " " + pair.atA + " 1 9")) << a.transcript();
  EXPECT_TRUE(saw(b, "mms event authstatus " + pair.annaAtB + " " + pair.atB + " 0 9")) << b.transcript();
  // 6 and 7 are the statuses a cancel produces, and the scan covers each host's whole output,
  // including what came while Eve was sending.
  for (DeviceHost *host : {&a, &b})
    for (const std::string &line : host->lines())
      EXPECT_FALSE(line.rfind("mms event authstatus", 0) == 0 && (line.back() == '7' || line.back() == '6')) << line;
}

// A device that authenticates with Anna hands Anna back the signature Anna made of its own
// certificate, as if it had signed Anna's: Anna keeps no signature from it.
TEST_F(AuthPairs, ASignatureHandedBackToItsSignerIsNotKept) {
  DeviceHost &a = device(0, "Anna");
  DeviceHost &hostile = device(1, "Eve", {}, false);
  EXPECT_EQ("registered 4 0", hostile.command("register 4", "registered"));
  EXPECT_EQ("dump ok", hostile.command("dump 4 1", "dump"));
  EXPECT_EQ(0u, hostile.command("net", "net ").rfind("net 0", 0));
  EXPECT_EQ(0u, hostile.command("announce", "announced").rfind("announced 0", 0));
  // Anna's user information, sent back, makes Eve a member Anna knows (named as Anna).
  std::string annaAtE, info;
  ASSERT_TRUE(hostile.waitFor([&](const std::string &line) {
    if (line.rfind("event 4 body ", 0) != 0)
      return false;
    std::vector<std::string> words = DeviceHost::split(line, ' ');
    annaAtE = words[3];
    info = words[5];
    return true;
  })) << hostile.transcript();
  size_t from = a.lineCount();
  hostile.send("sendtyped 4 " + annaAtE + " x:" + info);
  std::string eveAtA;
  ASSERT_TRUE(a.waitFor(
      [&](const std::string &line) {
        if (line.rfind("mms event update ", 0) != 0 || line.find(" name=Anna") == std::string::npos)
          return false;
        // Eve's handle at Anna, needed because Anna's events about the run name it.
        eveAtA = DeviceHost::split(line.substr(17), ' ')[0];
        return true;
      },
      DeviceHost::WAIT_LIMIT, from))
      << a.transcript();

  // Eve starts an authentication in import mode (id 900); Anna accepts and authenticates,
  // which sends Eve Anna's signature of Eve's certificate.
  hostile.send("sendtyped 4 " + annaAtE + " i:2 i:30 b:0 u:900 i:2");
  std::vector<std::string> request = waitWords(a, "mms event authrequest " + eveAtA + " ");
  ASSERT_EQ(2u, request.size()) << a.transcript();
  std::string atA = request[0];
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + atA + " 0 0"));
  // Taken before Anna authenticates, so the search for the signature starts after the bodies Eve
  // has already received.
  size_t seen = hostile.lineCount();
  EXPECT_EQ("mms controlAuthentication 0x00000000", answer(a, "controlAuthentication " + atA + " 4 0"));
  // SIGNATURE: the signed copy, its length (5 bytes), sub-type 3, id 900, responder, type 3.
  const std::string tail = "03" "8403000075" "00" "0300000069";
  std::string signature;
  ASSERT_TRUE(hostile.waitFor(
      [&](const std::string &line) {
        if (line.rfind("event 4 body " + annaAtE + " ", 0) != 0)
          return false;
        std::string body = DeviceHost::split(line, ' ').back();
        // The size is tested first because the subtraction in compare would wrap around for a
        // shorter body. Requiring more than 24 + 10 digits also means that something is left for
        // the signature.
        if (body.size() <= tail.size() + 10 || body.compare(body.size() - tail.size(), tail.size(), tail) != 0)
          return false;
        // Cuts off the tail and the 10 hex digits of the length field, leaving the signed copy
        // alone.
        signature = body.substr(0, body.size() - tail.size() - 10);
        return true;
      },
      DeviceHost::WAIT_LIMIT, seen))
      << hostile.transcript();

  // Handed back as the initiator's own signature.
  hostile.send("sendtyped 4 " + annaAtE + " x:" + signature + " u:" + std::to_string(signature.size() / 2) +
               " b:3 u:900 b:1 i:3");
  // The run still succeeds for Anna. Waiting for this status also makes sure that the returned
  // signature has been handled before the stored ones are counted.
  EXPECT_TRUE(saw(a, "mms event authstatus " + eveAtA + " " + atA + " 0 9")) << a.transcript();
  EXPECT_EQ("signatures 0", a.command("signatures", "signatures")) << "nothing of Eve's kept";
}

} // namespace
