// Discovery datagrams as text: what is built goes out exactly as peers expect it, and what
// comes in is taken apart without trusting any field.
#include "CDiscoveryDatagram.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Four groups of eight lower-case hex digits, 35 characters with the dashes. The leading zeros
// matter: the builder tests compare whole text, so a group printed without its padding would fail
// them.
const char kUid[] = "0000abcd-00001234-deadbeef-0badf00d";
// Differs from kUid in every group, so an implementation that swaps the two ids cannot pass.
const char kInstance[] = "11111111-22222222-33333333-44444444";

// The result is in network byte order, as inet_pton stores it. Its return value is not checked, so
// pass only valid dotted addresses.
uint32_t ip(const char *text) {
  uint32_t address = 0;
  inet_pton(AF_INET, text, &address);
  return address;
}

// Hands over pointer and length, so the parser has to work from the length and not from a
// terminating zero.
bool parse(const std::string &text, CDiscoveryDatagram::TPresence &presence) {
  return CDiscoveryDatagram::parsePresence(text.data(), static_cast<int>(text.size()), presence);
}

TEST(CDiscoveryDatagram, PresenceTextHasTheFieldsInOrderAndAtMostFourAddresses) {
  LUM_CUid uid{LUM_CString(kUid)}, instance{LUM_CString(kInstance)};
  std::vector<uint32_t> five = {ip("10.0.0.1"), ip("10.0.0.2"), ip("10.0.0.3"), ip("10.0.0.4"), ip("10.0.0.5")};
  EXPECT_EQ(CDiscoveryDatagram::buildPresence(true, uid, instance, 7550, five),
            std::string("NEB_IAMHERE_001 1 2 1 ") + kUid + " " + kInstance + " 7550 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4");
  EXPECT_EQ(CDiscoveryDatagram::buildPresence(false, uid, instance, 1, {ip("192.168.1.20")}),
            std::string("NEB_IAMHERE_001 1 2 0 ") + kUid + " " + kInstance + " 1 192.168.1.20");
  // Without an address the builder returns an empty string, although the parser accepts a presence
  // that has none.
  EXPECT_EQ(CDiscoveryDatagram::buildPresence(false, uid, instance, 7550, {}), "") << "nothing to announce";
  EXPECT_EQ(CDiscoveryDatagram::buildDuplicateUid(uid, kInstance),
            std::string("NEB_DUPLUID_001 1 2 ") + kUid + " " + kInstance);
}

TEST(CDiscoveryDatagram, TheLongestPresenceFitsTheReceiveBuffer) {
  LUM_CUid uid{LUM_CString(kUid)}, instance{LUM_CString(kInstance)};
  // The widest value in each variable field: 22 characters up to the UIDs, 71 for both UIDs and
  // the space between them, 6 for the port and 4 times 16 for the addresses, 163 in all.
  std::vector<uint32_t> longest(4, ip("255.255.255.255"));
  std::string text = CDiscoveryDatagram::buildPresence(true, uid, instance, 65535, longest);
  EXPECT_LT(text.size(), static_cast<size_t>(CDiscoveryDatagram::RECEIVE_BUFFER_SIZE));
  CDiscoveryDatagram::TPresence presence;
  EXPECT_TRUE(parse(text, presence));
}

TEST(CDiscoveryDatagram, PresenceIsReadBackWithRunsOfSpacesAsOneSeparator) {
  CDiscoveryDatagram::TPresence presence;
  // The doubled spaces must not produce empty fields, which would shift the later ones, and the
  // trailing space must not count as another address.
  ASSERT_TRUE(parse(std::string("NEB_IAMHERE_001  1 2   7 ") + kUid + " " + kInstance + " 7551  10.1.2.3 10.1.2.4 ",
                    presence));
  EXPECT_TRUE(presence.m_bSecure) << "any nonzero number means secure";
  EXPECT_EQ(presence.m_cUidText, kUid);
  EXPECT_EQ(presence.m_cInstanceText, kInstance);
  EXPECT_EQ(presence.m_usPort, 7551);
  EXPECT_EQ(presence.m_cAddresses, (std::vector<uint32_t>{ip("10.1.2.3"), ip("10.1.2.4")}));

  // The same presence object is used again on purpose: it still holds the secure flag and two
  // addresses from the first parse, so the checks below also prove that old values are replaced.
  ASSERT_TRUE(parse(std::string("NEB_IAMHERE_001 x y 0 ") + kUid + " " + kInstance + " 7550", presence))
      << "format fields are required but not read; no address is fine";
  EXPECT_FALSE(presence.m_bSecure);
  EXPECT_TRUE(presence.m_cAddresses.empty());
}

struct RefusedPresence {
  const char *why;
  std::string text;
};

