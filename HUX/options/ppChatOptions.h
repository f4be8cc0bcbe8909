// "Chat": how long a chat invitation waits for its answer, and whether a new chat asks for a
// subject.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CGSI;
class CUIScheme;

class CppChatOptions : public CPropertyPage {
public:
  enum { IDD = 6102 };
  enum { ID_TIMEOUT = 2421, ID_PROMPT = 2422 };

  CppChatOptions(CGSI *gsi, CUIScheme *scheme);
  ~CppChatOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  CString m_strTimeout;
  CButton m_cPrompt;
  CEdit m_cTimeout;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
};
