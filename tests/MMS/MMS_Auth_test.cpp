// Certificates and peer authentication through the fake middleware with its fake provider:
// the methods over the middleware's certificate calls, the messages of both roles byte by
// byte, the decision after acceptance, the events of every state, and what a hostile peer
// can send.
#include "MmsTestSupport.h"

#include "FakeSecureMiddleware.h"

#include <filesystem>
#include <fstream>

using mmstest::hex;
using mmstest::messageOf;
using mmstest::PeerInfo;
using mmstest::peerMessage;
using testsupport::FakeSecureMiddleware;

namespace {

// These are the answers the tests expect from the service. kStoreNotWritable belongs to a
// certificate import that returns 785; the other failures tried here, an import returning 780 and
// a signing returning 5, both give kSigningFailed.
const HRESULT kNoTransaction = HRESULT(0x800404BA);
const HRESULT kStoreNotWritable = HRESULT(0x800404BB);
const HRESULT kSigningFailed = HRESULT(0x800404BC);
const HRESULT kNoProvider = HRESULT(0x8004025C);

// The mode an AUTH_START carries. The initiator picks it from what the peer's user information
// says, while a responder takes it from the request it received.
enum { CODEWORD = 1, IMPORT = 2, PLAIN = 3 };
// The sub-types of MANUAL_AUTH on the wire. They are not the client's command codes: the command
// CANCEL is 3, but 3 on the wire is SIGNATURE and a cancel is sent as 4.
enum { ACCEPTED = 0, DENIED = 1, TIMED_OUT = 2, SIGNATURE = 3, CANCELLED = 4 };

// The AUTH_START of an initiator.
LUM_CMessage authStart(unsigned int id, bool match, int timeout, int mode, unsigned long nonce = 0x01020304) {
  // A message is read from its end, so the fields are pushed in reverse: the type 2 goes in last
  // and is popped first, then id, match flag, timeout, mode and nonce.
  LUM_CMessage m;
  // Only code-word mode carries a nonce. It is pushed first, so a reader meets it after the mode
  // that tells whether it is there.
  if (mode == CODEWORD)
    m.pushULong(nonce);
  // Mode 0 builds a start that ends at the timeout, with neither mode nor nonce behind it.
  if (mode != 0)
    m.pushInt(mode);
  m.pushInt(timeout);
  m.pushByte(match ? 1 : 0);
  m.pushUnsigned(id);
  m.pushInt(2);
  return m;
}

// A MANUAL_AUTH whose payload the function pushes.
LUM_CMessage manual(bool senderInitiator, unsigned int id, unsigned char subType,
                    const std::function<void(LUM_CMessage &)> &payload = nullptr) {
  // The payload goes in before the header, so the reader pops type 3, the sender's role, the id
  // and the sub-type before it reaches the payload.
  LUM_CMessage m;
  if (payload)
    payload(m);
  m.pushByte(subType);
  m.pushUnsigned(id);
  m.pushByte(senderInitiator ? 1 : 0);
  m.pushInt(3);
  return m;
}

// The length is a parameter of its own and not taken from the bytes, so that a test can announce
// more bytes than the message holds.
void signaturePayload(LUM_CMessage &m, const std::string &bytes, unsigned int length) {
  if (!bytes.empty())
    m.push(bytes.data(), unsigned(bytes.size()));
  m.pushUnsigned(length);
}

std::string hexOf(const LUM_CMessage &message) { return hex(message); }

// The fixture for one activated service on the fake middleware. The tests play the peer by
// delivering its messages through m_fake, play the client through control(), and then look at
// three places: the events in m_sink, the messages m_fake recorded as sent, and the name of the
// transaction's state.
class Auth : public mmstest::ServiceTestOf<FakeSecureMiddleware> {
protected:
  void SetUp() override {
    ServiceTestOf::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->activate());
  }
  void TearDown() override {
    // The switch is not part of the fixture, so it would outlast the test that set it. Resetting
    // it here works even when an ASSERT left the test early.
    win32::setRandomUnavailableForTests(false);
    ServiceTestOf::TearDown();
  }
  // A connected, secure peer whose user information has been read; its certificate names
  // the user "Bert<n>".
  LUM_VREN_HUid peer(int minor = 19, bool codeWord = true) {
    testsupport::FakeMiddleware::Peer p;
    p.secure = true;
    // The name grows with the number of peers, so each peer in a test gets a certificate of its
    // own and trusting one does not trust another.
    p.certificateUser = "Bert" + std::to_string(m_peers + 1);
    LUM_VREN_HUid huid = arrivedPeer(p);
    PeerInfo info;
    info.minor = minor;
    info.codeWord = codeWord;
    // The user information has to arrive before a start, because the peer's minor version and its
    // code-word ability decide the mode and the layout of the messages.
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    return huid;
  }
  std::string peerCertificate(LUM_VREN_HUid huid) {
    return FakeSecureMiddleware::certificateOf(m_fake.peer(huid).certificateUser);
  }
  // Call this before start() or requestFrom() when the test wants a local match: the match flag
  // already goes out in the AUTH_START.
  void trustPeer(LUM_VREN_HUid huid) { m_fake.trust(huid, peerCertificate(huid)); }
  unsigned int start(LUM_VREN_HUid huid) {
    // A recognisable value, so that a start that fails without writing the handle shows up in the
    // later checks.
    unsigned int handle = 0xDEAD;
    EXPECT_EQ(S_OK, m_service->startAuthentication(huid, &handle));
    return handle;
  }
  // The responder's handle of a request the peer starts.
  unsigned int requestFrom(LUM_VREN_HUid huid, unsigned int id, bool match, int mode) {
    // Counting before and after proves that this delivery made exactly one request event, so the
    // last entry is the one that belongs to it.
    size_t before = requests().size();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, authStart(id, match, 30, mode));
    auto all = requests();
    EXPECT_EQ(before + 1, all.size());
    return all.empty() ? 0xDEAD : all.back().transaction;
  }
  std::vector<mmstest::EventSink::AuthStatus> statuses() {
    // Returns a copy taken under the sink's lock, so the caller can walk through it while further
    // events arrive.
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    return m_sink->authStatuses;
  }
  std::vector<mmstest::EventSink::AuthRequest> requests() {
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    return m_sink->authRequests;
  }
  void clearEvents() {
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    m_sink->authStatuses.clear();
    m_sink->authRequests.clear();
  }
  int lastStatus() {
    auto all = statuses();
    // -1 stands for no event at all, which is also how the table in EventsOfEveryState writes it.
    return all.empty() ? -1 : all.back().status;
  }
  // The name is empty once the transaction has ended, so comparing with "" is the test for "gone".
  std::string state(unsigned int handle) { return object().authStateName(handle); }
  HRESULT control(unsigned int handle, int code, int parameter = 7) {
    // The code is a plain int cast to the enum, so that a test can also send a command that does
    // not exist, such as 9.
    return m_service->controlAuthentication(handle, static_cast<LUM_MMS_EAuthCodes>(code), parameter);
  }
  // The sub-types of MANUAL_AUTH sent to the peer, in order.
  std::vector<int> sentSubTypes(LUM_VREN_HUid huid) {
    std::vector<int> types;
    for (const auto &sent : m_fake.sentTo(huid)) {
      LUM_CMessage m = messageOf(sent.bytes);
      // Messages of other types are skipped. For type 3 the role and the id have to be popped
      // first, since the sub-type lies behind them.
      if (m.popInt() != 3)
        continue;
      m.popByte();
      m.popUnsigned();
      types.push_back(m.popByte());
    }
    return types;
  }
  LUM_MMS_TUserInfo record(LUM_VREN_HUid huid) {
    LUM_MMS_TUserInfo info;
    std::memset(&info, 0, sizeof(info));
    EXPECT_TRUE(storedRecord(huid, info));
    return info;
  }
};

