// The send-files pane: recipients and files of a transfer, shown in the frame's lower area.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCESendFilesWnd : public CWnd {
public:
  CCESendFilesWnd();
  ~CCESendFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void openForUsers(const CDWordArray &users);
  // Opens for the users with the own vCard as the file.
  void sendVCard(const CDWordArray &users);
  // What Send takes.
  CDWordArray m_aRecipients;
  CStringArray m_aFiles;
  CString m_strMessage;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the
  // recipients, files and text.
  BOOL m_bKeepContents = FALSE;
};
