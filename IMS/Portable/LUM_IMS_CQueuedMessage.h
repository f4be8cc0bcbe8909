// One received note waiting for the client.
#pragma once

#include "LUM_CObject.h"
#include "LUM_CString.h"

class LUM_IMS_CQueuedMessage : public LUM_CObject {
public:
  LUM_IMS_CQueuedMessage(unsigned int sender, char authenticated, const LUM_CString &text, const LUM_CString &picture,
                         const LUM_CString &thumbnail)
      : m_uSender(sender), m_bSenderAuthenticated(authenticated), m_cText(text), m_cPicture(picture),
        m_cThumbnail(thumbnail) {}

  unsigned int m_uSender;
  char m_bSenderAuthenticated;
  LUM_CString m_cText;      // empty when absent
  LUM_CString m_cPicture;   // full path; empty when absent
  LUM_CString m_cThumbnail; // full path; empty when absent
};
