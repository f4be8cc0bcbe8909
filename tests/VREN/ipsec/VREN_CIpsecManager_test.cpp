// The IPsec manager inside this test process's middleware, against peers that are stub
// endpoints in the connection table and a stand-in privileged service registered in the test
// device's hive. Peers' messages enter through the service manager as they would from the
// network; what the manager sends is read back byte by byte from the stub endpoints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tchar.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CConnectionTableMgr.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CMessage.h"
#include "LUM_CPreferences.h"
#include "LUM_VREN_CService.h"
#include "QuietService.h"
#include "LUM_VREN_CVREN.h"
#include "NEB_PWS_IService.h"
#include "VREN_CIpsecManager.h"
#include "VREN_CServiceMgr.h"
#include "com_register.h"
#include "nia_CEndpoint.h"
#include "win32_crypt.h"
#include "win32_system.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

// Waits for a condition that another thread brings about; false after a generous limit.
bool eventually(const std::function<bool()> &test) {
  // The steady clock does not move with the wall clock, so a time change on the machine can
  // neither shorten nor stretch the 5 seconds.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The test runs on the calling thread with no lock held here, so it must read shared state
    // through accessors that lock for themselves, as sent() and statuses() do.
    if (test())
      return true;
    std::this_thread::sleep_for(2ms);
  }
  // One more look after the deadline, so a condition that came true during the last sleep still
  // counts.
  return test();
}

// The tagged unsigned of the typed message body: 4 little-endian bytes and 'u'.
void appendUnsigned(Bytes &bytes, unsigned int value) {
  // The lowest byte goes first: 41 becomes 41, 0, 0, 0, and the tag follows it because a message
  // is popped from its end, so the reader meets the type before the value.
  for (int i = 0; i < 4; ++i)
    bytes.push_back((unsigned char)(value >> (8 * i)));
  bytes.push_back('u');
}

// A connection without a network: whatever is sent through it is kept as bytes instead of being
// transmitted. The manager may send from another thread than the test's, so the record is guarded
// by a mutex.
class PeerEndpoint : public nia_CEndpoint {
public:
  explicit PeerEndpoint(const TCHAR *ip) {
    setPeerConnectAddress(nia_CUCA(ip, 7550));
    // By default the peer meets every condition for a negotiation. A test for a refusal switches
    // off just the flag it is about.
    setPeerIpsecCapable(true);
    setPeerSecure(true);
    setPeerAuthenticated(true);
  }
  int sendDataMsg(LUM_CMessage &message) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // The bytes are copied while the message is at hand, since it belongs to the sender and is
    // only passed by reference.
    m_sent.emplace_back(message.data(), message.data() + message.size());
    return 0;
  }
  void close(bool) override {}
  void doSSLHandshake(bool &ok, bool &providerFailure) override { ok = providerFailure = false; }
  int rawSend(const unsigned char *, int length) override { return length; }
  int rawReceive(unsigned char *, int) override { return -1; }

  // Returns a copy made under the lock, so a test can index and iterate it while further messages
  // arrive. Two calls can therefore give different lengths.
  std::vector<Bytes> sent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
  }
  // Takes no lock itself, because sent() does and the mutex is not recursive.
  size_t sentCount() { return sent().size(); }

private:
  std::mutex m_lock;
  std::vector<Bytes> m_sent;
};

struct Status {
  LUM_VREN_HUid huid;
  unsigned int id;
  LUM_VREN_EIpsecStatus status;
  // All three fields take part, so a comparison in a test checks the peer, the transaction and the
  // outcome together.
  bool operator==(const Status &other) const {
    return huid == other.huid && id == other.id && status == other.status;
  }
};

// A registered service that keeps each IPsec outcome in the order of arrival. Tests also call its
// inherited createIpsecAssociation to enter the manager the way a service does.
class ObserverService : public testsupport::QuietService {
public:
  void onIpsecStatus(LUM_VREN_HUid huid, unsigned int id, LUM_VREN_EIpsecStatus status) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_statuses.push_back({huid, id, status});
  }
  std::vector<Status> statuses() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_statuses;
  }

private:
  std::mutex m_lock;
  std::vector<Status> m_statuses;
};

const LUM_CUid kPeerUidB(2, 0, 0, 0xB);
const LUM_CUid kPeerUidC(3, 0, 0, 0xC);
// The anchors fix the length as well as the alphabet: 64 digits of 4 bits are 32 bytes of key, and
// a single lower-case digit fails the match.
const char kKeyPattern[] = "^[0-9A-F]{64}$";

// One decoded negotiation message as a peer receives it.
struct Negotiation {
  // Request is kind 0 on the wire, so -1 is what keeps "nothing was sent" apart from a request
  // when last() returns a default value.
  int kind = -1;
  // A field the message's kind does not carry keeps its zero, so check the kind before reading
  // meaning into a zero accept or result.
  unsigned char echo = 0, accept = 0, result = 0;
  // Every message but the request has the receiver's id on top, so first is the peer's own id and
  // second the sender's. A request carries only the sender's id, in first.
  unsigned int first = 0, second = 0; // the ids in the order the receiver pops them
  std::string key;
};

class IpsecManagerTest : public ::testing::Test {
protected:
  void SetUp() override { startMiddleware({}); }
  void TearDown() override { stopMiddleware(); }

