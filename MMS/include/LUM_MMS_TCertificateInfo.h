// A certificate as the service shows it to its clients: the subject's names and UID (each at
// most 60 characters), the validation result, the fingerprint and the expiry date.
#pragma once

#include "com_types.h"

#include <windows.h>

const int LUM_MMS_CERTIFICATE_CHARS = 61;

struct LUM_MMS_TCertificateInfo {
  WCHAR m_szUserName[LUM_MMS_CERTIFICATE_CHARS];
  WCHAR m_szDeviceName[LUM_MMS_CERTIFICATE_CHARS];
  WCHAR m_szUID[LUM_MMS_CERTIFICATE_CHARS];
  int m_nValidateResult;
  unsigned char m_aFingerprint[16];
  SYSTEMTIME m_tExpiryDate;
};
static_assert(sizeof(LUM_MMS_TCertificateInfo) == 404, "the record's layout is part of the interface");
