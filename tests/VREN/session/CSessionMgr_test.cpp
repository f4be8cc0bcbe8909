// The session handshake as a peer sees it: a raw peer on loopback sends hand-made session
// messages to a device host and watches whether the device keeps the connection and whether
// its service hears ARRIVED.
#include "CSessionMgr.h"

#include <gtest/gtest.h>

#include <random>

#include "SessionTestSupport.h"

namespace {

using sessiontest::LoopbackDevice;
using sessiontest::RawPeer;
using sessiontest::SessionFields;

// The number fills the first of four groups of eight hex digits, so different numbers give
// different UIDs: peerUid(100) is "00000064-0000beef-00000000-00000001". That is 35 characters and
// the terminating zero, which fits the 40 of the buffer.
std::string peerUid(int n) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-0000beef-00000000-00000001", n);
  return text;
}

// Connects, exchanges the connect request and sends the session message; true when the
// device kept the connection and told its service.
bool handshake(LoopbackDevice &device, RawPeer &peer, const SessionFields &fields) {
  // Taken before anything is sent, because several tests run more than one peer against the same
  // device. Without it an arrival left by an earlier peer would pass for this one, and a count
  // taken after sending could already include the new arrival.
  size_t arrivedBefore = device.host().count("event 1 arrived");
  peer.sendConnectRequest();
  peer.sendSession(fields);
  return device.host().until([&] { return device.host().count("event 1 arrived") > arrivedBefore; },
                             std::chrono::seconds(5));
}

TEST(CSessionMgr, AcceptedPeerArrivesOnceAndItsMessagesAreDelivered) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening()) << device.host().transcript();
  RawPeer peer(device.port());
  ASSERT_TRUE(peer.connected());
  SessionFields fields;
  fields.uid = peerUid(1);
  ASSERT_TRUE(handshake(device, peer, fields)) << device.host().transcript();
  EXPECT_EQ(device.peers(), 1);
  peer.sendServiceText("hello", 1);
  // rfind with position 0 tests only the start of the line, so the line must begin with the event;
  // the second find accepts whatever stands between that and the text.
  EXPECT_TRUE(device.host().waitFor([](const std::string &line) {
    return line.rfind("event 1 message ", 0) == 0 && line.find("auth=1 hello") != std::string::npos;
  })) << "without security on either side the peer counts as authenticated";
}

// Each row spoils one aspect of an otherwise default session, so that a refusal can be put down to
// that aspect. The arrivals are counted once after all the rows, since a single wrong one is
// enough to fail.
TEST(CSessionMgr, RefusedSessionsCloseTheConnectionWithoutArrival) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening());
  struct Case {
    const char *why;
    SessionFields fields;
  };
  std::vector<Case> cases;
  // The UID is set before change runs, so a row may replace it, as the first three do. The others
  // keep one of their own, from the row's index: the time-out row has index 7 and claims
  // peerUid(107). No row can then be refused for repeating another's UID.
  auto add = [&](const char *why, auto change) {
    SessionFields fields;
    fields.uid = peerUid(100 + static_cast<int>(cases.size()));
    change(fields);
    cases.push_back({why, fields});
  };
  add("the device's own UID", [&](SessionFields &f) { f.uid = device.uid(); });
  add("a UID that is no UID", [](SessionFields &f) { f.uid = "not-a-uid"; });
  add("an empty UID", [](SessionFields &f) { f.uid = ""; });
  add("version 5 with security", [](SessionFields &f) {
    f.version = 5;
    f.level = 2;
  });
  // The certificate is there so that its absence cannot be the reason for the refusal. Levels 1
  // and 2 against the same kind of device are accepted in
  // DeviceWithoutSecurityRefusesOnlyHighSecurity.
  add("high security against none", [](SessionFields &f) {
    f.level = 3;
    f.certificate = "cert";
  });
  add("certificate length 15001", [](SessionFields &f) {
    f.level = 2;
    f.certificate = "cert";
    f.certificateLength = 15001;
  });
  // One less than the length in the row above, so here it is the shortage of bytes that counts:
  // the field states 15000 while the certificate has four.
  add("certificate longer than the message", [](SessionFields &f) {
    f.level = 2;
    f.certificate = "cert";
    f.certificateLength = 15000;
  });
  add("time-out of 0 seconds", [](SessionFields &f) { f.timeout = 0; });
  for (const Case &entry : cases) {
    // A fresh connection for each row, so the close seen below answers this row's message. The
    // steps are sent by hand because handshake would wait its full five seconds for an arrival
    // that must not come.
    RawPeer peer(device.port());
    ASSERT_TRUE(peer.connected());
    peer.sendConnectRequest();
    peer.sendSession(entry.fields);
    EXPECT_TRUE(peer.closedByDevice()) << entry.why;
  }
  EXPECT_EQ(device.host().count("event 1 arrived"), 0u) << device.host().transcript();
  EXPECT_EQ(device.peers(), 0);
  // The exit code is read only after the stop; 0 shows that the refusals left the device able to
  // end normally.
  device.host().stop();
  EXPECT_EQ(device.host().exitCode(), 0) << device.host().errors();
}

