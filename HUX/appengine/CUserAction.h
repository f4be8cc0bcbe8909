// One thing the user asked to do to a set of users (types 1 to 17). A window builds it and
// hands it to the engine, which runs it and deletes it.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "CUserInfo.h"

class CUserAction {
public:
  int m_nType = 0;
  CUserInfoList m_users;
  CString m_strText;       // destination folder of type 8
  CStringArray m_files;    // files of types 7, 8 and 9
  UINT m_hResource = 0;    // resource of types 16 and 17
  int m_nNumber = -2;      // value of types 1, 5 and 6
  CString m_strSecondText; // note, chat subject, message or web page
  BYTE m_bFlag = 0;        // flag of types 5 and 6
};
