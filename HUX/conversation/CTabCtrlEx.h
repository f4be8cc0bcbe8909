// A tab control whose background erase leaves out its visible child windows, so pages placed
// on it as children do not flicker when it repaints.
#pragma once

#include <afxcmn.h>

class CTabCtrlEx : public CTabCtrl {
protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Leaves every visible child of the window out of the device context's clip region.
void excludeVisibleChildren(HWND window, HDC dc);
