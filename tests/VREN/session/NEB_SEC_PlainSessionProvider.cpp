// A security provider for session tests whose SSL session succeeds without cryptography:
// its handshake exchanges nothing and its records are the plain bytes. A certificate is the
// text "uid=<UID>"; any other bytes cannot be read (808). This lets a test run the path
// after a successful SSL handshake, where the certificate's UID is compared with the UID
// the peer claims.
#include <cstring>
#include <string>

#include "NEB_SEC_CSSLProvider.h"

namespace {
class PlainSession : public NEB_SEC_CSSLSession {
public:
  explicit PlainSession(NEB_SEC_ITransport *transport) : m_pTransport(transport) {}
  void destroy() override { delete this; }
  bool handshake() override { return true; }
  int write(const unsigned char *bytes, int length) override { return m_pTransport->rawSend(bytes, length); }
  int read(unsigned char *bytes, int length) override { return m_pTransport->rawReceive(bytes, length); }
  int configure(const NEB_CBuffer &) override { return 0; }
  bool check() override { return false; }
  bool hasPendingData() override { return false; }

private:
  NEB_SEC_ITransport *m_pTransport;
};

class PlainSessionProvider : public NEB_SEC_CSSLProvider {
public:
  void getProviderInfo(LUM_CString &name, int &major, int &minor) override {
    name = _T("Plain session provider");
    major = 1;
    minor = 0;
  }
  int initialize(NEB_SEC_ECryptoTypes) override { return 0; }
  int setPrivateKeyPassword(const LUM_CString &) override { return 0; }
  void shutdown() override {}
  int createSSLSession(NEB_SEC_ITransport *transport, NEB_SEC_CSSLSession *&session) override {
    session = new PlainSession(transport);
    return 0;
  }
  int generateLocalCertificate(const LUM_CUid &, const LUM_CString &, const LUM_CString &, const LUM_CString &,
                               const LUM_CString &, int) override {
    return 0;
  }
  int exportLocalCertificate(const LUM_CString &) override { return 0; }
  int getLocalCertificateInfo(NEB_CCertificateInfo &) override { return 0; }
  int getHandshakeCertificate(NEB_CBuffer &certificate) override {
    static const char text[] = "uid=local";
    certificate.setData(reinterpret_cast<unsigned char *>(const_cast<char *>(text)), sizeof(text) - 1, true);
    return 0;
  }
  int getCertificateInfo(const NEB_CBuffer &certificate, NEB_CCertificateInfo &info) override {
    std::string text(reinterpret_cast<const char *>(certificate.getData()), certificate.getLength());
    if (text.rfind("uid=", 0) != 0)
      return 808;
    info.m_cData = certificate;
    return info.m_cSubject.m_cUid.assignFrom(LUM_CString(text.substr(4).c_str())) == 0 ? 0 : 808;
  }
  int signCertificate(NEB_CBuffer &, const NEB_CBuffer &, bool, const LUM_CString &, const LUM_CString &, int) override {
    return 0;
  }
  int compareCertificateSubjects(const NEB_CBuffer &, const NEB_CBuffer &, bool &) override { return 0; }
  int verifySignature(const NEB_CBuffer &, const NEB_CBuffer &, bool &, LUM_CString &, LUM_CString &, int &) override {
    return 0;
  }
  int deriveDynamicFingerprint(const NEB_CBuffer &, const NEB_CBuffer &, NEB_CBuffer &) override { return 0; }
};

PlainSessionProvider s_provider;
} // namespace

extern "C" __attribute__((visibility("default"))) NEB_SEC_CSSLProvider *NEB_SEC_getSSLProvider() {
  return &s_provider;
}
