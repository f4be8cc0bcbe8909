// The whiteboard relay over the fake middleware, with the real chat service (and the membership
// service it uses) in the same process: boards, page handles, synchronisation in batches, who
// may take part, hostile peers, and the relay and the chat service calling each other from
// several threads.
#include "CHS_Messages.h"
#include "LUM_CHS_CService.h"
#include "MmsTestSupport.h"
#include "NEB_WBS_CService.h"
#include "WBS_CSyncBatch.h"
#include "WBS_Messages.h"

#include "LUM_CUid.h"

#include <climits>
#include <future>
#include <mutex>

namespace {

using mmstest::narrow;
typedef std::vector<unsigned char> Bytes;

// Hands the chat service the membership service that the fixture already runs, so both work on the
// same fake middleware and see the same peers.
class TestChat : public LUM_CHS_CService {
public:
  // A borrowed pointer that holds no reference. It is static because the object is built inside
  // CreateInstance, before a test could set anything on the instance, so SetUp fills it first.
  static LUM_MMS_IService *s_membership;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    *service = s_membership;
    // The caller receives the pointer as its own reference, as COM requires of an out parameter,
    // and will release it. Without this AddRef the fixture's service would lose a reference it
    // still needs.
    s_membership->AddRef();
    return S_OK;
  }
};
LUM_MMS_IService *TestChat::s_membership = nullptr;

// Puts the relay on the fixture's chat service, so that a message delivered to the chat service in
// a test also reaches the relay's event handling.
class TestWbs : public NEB_WBS_CService {
public:
  static LUM_CHS_IService *s_chat;
  static bool s_useRegistry; // create the chat service through COM as the library does

protected:
  HRESULT createChat(LUM_CHS_IService **chat) override {
    if (s_useRegistry)
      return NEB_WBS_CService::createChat(chat);
    *chat = s_chat;
    // As with the membership service, the relay gets a reference of its own, apart from the one
    // the fixture holds in m_chat.
    s_chat->AddRef();
    return S_OK;
  }
};
LUM_CHS_IService *TestWbs::s_chat = nullptr;
bool TestWbs::s_useRegistry = false;

// A copy of one fired event that outlives the callback. The page is this device's handle for it,
// not the page id that travels between peers.
struct Seen {
  unsigned int session, type, user, page, action;
  Bytes data;
  // Lets a test compare whole vectors of events, which checks their number and order along with
  // the fields.
  bool operator==(const Seen &other) const {
    return session == other.session && type == other.type && user == other.user && page == other.page &&
           action == other.action && data == other.data;
  }
};
// Found by the test framework when a comparison fails. It prints the length of the data, not its
// bytes, so two events that differ only in content look the same in the output.
std::ostream &operator<<(std::ostream &out, const Seen &seen) {
  return out << "{session " << seen.session << " type " << seen.type << " user " << seen.user << " page "
             << seen.page << " action " << seen.action << " bytes " << seen.data.size() << "}";
}

// Stands in for the client. It uses the multi-threaded model because events can be fired from
// whichever thread delivers a message, as in the last test.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_WBS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_WBS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onWBSEvent(NEB_WBS_TEvent *event) override {
    std::lock_guard<std::mutex> guard(lock);
    // The action data is copied here because the sink keeps the event after the callback returns.
    // With zero bytes the two pointers are equal and the data is empty.
    events.push_back(Seen{event->hChatSession, unsigned(event->eType), event->hUser, event->hPage, event->hAction,
                          Bytes(event->pActionData, event->pActionData + event->uActionDataBytes)});
    return S_OK;
  }
  // Empties the record as it returns it, so each call gives the events since the previous one.
  // Tests rely on this to check one step at a time without a separate clear.
  std::vector<Seen> take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Seen> taken;
    taken.swap(events);
    return taken;
  }
  std::mutex lock;
  std::vector<Seen> events;
};

// A whiteboard message as a peer receives it.
struct Received {
  // Tells which of the members below is filled: event for an EVENT, sync for a SYNC_DATA,
  // sessionId otherwise.
  int kind = -1;
  WBS_TEventMsg event;
  LUM_CString sessionId;
  WBS_TSyncData sync;
  // The size of the whole message as sent, headers included, which is what must stay within
  // WBS_MAX_MESSAGE_BYTES.
  size_t bytes = 0;
};

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

// The handle that stands for the local user: uid(LOCAL) gives the UID the relay writes as author
// of what is drawn here.
const unsigned int LOCAL = 0xFFFFFFFF;

