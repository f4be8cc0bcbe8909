// Registration, the service envelope, local delivery and bounces, in this test process's
// own middleware. A service stays registered under id 18 for the whole process, so the
// middleware never shuts down here; shutdown is tested by LUM_VREN_CVREN_test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../LUM/LUM_ReportCapture.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "VREN_CServiceMgr.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Registers recording services with the real service manager of this process, sends messages
// between them or hands in messages as if from a peer, and compares what arrives byte by byte. The
// middleware is created once, on the first SetUp, and an anchor service stays registered so that
// removing a test's services does not shut it down. A recording connection table takes the place
// of the network where a test needs a peer. Callbacks go either to a log shared by all services,
// which shows order, or to lists in the service itself. TearDown detaches the table and removes
// the test's services.
Bytes bytesOf(const LUM_CMessage &message) { return Bytes(message.data(), message.data() + message.size()); }

// What every test service hears, in the order it happened, across all services.
struct EventLog {
  std::mutex lock;
  std::vector<std::string> events;
  void add(const std::string &event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
  }
  // Hands over all events so far and leaves the log empty, so a test can call it midway to discard
  // what its setup caused. The returned vector is filled while the lock is still held.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::move(events);
  }
};
EventLog g_log;

// One delivered message, with its bytes copied out during the callback. The thread id is kept so
// that a test can tell delivery on the caller's thread from delivery on another one.
struct Received {
  LUM_VREN_HUid huid;
  int source;
  Bytes payload;
  bool authenticated;
  std::thread::id thread;
};

class TestService : public LUM_VREN_CService {
public:
  // The version is derived from the tag, so a tag equal to the id makes events easy to check:
  // service 3 announces itself as 3.30. The second flag silences registration events alone; status
  // events are logged regardless.
  explicit TestService(int tag, bool logsRegistrations = true) : m_tag(tag), m_logsRegistrations(logsRegistrations) {
    setMajorVersion(tag);
    setMinorVersion(tag * 10);
  }
  void onError(LUM_VREN_HUid huid, LUM_VREN_EServiceIds serviceId, int code) override {
    errors.push_back({huid, serviceId, code});
  }
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override {
    g_log.add("S" + std::to_string(m_tag) + " status " + std::to_string(status) + " of " + std::to_string(huid));
  }
  void onServiceRegistration(LUM_VREN_EServiceIds serviceId, bool registered, int major, int minor) override {
    if (m_logsRegistrations)
      g_log.add("S" + std::to_string(m_tag) + " hears " + std::to_string(serviceId) + (registered ? " on " : " off ") +
                std::to_string(major) + "." + std::to_string(minor));
  }
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds source, LUM_CMessage &message,
                    bool authenticated) override {
    received.push_back({huid, source, bytesOf(message), authenticated, std::this_thread::get_id()});
  }
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}

  struct Error {
    LUM_VREN_HUid huid;
    int serviceId;
    int code;
  };
  // Errors and messages are kept per service and not in the shared log, so they show who got what
  // but not the order across services.
  std::vector<Error> errors;
  std::vector<Received> received;

private:
  int m_tag;
  bool m_logsRegistrations;
};

const int kAnchorId = LUM_VREN_EServiceIds_COM_API;

// The device home must exist before the application object and the middleware start, because they
// are to run on it. Home and anchor are allocated once and not deleted, so they outlive every
// test; if the anchor left, the last unregistration would end the middleware for the rest of the
// process.
LUM_VREN_CVREN *middleware() {
  static testsupport::DeviceHome *home = nullptr;
  static TestService *anchor = nullptr;
  if (home == nullptr) {
    home = new testsupport::DeviceHome();
    LUM_CApp::getInstance()->initialize();
    anchor = new TestService(kAnchorId, false);
    LUM_VREN_CVREN::getInstance()->registerService(anchor, (LUM_VREN_EServiceIds)kAnchorId);
  }
  return LUM_VREN_CVREN::getInstance();
}

