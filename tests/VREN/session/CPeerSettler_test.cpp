// Settling the connections to one peer, in process and without sockets: event sequences of
// two connections opened both ways (or one way twice) go in, and what the services hear,
// which connection stays in the table and which ones this device shut down come out.
#include "CPeerSettler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CConnectionTableMgr.h"
#include "nia_CEndpoint.h"

namespace {

const char kSmallUid[] = "00000001-00000000-00000000-00000001";
const char kLargeUid[] = "00000009-00000000-00000000-00000001";

class FakeEndpoint : public nia_CEndpoint {
public:
  FakeEndpoint(bool initiating, const char *ip) {
    setInitiatingSide(initiating);
    setPeerConnectAddress(nia_CUCA(LUM_CString(ip), 7550));
  }
  int sendDataMsg(LUM_CMessage &) override { return 0; }
  void close(bool) override { m_bClosed = true; }
  void closeAfterSending() override { m_bClosedAfterSending = true; }
  int rawSend(const unsigned char *, int length) override { return length; }
  int rawReceive(unsigned char *, int) override { return -1; }
  void doSSLHandshake(bool &ok, bool &providerFailure) override {
    ok = true;
    providerFailure = false;
  }
  // Set by the settler's own timer too.
  std::atomic<bool> m_bClosed{false};
  std::atomic<bool> m_bClosedAfterSending{false};
  bool m_bEnded = false;
};

// Plays a script against a settler with a clock of its own. Connections: "O" is the one this
// device opened, "A" the one it accepted (the peer opened it); more names for extra ones.
// Steps:
//   open X / session X / end X      the connection's session message went out / its
//                                   session completed / it ended
//   drop X                          it ended after this device closed it on purpose
//   msg X text                      the peer's service message on X
//   wait                            the settle time passes
//   after ms                        that many milliseconds pass
// A connection this device shut down hard ends at once (its thread goes); one it closes
// after sending ends when the script says so (the peer closes its side).
class Script : public CPeerSettler::ISink {
public:
  Script(const char *localUid, const char *peerUid) : m_settler(this, false) {
    m_pTable = CConnectionTableMgr::getInstance();
    m_cLocal.assignFrom(LUM_CString(localUid));
    m_cPeer.assignFrom(LUM_CString(peerUid));
    m_pTable->setLocalUid(m_cLocal);
    m_settler.setTable(m_pTable);
    m_settler.setLocalUid(m_cLocal);
    m_settler.setClock([this] { return m_cNow; });
  }
  ~Script() override {
    m_settler.stop();
    m_settler.setTable(nullptr);
    CConnectionTableMgr::destroyInstance(m_pTable);
  }

