// The About box: the brand's About picture as the whole client area, the program's version in
// its lower left corner.
#pragma once

#include <afxwin.h>

class CUIScheme;

class CfrmAbout : public CDialog {
public:
  enum { IDD = 1002 };

  CfrmAbout(CWnd *parent, CUIScheme *scheme);
  INT_PTR DoModal() override;

  const CString &versionText() const { return m_strVersion; }

protected:
  BOOL OnInitDialog() override;
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC *dc);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  CUIScheme *m_pScheme;
  CString m_strVersion;
  CBitmap m_picture;
  CBrush m_brush;
};
