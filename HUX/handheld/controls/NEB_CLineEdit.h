// The single-line edit of the handheld's compose and entry windows: Enter goes to the parent as
// WM_KEYDOWN VK_RETURN instead of acting on the edit, pasted text arrives as one line, and a tap
// on it raises the input panel.
#pragma once

#include "afxwin.h"

class NEB_CLineEdit : public CEdit {
protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void pasteAsOneLine();
};
