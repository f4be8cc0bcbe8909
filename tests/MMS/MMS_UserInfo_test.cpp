// The exchange of user information between membership services: the bytes this service
// sends, what it reads from peers of every version, and what it does with broken messages.
#include "MmsTestSupport.h"

#include <sstream>

using mmstest::PeerInfo;
using mmstest::peerMessage;

namespace {

// Two lower-case digits per byte, high half first and no separator, so 0x1F gives "1f". The golden
// .inc texts are compared with this as whole strings and must keep exactly that form.
std::string hex(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

// Copies the body out, so that the bytes can be cut or altered and still exist after the message
// is gone.
std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

// The reverse of bytesOf: the whole body goes in as one raw push. Tests that replay captured bytes
// depend on nothing being added to them. An empty vector may have a null data(), so it skips the
// push and yields an empty message.
LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Each test starts with an active service whose name, mail address, phone number and version are
// known. The golden texts and the read-back test contain these values, so changing one here means
// changing them there too.
class UserInfo : public mmstest::ServiceTest {
protected:
  // The user data is set before activate(), so the peers of a test arrive at a service that
  // already has it. A failed ASSERT here is fatal, and GoogleTest then skips the test body.
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    // Four different numbers, so that a swapped or shifted part shows up in the golden bytes.
    unsigned short version[4] = {1, 2, 3, 4};
    ASSERT_EQ(S_OK, m_service->setAppVersion(version));
    ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
    ASSERT_EQ(S_OK, m_service->setUserEmailAddr(const_cast<LPWSTR>(u"anna@example.org")));
    ASSERT_EQ(S_OK, m_service->setUserPhoneNum(const_cast<LPWSTR>(u"42")));
    ASSERT_EQ(S_OK, m_service->activate());
  }

  // A peer that has arrived and whose INITIAL_INFO has been read.
  LUM_VREN_HUid knownPeer(const PeerInfo &info = PeerInfo()) {
    // The peer has to arrive first, because messages of a peer that never arrived are ignored. The
    // second argument of peerMessage is the message type: 0 reads as the initial info, 1 as an
    // update.
    LUM_VREN_HUid huid = arrivedPeer();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    return huid;
  }
};

// The INITIAL_INFO of the service as configured above, in the order the service pushes it:
// the bytes a peer of any version reads.
const char *kGoldenInitial =
#ifdef UNICODE
#include "golden_initial_wide.inc"
#else
#include "golden_initial_narrow.inc"
#endif
    ;
// The update sent after setUserDND(1) on the service configured in SetUp. Like the initial info it
// has one text per character width, because the strings in the body depend on UNICODE.
const char *kGoldenUpdate =
#ifdef UNICODE
#include "golden_update_wide.inc"
#else
#include "golden_update_narrow.inc"
#endif
    ;

TEST_F(UserInfo, AnArrivingPeerGetsTheGoldenInitialInfoAndChangesGoAsUpdateInfo) {
  LUM_VREN_HUid huid = arrivedPeer();
  auto sent = userInfoSentTo(huid);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(LUM_VREN_EServiceIds_MMS, sent[0].destination);
  EXPECT_EQ(kGoldenInitial, hex(sent[0].bytes));

  // Without this the initial info would still be in the list, and the count of one below would not
  // speak for the update alone.
  m_fake.clearSent();
  ASSERT_EQ(S_OK, m_service->setUserDND(1));
  sent = userInfoSentTo(huid);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kGoldenUpdate, hex(sent[0].bytes));
}