  // A fresh device: its own home with the stand-in service registered, and a fresh middleware
  // with one observing service. beforeStart prepares the home before the middleware starts.
  void startMiddleware(const std::vector<std::pair<std::string, std::string>> &prefs,
                       const std::function<void()> &beforeStart = nullptr) {
    // The home comes before everything else, because the registration, the settings and the
    // service's files all belong to it.
    m_home = std::make_unique<testsupport::DeviceHome>();
    m_home->set("MARVANE_WINDOWS_VERSION", "xp-sp2");
    std::string script = com::inprocServerScript("NEB_PWS", "NEB_PWS_CService", CLSID_NEB_PWS_CService, GUID_NULL,
                                                 "NEB_PWS_CService Class");
    // ASSERT macros need a function returning void, and a failure leaves only this function, not
    // the test that called it.
    ASSERT_EQ(com::runRegistryScript(script, FAKE_PWS_PATH, true), S_OK);
    // Runs late enough to find the home and the registration in place, and early enough for the
    // IPsec start to meet its changes, such as another Windows version or a file that makes a
    // service method fail.
    if (beforeStart)
      beforeStart();
    LUM_CApp::getInstance()->initialize();
    LUM_CString app;
    LUM_CApp::getInstance()->getAppNameAndInstance(app);
    // Settings must be written before getInstance() below, since the IPsec start happens inside
    // that call and hands them to the service.
    LUM_CPreferences section(app, _T("VREN"), _T(""));
    for (const auto &pref : prefs)
      section.setPreference(LUM_CString(pref.first.c_str()), LUM_CString(pref.second.c_str()));
    // Each case has a middleware of its own in this one process.
    LUM_VREN_CVREN::m_bShutdownOccurred = false;
    m_vren = LUM_VREN_CVREN::getInstance();
    ASSERT_NE(m_vren, nullptr);
    m_observer = std::make_unique<ObserverService>();
    ASSERT_EQ(m_vren->registerService(m_observer.get(), LUM_VREN_EServiceIds_COM_API), 0);
    // Only a running middleware has this table; stopMiddleware() uses the pointer as the sign that
    // there are endpoints to remove.
    m_table = VREN_CServiceMgr::getInstance()->getConnectionTableMgr();
    ASSERT_NE(m_table, nullptr);
    m_b = addPeer(_T("10.0.0.2"), kPeerUidB);
    m_c = addPeer(_T("10.0.0.3"), kPeerUidC);
  }

  // The last unregistration shuts the middleware down, the IPsec manager with it.
  void stopMiddleware(bool keepHome = false) {
    // Null when the middleware never started or was already stopped. A test may stop it itself,
    // and TearDown then calls this a second time.
    if (m_table != nullptr) {
      for (auto &peer : m_peers)
        m_table->removeEndPoint(peer.get());
    }
    // The instance pointer is read directly, because getInstance() would start a new middleware
    // just to stop it. The observer must be unregistered while it still exists, so its reset comes
    // later.
    if (LUM_VREN_CVREN::m_pcInstance != nullptr && m_observer)
      LUM_VREN_CVREN::m_pcInstance->unregisterService(m_observer.get());
    // Cleared so that a second call finds nothing to remove or unregister.
    m_table = nullptr;
    m_peers.clear();
    m_observer.reset();
    // The application's folders belong to this device's home.
    LUM_CApp::getInstance()->shutdown();
    // Keeping the home leaves the service's log readable after the shutdown. The call from
    // TearDown then drops it.
    if (!keepHome)
      m_home.reset();
  }

  PeerEndpoint *addPeer(const TCHAR *ip, const LUM_CUid &uid) {
    // Each endpoint has its own allocation, so the pointers held by the table and by the tests
    // stay valid when the vector grows.
    m_peers.push_back(std::make_unique<PeerEndpoint>(ip));
    // EXPECT and not ASSERT, because this function returns a value.
    EXPECT_EQ(m_table->addEndPoint(m_peers.back().get(), uid), 0);
    return m_peers.back().get();
  }

  VREN_CIpsecManager *manager() { return VREN_CIpsecManager::getInstance(); }

  // A peer's negotiation message enters as the network hands it to the service manager.
  void fromPeer(PeerEndpoint *peer, LUM_CMessage message) {
    // The source goes first and the destination on top of it. Both are the IPsec service, whose id
    // is 16 on the wire. There is no router byte, since the message enters at the service manager,
    // behind the point where that byte is taken off.
    message.pushByte(LUM_VREN_EServiceIds_VREN_IPSEC);
    message.pushByte(LUM_VREN_EServiceIds_VREN_IPSEC);
    VREN_CServiceMgr::getInstance()->onReceiveMessage(peer->getPeerHandle(), message, true);
  }
  static LUM_CMessage request(unsigned int initiatorId) {
    LUM_CMessage message;
    // Fields are pushed in reverse of the order they are read: the kind goes last and is popped
    // first, then the echo byte, then the id.
    message.pushUnsigned(initiatorId);
    message.pushByte(1);
    message.pushByte(VREN_CIpsecManager::MSG_REQUEST);
    return message;
  }
  static LUM_CMessage keyOffer(const char *key, bool accept, unsigned int responderId, unsigned int initiatorId) {
    LUM_CMessage message;
    // The key lies at the bottom and is reached last, after both ids and the accept byte.
    message.pushCString(LUM_CString(key));
    message.pushByte(accept ? 1 : 0);
    message.pushUnsigned(responderId);
    // Pushed after the responder's id, so the receiver pops its own transaction first.
    message.pushUnsigned(initiatorId);
    message.pushByte(1);
    message.pushByte(VREN_CIpsecManager::MSG_KEY_OFFER);
    return message;
  }
  static LUM_CMessage resultOrFinal(int kind, bool result, unsigned int receiverId, unsigned int senderId) {
    LUM_CMessage message;
    message.pushByte(result ? 1 : 0);
    // The sender's id lies under the receiver's. With receiver 1 and sender 41, a successful
    // result is the byte 1, then 41, then 1 as tagged unsigneds, then kind 2.
    message.pushUnsigned(senderId);
    message.pushUnsigned(receiverId);
    message.pushByte((unsigned char)kind);
    return message;
  }

