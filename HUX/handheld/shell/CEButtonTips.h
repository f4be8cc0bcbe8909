// The tips of a window's picture-only buttons: a button that shows no words names what it does
// when the pointer rests on it. One per window; the tips go with it.
#pragma once

#include "CLUMToolTips.h"

#include <set>

class CEButtonTips {
public:
  // Gives the button the string of that id as its tip; the first call makes the tip window,
  // owned by the button's parent.
  void add(CWnd &button, UINT textId);
  CLUMToolTips &tips() { return m_tips; }

private:
  static constexpr UINT_PTR kParentWatch = 0x7FFF;
  CLUMToolTips m_tips;
  std::set<HWND> m_watchedParents;
};
