// The shared-folders pane: a peer's shared folders, browsed and fetched from.
#pragma once

#include "afxwin.h"

class CCESharedFoldersWnd : public CWnd {
public:
  CCESharedFoldersWnd();
  ~CCESharedFoldersWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
};
