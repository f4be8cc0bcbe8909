// The send-files pane: recipients and files of a transfer, shown in the frame's lower area.
#pragma once

#include "afxwin.h"

class CCESendFilesWnd : public CWnd {
public:
  CCESendFilesWnd();
  ~CCESendFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
