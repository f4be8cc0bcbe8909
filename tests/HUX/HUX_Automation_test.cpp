// The automation object and its sink in the client's process: tools registered with listeners
// of the test, peers played by the fake middleware on service 18.
#include "HUX_EngineOutsideFixture.h"

#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "NEB_APP_Messages.h"
#include "NEB_CAppEventSink.h"
#include "NEB_CApplication.h"

#include <condition_variable>

namespace {

using outsidetest::EngineOutside;

// Writes two lowercase hex digits a byte, high half first, with a blank between bytes but none in
// front, so {0xAA, 2} becomes "aa 02". A failed comparison of two messages then prints as readable
// text. A count of 0 gives an empty string and reads nothing.
std::string hexOf(const unsigned char *bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += std::string(i == 0 ? "" : " ") + digits[bytes[i] >> 4] + digits[bytes[i] & 15];
  return out;
}
std::string hexOf(const std::vector<unsigned char> &bytes) { return hexOf(bytes.data(), bytes.size()); }

// A null string turns into "(null)", so a callback that passes null shows up in the recorded line
// instead of breaking the conversion.
std::string narrowText(LPCWSTR text) { return text != nullptr ? win32::toUtf8(text) : std::string("(null)"); }

// A tool's listener: every call as a line; an optional action runs inside onMessage.
class Listener : public NEB_IApplicationListener {
public:
  // Follows the COM contract: a successful answer carries a reference the caller must give back, a
  // refusal sets the out pointer to null.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IUnknown || iid == IID_NEB_IApplicationListener) {
      *object = static_cast<NEB_IApplicationListener *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is kept for the tests to read. Release deletes nothing when it reaches 0, because
  // the listeners are members of the fixture and can be registered again afterwards.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++references); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--references); }

  STDMETHODIMP onMemberUpdate(LUM_MMS_TUserInfo *member) override {
    // Member updates go to a list of their own under the same lock, so they never count towards
    // the lines that waitFor and taken deal with.
    std::lock_guard<std::mutex> guard(lock);
    members.push_back(narrowText(member->wszFriendlyName));
    changed.notify_all();
    return S_OK;
  }
  STDMETHODIMP onMessage(unsigned int peer, char local, LPWSTR source, LPWSTR target, int size,
                         unsigned char *data) override {
    // The flag is converted to int so that it prints as a number and not as a character. The first
    // data byte is read only when there is data.
    add("message " + std::to_string(peer) + " " + std::to_string(int(local)) + " " + narrowText(source) + " " +
        narrowText(target) + " " + std::to_string(size) + (size > 0 ? " first=" + std::to_string(data[0]) : ""));
    // The line is already recorded and the lock released when the action runs, so the action may
    // call the application object, or cause another call of this listener, without blocking on the
    // lock.
    if (insideMessage)
      insideMessage();
    return S_OK;
  }
  // The attachment's bytes are not looked at, only their count, which ends the line. For transfer
  // 44 with a two-byte attachment the line closes with "44 picture.png 100 0 2".
  STDMETHODIMP onFiles(unsigned int peer, char flag, LPWSTR source, LPWSTR target, unsigned int transfer,
                       LPWSTR fileName, unsigned int fileSize, int reserved, int size, unsigned char *) override {
    add("files " + std::to_string(peer) + " " + std::to_string(int(flag)) + " " + narrowText(source) + " " +
        narrowText(target) + " " + std::to_string(transfer) + " " + narrowText(fileName) + " " +
        std::to_string(fileSize) + " " + std::to_string(reserved) + " " + std::to_string(size));
    return S_OK;
  }
  // The flag, the second string and the progress value are left out of the line, so expectations
  // depend on transfer, peer, first name and the numeric status alone.
  STDMETHODIMP onFileControl(unsigned int transfer, unsigned int peer, char, LPWSTR first, LPWSTR,
                             LUM_VREN_EFtStatus status, float) override {
    add("control " + std::to_string(transfer) + " " + std::to_string(peer) + " " + narrowText(first) + " " +
        std::to_string(int(status)));
    return S_OK;
  }

