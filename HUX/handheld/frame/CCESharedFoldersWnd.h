// The shared-folders pane: a peer's shared folders, browsed and fetched from.
#pragma once

#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCESharedFoldersWnd : public CWnd {
public:
  CCESharedFoldersWnd();
  ~CCESharedFoldersWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void openForUsers(const CDWordArray &users);
  // The peer shown; the files chosen to get; the files to put and the peer's folder they go to.
  unsigned int m_hUser = 0;
  CStringArray m_aSelectedFiles;
  CStringArray m_aPutFiles;
  CString m_strDestination;
};
