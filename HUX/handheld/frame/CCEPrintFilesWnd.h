// The print-files pane: a peer's printer and the files to print on it.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCEPrintFilesWnd : public CWnd {
public:
  CCEPrintFilesWnd();
  ~CCEPrintFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void openForUsers(const CDWordArray &users);
  // What Print takes: the printing peer and the files.
  unsigned int m_hUser = 0;
  CStringArray m_aFiles;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