  // Notifies while holding the lock, so a waiter sees the new line as soon as it wakes and gets
  // the lock.
  void add(const std::string &line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    changed.notify_all();
  }
  // Counts the lines since the last taken(), and lines that came before the call count too. It
  // removes nothing, and returns false if fewer than count have arrived after 20 seconds.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return lines.size() >= count; });
  }
  // Swapping under the lock empties the list in one step: no line is lost between reading and
  // clearing, and the next waitFor counts from zero.
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }

  // Atomic, so the tests can read the count without the lock while another thread changes it.
  std::atomic<int> references{0};
  // Read in onMessage without the lock, so set it before the first message that should trigger it
  // is delivered. Empty means no action.
  std::function<void()> insideMessage;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::vector<std::string> members; // the member updates, apart
};

// Collects trace texts for as long as the object lives, so declare it in a test before the input
// whose traces are to be checked.
class Traces : public LUM_CErrorClient {
public:
  // The members are built before this body runs and destroyed after the destructor's body, so a
  // trace that arrives while the client is registered finds the lock and the list in place.
  Traces() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x800000); }
  ~Traces() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    std::lock_guard<std::mutex> guard(lock);
    texts.push_back(static_cast<const char *>(text.mb_str()));
  }
  // Searches for a part of a text, so callers can leave out details that vary. The texts are never
  // cleared: a match tells that the trace came at some point in the object's life, not which input
  // caused it.
  bool has(const std::string &part) {
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string &text : texts)
      if (text.find(part) != std::string::npos)
        return true;
    return false;
  }
  std::mutex lock;
  std::vector<std::string> texts;
};

// Gives each test an application object of its own, created once the engine side is up and
// released before that side is taken down.
class Automation : public EngineOutside {
protected:
  void SetUp() override {
    EngineOutside::SetUp();
    ASSERT_EQ(S_OK, CComObject<NEB_CApplication>::CreateInstance(&m_app));
    // CreateInstance hands out an ATL object with a reference count of 0. This is the fixture's
    // own reference, which TearDown gives back.
    m_app->AddRef();
  }
  void TearDown() override {
    // SetUp can stop at its assertion before there is an object, and TearDown still runs, hence
    // the null check.
    if (m_app != nullptr)
      m_app->Release();
    m_app = nullptr;
    EngineOutside::TearDown();
  }
  // Copies the name into a string of its own because the interface takes a non-const LPWSTR. A
  // failed registration is reported but does not stop the test, and the id then stays -1 unless
  // the call wrote it.
  int registerTool(const char16_t *name, Listener &listener) {
    int id = -1;
    std::u16string text = name;
    EXPECT_EQ(S_OK, m_app->registerTool(reinterpret_cast<LPWSTR>(&text[0]), &listener, 1, 2, &id));
    return id;
  }
  // What went to a peer's service 18.
  std::vector<testsupport::FakeMiddleware::Sent> toolSends(LUM_VREN_HUid peer) {
    // Keeps the order of the sends and leaves out those to other services, so a test can count
    // tool traffic exactly.
    std::vector<testsupport::FakeMiddleware::Sent> found;
    for (const auto &sent : m_fake->sentTo(peer))
      if (sent.destination == NEB_CAppEventSink::SERVICE_ID)
        found.push_back(sent);
    return found;
  }
  LUM_VREN_CService *service() { return m_fake->serviceAt(NEB_CAppEventSink::SERVICE_ID); }
  // A peer that knows the client, and a message of its tool.
  LUM_VREN_HUid arrived() {
    testsupport::FakeMiddleware::Peer played;
    // The counter moves on before it is used, so two calls in a row give peers with different
    // uids.
    played.uid = LUM_CUid(0xBE200000u + ++s_peers, 0x5EED, 3, 4);
    LUM_VREN_HUid huid = m_fake->addPeer(played);
    m_fake->arrive(huid);
    return huid;
  }
  // The payload is size bytes of value 7, which is why expected lines end in "first=7". No size
  // limit applies here: the tests build messages of 10001 bytes on purpose.
  static LUM_CMessage toolMessage(const char *source, const char *target, unsigned int size,
                                  NEB_EToolMessageType type = NEB_EToolMessageType_MESSAGE) {
    std::vector<unsigned char> data(size, 7);
    LUM_CMessage message;
    NEB_APP_buildToolMessage(message, type, source, target, data.data(), size);
    return message;
  }