TEST_F(UserInfo, ItsOwnMessagesReadBackAsTheLocalRecord) {
  LUM_VREN_HUid huid = arrivedPeer();
  auto sent = userInfoSentTo(huid);
  ASSERT_EQ(1u, sent.size());
  // The peer answers with the same bytes: what this service wrote, it reads whole.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, messageOf(sent[0].bytes));
  auto updates = m_sink->remoteUpdates();
  ASSERT_EQ(1u, updates.size());
  // A reference into the local copy of the updates, so it stays valid only as long as that copy is
  // neither reassigned nor destroyed.
  const LUM_MMS_TUserInfo &got = updates[0].info;
  EXPECT_TRUE(updates[0].initial);
  EXPECT_EQ("Anna", mmstest::narrow(got.wszFriendlyName));
  EXPECT_EQ("ANNA-DEVICE", mmstest::narrow(got.wszComputerName));
  EXPECT_EQ("Anna Owner", mmstest::narrow(got.wszWinLoginName));
  EXPECT_EQ("anna@example.org", mmstest::narrow(got.wszEmailAddr));
  EXPECT_EQ(1, got.aAppVersion[0]);
  EXPECT_EQ(4, got.aAppVersion[3]);
  EXPECT_EQ("10.0.0.2", mmstest::narrow(got.wszIPAddress)) << "the address of the connection, not the message's";
  EXPECT_EQ(1, got.serviceProfile[LUM_VREN_EServiceIds_MMS].nMajorVersion);
  EXPECT_EQ(19, got.serviceProfile[LUM_VREN_EServiceIds_MMS].nMinorVersion);
}

// Every version from 1.0 to 1.19 sends what its version knows; the rest keeps its default.
TEST_F(UserInfo, ReadsSendersOfEveryVersion) {
  // Each round uses a newly arrived peer, so no field can keep a value that a newer sender left in
  // an earlier round.
  for (int minor = 0; minor <= 19; ++minor) {
    SCOPED_TRACE("sender version 1." + std::to_string(minor));
    PeerInfo info;
    info.minor = minor;
    info.network = "HOME";
    LUM_VREN_HUid huid = arrivedPeer();
    // Drops what the previous round and this arrival reported, so that the count below covers just
    // the one message delivered next.
    m_sink->clear();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    auto updates = m_sink->remoteUpdates();
    ASSERT_EQ(1u, updates.size());
    const LUM_MMS_TUserInfo &got = updates[0].info;
    EXPECT_EQ("Bert", mmstest::narrow(got.wszFriendlyName));
    EXPECT_EQ("bert@example.org", mmstest::narrow(got.wszEmailAddr));
    EXPECT_EQ(LUM_MMS_EDeviceType_PPC, got.eDeviceType);
    EXPECT_EQ(minor >= 1, got.bEmailAvailable != 0);
    EXPECT_EQ(minor >= 2, got.bEnableSharedFiles != 0);
    EXPECT_EQ(minor >= 3 ? "HOME" : "", mmstest::narrow(got.wszNetworkName));
    EXPECT_EQ(minor >= 6, got.bUseCodeWord != 0);
    EXPECT_EQ(minor >= 7 ? LUM_MMS_ELanguage_GERMAN : LUM_MMS_ELanguage_ENGLISH, got.eLanguage);
    EXPECT_EQ(minor >= 8 ? 3 : 2, got.aAppVersion[0]) << "2.0.0.0 from a sender without a version";
    EXPECT_EQ(minor >= 8 ? 1 : 0, got.aAppVersion[3]);
    EXPECT_EQ(minor >= 10, got.bNetMeetingInstalled != 0);
    EXPECT_EQ(minor >= 10, got.bInternetShared != 0);
    EXPECT_EQ(minor >= 12, got.bCalendarSharingEnabled != 0);
    EXPECT_EQ("10.0.0.2", mmstest::narrow(got.wszIPAddress));

    // The same sender's update of the same version reads as well.
    m_sink->clear();
    // Only the status differs from the initial info, and the type becomes 1. The update therefore
    // has to be read by the same version rules and be reported as not initial.
    info.status = LUM_MMS_EUserStatus_AWAY;
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 1));
    updates = m_sink->remoteUpdates();
    ASSERT_EQ(1u, updates.size());
    EXPECT_FALSE(updates[0].initial);
    EXPECT_EQ(LUM_MMS_EUserStatus_AWAY, updates[0].info.eRealStatus);
  }
}

