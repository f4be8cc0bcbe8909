// User attributes: the local store and what setUserAttribute sends, the attributes peers
// publish and what is kept of them, and broken or oversized attribute messages.
#include "MmsTestSupport.h"

#include <cstring>

using mmstest::hex;
using mmstest::messageOf;
using mmstest::PeerInfo;
using mmstest::peerMessage;

namespace {

const HRESULT kUserUnknown = HRESULT(0x800404B4);
const HRESULT kNoAttribute = HRESULT(0x800404B5);

// A USER_ATTRIBUTES message around the given store bytes.
LUM_CMessage attributesMessage(const std::string &storeText) {
  LUM_CMessage message;
  unsigned char *room = message.pushDirty(unsigned(storeText.size()));
  if (!storeText.empty())
    std::memcpy(room, storeText.data(), storeText.size());
  message.pushInt(6);
  return message;
}

class Attributes : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->activate());
  }
  LUM_VREN_HUid knownPeer(const PeerInfo &info = PeerInfo()) {
    LUM_VREN_HUid huid = arrivedPeer();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    return huid;
  }
  HRESULT set(const char16_t *service, const char16_t *attribute, const char16_t *value) {
    return m_service->setUserAttribute(const_cast<LPWSTR>(service), const_cast<LPWSTR>(attribute),
                                       const_cast<LPWSTR>(value));
  }
  // The value, or the failure code as text.
  std::string local(const char16_t *service, const char16_t *attribute) {
    LPWSTR value = nullptr;
    HRESULT hr = m_service->getUserAttribute(const_cast<LPWSTR>(service), const_cast<LPWSTR>(attribute), &value);
    return taken(hr, value);
  }
  std::string remote(LUM_VREN_HUid huid, const char16_t *service, const char16_t *attribute) {
    LPWSTR value = nullptr;
    HRESULT hr = m_service->getRemoteUserAttribute(huid, const_cast<LPWSTR>(service),
                                                   const_cast<LPWSTR>(attribute), &value);
    return taken(hr, value);
  }
  static std::string taken(HRESULT hr, LPWSTR value) {
    if (hr != S_OK)
      return "error " + std::to_string(unsigned(hr));
    std::string text = mmstest::narrow(value);
    CoTaskMemFree(value);
    return text;
  }
  std::vector<mmstest::EventSink::AttributeUpdate> events() {
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    return m_sink->attributeUpdates;
  }
  static std::string err(HRESULT hr) { return "error " + std::to_string(unsigned(hr)); }
};

TEST_F(Attributes, SettingSendsOnlyTheNewAttributeAsTextStore) {
  m_fake.clearSent();
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"happy"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Room", u"blue"));
  auto sent = m_fake.sent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(testsupport::FakeMiddleware::BROADCAST, sent[1].huid);
  EXPECT_EQ(LUM_VREN_EServiceIds_MMS, sent[1].destination);
  // The 8-bit text form of a store holding the service node and only the new attribute, as
  // a raw block, then the type 6.
  const std::string text = "Chat\r\n\tRoom=blue\r\n";
  std::string expected = hex(std::vector<unsigned char>(text.begin(), text.end()));
  expected += "12000000" "75" "64" "06000000" "69";
  EXPECT_EQ(expected, hex(sent[1].bytes));
  EXPECT_TRUE(events().empty()) << "the local client hears nothing";
}

