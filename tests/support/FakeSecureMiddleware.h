// The fake middleware with a security provider of its own making: a local certificate, each
// peer's certificate as presented in its session, a store of trusted peer certificates and
// signatures, and signing, verifying and fingerprint digests that are plain functions of the
// bytes. Certificates are the text "CERT:" followed by the subject's user name; a signed copy
// is "SIGNED(" + the certificate + ")BY(" + the signer's certificate + ")". Without a provider every call answers 604 as the
// plain fake does.
#pragma once

#include "FakeMiddleware.h"

#include <cstdio>
#include <set>

namespace testsupport {

// Each override first looks at `provider` and, when it is false, mostly hands the call to the base
// class. With a provider, the settable results decide success, and the certificate texts flow
// between the signing, importing and verifying methods, so a copy signed here also verifies here.
class FakeSecureMiddleware : public FakeMiddleware {
public:
  bool provider = true;
  std::string localUser = "Anna";
  // Zero means a certificate is present, any other value means none. A successful
  // generateLocalCertificate sets it back to 0.
  int validCertificateResult = 0; // what isValidCertificatePresent answers
  int importResult = 0;           // what importPeerCertificate answers (785: store not writable)
  int signResult = 0;
  int generateResult = 0;         // what generateLocalCertificate answers
  int exportResult = 0;           // what exportLocalCertificate answers (after writing part of the file)