// ---- the methods over the middleware ----

TEST_F(Auth, WithoutAProviderTheCertificateMethodsSayNoProvider) {
  m_fake.provider = false;
  // Starts as 1, so the 0 checked below shows that the method writes the flag even when it fails.
  char flag = 1;
  EXPECT_EQ(kNoProvider, m_service->isValidCertificatePresent(&flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(kNoProvider, m_service->generateLocalCertificate(const_cast<LPWSTR>(u"Anna"),
                                                              const_cast<LPWSTR>(u"PC"), 365));
  EXPECT_EQ(kNoProvider, m_service->exportLocalCertificate(const_cast<LPWSTR>(u"/tmp/none")));
  EXPECT_EQ(kNoProvider, m_service->setPeersAuthenticationsTrusted(1, 1));
  int count = 5;
  LUM_MMS_TCertificateInfo *infos = nullptr;
  EXPECT_EQ(kNoProvider, m_service->getTrustedCertificateInfos(&count, &infos));
  // A well-formed uid is needed to get as far as the provider check. The malformed text further
  // down gets E_INVALIDARG with the provider still missing, so the uid is parsed first.
  LUM_CString uidText = static_cast<const LUM_CString &>(LUM_CUid(1, 2, 3, 4));
  std::u16string uid(static_cast<const WCHAR *>(uidText.wc_str()));
  EXPECT_EQ(kNoProvider, m_service->removePeerCertificate(const_cast<LPWSTR>(uid.c_str())));
  EXPECT_EQ(E_INVALIDARG, m_service->removePeerCertificate(const_cast<LPWSTR>(u"no uid")));
  EXPECT_EQ(S_OK, m_service->isSecurityInstalled(&flag));
  EXPECT_EQ(0, flag);
  // The mode does not depend on the provider: a start still goes out.
  LUM_VREN_HUid huid = peer();
  m_fake.clearSent();
  start(huid);
  EXPECT_EQ(1u, m_fake.sentTo(huid).size());
}

TEST_F(Auth, LocalCertificateChecksAndGeneration) {
  struct Case {
    int middleware;
    HRESULT expected;
    char present;
  } cases[] = {{0, S_OK, 1}, {801, HRESULT(0x800404B3), 0}, {901, HRESULT(0x800404B3), 0}, {791, HRESULT(0x80040317), 0}};
  for (const Case &c : cases) {
    m_fake.validCertificateResult = c.middleware;
    // 7 is neither answer, so both the 1 and the 0 expected here must have been written by the
    // call, also when it returns an error.
    char present = 7;
    EXPECT_EQ(c.expected, m_service->isValidCertificatePresent(&present)) << c.middleware;
    EXPECT_EQ(c.present, present);
  }
  // Drops the events so far, so that the one local update counted below can only come from the
  // generation.
  m_sink->clear();
  ASSERT_EQ(S_OK, m_service->generateLocalCertificate(const_cast<LPWSTR>(u"Anna New"), const_cast<LPWSTR>(u"PC"), 30));
  LUM_MMS_TCertificateInfo info;
  ASSERT_EQ(S_OK, m_service->getLocalCertificateInfo(&info));
  EXPECT_EQ("Anna New", mmstest::narrow(info.m_szUserName));
  EXPECT_EQ(1u, m_sink->localUpdates()) << "the local record is fired with its new certificate name";

  ASSERT_EQ(S_OK, m_service->setAuthenticationTimeout(45));
  int timeout = 0;
  ASSERT_EQ(S_OK, m_service->getAuthenticationTimeout(&timeout));
  EXPECT_EQ(45, timeout);
}

TEST_F(Auth, TrustedCertificatesAndInBandCertificate) {
  int count = 9;
  // A pointer that is not null and a count that is not 0, so the checks prove that an empty list
  // resets both out parameters.
  LUM_MMS_TCertificateInfo *infos = reinterpret_cast<LUM_MMS_TCertificateInfo *>(&count);
  ASSERT_EQ(S_OK, m_service->getTrustedCertificateInfos(&count, &infos));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, infos);

  testsupport::FakeMiddleware::Peer p;
  p.secure = true;
  // 70 characters, more than the record's name takes: the tests below expect the first 60 both in
  // the trusted list and in the in-band certificate.
  p.certificateUser = std::string(70, 'L');
  LUM_VREN_HUid huid = arrivedPeer(p);
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(PeerInfo(), 0));
  trustPeer(huid);
  ASSERT_EQ(S_OK, m_service->getTrustedCertificateInfos(&count, &infos));
  ASSERT_EQ(1, count);
  EXPECT_EQ(std::string(60, 'L'), mmstest::narrow(infos[0].m_szUserName));
  // The array is allocated by the service and owned by the caller, who has to release it with
  // CoTaskMemFree.
  CoTaskMemFree(infos);

  unsigned int handle = start(huid);
  LUM_MMS_TCertificateInfo inBand;
  ASSERT_EQ(S_OK, m_service->getInBandCertificateInfo(handle, &inBand));
  EXPECT_EQ(std::string(60, 'L'), mmstest::narrow(inBand.m_szUserName));

  // The in-band certificate against files: equal, one byte off, longer, shorter.
  std::string certificate = peerCertificate(huid);
  std::string changed = certificate;
  changed[3] ^= 1;
  struct Case {
    std::string bytes;
    char match;
  } cases[] = {{certificate, 1}, {changed, 0}, {certificate + "x", 0}, {certificate.substr(1), 0}, {"", 0}};
  std::filesystem::path file = m_home.path() / "peer.cer";
  for (const Case &c : cases) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the service opens the file. Opening it again empties the file, so a shorter case leaves no
    // rest of a longer one.
    std::ofstream(file, std::ios::binary) << c.bytes;
    char match = 7;
    ASSERT_EQ(S_OK, m_service->compareToInBandCertificate(handle, const_cast<LPWSTR>(mmstest::wide(file.string()).c_str()),
                                                          &match));
    EXPECT_EQ(c.match, match) << c.bytes;
  }
  // An unreadable file is an error and not a mismatch, yet match must still be written, here from
  // 7 to 0.
  char match = 7;
  EXPECT_NE(S_OK, m_service->compareToInBandCertificate(handle, const_cast<LPWSTR>(u"/nonexistent/x.cer"), &match));
  EXPECT_EQ(0, match);

  unsigned char mine[3], theirs[3];
  // Only one transaction was started, so this handle was not given out. All four methods must
  // report the missing transaction, and the comparison does so whatever its file name is.
  const unsigned int unknown = handle + 100;
  EXPECT_EQ(kNoTransaction, control(unknown, LUM_MMS_EAuthCodes_ACCEPT));
  EXPECT_EQ(kNoTransaction, m_service->compareToInBandCertificate(unknown, const_cast<LPWSTR>(u"x"), &match));
  EXPECT_EQ(kNoTransaction, m_service->getInBandCertificateInfo(unknown, &inBand));
  EXPECT_EQ(kNoTransaction, m_service->deriveDynamicFingerprints(unknown, mine, theirs));
}

