// One participant of a chat session as the chat pane knows it.
#pragma once

#include "LUM_CHS_IService.h"
#include "afxwin.h"

class CChatUser {
public:
  CChatUser(unsigned int hUser, const CString &name) : m_hUser(hUser), m_strName(name) {}

  unsigned int m_hUser;
  CString m_strName;
  LUM_CHS_EChatUserStatuses m_eStatus = LUM_CHS_EChatUserStatuses_NEWINVITE;
};