class Wbs : public mmstest::ServiceTest {
protected:
  // The order matters. The membership service must be active before the chat service is built on
  // it, and the chat service must exist before the relay asks for it in createChat.
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->activate());
    TestChat::s_membership = m_service;
    ASSERT_EQ(S_OK, CComObject<TestChat>::CreateInstance(&m_chat));
    // CreateInstance returns an object with a reference count of zero, so this takes the fixture's
    // own reference. Without it the first AddRef and Release pair by another object would destroy
    // the service.
    m_chat->AddRef();
    TestWbs::s_chat = m_chat;
    makeRelay();
  }
  // Goes in the reverse order of SetUp, since the relay uses the chat service until its shutdown.
  // The null checks matter when an assertion ended SetUp early or a test has already released the
  // relay.
  void TearDown() override {
    releaseRelay();
    if (m_chat != nullptr)
      m_chat->Release();
    mmstest::ServiceTest::TearDown();
  }
  // Also called by a test that needs a second relay, so it must follow releaseRelay, or the
  // pointers to the first relay and sink would be lost.
  void makeRelay() {
    ASSERT_EQ(S_OK, CComObject<TestWbs>::CreateInstance(&m_wbs));
    m_wbs->AddRef();
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_wbs->FindConnectionPoint(IID__NEB_WBS_IServiceEvents, &point);
    // The cookie identifies this subscription and is needed again by Unadvise in releaseRelay.
    ASSERT_EQ(S_OK, point->Advise(static_cast<_NEB_WBS_IServiceEvents *>(m_sink), &m_cookie));
  }
  // As a client ends with the relay: shutdown before the last release.
  void releaseRelay() {
    // Makes a second call harmless: a test may release the relay itself, and TearDown calls this
    // again afterwards.
    if (m_wbs == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_wbs->FindConnectionPoint(IID__NEB_WBS_IServiceEvents, &point);
    // Unsubscribing first means that nothing shutdown does can reach the sink, and the relay gives
    // up its reference to it before the fixture does.
    point->Unadvise(m_cookie);
    m_wbs->shutdown();
    m_wbs->Release();
    m_wbs = nullptr;
    m_sink->Release();
    m_sink = nullptr;
  }

  // Arrival alone is not enough for a chat: the peer also tells the membership service which
  // version of the chat service it has. Without that message it would not count as a peer that can
  // be invited.
  LUM_VREN_HUid peer() {
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 2};
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  std::string uid(LUM_VREN_HUid huid) {
    LUM_CUid value;
    m_fake.getUidFromHUid(huid, value);
    return text(static_cast<const LUM_CString &>(value));
  }
  // A chat session started here: the `present` accepted, the `pending` did not answer yet.
  unsigned int session(std::vector<LUM_VREN_HUid> present, std::vector<LUM_VREN_HUid> pending = {}) {
    // Present and pending members are invited alike in one list. What tells them apart is the
    // ACCEPT that is delivered for the present ones alone.
    std::vector<unsigned int> all(present.begin(), present.end());
    all.insert(all.end(), pending.begin(), pending.end());
    unsigned int handle = 0;
    EXPECT_EQ(S_OK, m_chat->createNewSession(short(all.size()), all.data(), const_cast<LPWSTR>(u"Board"), &handle));
    for (LUM_VREN_HUid huid : present)
      m_fake.deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, LUM_CString(sessionId(handle).c_str())));
    // Drops the invitations and anything else sent so far, so a test counts from zero. A test that
    // still needs earlier messages must read them before it opens another session.
    m_fake.clearSent();
    return handle;
  }
  // The chat service allocates the id with the COM task allocator, and the caller frees it once it
  // is copied. If no id comes back the result is an empty string, and freeing a null pointer does
  // nothing.
  std::string sessionId(unsigned int handle) {
    LPWSTR id = nullptr;
    m_chat->getSessionId(handle, &id);
    std::string result = id != nullptr ? narrow(id) : std::string();
    CoTaskMemFree(id);
    return result;
  }
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_WBS, message);
  }
  // Reads what was sent to this peer since the last clearSent, leaving out messages for other
  // services such as chat invitations. It does not clear the record, so a second call returns the
  // same messages again and counts add up.
  std::vector<Received> sentTo(LUM_VREN_HUid huid) {
    std::vector<Received> found;
    for (const auto &sent : m_fake.sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_WBS)
        continue;
      LUM_CMessage message = mmstest::messageOf(sent.bytes);
      Received received;
      received.bytes = sent.bytes.size();
      EXPECT_EQ(0, WBS_readKind(message, received.kind));
      // A kind that is neither EVENT nor SYNC_DATA is read as a SYNC_REQUEST, so an unexpected
      // kind shows up as a failed read below.
      int result = received.kind == WBS_EMsgType_EVENT       ? WBS_readEvent(message, received.event)
                   : received.kind == WBS_EMsgType_SYNC_DATA ? WBS_readSyncData(message, received.sync)
                                                             : WBS_readSyncRequest(message, received.sessionId);
      EXPECT_EQ(0, result);
      found.push_back(received);
    }
    return found;
  }
  // What a synchronisation sends to the peer now.
  std::vector<Received> syncFor(LUM_VREN_HUid huid, unsigned int handle) {
    // Leaves just the answer to the request in the record. As a side effect, messages the test has
    // not read yet are gone after this call.
    m_fake.clearSent();
    deliver(huid, WBS_writeSyncRequest(LUM_CString(sessionId(handle).c_str())));
    return sentTo(huid);
  }
  // The member adds the whiteboard to the session, so this device asks it for its board.
  void askForBoard(LUM_VREN_HUid huid, unsigned int handle) {
    // Tool 1 is the whiteboard. The chat service passes the news on to the relay, which then sends
    // its SYNC_REQUEST messages to the accepted members.
    m_fake.deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeToolAdded(LUM_CString(sessionId(handle).c_str()), 1));
  }
  // An EVENT as the peer writes it.
  LUM_CMessage event(LUM_VREN_HUid author, unsigned int handle, NEB_WBS_EEventTypes type, const std::string &page,
                     unsigned int action, Bytes data = {}) {
    // The author is a field of the message and independent of who delivers it, so a test can let
    // one peer send an event in another's name.
    WBS_TEventMsg sent;
    sent.eType = static_cast<unsigned char>(type);
    sent.cSessionId = LUM_CString(sessionId(handle).c_str());
    sent.cAuthorUid = LUM_CString(uid(author).c_str());
    sent.cPageId = LUM_CString(page.c_str());
    sent.uAction = action;
    sent.data = data;
    return WBS_writeEvent(sent);
  }
  HRESULT draw(unsigned int handle, unsigned int page, unsigned int action, const Bytes &data) {
    // Empty data goes as a null pointer with length zero. The cast is needed because the interface
    // takes a non-const pointer.
    return m_wbs->sendAction(handle, page, action, unsigned(data.size()),
                             const_cast<unsigned char *>(data.empty() ? nullptr : data.data()));
  }

  // These three are raw pointers that each own one reference, taken after CreateInstance and given
  // back in releaseRelay or TearDown.
  CComObject<TestChat> *m_chat = nullptr;
  CComObject<TestWbs> *m_wbs = nullptr;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
};

