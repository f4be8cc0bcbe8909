#include "NEB_SEC_CSession.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <ctime>

#include "NEB_SEC_CCertificate.h"
#include "NEB_SEC_Results.h"

namespace {

const int kSocketError = -1;
const int kChunk = 16 * 1024;
const unsigned char kSessionContext[] = "NEB_SEC";
// Four groups of 8 hexadecimal digits joined by '-'.
const size_t kUidTextLength = 35;

} // namespace

bool NEB_SEC_CSession::setUpContext(SSL_CTX *context) {
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Sessions are never resumed: every handshake proves both certificates afresh. The
  // server's ticket only tells a TLS 1.3 client that its certificate was accepted.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_BOTH | SSL_SESS_CACHE_NO_INTERNAL);
  SSL_CTX_sess_set_new_cb(context, onNewSession);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  SSL_CTX_set_cert_verify_callback(context, verifyPeer, nullptr);
  return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
         SSL_CTX_set_num_tickets(context, 1) == 1 &&
         SSL_CTX_set_cipher_list(context, "ECDHE+AESGCM:ECDHE+CHACHA20") == 1 &&
         SSL_CTX_set_session_id_context(context, kSessionContext, sizeof(kSessionContext) - 1) == 1;
}

NEB_SEC_CSession *NEB_SEC_CSession::create(SSL_CTX *context, NEB_SEC_ITransport *transport) {
  if (context == nullptr || transport == nullptr)
    return nullptr;
  SSL *ssl = SSL_new(context);
  BIO *incoming = BIO_new(BIO_s_mem());
  BIO *outgoing = BIO_new(BIO_s_mem());
  if (ssl == nullptr || incoming == nullptr || outgoing == nullptr) {
    SSL_free(ssl);
    BIO_free(incoming);
    BIO_free(outgoing);
    return nullptr;
  }
  // An empty memory buffer means "wait for more", not end of file.
  BIO_set_mem_eof_return(incoming, -1);
  BIO_set_mem_eof_return(outgoing, -1);
  SSL_set_bio(ssl, incoming, outgoing);
  if (transport->isInitiator())
    SSL_set_connect_state(ssl);
  else
    SSL_set_accept_state(ssl);
  auto *session = new NEB_SEC_CSession(ssl, incoming, outgoing, transport);
  SSL_set_app_data(ssl, session);
  return session;
}

NEB_SEC_CSession::NEB_SEC_CSession(SSL *ssl, BIO *incoming, BIO *outgoing, NEB_SEC_ITransport *transport)
    : m_pSSL(ssl), m_pIncoming(incoming), m_pOutgoing(outgoing), m_pTransport(transport) {}

// Nothing goes on the wire here: when a session is dropped for a new handshake, the peer
// is already waiting for that handshake, and a closing alert would spoil it.
NEB_SEC_CSession::~NEB_SEC_CSession() { SSL_free(m_pSSL); }

void NEB_SEC_CSession::destroy() { delete this; }

NEB_SEC_CSession *NEB_SEC_CSession::of(SSL *ssl) { return static_cast<NEB_SEC_CSession *>(SSL_get_app_data(ssl)); }

int NEB_SEC_CSession::configure(const NEB_CBuffer &peerCertificate) {
  std::lock_guard<std::mutex> guard(m_lock);
  NEB_SEC_Bytes bytes = NEB_SEC_bytesOf(peerCertificate);
  auto certificate = NEB_SEC_CCertificate::read(bytes);
  if (!certificate)
    return NEB_SEC_EResults_UNREADABLE_CERTIFICATE;
  // The comparison is with the certificate's own encoding, whatever form the peer sent.
  m_expectedPeer = certificate->der();
  m_bConfigured = true;
  return NEB_SEC_EResults_OK;
}

// Replaces the chain check: the peer's certificates are self-signed, and what makes one
// acceptable is that it is exactly the one the peer announced, correctly self-signed.
int NEB_SEC_CSession::verifyPeer(X509_STORE_CTX *store, void *) {
  SSL *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  NEB_SEC_CSession *session = ssl ? of(ssl) : nullptr;
  X509 *presented = X509_STORE_CTX_get0_cert(store);
  if (session == nullptr || presented == nullptr || !session->m_bConfigured) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  X509_up_ref(presented);
  NEB_SEC_CCertificate certificate(presented);
  if (!certificate.sameBytes(session->m_expectedPeer)) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  // The middleware holds the peer to the UID it claims; a certificate without one names
  // no device at all.
  std::string uid = certificate.subject().uid;
  if (uid.size() != kUidTextLength || !LUM_CUid::isValidUid(NEB_SEC_fromUtf8(uid))) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  int fault = certificate.check(time(nullptr));
  // Expiry is the trust decision's business (the certificate record says so); the key
  // proof is what counts here.
  if (fault != X509_V_OK && fault != X509_V_ERR_CERT_HAS_EXPIRED && fault != X509_V_ERR_CERT_NOT_YET_VALID) {
    X509_STORE_CTX_set_error(store, fault);
    return 0;
  }
  return 1;
}