TEST(CDiscoveryDatagram, MalformedPresenceIsRefused) {
  std::string ids = std::string(kUid) + " " + kInstance;
  // Most entries spoil one thing in an otherwise good datagram. 70000 would become 4464 if it were
  // cut to 16 bits unchecked. In the glued kind, a mere prefix match would leave "1 2 0" and then
  // the ids, which parses well. The last entry has only harmless trailing spaces, so its length
  // alone must refuse it.
  std::vector<RefusedPresence> cases = {
      {"empty", ""},
      {"kind only", "NEB_IAMHERE_001"},
      {"no port", "NEB_IAMHERE_001 1 2 0 " + ids},
      {"no instance", std::string("NEB_IAMHERE_001 1 2 0 ") + kUid},
      {"port 0", "NEB_IAMHERE_001 1 2 0 " + ids + " 0"},
      {"port 70000", "NEB_IAMHERE_001 1 2 0 " + ids + " 70000"},
      {"port with sign", "NEB_IAMHERE_001 1 2 0 " + ids + " +80"},
      {"port not a number", "NEB_IAMHERE_001 1 2 0 " + ids + " 80x"},
      {"huge port", "NEB_IAMHERE_001 1 2 0 " + ids + " 99999999999999999999"},
      {"secure flag not a number", "NEB_IAMHERE_001 1 2 yes " + ids + " 7550"},
      {"bad UID", "NEB_IAMHERE_001 1 2 0 not-a-uid " + std::string(kInstance) + " 7550"},
      {"UID too short", "NEB_IAMHERE_001 1 2 0 0000abcd-00001234-deadbeef " + std::string(kInstance) + " 7550"},
      {"bad instance", std::string("NEB_IAMHERE_001 1 2 0 ") + kUid + " zzzzzzzz-22222222-33333333-44444444 7550"},
      {"other kind", "NEB_IAMHERE_002 1 2 0 " + ids + " 7550"},
      {"kind glued to a field", "NEB_IAMHERE_0011 2 0 " + ids + " 7550"},
      {"leading space", " NEB_IAMHERE_001 1 2 0 " + ids + " 7550"},
      {"longer than 200 bytes", "NEB_IAMHERE_001 1 2 0 " + ids + " 7550" + std::string(200, ' ')},
  };
  for (const RefusedPresence &refused : cases) {
    CDiscoveryDatagram::TPresence presence;
    EXPECT_FALSE(parse(refused.text, presence)) << refused.why;
  }
}

// The UID is the fifth field and comes back unvalidated: "not-a-uid" is returned as it stands,
// even with nothing after it. Another kind, a leading space, a missing field or an overlong
// datagram gives an empty result.
TEST(CDiscoveryDatagram, TheUidFieldIsFoundWhereParsingFindsItAndNowhereElse) {
  std::string ids = std::string(kUid) + " " + kInstance;
  struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"NEB_IAMHERE_001 1 2 0 " + ids + " 7550 10.0.0.1", kUid},
      {"NEB_IAMHERE_001  1 2   7 " + ids + " 7551", kUid},
      {"NEB_IAMHERE_001 1 2 0 not-a-uid", "not-a-uid"},
      {"NEB_IAMHERE_001 1 2 0", ""},
      {"NEB_IAMHERE_001 1 2 0 ", ""},
      {"NEB_DUPLUID_001 1 2 " + ids, ""},
      {" NEB_IAMHERE_001 1 2 0 " + ids + " 7550", ""},
      {"NEB_IAMHERE_001 1 2 0 " + ids + " 7550" + std::string(200, ' '), ""},
  };
  for (const auto &entry : cases) {
    EXPECT_EQ(CDiscoveryDatagram::presenceUidField(entry.text.data(), static_cast<int>(entry.text.size())),
              entry.field)
        << entry.text;
    CDiscoveryDatagram::TPresence presence;
    // Only datagrams that parse have a UID to compare; for those both functions must pick the same
    // field.
    if (parse(entry.text, presence)) {
      EXPECT_EQ(presence.m_cUidText, entry.field) << entry.text;
    }
  }
}

TEST(CDiscoveryDatagram, AddressFieldsThatAreNoIPv4AddressAreLeftOut) {
  CDiscoveryDatagram::TPresence presence;
  // A host name, an octet above 255 and an overlong, zero-padded form are skipped one by one.
  // Unlike a bad port, they do not refuse the datagram, and the good address after them is still
  // read.
  ASSERT_TRUE(parse(std::string("NEB_IAMHERE_001 1 2 0 ") + kUid + " " + kInstance +
                        " 7550 10.0.0.1 host.example 10.0.0.256 0010.000.000.0002222 10.0.0.2",
                    presence));
  EXPECT_EQ(presence.m_cAddresses, (std::vector<uint32_t>{ip("10.0.0.1"), ip("10.0.0.2")}));
}

