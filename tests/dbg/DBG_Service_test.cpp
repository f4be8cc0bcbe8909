// The debug service over the fake middleware, with the membership service beside it in the same
// process: local listings, requests to peers and their answers, trace subscriptions in both
// directions, who is served and whose answers count, and hostile peers.
#include "DBG_Messages.h"
#include "MmsTestSupport.h"
#include "NEB_DBG_CService.h"
#include "QuietService.h"
#include "TempDir.h"

#include "LUM_CError.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

using mmstest::narrow;
using testsupport::FakeMiddleware;

// The service with the membership service of the test instead of one from the registry.
class TestDbg : public NEB_DBG_CService {
public:
  // Static because CreateInstance takes no arguments for the object it builds. It is a plain
  // pointer without a reference of its own, so whoever sets it must keep the service alive.
  static LUM_MMS_IService *s_membership;
  // While this is a failure code, createMembership returns before it touches s_membership, so a
  // test without a membership service sets it to E_FAIL.
  static HRESULT s_membershipResult;
  static int s_creations;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    // Counted before the result is looked at, so failed attempts count too.
    ++s_creations;
    if (FAILED(s_membershipResult))
      return s_membershipResult;
    *service = s_membership;
    // The caller gets a reference of its own, as COM expects of an out parameter. Without it, the
    // debug service's release would use up the reference the fixture holds.
    s_membership->AddRef();
    return S_OK;
  }
};
LUM_MMS_IService *TestDbg::s_membership = nullptr;
HRESULT TestDbg::s_membershipResult = S_OK;
int TestDbg::s_creations = 0;

// The client's end of the connection point: it collects each fired message as narrow text until a
// test takes it.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_DBG_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_DBG_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onMessage(LPWSTR pMessage) override {
    // Held here and in taken(), so that a message fired on another thread cannot change the vector
    // while a test empties it.
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(narrow(pMessage));
    return S_OK;
  }
  // Swapping leaves the list empty, so each call returns only what was fired since the last one. A
  // check on taken() therefore also clears the ground for the next step of the test.
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> copy;
    copy.swap(messages);
    return copy;
  }
  std::mutex lock;
  std::vector<std::string> messages;
};

// A decoded message the service sent.
struct SentDbg {
  LUM_VREN_HUid huid;
  // What DBG_readMessage returned for the sent bytes: 0 when the service wrote a message its own
  // reader accepts.
  int result;
  DBG_TMessage message;
};

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

// Writes through the process-wide handler, as any traced code would, so the line reaches the debug
// service only by way of the handler and the masks set there.
void traceLine(unsigned int mask, const TCHAR *line) {
  LUM_CError::m_pcErrorHandlerGlb->trace(mask, LUM_ETraceDirection_INFO, _T("test"), 1, _T("Test"), _T("line"), line);
}

