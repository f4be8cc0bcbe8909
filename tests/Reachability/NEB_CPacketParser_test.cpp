// The diagnostic packet parser: what a listener takes from received bytes, and what it
// drops without a word. It never reads past the count it was given.
#include "NEB_CUdpListener.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using reachtest::ProbeEvent;

// Hands byte strings straight to a listener that was never started, so no socket traffic or timing
// is involved. A row of the table holds the bytes and the outcome: taken with a sequence and
// payload, or dropped. parsePacket reports on the calling thread, so the recorded events can be
// read as soon as it returns. The second test covers a buffer that is full and has no terminating
// zero.
struct ParseCase {
  const char *what;
  std::string bytes;
  bool taken;
  int sequence;
  std::string payload;
};

// Counts the terminating zero as part of the packet, as a connector sends it. "Marvane
// Diagnostic|12|" has 22 characters and becomes 23 bytes; that last zero is what makes the row
// with an empty payload acceptable, while the same text without it is dropped.
std::string bytes(const char *text) { return std::string(text, std::strlen(text) + 1); }

TEST(NEB_CListener_parsePacket, TakesDiagnosticPacketsAndDropsTheRest) {
  const ParseCase cases[] = {
      {"a packet", bytes("Marvane Diagnostic|12|Version 4.0.0.20|ann|||"), true, 12, "Version 4.0.0.20|ann|||"},
      {"19 bytes", std::string("Marvane Diagnostic|"), false, 0, ""},
      {"19 bytes and a zero", std::string("Marvane Diagnostic|\0", 20), false, 0, ""},
      {"the prefix in other letter case", bytes("MARVANE DIAGNOSTIC|1|x"), false, 0, ""},
      {"another program's text", bytes("Other Diagnostics..|1|x"), false, 0, ""},
      {"no second separator", bytes("Marvane Diagnostic|12"), false, 0, ""},
      {"a zero before the second separator", std::string("Marvane Diagnostic|1\0|x", 23), false, 0, ""},
      {"nothing after the token's separator", std::string("Marvane Diagnostic|12|"), false, 0, ""},
      {"only the zero after the token's separator", bytes("Marvane Diagnostic|12|"), true, 12, ""},
      {"any 19th byte", bytes("Marvane Diagnostic#7|p"), true, 7, "p"},
      {"digits then letters", bytes("Marvane Diagnostic|12ab|p"), true, 12, "p"},
      {"no digits", bytes("Marvane Diagnostic|ab|p"), true, 0, "p"},
      {"an empty token", bytes("Marvane Diagnostic||p"), false, 0, ""},
      {"the largest int", bytes("Marvane Diagnostic|2147483647|p"), true, 2147483647, "p"},
      {"one above the largest int", bytes("Marvane Diagnostic|2147483648|p"), false, 0, ""},
      {"eleven digits", bytes("Marvane Diagnostic|12345678901|p"), false, 0, ""},
      {"eleven digits of a small number", bytes("Marvane Diagnostic|00000000042|p"), true, 42, "p"},
      {"the payload ends at the first zero", std::string("Marvane Diagnostic|3|ab\0cd\0", 27), true, 3, "ab"},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.what);
    reachtest::RecordingReporter reporter;
    NEB_CUdpListener listener(&reporter, 7777);
    // An exact-size copy, so that a read past the count shows under the address sanitizer.
    std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    listener.parsePacket("10.0.0.9", exact.get(), static_cast<int>(c.bytes.size()));
    std::vector<ProbeEvent> got = reporter.events(ProbeEvent::RECEIVED);
    // A dropped packet must leave no RECEIVED event, and a taken one exactly one. The ASSERT also
    // guards got[0] below.
    ASSERT_EQ(c.taken ? 1u : 0u, got.size());
    EXPECT_EQ(0u, reporter.count(ProbeEvent::ERROR));
    if (!c.taken)
      continue;
    // Kind 3 is the UDP listener, and 7777 is the port given to the constructor, not one taken
    // from the packet.
    EXPECT_EQ(3, got[0].kind);
    EXPECT_EQ(7777, got[0].port);
    EXPECT_EQ("10.0.0.9", got[0].address);
    EXPECT_EQ(c.sequence, got[0].sequence);
    EXPECT_EQ(c.payload, got[0].text);
  }
}

// 1000 bytes, the receive buffer full, without a zero: the payload runs to the count.
TEST(NEB_CListener_parsePacket, PayloadWithoutZeroEndsAtTheCount) {
  reachtest::RecordingReporter reporter;
  NEB_CUdpListener listener(&reporter, 7777);
  std::string full = "Marvane Diagnostic|5|";
  // The header takes 21 bytes, 19 for the prefix and 2 for "5|", so 979 letters fill the 1000.
  full += std::string(NEB_CListener::kReceiveSize - full.size(), 'x');
  std::unique_ptr<char[]> exact(new char[full.size()]);
  std::memcpy(exact.get(), full.data(), full.size());
  listener.parsePacket("10.0.0.9", exact.get(), static_cast<int>(full.size()));
  std::vector<ProbeEvent> got = reporter.events(ProbeEvent::RECEIVED);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(5, got[0].sequence);
  // All 979 letters must arrive: none lost at the end, none added from beyond the count.
  EXPECT_EQ(std::string(NEB_CListener::kReceiveSize - 21, 'x'), got[0].text);
}

} // namespace