  // Pops the frame of one sent message: router byte, envelope, then the negotiation fields.
  static Negotiation decode(const Bytes &bytes) {
    LUM_CMessage message;
    // The recorded bytes are pushed as one raw block, which restores the message with its last
    // byte on top, ready for popping.
    message.push(bytes.data(), (unsigned int)bytes.size());
    Negotiation n;
    EXPECT_EQ(message.popByte(), 1) << "router: service";
    EXPECT_EQ(message.popByte(), LUM_VREN_EServiceIds_VREN_IPSEC) << "destination";
    EXPECT_EQ(message.popByte(), LUM_VREN_EServiceIds_VREN_IPSEC) << "source";
    // The kind decides which fields follow. Anything but a request or key offer is read with the
    // layout shared by result and final.
    n.kind = message.popByte();
    if (n.kind == VREN_CIpsecManager::MSG_REQUEST) {
      n.echo = message.popByte();
      n.first = message.popUnsigned();
    } else if (n.kind == VREN_CIpsecManager::MSG_KEY_OFFER) {
      n.echo = message.popByte();
      n.first = message.popUnsigned();
      n.second = message.popUnsigned();
      n.accept = message.popByte();
      LUM_CString key;
      message.popCString(key);
      n.key = static_cast<const char *>(key.mb_str());
    } else {
      n.first = message.popUnsigned();
      n.second = message.popUnsigned();
      n.result = message.popByte();
    }
    // With every field popped, a leftover byte means the manager sent more than this layout knows.
    EXPECT_EQ(message.size(), 0u) << "nothing left over";
    return n;
  }
  static Negotiation last(PeerEndpoint *peer) {
    // One snapshot serves both the emptiness check and the access to the last message.
    auto sent = peer->sent();
    return sent.empty() ? Negotiation() : decode(sent.back());
  }

  std::vector<std::string> serviceLog() { return lines("pws.log"); }
  std::vector<std::string> associations() { return lines("pws.associations"); }
  // A file that does not exist gives an empty list, so "the service was never reached" and "no
  // association is left" need no special case.
  std::vector<std::string> lines(const std::string &name) {
    std::vector<std::string> result;
    std::ifstream in(m_home->path() / name);
    for (std::string line; std::getline(in, line);)
      result.push_back(line);
    return result;
  }
  size_t logCount(const std::string &prefix) {
    size_t n = 0;
    // Matches only at the start of a line, so "deleteIpsecAssociation" does not count a
    // "deleteAllIpsecAssociations" line.
    for (const std::string &line : serviceLog())
      n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void failOnService(const std::string &method) { std::ofstream(m_home->path() / ("pws.fail." + method)); }
  bool statusCount(size_t n) {
    // At least n rather than exactly n, so a surplus report does not cost the whole timeout; tests
    // check the entries by index.
    return eventually([&] { return m_observer->statuses().size() >= n; });
  }

  // This side asks B and the manager's request goes out.
  unsigned int ask(PeerEndpoint *peer) {
    // Both values start as something the call must overwrite, so a manager that leaves them alone
    // is noticed.
    bool active = true;
    unsigned int id = 0xFFFF;
    EXPECT_EQ(manager()->createIpsecAssociation(peer->getPeerHandle(), active, id), 0);
    EXPECT_FALSE(active);
    return id;
  }

  std::unique_ptr<testsupport::DeviceHome> m_home;
  LUM_VREN_CVREN *m_vren = nullptr;
  std::unique_ptr<ObserverService> m_observer;
  // Borrowed from the service manager and null while no middleware runs.
  CConnectionTableMgr *m_table = nullptr;
  std::vector<std::unique_ptr<PeerEndpoint>> m_peers;
  // These two point into m_peers and end with stopMiddleware(), so a test that needs a handle
  // afterwards must copy it before.
  PeerEndpoint *m_b = nullptr;
  PeerEndpoint *m_c = nullptr;
};

// ---- the wire ---------------------------------------------------------------------------

TEST_F(IpsecManagerTest, TheFourNegotiationMessagesHaveTheirByteLayout) {
  unsigned int a = ask(m_b);
  ASSERT_EQ(m_b->sentCount(), 1u);
  Bytes requestBytes;
  appendUnsigned(requestBytes, a);
  requestBytes.insert(requestBytes.end(), {1, 0, 16, 16, 1});
  EXPECT_EQ(m_b->sent()[0], requestBytes) << "id, echo 1, kind 0; envelope 16 to 16; router: service";

  // The responder's id 7 is arbitrary, but it has to come back on top of the result, where the
  // responder looks for its own transaction.
  fromPeer(m_b, keyOffer("00FF", true, 7, a));
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 2; }));
  Bytes resultBytes = {1};
  appendUnsigned(resultBytes, a);
  appendUnsigned(resultBytes, 7);
  resultBytes.insert(resultBytes.end(), {2, 16, 16, 1});
  EXPECT_EQ(m_b->sent()[1], resultBytes) << "result 1, own id, responder's id, kind 2";

  // The other role: C asks this side.
  fromPeer(m_c, request(41));
  ASSERT_TRUE(eventually([&] { return m_c->sentCount() == 1; }));
  Bytes offer = m_c->sent()[0];
  // The sum is 87: 64 key digits, 7 bytes of string trailer, the accept byte, two tagged ids of 5
  // bytes, echo and kind, and 3 bytes of envelope and router.
  ASSERT_EQ(offer.size(), 64u + 6 + 1 + 1 + 5 + 5 + 1 + 1 + 3);
  // The key is random, so the bytes behind it are compared exactly and the key itself only against
  // the pattern.
  Bytes tail(offer.begin() + 64, offer.end());
  Bytes expected = {64, 0, 0, 0, 'u', 1, 's', 1};
  // Ids are handed out one after the other, whichever side starts the negotiation, so the one
  // answering C directly follows the one used for B.
  unsigned int b = a + 1;
  appendUnsigned(expected, b);
  appendUnsigned(expected, 41);
  expected.insert(expected.end(), {1, 1, 16, 16, 1});
  EXPECT_EQ(tail, expected) << "key, accept 1, own id, initiator's id, echo, kind 1";
  std::string key(offer.begin(), offer.begin() + 64);
  EXPECT_THAT(key, ::testing::MatchesRegex(kKeyPattern));

  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, true, b, 41));
  ASSERT_TRUE(eventually([&] { return m_c->sentCount() == 2; }));
  Bytes finalBytes = {1};
  appendUnsigned(finalBytes, b);
  appendUnsigned(finalBytes, 41);
  finalBytes.insert(finalBytes.end(), {3, 16, 16, 1});
  EXPECT_EQ(m_c->sent()[1], finalBytes) << "final 1, own id, initiator's id, kind 3";
}

