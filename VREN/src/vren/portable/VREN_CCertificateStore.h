// Peers' certificates and the signatures peers made over this device's certificate, kept as
// files under the application data folder, one file per peer UID ("<uid>.cer"):
// "Security/Trusted Peers", "Security/Trusted Authenticators" and "Security/Signatures".
// The store names, moves, reads and writes files; only the security provider reads what is
// inside them. One store per process; every operation runs under the store's mutex.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "LUM_CTime.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CBuffer.h"
#include "NEB_CCertificateInfo.h"
#include "NEB_CMutex.h"
#include "NEB_SEC_CSSLProvider.h"

class VREN_CCertificateStore {
public:
  enum {
    UID_MISMATCH = LUM_VREN_CERTIFICATE_NOT_PEERS,
    OWN_CERTIFICATE = LUM_VREN_CERTIFICATE_IS_OWN,
    WRITE_FAILED = LUM_VREN_CERTIFICATE_WRITE_FAILED,
    UNREADABLE_CERTIFICATE = LUM_VREN_CERTIFICATE_UNREADABLE,
    UNKNOWN_HUID = LUM_VREN_UNKNOWN_HUID,
    NO_PROVIDER = LUM_VREN_NO_SECURITY_PROVIDER
  };

  static VREN_CCertificateStore *getInstance();
  static void destroyInstance();
  virtual ~VREN_CCertificateStore();
  VREN_CCertificateStore(const VREN_CCertificateStore &) = delete;
  VREN_CCertificateStore &operator=(const VREN_CCertificateStore &) = delete;

  // Not owned; the middleware sets it once after loading the provider.
  void setSSLProvider(NEB_SEC_CSSLProvider *provider);

  int importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate);
  int importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature);
  int getAuthenticatorList(LUM_CArray<LUM_CUid> &uids);
  int getSignature(const LUM_CUid &uid, NEB_CBuffer &signature);
  int getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate);
  int getAuthenticatorCertificate(const LUM_CUid &uid, NEB_CBuffer &certificate);
  int setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted);
  int removeCertificate(const LUM_CUid &uid);
  int removeCertAndSignature(const LUM_CUid &uid);
  // Removes the peers whose certificate was made (its second time) before time.
  int removeCertsAndSignatures(const LUM_CTime &time);
  int removeAllCertsAndSignatures();
  int removeAllSignatures();
  int getTrustedPeerInfos(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getAuthenticatorInfos(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getSignatures(LUM_CArray<NEB_CCertificateInfo> &infos);
  // Trusted peers and authenticators, sorted by user name and then device name, ignoring case.
  int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos);

  const LUM_CString &getTrustedPeersDir() const { return m_cTrustedPeersDir; }
  const LUM_CString &getAuthenticatorsDir() const { return m_cAuthenticatorsDir; }
  const LUM_CString &getSignaturesDir() const { return m_cSignaturesDir; }

private:
  VREN_CCertificateStore();

  LUM_CString fileOf(const LUM_CString &folder, const LUM_CUid &uid) const;
  int uidOf(LUM_VREN_HUid huid, LUM_CUid &uid);
  // 0 with the record, the file's error, 604 without a provider or 808.
  int readCertificateInfo(const LUM_CString &path, NEB_CCertificateInfo &info);
  int buildList(const LUM_CString &folder, LUM_CArray<NEB_CCertificateInfo> &infos, const TCHAR *methodName);
  int removeAllIn(const LUM_CString &folder);
  void ensureFolder(const LUM_CString &folder);

  LUM_CString m_cTrustedPeersDir;
  LUM_CString m_cAuthenticatorsDir;
  LUM_CString m_cSignaturesDir;
  NEB_SEC_CSSLProvider *m_pSSLProvider;
  NEB_CMutex m_cMutex;

  static VREN_CCertificateStore *m_pcInstance;
};
