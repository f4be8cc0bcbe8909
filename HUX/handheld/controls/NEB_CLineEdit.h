// The single-line edit of the handheld's compose and entry windows: Enter goes to the parent as
// WM_KEYDOWN VK_RETURN instead of acting on the edit, and pasted text arrives as one line.
#pragma once

#include "afxwin.h"

class NEB_CLineEdit : public CEdit {
protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void pasteAsOneLine();
};
