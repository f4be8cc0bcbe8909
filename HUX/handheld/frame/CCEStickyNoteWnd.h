// The sticky-note pane: the recipients and text of a note to send.
#pragma once

#include "afxwin.h"

class CCEStickyNoteWnd : public CWnd {
public:
  CCEStickyNoteWnd();
  ~CCEStickyNoteWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
