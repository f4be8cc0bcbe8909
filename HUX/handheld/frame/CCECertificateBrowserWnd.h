// The certificate browser: the local and the trusted peers' certificates.
#pragma once

#include "afxwin.h"

class CCECertificateBrowserWnd : public CWnd {
public:
  CCECertificateBrowserWnd();
  ~CCECertificateBrowserWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // The trusted certificates listed anew.
  void refresh();
};