  // The tools' listeners outlive the object, which may call them until it is released.
  Listener m_listeners[2];
  // Holds one counted reference from SetUp to TearDown; null outside that span.
  CComObject<NEB_CApplication> *m_app = nullptr;
};

// The messages that travel between the tools of two clients, byte for byte.
TEST(ToolMessages, GoldenBytesOfAMessageAndOfAnOffersAttachment) {
  const unsigned char data[] = {0xAA, 0xBB};
  LUM_CMessage message;
  NEB_APP_buildToolMessage(message, NEB_EToolMessageType_MESSAGE, "Pen", "Draw", data, 2);
  // Each block is followed by its length, four bytes with the lowest first, and a tag, and the
  // type is the very last byte. A reader can therefore start at the end and work back through
  // target, source and data. The byte between 'u' and 's' is the character width.
  EXPECT_EQ(hexOf(std::vector<unsigned char>{0xAA, 0xBB, 2, 0, 0, 0, 'u', 'd',       // the data
                            'P', 'e', 'n', 3, 0, 0, 0, 'u', 1, 's',  // the source tool
                            'D', 'r', 'a', 'w', 4, 0, 0, 0, 'u', 1, 's', // the target tool
                            0}),                                     // the type
            hexOf(message.data(), message.size()));
  LUM_CMessage offer;
  // With no data the whole block is left out, length and tag included, rather than written with a
  // length of 0. The message is 10 bytes for "Pen", 11 for "Draw" and 1 for the type, 22 in all.
  NEB_APP_buildToolMessage(offer, NEB_EToolMessageType_OFFER, "Pen", "Draw", nullptr, 0);
  EXPECT_EQ(hexOf(std::vector<unsigned char>{'P', 'e', 'n', 3, 0, 0, 0, 'u', 1, 's', 'D', 'r', 'a', 'w', 4, 0, 0, 0, 'u', 1, 's', 1}),
            hexOf(offer.data(), offer.size()))
      << "an offer without data has no block";
  LUM_CMessage attached;
  // The size decides, not the array: one of the two bytes is attached, so the block is 0xAA, a
  // length of 1 and the tag, 7 bytes in front of the 22.
  NEB_APP_buildToolMessage(attached, NEB_EToolMessageType_OFFER, "Pen", "Draw", data, 1);
  EXPECT_EQ(hexOf(std::vector<unsigned char>{0xAA, 1, 0, 0, 0, 'u', 'd', 'P', 'e', 'n', 3, 0, 0, 0, 'u', 1, 's', 'D', 'r', 'a', 'w', 4,
                            0, 0, 0, 'u', 1, 's', 1}),
            hexOf(attached.data(), attached.size()));

  // A wide peer's strings: two bytes a character.
  std::vector<unsigned char> wide = {0x55, 1, 0, 0, 0, 'u', 'd', 'P', 0, 'e', 0, 'n', 0, 3, 0, 0, 0, 'u', 2, 's',
                                     'D', 0, 'r', 0, 'a', 0, 'w', 0, 4, 0, 0, 0, 'u', 2, 's', 0};
  // The length counts characters, not bytes: "Pen" takes six bytes here but its length is still 3,
  // and the width of 2 tells the reader to step back 3 * 2 bytes. A reader that took the length as
  // bytes would split the name.
  LUM_CMessage fromWide;
  fromWide.push(wide.data(), unsigned(wide.size()));
  NEB_TToolMessage read;
  int detail = -1;
  ASSERT_EQ(NEB_EToolRead_OK, NEB_APP_readToolMessage(fromWide, NEB_EToolMessageType_MESSAGE, read, detail));
  EXPECT_EQ("Draw", std::string(static_cast<const char *>(read.target.mb_str())));
  EXPECT_EQ("Pen", std::string(static_cast<const char *>(read.source.mb_str())));
  EXPECT_EQ(std::vector<unsigned char>{0x55}, read.data);
}

