// The filter button: the filter icon with the current user filter's name as its caption, in a
// colour that tells the user's own filters from the built-in ones.
#pragma once

#include "CCEUserFilter.h"
#include "NEB_CButton.h"

class CCEImageButtonEx : public NEB_CButton {
public:
  CCEImageButtonEx() = default;
  ~CCEImageButtonEx() override = default;

  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // The caption colour of user-made filters (the common controls' default colour at first).
  COLORREF getColour() const { return m_userColour; }
  COLORREF setColour(COLORREF colour);
  void showFilter(const CCEUserFilter &filter);

private:
  using NEB_CButton::Create;
  COLORREF m_userColour = 0xFF000000;
};