// Each number: five low bits of a digest byte shifted left once, plus one bit of the salt;
// the peer's numbers are what the peer computes as its own from the same salt.
TEST_F(Auth, DynamicFingerprintsMatchCrosswise) {
  LUM_VREN_HUid huid = peer();
  unsigned int handle = start(huid);
  // The low byte 0xC6 is what counts as the salt below. Its three lowest bits, from bit 0 up, are
  // 0, 1 and 1, so the three numbers must be even, odd and odd.
  const unsigned long nonce = 0xA5A5A5C6;
  // The peer's acceptance brings the nonce. Neither side knows the other's certificate, so the
  // transaction stays open afterwards and its handle can still be asked for fingerprints.
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [&](LUM_CMessage &m) {
                   m.pushULong(nonce);
                   m.pushByte(0);
                 }));
  unsigned char mine[3], theirs[3];
  ASSERT_EQ(S_OK, m_service->deriveDynamicFingerprints(handle, mine, theirs));
  // Computes the three numbers independently of the service from the same digest call. For
  // example, a digest byte 0xB3 at index 1 gives 0xB3 & 0x1F = 19, shifted to 38, plus salt bit 1,
  // which is 39.
  auto numbers = [&](const std::string &certificate) {
    unsigned char salt = 0xC6;
    NEB_CBuffer digest;
    EXPECT_EQ(0, m_fake.deriveDynamicFingerprint(FakeSecureMiddleware::bytes(certificate), NEB_CBuffer(&salt, 1, true),
                                                 digest));
    std::vector<int> out;
    for (int i = 0; i < 3; ++i)
      out.push_back(((digest.getData()[i] & 0x1F) << 1) | ((salt >> i) & 1));
    return out;
  };
  EXPECT_EQ(numbers(FakeSecureMiddleware::certificateOf("Anna")), std::vector<int>(mine, mine + 3));
  EXPECT_EQ(numbers(peerCertificate(huid)), std::vector<int>(theirs, theirs + 3));
  for (int i = 0; i < 3; ++i) {
    // Five bits of digest and one of salt make at most (31 << 1) | 1 = 63.
    EXPECT_LT(mine[i], 64);
    EXPECT_EQ((0xC6 >> i) & 1, mine[i] & 1);
    // The lowest bit comes from the salt alone, so it is the same on both sides, whichever
    // certificates are involved.
    EXPECT_EQ(mine[i] & 1, theirs[i] & 1);
  }
}