TEST(CSessionMgr, OldPeerVersionsAreReadByTheirFields) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening());
  // Holds the connections open beyond their turn of the loop. Peers local to the loop would hang
  // up at its end, and the count of 6 and the absence of any "gone" below would not hold.
  std::vector<std::unique_ptr<RawPeer>> peers;
  // Version 5 is left out here; the table of refused sessions has it, together with security.
  for (int version : {0, 1, 3, 4, 6, 9}) {
    peers.push_back(std::make_unique<RawPeer>(device.port()));
    SessionFields fields;
    fields.uid = peerUid(200 + version);
    fields.version = version;
    EXPECT_TRUE(handshake(device, *peers.back(), fields)) << "version " << version;
  }
  EXPECT_EQ(device.peers(), 6);
  EXPECT_EQ(device.host().count("event 1 gone"), 0u);
}

TEST(CSessionMgr, SecondConnectionClaimingAnEnteredPeerIsShutDownAndTheFirstStays) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening());
  SessionFields fields;
  fields.uid = peerUid(300);
  RawPeer first(device.port());
  ASSERT_TRUE(handshake(device, first, fields));
  RawPeer second(device.port());
  second.sendConnectRequest();
  second.sendSession(fields);
  // Sent straight after the session, without waiting for the device's decision, so that the text
  // may already be on its way when the connection is shut down.
  second.sendServiceText("from the second", 1);
  EXPECT_TRUE(second.closedByDevice()) << device.host().transcript();
  // The first speaks only after the second has been closed, so its delivery shows that the
  // shutdown did not touch the older connection. The search for the second's text comes after
  // that, when it has had time to show up.
  first.sendServiceText("still here", 1);
  EXPECT_TRUE(device.host().waitFor(
      [](const std::string &line) { return line.find("still here") != std::string::npos; }));
  for (const std::string &line : device.host().lines())
    EXPECT_EQ(line.find("from the second"), std::string::npos) << "nothing of the second reaches the services";
  EXPECT_EQ(device.host().count("event 1 arrived"), 1u);
  // Both claim the same UID, so a "gone" here would mean that the end of the second was reported
  // as the end of the first.
  EXPECT_EQ(device.host().count("event 1 gone"), 0u);
  EXPECT_EQ(device.peers(), 1);
}

