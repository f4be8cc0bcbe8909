// The print-files pane: a peer's printer and the files to print on it.
#pragma once

#include "afxwin.h"

class CCEPrintFilesWnd : public CWnd {
public:
  CCEPrintFilesWnd();
  ~CCEPrintFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
};