// ---- messages byte by byte ----

TEST_F(Auth, StartMessagesByMode) {
  win32::setRandomUnavailableForTests(true); // the nonce is then 0
  struct Case {
    const char *what;
    int minor;
    bool codeWord;
    bool trusted;
    const char *modePart;
  } cases[] = {
      {"code word", 19, true, false, "0000000076" "0100000069"},
      {"import: peer without code words", 19, false, true, "0200000069"},
      {"plain: peer at 1.8", 8, true, false, "00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_VREN_HUid huid = peer(c.minor, c.codeWord);
    // Trust has to be there before the start, since it is what turns the match byte of the message
    // into 01.
    if (c.trusted)
      trustPeer(huid);
    m_fake.clearSent();
    unsigned int handle = start(huid);
    auto sent = m_fake.sentTo(huid);
    ASSERT_EQ(1u, sent.size());
    // The handle is the transaction's id on the wire. Its value is not fixed, so the expected
    // bytes are made by encoding it the same way.
    LUM_CMessage id;
    id.pushUnsigned(handle);
    // After the mode part come the timeout 30 (1e and the tag 69), the match byte without a tag,
    // the id, and the type 2 at the very end. In code-word mode the part in front is the nonce 0
    // with tag 76 and mode 1; import has no nonce, and a peer at 1.8 gets a single zero byte
    // instead.
    std::string expected = std::string(c.modePart) + "1e00000069" + (c.trusted ? "01" : "00") + hexOf(id) + "0200000069";
    EXPECT_EQ(expected, hex(sent[0].bytes));
  }
}

TEST_F(Auth, ResponderMessages) {
  win32::setRandomUnavailableForTests(true);
  struct Case {
    const char *what;
    int minor;
    const char *payload; // before sub-type, id, flag and type
  } cases[] = {
      {"initiator at 1.11: nonce then match", 11, "0000000076" "00"},
      {"initiator at 1.10: match only", 10, "00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_VREN_HUid huid = peer(c.minor);
    // The peer picks the id 77, and the answer has to carry it as 4d00000075. The handle returned
    // here is the local name of the transaction and does not appear in the message.
    unsigned int handle = requestFrom(huid, 77, false, CODEWORD);
    m_fake.clearSent();
    ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_ACCEPT));
    auto sent = m_fake.sentTo(huid);
    ASSERT_EQ(1u, sent.size());
    // Behind the payload follow the sub-type ACCEPTED, the id 77, the role 00 because the sender
    // is the responder, and the type 3.
    EXPECT_EQ(std::string(c.payload) + "00" "4d00000075" "00" "0300000069", hex(sent[0].bytes));
  }
  // SIGNATURE: the signed copy raw, its length, then the header.
  LUM_VREN_HUid huid = peer(17);
  // The peer's start says it already knows this device, while this device does not know the peer.
  // Only the local side is left to authenticate, hence MustAuthPeer after the acceptance.
  unsigned int handle = requestFrom(huid, 78, true, IMPORT);
  ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_ACCEPT));
  ASSERT_EQ("MustAuthPeer", state(handle));
  m_fake.clearSent();
  ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE, 12));
  EXPECT_EQ(12, m_fake.lastSignValue()) << "the client's parameter outside code-word mode";
  // What is sent is the peer's own certificate signed by the local device, not the local
  // certificate.
  std::string signedCopy = FakeSecureMiddleware::signedCopyOf(peerCertificate(huid), "CERT:Anna");
  LUM_CMessage expected;
  expected.push(signedCopy.data(), unsigned(signedCopy.size()));
  expected.pushUnsigned(unsigned(signedCopy.size()));
  expected.pushByte(SIGNATURE);
  expected.pushUnsigned(78);
  expected.pushByte(0);
  expected.pushInt(3);
  auto sent = m_fake.sentTo(huid);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(hexOf(expected), hex(sent[0].bytes));
}

// ---- the decision after acceptance ----