TEST_F(Wbs, RegistersAsServiceFifteenAndGoesAfterShutdown) {
  LUM_VREN_CService *registered = m_fake.serviceAt(LUM_VREN_EServiceIds_WBS);
  // The cast moves the pointer to the base that was registered. The relay has several bases, so
  // the comparison has to be made at the same one.
  ASSERT_EQ(static_cast<LUM_VREN_CService *>(m_wbs), registered);
  EXPECT_EQ(1, registered->getMajorVersion());
  EXPECT_EQ(0, registered->getMinorVersion());
  // The advise on the chat service keeps the relay alive until shutdown breaks it.
  releaseRelay();
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_WBS)) << "the object is gone and unregistered";
  LUM_VREN_HUid bert = peer();
  // The chat service still works without the relay, so a tool added now would produce a
  // SYNC_REQUEST if the relay were still subscribed.
  unsigned int h = session({bert});
  m_fake.deliver(bert, LUM_VREN_EServiceIds_CHS, CHS_writeToolAdded(LUM_CString(sessionId(h).c_str()), 1));
  EXPECT_TRUE(sentTo(bert).empty()) << "the chat service no longer calls the relay";
}

TEST_F(Wbs, FailingConstructionUndoesItsRegistration) {
  // The fixture's relay holds the service id, so it has to go first. Otherwise the lookup below
  // would find that one and prove nothing about the failed object.
  releaseRelay();
  TestWbs::s_useRegistry = true; // the chat class is not registered in this process
  CComObject<TestWbs> *failed = nullptr;
  HRESULT result = CComObject<TestWbs>::CreateInstance(&failed);
  // Reset before the checks, because the flag is static and would also make the next relay, and
  // those of later tests, look for the unregistered class.
  TestWbs::s_useRegistry = false;
  EXPECT_TRUE(FAILED(result));
  EXPECT_EQ(nullptr, failed);
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_WBS));
  makeRelay();
  EXPECT_NE(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_WBS)) << "the id is free for the next one";
}

// Each device numbers the pages of a session in the order it learns of them; the page ids are
// what travels.
TEST_F(Wbs, PagesAreNumberedInTheOrderTheyBecomeKnown) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  // Starts at a value no page here gets, so a handle left unset would not pass for page 0.
  unsigned int first = 99, second = 99;
  ASSERT_EQ(S_OK, m_wbs->createPage(h, &first));
  ASSERT_EQ(S_OK, m_wbs->createPage(h, &second));
  EXPECT_EQ(0u, first);
  EXPECT_EQ(1u, second);
  std::vector<Received> sent = sentTo(bert);
  ASSERT_EQ(2u, sent.size());
  for (const Received &each : sent) {
    EXPECT_EQ(WBS_EMsgType_EVENT, each.kind);
    EXPECT_EQ(NEB_WBS_EEventTypes_ADD_PAGE, each.event.eType);
    EXPECT_EQ(sessionId(h), text(each.event.cSessionId));
    EXPECT_EQ(uid(LOCAL), text(each.event.cAuthorUid));
    LUM_CUid page;
    EXPECT_EQ(0, page.assignFrom(each.event.cPageId)) << "a page id is a UID";
  }
  std::string page0 = text(sent[0].event.cPageId), page1 = text(sent[1].event.cPageId);
  EXPECT_NE(page0, page1);
  EXPECT_TRUE(m_sink->take().empty()) << "the client's own events are not fired back";

  // Another session learns of the same ids the other way round.
  unsigned int other = session({bert});
  // Here page1 arrives first and becomes handle 0, and page0 becomes handle 1 through its ACTION
  // alone, without an ADD_PAGE. In session h page1 keeps handle 1, so the last event expects 1
  // where the one before expects 0 for the same id.
  deliver(bert, event(bert, other, NEB_WBS_EEventTypes_ADD_PAGE, page1, 0));
  deliver(bert, event(bert, other, NEB_WBS_EEventTypes_ACTION, page0, 5, {1, 2}));
  deliver(bert, event(bert, other, NEB_WBS_EEventTypes_ACTION, page1, 6, {3}));
  deliver(bert, event(bert, h, NEB_WBS_EEventTypes_ACTION, page1, 7, {4}));
  std::vector<Seen> expected = {{other, NEB_WBS_EEventTypes_ADD_PAGE, bert, 0, 0, {}},
                                {other, NEB_WBS_EEventTypes_ACTION, bert, 1, 5, {1, 2}},
                                {other, NEB_WBS_EEventTypes_ACTION, bert, 0, 6, {3}},
                                {h, NEB_WBS_EEventTypes_ACTION, bert, 1, 7, {4}}};
  EXPECT_EQ(expected, m_sink->take());
}

