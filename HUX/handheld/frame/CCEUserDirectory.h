// The user directory: every peer's record as the client knows it, their display names, the
// current room and filter, and the open user choosers that follow it. User-interface thread.
#pragma once

#include "afxwin.h"

class CCEUserDirectory {
public:
  // The process's directory.
  static CCEUserDirectory &instance();

  // The window told of new and changed users.
  void setOwnerWindow(CWnd *owner);
  // A message the frame hands to every view: the directory sees it first.
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  CString getDisplayName(unsigned int hUser);
  // Reads the membership service's current room and tells the frame.
  void setCurrentRoom();
  void setDefaultRoom();
  // The open user choosers: a new user, a changed one (with the change bits), a new filter.
  void notifyChoosersNewUser(unsigned int hUser);
  void notifyChoosersUserChanged(unsigned int hUser, UINT changes);
  void reloadChoosers();
  // Whether a modal filter dialog runs (the user list then keeps its place while the input
  // panel is up).
  BOOL isFilterDialogOpen() const;
};