TEST_F(Auth, DecisionAfterAcceptance) {
  // Each row gives who already trusts whom and what must follow. A match on both sides ends the
  // transaction with status 9 in both modes shown. A match on one side only leaves the other to
  // authenticate, except at 1.18 in code-word mode, where anything less than two matches goes to
  // Mutual.
  struct Case {
    int minor;
    int mode;
    bool local, peerMatch;
    int status;
    const char *next; // "" when the transaction has ended
  } cases[] = {
      {18, CODEWORD, false, false, 3, "Mutual"},      {18, CODEWORD, true, false, 3, "Mutual"},
      {18, CODEWORD, false, true, 3, "Mutual"},       {18, CODEWORD, true, true, 9, ""},
      {17, CODEWORD, true, false, 5, "PeerMustAuth"}, {17, CODEWORD, false, true, 3, "MustAuthPeer"},
      {17, CODEWORD, false, false, 3, "Mutual"},      {17, CODEWORD, true, true, 9, ""},
      {18, IMPORT, false, true, 10, "MustAuthPeer"},  {18, IMPORT, true, false, 11, "PeerMustAuth"},
      {18, IMPORT, false, false, 10, "Mutual"},       {18, IMPORT, true, true, 9, ""},
  };
  for (const Case &c : cases) {
    // The same row must hold for both roles. The initiator decides when the peer's acceptance
    // arrives, the responder when its own client accepts.
    for (bool initiator : {true, false}) {
      SCOPED_TRACE(std::string(initiator ? "initiator" : "responder") + " 1." + std::to_string(c.minor) + " mode " +
                   std::to_string(c.mode) + " L" + std::to_string(c.local) + " P" + std::to_string(c.peerMatch));
      LUM_VREN_HUid huid = peer(c.minor, c.mode == CODEWORD);
      if (c.local)
        trustPeer(huid);
      clearEvents();
      unsigned int handle;
      if (initiator) {
        handle = start(huid);
        m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [&](LUM_CMessage &m) {
                         // The match byte is pushed after the nonce, so it is read before it.
                         m.pushULong(5);
                         m.pushByte(c.peerMatch ? 1 : 0);
                       }));
      } else {
        // Here the peer's match flag comes with its AUTH_START. The id 500 can serve every row,
        // because each one has a fresh peer.
        handle = requestFrom(huid, 500, c.peerMatch, c.mode);
        ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_ACCEPT));
      }
      // One event and no more for the whole decision; the start or request before it must not have
      // fired a status.
      ASSERT_EQ(1u, statuses().size());
      EXPECT_EQ(c.status, lastStatus());
      EXPECT_EQ(initiator, statuses()[0].initiator);
      EXPECT_EQ(handle, statuses()[0].transaction);
      EXPECT_EQ(c.next, state(handle));
      // Success has to show in two places, the stored user record and the middleware's own view of
      // the connection.
      if (c.status == 9) {
        EXPECT_EQ(LUM_MMS_ESecurityStatuses_AUTHENTICATED, record(huid).eSecurityStatus);
        EXPECT_TRUE(m_fake.isAuthenticated(huid));
      }
    }
  }
  // A peer older than 1.9 is authenticated plainly.
  LUM_VREN_HUid old = peer(8);
  clearEvents();
  unsigned int handle = start(old);
  // The acceptance of such an old peer carries the match byte alone, with no nonce.
  m_fake.deliver(old, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
  EXPECT_EQ(LUM_MMS_EAuthStatuses_MUST_AUTH_PEER, lastStatus());
  EXPECT_EQ("Mutual", state(handle));
}

// ---- every event in every state ----

struct Setup {
  const char *state;
  bool initiator;
};