TEST_F(Attributes, LocalStoreKeepsOneValuePerNameAndServicesApart) {
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"happy"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"grumpy"));
  ASSERT_EQ(S_OK, set(u"Files", u"Mood", u"calm"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Empty", u""));
  EXPECT_EQ("grumpy", local(u"Chat", u"Mood"));
  EXPECT_EQ("calm", local(u"Files", u"Mood"));
  EXPECT_EQ("", local(u"Chat", u"Empty"));
  EXPECT_EQ(err(kNoAttribute), local(u"Chat", u"Never"));
  EXPECT_EQ(err(kNoAttribute), local(u"Nothing", u"Mood"));

  LPWSTR value = nullptr;
  EXPECT_EQ(E_POINTER, m_service->getUserAttribute(nullptr, const_cast<LPWSTR>(u"Mood"), &value));
  EXPECT_EQ(E_POINTER, m_service->getUserAttribute(const_cast<LPWSTR>(u"Chat"), const_cast<LPWSTR>(u"Mood"), nullptr));
  m_fake.clearSent();
  struct Case {
    const char16_t *service, *attribute;
  } refused[] = {{u"", u"Mood"}, {u"Chat", u""}, {u"Ch/at", u"Mood"}, {u"Chat", u"Mo/od"}, {nullptr, u"Mood"},
                 {u"Chat", nullptr}};
  for (const Case &c : refused)
    EXPECT_EQ(E_INVALIDARG, set(c.service, c.attribute, u"x"));
  EXPECT_TRUE(m_fake.sent().empty()) << "a refused attribute is not sent";
  EXPECT_EQ("grumpy", local(u"Chat", u"Mood"));
}

// What this service sends is what a peer reads: the attribute reaches the peer's client and
// its member record, and a second attribute of a service keeps the first.
TEST_F(Attributes, PeersAttributesAreMergedAndReported) {
  LUM_VREN_HUid huid = knownPeer();
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Chat", u"Mood"));
  EXPECT_EQ(err(kUserUnknown), remote(4711, u"Chat", u"Mood"));
  EXPECT_EQ(err(kUserUnknown), remote(LUM_VREN_HUID_LOCAL, u"Chat", u"Mood"));

  m_fake.clearSent();
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"happy"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Room", u"blue"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"sleepy"));
  for (const auto &message : m_fake.sent())
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, messageOf(message.bytes));

  EXPECT_EQ("sleepy", remote(huid, u"Chat", u"Mood"));
  EXPECT_EQ("blue", remote(huid, u"Chat", u"Room"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Chat", u"Door"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Files", u"Mood"));
  auto seen = events();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(huid, seen[0].huid);
  EXPECT_EQ("Chat", seen[0].service);
  EXPECT_EQ("Mood", seen[0].attribute);
  EXPECT_EQ("happy", seen[0].value);
  EXPECT_EQ("sleepy", seen[2].value);
}

// Messages a peer can send that hold nothing usable: no crash, nothing kept, no event.
TEST_F(Attributes, BrokenMessagesChangeNothing) {
  LUM_VREN_HUid huid = knownPeer();
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage("Chat\r\n\tMood=happy\r\n"));
  ASSERT_EQ("happy", remote(huid, u"Chat", u"Mood"));
  m_sink->clear();
  {
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    m_sink->attributeUpdates.clear();
  }
  std::string deep;
  for (int level = 0; level < 200; ++level)
    deep += std::string(size_t(level), '\t') + "n" + std::to_string(level) + "\r\n";

  struct Case {
    const char *what;
    std::function<LUM_CMessage()> message;
  } cases[] = {
      {"type only", [] { LUM_CMessage m; m.pushInt(6); return m; }},
      {"empty block", [] { return attributesMessage(""); }},
      {"not a store", [] { return attributesMessage("\t\tMood=sad\r\nChat"); }},
      {"store cut in the middle", [] { return attributesMessage("Chat\r\n\tMo"); }},
      {"block longer than the message", [] {
         LUM_CMessage m;
         m.push("Chat", 4);
         m.pushUnsigned(5000);
         m.pushByte('d');
         m.pushInt(6);
         return m;
       }},
      {"int where the block belongs", [] { LUM_CMessage m; m.pushInt(1); m.pushInt(6); return m; }},
      {"deep tree", [deep] { return attributesMessage(deep); }},
      {"service named with a slash", [] { return attributesMessage("Ch/at\r\n\tMood=sad\r\n"); }},
      {"empty XML store", [] { return attributesMessage("<?xml version=\"1.0\"?>"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, c.message());
    EXPECT_EQ("happy", remote(huid, u"Chat", u"Mood"));
    EXPECT_EQ(err(kNoAttribute), remote(huid, u"Ch/at", u"Mood"));
    EXPECT_TRUE(events().empty());
  }
}

// A peer's tree is kept to services, attributes and values, and to 64 of each.
TEST_F(Attributes, PeersAttributesAreBounded) {
  LUM_VREN_HUid huid = knownPeer();
  std::string many = "Chat\r\n";
  for (int i = 0; i < 5000; ++i)
    many += "\tA" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage(many));
  EXPECT_EQ("63", remote(huid, u"Chat", u"A63"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Chat", u"A64"));
  EXPECT_EQ(64u, events().size());
  // A known name still replaces; a new one finds no room.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage("Chat\r\n\tA5=five\r\n\tB=new\r\n"));
  EXPECT_EQ("five", remote(huid, u"Chat", u"A5"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Chat", u"B"));

  for (int i = 0; i < 100; ++i)
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS,
                   attributesMessage("S" + std::to_string(i) + "\r\n\tX=" + std::to_string(i) + "\r\n"));
  EXPECT_EQ("62", remote(huid, u"S62", u"X")) << "Chat and 63 more services";
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"S63", u"X"));

  // Deeper levels and further attributes of an attribute are dropped; its value stays.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS,
                 attributesMessage("S1\r\n\tY=why\r\n\t\tZ=zed\r\n\t\t\tW=deep\r\n"));
  EXPECT_EQ("why", remote(huid, u"S1", u"Y"));
  LPWSTR listing = nullptr;
  ASSERT_EQ(S_OK, m_service->listUserInfo(huid, &listing));
  std::string text = mmstest::narrow(listing);
  CoTaskMemFree(listing);
  EXPECT_EQ(std::string::npos, text.find("zed"));
}

