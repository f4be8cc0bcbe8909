// The description of one certificate: the local one, a peer's from the session handshake,
// or one of the certificate store. The security provider fills it; the middleware and the
// membership service copy, sort and read it. Every field is a value: a copy owns its own
// byte block.
#pragma once

#include <windows.h>

#include "LUM_CString.h"
#include "NEB_CBuffer.h"
#include "NEB_CCertificateName.h"

class NEB_CCertificateInfo {
public:
  enum { FINGERPRINT_LENGTH = 16 };

  NEB_CCertificateInfo();
  NEB_CCertificateInfo(const NEB_CCertificateInfo &other);
  NEB_CCertificateInfo &operator=(const NEB_CCertificateInfo &other);
  virtual ~NEB_CCertificateInfo();

  NEB_CCertificateName m_cSubject;
  // A name of the same form that only the provider gives a meaning.
  NEB_CCertificateName m_cSecondName;
  NEB_CBuffer m_cData;
  // 0 when the provider accepted the certificate; a peer's certificate is trusted only then.
  int m_iValidationResult;
  unsigned char m_aucFingerprint[FINGERPRINT_LENGTH];
  SYSTEMTIME m_sFirstTime;
  SYSTEMTIME m_sSecondTime;
  SYSTEMTIME m_sExpiryDate;
  LUM_CString m_cFirstText;
  int m_iNumber;
  bool m_bFlag;
  LUM_CString m_cSecondText;
};