TEST_F(Auth, EventsOfEveryState) {
  // How each state is reached: a fresh peer and transaction each time.
  auto reach = [&](const std::string &name, LUM_VREN_HUid &huid) -> unsigned int {
    bool responder = name == "WaitDecision";
    // The states in which one side is left to act need a peer at 1.17. At 1.18 in code-word mode a
    // one-sided match would lead to Mutual instead.
    huid = peer(name == "Mutual" ? 18 : 17);
    // Trusting the peer while it answers 0 leaves the peer to act. MustAuthPeer is the reverse,
    // with no trust here and a 1 from the peer, and Mutual has neither.
    if (name == "PeerMustAuth")
      trustPeer(huid);
    unsigned int handle = responder ? requestFrom(huid, 900, false, CODEWORD) : start(huid);
    if (!responder && name != "WaitResponse") {
      bool peerMatch = name == "MustAuthPeer";
      m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [&](LUM_CMessage &m) {
                       m.pushULong(1);
                       m.pushByte(peerMatch ? 1 : 0);
                     }));
    }
    EXPECT_EQ(name, state(handle));
    return handle;
  };
  struct Event {
    const char *what;
    int command;    // -1: a message instead
    int subType;    // of the message
  };
  // Twelve events, six commands and six messages, with one unknown number in each half. Five
  // states make 60 combinations: ten have a row in the next table, ten are cancels from either
  // side, and the other 40 must change nothing.
  const Event events[] = {{"ACCEPT", 0, 0},     {"DENY", 1, 0},         {"TIMEOUT", 2, 0},        {"CANCEL", 3, 0},
                          {"AUTHENTICATE", 4, 0}, {"command 9", 9, 0},  {"ACCEPTED", -1, 0},      {"DENIED", -1, 1},
                          {"TIMED_OUT", -1, 2},   {"SIGNATURE", -1, 3}, {"CANCELLED", -1, 4},     {"sub-type 9", -1, 9}};
  // Holds only the combinations that differ from the defaults in the loop. In Mutual the order of
  // the two signatures is free: whoever signs first leaves the other side to act, and only the
  // local signing fires a status.
  struct Expect {
    const char *state;
    const char *event;
    int status;       // -1: none
    const char *next; // "" ended
    int sent;         // sub-type sent, -1 none
  } expected[] = {
      {"WaitResponse", "ACCEPTED", 3, "Mutual", -1},        {"WaitResponse", "DENIED", 0, "", -1},
      {"WaitResponse", "TIMED_OUT", 1, "", -1},             {"WaitDecision", "ACCEPT", 3, "Mutual", ACCEPTED},
      {"WaitDecision", "DENY", -1, "", DENIED},             {"WaitDecision", "TIMEOUT", -1, "", TIMED_OUT},
      {"MustAuthPeer", "AUTHENTICATE", 9, "", SIGNATURE},   {"PeerMustAuth", "SIGNATURE", 9, "", -1},
      {"Mutual", "AUTHENTICATE", 5, "PeerMustAuth", SIGNATURE}, {"Mutual", "SIGNATURE", -1, "MustAuthPeer", -1},
  };
  for (const char *name : {"WaitResponse", "WaitDecision", "MustAuthPeer", "PeerMustAuth", "Mutual"}) {
    for (const Event &event : events) {
      SCOPED_TRACE(std::string(name) + " / " + event.what);
      LUM_VREN_HUid huid = 0;
      unsigned int handle = reach(name, huid);
      bool initiator = std::string(name) != "WaitDecision";
      // On the wire a transaction goes by the initiator's id, which is the local handle if this
      // device started it and the peer's 900 otherwise.
      unsigned int id = initiator ? handle : 900;
      // Reaching the state has already fired events and sent messages. They are cleared so that
      // the checks see only the effect of the one event.
      clearEvents();
      m_fake.clearSent();
      if (event.command >= 0) {
        // A command that does not fit the state is ignored and still returns S_OK, so only the
        // state, the events and the sent messages can tell the difference.
        EXPECT_EQ(S_OK, control(handle, event.command));
      } else {
        // The role flag names the sender, so the peer's message carries the opposite of the local
        // role.
        m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(!initiator, id, static_cast<unsigned char>(event.subType),
                                                              [&](LUM_CMessage &m) {
                                                                if (event.subType == SIGNATURE) {
                                                                  // The signature a peer is expected to send: this
                                                                  // device's certificate, signed by the peer.
                                                                  std::string s = FakeSecureMiddleware::signedCopyOf("CERT:Anna", peerCertificate(huid));
                                                                  signaturePayload(m, s, unsigned(s.size()));
                                                                } else if (event.subType == ACCEPTED) {
                                                                  m.pushULong(1);
                                                                  m.pushByte(0);
                                                                }
                                                              }));
      }
      // Defaults: cancels end everywhere, everything else is ignored.
      int status = -1, sent = -1;
      std::string next = name;
      if (std::string(event.what) == "CANCEL") {
        status = 6, next = "", sent = CANCELLED;
      } else if (std::string(event.what) == "CANCELLED") {
        status = 7, next = "";
      }
      // A matching row overrides the defaults. The cancels have no rows, so what was set for them
      // above stays.
      for (const Expect &e : expected) {
        if (std::string(e.state) == name && std::string(e.event) == event.what) {
          status = e.status;
          next = e.next;
          sent = e.sent;
        }
      }
      EXPECT_EQ(next, state(handle));
      EXPECT_EQ(status, lastStatus());
      // At most one status per event; an ignored one fires none.
      EXPECT_EQ(status < 0 ? 0u : 1u, statuses().size());
      std::vector<int> sentTypes = sentSubTypes(huid);
      EXPECT_EQ(sent < 0 ? std::vector<int>{} : std::vector<int>{sent}, sentTypes);
    }
  }
}

// ---- signatures, failures, ends ----

TEST_F(Auth, SignaturesAreKeptOnlyWhenTheyVerify) {
  // Each case's bytes from the peer's certificate; "PEER" stands for it.
  struct Case {
    const char *what;
    const char *certificate;
    const char *signer;
    int length; // -1: the bytes' own length; above 15000: raw bytes of that length
    int lengthAdded;
    bool imported;
  } cases[] = {
      {"valid", "CERT:Anna", "PEER", -1, 0, true},
      {"signed for another certificate", "CERT:Eve", "PEER", -1, 0, false},
      {"made by another device", "CERT:Anna", "CERT:Eve", -1, 0, false},
      {"this device's own signature of the peer, handed back", "PEER", "CERT:Anna", -1, 0, false},
      {"length 15001", "", "", 15001, 0, false},
      {"length beyond the bytes present", "CERT:Anna", "PEER", -1, 40, false},
      {"length 0", "", "", 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_VREN_HUid huid = peer(17);
    trustPeer(huid);
    auto named = [&](const char *text) { return std::string(text) == "PEER" ? peerCertificate(huid) : std::string(text); };
    std::string bytes = c.length == 0 ? std::string()
                        : c.length > 0 ? std::string(size_t(c.length), 's')
                                       : FakeSecureMiddleware::signedCopyOf(named(c.certificate), named(c.signer));
    // Only one case adds to the length: it announces 40 bytes more than it sends.
    unsigned int length = unsigned(bytes.size()) + unsigned(c.lengthAdded);
    unsigned int handle = start(huid);
    // The peer is trusted here and reports no match, so the transaction waits for the peer's
    // signature.
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [](LUM_CMessage &m) {
                     m.pushULong(1);
                     m.pushByte(0);
                   }));
    ASSERT_EQ("PeerMustAuth", state(handle));
    clearEvents();
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, SIGNATURE, [&](LUM_CMessage &m) {
                     signaturePayload(m, bytes, length);
                   }));
    EXPECT_EQ(LUM_MMS_EAuthStatuses_SUCCESSFUL, lastStatus()) << "the status does not depend on the signature";
    EXPECT_EQ("", state(handle));
    bool imported = false;
    // The fake keeps the signatures of all cases so far, so the search goes by this case's own
    // peer.
    for (const auto &signature : m_fake.signatures())
      imported = imported || signature.first == huid;
    EXPECT_EQ(c.imported, imported);
  }
}

