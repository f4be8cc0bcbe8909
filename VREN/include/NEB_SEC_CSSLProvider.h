// The security provider: an outside library that gives secure connections, certificates and
// signatures. The middleware loads it from the install folder and asks its export
// NEB_SEC_getSSLProvider for the one provider object. The provider lives as long as its
// library; the middleware never deletes it.
#pragma once

#include "LUM_CString.h"
#include "LUM_CUid.h"
#include "NEB_CBuffer.h"
#include "NEB_CCertificateInfo.h"

enum NEB_SEC_ECryptoTypes { NEB_SEC_ECryptoTypes_DEFAULT = 0 };

// The wire under an SSL session: an endpoint's plain socket. The session reads and writes
// only through it.
class NEB_SEC_ITransport {
public:
  virtual ~NEB_SEC_ITransport() {}
  // Whether this side opened the connection (the client side of the handshake).
  virtual bool isInitiator() = 0;
  // Whether the peer's second security byte is 1.
  virtual bool isPeerSecurityFlagSet() = 0;
  // The byte count, or the socket error value on failure.
  virtual int rawSend(const unsigned char *bytes, int length) = 0;
  virtual int rawReceive(unsigned char *bytes, int length) = 0;
};

// One SSL session over one endpoint, made by the provider.
class NEB_SEC_CSSLSession {
public:
  // Ends the session and frees it; the object is gone afterwards.
  virtual void destroy() = 0;
  // True on success.
  virtual bool handshake() = 0;
  // The byte count, or the socket error value on failure.
  virtual int write(const unsigned char *bytes, int length) = 0;
  virtual int read(unsigned char *bytes, int length) = 0;
  // 0 when the peer's certificate bytes were taken.
  virtual int configure(const NEB_CBuffer &peerCertificate) = 0;
  // False when the session is good after the handshake.
  virtual bool check() = 0;
  // Whether decrypted bytes wait to be read.
  virtual bool hasPendingData() = 0;

protected:
  virtual ~NEB_SEC_CSSLSession() {}
};

class NEB_SEC_CSSLProvider {
public:
  virtual void getProviderInfo(LUM_CString &name, int &major, int &minor) = 0;
  // Called once after loading; the result is not looked at.
  virtual int initialize(NEB_SEC_ECryptoTypes cryptoType) = 0;
  virtual int setPrivateKeyPassword(const LUM_CString &password) = 0;
  // Called once when the middleware shuts down.
  virtual void shutdown() = 0;
  virtual int createSSLSession(NEB_SEC_ITransport *transport, NEB_SEC_CSSLSession *&session) = 0;
  virtual int generateLocalCertificate(const LUM_CUid &localUid, const LUM_CString &text1, const LUM_CString &text2,
                                       const LUM_CString &text3, const LUM_CString &text4, int value) = 0;
  virtual int exportLocalCertificate(const LUM_CString &path) = 0;
  // The certificate is valid when its subject's UID is the local UID.
  virtual int getLocalCertificateInfo(NEB_CCertificateInfo &info) = 0;
  // The certificate sent in the session message.
  virtual int getHandshakeCertificate(NEB_CBuffer &certificate) = 0;
  // 808 when the bytes cannot be read.
  virtual int getCertificateInfo(const NEB_CBuffer &certificate, NEB_CCertificateInfo &info) = 0;
  virtual int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag,
                              const LUM_CString &text1, const LUM_CString &text2, int value) = 0;
  virtual int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match) = 0;
  virtual int verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool &valid,
                              LUM_CString &text1, LUM_CString &text2, int &value) = 0;
  virtual int deriveDynamicFingerprint(const NEB_CBuffer &first, const NEB_CBuffer &second,
                                       NEB_CBuffer &fingerprint) = 0;
  // Whether the signature covers `certificate` and was made by the holder of `signer`, and
  // verifies. A provider that cannot tell the signer finds none valid.
  virtual int verifySignatureBy(const NEB_CBuffer &signature, const NEB_CBuffer &certificate,
                                const NEB_CBuffer &signer, bool &valid) {
    (void)signature;
    (void)certificate;
    (void)signer;
    valid = false;
    return 0;
  }

protected:
  virtual ~NEB_SEC_CSSLProvider() {}
};

// The provider library's one export.
extern "C" typedef NEB_SEC_CSSLProvider *(*NEB_SEC_PFN_getSSLProvider)();
#define NEB_SEC_GET_SSL_PROVIDER_EXPORT "NEB_SEC_getSSLProvider"
