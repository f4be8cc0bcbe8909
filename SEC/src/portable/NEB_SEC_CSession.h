// One TLS session over an endpoint's plain socket. OpenSSL works on two memory buffers; the
// session moves their contents over the transport itself, so the endpoint's framing and
// threads stay as they are. Both sides present their certificate, and each side accepts
// only the certificate that its peer already sent in the session message.
#pragma once

#include <openssl/ssl.h>

#include <mutex>

#include "NEB_SEC_Bytes.h"
#include "NEB_SEC_CSSLProvider.h"

class NEB_SEC_CSession : public NEB_SEC_CSSLSession {
public:
  // The context must carry the local certificate and key (NEB_SEC_CSession::setUpContext).
  // Null when OpenSSL cannot make a session.
  static NEB_SEC_CSession *create(SSL_CTX *context, NEB_SEC_ITransport *transport);
  // Settings every context of the provider gets; false when OpenSSL refuses one.
  static bool setUpContext(SSL_CTX *context);

  void destroy() override;
  bool handshake() override;
  int write(const unsigned char *bytes, int length) override;
  int read(unsigned char *bytes, int length) override;
  int configure(const NEB_CBuffer &peerCertificate) override;
  bool check() override;
  bool hasPendingData() override;

private:
  NEB_SEC_CSession(SSL *ssl, BIO *incoming, BIO *outgoing, NEB_SEC_ITransport *transport);
  ~NEB_SEC_CSession() override;

  static int verifyPeer(X509_STORE_CTX *store, void *unused);
  static int onNewSession(SSL *ssl, SSL_SESSION *session);
  static NEB_SEC_CSession *of(SSL *ssl);

  // Sends what OpenSSL has written; false when the transport fails.
  bool flush();
  // One receive from the transport into OpenSSL; the transport's count. Called with the
  // lock held; lets it go while it waits.
  int feed();
  // A server accepts the client's certificate only at the end of a TLS 1.3 handshake; the
  // client waits for the ticket the server sends then, so a refused client learns it here.
  bool awaitServerAcceptance();

  // Reading runs on the socket's thread while any thread may send: OpenSSL's session
  // object takes one caller at a time.
  std::mutex m_lock;
  SSL *m_pSSL;
  BIO *m_pIncoming;
  BIO *m_pOutgoing;
  NEB_SEC_ITransport *m_pTransport;
  NEB_SEC_Bytes m_expectedPeer;
  bool m_bConfigured = false;
  bool m_bHandshakeDone = false;
  bool m_bServerAccepted = false;
};
