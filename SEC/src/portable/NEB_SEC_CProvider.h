// The security provider over OpenSSL: the device's certificate and key, TLS sessions over
// the endpoints, and the certificate operations of the middleware. One object serves every
// thread of the process; its own state is guarded by one lock.
#pragma once

#include <openssl/ssl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "NEB_SEC_Bytes.h"
#include "NEB_SEC_CCertificate.h"
#include "NEB_SEC_CKeyStore.h"
#include "NEB_SEC_CSSLProvider.h"

class NEB_SEC_CProvider : public NEB_SEC_CSSLProvider {
public:
  // The folder of the device's certificate and key comes from storeFolder when the provider
  // first needs it, so that the application is set up by then.
  explicit NEB_SEC_CProvider(std::function<std::string()> storeFolder);
  ~NEB_SEC_CProvider() override;

  void getProviderInfo(LUM_CString &name, int &major, int &minor) override;
  int initialize(NEB_SEC_ECryptoTypes cryptoType) override;
  int setPrivateKeyPassword(const LUM_CString &password) override;
  void shutdown() override;
  int createSSLSession(NEB_SEC_ITransport *transport, NEB_SEC_CSSLSession *&session) override;
  int generateLocalCertificate(const LUM_CUid &localUid, const LUM_CString &userName, const LUM_CString &organisation,
                               const LUM_CString &deviceName, const LUM_CString &description, int days) override;
  int exportLocalCertificate(const LUM_CString &path) override;
  int getLocalCertificateInfo(NEB_CCertificateInfo &info) override;
  int getHandshakeCertificate(NEB_CBuffer &certificate) override;
  int getCertificateInfo(const NEB_CBuffer &certificate, NEB_CCertificateInfo &info) override;
  int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag, const LUM_CString &text1,
                      const LUM_CString &text2, int value) override;
  int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match) override;
  int verifySignatureBy(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, const NEB_CBuffer &signer,
                        bool &valid) override;
  int verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool &valid, LUM_CString &text1,
                      LUM_CString &text2, int &value) override;
  int deriveDynamicFingerprint(const NEB_CBuffer &first, const NEB_CBuffer &second, NEB_CBuffer &fingerprint) override;

private:
  // Loads the stored certificate and key on first need; 0 when both are in memory.
  int ensureLocal();
  int loadLocal();
  int adoptLocal(std::unique_ptr<NEB_SEC_CCertificate> certificate, EVP_PKEY *key);
  void dropLocal();
  int encodeKey(EVP_PKEY *key, NEB_SEC_CSecretBytes &out);
  EVP_PKEY *decodeKey(const NEB_SEC_CSecretBytes &encoded, int &result);
  NEB_SEC_CKeyStore &store();
  static int describe(const NEB_SEC_Bytes &bytes, NEB_CCertificateInfo &info);

  std::mutex m_lock;
  std::function<std::string()> m_storeFolder;
  std::unique_ptr<NEB_SEC_CKeyStore> m_pStore;
  NEB_SEC_CSecretBytes m_password;
  std::unique_ptr<NEB_SEC_CCertificate> m_pLocalCertificate;
  EVP_PKEY *m_pLocalKey = nullptr;
  SSL_CTX *m_pContext = nullptr;
};