  void onPeerStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) override {
    m_cHeard.push_back(status == LUM_VREN_EUserStatus_ARRIVED ? "arrived" : "gone");
    m_cHandles.push_back(huid);
  }
  void onPeerMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool) override {
    LUM_CString text;
    message.popCString(text);
    m_cHeard.push_back(std::string(static_cast<const char *>(text.mb_str())));
    m_cHandles.push_back(huid);
  }

  FakeEndpoint &endpoint(const std::string &name) {
    auto found = m_cEndpoints.find(name);
    if (found != m_cEndpoints.end())
      return *found->second;
    // "O..." this device opened; "A..." accepted; "X..." accepted from another host.
    bool initiating = name[0] == 'O';
    const char *ip = name[0] == 'X' ? "10.0.0.66" : "10.0.0.2";
    auto made = std::make_unique<FakeEndpoint>(initiating, ip);
    FakeEndpoint &endpoint = *made;
    m_cEndpoints[name] = std::move(made);
    return endpoint;
  }

  void run(const std::string &script) {
    std::istringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
      std::istringstream words(step);
      std::string verb, name, text;
      words >> verb >> name >> text;
      if (verb == "wait") {
        m_cNow += std::chrono::milliseconds(CPeerSettler::SETTLE_MS + 1);
        m_settler.expire();
      } else if (verb == "after") {
        m_cNow += std::chrono::milliseconds(std::stoi(name));
        m_settler.expire();
      } else if (verb == "open") {
        m_settler.onOpened(&endpoint(name));
      } else if (verb == "session") {
        FakeEndpoint &ep = endpoint(name);
        ep.setPeerUidText(static_cast<const LUM_CString &>(m_cPeer));
        if (!m_settler.isRefused(&ep, m_cPeer))
          m_settler.onSessionComplete(&ep, m_cPeer);
        else
          ep.close(false);
      } else if (verb == "msg") {
        LUM_CMessage message;
        message.pushCString(LUM_CString(text.c_str()));
        m_settler.onMessage(&endpoint(name), message);
      } else if (verb == "end" || verb == "drop") {
        end(endpoint(name), verb == "drop");
      } else {
        ADD_FAILURE() << "unknown step " << step;
      }
      endHardClosed();
    }
  }

  void end(FakeEndpoint &ep, bool onPurpose = false) {
    if (ep.m_bEnded)
      return;
    ep.m_bEnded = true;
    m_settler.onEnded(&ep, onPurpose);
  }
  void endHardClosed() {
    for (auto &named : m_cEndpoints)
      if (named.second->m_bClosed && !named.second->m_bEnded)
        end(*named.second);
  }

  std::string heard() const {
    std::string text;
    for (const std::string &event : m_cHeard)
      text += (text.empty() ? "" : " ") + event;
    return text;
  }
  // The name of the connection entered in the table for the peer, or "-".
  std::string entered() {
    nia_CEndpoint *found = nullptr;
    if (m_pTable->getEndpoint(m_cPeer, found) != 0)
      return "-";
    for (auto &named : m_cEndpoints)
      if (named.second.get() == found)
        return named.first;
    return "?";
  }
  // Connections this device shut down or closed, in name order.
  std::string closedHere() const {
    std::string text;
    for (auto &named : m_cEndpoints)
      if (named.second->m_bClosed || named.second->m_bClosedAfterSending)
        text += named.first;
    return text.empty() ? "-" : text;
  }
  bool oneHandle() const {
    for (LUM_VREN_HUid huid : m_cHandles)
      if (huid != m_cHandles.front() || huid == LUM_VREN_HUID_NONE)
        return false;
    return true;
  }

  CPeerSettler m_settler;
  CConnectionTableMgr *m_pTable;
  LUM_CUid m_cLocal, m_cPeer;
  CPeerSettler::TClock::time_point m_cNow = CPeerSettler::TClock::time_point() + std::chrono::hours(1);
  std::map<std::string, std::unique_ptr<FakeEndpoint>> m_cEndpoints;
  std::vector<std::string> m_cHeard;
  std::vector<LUM_VREN_HUid> m_cHandles;
};

struct Case {
  const char *why;
  bool localSmaller;
  const char *script;
  const char *heard;   // what the services hear, in order
  const char *entered; // the connection in the table at the end
  const char *closed;  // connections this device shut down itself
};