// Puts the debug service on the same fake middleware as the membership service of the base fixture
// and connects a sink to it. Tests act as the client through m_dbg and as peers through deliver(),
// then look at m_sink for what was fired and at sentTo() for what was sent.
class Dbg : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    // The handler outlives a single test, and bits left in its mask would upset the checks on the
    // cumulative mask.
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
    // Must come before the next line, which takes the m_service that it creates.
    ASSERT_EQ(S_OK, create());
    TestDbg::s_membership = m_service;
    TestDbg::s_membershipResult = S_OK;
    // Statics keep their values between tests, so the count starts again for each one.
    TestDbg::s_creations = 0;
    ASSERT_EQ(S_OK, CComObject<TestDbg>::CreateInstance(&m_dbg));
    // ATL creates the object with a reference count of 0; this reference is the one releaseDbg
    // gives back.
    m_dbg->AddRef();
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_dbg->FindConnectionPoint(IID__NEB_DBG_IServiceEvents, &point);
    ASSERT_EQ(S_OK, point->Advise(static_cast<_NEB_DBG_IServiceEvents *>(m_sink), &m_cookie));
  }
  void TearDown() override {
    // The debug service goes first, while the sink and everything the base fixture tears down are
    // still there.
    releaseDbg();
    // TearDown also runs when an ASSERT ended SetUp early, and then there may be no sink yet.
    if (m_sink)
      m_sink->Release();
    LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
    mmstest::ServiceTest::TearDown();
  }
  void releaseDbg() {
    // Tests may release the service themselves, and TearDown then calls this a second time.
    if (m_dbg == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_dbg->FindConnectionPoint(IID__NEB_DBG_IServiceEvents, &point);
    // The cookie from Advise ends the sink's connection while the service still exists.
    point->Unadvise(m_cookie);
    m_dbg->Release();
    m_dbg = nullptr;
  }

  // Adds a peer the middleware knows but that has not arrived. The counter keeps the ids apart:
  // the first peer of a test gets 0xBB000001, the second 0xBB000002.
  LUM_VREN_HUid peer() {
    FakeMiddleware::Peer peer;
    peer.uid = LUM_CUid(0xBB000000u + ++m_peerCount, 2, 3, 4);
    return m_fake.addPeer(peer);
  }
  LUM_VREN_HUid presentPeer() {
    LUM_VREN_HUid huid = peer();
    m_fake.arrive(huid);
    return huid;
  }
  // Hands the message in as if the peer's debug service had sent it. The flag matters for requests
  // and subscriptions, which need an authenticated sender; answers and trace lines count without
  // it.
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message, bool authenticated = true) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_DBG, message, authenticated);
  }
  // What the service sent to the peer's debug service, decoded.
  std::vector<SentDbg> sentTo(LUM_VREN_HUid huid) {
    std::vector<SentDbg> found;
    for (const FakeMiddleware::Sent &sent : m_fake.sentTo(huid)) {
      // The fake records what every service on it sends, so messages for other services are left
      // out.
      if (sent.destination != LUM_VREN_EServiceIds_DBG)
        continue;
      // Decoding works on a message rebuilt from the recorded bytes, so the record stays whole and
      // can be read again later in the test.
      LUM_CMessage copy = mmstest::messageOf(sent.bytes);
      SentDbg each{huid, 0, {}};
      // An unreadable message is kept with its error code rather than dropped, so it still shows
      // in the number of messages.
      each.result = DBG_readMessage(copy, each.message);
      found.push_back(each);
    }
    return found;
  }
  // Looks for a part of the text, since the caller knows only the words it traced and not the
  // whole line as forwarded. Lines sent since the last clearSent() are searched.
  std::vector<std::string> traceLinesTo(LUM_VREN_HUid huid, const std::string &containing) {
    std::vector<std::string> lines;
    for (const SentDbg &sent : sentTo(huid))
      if (sent.message.type == DBG_EMsgType_TRACE_LINE && text(sent.message.text).find(containing) != std::string::npos)
        lines.push_back(text(sent.message.text));
    return lines;
  }

  CComObject<TestDbg> *m_dbg = nullptr;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
  unsigned int m_peerCount = 0;
};

TEST_F(Dbg, RegistersAsServiceTwelveAndCreatesTheMembershipServiceOnFirstNeed) {
  // The construction alone has registered the service: SetUp makes no call to that end.
  LUM_VREN_CService *registered = m_fake.serviceAt(LUM_VREN_EServiceIds_DBG);
  ASSERT_NE(nullptr, registered);
  EXPECT_EQ(1, registered->getMajorVersion());
  EXPECT_EQ(0, registered->getMinorVersion());
  EXPECT_EQ(0, TestDbg::s_creations) << "not created in the construction";
  m_dbg->listOnlineUsers(LUM_VREN_HUID_LOCAL);
  EXPECT_EQ(0, TestDbg::s_creations) << "the online users need no membership service";
  m_dbg->listMmsUserInfos(LUM_VREN_HUID_LOCAL);
  m_dbg->listMmsUsersWithoutInfo(LUM_VREN_HUID_LOCAL);
  // Two membership listings but one creation: the service keeps the first object it gets.
  EXPECT_EQ(1, TestDbg::s_creations);
  releaseDbg();
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_DBG));
}