TEST_F(Wbs, TheLaterVersionOfAnActionReplacesTheEarlier) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  unsigned int page = 0;
  m_wbs->createPage(h, &page);
  ASSERT_EQ(S_OK, draw(h, page, 7, {'o', 'l', 'd'}));
  ASSERT_EQ(S_OK, draw(h, page, 7, {'n', 'e', 'w', 'e', 'r'}));
  ASSERT_EQ(S_OK, draw(h, page, 3, {'x'}));
  // One ADD_PAGE and three actions, the replaced version included: replacing affects what is
  // stored, not what has been sent.
  EXPECT_EQ(4u, sentTo(bert).size()) << "every call is sent";
  std::vector<Received> sync = syncFor(bert, h);
  ASSERT_EQ(1u, sync.size());
  ASSERT_EQ(WBS_EMsgType_SYNC_DATA, sync[0].kind);
  EXPECT_EQ(uid(LOCAL), text(sync[0].sync.cAuthorUid));
  // Action 7 appears once, with its later data. It comes before 3 because the board goes into the
  // batch by ascending action number, not in drawing order, and the reader takes the last one
  // added first.
  ASSERT_EQ(2u, sync[0].sync.items.size());
  EXPECT_EQ(7u, sync[0].sync.items[0].uAction);
  EXPECT_EQ((Bytes{'n', 'e', 'w', 'e', 'r'}), sync[0].sync.items[0].data);
  EXPECT_EQ(3u, sync[0].sync.items[1].uAction);
}

// A cleared page stays and travels as one NULL item; a removed page does not travel at all.
TEST_F(Wbs, ClearedAndRemovedPages) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  unsigned int cleared = 0, removed = 0;
  m_wbs->createPage(h, &cleared);
  m_wbs->createPage(h, &removed);
  for (unsigned int action = 1; action <= 3; ++action) {
    draw(h, cleared, action, {1, 2, 3});
    draw(h, removed, action, {4, 5});
  }
  ASSERT_EQ(S_OK, m_wbs->clearPage(h, cleared));
  ASSERT_EQ(S_OK, m_wbs->removePage(h, removed));
  std::vector<Received> sent = sentTo(bert);
  // Two ADD_PAGE, two actions in each of three rounds, then CLEAR_PAGE and REMOVE_PAGE make ten.
  // Index 1 is therefore the ADD_PAGE of the removed page, and 8 and 9 are the last two calls.
  ASSERT_EQ(10u, sent.size());
  EXPECT_EQ(NEB_WBS_EEventTypes_CLEAR_PAGE, sent[8].event.eType);
  EXPECT_EQ(NEB_WBS_EEventTypes_REMOVE_PAGE, sent[9].event.eType);
  EXPECT_EQ(text(sent[1].event.cPageId), text(sent[9].event.cPageId)) << "the removed page keeps its id";

  std::vector<Received> sync = syncFor(bert, h);
  ASSERT_EQ(1u, sync.size());
  EXPECT_EQ(text(sent[0].event.cPageId), text(sync[0].sync.cPageId));
  EXPECT_EQ(uid(LOCAL), text(sync[0].sync.cAuthorUid));
  ASSERT_EQ(1u, sync[0].sync.items.size());
  EXPECT_EQ(NEB_WBS_EEventTypes_NULL, sync[0].sync.items[0].eType);
  EXPECT_EQ(0u, sync[0].sync.items[0].uAction);
  EXPECT_TRUE(sync[0].sync.items[0].data.empty());
}

