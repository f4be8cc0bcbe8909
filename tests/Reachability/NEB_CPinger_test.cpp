// The pinger over an echo double, and the choice of the ICMP socket: what each ping reports,
// the bounds of the request size, and the failures that need no network.
#include "NEB_CHostResolver.h"
#include "NEB_CIcmpEcho.h"
#include "NEB_CPinger.h"
#include "Reach_TestReporter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using reachtest::ProbeEvent;
using reachtest::RecordingReporter;

// Answers the two questions of the socket choice as told.
class ToldEcho : public NEB_CIcmpEcho {
public:
  ToldEcho(bool admitted, bool raw) : m_bAdmitted(admitted), m_bRaw(raw) {}

protected:
  bool groupAdmitted() const override { return m_bAdmitted; }
  bool mayOpenRawSockets() const override { return m_bRaw; }

private:
  bool m_bAdmitted, m_bRaw;
};

// Covers all four combinations of the two answers. The datagram socket wins whenever the group is
// admitted, even if raw sockets are allowed too; raw is the fallback, and NONE is left when both
// answers are no.
TEST(NEB_CIcmpEcho, SocketChoice) {
  struct Case {
    bool admitted, raw;
    NEB_CIcmpEcho::EKind kind;
  } cases[] = {{true, true, NEB_CIcmpEcho::DATAGRAM},
               {true, false, NEB_CIcmpEcho::DATAGRAM},
               {false, true, NEB_CIcmpEcho::RAW},
               {false, false, NEB_CIcmpEcho::NONE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.admitted << c.raw);
    EXPECT_EQ(c.kind, ToldEcho(c.admitted, c.raw).choose());
  }
  // With no kind to choose, open() returns the error code itself, so this row needs neither a
  // socket nor privileges.
  EXPECT_EQ(10013u, ToldEcho(false, false).open()) << "neither socket: access denied";
}

// An echo that answers at once with a set result and records the request size.
class EchoDouble : public NEB_IIcmpEcho {
public:
  EchoDouble(DWORD openResult, DWORD echoResult, std::atomic<int> *size)
      : m_open(openResult), m_echo(echoResult), m_pSize(size) {}
  DWORD open() override { return m_open; }
  // Runs on the pinger's thread while the test reads the size from its own, which is why the
  // target is atomic.
  DWORD echo(unsigned long, int size, int, int, const NEB_CWakeEvent &) override {
    *m_pSize = size;
    return m_echo;
  }

private:
  DWORD m_open, m_echo;
  std::atomic<int> *m_pSize;
};

class PingerOverDouble : public NEB_CPinger {
public:
  // The size starts at -1, a value that no row of the size test expects, so a ping that never
  // reached echo() cannot pass for a correct one.
  PingerOverDouble(NEB_IProbeReporter *reporter, const char *address, int size, DWORD openResult, DWORD echoResult)
      : NEB_CPinger(reporter, LUM_CString(address), 100, size, false), m_open(openResult), m_echo(echoResult),
        m_size(-1) {
    // Launched here and not in an initializer: the thread calls the overridden createEcho, which
    // reads m_open, m_echo and m_size, so these must be set first.
    launch();
  }
  // The thread uses createEcho: it ends before this object goes.
  ~PingerOverDouble() override { shutdown(); }
  int lastSize() const { return m_size; }

protected:
  // The double writes into the pinger's m_size, not into a member of its own, so lastSize() stays
  // readable whatever becomes of the echo object.
  NEB_IIcmpEcho *createEcho() override { return new EchoDouble(m_open, m_echo, &m_size); }

private:
  DWORD m_open, m_echo;
  std::atomic<int> m_size;
};

// A launched pinger is paused, so the first stop answers 603. Start then gives 0 once and 602
// while it runs; stop gives 0 once and 603 again after that.
TEST(NEB_CPinger, StartAndStopAnswers) {
  RecordingReporter reporter;
  PingerOverDouble pinger(&reporter, "10.0.0.1", 10, 0, 0);
  EXPECT_EQ(603, pinger.StopPinging());
  EXPECT_EQ("", reachtest::utf8(pinger.getStatusText())) << "no status text for a stop";
  EXPECT_EQ(0, pinger.StartPinging());
  EXPECT_EQ(602, pinger.StartPinging());
  EXPECT_EQ(0, pinger.StopPinging());
  EXPECT_EQ(603, pinger.StopPinging());
}