TEST_F(Auth, AuthenticateWhileTheStoreCannotWriteCanBeRepeated) {
  LUM_VREN_HUid huid = peer(18);
  unsigned int handle = start(huid);
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [](LUM_CMessage &m) {
                   m.pushULong(1);
                   m.pushByte(0);
                 }));
  ASSERT_EQ("Mutual", state(handle));
  clearEvents();
  m_fake.clearSent();
  // The import into the store fails while the signing works.
  m_fake.importResult = 785;
  // A failure must leave the transaction as it was, with no status and no message to the peer, or
  // the client could not simply try again.
  EXPECT_EQ(kStoreNotWritable, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE, 3));
  EXPECT_EQ("Mutual", state(handle));
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(m_fake.sentTo(huid).empty());
  // The value is recorded although the import failed, so the signing comes before the import. The
  // client's 3 is ignored in this mode.
  EXPECT_EQ(25, m_fake.lastSignValue()) << "code-word mode signs with 25";
  m_fake.importResult = 780;
  EXPECT_EQ(kSigningFailed, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE));
  m_fake.importResult = 0;
  m_fake.signResult = 5;
  // A failed signing gives the same code as the import result 780, so the client cannot tell the
  // two apart.
  EXPECT_EQ(kSigningFailed, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE));
  m_fake.signResult = 0;
  ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE));
  EXPECT_EQ("PeerMustAuth", state(handle));
  EXPECT_EQ(LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD, lastStatus());
  // The store holds the peer's certificate with this device's signature, not the bare certificate.
  EXPECT_EQ(FakeSecureMiddleware::signedCopyOf(peerCertificate(huid), "CERT:Anna"), m_fake.stored()[huid]);
}

TEST_F(Auth, CancelAfterAuthenticateRemovesTheImportedCertificate) {
  for (int minor : {18, 17}) {
    SCOPED_TRACE(minor);
    LUM_VREN_HUid huid = peer(minor);
    unsigned int handle = start(huid);
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [minor](LUM_CMessage &m) {
                     m.pushULong(1);
                     // At 1.17 the peer reports a match, so the local signing is the last step and
                     // ends the transaction. At 1.18 it reports none, so the peer still has to
                     // sign and there is something left to cancel.
                     m.pushByte(minor == 17 ? 1 : 0);
                   }));
    ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_AUTHENTICATE));
    ASSERT_EQ(1u, m_fake.stored().count(huid));
    if (minor == 18) {
      ASSERT_EQ("PeerMustAuth", state(handle));
      ASSERT_EQ(S_OK, control(handle, LUM_MMS_EAuthCodes_CANCEL));
      EXPECT_EQ(0u, m_fake.stored().count(huid)) << "removed again";
    } else {
      EXPECT_EQ("", state(handle)) << "authenticated at once: nothing left to cancel";
      EXPECT_EQ(1u, m_fake.stored().count(huid));
    }
  }
}

TEST_F(Auth, APeerLeavingEndsItsTransactions) {
  LUM_VREN_HUid huid = peer();
  LUM_VREN_HUid other = peer();
  unsigned int mine = start(huid);
  // One transaction in each role with the same peer, as both kinds have to end when it leaves.
  unsigned int theirs = requestFrom(huid, 3, false, CODEWORD);
  unsigned int kept = start(other);
  clearEvents();
  m_fake.leave(huid);
  auto all = statuses();
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(LUM_MMS_EAuthStatuses_PEER_OFFLINE, all[0].status);
  EXPECT_EQ(LUM_MMS_EAuthStatuses_PEER_OFFLINE, all[1].status);
  EXPECT_EQ("", state(mine));
  EXPECT_EQ("", state(theirs));
  EXPECT_EQ("WaitResponse", state(kept));
  // Two transactions have ended by now, yet the new handle is larger than the newest one and does
  // not fill a gap.
  unsigned int again = start(huid);
  EXPECT_GT(again, kept) << "handles are never reused";
}

// ---- what a hostile peer can send ----