// A synchronisation goes in batches closed once past 5000 bytes, and never past the frame.
TEST_F(Wbs, ALargeBoardSyncsInBatchesWithinTheFrame) {
  LUM_VREN_HUid bert = peer();
  // With 600 bytes each, eight items hold 4800 bytes of data and the batch stays open, while the
  // ninth brings 5400 and closes it: 20 items go as 9, 9 and 2. In the second case 4900 bytes
  // leave a batch open, but 7000 more would not fit the frame, so it is closed early, and 7000
  // alone is past 5000 and closes its own.
  struct Case {
    const char *what;
    std::vector<size_t> sizes;
    std::vector<size_t> batches; // items per SYNC_DATA
  } cases[] = {
      {"20 actions of 600 bytes", std::vector<size_t>(20, 600), {9, 9, 2}},
      {"4900 and 7000 bytes in turn", {4900, 7000, 4900, 7000, 4900, 7000}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    // A session of its own for each case, so the board of the first case is not part of the second
    // synchronisation.
    unsigned int h = session({bert});
    unsigned int page = 0;
    m_wbs->createPage(h, &page);
    for (size_t i = 0; i < c.sizes.size(); ++i)
      ASSERT_EQ(S_OK, draw(h, page, unsigned(i + 1), Bytes(c.sizes[i], static_cast<unsigned char>(i + 1)))) << c.what;
    std::vector<Received> sync = syncFor(bert, h);
    ASSERT_EQ(c.batches.size(), sync.size()) << c.what;
    std::vector<unsigned int> seen;
    for (size_t m = 0; m < sync.size(); ++m) {
      EXPECT_LE(sync[m].bytes, WBS_MAX_MESSAGE_BYTES) << c.what;
      EXPECT_EQ(c.batches[m], sync[m].sync.items.size()) << c.what << " batch " << m;
      // Items come in descending order within a batch.
      for (auto item = sync[m].sync.items.rbegin(); item != sync[m].sync.items.rend(); ++item) {
        seen.push_back(item->uAction);
        // The fill byte equals the action number, and sizes[number - 1] its length, so data
        // attached to the wrong action is noticed.
        EXPECT_EQ(Bytes(c.sizes[item->uAction - 1], static_cast<unsigned char>(item->uAction)), item->data);
      }
    }
    std::vector<unsigned int> all;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      all.push_back(unsigned(i + 1));
    // Walking each batch backwards gives ascending numbers, so the batches joined together must
    // read 1, 2, 3 and so on. A lost, repeated or misplaced action breaks the sequence.
    EXPECT_EQ(all, seen) << c.what << ": the whole board, each action once";
  }
}

TEST_F(Wbs, AnActionThatCannotTravelIsRefused) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  unsigned int page = 0;
  m_wbs->createPage(h, &page);
  m_fake.clearSent();
  EXPECT_EQ(E_INVALIDARG, draw(h, page, 1, Bytes(12000, 0x55)));
  EXPECT_EQ(E_POINTER, m_wbs->sendAction(h, page, 1, 10, nullptr));
  EXPECT_TRUE(sentTo(bert).empty());
  EXPECT_EQ(1u, syncFor(bert, h).size()) << "nothing stored: the page syncs as one NULL item";

  // The largest action taken travels both as an EVENT and alone in a SYNC_DATA.
  unsigned int low = 0, high = 12000;
  while (high - low > 1) {
    unsigned int middle = (low + high) / 2;
    (draw(h, page, 2, Bytes(middle, 0x66)) == S_OK ? low : high) = middle;
  }
  m_fake.clearSent();
  ASSERT_EQ(S_OK, draw(h, page, 2, Bytes(low, 0x66)));
  std::vector<Received> sent = sentTo(bert);
  ASSERT_EQ(1u, sent.size());
  EXPECT_LE(sent[0].bytes, WBS_MAX_MESSAGE_BYTES);
  std::vector<Received> sync = syncFor(bert, h);
  ASSERT_EQ(1u, sync.size());
  // Equality shows that the SYNC_DATA sets the limit: it fills the frame to the last byte, so one
  // byte more could not be synchronised. The EVENT above just has to fit.
  EXPECT_EQ(WBS_MAX_MESSAGE_BYTES, sync[0].bytes);
  EXPECT_EQ(low, sync[0].sync.items.at(0).data.size());
}