// The connection the device with the smaller UID opened is kept when the peer does not
// choose: "O" when this device has the smaller UID, "A" otherwise.
const Case kCases[] = {
    // A peer that keeps the first connection whose session it completed closes the other one
    // at once; this device keeps what the peer kept, whoever has the smaller UID.
    {"peer keeps the accepted one, closes ours; we are smaller", true,
     "open O;open A;session O;session A;msg A m1;end O;msg A m2", "arrived m1 m2", "A", "-"},
    {"peer keeps the accepted one, closes ours; we are larger", false,
     "open O;open A;session A;session O;msg A m1;end O;msg A m2", "arrived m1 m2", "A", "-"},
    {"peer keeps ours, closes the accepted one; we are larger", false,
     "open A;open O;session A;session O;msg O m1;end A;msg O m2", "arrived m1 m2", "O", "-"},
    {"peer keeps ours, closes the accepted one before our second session", true,
     "open O;open A;session O;end A;msg O m1", "arrived m1", "O", "-"},
    {"peer keeps the accepted one and closes ours before its session completes here", false,
     "open O;open A;session A;end O;msg A m1", "arrived m1", "A", "-"},
    // Neither chooses at once: the connection the smaller UID opened stays.
    {"both wait; we are smaller, the peer closes the one it opened", true,
     "open O;open A;session A;session O;wait;end A;msg O m1", "arrived m1", "O", "-"},
    {"both wait; we are larger and close the one we opened after sending", false,
     "open O;open A;session O;session A;msg A m1;wait;msg O late;end O;msg A m2", "arrived late m1 m2", "A", "O"},
    {"both wait; a peer that never closes the losing one gets it shut down later", true,
     "open O;open A;session A;session O;wait;wait;wait;msg O m1", "arrived m1", "O", "A"},
    // A second connection after the peer arrived: the first carries on until one of the two
    // ends; what comes on the second waits for the first to end.
    {"late pair: peer closes the new one", true,
     "open O;session O;msg O m1;open A;session A;msg O m2;end A;msg O m3", "arrived m1 m2 m3", "O", "-"},
    {"late pair: peer keeps the new one and closes the first", false,
     "open O;session O;msg O m1;open A;session A;msg A m3;msg O m2;end O;msg A m4", "arrived m1 m2 m3 m4", "A", "-"},
    {"late pair: we are larger and move to the new one", false,
     "open O;session O;msg O m1;open A;session A;wait;msg A m3;msg O m2;end O", "arrived m1 m2 m3", "A", "O"},
    // The only connection ends while the peer's other one is on its way: it takes over
    // without a word to the services.
    {"takeover by a connection whose session comes after the first ended", true,
     "open O;session O;msg O m1;open A;end O;session A;msg A m2", "arrived m1 m2", "A", "-"},
    {"the awaited connection never completes: the peer is gone", true,
     "open O;session O;open A;end O;end A", "arrived gone", "-", "-"},
    {"the awaited connection never completes within the settle time", true,
     "open O;session O;open A;end O;wait", "arrived gone", "-", "-"},
    {"a lone connection waits for a rival only until the settle time", true,
     "open O;open A;session O;msg O m1;wait;msg O m2", "arrived m1 m2", "O", "-"},
    // Any other second connection goes at once and the first stays.
    {"a second connection the peer opened", true,
     "open A;session A;open A2;session A2;msg A2 bad;msg A m1", "arrived m1", "A", "A2"},
    {"a second connection this device opened", true,
     "open O;session O;open O2;session O2;msg O m1", "arrived m1", "O", "O2"},
    {"a connection from another host claiming the peer's UID", true,
     "open O;session O;open X;session X;msg X bad;msg O m1", "arrived m1", "O", "X"},
    {"a third connection while a pair settles", true,
     "open O;open A;session O;session A;open A2;session A2;end A;msg O m1", "arrived m1", "O", "A2"},
    // The peer leaves and comes back: GONE before the new ARRIVED, one handle.
    {"leaving and coming back", true, "open A;session A;msg A m1;end A;open A2;session A2;msg A2 m2",
     "arrived m1 gone arrived m2", "A2", "-"},
    // This device ended the peer on the connection that carried what it sent; before that
    // one's end came, the pair moved to the other one, which goes too.
    {"ended on purpose as the pair moved on, and coming back", false,
     "open O;session O;msg O m1;open A;session A;wait;drop O;open A2;session A2;msg A2 m2",
     "arrived m1 gone arrived m2", "A2", "AO"},
};

TEST(CPeerSettler, EventSequencesEndWithOneArrivalTheKeptConnectionAndEveryMessageOnceInOrder) {
  for (const Case &entry : kCases) {
    SCOPED_TRACE(entry.why);
    Script script(entry.localSmaller ? kSmallUid : kLargeUid, entry.localSmaller ? kLargeUid : kSmallUid);
    script.run(entry.script);
    EXPECT_EQ(script.heard(), entry.heard);
    EXPECT_EQ(script.entered(), entry.entered);
    EXPECT_EQ(script.closedHere(), entry.closed);
    EXPECT_TRUE(script.oneHandle());
  }
}

