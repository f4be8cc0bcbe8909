// "Security": the security mode (taking effect at the next start) and the authentication
// timeout of the membership service, and the local certificate's two buttons.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

class CppSecurityOptions : public CPropertyPage {
public:
  enum { IDD = 6114 };
  enum {
    ID_TIMEOUT_LABEL = 2461, ID_TIMEOUT = 2462, ID_VIEW = 2463, ID_GENERATE = 2464, ID_MODE_GROUP = 2465,
    ID_HIGH = 2466, ID_HIGH_TEXT = 2467, ID_DYNAMIC = 2468, ID_DYNAMIC_TEXT = 2469
  };
  enum : UINT { IDS_RESTART = 6135, IDS_RESTART_CAPTION = 6136 };

  CppSecurityOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppSecurityOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnSecurityModeChanged();
  afx_msg void OnViewCertificate();
  afx_msg void OnGenerateCertificate();
  DECLARE_MESSAGE_MAP()

private:
  bool highSecurityEnforced() const;

  CString m_strTimeout;
  int m_nMode = -1; // 0 high, 1 dynamic
  CStatic m_cHighText, m_cDynamicText;
  CButton m_cGroup, m_cHigh, m_cDynamic, m_cView, m_cGenerate;
  CEdit m_cTimeout;
  CAppEngine *m_pEngine;
  CppLiveFacade m_pGSI;
  CAppPreferences *m_pPreferences;
  CUIScheme *m_pScheme;
};