TEST_F(UserInfo, AttributesOfTheInitialInfoReachTheMemberListing) {
  // Builds a tree of three levels, Attributes, CHS and Mood with the value "fine", and saves it to
  // a buffer whose bytes travel inside the peer's initial info.
  NEB_CTextStore attributes(false);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Attributes")));
  auto *service = new NEB_CTextStoreNode(LUM_CString(_T("CHS")));
  auto *attribute = new NEB_CTextStoreNode(LUM_CString(_T("Mood")));
  attribute->setValue(LUM_CString(_T("fine")));
  service->addChild(attribute, true);
  top->addChild(service, true);
  attributes.setTopNode(top);
  NEB_CBuffer buffer;
  ASSERT_EQ(0, attributes.saveToBuffer(buffer));
  PeerInfo info;
  info.attributes.assign(buffer.getData(), buffer.getData() + buffer.getLength());
  LUM_VREN_HUid huid = knownPeer(info);
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, m_service->listUserInfo(huid, &text));
  // The text is copied before it is freed. The service hands the listing to the caller, who has to
  // release it with CoTaskMemFree.
  std::string listing = mmstest::narrow(text);
  CoTaskMemFree(text);
  EXPECT_NE(std::string::npos, listing.find("Mood")) << listing;
  EXPECT_NE(std::string::npos, listing.find("fine")) << listing;
}

// One broken message and the name that a failure is traced with. The makers below capture their
// bytes by value, since the locals they come from are reused or gone by the time the cases run.
struct Hostile {
  std::string name;
  std::function<std::vector<unsigned char>(const std::vector<unsigned char> &)> make;
};

