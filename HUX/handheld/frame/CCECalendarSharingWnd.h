// The calendar sharing pane: peers' free and busy times and meeting requests.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCECalendarSharingWnd : public CWnd {
public:
  CCECalendarSharingWnd();
  ~CCECalendarSharingWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void openForUsers(const CDWordArray &users, int mode);
};