// Records what the router hands to the connection table.
class RecordingTable : public VREN_IConnectionTable {
public:
  // Handle 5 is the one live connection; for any other handle the manager has to refuse the send
  // itself.
  bool isHUidActive(LUM_VREN_HUid huid) override { return huid == kPeer; }
  // Stores a copy of the bytes as they would go onto the wire, envelope included, and reports
  // success.
  int sendMsg(LUM_VREN_HUid huid, LUM_CMessage &message) override {
    sent.push_back({huid, bytesOf(message)});
    return 0;
  }
  int broadcastMsg(LUM_CMessage &message) override {
    broadcast.push_back(bytesOf(message));
    return 0;
  }
  static constexpr LUM_VREN_HUid kPeer = 5;
  std::vector<std::pair<LUM_VREN_HUid, Bytes>> sent;
  std::vector<Bytes> broadcast;
};

class ServiceMgrTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_vren = middleware();
    ASSERT_NE(m_vren, nullptr);
    m_mgr = VREN_CServiceMgr::getInstance();
    // Drops what earlier tests left behind: services that remained during the previous TearDown
    // logged the departure of the others.
    g_log.take();
  }
  void TearDown() override {
    // The table is a local variable of the test body and is already destroyed here, so the manager
    // must let go of it before the services are unregistered.
    m_mgr->setConnectionTable(nullptr);
    for (auto &service : m_services) {
      // Some tests unregister services themselves, and unregistering one twice ends the process
      // with error 759. The slot must therefore still hold this very object.
      if (service->isRegistered() && m_mgr->lookup_pCService_from_id(service->getServiceId()) == service.get())
        m_vren->unregisterService(service.get());
    }
  }
  // Puts the service in the list before registering it, so the fixture owns it whatever the
  // result. Since the list holds pointers, the returned reference stays valid when later calls
  // make the list grow.
  TestService &add(int id) {
    m_services.push_back(std::make_unique<TestService>(id));
    EXPECT_EQ(m_vren->registerService(m_services.back().get(), (LUM_VREN_EServiceIds)id), 0);
    return *m_services.back();
  }

  LUM_VREN_CVREN *m_vren = nullptr;
  VREN_CServiceMgr *m_mgr = nullptr;
  std::vector<std::unique_ptr<TestService>> m_services;
};

// ---- registration --------------------------------------------------------------------------

TEST_F(ServiceMgrTest, EveryIdFrom1To19TakesASlotAndTheProfileShowsIt) {
  // Slot 0 stands for the null id and stays empty. The anchor's id is skipped as taken, but its
  // tag equals its id, so the version checks below hold for it too.
  for (int id = 1; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    if (id != kAnchorId)
      add(id);
  }
  LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS];
  m_vren->getServiceProfile(profile);
  EXPECT_FALSE(profile[0].m_bRegistered);
  for (int id = 1; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    EXPECT_TRUE(profile[id].m_bRegistered) << id;
    EXPECT_EQ(profile[id].m_iMajorVersion, id);
    EXPECT_EQ(profile[id].m_iMinorVersion, id * 10);
    EXPECT_TRUE(m_vren->isServiceRegistered((LUM_VREN_EServiceIds)id));
  }
  EXPECT_EQ(m_mgr->getRegisteredCount(), LUM_VREN_SERVICE_SLOTS - 1);
  // 20 is the first id past the table and -1 lies below it; both are answered as not registered
  // instead of being used as an index.
  EXPECT_FALSE(m_mgr->isServiceRegistered(20));
  EXPECT_FALSE(m_mgr->isServiceRegistered(-1));
  EXPECT_EQ(m_mgr->lookup_pCService_from_id(20), nullptr);
}

