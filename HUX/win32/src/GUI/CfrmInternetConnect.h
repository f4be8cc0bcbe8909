// The Internet Status dialog.
#pragma once

#include <afxwin.h>

class CfrmInternetConnect {
public:
  explicit CfrmInternetConnect(CWnd *parent);
  INT_PTR DoModal(const CString &title); // IDYES when the internet can be reached
  static void onInternetAvailability(WPARAM available);
};