// ---- whole negotiations -----------------------------------------------------------------

TEST_F(IpsecManagerTest, InitiatorCreatesWithTheOfferedKeyAndReportsActiveAfterTheFinal) {
  unsigned int a = ask(m_b);
  fromPeer(m_b, keyOffer("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", true, 9, a));
  // Two messages are the request and the result. The result tells whether the association was
  // made, so once it is out the list can be read without another wait.
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 2; }));
  EXPECT_EQ(associations(),
            std::vector<std::string>{"10.0.0.2 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"});
  EXPECT_TRUE(m_observer->statuses().empty()) << "nothing is reported before the peer confirms";

  fromPeer(m_b, resultOrFinal(VREN_CIpsecManager::MSG_FINAL, true, a, 9));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0], (Status{m_b->getPeerHandle(), a, LUM_VREN_EIpsecStatus_ACTIVE}));

  bool active = false;
  // A value no transaction here would have, to show that an existing association leaves the
  // caller's id untouched.
  unsigned int id = 12345;
  EXPECT_EQ(manager()->createIpsecAssociation(m_b->getPeerHandle(), active, id), 0);
  EXPECT_TRUE(active) << "asking for a peer with an association";
  EXPECT_EQ(id, 12345u) << "the request id is left alone";
  // Still only the request and the result: the existing association was enough and no new
  // negotiation started.
  EXPECT_EQ(m_b->sentCount(), 2u);
}

// Both peers deliberately use the same id 5. An initiator's id has meaning only for that peer, so
// the manager must keep the two negotiations apart by its own ids.
TEST_F(IpsecManagerTest, ResponderReportsActiveUnderItsOwnIdAndEachNegotiationHasAFreshKey) {
  fromPeer(m_b, request(5));
  fromPeer(m_c, request(5));
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 1 && m_c->sentCount() == 1; }));
  Negotiation toB = last(m_b), toC = last(m_c);
  EXPECT_EQ(toB.accept, 1);
  EXPECT_EQ(toB.first, 5u) << "the initiator's id comes first";
  EXPECT_NE(toB.second, toC.second) << "each answered request has a transaction of its own";
  EXPECT_THAT(toB.key, ::testing::MatchesRegex(kKeyPattern));
  EXPECT_THAT(toC.key, ::testing::MatchesRegex(kKeyPattern));
  EXPECT_NE(toB.key, toC.key);
  // A separate wait, because an offer that has arrived is not taken as proof that this side's
  // association is already listed.
  ASSERT_TRUE(eventually([&] { return associations().size() == 2; }));
  EXPECT_EQ(associations()[0], "10.0.0.2 " + toB.key) << "this side uses the key it sent";

  fromPeer(m_b, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, true, toB.second, 5));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0], (Status{m_b->getPeerHandle(), toB.second, LUM_VREN_EIpsecStatus_ACTIVE}));
  // Read without a wait once the status is in, so the manager has to send the final before it
  // reports the outcome.
  EXPECT_EQ(last(m_b).kind, VREN_CIpsecManager::MSG_FINAL);
  EXPECT_EQ(last(m_b).result, 1);

  // C could not make its side: this side undoes its own association.
  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, false, toC.second, 5));
  ASSERT_TRUE(statusCount(2));
  EXPECT_EQ(m_observer->statuses()[1], (Status{m_c->getPeerHandle(), toC.second, LUM_VREN_EIpsecStatus_INACTIVE}));
  // Also read at once: the association must be gone before INACTIVE is reported.
  EXPECT_EQ(associations(), std::vector<std::string>{"10.0.0.2 " + toB.key});
  EXPECT_EQ(m_c->sentCount(), 1u) << "a failed result gets no final";
}

