// "Modify Web Page": one shared web page's name, address and enabled flag, edited in the
// caller's record only when the user presses OK.
#pragma once

#include <afxwin.h>

#include "LUM_MMS_IResourceMgr.h"

class CUIScheme;

class CfrmModifyWebPages : public CDialog {
public:
  enum { IDD = 1106 };

  CfrmModifyWebPages(CWnd *parent, CUIScheme *scheme, LUM_MMS_TSharedResource *record, int addMode);

  // A browser address from what the user typed: "http://" in front unless a scheme name comes
  // before "://"; a leading "://" or a "<scheme>:/" prefix is replaced by it.
  static CString normalizeUrl(const CString &url);

  CString m_strDisplayName;
  CString m_strUrl;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChangeDisplayName();
  afx_msg void OnChangeUrl();
  afx_msg void OnHelp();
  afx_msg void OnTest();
  DECLARE_MESSAGE_MAP()

private:
  void updateButtons();
  void showData();
  bool m_bShowing = false;

  CUIScheme *m_pScheme;
  LUM_MMS_TSharedResource *m_pRecord;
  int m_nAddMode;
  bool m_bNameBlank = false;
  bool m_bUrlBlank = false;
  CButton m_btnTest, m_btnHelp, m_btnOK, m_chkEnabled;
};
