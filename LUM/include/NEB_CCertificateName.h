// Who a certificate was made for: the person, the device and the device's UID. A value
// record that the security provider fills and the middleware copies.
#pragma once

#include "LUM_CString.h"
#include "LUM_CUid.h"

class NEB_CCertificateName {
public:
  NEB_CCertificateName();
  NEB_CCertificateName(const NEB_CCertificateName &other);
  NEB_CCertificateName &operator=(const NEB_CCertificateName &other);
  virtual ~NEB_CCertificateName();

  LUM_CString m_cUserName;
  LUM_CString m_cDeviceName;
  LUM_CUid m_cUid;
};
