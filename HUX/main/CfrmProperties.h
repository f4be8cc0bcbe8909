// The properties of one peer: its membership record as lines of text drawn on the client area.
// The window grows to its lines (never beyond the work area) and follows the peer's updates.
#pragma once

#include <afxwin.h>

class CAppEngine;
class CUIScheme;
struct LUM_MMS_TUserInfo;

class CfrmProperties : public CDialog {
public:
  // The texts of `record`; `edition` 0 (not known) or above 4 shows the version as 2.0.0.0.
  CfrmProperties(CAppEngine *engine, CUIScheme *scheme, CWnd *parent, const LUM_MMS_TUserInfo &record, int edition);
  INT_PTR DoModal() override;
  const CStringArray &lines() const { return m_lines; }
  const CString &title() const { return m_strTitle; }
  UINT userId() const { return m_nUserId; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  void setTexts(const LUM_MMS_TUserInfo &record);
  void clearTexts();
  void buildLines();
  void growToFit(CDC &dc, int width, int bottom);

  UINT m_nUserId = 0;
  CString m_strTitle, m_strCustomName, m_strGroupwareName, m_strComputerName, m_strLoginName, m_strEmail,
      m_strPhone, m_strCertificateName, m_strSecurity, m_strIPAddress, m_strVersion;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  UINT m_uUserUpdate = 0;
  int m_nEdition = 0;
  CStringArray m_lines; // the lines under the title, as drawn
  bool m_bTextsChanged = true;
};
