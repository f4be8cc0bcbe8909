// A notification (pager) window of the frame: a child in the frame's list of floaters, with a
// floating copy shown while the focus is outside the program, and its own countdown.
#pragma once

#include "afxwin.h"

class CCEPagerWnd : public CWnd {
public:
  // A floater of the kind with its two identifying values, counting down on the frame timer.
  CCEPagerWnd(int kind, DWORD value1, DWORD value2, UINT_PTR timerId);
  ~CCEPagerWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  int getKind() const;
  DWORD getKey() const;
  // Hides the child and its floating copy.
  void hidePager();
  void showFloatingCopy();
  void hideFloatingCopy();
  // One step of the countdown, on the frame timer of that id.
  void countdownStep(UINT_PTR timerId);
};
