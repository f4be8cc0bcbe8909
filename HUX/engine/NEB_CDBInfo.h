// A Notes database as the replication windows and events name it: its path and its title.
#pragma once

#include <afx.h>

class NEB_CDBInfo {
public:
  CString m_strPath;
  CString m_strTitle;
};