// Only participants who have accepted receive the board, and only their messages count; an
// author speaks only for itself; a session the chat service does not know is no session.
TEST_F(Wbs, OnlyAcceptedMembersTakePart) {
  // Three standings in one session: bert has accepted, carl is invited but has not answered, and
  // dora was not invited.
  LUM_VREN_HUid bert = peer(), carl = peer(), dora = peer();
  unsigned int h = session({bert}, {carl});
  // Page 0 is drawn on without createPage, and bert receives a single message for it.
  ASSERT_EQ(S_OK, draw(h, 0, 1, {9}));
  EXPECT_EQ(1u, sentTo(bert).size());
  EXPECT_TRUE(sentTo(carl).empty()) << "a pending member receives nothing";
  EXPECT_TRUE(sentTo(dora).empty());

  WBS_TEventMsg unknown;
  unknown.cSessionId = _T("{00000000-0000-0000-0000-000000000001}");
  unknown.cAuthorUid = LUM_CString(uid(bert).c_str());
  // Written under carl's own UID, so that nothing but the missing acceptance can be the reason for
  // refusing it.
  WBS_CSyncBatch fromCarl(LUM_CString(sessionId(h).c_str()), _T("P"), LUM_CString(uid(carl).c_str()));
  fromCarl.add(NEB_WBS_EEventTypes_ACTION, 1, nullptr, 0);
  struct Case {
    const char *what;
    LUM_VREN_HUid sender;
    LUM_CMessage message;
  } refused[] = {
      {"EVENT from a pending member", carl, event(carl, h, NEB_WBS_EEventTypes_ACTION, "P", 1)},
      {"EVENT from an outsider", dora, event(dora, h, NEB_WBS_EEventTypes_ACTION, "P", 1)},
      {"EVENT in another author's name", bert, event(dora, h, NEB_WBS_EEventTypes_ACTION, "P", 1)},
      {"EVENT in the local user's name", bert, event(LOCAL, h, NEB_WBS_EEventTypes_ACTION, "P", 1)},
      {"EVENT of a session the chat does not know", bert, WBS_writeEvent(unknown)},
      {"SYNC_DATA from a pending member", carl, fromCarl.close()},
      {"SYNC_REQUEST from a pending member", carl, WBS_writeSyncRequest(LUM_CString(sessionId(h).c_str()))},
      {"SYNC_REQUEST from an outsider", dora, WBS_writeSyncRequest(LUM_CString(sessionId(h).c_str()))},
      {"SYNC_REQUEST of an unknown session", bert, WBS_writeSyncRequest(unknown.cSessionId)},
  };
  // Each case is checked on both sides: no event reaches the client, and nothing goes out to
  // anyone, not even an answer to the sender.
  for (Case &c : refused) {
    m_fake.clearSent();
    deliver(c.sender, c.message);
    EXPECT_TRUE(m_sink->take().empty()) << c.what;
    EXPECT_TRUE(m_fake.sent().empty()) << c.what;
  }
  EXPECT_EQ(1u, syncFor(bert, h).size()) << "nothing of theirs was stored";

  // Once carl accepted, carl takes part.
  m_fake.deliver(carl, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, LUM_CString(sessionId(h).c_str())));
  // The same event that was refused above, now taken. The difference is the ACCEPT, which shows
  // that the standing is looked up when a message arrives.
  deliver(carl, event(carl, h, NEB_WBS_EEventTypes_ACTION, "P", 1));
  EXPECT_EQ(1u, m_sink->take().size());
  EXPECT_EQ(2u, syncFor(carl, h).size()) << "the local page and carl's";
}