TEST(CSessionMgr, ManyConnectionsWithOneUidClosedAtOnceNeverLoseAGone) {
  // A device of its own each round: connections of a round that the device has not yet
  // accepted when their peers close them still count against the limit of connections from
  // one address until it reads their end, and would turn away the next round's calls.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LoopbackDevice device;
    ASSERT_TRUE(device.listening());
    // Compares the two counts instead of expecting one arrival, since the peer may come and go
    // more than once: 3 arrived and 2 gone still means present.
    auto present = [&] { return device.host().count("event 1 arrived") > device.host().count("event 1 gone"); };
    // This also holds before anything has arrived, with 0 equal to 0 and no peers. The test must
    // therefore wait for present first, or it could pass without a single arrival.
    auto settledAway = [&] {
      return device.host().count("event 1 arrived") == device.host().count("event 1 gone") && device.peers() == 0;
    };
    SessionFields fields;
    fields.uid = peerUid(310 + round);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 30; ++i)
      peers.push_back(std::make_unique<RawPeer>(device.port()));
    // Sessions are sent only when all 30 connections have been opened, so that they compete for
    // the one UID; the device must still count one peer.
    for (auto &peer : peers) {
      peer->sendConnectRequest();
      peer->sendSession(fields);
    }
    ASSERT_TRUE(device.host().until(present)) << device.host().transcript();
    EXPECT_EQ(device.peers(), 1);
    // A connection the device accepts only after the others closed still carries a whole
    // session: it may arrive and go again, but every ARRIVED is followed by its GONE.
    peers.clear();
    EXPECT_TRUE(device.host().until(settledAway)) << device.host().transcript();
  }
}

TEST(CSessionMgr, SecurityCombinationsWithAProvider) {
  // The test provider makes no SSL session: where the table asks for SSL the session fails.
  struct Case {
    bool high;
    int peerLevel;
    bool arrives;
    const char *why;
  } cases[] = {
      {false, 0, true, "standard against none: plain connection"},
      {false, 2, false, "standard against standard: SSL, which the test provider cannot make"},
      {true, 0, false, "high against none: refused"},
  };
  for (const Case &entry : cases) {
    LoopbackDevice device(DEVICE_HOST_PROVIDER, entry.high);
    ASSERT_TRUE(device.listening());
    // Confirms that the device runs at the level the row assumes. Otherwise a refusal could come
    // from a wrong setup and still look like the expected result.
    ASSERT_EQ(device.level(), entry.high ? "3" : "2") << device.host().transcript();
    RawPeer peer(device.port());
    SessionFields fields;
    // The same UID can serve every row because each row starts a device of its own.
    fields.uid = peerUid(400);
    fields.level = entry.peerLevel;
    fields.certificate = entry.peerLevel > 0 ? "peer certificate" : "";
    if (!entry.arrives) {
      peer.sendConnectRequest();
      peer.sendSession(fields);
      EXPECT_TRUE(peer.closedByDevice()) << entry.why;
      EXPECT_EQ(device.host().count("event 1 arrived"), 0u) << entry.why;
      continue;
    }
    ASSERT_TRUE(handshake(device, peer, fields)) << entry.why << "\n" << device.host().transcript();
    peer.sendServiceText("plain", 1);
    EXPECT_TRUE(device.host().waitFor([](const std::string &line) {
      return line.find("auth=0 plain") != std::string::npos;
    })) << "a device with security never counts a peer without SSL as authenticated";
  }
}

TEST(CSessionMgr, AfterSSLTheCertificateMustNameTheUidThePeerClaims) {
  LoopbackDevice device(DEVICE_HOST_PLAIN_SESSION_PROVIDER);
  ASSERT_EQ(device.level(), "2") << device.host().transcript();
  struct Case {
    const char *why;
    // 700 is 2bc in hex, so this row names 000002bc-0000beef-00000000-00000001, the UID that the
    // session claims below. The next row names 000002bd, which differs in one digit.
    std::string certificate;
    bool arrives;
  } cases[] = {
      {"certificate of the claimed UID", "uid=" + peerUid(700), true},
      {"certificate of another UID", "uid=" + peerUid(701), false},
      {"certificate the provider cannot read", "garbage", false},
  };
  std::vector<std::unique_ptr<RawPeer>> kept;
  for (const Case &entry : cases) {
    auto peer = std::make_unique<RawPeer>(device.port());
    SessionFields fields;
    fields.uid = peerUid(700);
    fields.level = 2;
    fields.certificate = entry.certificate;
    if (!entry.arrives) {
      peer->sendConnectRequest();
      peer->sendSession(fields);
      EXPECT_TRUE(peer->closedByDevice()) << entry.why;
      continue;
    }
    ASSERT_TRUE(handshake(device, *peer, fields)) << entry.why << "\n" << device.host().transcript();
    peer->sendServiceText("secure", 1);
    EXPECT_TRUE(device.host().waitFor([](const std::string &line) {
      return line.find("auth=0 secure") != std::string::npos;
    })) << "after SSL the peer is not authenticated until the membership service says so";
    kept.push_back(std::move(peer));
  }
  EXPECT_EQ(device.host().count("event 1 arrived"), 1u) << device.host().transcript();
}