// Broken messages of a known peer: each is dropped whole, and the peer's next update works.
TEST_F(UserInfo, BrokenMessagesAreDroppedWholeAndLaterOnesStillWork) {
  PeerInfo info;
  LUM_VREN_HUid huid = knownPeer(info);
  // The record as the valid initial info left it. Every case below is compared with this one copy.
  LUM_MMS_TUserInfo before;
  ASSERT_TRUE(storedRecord(huid, before));

  std::vector<unsigned char> update = bytesOf(peerMessage(info, 1));
  std::vector<unsigned char> initial = bytesOf(peerMessage(info, 0));
  std::vector<Hostile> cases;
  // Every point at which the message may end early: pops take from the end.
  for (const auto *source : {&update, &initial}) {
    // Stops one short of the full size, because the whole message would be valid. A kept length of
    // 0 gives an empty body; with 100 bytes, a kept length of 3 leaves bytes 97 to 99. The tail is
    // kept because reading starts there, so the reader gets some way before it runs out.
    for (size_t keep = 0; keep < source->size(); ++keep) {
      std::vector<unsigned char> cut(source->end() - std::ptrdiff_t(keep), source->end());
      cases.push_back({"the last " + std::to_string(keep) + " of " + std::to_string(source->size()) + " bytes",
                       [cut](const std::vector<unsigned char> &) { return cut; }});
    }
  }
  // Each type tag changed to one no field has.
  for (size_t at = 0; at < update.size(); ++at) {
    // The search goes by value and not by position. A text or number in the update that contained
    // one of these letters would be altered as well and might still be readable, so the default
    // data of PeerInfo matters here.
    unsigned char byte = update[at];
    if (byte != 'i' && byte != 's' && byte != 'd')
      continue;
    std::vector<unsigned char> bad = update;
    bad[at] = 'x';
    cases.push_back({"byte " + std::to_string(at) + " as a wrong tag", [bad](const std::vector<unsigned char> &) {
                       return bad;
                     }});
  }
  for (int id : {20, -1, 1000}) {
    PeerInfo odd = info;
    // Slot 7 gets the odd id and all the others keep their own index, so a single bad entry in the
    // list has to be enough to drop the message.
    odd.profileIds.clear();
    for (int i = 0; i < LUM_VREN_SERVICE_SLOTS; ++i)
      odd.profileIds.push_back(i == 7 ? id : i);
    std::vector<unsigned char> bytes = bytesOf(peerMessage(odd, 1));
    cases.push_back({"service id " + std::to_string(id), [bytes](const std::vector<unsigned char> &) { return bytes; }});
  }
  for (int status : {-1, 5, 99}) {
    PeerInfo odd = info;
    odd.status = status;
    std::vector<unsigned char> bytes = bytesOf(peerMessage(odd, 1));
    cases.push_back({"status " + std::to_string(status), [bytes](const std::vector<unsigned char> &) { return bytes; }});
  }
  {
    PeerInfo odd = info;
    odd.language = 9;
    std::vector<unsigned char> bytes = bytesOf(peerMessage(odd, 1));
    cases.push_back({"language 9", [bytes](const std::vector<unsigned char> &) { return bytes; }});
    // Back to the valid values, so that each case has one odd field. Otherwise language 9 would
    // already get the message dropped and the public status would go untested.
    odd = info;
    odd.publicStatus = 3;
    bytes = bytesOf(peerMessage(odd, 1));
    cases.push_back({"public status 3", [bytes](const std::vector<unsigned char> &) { return bytes; }});
    odd = info;
    odd.deviceType = 7;
    bytes = bytesOf(peerMessage(odd, 1));
    cases.push_back({"device type 7", [bytes](const std::vector<unsigned char> &) { return bytes; }});
  }
  {
    // A raw block that claims more bytes than the message holds: the initial info begins
    // with the sender's empty resource block (its count, tag 'u', tag 'd').
    std::vector<unsigned char> small = bytesOf(peerMessage(info, 0));
    // The count is stored low byte first, so these four bytes claim 0x7FFFFFFF, or 2147483647, the
    // largest signed 32-bit number. Being at the start of the body, the block is read last: all
    // the other fields have been read by then, and still none of them may reach the record.
    small[0] = 0xFF;
    small[1] = 0xFF;
    small[2] = 0xFF;
    small[3] = 0x7F;
    cases.push_back({"raw block beyond the body", [small](const std::vector<unsigned char> &) { return small; }});
  }
  {
    // A string that claims more characters than the message holds: the friendly name of an
    // update is right below the type.
    std::vector<unsigned char> bytes = update;
    size_t stringTag = bytes.size() - 6; // before the int type (4 bytes and its tag)
    // The type takes the last 5 bytes, so in a body of 100 bytes it fills 95 to 99 and the tag of
    // the name is at 94. The check stops the test if the layout changes, before a wrong byte is
    // altered.
    ASSERT_EQ('s', bytes[stringTag]);
    bytes[stringTag - 4] = 0xFF; // the length's high byte
    cases.push_back({"string longer than the body", [bytes](const std::vector<unsigned char> &) { return bytes; }});
  }
  for (int type : {8, 99, -1}) {
    LUM_CMessage message;
    message.pushInt(type);
    std::vector<unsigned char> bytes = bytesOf(message);
    cases.push_back({"type " + std::to_string(type), [bytes](const std::vector<unsigned char> &) { return bytes; }});
  }
  cases.push_back({"empty", [](const std::vector<unsigned char> &) { return std::vector<unsigned char>(); }});

  // All cases go to the same peer without a reset in between, so damage done by one would also
  // show in those after it.
  for (const Hostile &c : cases) {
    SCOPED_TRACE(c.name);
    m_sink->clear();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, messageOf(c.make(update)));
    EXPECT_TRUE(m_sink->remoteUpdates().empty());
    LUM_MMS_TUserInfo after;
    ASSERT_TRUE(storedRecord(huid, after));
    // Compares the whole record byte by byte, which also covers what lies behind the end of each
    // string.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
  }

  // A valid update with a new status shows that the peer is still known and that the broken
  // messages left nothing behind that disturbs reading.
  PeerInfo later = info;
  later.status = LUM_MMS_EUserStatus_DND;
  m_sink->clear();
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(later, 1));
  auto updates = m_sink->remoteUpdates();
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(LUM_MMS_EUserStatus_DND, updates[0].info.eRealStatus);
}