int NEB_SEC_CSession::onNewSession(SSL *ssl, SSL_SESSION *) {
  NEB_SEC_CSession *session = of(ssl);
  if (session != nullptr)
    session->m_bServerAccepted = true;
  return 0;
}

bool NEB_SEC_CSession::flush() {
  unsigned char chunk[kChunk];
  while (BIO_ctrl_pending(m_pOutgoing) > 0) {
    int length = BIO_read(m_pOutgoing, chunk, sizeof(chunk));
    if (length <= 0)
      return false;
    // A socket may take part of a buffer; the rest must still go, in order.
    for (int sent = 0; sent < length;) {
      int count = m_pTransport->rawSend(chunk + sent, length - sent);
      if (count <= 0)
        return false;
      sent += count;
    }
  }
  return true;
}

int NEB_SEC_CSession::feed() {
  unsigned char chunk[kChunk];
  // The receive may wait for the peer; senders on other threads go on meanwhile.
  m_lock.unlock();
  int count = m_pTransport->rawReceive(chunk, sizeof(chunk));
  m_lock.lock();
  if (count > 0 && BIO_write(m_pIncoming, chunk, count) != count)
    return kSocketError;
  return count;
}

bool NEB_SEC_CSession::handshake() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_bHandshakeDone = false;
  if (!m_bConfigured)
    return false;
  for (;;) {
    int result = SSL_do_handshake(m_pSSL);
    // Alerts go out too, so a refused peer hears why instead of waiting.
    bool sent = flush();
    if (result == 1 && sent)
      break;
    if (result == 1 || !sent || SSL_get_error(m_pSSL, result) != SSL_ERROR_WANT_READ || feed() <= 0) {
      ERR_clear_error();
      return false;
    }
  }
  if (!awaitServerAcceptance()) {
    ERR_clear_error();
    return false;
  }
  m_bHandshakeDone = true;
  return true;
}

bool NEB_SEC_CSession::awaitServerAcceptance() {
  if (SSL_is_server(m_pSSL) || SSL_version(m_pSSL) != TLS1_3_VERSION)
    return true;
  while (!m_bServerAccepted) {
    unsigned char byte;
    int result = SSL_peek(m_pSSL, &byte, 1);
    if (!flush())
      return false;
    if (result > 0 || m_bServerAccepted)
      return true;
    if (SSL_get_error(m_pSSL, result) != SSL_ERROR_WANT_READ || feed() <= 0)
      return false;
  }
  return true;
}

bool NEB_SEC_CSession::check() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bHandshakeDone)
    return true;
  if (SSL_get_verify_result(m_pSSL) != X509_V_OK)
    return true;
  X509 *presented = SSL_get1_peer_certificate(m_pSSL);
  if (presented == nullptr)
    return true;
  NEB_SEC_CCertificate certificate(presented);
  return !certificate.sameBytes(m_expectedPeer);
}

int NEB_SEC_CSession::write(const unsigned char *bytes, int length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bHandshakeDone || bytes == nullptr || length < 0)
    return kSocketError;
  if (length == 0)
    return 0;
  int result = SSL_write(m_pSSL, bytes, length);
  if (!flush() || result != length) {
    ERR_clear_error();
    return kSocketError;
  }
  return length;
}

int NEB_SEC_CSession::read(unsigned char *bytes, int length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bHandshakeDone || bytes == nullptr || length <= 0)
    return kSocketError;
  for (;;) {
    int result = SSL_read(m_pSSL, bytes, length);
    // Reading may have produced records to answer (a key update).
    if (!flush())
      return kSocketError;
    if (result > 0)
      return result;
    int error = SSL_get_error(m_pSSL, result);
    if (error == SSL_ERROR_ZERO_RETURN)
      return 0;
    if (error != SSL_ERROR_WANT_READ) {
      ERR_clear_error();
      return kSocketError;
    }
    int received = feed();
    if (received <= 0)
      return received;
  }
}

bool NEB_SEC_CSession::hasPendingData() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bHandshakeDone)
    return false;
  if (SSL_pending(m_pSSL) > 0)
    return true;
  if (BIO_ctrl_pending(m_pIncoming) == 0)
    return false;
  // Received bytes may be only part of a record, or records without data: decode what is
  // here without touching the socket, so the caller never waits on a quiet peer.
  unsigned char byte;
  int result = SSL_peek(m_pSSL, &byte, 1);
  flush();
  if (result <= 0)
    ERR_clear_error();
  return result > 0;
}
