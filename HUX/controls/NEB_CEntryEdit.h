// An edit box that takes only printable ASCII, typed or pasted.
#pragma once

#include "afxwin.h"

class NEB_CEntryEdit : public CEdit {
protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