TEST_F(UserInfo, HugeStringsAreCutToTheirField) {
  PeerInfo info;
  // These strings really are as long as they claim, unlike the broken one above, so the message is
  // accepted and each text is cut to 256 characters.
  info.friendly = std::string(100000, 'F');
  info.network = std::string(5000, 'N');
  LUM_VREN_HUid huid = knownPeer(info);
  LUM_MMS_TUserInfo got;
  ASSERT_TRUE(storedRecord(huid, got));
  EXPECT_EQ(std::string(256, 'F'), mmstest::narrow(got.wszFriendlyName));
  EXPECT_EQ(std::string(256, 'N'), mmstest::narrow(got.wszNetworkName));
}

TEST_F(UserInfo, MessagesOfPeersOutsideTheCacheAreIgnored) {
  testsupport::FakeMiddleware::Peer stranger;
  stranger.uid = LUM_CUid(9, 9, 9, 9);
  LUM_VREN_HUid huid = m_fake.addPeer(stranger); // never arrived
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(PeerInfo(), 0));
  // An update is tried as well as an initial info: neither type may create a record for a peer
  // that has not arrived.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(PeerInfo(), 1));
  EXPECT_TRUE(m_sink->remoteUpdates().empty());
  LUM_MMS_TUserInfo got;
  EXPECT_FALSE(storedRecord(huid, got));
}

TEST_F(UserInfo, ADepartingPeerIsReportedOfflineOnce) {
  LUM_VREN_HUid huid = knownPeer();
  m_sink->clear();
  m_fake.leave(huid);
  // The second departure finds no record any more and must not be reported again.
  m_fake.leave(huid);
  auto updates = m_sink->remoteUpdates();
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, updates[0].info.eStatus);
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, updates[0].info.eRealStatus);
  LUM_MMS_TUserInfo got;
  EXPECT_FALSE(storedRecord(huid, got)) << "a peer no group or list refers to is dropped";
}

// The shown status is the expected eStatus, while eRealStatus keeps what the peer sent. The real
// status is shown if the peer names no network or the same one, ignoring case. Otherwise the
// public status decides: WORK seen from HOME with DND shows an away peer as DND, and REAL_STATUS
// lets AWAY through. An empty local network counts as different from WORK.
struct PublicStatusCase {
  std::string peerNetwork;
  std::string localNetwork;
  int publicStatus;
  int realStatus;
  int shown;
};

TEST_F(UserInfo, PeersOnOtherNetworksAreShownByTheirPublicStatus) {
  const PublicStatusCase cases[] = {
      {"", "HOME", LUM_MMS_EPublicStatus_OFFLINE, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_ONLINE},
      {"WORK", "HOME", LUM_MMS_EPublicStatus_OFFLINE, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_OFFLINE},
      {"WORK", "HOME", LUM_MMS_EPublicStatus_DND, LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND},
      {"WORK", "HOME", LUM_MMS_EPublicStatus_REAL_STATUS, LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_AWAY},
      {"home", "HOME", LUM_MMS_EPublicStatus_OFFLINE, LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_ONLINE},
      {"WORK", "", LUM_MMS_EPublicStatus_OFFLINE, LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE},
  };
  for (const PublicStatusCase &c : cases) {
    SCOPED_TRACE(c.peerNetwork + " seen from " + c.localNetwork);
    // The local network is a preference read when the service is made.
    release();
    {
      LUM_CString app;
      LUM_CApp::getInstance()->getAppNameAndInstance(app);
      LUM_CPreferences(app, _T("MMS"), _T("")).setPreference(_T("Network"), LUM_CString(c.localNetwork.c_str()));
    }
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->activate());
    PeerInfo info;
    info.network = c.peerNetwork;
    info.publicStatus = c.publicStatus;
    info.status = c.realStatus;
    knownPeer(info);
    auto updates = m_sink->remoteUpdates();
    // The sink is not cleared in this loop, so the count of one relies on release() and create()
    // leaving it empty.
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(c.shown, updates[0].info.eStatus);
    EXPECT_EQ(c.realStatus, updates[0].info.eRealStatus);
  }
}