// Registering in the order 3, 1, 2 tells slot order apart from registration order. A service hears
// its own arrival but not its own departure, and the anchor is silent because its registration
// logging is off.
TEST_F(ServiceMgrTest, RegistrationsAndUnregistrationsReachEveryServiceInSlotOrder) {
  add(3);
  add(1);
  add(2);
  TestService &one = *m_services[1];
  EXPECT_EQ(m_vren->unregisterService(m_services[2].get()), 0); // id 2
  EXPECT_EQ(m_vren->unregisterService(&one), 0);
  EXPECT_THAT(g_log.take(), ::testing::ElementsAre(
                                // 3 registers: it hears itself
                                "S3 hears 3 on 3.30",
                                // 1 registers: slot order, the new one included
                                "S1 hears 1 on 1.10", "S3 hears 1 on 1.10",
                                // 2 registers
                                "S1 hears 2 on 2.20", "S2 hears 2 on 2.20", "S3 hears 2 on 2.20",
                                // 2 leaves: every other one hears
                                "S1 hears 2 off 2.20", "S3 hears 2 off 2.20",
                                // 1 leaves
                                "S3 hears 1 off 1.10"));
  EXPECT_FALSE(one.isRegistered() && m_vren->isServiceRegistered(LUM_VREN_EServiceIds_TEST_1));
}

TEST_F(ServiceMgrTest, ASecondServiceUnderATakenIdIsRefusedWith754AndTheFirstKeepsItsSlot) {
  TestService &first = add(4);
  TestService &other = add(5);
  g_log.take();
  // Tag 44 differs from the id it asks for, so any event from this object could not be mistaken
  // for one from the first service.
  TestService second(44);
  {
    LUM_ReportCapture capture;
    EXPECT_EQ(m_vren->registerService(&second, LUM_VREN_EServiceIds_MMS), LUM_VREN_SERVICE_ALREADY_REGISTERED);
    EXPECT_NE(capture.onlyText().find("Service has already been registered"), std::string::npos)
        << capture.onlyText();
  }
  // Nobody hears of the refused one, and it is not attached to the middleware.
  EXPECT_TRUE(g_log.take().empty());
  EXPECT_FALSE(second.isRegistered());
  EXPECT_EQ(m_mgr->lookup_pCService_from_id(LUM_VREN_EServiceIds_MMS), &first);
  EXPECT_EQ(m_mgr->getRegisteredCount(), 3); // the anchor, 4 and 5

  // Messages for the id still reach the first service only.
  LUM_CMessage message;
  message.pushInt(7);
  EXPECT_EQ(other.sendMsg(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_MMS, message), 0);
  EXPECT_EQ(first.received.size(), 1u);
  EXPECT_TRUE(second.received.empty());

  // Once the first leaves, the id is free for the other object.
  EXPECT_EQ(m_vren->unregisterService(&first), 0);
  EXPECT_EQ(m_vren->registerService(&second, LUM_VREN_EServiceIds_MMS), 0);
  // This service is a local that the fixture does not know of, so it has to leave its slot before
  // it goes out of scope.
  EXPECT_EQ(m_vren->unregisterService(&second), 0);
}

using ServiceMgrDeathTest = ServiceMgrTest;

// EXPECT_EXIT runs each statement in a child process, so the registrations made there do not touch
// this process's middleware. The exit code is 1 in both cases; the specific error number appears
// in the text on stderr.
TEST_F(ServiceMgrDeathTest, RefusalsOfRegistrationEndTheProcessWithTheirCode) {
  EXPECT_EXIT(
      {
        TestService service(0);
        m_vren->registerService(&service, LUM_VREN_EServiceIds_NULL);
      },
      ::testing::ExitedWithCode(1), "Error \\(753\\)(.|\n)*NULL service id not allowed");
  EXPECT_EXIT(
      {
        TestService &gone = add(5);
        m_vren->unregisterService(&gone);
        m_vren->unregisterService(&gone);
      },
      ::testing::ExitedWithCode(1), "Error \\(759\\)(.|\n)*Service not registered");
}

// A service gets its manager by registering, so without one it has nothing to send through. A
// missing sender ends the process, whereas a missing receiver comes back to the sender as an
// error.
TEST_F(ServiceMgrDeathTest, SendingFromAServiceThatIsNotRegisteredEndsTheProcess) {
  EXPECT_EXIT(
      {
        TestService unregistered(6);
        unregistered.sendMsg(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_TEST_1, LUM_CMessage());
      },
      ::testing::ExitedWithCode(1), "Error \\(680\\)(.|\n)*Service Mgr is NULL");
  EXPECT_EXIT(
      {
        TestService unregistered(6);
        unregistered.broadcastIAmHere();
      },
      ::testing::ExitedWithCode(1), "Error \\(680\\)(.|\n)*Service Mgr is NULL");
}

