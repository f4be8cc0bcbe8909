// Replication statistics of one user in one database, as the Notes replication service counts them.
#pragma once

#include <afx.h>

class CNORSUserStats {
public:
  int m_nValue = -2;
  CString m_strName;
  int m_aCounters[6] = {0, 0, 0, 0, 0, 0};
};