TEST(CPeerSettler, ThirtyConnectionsWithOneUidClosedAtOnceEndInOneGone) {
  Script script(kSmallUid, kLargeUid);
  std::string steps;
  for (int i = 0; i < 30; ++i)
    steps += "open A" + std::to_string(i) + ";";
  for (int i = 0; i < 30; ++i)
    steps += "session A" + std::to_string(i) + ";";
  script.run(steps);
  for (int i = 0; i < 30; ++i)
    script.end(script.endpoint("A" + std::to_string(i)));
  EXPECT_EQ(script.heard(), "arrived gone");
  EXPECT_EQ(script.entered(), "-");
  EXPECT_EQ(script.m_pTable->getNumberOfEntries(), 0);
}

TEST(CPeerSettler, EndingThePeerOnPurposeEndsItsOtherConnectionAndTheServicesHearGone) {
  Script script(kSmallUid, kLargeUid);
  script.run("open O;open A;session O;session A;wait;end A");
  ASSERT_EQ(script.heard(), "arrived");
  script.run("open A2;session A2");
  script.end(script.endpoint("O"), true);
  script.endHardClosed();
  EXPECT_EQ(script.heard(), "arrived gone");
  EXPECT_EQ(script.entered(), "-");
}

TEST(CPeerSettler, MessagesOfAConnectionNotInAnySlotAreNotDelivered) {
  Script script(kSmallUid, kLargeUid);
  script.run("open A;msg A early");
  EXPECT_EQ(script.heard(), "");
  script.run("session A;msg A m1");
  EXPECT_EQ(script.heard(), "arrived m1");
}

// A connection whose turn has not come holds at most MAX_WAITING messages: one more shuts it
// down. What it held is delivered once, in order; the kept connection goes on.
TEST(CPeerSettler, AConnectionWithTooManyMessagesWaitingIsShutDown) {
  Script script(kSmallUid, kLargeUid);
  script.run("open O;open A;session O;session A");
  std::string steps;
  for (size_t i = 0; i <= CPeerSettler::MAX_WAITING; ++i)
    steps += "msg A a" + std::to_string(i) + ";";
  script.run(steps);
  EXPECT_TRUE(script.endpoint("A").m_bClosed);
  EXPECT_FALSE(script.endpoint("O").m_bClosed);
  script.run("msg O last");
  std::string expected = "arrived";
  for (size_t i = 0; i < CPeerSettler::MAX_WAITING; ++i)
    expected += " a" + std::to_string(i);
  EXPECT_EQ(script.heard(), expected + " last");
  EXPECT_EQ(script.entered(), "O");
}

// The device that opened the losing connection of a pair moves to the kept one and closes
// the other after sending; the peer closes it too once it has read everything on it, and
// until then its messages come on the other one and wait. A peer that streams small
// messages may send far more than MAX_WAITING meanwhile: none is lost, no connection is
// shut down, and everything arrives once in the order the peer sent it.
TEST(CPeerSettler, TheKeptConnectionHoldsAStreamWhileThePeerWorksThroughTheOtherOne) {
  Script script(kLargeUid, kSmallUid);
  script.run("open O;session O;msg O m0;open A;session A;wait");
  ASSERT_EQ(script.entered(), "A");
  ASSERT_TRUE(script.endpoint("O").m_bClosedAfterSending);
  std::string steps, expectedOld = "arrived m0", expectedNew;
  for (size_t i = 0; i < 3 * CPeerSettler::MAX_WAITING; ++i) {
    steps += "msg A a" + std::to_string(i) + ";";
    expectedNew += " a" + std::to_string(i);
    if (i % 256 == 0) {
      // What the peer sent before it moved is still read, well past the settle time.
      steps += "msg O o" + std::to_string(i) + ";after 1500;";
      expectedOld += " o" + std::to_string(i);
    }
  }
  script.run(steps);
  EXPECT_FALSE(script.endpoint("A").m_bClosed);
  EXPECT_FALSE(script.endpoint("O").m_bClosed);
  script.run("end O;msg A last");
  EXPECT_EQ(script.heard(), expectedOld + expectedNew + " last");
  EXPECT_EQ(script.entered(), "A");
  EXPECT_TRUE(script.oneHandle());
}