// The object's answers: the version, registrations by name without regard to case, the checks
// of sendMessage in their order, and the member list with the local user first.
TEST_F(Automation, VersionRegistrationsAndTheChecksOfSending) {
  // Both start values differ from the expected 1 and 0, so a getVersion that leaves a parameter
  // unwritten fails.
  int major = 0, minor = 7;
  EXPECT_EQ(S_OK, m_app->getVersion(&major, &minor));
  EXPECT_EQ(1, major);
  EXPECT_EQ(0, minor);
  Listener &first = m_listeners[0], &second = m_listeners[1];
  int older = registerTool(u"Draw", first);
  EXPECT_EQ(1, first.references.load());
  EXPECT_EQ(1, NEB_CApplication::getToolCount());
  // The same name in another case replaces the entry: the count stays 1 and the new listener takes
  // over. The id is a fresh one, which leaves the older id invalid for the send further down.
  int newer = registerTool(u"draw", second);
  EXPECT_GT(newer, older);
  EXPECT_EQ(0, first.references.load()) << "the older listener was let go";
  EXPECT_EQ(1, NEB_CApplication::getToolCount());
  int id = 0;
  EXPECT_EQ(E_POINTER, m_app->registerTool(nullptr, &first, 0, 0, &id));
  std::u16string name = u"x";
  // The name is valid here, so the null listener alone can cause the refusal. Neither refused call
  // leaves a registration behind, as the count of 0 at the end confirms.
  EXPECT_EQ(E_POINTER, m_app->registerTool(reinterpret_cast<LPWSTR>(&name[0]), nullptr, 0, 0, &id));

  LUM_VREN_HUid peer = arrived();
  std::u16string target = u"draw";
  // One byte above the limit of 10000, so the same buffer serves the refused send of 10001 bytes
  // and the accepted one of 10000.
  std::vector<unsigned char> data(10001, 1);
  LPWSTR to = reinterpret_cast<LPWSTR>(&target[0]);
  // Each of the four refused calls breaks one rule and keeps the others, so its result names the
  // check that stopped it: null target, null data, size, and last the id that was replaced.
  EXPECT_EQ(E_POINTER, m_app->sendMessage(newer, peer, nullptr, 1, data.data()));
  EXPECT_EQ(E_POINTER, m_app->sendMessage(newer, peer, to, 1, nullptr));
  EXPECT_EQ(HRESULT(0x80040001u), m_app->sendMessage(newer, peer, to, 10001, data.data()));
  EXPECT_EQ(HRESULT(0x80040000u), m_app->sendMessage(older, peer, to, 10, data.data())) << "not registered";
  EXPECT_TRUE(toolSends(peer).empty()) << "nothing sent";
  EXPECT_EQ(S_OK, m_app->sendMessage(newer, peer, to, 10000, data.data()));
  std::vector<testsupport::FakeMiddleware::Sent> sent = toolSends(peer);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(NEB_CAppEventSink::SERVICE_ID, sent[0].destination);
  LUM_CMessage back;
  // Puts the captured bytes into a fresh message and decodes them with the reader function, so the
  // check covers what actually went out.
  back.push(sent[0].bytes.data(), unsigned(sent[0].bytes.size()));
  NEB_TToolMessage read;
  int detail = 0;
  ASSERT_EQ(NEB_EToolRead_OK, NEB_APP_readToolMessage(back, NEB_EToolMessageType_MESSAGE, read, detail));
  // The caller passes just its id; the source name is looked up from the registration, in the case
  // last registered.
  EXPECT_EQ("draw", std::string(static_cast<const char *>(read.source.mb_str()))) << "the tool's own name";
  EXPECT_EQ(10000u, read.data.size());
  // A middleware failure reaches the tool, in facility 4.
  m_fake->failSends(651);
  // The middleware's code fills the low bits: 651 is 0x28B, so the tool gets 0x8004028B.
  EXPECT_EQ(HRESULT(0x80040000u | 651u), m_app->sendMessage(newer, peer, to, 1, data.data()));
  m_fake->failSends(0);

  EXPECT_EQ(S_OK, m_app->unregisterTool(newer));
  EXPECT_EQ(S_OK, m_app->unregisterTool(newer)) << "twice is fine";
  // Unregistering has to give back the reference on the listener; the second call must not release
  // it again, or the count would be below 0.
  EXPECT_EQ(0, second.references.load());
  EXPECT_EQ(0, NEB_CApplication::getToolCount());

  // Nobody present but the peer without a record: one record, the local user's.
  int count = 0;
  LUM_MMS_TUserInfo *members = nullptr;
  // The call allocates the array and the caller owns it, so it is freed with CoTaskMemFree below.
  ASSERT_EQ(S_OK, m_app->getMembers(&count, &members));
  ASSERT_GE(count, 1);
  EXPECT_EQ(std::string(m_engine->getMyDisplayName()), narrowText(members[0].wszFriendlyName));
  CoTaskMemFree(members);
}

