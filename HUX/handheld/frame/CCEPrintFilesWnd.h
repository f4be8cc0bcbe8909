// The print-files pane: a peer's printer and the files to print on it.
#pragma once

#include "afxwin.h"

class CCEPrintFilesWnd : public CWnd {
public:
  CCEPrintFilesWnd();
  ~CCEPrintFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
