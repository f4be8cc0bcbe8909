// TLS sessions between two devices' providers over a socket pair, as two endpoints run them.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <future>
#include <thread>

#include "SecTestSupport.h"

using namespace sectest;

namespace {

struct Side {
  Side(Device &device, int socket, bool initiator) : transport(socket, initiator) {
    EXPECT_EQ(0, device.provider->createSSLSession(&transport, session));
  }
  ~Side() {
    if (session)
      session->destroy();
  }
  // Configure with the certificate of the peer's session message, then handshake and check
  // as the endpoint does; true when the session is good.
  bool connect(const std::vector<unsigned char> &announced) {
    if (session->configure(bufferOf(announced)) != 0)
      return false;
    return session->handshake() && !session->check();
  }
  SocketTransport transport;
  NEB_SEC_CSSLSession *session = nullptr;
};

// Both sides at once, the acceptor on its own thread, as on two socket threads.
std::pair<bool, bool> connectBoth(Side &initiator, const std::vector<unsigned char> &initiatorSees, Side &acceptor,
                                  const std::vector<unsigned char> &acceptorSees) {
  auto accepted = std::async(std::launch::async, [&] { return acceptor.connect(acceptorSees); });
  bool initiated = initiator.connect(initiatorSees);
  return {initiated, accepted.get()};
}

std::string readText(NEB_SEC_CSSLSession *session, size_t length) {
  std::string text;
  unsigned char chunk[256];
  while (text.size() < length) {
    int got = session->read(chunk, static_cast<int>(std::min(sizeof(chunk), length - text.size())));
    if (got <= 0)
      break;
    text.append(reinterpret_cast<char *>(chunk), static_cast<size_t>(got));
  }
  return text;
}

int writeText(NEB_SEC_CSSLSession *session, const std::string &text) {
  return session->write(reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
}

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(0, alice.generate(_T("Alice"), _T("Laptop")));
    ASSERT_EQ(0, bob.generate(_T("Bob"), _T("Desk")));
    ASSERT_EQ(0, carol.generate(_T("Carol"), _T("Phone")));
  }
  Device alice{"alice"}, bob{"bob"}, carol{"carol"};
  SocketPair wire;
};

} // namespace

TEST_F(SessionTest, SessionCarriesDataBothWaysAndTheWireNeverShowsIt) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  auto [initiated, accepted] = connectBoth(initiator, bob.certificate(), acceptor, alice.certificate());
  ASSERT_TRUE(initiated);
  ASSERT_TRUE(accepted);

  const std::string question = "frame: hello Bob, this is Alice speaking in plain words";
  const std::string answer = "frame: hello Alice, Bob answering with a secret of his own";
  ASSERT_EQ(static_cast<int>(question.size()), writeText(initiator.session, question));
  EXPECT_EQ(question, readText(acceptor.session, question.size()));
  ASSERT_EQ(static_cast<int>(answer.size()), writeText(acceptor.session, answer));
  EXPECT_EQ(answer, readText(initiator.session, answer.size()));

  EXPECT_FALSE(contains(initiator.transport.sent(), question));
  EXPECT_FALSE(contains(acceptor.transport.sent(), answer));
  EXPECT_FALSE(contains(initiator.transport.sent(), "hello"));
}

TEST_F(SessionTest, SocketThatTakesAndGivesFewBytesAtATimeStillCarriesTheSession) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  initiator.transport.limitChunks(7);
  acceptor.transport.limitChunks(5);
  auto [initiated, accepted] = connectBoth(initiator, bob.certificate(), acceptor, alice.certificate());
  ASSERT_TRUE(initiated);
  ASSERT_TRUE(accepted);
  const std::string text(3000, 'q');
  auto received = std::async(std::launch::async, [&] { return readText(acceptor.session, text.size()); });
  EXPECT_EQ(3000, writeText(initiator.session, text));
  EXPECT_EQ(text, received.get());
}

TEST_F(SessionTest, DataLeftInTheSessionIsReportedUntilRead) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  auto [initiated, accepted] = connectBoth(initiator, bob.certificate(), acceptor, alice.certificate());
  ASSERT_TRUE(initiated && accepted);
  EXPECT_FALSE(acceptor.session->hasPendingData());

  ASSERT_EQ(6, writeText(initiator.session, "first."));
  ASSERT_EQ(7, writeText(initiator.session, "second."));
  // Let both records arrive, so that one read takes them off the socket together.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ("fir", readText(acceptor.session, 3));
  EXPECT_TRUE(acceptor.session->hasPendingData());
  EXPECT_EQ("st.second.", readText(acceptor.session, 10));
  EXPECT_FALSE(acceptor.session->hasPendingData());
}