// A peer's messages reach the tools of the target's name in the order of their ids; a tool may
// send from inside its callback.
TEST_F(Automation, APeersMessagesReachTheToolsOfThatName) {
  Listener &draw = m_listeners[0], &chat = m_listeners[1];
  registerTool(u"Draw", draw);
  registerTool(u"Chat", chat);
  // A member's update reaches every tool, with the record itself.
  LUM_VREN_HUid peer = LUM_VREN_HUid(EngineOutside::peer("Bert"));
  // Waits on the member list instead of the lines, under the listener's own lock. The lines stay
  // untouched, so the later waitFor(1) still means the first message.
  auto heard = [](Listener &listener) {
    std::unique_lock<std::mutex> guard(listener.lock);
    return listener.changed.wait_for(guard, std::chrono::seconds(20), [&] {
      return std::find(listener.members.begin(), listener.members.end(), "Bert") != listener.members.end();
    });
  };
  EXPECT_TRUE(heard(draw));
  EXPECT_TRUE(heard(chat));
  // Registering again gives a new id, and the action below has to send with this one because the
  // first is no longer valid.
  int drawId = registerTool(u"DRAW", draw); // the same tool registered again
  // Sends while the object is still inside its call to the listener. If the object kept a lock
  // during the callback that sendMessage needs too, this would hang.
  draw.insideMessage = [&] {
    std::u16string target = u"Draw";
    unsigned char byte = 9;
    EXPECT_EQ(S_OK, m_app->sendMessage(drawId, peer, reinterpret_cast<LPWSTR>(&target[0]), 1, &byte));
  };
  // 10000 bytes is the largest size accepted from a peer as well. The target "draw" finds the tool
  // registered as "DRAW", and the recorded line shows the name as the peer wrote it.
  m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, toolMessage("Draw", "draw", 10000));
  ASSERT_TRUE(draw.waitFor(1));
  EXPECT_EQ((std::vector<std::string>{"message " + std::to_string(peer) + " 1 Draw draw 10000 first=7"}), draw.taken());
  EXPECT_TRUE(chat.taken().empty());
  // Has to wait: the listener records its line before it runs the action, so waitFor(1) can return
  // while the send is still to come.
  EXPECT_TRUE(m_fake->waitUntil([&] { return toolSends(peer).size() == 1; })) << "sent from inside the call";
}

