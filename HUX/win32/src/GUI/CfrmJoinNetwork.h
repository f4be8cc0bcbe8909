// The Join Room dialog.
#pragma once

#include <afxwin.h>

class CUIScheme;

class CfrmJoinNetwork {
public:
  CfrmJoinNetwork(CUIScheme *scheme, CWnd *parent);
  INT_PTR DoModal(); // IDCANCEL when cancelled
};
