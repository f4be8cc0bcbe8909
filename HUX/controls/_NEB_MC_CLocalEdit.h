// The tree's in-place editor: every key reaches it inside dialogs; Return and Escape go on to
// the tree, other keys tell the tree to keep the item in view, and losing the focus commits.
#pragma once

#include "afxwin.h"

class _NEB_MC_CLocalEdit : public CEdit {
protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()
};
