// The handheld client's About window: a grey title band with "About" and a close box over the
// brand's About picture, and the program's version at the bottom left. As wide as the picture
// and 20 pixels taller; without a picture it opens at a small size of its own on a plain body.
#pragma once

#include "CSchemeDLL.h"
#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"

class CCEAboutWnd : public NEB_CHandheldDialog {
public:
  // brand: the library to ask for the About picture; null for the program's own.
  explicit CCEAboutWnd(CWnd *parent, CSchemeDLL *brand = nullptr);

  // The version text from the program's four version numbers, most significant first.
  void setVersion(int major, int minor, int build, int revision);

  CString m_strVersion;

  BOOL OnInitDialog() override;
  HWND closeBox() const { return m_btnClose.m_hWnd; }
  SIZE pictureSize() const { return m_pictureSize; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  HBRUSH bodyBrush() const;

  CBrush m_brBand;
  CBitmap m_bmpAbout;
  CBrush m_brAbout;
  NEB_CButton m_btnClose;
  SIZE m_pictureSize{0, 0};
};