TEST_F(IpsecManagerTest, FailuresOnEitherSideEndTheNegotiationAsInactive) {
  // Initiator: the service cannot create the association; the peer hears result 0.
  failOnService("createIpsecAssociation");
  unsigned int a = ask(m_b);
  fromPeer(m_b, keyOffer("AB", true, 3, a));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0], (Status{m_b->getPeerHandle(), a, LUM_VREN_EIpsecStatus_INACTIVE}));
  // The manager owes the peer this answer before it tells its own services, which is why no wait
  // stands before it.
  Negotiation result = last(m_b);
  EXPECT_EQ(result.kind, VREN_CIpsecManager::MSG_RESULT);
  EXPECT_EQ(result.result, 0);

  // Responder: its creation failed, so a peer's success still ends in final 0.
  fromPeer(m_c, request(8));
  ASSERT_TRUE(eventually([&] { return m_c->sentCount() == 1; }));
  // The offer still goes out and names a transaction; the failed creation shows only in the final.
  unsigned int c = last(m_c).second;
  // The final is 1 only when both ends succeeded. Here the peer says 1 and this side's own failure
  // turns the outcome into 0.
  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, true, c, 8));
  ASSERT_TRUE(statusCount(2));
  EXPECT_EQ(m_observer->statuses()[1], (Status{m_c->getPeerHandle(), c, LUM_VREN_EIpsecStatus_INACTIVE}));
  EXPECT_EQ(last(m_c).kind, VREN_CIpsecManager::MSG_FINAL);
  EXPECT_EQ(last(m_c).result, 0);
  EXPECT_TRUE(associations().empty());
}

TEST_F(IpsecManagerTest, AFinalZeroMakesTheInitiatorUndoItsAssociation) {
  unsigned int a = ask(m_b);
  fromPeer(m_b, keyOffer("CAFE", true, 4, a));
  // The association must exist before the final arrives, or the test would not show that it is
  // undone.
  ASSERT_TRUE(eventually([&] { return associations().size() == 1; }));
  fromPeer(m_b, resultOrFinal(VREN_CIpsecManager::MSG_FINAL, false, a, 4));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0].status, LUM_VREN_EIpsecStatus_INACTIVE);
  EXPECT_TRUE(associations().empty());
  EXPECT_EQ(logCount("deleteIpsecAssociation 10.0.0.2"), 1u);
}

// ---- asking -----------------------------------------------------------------------------

TEST_F(IpsecManagerTest, AskingAgainWhileANegotiationRunsAnswersItsIdAndSendsNothing) {
  // At most one negotiation runs per peer, so a second request joins the first and shares its
  // outcome.
  unsigned int a = ask(m_b);
  unsigned int again = ask(m_b);
  EXPECT_EQ(again, a);
  EXPECT_EQ(m_b->sentCount(), 1u);
  EXPECT_NE(ask(m_c), a) << "another peer gets a negotiation of its own";
}

TEST_F(IpsecManagerTest, AskingFailsWithTheCodeOfWhatIsMissing) {
  bool active = true;
  unsigned int id = 77;
  // No endpoint in the table has this handle.
  EXPECT_EQ(manager()->createIpsecAssociation(4242, active, id), 607) << "no connection";
  EXPECT_FALSE(active);
  m_b->setPeerIpsecCapable(false);
  EXPECT_EQ(manager()->createIpsecAssociation(m_b->getPeerHandle(), active, id), 722) << "peer without IPsec";
  // A peer of its own, because B already lacks the IPsec flag and would fail with 722 before its
  // address mattered.
  PeerEndpoint *noAddress = addPeer(_T(""), LUM_CUid(4, 0, 0, 0xD));
  noAddress->setPeerConnectAddress(nia_CUCA());
  EXPECT_EQ(manager()->createIpsecAssociation(noAddress->getPeerHandle(), active, id), 724) << "no address";
  // None of the three failures may write an id, since no transaction was made for the caller to
  // wait on.
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(m_b->sentCount() + noAddress->sentCount(), 0u);
}

TEST_F(IpsecManagerTest, ServicesReachTheManagerThroughTheBaseClass) {
  unsigned int id = 0;
  bool active = false;
  EXPECT_EQ(m_observer->createIpsecAssociation(m_b->getPeerHandle(), active, id), 0);
  EXPECT_EQ(last(m_b).kind, VREN_CIpsecManager::MSG_REQUEST);
  // The id given to the caller is the one on the wire, which lets a service match the later status
  // to its request.
  EXPECT_EQ(last(m_b).first, id);
}

// ---- both at once -----------------------------------------------------------------------

TEST_F(IpsecManagerTest, BothSidesAskingAtOnceRunOneNegotiationDecidedByWhoOpenedTheConnection) {
  // This side opened the connection to B: its own request goes on, B's is ignored.
  m_b->setInitiatingSide(true);
  unsigned int a = ask(m_b);
  fromPeer(m_b, request(30));
  // C opened the connection to this side: C's request is answered with this side's own
  // pending transaction, so its service hears the outcome under the id it was given.
  m_c->setInitiatingSide(false);
  unsigned int c = ask(m_c);
  fromPeer(m_c, request(31));
  // The first message is this side's own request, the second its answer to C's.
  ASSERT_TRUE(eventually([&] { return m_c->sentCount() == 2; }));
  Negotiation offer = last(m_c);
  EXPECT_EQ(offer.kind, VREN_CIpsecManager::MSG_KEY_OFFER);
  EXPECT_EQ(offer.first, 31u);
  // The pending transaction is reused instead of a new one being made, so a single status settles
  // both requests.
  EXPECT_EQ(offer.second, c);
  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, true, c, 31));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0], (Status{m_c->getPeerHandle(), c, LUM_VREN_EIpsecStatus_ACTIVE}));
  // Needs no wait of its own: C's messages came in after B's request and have already been
  // handled.
  EXPECT_EQ(m_b->sentCount(), 1u) << "B's request was not answered";
  EXPECT_EQ(last(m_b).first, a);
}

// ---- peers that go, deactivation, shutdown ----------------------------------------------