// Sizes are clamped to 0..1000 rather than refused: 1500 is sent as 1000 and -5 as 0, while both
// limits pass unchanged.
TEST(NEB_CPinger, RequestSizeIsBounded) {
  struct Case {
    int given, used;
  } cases[] = {{10, 10}, {0, 0}, {1000, 1000}, {1500, 1000}, {-5, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    RecordingReporter reporter;
    PingerOverDouble pinger(&reporter, "10.0.0.1", c.given, 0, 0);
    ASSERT_EQ(0, pinger.StartPinging());
    // A RECEIVED report follows the echo call, so after this wait the size has been recorded.
    ASSERT_TRUE(reporter.waitFor(ProbeEvent::RECEIVED, 1));
    EXPECT_EQ(c.used, pinger.lastSize());
  }
}

// A resolver that knows no name.
class RefusingResolver : public NEB_CHostResolver {
public:
  bool resolve(const LUM_CString &, unsigned long &) const override { return false; }
};

// Puts the resolver in place for one scope. Declare it after the resolver it points to: it is then
// destroyed first, and the shared instance never points to a dead object.
struct ResolverInPlace {
  explicit ResolverInPlace(const NEB_CHostResolver *resolver) { NEB_CHostResolver::setInstance(resolver); }
  ~ResolverInPlace() { NEB_CHostResolver::setInstance(nullptr); }
};

// Every ping is reported as sent, then as received or failed, numbered from 0.
TEST(NEB_CPinger, ReportsOfEachPing) {
  RefusingResolver refusing;
  ResolverInPlace inPlace(&refusing);
  struct Case {
    const char *address;
    // What open() and echo() of the double return, 0 meaning success. In the 10013 row the echo
    // value is 0, yet the ping fails, because a failed open ends it first.
    DWORD open, echo;
    bool received;
    // Cannot tell success from failure by itself: the row without an address fails with code 0, so
    // the event type and the text decide.
    DWORD code;
    const char *text;
  } cases[] = {
      {"10.0.0.1", 0, 0, true, 0, ""},
      {"10.0.0.1", 0, 11010, false, 11010, "IcmpSendEcho failed 11010"},
      {"10.0.0.1", 10013, 0, false, 10013, "Could not create ICMP handle 10013"},
      // Neither the resolver nor the dotted form give an address.
      {"no-such-host", 0, 0, false, 0, "no ipaddress supplied"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    RecordingReporter reporter;
    PingerOverDouble pinger(&reporter, c.address, 10, c.open, c.echo);
    ASSERT_EQ(0, pinger.StartPinging());
    // Three results imply at least three SENT events, since a ping is reported as sent before its
    // result. The loop below may therefore index 0 to 2 in both lists.
    ASSERT_TRUE(reporter.waitFor(c.received ? ProbeEvent::RECEIVED : ProbeEvent::ERROR, 3));
    ASSERT_EQ(0, pinger.StopPinging());
    std::vector<ProbeEvent> sent = reporter.events(ProbeEvent::SENT);
    std::vector<ProbeEvent> results = reporter.events(c.received ? ProbeEvent::RECEIVED : ProbeEvent::ERROR);
    // A row must give one kind of result only, on every ping so far.
    EXPECT_EQ(0u, reporter.count(c.received ? ProbeEvent::ERROR : ProbeEvent::RECEIVED));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(i, sent[i].sequence);
      EXPECT_EQ(6, sent[i].kind);
      EXPECT_EQ(0, sent[i].port);
      EXPECT_EQ(c.address, sent[i].address);
      EXPECT_EQ("", sent[i].text);
      // Equal times are allowed, because the double answers at once and the clock may not advance
      // between the two reports.
      EXPECT_LE(sent[i].at, results[i].at);
      EXPECT_EQ(6, results[i].kind);
      EXPECT_EQ(c.address, results[i].address);
      // Only a received ping has its sequence compared; a failed one is checked by code and text.
      if (c.received) {
        EXPECT_EQ(i, results[i].sequence);
      } else {
        EXPECT_EQ(c.code, results[i].code);
        EXPECT_EQ(c.text, results[i].text);
      }
    }
    EXPECT_EQ("", reachtest::utf8(pinger.getStatusText())) << "the report took the status";
    // The code is back to 0 even in the rows that failed with 11010 or 10013.
    EXPECT_EQ(0u, pinger.getLastErrorCode());
  }
}

} // namespace