// Authentication needs a secure connection and trust in both directions. Our trust and the
// security come from the connection, while the peer's trust in us arrives in its message, so the
// result is known only after the initial info has been read. Without a secure connection the
// status is NONSECURE, whatever the trust.
TEST_F(UserInfo, SecurityOfThePeerDecidesItsStatusAndAuthentication) {
  struct Case {
    bool secure, trustsUs, weTrust;
    int expected;
    bool authenticated;
  } cases[] = {
      {false, true, true, LUM_MMS_ESecurityStatuses_NONSECURE, false},
      {true, false, true, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, false},
      {true, true, false, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, false},
      {true, true, true, LUM_MMS_ESecurityStatuses_AUTHENTICATED, true},
  };
  for (const Case &c : cases) {
    testsupport::FakeMiddleware::Peer peer;
    peer.secure = c.secure;
    peer.trusted = c.weTrust;
    // Longer than the field on purpose: 80 characters go in and 60 are expected in the record. The
    // name comes from the connection and not from the message.
    peer.certificateUser = std::string(80, 'C');
    LUM_VREN_HUid huid = arrivedPeer(peer);
    PeerInfo info;
    info.trusts = c.trustsUs;
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    LUM_MMS_TUserInfo got;
    ASSERT_TRUE(storedRecord(huid, got));
    EXPECT_EQ(c.expected, got.eSecurityStatus);
    EXPECT_EQ(c.authenticated, m_fake.isAuthenticated(huid));
    EXPECT_EQ(std::string(60, 'C'), mmstest::narrow(got.wszCertificateName));
  }
}

TEST_F(UserInfo, ANewServiceOfTheProcessIsAnnouncedToThePeers) {
  LUM_VREN_HUid huid = knownPeer();
  m_fake.clearSent();
  // A service that does nothing. The overrides exist so that it can be instantiated; the test
  // needs only its registration.
  struct Other : LUM_VREN_CService {
    void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
    void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
    void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
    void onReceiveMsg(LUM_VREN_HUid, LUM_VREN_EServiceIds, LUM_CMessage &, bool) override {}
    void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &,
                               LUM_CArray<LUM_VREN_TFtFileInfo> &, bool, int, LUM_CMessage &) override {}
    void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                              LUM_VREN_EFtStatus, float, int &) override {}
  } other;
  ASSERT_EQ(0, m_fake.registerService(&other, LUM_VREN_EServiceIds_CHS));
  auto sent = userInfoSentTo(huid);
  ASSERT_EQ(1u, sent.size());
  // Read back: the chat service is now in the profile.
  LUM_CMessage message = messageOf(sent[0].bytes);
  // A second peer plays the sender of the captured bytes, so the service itself decodes them and
  // the profile can be checked in the stored record.
  LUM_VREN_HUid echo = arrivedPeer();
  m_fake.deliver(echo, LUM_VREN_EServiceIds_MMS, message);
  LUM_MMS_TUserInfo got;
  ASSERT_TRUE(storedRecord(echo, got));
  EXPECT_EQ(1, got.serviceProfile[LUM_VREN_EServiceIds_CHS].bServiceAvailable);
  // The object is local to this test, so it is unregistered before it goes out of scope and a
  // pointer to it would dangle.
  m_fake.unregisterService(&other);
}

TEST_F(UserInfo, MiddlewareErrorsBecomeServiceErrors) {
  for (int code : {606, 651, 790, 700})
    m_fake.raiseError(code);
  // Four codes go in and three errors are expected, so one of them must pass without a report.
  // Comparing whole vectors also fixes the order.
  EXPECT_EQ((std::vector<int>{LUM_MMS_EErrorCode_DUPLICATE_UID, LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL,
                              LUM_MMS_EErrorCode_LOCAL_CERTIFICATE_INVALID}),
            m_sink->errors);
}

} // namespace
