// The shared-web-pages pane: the web pages peers share.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCESharedWebPagesWnd : public CWnd {
public:
  CCESharedWebPagesWnd();
  ~CCESharedWebPagesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void openForUsers(const CDWordArray &users);
};
