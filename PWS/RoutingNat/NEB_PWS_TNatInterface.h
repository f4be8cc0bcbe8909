// One interface of the NAT: mode 1 is the public side ("FULL", traffic leaving it is
// masqueraded), any other mode a private side ("PRIVATE", traffic from it is forwarded).
#pragma once

#include "LUM_CString.h"

struct NEB_PWS_TNatInterface {
  LUM_CString m_interfaceName;
  int m_mode = 0;
};