// The losing connection is shut down only once the peer has sent nothing on it for the settle
// time, whether this device closed its side (it opened that one) or waits for the peer to
// close it: while messages still come, what is not read yet would be lost.
TEST(CPeerSettler, TheLosingConnectionIsShutDownOnlyOnceItFallsSilent) {
  struct Loser {
    const char *why;
    bool localSmaller;
    const char *name;    // the losing connection
    const char *opening; // arrived on the loser, then a pair
  };
  const Loser losers[] = {
      {"we opened it and closed our side", false, "O", "open O;session O;msg O m0;open A;session A;wait"},
      {"the peer opened it and should close it", true, "A", "open A;session A;msg A m0;open O;session O;wait"},
  };
  for (const Loser &loser : losers) {
    SCOPED_TRACE(loser.why);
    Script script(loser.localSmaller ? kSmallUid : kLargeUid, loser.localSmaller ? kLargeUid : kSmallUid);
    script.run(loser.opening);
    const std::string name = loser.name;
    std::string expected = "arrived m0";
    for (int i = 1; i <= 6; ++i) {
      script.run("msg " + name + " m" + std::to_string(i) + ";after 1500");
      expected += " m" + std::to_string(i);
    }
    EXPECT_FALSE(script.endpoint(name).m_bClosed) << "shut down while messages still came";
    script.run("after 1000;after 1100");
    EXPECT_TRUE(script.endpoint(name).m_bClosed) << "kept although silent for the settle time";
    EXPECT_EQ(script.heard(), expected);
    EXPECT_EQ(script.entered(), name == "O" ? "A" : "O");
  }
}

// The kept connection waits only for its pair to settle, but not without bound: a peer that
// keeps the other one going gets it shut down once what waits on it passes MAX_WAITING_BYTES.
TEST(CPeerSettler, TheKeptConnectionHoldsAtMostMaxWaitingBytes) {
  Script script(kLargeUid, kSmallUid);
  script.run("open O;session O;open A;session A");
  const LUM_CString large(std::string(11000, 'x').c_str());
  const size_t budget = CPeerSettler::MAX_WAITING_BYTES;
  size_t held = 0, size = 0;
  while (!script.endpoint("A").m_bClosed && held <= budget / 11000) {
    LUM_CMessage message;
    message.pushCString(large);
    size = message.size();
    script.m_settler.onMessage(&script.endpoint("A"), message);
    held += script.endpoint("A").m_bClosed ? 0 : 1;
  }
  EXPECT_TRUE(script.endpoint("A").m_bClosed);
  EXPECT_GT(held, size_t(CPeerSettler::MAX_WAITING)) << "messages count by their bytes";
  EXPECT_LT(held, budget / size) << "their bookkeeping counts too";
  EXPECT_FALSE(script.endpoint("O").m_bClosed);
}

// Counts what the services hear from a settler whose own timer runs; waits for it.
struct ArrivalSink : CPeerSettler::ISink {
  void onPeerStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid) override {
    std::lock_guard<std::mutex> guard(m_cLock);
    (status == LUM_VREN_EUserStatus_ARRIVED ? m_iArrived : m_iGone) += 1;
    m_cChanged.notify_all();
  }
  void onPeerMessage(LUM_VREN_HUid, LUM_CMessage &, bool) override {}
  bool waitArrived(int count) {
    std::unique_lock<std::mutex> guard(m_cLock);
    return m_cChanged.wait_for(guard, std::chrono::seconds(20), [&] { return m_iArrived >= count; });
  }
  int arrived() {
    std::lock_guard<std::mutex> guard(m_cLock);
    return m_iArrived;
  }
  int gone() {
    std::lock_guard<std::mutex> guard(m_cLock);
    return m_iGone;
  }
  std::mutex m_cLock;
  std::condition_variable m_cChanged;
  int m_iArrived = 0;
  int m_iGone = 0;
};

