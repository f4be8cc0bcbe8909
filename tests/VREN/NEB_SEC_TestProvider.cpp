// A security provider for tests: it does no cryptography. It answers every operation with
// success and writes the calls the middleware makes to the file named by
// NEB_SEC_TEST_LOG, one per line, so that a test in another process can read them.
// NEB_SEC_TEST_NULL_PROVIDER=1 makes the export answer no object.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NEB_SEC_CSSLProvider.h"

namespace {
void logCall(const std::string &line) {
  const char *file = std::getenv("NEB_SEC_TEST_LOG");
  if (file == nullptr || *file == 0)
    return;
  if (FILE *log = std::fopen(file, "a")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

std::string textOf(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

class TestProvider : public NEB_SEC_CSSLProvider {
public:
  void getProviderInfo(LUM_CString &name, int &major, int &minor) override {
    name = _T("Test provider");
    major = 1;
    minor = 2;
  }
  int initialize(NEB_SEC_ECryptoTypes cryptoType) override {
    logCall("initialize:" + std::to_string(int(cryptoType)));
    return 0;
  }
  int setPrivateKeyPassword(const LUM_CString &password) override {
    logCall("setPrivateKeyPassword:" + textOf(password));
    return 0;
  }
  void shutdown() override { logCall("shutdown"); }
  int createSSLSession(NEB_SEC_ITransport *, NEB_SEC_CSSLSession *&session) override {
    session = nullptr;
    return 1;
  }
  int generateLocalCertificate(const LUM_CUid &, const LUM_CString &, const LUM_CString &, const LUM_CString &,
                               const LUM_CString &, int) override {
    return 0;
  }
  int exportLocalCertificate(const LUM_CString &) override { return 0; }
  // A certificate that belongs to no device (the null UID).
  int getLocalCertificateInfo(NEB_CCertificateInfo &info) override {
    info = NEB_CCertificateInfo();
    return 0;
  }
  int getHandshakeCertificate(NEB_CBuffer &certificate) override {
    certificate = NEB_CBuffer();
    return 0;
  }
  int getCertificateInfo(const NEB_CBuffer &, NEB_CCertificateInfo &info) override {
    info = NEB_CCertificateInfo();
    return 0;
  }
  int signCertificate(NEB_CBuffer &, const NEB_CBuffer &, bool, const LUM_CString &, const LUM_CString &,
                      int) override {
    return 0;
  }
  int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match) override {
    match = first == second;
    return 0;
  }
  int verifySignature(const NEB_CBuffer &, const NEB_CBuffer &, bool &valid, LUM_CString &, LUM_CString &,
                      int &) override {
    valid = false;
    return 0;
  }
  int deriveDynamicFingerprint(const NEB_CBuffer &, const NEB_CBuffer &, NEB_CBuffer &fingerprint) override {
    fingerprint = NEB_CBuffer();
    return 0;
  }
};

TestProvider s_provider;
} // namespace

extern "C" __attribute__((visibility("default"))) NEB_SEC_CSSLProvider *NEB_SEC_getSSLProvider() {
  const char *nullProvider = std::getenv("NEB_SEC_TEST_NULL_PROVIDER");
  if (nullProvider != nullptr && std::string(nullProvider) == "1")
    return nullptr;
  return &s_provider;
}