// Items of a synchronisation are fired in the order they come, NULL items too (stored they are
// not); the protocol number is not checked. A synchronisation is taken only from a member this
// device asked (every accepted member once a member added the whiteboard, and each member
// whose acceptance comes later), and only with the member's own actions.
TEST_F(Wbs, ReceivedSynchronisation) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  unsigned int h = session({bert}, {carl});
  LUM_CString id(sessionId(h).c_str());
  // Counts requests for this session since the last clearSent, so the expected numbers below
  // depend on where the record was cleared.
  auto requests = [&](LUM_VREN_HUid huid) {
    size_t count = 0;
    for (const Received &each : sentTo(huid))
      count += each.kind == WBS_EMsgType_SYNC_REQUEST && text(each.sessionId) == sessionId(h) ? 1 : 0;
    return count;
  };
  // A NULL item is what a cleared or empty page sends. When it is taken, its page becomes known
  // and gets handle 0, although nothing is stored for it.
  WBS_CSyncBatch empty(id, _T("EMPTY"), LUM_CString(uid(bert).c_str()));
  empty.add(NEB_WBS_EEventTypes_NULL, 0, nullptr, 0);
  LUM_CMessage emptyMessage = empty.close();
  deliver(bert, emptyMessage);
  EXPECT_TRUE(m_sink->take().empty()) << "unasked";
  askForBoard(bert, h);
  EXPECT_EQ(1u, requests(bert));
  EXPECT_EQ(0u, requests(carl)) << "a pending member is not asked";
  deliver(bert, emptyMessage);
  EXPECT_EQ((std::vector<Seen>{{h, NEB_WBS_EEventTypes_NULL, bert, 0, 0, {}}}), m_sink->take());
  EXPECT_TRUE(syncFor(bert, h).empty()) << "a NULL item stores nothing";

  WBS_CSyncBatch batch(id, _T("DRAWN"), LUM_CString(uid(carl).c_str()));
  const unsigned char a[] = {0xA}, b[] = {0xB, 0xB};
  batch.add(NEB_WBS_EEventTypes_ACTION, 1, a, 1);
  batch.add(NEB_WBS_EEventTypes_ACTION, 4, b, 2);
  LUM_CMessage fromCarl = batch.close();
  // The int is pushed last and so sits at the end of the message. These two calls swap it for a 7
  // and leave the kind and the fields beneath as they were.
  fromCarl.dropN(5);
  fromCarl.pushInt(7);
  // Refused because carl has not accepted yet. The same message is delivered again further down,
  // so its later success is due to the acceptance alone.
  deliver(carl, fromCarl);
  // Bert was asked, but these are carl's actions; nor may bert file any under the local user.
  deliver(bert, fromCarl);
  WBS_CSyncBatch local(id, _T("DRAWN"), LUM_CString(uid(LOCAL).c_str()));
  local.add(NEB_WBS_EEventTypes_ACTION, 9, a, 1);
  deliver(bert, local.close());
  // One check covers the three deliveries above, since take has been empty since the NULL event.
  EXPECT_TRUE(m_sink->take().empty());

  // Carl accepts after the whiteboard came: carl is asked too, and its own actions are taken.
  m_fake.clearSent();
  m_fake.deliver(carl, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, id));
  EXPECT_EQ(1u, requests(carl));
  deliver(carl, fromCarl);
  // Action 4 was added last and is read first. The page is handle 1 because EMPTY has already
  // taken 0.
  std::vector<Seen> expected = {{h, NEB_WBS_EEventTypes_ACTION, carl, 1, 4, {0xB, 0xB}},
                                {h, NEB_WBS_EEventTypes_ACTION, carl, 1, 1, {0xA}}};
  EXPECT_EQ(expected, m_sink->take());
  std::vector<Received> toBert = syncFor(bert, h);
  ASSERT_EQ(1u, toBert.size()) << "the stored actions travel on, under their author";
  EXPECT_EQ(uid(carl), text(toBert[0].sync.cAuthorUid));
  EXPECT_EQ("DRAWN", text(toBert[0].sync.cPageId));
  EXPECT_EQ(2u, toBert[0].sync.items.size());

  // Where no member brought the whiteboard, nobody is asked and nothing is taken.
  unsigned int quiet = session({bert}, {carl});
  m_fake.deliver(carl, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, LUM_CString(sessionId(quiet).c_str())));
  EXPECT_TRUE(sentTo(carl).empty());
  WBS_CSyncBatch unasked(LUM_CString(sessionId(quiet).c_str()), _T("DRAWN"), LUM_CString(uid(carl).c_str()));
  unasked.add(NEB_WBS_EEventTypes_ACTION, 1, a, 1);
  deliver(carl, unasked.close());
  EXPECT_TRUE(m_sink->take().empty());

  // In a session where both were members when the whiteboard came, both are asked at once.
  unsigned int both = session({bert, carl});
  // Bert's message alone makes the relay ask carl as well, since carl may have drawings of its
  // own.
  askForBoard(bert, both);
  for (LUM_VREN_HUid member : {bert, carl}) {
    std::vector<Received> sent = sentTo(member);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(WBS_EMsgType_SYNC_REQUEST, sent[0].kind);
    EXPECT_EQ(sessionId(both), text(sent[0].sessionId));
  }

  LUM_CMessage seven = event(bert, h, NEB_WBS_EEventTypes_ACTION, "DRAWN", 2, {1});
  seven.dropN(5);
  seven.pushInt(7);
  deliver(bert, seven);
  EXPECT_EQ(1u, m_sink->take().size()) << "an EVENT whose int is not 1 is still handled";
}

TEST_F(Wbs, AWhiteboardAddedByAPeerAsksForItsBoard) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  // The whiteboard comes last, after two other tool numbers that must not lead to a request. The
  // record is cleared in each round, so a request is tied to the tool that caused it.
  for (unsigned char tool : {0, 2, 1}) {
    m_fake.clearSent();
    m_fake.deliver(bert, LUM_VREN_EServiceIds_CHS, CHS_writeToolAdded(LUM_CString(sessionId(h).c_str()), tool));
    std::vector<Received> sent = sentTo(bert);
    if (tool != 1) {
      EXPECT_TRUE(sent.empty()) << int(tool);
      continue;
    }
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(WBS_EMsgType_SYNC_REQUEST, sent[0].kind);
    EXPECT_EQ(sessionId(h), text(sent[0].sessionId));
  }
}