// The attributes a peer brings in its first user information are bounded the same way.
TEST_F(Attributes, ArrivalAttributesAreBounded) {
  NEB_CTextStore store(false);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Attributes")));
  for (int i = 0; i < 70; ++i) {
    auto *service = new NEB_CTextStoreNode(LUM_CString(_T("S")) + i);
    auto *value = new NEB_CTextStoreNode(LUM_CString(_T("X")));
    value->setValue(LUM_CString(i));
    value->addChild(new NEB_CTextStoreNode(LUM_CString(_T("Hidden"))), true);
    service->addChild(value, true);
    top->addChild(service, true);
  }
  store.setTopNode(top);
  NEB_CBuffer bytes;
  ASSERT_EQ(0, store.saveToBuffer(bytes));
  PeerInfo info;
  info.attributes.assign(bytes.getData(), bytes.getData() + bytes.getLength());
  LUM_VREN_HUid huid = knownPeer(info);
  EXPECT_EQ("63", remote(huid, u"S63", u"X"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"S64", u"X"));
  LPWSTR listing = nullptr;
  ASSERT_EQ(S_OK, m_service->listUserInfo(huid, &listing));
  EXPECT_EQ(std::string::npos, mmstest::narrow(listing).find("Hidden"));
  CoTaskMemFree(listing);
}

// Sizes are bounded too: a value above 4 KB is not kept, and what one peer has kept stays
// within 64 KB; a value with line ends (which only the XML form can carry) is kept with blanks.
// A valid attribute afterwards still works.
TEST_F(Attributes, PeersAttributeSizesAreBounded) {
  LUM_VREN_HUid huid = knownPeer();
  const std::string limit(4096, 'v'), over(4097, 'w');
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage("Chat\r\n\tFits=" + limit + "\r\n\tOver=" + over + "\r\n"));
  EXPECT_EQ(limit, remote(huid, u"Chat", u"Fits"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Chat", u"Over"));

  // "Chat" with Fits takes 4 + 4100 bytes; each V<i> of "Big" 4002 or 4003, "Big" itself 3.
  std::string big = "Big\r\n";
  for (int i = 0; i < 40; ++i)
    big += "\tV" + std::to_string(i) + "=" + std::string(4000, 'x') + "\r\n";
  for (int round = 0; round < 20; ++round)
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage(big));
  EXPECT_EQ(std::string(4000, 'x'), remote(huid, u"Big", u"V14"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Big", u"V15")) << "4104 + 3 + 10 * 4002 + 5 * 4003 fill it";
  // Replacing a value by a smaller one fits; a new small attribute still fits in what is left.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage("Big\r\n\tV0=small\r\n"));
  EXPECT_EQ("small", remote(huid, u"Big", u"V0"));
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, attributesMessage("Mood\r\n\tNow=fine\r\n"));
  EXPECT_EQ("fine", remote(huid, u"Mood", u"Now"));

  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS,
                 attributesMessage("<?xml version='1.0'?><Mood><Now value='a&#13;&#10;b&#9;c'/></Mood>"));
  EXPECT_EQ("a  b c", remote(huid, u"Mood", u"Now"));
}

// Names made of "/" only can name no attribute: the caller hears of a bad argument.
TEST_F(Attributes, NamesOfSlashesAreRefused) {
  LUM_VREN_HUid huid = knownPeer();
  EXPECT_EQ(err(E_INVALIDARG), remote(huid, u"/", u"Mood"));
  EXPECT_EQ(err(E_INVALIDARG), remote(huid, u"Chat", u"//"));
  EXPECT_EQ(err(E_INVALIDARG), local(u"/", u"/"));
  EXPECT_EQ(err(kNoAttribute), remote(huid, u"Ch/at", u"Mood"));
  ASSERT_EQ(S_OK, set(u"Chat", u"Mood", u"happy"));
  EXPECT_EQ("happy", local(u"Chat", u"Mood"));
}

} // namespace