TEST_F(SessionTest, RenegotiationIsAFreshHandshakeOverTheSameConnection) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  ASSERT_TRUE(connectBoth(initiator, bob.certificate(), acceptor, alice.certificate()).first);
  ASSERT_EQ(6, writeText(initiator.session, "before"));
  EXPECT_EQ("befor", readText(acceptor.session, 5));
  EXPECT_EQ("e", readText(acceptor.session, 1));

  // Each side drops its session without a word on the wire and starts again.
  initiator.session->destroy();
  acceptor.session->destroy();
  ASSERT_EQ(0, alice.provider->createSSLSession(&initiator.transport, initiator.session));
  ASSERT_EQ(0, bob.provider->createSSLSession(&acceptor.transport, acceptor.session));
  auto [initiated, accepted] = connectBoth(initiator, bob.certificate(), acceptor, alice.certificate());
  ASSERT_TRUE(initiated);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(5, writeText(acceptor.session, "after"));
  EXPECT_EQ("after", readText(initiator.session, 5));
}

// As on an endpoint: the socket thread reads while other threads send on the same session.
TEST_F(SessionTest, SendingFromOtherThreadsWhileReadingKeepsBothStreamsIntact) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  ASSERT_TRUE(connectBoth(initiator, bob.certificate(), acceptor, alice.certificate()).first);
  const int rounds = 200;
  std::string expected;
  for (int i = 0; i < rounds; ++i)
    expected += "message " + std::to_string(i) + ";";
  auto sendAll = [&](NEB_SEC_CSSLSession *session) {
    for (int i = 0; i < rounds; ++i)
      if (writeText(session, "message " + std::to_string(i) + ";") <= 0)
        return false;
    return true;
  };
  auto initiatorSends = std::async(std::launch::async, sendAll, initiator.session);
  auto acceptorSends = std::async(std::launch::async, sendAll, acceptor.session);
  auto initiatorReads = std::async(std::launch::async, [&] { return readText(initiator.session, expected.size()); });
  std::string acceptorGot = readText(acceptor.session, expected.size());
  EXPECT_TRUE(initiatorSends.get());
  EXPECT_TRUE(acceptorSends.get());
  EXPECT_EQ(expected, acceptorGot);
  EXPECT_EQ(expected, initiatorReads.get());
}