TEST_F(IpsecManagerTest, APeerLeavingEndsItsNegotiationsAndDeletesItsAssociations) {
  fromPeer(m_b, request(1)); // responder, association created here (state 2)
  ASSERT_TRUE(eventually([&] { return associations().size() == 1; }));
  // B's negotiation is left waiting for its result, while C's below is completed, so the two
  // departures show both cases.
  unsigned int b = last(m_b).second;
  unsigned int c = ask(m_c);
  fromPeer(m_c, keyOffer("BEEF", true, 2, c));
  ASSERT_TRUE(eventually([&] { return associations().size() == 2; }));
  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_FINAL, true, c, 2));
  ASSERT_TRUE(statusCount(1));

  VREN_CServiceMgr::getInstance()->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, m_b->getPeerHandle());
  ASSERT_TRUE(statusCount(2));
  EXPECT_EQ(m_observer->statuses()[1], (Status{m_b->getPeerHandle(), b, LUM_VREN_EIpsecStatus_INACTIVE}));
  // Waits again, because the status can be seen before the service has deleted the association.
  ASSERT_TRUE(eventually([&] { return associations().size() == 1; }));
  EXPECT_EQ(associations()[0], "10.0.0.3 BEEF");

  VREN_CServiceMgr::getInstance()->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, m_c->getPeerHandle());
  ASSERT_TRUE(eventually([&] { return associations().empty(); }));
  EXPECT_EQ(m_observer->statuses().size(), 2u) << "an association that goes is not reported";
  // The endpoint is still in the connection table, so asking works, and the next id shows that a
  // new transaction was made rather than the old one returned.
  EXPECT_EQ(ask(m_c), c + 1) << "the peer can be asked again";
}

TEST_F(IpsecManagerTest, DeactivationEndsEverythingAndDeletesAllAssociationsOnce) {
  unsigned int a = ask(m_b);
  fromPeer(m_c, request(6));
  ASSERT_TRUE(eventually([&] { return associations().size() == 1; }));
  // At this moment this side waits for B's offer as initiator and for C's result as responder, so
  // both roles are ended by one call.
  m_vren->deactivateNetworking();
  ASSERT_TRUE(statusCount(2));
  // Collected as a set, because the order in which the two negotiations end is not part of the
  // rule.
  std::set<unsigned int> ids;
  for (const Status &status : m_observer->statuses()) {
    EXPECT_EQ(status.status, LUM_VREN_EIpsecStatus_INACTIVE);
    ids.insert(status.id);
  }
  EXPECT_TRUE(ids.count(a));
  ASSERT_TRUE(eventually([&] { return logCount("deleteAllIpsecAssociations") == 1; }));
  EXPECT_TRUE(associations().empty());
  EXPECT_EQ(logCount("deleteIpsecAssociation"), 0u) << "one call removes them all";
  // Ids 0 and 1 went to the two ended negotiations, so the numbering goes on and does not restart
  // with deactivation.
  EXPECT_EQ(ask(m_c), 2u) << "a peer whose association went can be asked again";
}

TEST_F(IpsecManagerTest, ShutdownStopsTheServiceAndALaterManagerIsAFreshUninitialisedOne) {
  ask(m_b);
  // Copied now, because stopping destroys the endpoint.
  LUM_VREN_HUid peer = m_b->getPeerHandle();
  stopMiddleware(true);
  // The comparison is exact: a negotiation still waiting for its offer has no association, so the
  // shutdown has nothing to delete.
  EXPECT_EQ(serviceLog(), (std::vector<std::string>{"initializeIpsec 1 0", "shutdownIpsec"}));
  VREN_CIpsecManager *later = VREN_CIpsecManager::getInstance();
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(later->isInitialized());
  bool active = true;
  unsigned int id = 0;
  // Without initialisation the answer is 725, whatever the peer handle.
  EXPECT_EQ(later->createIpsecAssociation(peer, active, id), 725);
  // Shutting down a manager that never started counts as success and calls nothing on the service.
  EXPECT_EQ(later->shutdown(), 0);
}

// ---- peers this side does not serve; hostile messages -----------------------------------

struct RefusalRow {
  // Shown by the trace when a row fails, since all rows run in one test.
  const char *name;
  bool secure, authenticated;
};

TEST_F(IpsecManagerTest, APeerNotAuthenticatedOverASecureConnectionIsRefusedWithAcceptZero) {
  // Both flags are needed, and the rows cover the three combinations that lack at least one.
  const RefusalRow rows[] = {{"plain connection", false, true},
                             {"secure but not authenticated", true, false},
                             {"neither", false, false}};
  // Each row has an id of its own, so an offer can be matched to the request that caused it.
  unsigned int request_id = 100;
  for (const RefusalRow &row : rows) {
    SCOPED_TRACE(row.name);
    m_b->setPeerSecure(row.secure);
    m_b->setPeerAuthenticated(row.authenticated);
    // B collects messages across the rows, so each row counts from what is already there.
    size_t before = m_b->sentCount();
    fromPeer(m_b, request(request_id));
    ASSERT_TRUE(eventually([&] { return m_b->sentCount() == before + 1; }));
    Negotiation offer = last(m_b);
    EXPECT_EQ(offer.kind, VREN_CIpsecManager::MSG_KEY_OFFER);
    EXPECT_EQ(offer.accept, 0);
    EXPECT_EQ(offer.key, "") << "no key goes to such a peer";
    EXPECT_EQ(offer.first, request_id);
    ++request_id;
  }
  EXPECT_EQ(logCount("createIpsecAssociation"), 0u);
  // A refused request never became a negotiation of this side, so its services hear nothing.
  EXPECT_TRUE(m_observer->statuses().empty());
}