TEST(CSessionMgr, DeviceWithoutSecurityRefusesOnlyHighSecurity) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening());
  // Each peer hangs up at the end of its turn. That does not disturb the next, because handshake
  // looks for a new arrival and not for a total.
  for (int level : {1, 2}) {
    RawPeer peer(device.port());
    SessionFields fields;
    fields.uid = peerUid(500 + level);
    fields.level = level;
    fields.certificate = "some certificate bytes";
    EXPECT_TRUE(handshake(device, peer, fields)) << "peer level " << level;
  }
}

// Mutated session messages (the table above holds the refused ones): the device survives
// every one and still takes a good peer.
TEST(CSessionMgr, MutatedSessionMessagesNeverBringTheDeviceDown) {
  LoopbackDevice device;
  ASSERT_TRUE(device.listening());
  // The fixed seed gives the same sequence of spoiled messages on every run, so a failure can be
  // repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    SessionFields fields;
    fields.uid = peerUid(600 + round);
    fields.level = round % 3;
    fields.certificate = "cert";
    LUM_CMessage message = sessiontest::sessionMessage(fields);
    // Built with an explicit length, because the message may contain zero bytes that would end a C
    // string early.
    std::string bytes(reinterpret_cast<const char *>(message.data()), message.size());
    // Keep the router byte so that the session handler reads it; spoil the rest.
    for (int changes = 1 + random() % 3; changes > 0; --changes) {
      // The last byte is the router byte, so positions stop one short of it: in a message of 50
      // bytes, at runs from 0 to 48.
      size_t at = random() % (bytes.size() - 1);
      bytes[at] = static_cast<char>(random());
    }
    // Every fourth round also cuts bytes off the front. The start is at most size - 2, so at least
    // two bytes remain, the router byte among them.
    if (round % 4 == 0)
      bytes = bytes.substr(random() % (bytes.size() - 1));
    LUM_CMessage spoiled;
    spoiled.push(bytes.data(), static_cast<unsigned int>(bytes.size()));
    RawPeer peer(device.port());
    peer.sendConnectRequest();
    peer.sendMessage(spoiled, 3);
    // The result is ignored on purpose: a change may hit a harmless field or write back the same
    // value, and the device may then rightly keep the connection. The call gives the device time
    // to react before the peer is destroyed.
    peer.closedByDevice(200);
  }
  // A well-formed peer still gets in: the device is alive and answering.
  RawPeer good(device.port());
  SessionFields fields;
  // Outside 600 to 659, the UIDs the rounds start from, so the good peer does not claim one of
  // those.
  fields.uid = peerUid(999);
  // Some spoiled messages may have been accepted, so the check is for one arrival more than
  // before, not for exactly one.
  size_t before = device.host().count("event 1 arrived");
  EXPECT_TRUE(handshake(device, good, fields)) << device.host().transcript();
  EXPECT_EQ(device.host().count("event 1 arrived"), before + 1);
  device.host().stop();
  EXPECT_EQ(device.host().exitCode(), 0) << device.host().errors();
}

} // namespace