// Each side accepts only the certificate its peer announced in the session message; a peer
// that shows another (another device's, so another UID) is refused on both sides, and the
// refused side learns it from its own handshake.
TEST_F(SessionTest, PeerShowingAnotherCertificateThanAnnouncedIsRefused) {
  struct Case {
    const char *name;
    bool initiatorLies; // which side announced Carol's certificate without holding it
  };
  const Case cases[] = {
      {"acceptor announces Carol's certificate but holds Bob's", false},
      {"initiator announces Carol's certificate but holds Alice's", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    Side initiator(alice, pair.fds[0], true), acceptor(bob, pair.fds[1], false);
    std::vector<unsigned char> initiatorSees = c.initiatorLies ? bob.certificate() : carol.certificate();
    std::vector<unsigned char> acceptorSees = c.initiatorLies ? carol.certificate() : alice.certificate();
    auto [initiated, accepted] = connectBoth(initiator, initiatorSees, acceptor, acceptorSees);
    EXPECT_FALSE(initiated);
    EXPECT_FALSE(accepted);
  }
}

TEST_F(SessionTest, SessionWithoutAnnouncedCertificateOrWithUnreadableOneIsRefused) {
  Side initiator(alice, wire.fds[0], true), acceptor(bob, wire.fds[1], false);
  std::vector<unsigned char> garbage = {0x30, 0x03, 0x01, 0x02, 0x03};
  EXPECT_EQ(808, initiator.session->configure(bufferOf(garbage)));
  EXPECT_EQ(808, initiator.session->configure(NEB_CBuffer()));
  // Unconfigured, a session does not even start: nothing it could accept.
  EXPECT_FALSE(initiator.session->handshake());
  EXPECT_TRUE(initiator.session->check());
  unsigned char byte = 'x';
  EXPECT_EQ(-1, initiator.session->write(&byte, 1));
  EXPECT_EQ(-1, initiator.session->read(&byte, 1));
}

TEST_F(SessionTest, PeerThatHangsUpDuringTheHandshakeEndsItWithoutWaiting) {
  Side initiator(alice, wire.fds[0], true);
  ASSERT_EQ(0, initiator.session->configure(bufferOf(bob.certificate())));
  wire.closeEnd(1);
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(initiator.session->handshake());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(SessionTest, PeerThatStaysSilentLetsTheHandshakeFailWhenTheTransportGivesUp) {
  Side acceptor(bob, wire.fds[1], false);
  ASSERT_EQ(0, acceptor.session->configure(bufferOf(alice.certificate())));
  // The transport waits its bounded time and reports nothing received.
  EXPECT_FALSE(acceptor.session->handshake());
}

TEST(SessionWithoutCertificate, DeviceWithoutLocalCertificateMakesNoSession) {
  Device nobody("nobody");
  SocketPair wire;
  SocketTransport transport(wire.fds[0], true);
  NEB_SEC_CSSLSession *session = reinterpret_cast<NEB_SEC_CSSLSession *>(1);
  EXPECT_EQ(901, nobody.provider->createSSLSession(&transport, session));
  EXPECT_EQ(nullptr, session);
}

namespace {

// A plain OpenSSL peer with a device's stored certificate and key, limited to one protocol
// version, standing in for an older implementation.
bool rawPeer(Device &device, int socket, bool server, int version) {
  SSL_CTX *context = SSL_CTX_new(TLS_method());
  std::vector<unsigned char> certificate = readFile(device.keyFolder + "/local.cer");
  std::vector<unsigned char> key = readFile(device.keyFolder + "/local.key");
  const unsigned char *cursor = certificate.data();
  X509 *x509 = d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size()));
  BIO *memory = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
  EVP_PKEY *pkey = PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr);
  BIO_free(memory);
  SSL_CTX_use_certificate(context, x509);
  SSL_CTX_use_PrivateKey(context, pkey);
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, [](int, X509_STORE_CTX *) { return 1; });
  // A peer that never answers must not hold the test.
  timeval limit{2, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  SSL *ssl = SSL_new(context);
  SSL_set_fd(ssl, socket);
  bool done = (server ? SSL_accept(ssl) : SSL_connect(ssl)) == 1;
  if (done) {
    char byte = 0;
    done = SSL_write(ssl, "k", 1) == 1 && SSL_read(ssl, &byte, 1) == 1 && byte == 'k';
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  X509_free(x509);
  EVP_PKEY_free(pkey);
  ERR_clear_error();
  return done;
}

} // namespace

// TLS 1.2 is the oldest protocol a session speaks, in either role.
TEST_F(SessionTest, PeerSpeakingTls12IsServedAndOlderProtocolsAreRefused) {
  struct Case {
    const char *name;
    int version;
    bool providerInitiates;
    bool accepted;
  };
  const Case cases[] = {
      {"TLS 1.2 server", TLS1_2_VERSION, true, true},
      {"TLS 1.2 client", TLS1_2_VERSION, false, true},
      {"TLS 1.1 server", TLS1_1_VERSION, true, false},
      {"TLS 1.1 client", TLS1_1_VERSION, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    auto peer = std::async(std::launch::async, [&] {
      bool done = rawPeer(bob, pair.fds[1], c.providerInitiates, c.version);
      // Hang up so a refused provider side stops waiting at once.
      pair.closeEnd(1);
      return done;
    });
    Side provider(alice, pair.fds[0], c.providerInitiates);
    bool connected = provider.connect(bob.certificate());
    if (connected) {
      unsigned char byte = 0;
      connected = provider.session->read(&byte, 1) == 1 && byte == 'k' && provider.session->write(&byte, 1) == 1;
    }
    EXPECT_EQ(c.accepted, connected);
    EXPECT_EQ(c.accepted, peer.get());
  }
}

// A certificate that names no device (no UID) is refused even when it was announced.
TEST_F(SessionTest, PeerWhoseCertificateCarriesNoUidIsRefused) {
  Device noUid("nouid");
  std::filesystem::create_directories(noUid.keyFolder);
  bool made = false;
  std::string output = run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
                           " -subj '/CN=Nobody/OU=Nowhere' -keyout '" + noUid.keyFolder + "/local.key' -outform DER"
                           " -out '" + noUid.keyFolder + "/local.cer'",
                           &made);
  ASSERT_TRUE(made) << output;
  std::vector<unsigned char> announced = readFile(noUid.keyFolder + "/local.cer");

  auto peer = std::async(std::launch::async, [&] {
    bool done = rawPeer(noUid, wire.fds[1], true, TLS1_3_VERSION);
    wire.closeEnd(1);
    return done;
  });
  Side provider(alice, wire.fds[0], true);
  EXPECT_FALSE(provider.connect(announced));
  EXPECT_FALSE(peer.get());
}