// The settler's own timer on the real clock: it sleeps until the soonest wait ends and is
// woken only for a sooner one. A lone connection waiting for a rival that never completes
// arrives once the settle time is up, whether the timer slept without a wait or for a later one.
TEST(CPeerSettler, ItsOwnTimerEndsEachWaitWhenDueAlsoWhenItSleptForALaterOne) {
  ArrivalSink sink;
  CConnectionTableMgr *table = CConnectionTableMgr::getInstance();
  LUM_CUid local, peers[3];
  local.assignFrom(LUM_CString(kSmallUid));
  const char *peerUids[] = {"00000009-00000000-00000000-00000001", "00000009-00000000-00000000-00000002",
                            "00000009-00000000-00000000-00000003"};
  const char *peerIps[] = {"10.0.0.2", "10.0.0.3", "10.0.0.4"};
  table->setLocalUid(local);
  std::vector<std::unique_ptr<FakeEndpoint>> endpoints;
  {
    CPeerSettler settler(&sink, true);
    settler.setTable(table);
    settler.setLocalUid(local);
    // Peer i: the connection this device opened completes, the one the peer opened never does.
    auto awaitRival = [&](int i) {
      peers[i].assignFrom(LUM_CString(peerUids[i]));
      endpoints.push_back(std::make_unique<FakeEndpoint>(true, peerIps[i]));
      FakeEndpoint &opened = *endpoints.back();
      endpoints.push_back(std::make_unique<FakeEndpoint>(false, peerIps[i]));
      settler.onOpened(&opened);
      settler.onOpened(endpoints.back().get());
      opened.setPeerUidText(static_cast<const LUM_CString &>(peers[i]));
      settler.onSessionComplete(&opened, peers[i]);
    };
    settler.setSettleTime(std::chrono::milliseconds(50));
    awaitRival(0);
    EXPECT_TRUE(sink.waitArrived(1)) << "the timer slept without a wait";
    // The timer sleeps until the second peer's wait ends, far off; the third's ends sooner.
    settler.setSettleTime(std::chrono::minutes(10));
    awaitRival(1);
    // Time for the timer to take in the far wait (the order a wait-less timer would miss);
    // the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    settler.setSettleTime(std::chrono::milliseconds(50));
    awaitRival(2);
    EXPECT_TRUE(sink.waitArrived(2)) << "the timer slept for a later wait";
    EXPECT_EQ(2, sink.arrived()) << "the second peer still waits";
    settler.stop();
    settler.setTable(nullptr);
  }
  CConnectionTableMgr::destroyInstance(table);
}

