// The transfer status page of the service activity strip. It does not list transfers yet: it
// takes the transfer and print messages the strip passes to it and frees the records whose
// chain ends here.
#pragma once

#include "afxwin.h"

class CCETransferStatusWnd : public CWnd {
public:
  CCETransferStatusWnd();
  ~CCETransferStatusWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