TEST(CDiscoveryDatagram, DuplicateUidNoticeNeedsItsFiveFieldsAndTwoUids) {
  CDiscoveryDatagram::TDuplicateUid notice;
  std::string good = std::string("NEB_DUPLUID_001 1 2 ") + kUid + " " + kInstance;
  ASSERT_TRUE(CDiscoveryDatagram::parseDuplicateUid(good.data(), static_cast<int>(good.size()), notice));
  EXPECT_TRUE(notice.m_cUid == LUM_CUid(LUM_CString(kUid)));
  EXPECT_TRUE(notice.m_cInstance == LUM_CUid(LUM_CString(kInstance)));
  // In turn: no instance, a bad UID, a bad instance, and the kind alone. Only the return value is
  // checked, as notice still holds the ids of the good datagram.
  for (std::string bad : {std::string("NEB_DUPLUID_001 1 2 ") + kUid, std::string("NEB_DUPLUID_001 1 2 x ") + kInstance,
                          std::string("NEB_DUPLUID_001 1 2 ") + kUid + " -", std::string("NEB_DUPLUID_001")}) {
    EXPECT_FALSE(CDiscoveryDatagram::parseDuplicateUid(bad.data(), static_cast<int>(bad.size()), notice)) << bad;
  }
}

TEST(CDiscoveryDatagram, KindIsTakenFromTheFirstFieldOnly) {
  // The first field must match in full: one character less or more makes it OTHER, while the end
  // of the text ends the field just as a space does.
  struct {
    const char *text;
    CDiscoveryDatagram::EKind kind;
  } cases[] = {{"NEB_IAMHERE_001 1", CDiscoveryDatagram::EKind_IAMHERE},
               {"NEB_IAMHERE_001", CDiscoveryDatagram::EKind_IAMHERE},
               {"NEB_DUPLUID_001 1", CDiscoveryDatagram::EKind_DUPLUID},
               {"NEB_IAMHERE_00", CDiscoveryDatagram::EKind_OTHER},
               {"NEB_IAMHERE_001x", CDiscoveryDatagram::EKind_OTHER},
               {"HELLO", CDiscoveryDatagram::EKind_OTHER},
               {"", CDiscoveryDatagram::EKind_OTHER}};
  for (const auto &entry : cases) {
    EXPECT_EQ(CDiscoveryDatagram::kindOf(entry.text, static_cast<int>(std::strlen(entry.text))), entry.kind)
        << entry.text;
  }
}

TEST(CDiscoveryDatagram, UsableSenderAddresses) {
  EXPECT_FALSE(CDiscoveryDatagram::isUsableAddress(ip("0.0.0.0")));
  EXPECT_FALSE(CDiscoveryDatagram::isUsableAddress(ip("127.0.0.1")));
  EXPECT_TRUE(CDiscoveryDatagram::isUsableAddress(ip("10.77.0.1")));
}

// Random bytes, and valid datagrams with bytes changed, never crash the parsers (the
// AddressSanitizer build of this test shows any read outside the datagram).
TEST(CDiscoveryDatagram, MutatedAndRandomDatagramsNeverCrashTheParsers) {
  // The fixed seed gives the same datagrams on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string valid = std::string("NEB_IAMHERE_001 1 2 1 ") + kUid + " " + kInstance + " 7550 10.0.0.1 10.0.0.2";
  std::string notice = std::string("NEB_DUPLUID_001 1 2 ") + kUid + " " + kInstance;
  for (int round = 0; round < 3000; ++round) {
    // Rounds take turns: 0 changes a presence, 1 a duplicate notice, and 2 leaves the text empty,
    // which selects random bytes below.
    std::string text = round % 3 == 0 ? valid : (round % 3 == 1 ? notice : std::string());
    if (text.empty()) {
      // Lengths run from 0 to 209, so some fall beyond the 200 bytes a presence may have.
      text.resize(random() % 210);
      for (char &c : text)
        c = static_cast<char>(random());
    } else {
      for (int changes = 1 + random() % 4; changes > 0; --changes) {
        size_t at = random() % text.size();
        // About a third of the changes write a space, which splits or shifts fields instead of
        // only spoiling their content.
        text[at] = static_cast<char>(random() % 3 == 0 ? ' ' : random());
      }
      // The remainder runs from 0 to the full size, so the cut can fall inside a field, leave
      // nothing or remove nothing.
      text.resize(random() % (text.size() + 1));
    }
    // The buffer holds exactly the datagram: nothing beyond it may be read.
    std::vector<char> exact(text.begin(), text.end());
    CDiscoveryDatagram::TPresence presence;
    CDiscoveryDatagram::TDuplicateUid duplicate;
    // For an empty datagram data() may be null, so the parsers must also cope with a null pointer
    // and length 0.
    int length = static_cast<int>(exact.size());
    CDiscoveryDatagram::kindOf(exact.data(), length);
    if (CDiscoveryDatagram::parsePresence(exact.data(), length, presence)) {
      EXPECT_GE(presence.m_usPort, 1);
      // A loose bound: an address takes at least seven characters and a space, so 200 bytes cannot
      // hold more than 25.
      EXPECT_LE(presence.m_cAddresses.size(), 4u + 200u);
    }
    // Runs whatever the kind, so this parser also meets damaged presences and random bytes.
    CDiscoveryDatagram::parseDuplicateUid(exact.data(), length, duplicate);
  }
}

} // namespace
