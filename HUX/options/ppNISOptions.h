// "Conferencing": how long an invitation to a conference waits for the peer's answer, and
// whether peers' invitations are accepted without asking. The values live in the outside
// conferencing service.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CGSI;
class CUIScheme;

class CppNISOptions : public CPropertyPage {
public:
  enum { IDD = 6111 };
  enum { ID_TIMEOUT = 2640, ID_AUTO_ACCEPT = 2641 };

  CppNISOptions(CGSI *gsi, CUIScheme *scheme);
  ~CppNISOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnAutoAccept();
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  CString m_strTimeout;
  int m_autoAccept = 0;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
};
