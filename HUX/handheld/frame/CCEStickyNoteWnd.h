// The sticky-note pane: the recipients and text of a note to send.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCEStickyNoteWnd : public CWnd {
public:
  CCEStickyNoteWnd();
  ~CCEStickyNoteWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Opens for the users, keeping what the pane holds, or emptied first.
  void openForUsers(const CDWordArray &users);
  void resetForUsers(const CDWordArray &users);
  // What Send takes: the recipients and the text.
  CDWordArray m_aRecipients;
  CString m_strMessage;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
