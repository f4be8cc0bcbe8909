// The Info page of the service activity strip. What is known of the selected users is not shown
// here yet.
#pragma once

#include "afxwin.h"

class CCEUserInfoWnd : public CWnd {
public:
  CCEUserInfoWnd();
  ~CCEUserInfoWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
};