// Pairs that lose both connections, or whose peer this device ends on purpose, in each phase
// of their settling, with or without a rival on its way: after every step no wait is left
// whose time has passed (the timer takes each once and never spins on one), once all the
// connections have ended the table holds none of them, and the peer can come back.
TEST(CPeerSettler, EachWaitEndsOnceAndAPeerWhoseConnectionsAllEndedComesBack) {
  const char *openings[] = {"open O;open A;session O;session A", "open O;open A;session A;session O",
                            "open O;session O;msg O m0;open A;session A", "open A;session A;msg A m0;open O;session O",
                            "open O;open A;session O", "open O;session O;open A"};
  const char *rivals[] = {"", ";open A2", ";open O2"};
  const char *waits[] = {"", ";after 500", ";wait", ";wait;wait", ";wait;wait;wait", ";msg O x;msg A y;wait;after 1500"};
  const char *endings[] = {";end O;end A", ";end A;end O", ";drop O", ";drop A", ";end O", ";end A"};
  for (bool smaller : {true, false})
    for (const char *opening : openings)
      for (const char *rival : rivals)
        for (const char *wait : waits)
          for (const char *ending : endings) {
            const std::string steps = std::string(opening) + rival + wait + ending + ";wait;wait;wait";
            SCOPED_TRACE(std::string(smaller ? "we are smaller: " : "we are larger: ") + steps);
            Script script(smaller ? kSmallUid : kLargeUid, smaller ? kLargeUid : kSmallUid);
            std::istringstream split(steps);
            std::string step;
            while (std::getline(split, step, ';')) {
              script.run(step);
              ASSERT_GT(script.m_settler.nextWake(), script.m_cNow) << "a wait past its time after " << step;
            }
            for (auto &named : script.m_cEndpoints)
              script.end(*named.second);
            EXPECT_EQ(script.entered(), "-");
            EXPECT_EQ(script.m_pTable->getNumberOfEntries(), 0);
            script.run("open B;session B;msg B back");
            EXPECT_EQ(script.entered(), "B");
            const std::string heard = script.heard();
            EXPECT_TRUE(heard.size() >= 12 && heard.compare(heard.size() - 12, 12, "arrived back") == 0) << heard;
          }
}

// The settler's own timer on a real clock that counts its readings. The connections to a peer
// end while its pair settles, the first one on purpose, and the peer comes back on a
// connection whose rival never completes: the timer ends each wait once and sleeps between
// them. One spinning on a wait whose time stays past reads the clock without end.
TEST(CPeerSettler, ItsOwnTimerSleepsBetweenWaitsWhileAPeerEndsMidwayAndComesBack) {
  ArrivalSink sink;
  std::atomic<long> clockReads{0};
  CConnectionTableMgr *table = CConnectionTableMgr::getInstance();
  LUM_CUid local, peer;
  local.assignFrom(LUM_CString(kLargeUid));
  peer.assignFrom(LUM_CString(kSmallUid));
  table->setLocalUid(local);
  auto waitFor = [](const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  FakeEndpoint opened(true, "10.0.0.2"), accepted(false, "10.0.0.2");
  FakeEndpoint back(true, "10.0.0.2"), rival(false, "10.0.0.2");
  for (FakeEndpoint *endpoint : {&opened, &accepted, &back, &rival})
    endpoint->setPeerUidText(static_cast<const LUM_CString &>(peer));
  {
    CPeerSettler settler(&sink, true);
    settler.setClock([&] {
      ++clockReads;
      return CPeerSettler::TClock::now();
    });
    settler.setTable(table);
    settler.setLocalUid(local);
    settler.setSettleTime(std::chrono::milliseconds(30));
    settler.onOpened(&opened);
    settler.onSessionComplete(&opened, peer);
    ASSERT_TRUE(sink.waitArrived(1));
    settler.onOpened(&accepted);
    settler.onSessionComplete(&accepted, peer);
    // The peer does not choose: this device moves to the connection the peer opened.
    ASSERT_TRUE(waitFor([&] { return opened.m_bClosedAfterSending.load(); }));
    // The peer was ended on purpose on the first one just before the pair moved on.
    settler.onEnded(&opened, true);
    EXPECT_TRUE(accepted.m_bClosed);
    settler.onEnded(&accepted, false);
    EXPECT_EQ(1, sink.gone());
    settler.onOpened(&back);
    settler.onOpened(&rival);
    settler.onSessionComplete(&back, peer);
    EXPECT_TRUE(sink.waitArrived(2)) << "the peer could not come back";
    EXPECT_FALSE(back.m_bClosed);
    EXPECT_LT(clockReads.load(), 1000) << "the timer read the clock without sleeping";
    settler.stop();
    settler.setTable(nullptr);
  }
  CConnectionTableMgr::destroyInstance(table);
}

} // namespace