// The membership service that cannot be created gives no listing and is tried again.
TEST_F(Dbg, AMissingMembershipServiceGivesNoListing) {
  TestDbg::s_membershipResult = E_FAIL;
  m_dbg->listMmsUserInfos(LUM_VREN_HUID_LOCAL);
  m_dbg->listUserInfo(LUM_VREN_HUID_LOCAL, 0);
  LUM_VREN_HUid bert = presentPeer();
  // A peer's request needs the membership service just as a local call does, so this is the third
  // failed attempt.
  deliver(bert, DBG_writeRequest(DBG_EMsgType_USER_INFOS_REQUEST));
  EXPECT_TRUE(m_sink->taken().empty());
  EXPECT_TRUE(sentTo(bert).empty()) << "no answer without the listing";
  TestDbg::s_membershipResult = S_OK;
  m_dbg->listMmsUserInfos(LUM_VREN_HUID_LOCAL);
  EXPECT_EQ(1u, m_sink->taken().size());
  // Three failed attempts (two local calls and Bert's request) and the one that succeeded. A
  // failure is not remembered, or the count would stay at 1.
  EXPECT_EQ(4, TestDbg::s_creations);
}

// A registration refused (the id taken) leaves the service working locally, and its release
// does not unregister the one that holds the id.
TEST_F(Dbg, ARefusedRegistrationIsNotUndoneOnRelease) {
  // Frees the id the fixture's service holds, so that the holder can take it.
  releaseDbg();
  testsupport::QuietService holder;
  ASSERT_EQ(0, m_fake.registerService(&holder, LUM_VREN_EServiceIds_DBG));
  CComObject<TestDbg> *second = nullptr;
  // Creation succeeds although the id is taken; the refused registration is not passed on as a
  // failure.
  ASSERT_EQ(S_OK, CComObject<TestDbg>::CreateInstance(&second));
  second->AddRef();
  second->Release();
  EXPECT_EQ(&holder, m_fake.serviceAt(LUM_VREN_EServiceIds_DBG));
  // The holder lives on this function's stack, so the fake must let go of it before the function
  // returns.
  m_fake.unregisterService(&holder);
}

// A call with the local handle fires its text before it returns, so taken() can be read straight
// after it without waiting. The exact strings fix the format: a heading with the count, then one
// handle per line, each ended by CR LF.
TEST_F(Dbg, LocalListingsAreFiredAtOnce) {
  LUM_VREN_HUid bert = presentPeer(), carl = presentPeer();
  m_dbg->listOnlineUsers(LUM_VREN_HUID_LOCAL);
  std::string both = "Online user count = 2\r\n" + std::to_string(bert) + "\r\n" + std::to_string(carl) + "\r\n";
  EXPECT_EQ(std::vector<std::string>{both}, m_sink->taken());

  m_fake.leave(bert);
  m_dbg->listOnlineUsers(LUM_VREN_HUID_LOCAL);
  EXPECT_EQ(std::vector<std::string>{"Online user count = 1\r\n" + std::to_string(carl) + "\r\n"}, m_sink->taken());
  // Carl is already present, so this arrival comes without a departure before it.
  m_fake.arrive(carl);
  m_dbg->listOnlineUsers(LUM_VREN_HUID_LOCAL);
  EXPECT_EQ(std::vector<std::string>{"Online user count = 1\r\n" + std::to_string(carl) + "\r\n"}, m_sink->taken())
      << "a second arrival is not listed twice";

  m_dbg->dumpConnectionTable(LUM_VREN_HUID_LOCAL);
  m_dbg->listUserInfo(LUM_VREN_HUID_LOCAL, 4000);
  m_dbg->listMmsUserInfos(LUM_VREN_HUID_LOCAL);
  std::vector<std::string> fired = m_sink->taken();
  ASSERT_EQ(3u, fired.size());
  EXPECT_EQ("Connection table entries = 0", fired[0]);
  EXPECT_EQ("User not found\r\n", fired[1]);
  // Only the heading is compared, because the number and entries after it come from the membership
  // service.
  EXPECT_EQ(0u, fired[2].rfind("MMS User Info Count = ", 0)) << fired[2];
  EXPECT_TRUE(m_fake.sent().empty()) << "a local listing sends nothing";
}