// Bad input from a peer: each is traced and dropped, and the next good message still arrives.
TEST_F(Automation, HostilePeerMessagesAreTracedAndDropped) {
  Traces traces;
  Listener &draw = m_listeners[0];
  registerTool(u"Draw", draw);
  LUM_VREN_HUid peer = arrived();
  LUM_CMessage good = toolMessage("Pen", "Draw", 3);
  struct Case {
    std::string name;
    LUM_CMessage message;
    std::string trace;
  };
  std::vector<Case> cases;
  cases.push_back({"10001 bytes", toolMessage("Pen", "Draw", 10001), "Msg too large, size = 10001"});
  cases.push_back({"type 1", toolMessage("Pen", "Draw", 3, NEB_EToolMessageType_OFFER), "Unexpected SDK msg type: 1"});
  LUM_CMessage unknown = toolMessage("Pen", "Draw", 3);
  // The type is the last byte, so dropping it and pushing 7 changes the type and leaves the rest
  // of the message valid.
  unknown.drop();
  unknown.pushByte(7);
  cases.push_back({"type 7", unknown, "Unexpected SDK msg type: 7"});
  // What follows the colon is not checked, so these cases do not depend on the exact detail of the
  // error.
  cases.push_back({"empty", LUM_CMessage(), "SDK message error: "});
  // Cut at each field: a message that ends inside its data, its names or right after its type.
  for (unsigned int keep : {good.size() - 1, good.size() - 5, good.size() - 12, 5u, 1u}) {
    LUM_CMessage cut;
    // Keeps the tail, since a message is read from its end. The good one has 31 bytes: 30 lose a
    // data byte, 26 cut into the data's length, 19 keep the source's length but none of its
    // letters, 5 stop inside the target's length, and 1 is the type alone.
    cut.push(good.data() + good.size() - keep, keep);
    cases.push_back({"the last " + std::to_string(keep) + " bytes", cut, "SDK message error: "});
  }
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The good message follows the bad one from the same peer, so once its line is there the bad
    // one has been dealt with. Had the bad one reached the tool, taken() would return two lines.
    m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, c.message);
    m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, good);
    ASSERT_TRUE(draw.waitFor(1));
    EXPECT_EQ((std::vector<std::string>{"message " + std::to_string(peer) + " 1 Pen Draw 3 first=7"}), draw.taken())
        << "only the good one";
    EXPECT_TRUE(traces.has(c.trace));
  }
}