TEST_F(IpsecManagerTest, AKeyOfferedOverAPlainConnectionIsNotUsed) {
  unsigned int a = ask(m_b);
  // The connection changes after the request has gone out, which shows that security is checked
  // again when the key arrives.
  m_b->setPeerSecure(false);
  fromPeer(m_b, keyOffer("DEAD", true, 1, a));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0].status, LUM_VREN_EIpsecStatus_INACTIVE);
  // The peer may already have made its association, so it is told 0 and not left waiting.
  EXPECT_EQ(last(m_b).kind, VREN_CIpsecManager::MSG_RESULT);
  EXPECT_EQ(last(m_b).result, 0);
  EXPECT_EQ(logCount("createIpsecAssociation"), 0u);
}

TEST_F(IpsecManagerTest, AnInitiatorHearingAcceptZeroReportsInactive) {
  unsigned int a = ask(m_b);
  fromPeer(m_b, keyOffer("", false, 0, a));
  ASSERT_TRUE(statusCount(1));
  EXPECT_EQ(m_observer->statuses()[0], (Status{m_b->getPeerHandle(), a, LUM_VREN_EIpsecStatus_INACTIVE}));
  // The responder has refused and holds nothing to undo, so no result follows the request.
  EXPECT_EQ(m_b->sentCount(), 1u);
  EXPECT_EQ(ask(m_b), a + 1) << "the refused negotiation is over";
}

TEST_F(IpsecManagerTest, MessagesForAnotherPeersOrUnknownTransactionsAreDropped) {
  unsigned int a = ask(m_b);
  // A transaction belongs to the peer it was opened with; knowing its id is not enough to answer
  // for it.
  fromPeer(m_c, keyOffer("FACE", true, 1, a));                                // C names B's transaction
  fromPeer(m_b, keyOffer("FACE", true, 1, a + 50));                           // unknown id
  fromPeer(m_c, resultOrFinal(VREN_CIpsecManager::MSG_RESULT, true, a, 0));   // result for B's transaction
  // A last message that is handled proves the ones before it were handled too.
  fromPeer(m_b, keyOffer("FACE", true, 1, a));
  // B's request plus a single result. Had an earlier message been accepted, the count or the
  // association list would differ.
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 2; }));
  EXPECT_EQ(associations(), std::vector<std::string>{"10.0.0.2 FACE"});
  EXPECT_EQ(m_c->sentCount(), 0u);
  EXPECT_TRUE(m_observer->statuses().empty());
}

TEST_F(IpsecManagerTest, MalformedMessagesAreDroppedAndTheManagerGoesOn) {
  // fromPeer() adds a valid envelope to each, so all of them reach the manager and the damage lies
  // in the negotiation fields alone.
  std::vector<LUM_CMessage> hostile(7);
  hostile[0].pushByte(9);                                    // unknown kind
  hostile[1].pushByte(VREN_CIpsecManager::MSG_REQUEST);      // request without its fields
  hostile[2].pushByte(1);                                    // echo but no id
  hostile[2].pushByte(VREN_CIpsecManager::MSG_REQUEST);
  hostile[3].pushInt(5);                                     // wrong type where the id belongs
  hostile[3].pushByte(1);
  hostile[3].pushByte(VREN_CIpsecManager::MSG_REQUEST);
  // Kind, echo and one id are present; the second id, the accept byte and the key are not.
  hostile[4].pushUnsigned(0);                                // key offer cut short
  hostile[4].pushByte(1);
  hostile[4].pushByte(VREN_CIpsecManager::MSG_KEY_OFFER);
  hostile[5].pushUnsigned(0);                                // result cut short
  hostile[5].pushByte(VREN_CIpsecManager::MSG_RESULT);
  // hostile[6] stays empty
  for (LUM_CMessage &message : hostile)
    fromPeer(m_b, message);
  fromPeer(m_b, request(12));
  // One answer in total, so none of the malformed messages produced a reply, not even a refusal.
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 1; }));
  EXPECT_EQ(last(m_b).first, 12u) << "only the well-formed request was answered";
}

TEST_F(IpsecManagerTest, KeysAre64UpperCaseHexDigitsAndTheRandomSourceFailingGives721) {
  LUM_CString first, second;
  ASSERT_EQ(manager()->generatePresharedKey(first), 0);
  ASSERT_EQ(manager()->generatePresharedKey(second), 0);
  EXPECT_THAT(std::string(static_cast<const char *>(first.mb_str())), ::testing::MatchesRegex(kKeyPattern));
  EXPECT_STRNE(first.mb_str(), second.mb_str());
  // This switch acts on the whole process and must be turned back before the test ends.
  win32::setRandomUnavailableForTests(true);
  // Starts non-empty, to show that a failure clears the output and does not leave an old value
  // that could pass for a key.
  LUM_CString none = _T("x");
  EXPECT_EQ(manager()->generatePresharedKey(none), 721);
  EXPECT_TRUE(none.isEmpty());
  // A peer's request meets a refusal while no key can be made.
  fromPeer(m_b, request(3));
  // The wait must come before randomness is restored, because the request may be handled on
  // another thread and has to meet the failing source.
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 1; }));
  win32::setRandomUnavailableForTests(false);
  EXPECT_EQ(last(m_b).accept, 0);
  EXPECT_EQ(logCount("createIpsecAssociation"), 0u);
}

// ---- settings and failing initialisation ------------------------------------------------

class IpsecSettingsTest : public IpsecManagerTest {
protected:
  // Left empty so that each test starts the middleware with its own settings; the inherited
  // TearDown still stops it.
  void SetUp() override {}
};

