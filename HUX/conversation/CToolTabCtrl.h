// The chat window's tool tabs: a tab control that leaves its display area, where the current
// tool's window lies, unerased, so that the tool's window does not flicker.
#pragma once

#include <afxcmn.h>

class CToolTabCtrl : public CTabCtrl {
public:
  // The display area in the parent's client coordinates, its bottom 2 pixels higher: where the
  // current tool's window goes.
  CRect toolArea() const;

protected:
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  DECLARE_MESSAGE_MAP()

private:
  CRect displayArea() const;
};