// A file offer: the first file goes to the tools of the target's name and its transfer is
// followed until it closes; offers that start with a folder or carry bad attachments reach no
// tool. fileControl acts only on the owning tool's transfers.
TEST_F(Automation, FileOffersAndTheirStatusesUntilClosed) {
  Traces traces;
  Listener &draw = m_listeners[0];
  int drawId = registerTool(u"Draw", draw);
  LUM_VREN_HUid peer = arrived();
  // Offers three files, "picture.png" of 100 bytes and twice "more.png" of 5, and the folder flag
  // can apply to the first alone. The tool's line must show the first file's name and size.
  auto offer = [&](unsigned int transfer, bool folder, LUM_CMessage attached) {
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    for (int i = 0; i < 3; ++i) {
      LUM_VREN_TFtFileInfo item;
      item.m_cName = i == 0 ? "picture.png" : "more.png";
      item.m_uSize = i == 0 ? 100 : 5;
      item.m_bIsFolder = folder && i == 0;
      items.add(item);
    }
    m_fake->onPeerThread(peer, [&] {
      service()->onFileTransferRequest(transfer, peer, true, "offer", items, false, 30, attached);
    });
  };
  auto status = [&](unsigned int transfer, LUM_VREN_EFtStatus value) {
    m_fake->onPeerThread(peer, [&] {
      // Starts at 1 so that the expected 0 proves the service wrote its answer.
      int answer = 1;
      service()->onFileTransferStatus(transfer, peer, true, 0, "picture.png", "/tmp/picture.png", false, value, 1.0f,
                                      answer);
      EXPECT_EQ(0, answer);
    });
  };
  offer(41, true, toolMessage("Pen", "Draw", 2, NEB_EToolMessageType_OFFER)); // a folder first
  offer(42, false, toolMessage("Pen", "Draw", 2)); // a tool message where the offer's is due
  offer(43, false, toolMessage("Pen", "Draw", 10001, NEB_EToolMessageType_OFFER));
  // The only acceptable offer comes last. Once its line has arrived the three before it have been
  // handled, and a single line shows that none of them reached the tool.
  offer(44, false, toolMessage("Pen", "Draw", 2, NEB_EToolMessageType_OFFER));
  ASSERT_TRUE(draw.waitFor(1));
  EXPECT_EQ((std::vector<std::string>{"files " + std::to_string(peer) + " 1 Pen Draw 44 picture.png 100 0 2"}),
            draw.taken());
  EXPECT_TRUE(traces.has("Unexpected SDK msg type: 0"));
  EXPECT_TRUE(traces.has("Msg too large, size = 10001"));
  // One of four offers is followed; the rejected ones leave no entry.
  EXPECT_EQ(1u, m_app->transferCount());

  int result = 5;
  EXPECT_EQ(E_POINTER, m_app->fileControl(drawId, 44, peer, LUM_VREN_EFtControlCodes_ACCEPT, nullptr));
  // Returns S_OK although nothing is done, so success does not show that a control was passed on.
  // The fake's list of controls does.
  EXPECT_EQ(S_OK, m_app->fileControl(drawId + 1, 44, peer, LUM_VREN_EFtControlCodes_ACCEPT, &result));
  EXPECT_TRUE(m_fake->controls().empty()) << "not this tool's transfer";
  EXPECT_EQ(S_OK, m_app->fileControl(drawId, 44, peer, LUM_VREN_EFtControlCodes_ACCEPT, &result));
  ASSERT_EQ(1u, m_fake->controls().size());
  EXPECT_EQ(44u, m_fake->controls()[0].handle);

  // Completion is reported but does not end the tracking: the closing status after it still
  // reaches the tool, and after that the transfer is unknown.
  status(44, LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  status(44, LUM_VREN_EFtStatus_CLOSED);
  status(44, LUM_VREN_EFtStatus_PROGRESS); // after closing: nobody's
  // Marks the end of the sequence. If the status sent after closing had been passed on, its line
  // would stand before this message's.
  m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, toolMessage("Pen", "Draw", 1)); // comes after it
  ASSERT_TRUE(draw.waitFor(3));
  EXPECT_EQ((std::vector<std::string>{"control 44 " + std::to_string(peer) + " picture.png 11",
                                      "control 44 " + std::to_string(peer) + " picture.png 12",
                                      "message " + std::to_string(peer) + " 1 Pen Draw 1 first=7"}),
            draw.taken());
  EXPECT_EQ(0u, m_app->transferCount()) << "a closed transfer is forgotten";

  // A tool's own offer: recorded until a file error ends it.
  m_fake->numberTransfers(70);
  std::u16string target = u"Draw", path = u"/tmp/picture.png";
  unsigned int handle = 0;
  unsigned char byte = 1;
  // The handle is filled with the middleware's number for the transfer, here 70, and later
  // statuses and controls refer to it.
  ASSERT_EQ(S_OK, m_app->sendFiles(drawId, peer, reinterpret_cast<LPWSTR>(&target[0]),
                                   reinterpret_cast<LPWSTR>(&path[0]), 1, &byte, &handle));
  EXPECT_EQ(70u, handle);
  ASSERT_EQ(1u, m_fake->offers().size());
  EXPECT_EQ(NEB_CAppEventSink::SERVICE_ID, m_fake->offers()[0].destination);
  EXPECT_EQ(1u, m_app->transferCount());
  // A file error is reported to the tool like any other status and also removes the transfer.
  status(70, LUM_VREN_EFtStatus_FILE_ERROR);
  ASSERT_TRUE(draw.waitFor(1));
  EXPECT_EQ(0u, m_app->transferCount());
  draw.taken();
  EXPECT_EQ(S_OK, m_app->fileControl(drawId, 70, peer, LUM_VREN_EFtControlCodes_CANCEL, &result));
  // Still the one control from accepting transfer 44; the cancel for 70 returned S_OK and added
  // nothing.
  EXPECT_EQ(1u, m_fake->controls().size()) << "a removed transfer takes no control";
  m_fake->refuseOffers(true);
  // A refused offer is reported in the same form as a failed send: 757 is 0x2F5, so the result is
  // 0x800402F5.
  EXPECT_EQ(HRESULT(0x80040000u | 757u), m_app->sendFiles(drawId, peer, reinterpret_cast<LPWSTR>(&target[0]),
                                                          reinterpret_cast<LPWSTR>(&path[0]), 1, &byte, &handle));
}