TEST_F(IpsecSettingsTest, IpsecEnabledZeroAnswersAlreadyActiveAndRefusesPeers) {
  startMiddleware({{"IpsecEnabled", "0"}, {"IpsecRestartService", "0"}, {"IpsecDelaySeconds", "12"}});
  // The 12 is the delay from the settings. The log is read without a wait because the service is
  // initialised before startMiddleware() returns.
  EXPECT_EQ(serviceLog()[0], "initializeIpsec 0 12");
  bool active = false;
  unsigned int id = 99;
  EXPECT_EQ(manager()->createIpsecAssociation(m_b->getPeerHandle(), active, id), 0);
  // With IPsec switched off, a caller is told that nothing remains to be done: success, active, no
  // id and no message.
  EXPECT_TRUE(active);
  EXPECT_EQ(id, 99u);
  EXPECT_EQ(m_b->sentCount(), 0u);
  fromPeer(m_b, request(4));
  ASSERT_TRUE(eventually([&] { return m_b->sentCount() == 1; }));
  EXPECT_EQ(last(m_b).accept, 0);
}

TEST_F(IpsecSettingsTest, AServiceThatRefusesToStartLeavesTheMiddlewareRunningWithoutIpsec) {
  // The lambda may use m_home although it is still null here, because startMiddleware() creates
  // the home before calling it.
  startMiddleware({}, [&] { std::ofstream(m_home->path() / "pws.fail.initializeIpsec").close(); });
  bool active = true;
  unsigned int id = 0;
  EXPECT_EQ(m_observer->createIpsecAssociation(m_b->getPeerHandle(), active, id), 725);
  EXPECT_FALSE(active);
  // A peer that asks is refused at once, on the thread that delivered its request.
  fromPeer(m_b, request(2));
  EXPECT_EQ(m_b->sentCount(), 1u);
  EXPECT_EQ(last(m_b).accept, 0);
  EXPECT_EQ(last(m_b).first, 2u);
  // Deactivation, a departing peer and shutdown are each tried here, since none of them may call a
  // service that never started.
  m_vren->deactivateNetworking();
  VREN_CServiceMgr::getInstance()->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, m_b->getPeerHandle());
  stopMiddleware(true);
  // No shutdownIpsec line either: only a successful initialisation is paired with a shutdown.
  EXPECT_EQ(serviceLog(), std::vector<std::string>{"initializeIpsec 1 0"}) << "nothing else reaches the service";
}

TEST_F(IpsecSettingsTest, OnASystemWithoutIpsecServicesHear3AndPeersAreRefused) {
  startMiddleware({}, [&] { m_home->set("MARVANE_WINDOWS_VERSION", "xp-home"); });
  bool active = false;
  unsigned int id = 0;
  // Code 3 marks the platform as unsupported, apart from 725, where the platform would do but the
  // service did not start.
  EXPECT_EQ(m_observer->createIpsecAssociation(m_b->getPeerHandle(), active, id), 3);
  fromPeer(m_b, request(6));
  ASSERT_EQ(m_b->sentCount(), 1u) << "the request is answered, not bounced";
  EXPECT_EQ(last(m_b).accept, 0);
  EXPECT_TRUE(serviceLog().empty()) << "the privileged service is never reached";
}

TEST_F(IpsecSettingsTest, AMiddlewareThatFailsToStartAfterIpsecLeavesNoIpsecRunning) {
  // The start is written out by hand because startMiddleware() asserts that an instance comes
  // back, and here it must not.
  m_home = std::make_unique<testsupport::DeviceHome>();
  m_home->set("MARVANE_WINDOWS_VERSION", "xp-sp2");
  std::string script = com::inprocServerScript("NEB_PWS", "NEB_PWS_CService", CLSID_NEB_PWS_CService, GUID_NULL,
                                               "NEB_PWS_CService Class");
  ASSERT_EQ(com::runRegistryScript(script, FAKE_PWS_PATH, true), S_OK);
  LUM_CApp::getInstance()->initialize();
  // Without randomness no local UID can be made: the start fails after the IPsec step.
  win32::setRandomUnavailableForTests(true);
  LUM_VREN_CVREN::m_bShutdownOccurred = false;
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
  // Restored right after the start, so that only the start itself runs without randomness.
  win32::setRandomUnavailableForTests(false);
  EXPECT_EQ(vren, nullptr);
  // The service did start, so the failed middleware start has to undo it; both lines must be
  // there, in this order.
  EXPECT_EQ(serviceLog(), (std::vector<std::string>{"initializeIpsec 1 0", "shutdownIpsec"}));
  EXPECT_FALSE(manager()->isInitialized());
  LUM_CApp::getInstance()->shutdown();
}

// Needs no fixture, because the platform check is a static function that depends on the Windows
// version alone.
TEST(IpsecPlatforms, OnlyWindows2000AndXpOtherThanHomeRunTheManager) {
  const std::pair<const char *, bool> rows[] = {{"98", false},     {"me", false},       {"2000", true},
                                                {"2000-sp4", true}, {"xp", true},        {"xp-sp2", true},
                                                {"xp-home", false}, {"xp-home-sp2", false}, {"2003", false}};
  for (const auto &row : rows) {
    win32::WindowsVersion version;
    ASSERT_TRUE(win32::windowsVersionPreset(row.first, &version)) << row.first;
    // Replaces the version for the whole process, so the real one is put back after the loop.
    win32::setWindowsVersion(version);
    EXPECT_EQ(VREN_CIpsecManager::isSupportedPlatform(), row.second) << row.first;
  }
  win32::resetWindowsVersion();
}

} // namespace