// Each method with a peer's handle sends its request to that peer's debug service.
TEST_F(Dbg, MethodsWithAPeerSendTheirRequests) {
  LUM_VREN_HUid bert = presentPeer();
  m_dbg->dumpConnectionTable(bert);
  m_dbg->listOnlineUsers(bert);
  m_dbg->listMmsUserInfos(bert);
  m_dbg->listMmsUsersWithoutInfo(bert);
  m_dbg->setTraceMask(bert, 0x30);
  m_dbg->listUserInfo(bert, 7);
  std::vector<SentDbg> sent = sentTo(bert);
  ASSERT_EQ(6u, sent.size());
  // The numbers as they stand on the wire, in the order of the calls above. Requests are even and
  // an answer has the next number, as in 2 and 3 for the online users; type 8 sets a mask and is
  // followed by 9, the trace line.
  const int types[] = {0, 2, 4, 6, 8, 10};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(0, sent[i].result);
    EXPECT_EQ(types[i], sent[i].message.type);
  }
  EXPECT_EQ(0x30u, sent[4].message.value);
  EXPECT_EQ(7u, sent[5].message.value);
  // Nothing is shown to the client until the peer's answer comes.
  EXPECT_TRUE(m_sink->taken().empty());
}

// Requests are answered to authenticated senders only, each with its answer type and text.
TEST_F(Dbg, RequestsAreAnsweredOnlyToAuthenticatedPeers) {
  // Bert is present, so he appears in the user list he asks for himself.
  LUM_VREN_HUid bert = presentPeer();
  struct Case {
    LUM_CMessage request;
    int answer;
    std::string starts;
  } cases[] = {
      {DBG_writeRequest(DBG_EMsgType_CONNECTION_TABLE_REQUEST), 1, "Connection table entries = 0"},
      {DBG_writeRequest(DBG_EMsgType_ONLINE_USERS_REQUEST), 3, "Online user count = 1\r\n" + std::to_string(bert) + "\r\n"},
      {DBG_writeRequest(DBG_EMsgType_USER_INFOS_REQUEST), 5, "MMS User Info Count = "},
      {DBG_writeRequest(DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST), 7, ""},
      {DBG_writeValue(DBG_EMsgType_USER_INFO_REQUEST, 4000), 11, "User not found\r\n"},
  };
  for (Case &each : cases) {
    // Clears the answer to the case before, so that the count of exactly one below belongs to this
    // request.
    m_fake.clearSent();
    deliver(bert, each.request, false);
    // The request's type is one below its answer's, so answer 11 names request 10.
    EXPECT_TRUE(sentTo(bert).empty()) << "type " << each.answer - 1 << " from an unauthenticated peer";
    deliver(bert, each.request, true);
    std::vector<SentDbg> sent = sentTo(bert);
    ASSERT_EQ(1u, sent.size()) << "type " << each.answer - 1;
    EXPECT_EQ(0, sent[0].result);
    EXPECT_EQ(each.answer, sent[0].message.type);
    // rfind at position 0 tests for a prefix. The empty text of type 7 matches whatever comes, so
    // for that case the type alone is checked.
    EXPECT_EQ(0u, text(sent[0].message.text).rfind(each.starts, 0)) << text(sent[0].message.text);
  }
  // Serving a peer shows nothing to the local client.
  EXPECT_TRUE(m_sink->taken().empty());
}