  // The buffer has to hold its own copy of the bytes, since callers pass temporaries that are gone
  // once the statement ends. The cast is there only because the constructor takes a non-const
  // pointer.
  static NEB_CBuffer bytes(const std::string &text) {
    return NEB_CBuffer(reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())), unsigned(text.size()), true);
  }
  static std::string text(const NEB_CBuffer &buffer) {
    return std::string(reinterpret_cast<const char *>(buffer.getData()), buffer.getLength());
  }
  static std::string certificateOf(const std::string &user) { return "CERT:" + user; }
  // For Anna's certificate signed by Bob this gives "SIGNED(CERT:Anna)BY(CERT:Bob)".
  static std::string signedCopyOf(const std::string &certificate, const std::string &signer) {
    return "SIGNED(" + certificate + ")BY(" + signer + ")";
  }

  // The store of trusted peer certificates, by handle; signatures taken; certificates removed.
  std::map<LUM_VREN_HUid, std::string> stored() {
    std::lock_guard<std::mutex> guard(m_securityLock);
    return m_stored;
  }
  // Fills the store directly, whatever `provider` and `importResult` say, and replaces an earlier
  // entry of the same handle. The text should start with "CERT:", because getCertificateInfos cuts
  // off its first five characters.
  void trust(LUM_VREN_HUid huid, const std::string &certificate) {
    std::lock_guard<std::mutex> guard(m_securityLock);
    m_stored[huid] = certificate;
  }
  std::vector<std::pair<LUM_VREN_HUid, std::string>> signatures() {
    std::lock_guard<std::mutex> guard(m_securityLock);
    return m_signatures;
  }
  // Handles in the order of the removeCertificate calls, repeats included, even those that had
  // nothing stored.
  std::vector<LUM_VREN_HUid> removed() {
    std::lock_guard<std::mutex> guard(m_securityLock);
    return m_removed;
  }
  int lastSignValue() {
    std::lock_guard<std::mutex> guard(m_securityLock);
    return m_lastSignValue;
  }

  bool isSecurityInstalled() override { return provider; }
  int isValidCertificatePresent(bool &present) override {
    if (!provider)
      return FakeMiddleware::isValidCertificatePresent(present);
    present = validCertificateResult == 0;
    return validCertificateResult;
  }
  int generateLocalCertificate(const LUM_CString &user, const LUM_CString &o, const LUM_CString &d,
                               const LUM_CString &s, int days) override {
    if (!provider)
      return FakeMiddleware::generateLocalCertificate(user, o, d, s, days);
    std::lock_guard<std::mutex> guard(m_securityLock);
    // A scripted failure returns before anything changes, so the previous local user and
    // certificate state stay in force.
    if (generateResult != 0)
      return generateResult;
    localUser = std::string(static_cast<const char *>(user.mb_str()));
    validCertificateResult = 0;
    return 0;
  }
  int getLocalCertificateInfo(NEB_CCertificateInfo &info) override {
    if (!provider)
      return FakeMiddleware::getLocalCertificateInfo(info);
    std::lock_guard<std::mutex> guard(m_securityLock);
    info.m_cSubject.m_cUserName = LUM_CString(localUser.c_str());
    info.m_cData = bytes(certificateOf(localUser));
    return 0;
  }
  // Writes the local certificate to the file; a failing export leaves part of it, as a full
  // disk would.
  int exportLocalCertificate(const LUM_CString &path) override {
    if (!provider)
      return FakeMiddleware::exportLocalCertificate(path);
    std::lock_guard<std::mutex> guard(m_securityLock);
    const std::string bytes = certificateOf(localUser);
    if (FILE *file = std::fopen(static_cast<const char *>(path.mb_str()), "wb")) {
      // A failing export writes half, rounded down: "CERT:Anna" has 9 bytes, so 4 of them, "CERT",
      // reach the file.
      std::fwrite(bytes.data(), 1, exportResult == 0 ? bytes.size() : bytes.size() / 2, file);
      std::fclose(file);
    } else {
      // A file that cannot be opened answers 906 whatever `exportResult` holds.
      return 906;
    }
    return exportResult;
  }
  int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) override {
    if (!provider)
      return FakeMiddleware::getCertificateInfos(infos);
    // Iterates over the copy from stored(), which takes and releases the lock itself; locking here
    // as well would deadlock.
    for (const auto &entry : stored()) {
      NEB_CCertificateInfo info;
      // Skips the five characters of "CERT:", leaving the user name: "CERT:Anna" becomes "Anna".
      info.m_cSubject.m_cUserName = LUM_CString(entry.second.substr(5).c_str());
      info.m_cData = bytes(entry.second);
      infos.add(info);
    }
    return 0;
  }
  int getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) override {
    // The base class decides whether the peer presented a certificate. Only on 0 are the bytes
    // filled in, in the same form as stored certificates, so the two can be compared.
    int result = FakeMiddleware::getInBandCertificateInfo(huid, info);
    if (result == 0)
      info.m_cData = bytes(certificateOf(peer(huid).certificateUser));
    return result;
  }
  int getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) override {
    if (!provider)
      return FakeMiddleware::getPeerCertificate(huid, certificate);
    std::lock_guard<std::mutex> guard(m_securityLock);
    auto found = m_stored.find(huid);
    // A handle without an entry answers 786 and leaves the caller's buffer untouched.
    if (found == m_stored.end())
      return 786;
    certificate = bytes(found->second);
    return 0;
  }
  int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &same) override {
    if (!provider)
      return FakeMiddleware::compareCertificateSubjects(first, second, same);
    // Comparing the whole text is enough, since a certificate holds nothing but the prefix and the
    // user name.
    same = text(first) == text(second);
    return 0;
  }
  int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag, const LUM_CString &t1,
                      const LUM_CString &t2, int value) override {
    if (!provider)
      return FakeMiddleware::signCertificate(signature, certificate, flag, t1, t2, value);
    std::lock_guard<std::mutex> guard(m_securityLock);
    // Recorded before the scripted failure is checked, so lastSignValue() also shows the value of
    // a signing that failed.
    m_lastSignValue = value;
    if (signResult != 0)
      return signResult;
    signature = bytes(signedCopyOf(text(certificate), certificateOf(localUser)));
    return 0;
  }
  int importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) override {
    if (!provider)
      return FakeMiddleware::importPeerCertificate(huid, certificate);
    std::lock_guard<std::mutex> guard(m_securityLock);
    // On a scripted failure the store keeps what it had for this handle.
    if (importResult != 0)
      return importResult;
    m_stored[huid] = text(certificate);
    return 0;
  }
  int importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) override {
    if (!provider)
      return FakeMiddleware::importSignature(huid, signature);
    std::lock_guard<std::mutex> guard(m_securityLock);
    // Kept as it came, without verifying it or requiring a stored certificate for the handle;
    // repeated imports add repeated entries.
    m_signatures.push_back({huid, text(signature)});
    return 0;
  }
  // The return value tells whether the check could run, `valid` its verdict: a signature that does
  // not match still returns 0. The expected copy is rebuilt from certificate and signer, so
  // swapping those two makes it invalid.
  int verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, const NEB_CBuffer &signer,
                      bool &valid) override {
    valid = false;
    if (!provider)
      return LUM_VREN_NO_SECURITY_PROVIDER;
    valid = text(signature) == signedCopyOf(text(certificate), text(signer));
    return 0;
  }
  int removeCertificate(LUM_VREN_HUid huid) override {
    if (!provider)
      return FakeMiddleware::removeCertificate(huid);
    std::lock_guard<std::mutex> guard(m_securityLock);
    // Erasing an absent handle does nothing, yet the call is still recorded. Signatures taken for
    // the handle stay in m_signatures.
    m_stored.erase(huid);
    m_removed.push_back(huid);
    return 0;
  }
  int removeCertAndSignature(const LUM_CUid &uid) override {
    // With a provider this only reports success: the store stays as it is and removed() does not
    // show the call.
    return provider ? 0 : FakeMiddleware::removeCertAndSignature(uid);
  }
  int setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) override {
    return provider ? 0 : FakeMiddleware::setAuthenticationsTrusted(huid, trusted);
  }
  // Four bytes that depend on every byte of the certificate and of the salt.
  int deriveDynamicFingerprint(const NEB_CBuffer &certificate, const NEB_CBuffer &salt, NEB_CBuffer &digest) override {
    if (!provider)
      return FakeMiddleware::deriveDynamicFingerprint(certificate, salt, digest);
    // 32-bit FNV-1a over the certificate and then the salt, relying on unsigned wraparound.
    // Nothing separates the two parts, so "ab" with "c" gives the same digest as "a" with "bc".
    unsigned int hash = 2166136261u;
    for (const std::string &part : {text(certificate), text(salt)})
      for (unsigned char byte : part)
        hash = (hash ^ byte) * 16777619u;
    // Lowest byte first by shifting, so the digest does not depend on the machine's byte order.
    unsigned char out[4] = {static_cast<unsigned char>(hash), static_cast<unsigned char>(hash >> 8),
                            static_cast<unsigned char>(hash >> 16), static_cast<unsigned char>(hash >> 24)};
    digest = NEB_CBuffer(out, 4, true);
    return 0;
  }

private:
  // Guards the members below, and is also held where localUser is replaced or put into a
  // certificate.
  std::mutex m_securityLock;
  std::map<LUM_VREN_HUid, std::string> m_stored;
  std::vector<std::pair<LUM_VREN_HUid, std::string>> m_signatures;
  std::vector<LUM_VREN_HUid> m_removed;
  int m_lastSignValue = 0;
};

} // namespace testsupport
