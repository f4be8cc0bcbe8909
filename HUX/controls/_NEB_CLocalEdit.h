// The in-place editor of the list control: an edit box that lets a dialog pass it every key,
// hands Return and Escape on to the list and tells the list when it loses the focus.
#pragma once

#include "afxwin.h"

class _NEB_CLocalEdit : public CEdit {
protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()
};