// An answer counts once, from the peer that was asked, under its heading.
TEST_F(Dbg, AnswersCountOnlyFromPeersAsked) {
  LUM_VREN_HUid bert = presentPeer(), carl = presentPeer();
  std::string b = std::to_string(bert);
  struct Case {
    // A plain function pointer is enough, since the lambdas capture nothing; each makes the one
    // call that has its answer awaited.
    void (*ask)(NEB_DBG_IService &, LUM_VREN_HUid);
    DBG_EMsgType answer;
    std::string fired;
  } cases[] = {
      {[](NEB_DBG_IService &s, LUM_VREN_HUid h) { s.dumpConnectionTable(h); }, DBG_EMsgType_CONNECTION_TABLE,
       "Connection table for user " + b + ":\nTEXT"},
      {[](NEB_DBG_IService &s, LUM_VREN_HUid h) { s.listOnlineUsers(h); }, DBG_EMsgType_ONLINE_USERS,
       "Online users for user " + b + ":\r\nTEXT"},
      {[](NEB_DBG_IService &s, LUM_VREN_HUid h) { s.listMmsUserInfos(h); }, DBG_EMsgType_USER_INFOS,
       "MMS users for user " + b + ":\r\nTEXT"},
      {[](NEB_DBG_IService &s, LUM_VREN_HUid h) { s.listMmsUsersWithoutInfo(h); }, DBG_EMsgType_USERS_WITHOUT_INFO,
       "MMS pending users for user " + b + ":\r\nTEXT"},
      {[](NEB_DBG_IService &s, LUM_VREN_HUid h) { s.listUserInfo(h, 3); }, DBG_EMsgType_USER_INFO,
       "MMS user info provided by user " + b + ":\r\nTEXT"},
  };
  for (Case &each : cases) {
    LUM_CMessage answer = DBG_writeText(each.answer, _T("TEXT"));
    deliver(bert, answer);
    EXPECT_TRUE(m_sink->taken().empty()) << "type " << int(each.answer) << " nobody asked for";
    each.ask(*m_dbg, bert);
    // Carl's answer must neither be shown nor use up what is awaited from Bert, whose own answer
    // still has to count below.
    deliver(carl, answer);
    EXPECT_TRUE(m_sink->taken().empty()) << "type " << int(each.answer) << " from a peer not asked";
    // Unauthenticated on purpose: an answer is let in because it was asked for, not because of who
    // the sender has proved to be.
    deliver(bert, answer, false);
    EXPECT_EQ(std::vector<std::string>{each.fired}, m_sink->taken());
    // The first answer ended the wait, so the same bytes now count for nothing.
    deliver(bert, answer);
    EXPECT_TRUE(m_sink->taken().empty()) << "type " << int(each.answer) << " a second time";
  }
}

// A peer that leaves takes its awaited answers with it.
TEST_F(Dbg, AnswersAwaitedFromADepartedPeerNoLongerCount) {
  LUM_VREN_HUid bert = presentPeer();
  m_dbg->listOnlineUsers(bert);
  m_fake.leave(bert);
  // Bert is back under the same handle, so only forgetting the question at his departure can keep
  // the answer out.
  m_fake.arrive(bert);
  deliver(bert, DBG_writeText(DBG_EMsgType_ONLINE_USERS, _T("late")));
  EXPECT_TRUE(m_sink->taken().empty());
}