// With high security, a peer the middleware does not count as authenticated reaches no tool.
TEST_F(Automation, HighSecurityDropsUnauthenticatedPeers) {
  Traces traces;
  Listener &draw = m_listeners[0];
  registerTool(u"Draw", draw);
  LUM_VREN_HUid peer = arrived();
  // Set before the deliveries, because the check applies to messages as they come in.
  m_fake->setSecurityLevel(LUM_VREN_ESecurityLevel_HIGH);
  // The last argument says whether the middleware counts the peer as authenticated. The sizes 3
  // and 4 tell the two messages apart, so the line with 4 shows which one got through.
  m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, toolMessage("Pen", "Draw", 3), false);
  m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, toolMessage("Pen", "Draw", 4), true);
  ASSERT_TRUE(draw.waitFor(1));
  EXPECT_EQ((std::vector<std::string>{"message " + std::to_string(peer) + " 1 Pen Draw 4 first=7"}), draw.taken());
  EXPECT_TRUE(traces.has("not authenticated"));
  m_fake->setSecurityLevel(LUM_VREN_ESecurityLevel_NONE);
}

// While a tool is registered, leaving the client asks first; No keeps it running.
TEST_F(Automation, ExitAsksWhileAToolIsRegistered) {
  Listener &draw = m_listeners[0];
  int id = registerTool(u"Draw", draw);
  // The answer must be in place before exitApplication, which puts up the question during the
  // call.
  answerBox(IDNO);
  m_engine->exitApplication();
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(fullAppName() + " features may be in use by another application, such as a Marvane add-in.  Are you "
                            "sure you want to exit?",
            boxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_TASKMODAL | MB_TOPMOST), boxes()[0].type);
  EXPECT_TRUE(::IsWindow(m_engine->GetSafeHwnd())) << "still running";
  m_app->unregisterTool(id);
}

// postCommand reaches the main window through the engine window, which frees the record.
TEST_F(Automation, PostedCommandsReachTheMainWindow) {
  int values[] = {4, 5};
  EXPECT_EQ(S_OK, m_app->postCommand(3020, 2, values));
  // A count of 0 goes with a null array, and the command then arrives without values.
  EXPECT_EQ(S_OK, m_app->postCommand(3021, 0, nullptr));
  // The commands are posted, so they arrive only while the message loop runs. Waiting for both
  // lines also lets the next check compare their order.
  ASSERT_TRUE(pumpUntil([&] { return linesOf("gui CfrmMain::OnLaunchCommand").size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"gui CfrmMain::OnLaunchCommand 3020 4 5", "gui CfrmMain::OnLaunchCommand 3021"}),
            linesOf("gui CfrmMain::OnLaunchCommand"));
}

} // namespace
