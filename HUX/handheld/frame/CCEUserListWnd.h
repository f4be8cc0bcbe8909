// The user list: the peers and groups in the frame's upper area.
#pragma once

#include "afxwin.h"

class CCEUserListWnd : public CWnd {
public:
  CCEUserListWnd();
  ~CCEUserListWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Reloads the users of the current room and filter.
  void refresh();
  // Whether the user is renaming a user or group in place (the list then keeps its place
  // while the input panel is up).
  BOOL isEditingName() const;
};