// A peer asking with SET_TRACE_MASK gets every line of its bits; mask 0 stops it; its
// departure takes its bits out of the process's trace mask at once.
TEST_F(Dbg, SubscribedPeersReceiveTheirLines) {
  LUM_VREN_HUid bert = presentPeer(), carl = presentPeer();
  deliver(carl, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x20), false);
  EXPECT_EQ(0u, LUM_CError::getCumulativeTraceMask() & 0x20) << "an unauthenticated peer subscribes nothing";
  deliver(bert, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x20));
  EXPECT_NE(0u, LUM_CError::getCumulativeTraceMask() & 0x20);
  traceLine(0x20, _T("first line"));
  // Nobody subscribed to 0x40, so this line must stay out although it is written between two that
  // are forwarded.
  traceLine(0x40, _T("other bit"));
  traceLine(0x20, _T("second line"));
  // Exactly one: a line must not reach a subscriber twice.
  EXPECT_EQ(1u, traceLinesTo(bert, "first line").size());
  EXPECT_EQ(1u, traceLinesTo(bert, "second line").size());
  EXPECT_TRUE(traceLinesTo(bert, "other bit").empty());
  // Both forwarded lines contain the word "line", so either of them reaching Carl would show here.
  EXPECT_TRUE(traceLinesTo(carl, "line").empty());
  EXPECT_TRUE(m_sink->taken().empty()) << "the local mask is 0";

  deliver(bert, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0));
  EXPECT_EQ(0u, LUM_CError::getCumulativeTraceMask() & 0x20);
  traceLine(0x20, _T("after mask 0"));
  EXPECT_TRUE(traceLinesTo(bert, "after mask 0").empty());

  // Subscribes again, so that the departure has something to take away.
  deliver(bert, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x20));
  m_fake.leave(bert);
  // Checked before another line is traced, so the bits must go with the departure itself and not
  // with a later attempt to send.
  EXPECT_EQ(0u, LUM_CError::getCumulativeTraceMask() & 0x20) << "the departed subscriber's bits go at once";
  traceLine(0x20, _T("after departure"));
  EXPECT_TRUE(traceLinesTo(bert, "after departure").empty());
}

// The client's own subscription is separate from those of peers: it fires matching lines at the
// sink, each ended by CR LF, and sends nothing over the middleware. Setting the mask to 0 takes
// its bits out of the process's mask again.
TEST_F(Dbg, TheLocalMaskShowsLinesToTheClient) {
  m_dbg->setTraceMask(LUM_VREN_HUID_LOCAL, 0x40);
  EXPECT_NE(0u, LUM_CError::getCumulativeTraceMask() & 0x40);
  traceLine(0x40, _T("shown here"));
  traceLine(0x20, _T("not shown"));
  std::vector<std::string> fired = m_sink->taken();
  // Two lines were traced and only the one with bit 0x40 may arrive.
  ASSERT_EQ(1u, fired.size());
  EXPECT_NE(std::string::npos, fired[0].find("shown here"));
  EXPECT_EQ("\r\n", fired[0].substr(fired[0].size() - 2));
  m_dbg->setTraceMask(LUM_VREN_HUID_LOCAL, 0);
  EXPECT_EQ(0u, LUM_CError::getCumulativeTraceMask() & 0x40);
  EXPECT_TRUE(m_fake.sent().empty());
}

// A mask set for a peer that is not present is sent again when it arrives; its lines count
// only while the mask asked for is not 0.
TEST_F(Dbg, OwnTraceRequestsAreRenewedOnArrivalAndGateTraceLines) {
  LUM_VREN_HUid bert = peer();
  m_dbg->setTraceMask(bert, 0x10);
  // Counts although Bert has not arrived yet: the mask asked for is already 0x10, and that alone
  // decides.
  deliver(bert, DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("early")));
  // Drops whatever setTraceMask may have sent, so that the one request found below is the one the
  // arrival caused.
  m_fake.clearSent();
  m_fake.arrive(bert);
  std::vector<SentDbg> sent = sentTo(bert);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(DBG_EMsgType_SET_TRACE_MASK, sent[0].message.type);
  EXPECT_EQ(0x10u, sent[0].message.value);

  LUM_VREN_HUid carl = presentPeer();
  deliver(carl, DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("nobody asked")));
  deliver(bert, DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("12:00:00.000 hi (th=0x1)")), false);
  std::string b = std::to_string(bert);
  // Each line carries the handle of the peer it came from, in order of delivery. Carl's is missing
  // because no mask was set for him, while Bert's second counts without authentication.
  EXPECT_EQ((std::vector<std::string>{"HUID=" + b + ": early\r\n", "HUID=" + b + ": 12:00:00.000 hi (th=0x1)\r\n"}),
            m_sink->taken());

  m_dbg->setTraceMask(bert, 0);
  deliver(bert, DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("after 0")));
  EXPECT_TRUE(m_sink->taken().empty());
  // Also clears the request with mask 0 just made, so that the check below sees only what the new
  // arrival sends.
  m_fake.clearSent();
  m_fake.leave(bert);
  m_fake.arrive(bert);
  EXPECT_TRUE(sentTo(bert).empty()) << "a mask of 0 is not sent again";
}