TEST_F(ServiceMgrTest, ARegisteredServiceAnnouncesAndAddsPeersThroughItsOwnBase) {
  TestService &a = add(1);
  // Networking is not active in this process: no connector to announce through, and an
  // address of this machine is never tried.
  EXPECT_EQ(a.broadcastIAmHere(), 0);
  EXPECT_EQ(a.addRemotePeer(u"127.0.0.1"), 0);
  EXPECT_EQ(a.addRemotePeer(u"not an address:99999"), 0) << "a bad address is traced, not an error";
  EXPECT_TRUE(a.errors.empty());
}

// ---- local delivery ------------------------------------------------------------------------

TEST_F(ServiceMgrTest, ThreeServicesExchangeMessagesOnTheSendersThreadAuthenticated) {
  TestService &a = add(1), &b = add(2), &c = add(3);
  struct Hop {
    TestService *from;
    TestService *to;
    int payload;
  };
  // The hops form a ring plus one direct message from the first to the third service, so the third
  // ends up with two messages and the others with one each.
  const Hop hops[] = {{&a, &b, 100}, {&b, &c, 200}, {&c, &a, 300}, {&a, &c, 400}};
  for (const Hop &hop : hops) {
    LUM_CMessage message;
    message.pushInt(hop.payload);
    message.pushCString(_T("note"));
    // Taken before sending, to show that the envelope bytes the manager works with end up neither
    // in the sender's message nor in what the receiver sees.
    Bytes before = bytesOf(message);
    size_t count = hop.to->received.size();
    EXPECT_EQ(hop.from->sendMsg(LUM_VREN_HUID_LOCAL, hop.to->getServiceId(), message), 0);
    // Delivered before sendMsg returned, and the sender's message is as it was.
    ASSERT_EQ(hop.to->received.size(), count + 1) << hop.payload;
    EXPECT_EQ(bytesOf(message), before);
    const Received &got = hop.to->received.back();
    EXPECT_EQ(got.huid, LUM_VREN_HUID_LOCAL);
    EXPECT_EQ(got.source, hop.from->getServiceId());
    EXPECT_EQ(got.payload, before) << "only the sender's payload reaches the service";
    EXPECT_TRUE(got.authenticated);
    EXPECT_EQ(got.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(a.received.size(), 1u);
  EXPECT_EQ(b.received.size(), 1u);
  EXPECT_EQ(c.received.size(), 2u);
}

TEST_F(ServiceMgrTest, AMessageToAMissingLocalServiceComesBackAsError758) {
  TestService &a = add(1);
  LUM_CMessage message;
  message.pushInt(1);
  // The send itself returns 0 although nobody is there. The failure arrives through onError before
  // the call returns, with the service manager named as its source.
  EXPECT_EQ(a.sendMsg(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_DBG, message), 0);
  ASSERT_EQ(a.errors.size(), 1u);
  EXPECT_EQ(a.errors[0].huid, LUM_VREN_HUID_LOCAL);
  EXPECT_EQ(a.errors[0].serviceId, LUM_VREN_EServiceIds_VREN_SVC_MGR);
  EXPECT_EQ(a.errors[0].code, 758);
  EXPECT_TRUE(a.received.empty());
}

TEST_F(ServiceMgrTest, ABounceForALocalServiceThatIsGoneIsReportedWith752AndDropped) {
  RecordingTable table;
  // With a table attached and the peer active, a reply would be possible, so the empty list at the
  // end shows a decision and not a lack of connection.
  m_mgr->setConnectionTable(&table);
  LUM_CMessage bounce;
  bounce.pushInt(9);
  bounce.pushByte(3);  // inner source: not registered
  bounce.pushByte(12); // inner destination
  bounce.pushByte(7);
  bounce.pushByte(7);
  LUM_ReportCapture reports;
  // The envelope is read from the end: destination 7 and source 7 mark a message between service
  // managers, and the bytes before them name the original sender, 3. As that service is not
  // registered, nobody can be told and the call returns 752.
  EXPECT_EQ(m_mgr->onReceiveMessage(RecordingTable::kPeer, bounce, true), 752);
  EXPECT_THAT(reports.onlyText(), ::testing::HasSubstr("pservice lookup failed for local service3"));
  EXPECT_TRUE(table.sent.empty()) << "a bounce never bounces";
}

// ---- the envelope on the wire ----------------------------------------------------------------

TEST_F(ServiceMgrTest, EnvelopeIsPayloadThenSourceThenDestinationThenRouterByte) {
  TestService &a = add(1);
  RecordingTable table;
  m_mgr->setConnectionTable(&table);
  LUM_CMessage message;
  message.pushInt(0x01020304);
  EXPECT_EQ(a.sendMsg(RecordingTable::kPeer, LUM_VREN_EServiceIds_CHS, message), 0);
  EXPECT_EQ(a.broadcastMsg(LUM_VREN_EServiceIds_IMS, message), 0);
  // pushInt writes the low byte first and then the type mark 'i', so 0x01020304 becomes 04 03 02
  // 01 'i'.
  const Bytes payload{0x04, 0x03, 0x02, 0x01, 'i'};
  Bytes toChat = payload, toAll = payload;
  // Source 1, destination 11 and the router byte 1 follow the payload. The broadcast differs in
  // the destination alone, which is 8.
  toChat.insert(toChat.end(), {0x01, 0x0B, 0x01});
  toAll.insert(toAll.end(), {0x01, 0x08, 0x01});
  ASSERT_EQ(table.sent.size(), 1u);
  EXPECT_EQ(table.sent[0].first, RecordingTable::kPeer);
  EXPECT_EQ(table.sent[0].second, toChat);
  ASSERT_EQ(table.broadcast.size(), 1u);
  EXPECT_EQ(table.broadcast[0], toAll);
  // The same message was sent twice; if the first send had left its envelope behind, the broadcast
  // would have carried it as payload.
  EXPECT_EQ(bytesOf(message), payload);
}

// What a peer's service message becomes here: bounced back, or dropped without an answer.
struct IncomingCase {
  const char *name;
  // Ends with source and destination, without the router byte, which is not part of what the
  // manager is handed on receipt. The answer does carry it, as its last byte.
  Bytes body;
  Bytes answer; // empty: nothing goes back
};

// A bounce is the whole body followed by 7, 7 and the router byte 1. The empty body has no source
// or destination to read, so both count as 0 and go back that way. Destination 6 without an engine
// and a bounce whose sender is gone get no answer, which keeps two managers from bouncing to each
// other endlessly.
const IncomingCase kIncomingCases[] = {
    {"MissingService", {0x04, 0x03, 0x02, 0x01, 'i', 2, 12}, {0x04, 0x03, 0x02, 0x01, 'i', 2, 12, 7, 7, 1}},
    {"IdBeyondTheTable", {0x05, 0x00, 0x00, 0x00, 'i', 2, 200}, {0x05, 0x00, 0x00, 0x00, 'i', 2, 200, 7, 7, 1}},
    {"EmptyBody", {}, {0, 0, 7, 7, 1}},
    {"FileTransferWithoutEngine", {0x01, 'c', 6, 6}, {}},
    {"BounceForAServiceThatIsGone", {0x01, 'c', 3, 12, 7, 7}, {}},
};

class IncomingFromPeer : public ServiceMgrTest, public ::testing::WithParamInterface<IncomingCase> {};

void PrintTo(const IncomingCase &row, std::ostream *out) { *out << row.name; }

TEST_P(IncomingFromPeer, IsAnsweredOnlyWithABounceOfTheWholeMessage) {
  RecordingTable table;
  m_mgr->setConnectionTable(&table);
  LUM_CMessage incoming;
  if (!GetParam().body.empty())
    incoming.push(GetParam().body.data(), (unsigned int)GetParam().body.size());
  // The return value is left unchecked because the rows differ in it; what matters here is what
  // goes back to the peer.
  m_mgr->onReceiveMessage(RecordingTable::kPeer, incoming, false);
  if (GetParam().answer.empty()) {
    EXPECT_TRUE(table.sent.empty());
    return;
  }
  ASSERT_EQ(table.sent.size(), 1u);
  EXPECT_EQ(table.sent[0].first, RecordingTable::kPeer);
  EXPECT_EQ(table.sent[0].second, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncomingFromPeer, ::testing::ValuesIn(kIncomingCases),
                         [](const ::testing::TestParamInfo<IncomingCase> &info) { return info.param.name; });

TEST_F(ServiceMgrTest, APeersBounceReachesTheSenderAsError758WithThePeersHandle) {
  TestService &a = add(1);
  RecordingTable table;
  m_mgr->setConnectionTable(&table);
  LUM_CMessage bounce;
  bounce.pushInt(5);
  // Read in order: original sender 1, the destination 12 it could not reach, then 7 and 7 for the
  // peer's service manager. The first field selects the service that gets onError.
  for (unsigned char field : {1, 12, 7, 7})
    bounce.pushByte(field);
  EXPECT_EQ(m_mgr->onReceiveMessage(RecordingTable::kPeer, bounce, false), 0);
  ASSERT_EQ(a.errors.size(), 1u);
  EXPECT_EQ(a.errors[0].huid, RecordingTable::kPeer);
  // The error names the peer's service manager, which sent the bounce, and not service 12, for
  // which the message was meant.
  EXPECT_EQ(a.errors[0].serviceId, 7);
  EXPECT_EQ(a.errors[0].code, 758);
  EXPECT_TRUE(table.sent.empty());
}

TEST_F(ServiceMgrTest, APeersMessageReachesItsServiceWithThePeersHandleAndFlag) {
  TestService &b = add(2);
  LUM_CMessage incoming;
  incoming.pushInt(77);
  // Copied before source 11 and destination 2 are added, so it holds exactly what the service
  // should see once the manager has removed them.
  Bytes payload = bytesOf(incoming);
  incoming.pushByte(11);
  incoming.pushByte(2);
  EXPECT_EQ(m_mgr->onReceiveMessage(RecordingTable::kPeer, incoming, false), 0);
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_EQ(b.received[0].huid, RecordingTable::kPeer);
  EXPECT_EQ(b.received[0].source, 11);
  EXPECT_EQ(b.received[0].payload, payload);
  // The flag given by the caller is passed on as it is, unlike local delivery, which arrives as
  // authenticated.
  EXPECT_FALSE(b.received[0].authenticated);
}

TEST_F(ServiceMgrTest, MiddlewareErrorsAndUserStatusReachEveryService) {
  TestService &a = add(1), &b = add(2);
  // Clears the lines logged by the two registrations, so that the status events stand alone. The
  // anchor answers as S18 because only its registration events are switched off.
  g_log.take();
  m_mgr->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, RecordingTable::kPeer);
  EXPECT_THAT(g_log.take(), ::testing::ElementsAre("S1 status 1 of 5", "S2 status 1 of 5", "S18 status 1 of 5"));
  m_mgr->notifyServicesOfError(606, 0);
  for (TestService *service : {&a, &b}) {
    ASSERT_EQ(service->errors.size(), 1u);
    EXPECT_EQ(service->errors[0].huid, LUM_VREN_HUID_LOCAL);
    EXPECT_EQ(service->errors[0].serviceId, 0);
    EXPECT_EQ(service->errors[0].code, 606);
  }
}

// Unlike a missing local service, an unusable handle is reported by the return value. It is 672
// both without a table and with a table that does not know the handle, here 6, and in the second
// case nothing reaches the table's sendMsg.
TEST_F(ServiceMgrTest, APeerWithoutAConnectionIsAnInvalidHandle) {
  TestService &a = add(1);
  LUM_CMessage message;
  message.pushInt(1);
  EXPECT_EQ(a.sendMsg(RecordingTable::kPeer, LUM_VREN_EServiceIds_CHS, message), 672) << "no connection table";
  RecordingTable table;
  m_mgr->setConnectionTable(&table);
  EXPECT_EQ(a.sendMsg(RecordingTable::kPeer + 1, LUM_VREN_EServiceIds_CHS, message), 672);
  EXPECT_TRUE(table.sent.empty());
}

} // namespace
