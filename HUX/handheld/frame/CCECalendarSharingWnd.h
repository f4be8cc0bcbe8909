// The calendar sharing pane: peers' free and busy times and meeting requests.
#pragma once

#include "afxwin.h"

class CCECalendarSharingWnd : public CWnd {
public:
  CCECalendarSharingWnd();
  ~CCECalendarSharingWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
};