// A middleware that writes a trace line of the same bit while it sends a forwarded line: the
// line written meanwhile is not forwarded again, whoever hands it to the service.
class TracingMiddleware : public FakeMiddleware {
public:
  // Set once the debug service exists and cleared before it is released; the middleware holds no
  // reference to it.
  NEB_DBG_CService *service = nullptr;
  // Records the message first, then offers the service two more lines of the subscribed bit from
  // inside its own send: one through the process's handler and one by a direct call. If the
  // service forwarded them, each would lead to another send and so to further lines without end.
  int sendMsg(LUM_VREN_CService *sender, LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination,
              const LUM_CMessage &message) override {
    int result = FakeMiddleware::sendMsg(sender, huid, destination, message);
    traceLine(0x20, _T("traced while sending"));
    if (service != nullptr)
      service->onTraceMessage(LUM_CString(_T("handed while sending")), 0x20);
    return result;
  }
};

// The base fixture over the tracing middleware. It has no sink and no debug service, so the test
// creates and releases its own.
class DbgWithTracingMiddleware : public mmstest::ServiceTestOf<TracingMiddleware> {};

TEST_F(DbgWithTracingMiddleware, ALineTracedWhileForwardingIsSentOnce) {
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
  // No listing is needed here, and s_membership may still point at the service of an earlier test,
  // so it must not be handed out.
  TestDbg::s_membershipResult = E_FAIL;
  CComObject<TestDbg> *dbg = nullptr;
  ASSERT_EQ(S_OK, CComObject<TestDbg>::CreateInstance(&dbg));
  dbg->AddRef();
  m_fake.service = dbg;
  FakeMiddleware::Peer peer;
  peer.uid = LUM_CUid(0xCC, 1, 2, 3);
  LUM_VREN_HUid bert = m_fake.addPeer(peer);
  m_fake.arrive(bert);
  // Bert subscribes to 0x20, the same bit the middleware traces with; with another bit the lines
  // written during the send would not be candidates for forwarding.
  m_fake.deliver(bert, LUM_VREN_EServiceIds_DBG, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x20));
  traceLine(0x20, _T("the line"));
  std::vector<std::string> lines;
  for (const FakeMiddleware::Sent &sent : m_fake.sentTo(bert)) {
    LUM_CMessage copy = mmstest::messageOf(sent.bytes);
    DBG_TMessage read;
    if (DBG_readMessage(copy, read) == 0 && read.type == DBG_EMsgType_TRACE_LINE)
      lines.push_back(text(read.text));
  }
  // One line in all: neither the traced nor the handed one was forwarded, now or after the send
  // had returned.
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("the line"));
  // The fake outlives the service, so its pointer is cleared before the release makes it stale.
  m_fake.service = nullptr;
  dbg->Release();
  TestDbg::s_membershipResult = S_OK;
}

// A type outside the table is reported and answered with nothing.
TEST_F(Dbg, AnUnexpectedTypeIsReported) {
  testsupport::TempDir dir;
  std::string log = (std::filesystem::path(dir.str()) / "errors.log").string();
  // The log file is how the test sees the report, since an unexpected type gives neither an answer
  // nor a fired message.
  ASSERT_EQ(0, LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(log.c_str()), _T("test"), 0, 0, 0, 0));
  LUM_VREN_HUid bert = presentPeer();
  LUM_CMessage twelve;
  // The known types run from 0 to 11, so 12 is the first number beyond them.
  twelve.pushByte(12);
  deliver(bert, twelve);
  // Closed before it is read, so that everything reported is in the file, and before the temporary
  // directory goes.
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
  std::ifstream in(log);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, written.find("NEB_DBG_CService::onReceiveMsg")) << written;
  EXPECT_NE(std::string::npos, written.find("unexpected message type")) << written;
  EXPECT_TRUE(sentTo(bert).empty());
  EXPECT_TRUE(m_sink->taken().empty());
}