// Whatever a member sends, cut or crafted, changes nothing and fires nothing.
TEST_F(Wbs, HostileMessagesChangeNothing) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  unsigned int page = 0;
  m_wbs->createPage(h, &page);
  draw(h, page, 1, {1, 2, 3});
  askForBoard(bert, h); // so that crafted SYNC_DATA reach the reader, not only the asked check
  // The board as it travels before the attempts, compared with the same synchronisation at the
  // end.
  std::vector<Received> before = syncFor(bert, h);
  std::string id = sessionId(h);

  std::vector<LUM_CMessage> whole = {event(bert, h, NEB_WBS_EEventTypes_ACTION, "P", 5, {7, 7}),
                                     WBS_writeSyncRequest(LUM_CString(id.c_str()))};
  WBS_CSyncBatch batch(LUM_CString(id.c_str()), _T("P"), LUM_CString(uid(bert).c_str()));
  const unsigned char data[] = {1, 2};
  batch.add(0, 1, data, 2);
  batch.add(0, 2, data, 1);
  batch.add(4, 3, nullptr, 0);
  whole.push_back(batch.close());
  std::vector<LUM_CMessage> hostile;
  for (const LUM_CMessage &message : whole) {
    Bytes bytes(message.data(), message.data() + message.size());
    // A message of n bytes gives n - 1 pieces shortened at the front and as many shortened at the
    // end. Since it is read from the end, the first kind loses fields the reader reaches late, and
    // the second kind damages what it reads first.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      hostile.push_back(mmstest::messageOf(Bytes(bytes.begin() + long(cut), bytes.end())));
      hostile.push_back(mmstest::messageOf(Bytes(bytes.begin(), bytes.end() - long(cut))));
    }
  }
  // Pushes the fields first, then the kind and the int, because the reader starts from the end.
  // Fields are therefore written in the reverse of the order in which they are read.
  auto crafted = [&](std::function<void(LUM_CMessage &)> fields, unsigned char kind) {
    LUM_CMessage message;
    fields(message);
    message.pushByte(kind);
    message.pushInt(1);
    hostile.push_back(message);
  };
  auto syncWithCount = [&](int count) {
    // The count is captured by value because it is a parameter and is gone when the returned
    // function runs. The other names belong to the test and still exist then.
    return [&, count](LUM_CMessage &m) {
      unsigned char *block = m.pushDirty(1);
      block[0] = 1;
      m.pushUnsigned(1);
      m.pushByte(0);
      m.pushInt(count);
      m.pushCString(LUM_CString(uid(bert).c_str()));
      m.pushCString(_T("P"));
      m.pushCString(LUM_CString(id.c_str()));
    };
  };
  // One item is present in each of these, so a negative count and one far beyond the message must
  // both be refused without trusting the number.
  crafted(syncWithCount(INT_MIN), WBS_EMsgType_SYNC_DATA);
  crafted(syncWithCount(-1), WBS_EMsgType_SYNC_DATA);
  crafted(syncWithCount(INT_MAX), WBS_EMsgType_SYNC_DATA);
  crafted(
      [&](LUM_CMessage &m) {
        m.pushByte(0xAA);
        // Claims 5000 bytes of data where a single byte was pushed, so the length must be checked
        // against what is left in the message.
        m.pushUnsigned(5000);
        m.pushByte('d');
        m.pushUnsigned(1);
        m.pushCString(_T("P"));
        m.pushCString(LUM_CString(uid(bert).c_str()));
        m.pushCString(LUM_CString(id.c_str()));
        m.pushByte(0);
      },
      WBS_EMsgType_EVENT);
  for (unsigned char kind : {3, 4, 100, 255})
    crafted([&](LUM_CMessage &m) { m.pushCString(LUM_CString(id.c_str())); }, kind);

  m_fake.clearSent();
  for (const LUM_CMessage &message : hostile)
    deliver(bert, message);
  EXPECT_TRUE(m_sink->take().empty());
  EXPECT_TRUE(m_fake.sent().empty());
  std::vector<Received> after = syncFor(bert, h);
  // The number of messages shows that page P was not added to the board, and the sizes below that
  // the local page kept its one action.
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before[0].sync.items.size(), after[0].sync.items.size());
  EXPECT_EQ(before[0].bytes, after[0].bytes);
}

// The relay never waits for the chat service while holding its own lock: drawing here while the
// chat service fires tool events and a member's actions arrive ends.
TEST_F(Wbs, DrawingWhileTheChatServiceCallsInEnds) {
  LUM_VREN_HUid bert = peer();
  unsigned int h = session({bert});
  unsigned int page = 0;
  m_wbs->createPage(h, &page);
  // This thread enters through the client's interface and needs the chat service for the members,
  // while the other enters through the chat service and calls into the relay. If either held its
  // lock across the call, the two could block each other.
  auto drawing = std::async(std::launch::async, [&] {
    for (unsigned int action = 0; action < 400; ++action)
      draw(h, page, action, Bytes(64, 1));
  });
  auto chatting = std::async(std::launch::async, [&] {
    for (unsigned int round = 0; round < 40; ++round) {
      // Creating a session, accepting and adding the tool make the chat service work and call the
      // relay in every round, while the action below goes to the session that is being drawn on.
      unsigned int other = session({bert});
      m_fake.deliver(bert, LUM_VREN_EServiceIds_CHS, CHS_writeToolAdded(LUM_CString(sessionId(other).c_str()), 1));
      deliver(bert, event(bert, h, NEB_WBS_EEventTypes_ACTION, "B", round, {2}));
    }
  });
  const auto limit = std::chrono::seconds(60);
  if (drawing.wait_for(limit) != std::future_status::ready || chatting.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the relay and the chat service wait for each other";
    // The future of std::async waits for its thread when destroyed, so returning from here would
    // hang the test run instead of reporting the failure.
    std::abort(); // the threads cannot be joined
  }
  // One action by bert in each of 40 rounds. The 400 local drawings are not fired back, and the
  // added tools cause requests but no whiteboard event.
  EXPECT_EQ(40u, m_sink->take().size());
}

} // namespace