TEST_F(Auth, HostileMessagesChangeNothing) {
  LUM_VREN_HUid bert = peer(18);
  LUM_VREN_HUid eve = peer(18);
  // Two transactions are open, one in each role, so the messages below have something to hit in
  // both.
  unsigned int handle = start(bert);                       // Anna initiates with Bert
  unsigned int answering = requestFrom(bert, 40, false, CODEWORD); // and answers Bert's request 40
  clearEvents();
  m_fake.clearSent();

  std::vector<std::pair<std::string, LUM_CMessage>> attacks;
  // Every front cut of a good AUTH_START and of a good MANUAL_AUTH.
  LUM_CMessage fullStart = authStart(41, false, 30, CODEWORD);
  // The front holds what was pushed first and is read last, so growing cuts take the nonce, then
  // the mode, then the timeout, and so on towards the type.
  for (unsigned int cut = 0; cut < fullStart.size(); ++cut) {
    LUM_CMessage part;
    part.push(fullStart.data() + cut, fullStart.size() - cut);
    if (cut >= 4) // keep the type so the message reaches the handler
      attacks.push_back({"AUTH_START without its first " + std::to_string(cut) + " bytes", part});
  }
  for (int mode : {0, 4, -1, 99, 1000})
    attacks.push_back({"AUTH_START mode " + std::to_string(mode), authStart(42, false, 30, mode == 0 ? 0 : mode)});
  LUM_CMessage accepted = manual(false, handle, ACCEPTED, [](LUM_CMessage &m) {
    m.pushULong(1);
    m.pushByte(0);
  });
  // The message has 18 bytes: nonce 5, match 1, sub-type 1, id 5, role 1, type 5. The cuts run
  // from 1 to 13, and the last one leaves the 5 bytes of the type alone.
  for (unsigned int cut = 1; cut + 5 <= accepted.size(); ++cut) {
    LUM_CMessage part;
    part.push(accepted.data() + cut, accepted.size() - cut);
    attacks.push_back({"ACCEPTED without its first " + std::to_string(cut) + " bytes", part});
  }
  // One byte stands where the five bytes of the length are expected.
  LUM_CMessage truncatedSignature = manual(false, handle, SIGNATURE, [](LUM_CMessage &m) { m.pushByte(1); });
  attacks.push_back({"SIGNATURE whose length is cut", truncatedSignature});
  attacks.push_back({"sub-type 200", manual(false, handle, 200)});
  // DENIED would end a waiting transaction. Here the sender claims to be the initiator of one that
  // this device started, so the id alone must not be enough to find it.
  attacks.push_back({"MANUAL_AUTH naming the wrong role", manual(true, handle, DENIED)});
  attacks.push_back({"MANUAL_AUTH with an unknown id", manual(false, 4711, DENIED)});
  attacks.push_back({"type only", [] { LUM_CMessage m; m.pushInt(3); return m; }()});
  for (auto &attack : attacks) {
    SCOPED_TRACE(attack.first);
    m_fake.deliver(bert, LUM_VREN_EServiceIds_MMS, attack.second);
  }
  // A third device injects into the pair's transactions.
  std::string signature = FakeSecureMiddleware::signedCopyOf("CERT:Anna", peerCertificate(eve));
  m_fake.deliver(eve, LUM_VREN_EServiceIds_MMS, manual(false, handle, CANCELLED));
  m_fake.deliver(eve, LUM_VREN_EServiceIds_MMS, manual(true, 40, CANCELLED));
  m_fake.deliver(eve, LUM_VREN_EServiceIds_MMS, manual(false, handle, SIGNATURE, [&](LUM_CMessage &m) {
                   signaturePayload(m, signature, unsigned(signature.size()));
                 }));
  m_fake.deliver(eve, LUM_VREN_EServiceIds_MMS, manual(false, handle, ACCEPTED, [](LUM_CMessage &m) {
                   m.pushULong(1);
                   m.pushByte(1);
                 }));

  EXPECT_EQ("WaitResponse", state(handle));
  EXPECT_EQ("WaitDecision", state(answering));
  EXPECT_TRUE(statuses().empty());
  // The list was cleared after the genuine request, so an entry here could only come from one of
  // the messages above.
  EXPECT_TRUE(requests().empty()) << "no broken start made a request";
  EXPECT_TRUE(m_fake.signatures().empty());
  EXPECT_TRUE(m_fake.sent().empty());

  // Bert's real messages still work afterwards.
  m_fake.deliver(bert, LUM_VREN_EServiceIds_MMS, manual(true, 40, CANCELLED));
  EXPECT_EQ("", state(answering));
  EXPECT_EQ(LUM_MMS_EAuthStatuses_PEER_CANCEL, lastStatus());
}

TEST_F(Auth, APeerHasAtMostFourOpenRequests) {
  LUM_VREN_HUid huid = peer();
  // Ten starts with different ids, none of them answered: the first four make requests and the
  // other six leave no event.
  for (unsigned int id = 0; id < 10; ++id)
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, authStart(id, false, 30, CODEWORD));
  ASSERT_EQ(4u, requests().size());
  EXPECT_EQ(30, requests()[0].timeout);
  ASSERT_EQ(S_OK, control(requests()[0].transaction, LUM_MMS_EAuthCodes_DENY));
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, authStart(11, false, 30, CODEWORD));
  // The sink counts requests ever fired, not open ones, so 5 means that one more came through
  // after the denial.
  EXPECT_EQ(5u, requests().size()) << "room again once one is answered";
  LUM_VREN_HUid other = peer();
  m_fake.deliver(other, LUM_VREN_EServiceIds_MMS, authStart(12, false, 30, CODEWORD));
  EXPECT_EQ(6u, requests().size()) << "the bound is per peer";
}

} // namespace