// Whatever a peer sends, cut or bent, changes nothing and fires nothing: every message of every
// type cut at every byte from either end, counts of 2^31 and -1, raw blocks, unknown types.
TEST_F(Dbg, HostileMessagesChangeNothing) {
  LUM_VREN_HUid bert = presentPeer();
  // Bert was asked for everything, so that only the damage can keep an answer out.
  m_dbg->setTraceMask(bert, 0x1);
  // Messages with a body only: a bare request is a single type byte and has nothing to cut. The
  // mask uses 0x20, a different bit from the 0x1 above, so a subscription that came about by
  // mistake can be told apart at the end.
  std::vector<LUM_CMessage> whole = {
      DBG_writeText(DBG_EMsgType_CONNECTION_TABLE, _T("table")),
      DBG_writeText(DBG_EMsgType_ONLINE_USERS, _T("users")),
      DBG_writeText(DBG_EMsgType_USER_INFOS, _T("infos")),
      DBG_writeText(DBG_EMsgType_USERS_WITHOUT_INFO, _T("pending")),
      DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x20),
      DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("line")),
      DBG_writeValue(DBG_EMsgType_USER_INFO_REQUEST, 1),
      DBG_writeText(DBG_EMsgType_USER_INFO, _T("info")),
  };
  std::vector<std::vector<unsigned char>> hostile;
  for (const LUM_CMessage &message : whole) {
    std::vector<unsigned char> bytes(message.data(), message.data() + message.size());
    // Keeps the last bytes of the message. The type is the last byte, so each piece still names a
    // known type but has lost the start of its value. The loop starts at 1 because the empty
    // message is added on its own below.
    for (size_t keep = 1; keep < bytes.size(); ++keep)
      hostile.emplace_back(bytes.end() - long(keep), bytes.end());
  }
  hostile.push_back({});
  hostile.push_back({12});
  hostile.push_back({255});
  // Read from the back: type 9, a string of width 1, then the count with its low byte first,
  // 0x80000000, with a single character there to fill it.
  hostile.push_back({'a', 0, 0, 0, 0x80, 'u', 1, 's', 9});         // 2^31 characters
  // The same layout with type 3 and width 2; the count 0xFFFFFFFF is -1 when taken as signed.
  hostile.push_back({'a', 0xFF, 0xFF, 0xFF, 0xFF, 'u', 2, 's', 3}); // -1 characters
  // The length is 44 + 1 * 256 = 300, but only three bytes stand before it.
  hostile.push_back({1, 2, 3, 44, 1, 0, 0, 'd', 5});               // a raw block longer than the body
  // Holds the value 0x20 in full and fails on its tag alone; accepted, it would set the bit the
  // last check looks for.
  hostile.push_back({0x20, 0, 0, 0, 'i', 8});                      // a mask of the wrong kind
  for (const std::vector<unsigned char> &bytes : hostile)
    deliver(bert, mmstest::messageOf(bytes));
  EXPECT_TRUE(m_sink->taken().empty());
  // The request from setTraceMask above is still in the record, so the list is not empty, but no
  // answer may stand beside it.
  for (const SentDbg &sent : sentTo(bert))
    EXPECT_EQ(DBG_EMsgType_SET_TRACE_MASK, sent.message.type) << "only the request of this test was sent";
  EXPECT_EQ(0u, LUM_CError::getCumulativeTraceMask() & 0x20) << "no subscription came of it";
}

} // namespace
