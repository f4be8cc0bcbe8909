// The calendar pane's mode bar: four check buttons (users, free slots, per-user grid, new
// appointment) with images of the UI context's 12-pixel list, flat and hot-tracked. A button
// tells the pane by WM_COMMAND with its id; the pane checks the button of the mode it applies.
// User-interface thread only.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

class CCECalendarToolBar : public CToolBarCtrl {
public:
  static constexpr UINT kFirstButtonId = 1226;
  static constexpr int kModeCount = 4;

  BOOL create(CWnd *parent, UINT id);
  // Checks the button of this mode (0-3) and unchecks the others.
  void checkMode(int mode);
  bool isModeChecked(int mode) const;
  // The width of the four buttons side by side.
  int buttonsWidth() const;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void eraseBackground(HDC dc);
};
