// A page of the handheld's Options sheet that may be given less height than its controls take
// (the sheet above the raised input panel): it then shows a vertical bar of its own, scrolls its
// controls under it, narrows the ones that reach under the bar, and keeps the control with the
// focus in sight whole, so that a field being typed into is never cut off or hidden. A page as
// tall as its controls shows them as the template placed them.
#pragma once

#include "afxdlgs.h"

#include <vector>

class CCEScrollingPage : public CPropertyPage {
public:
  using CPropertyPage::CPropertyPage;

  // Scrolls so that the page's control holding the focus shows whole; nothing when none does.
  void keepFocusInView();
  int scrollTop() const { return m_nScrollTop; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  struct Placed {
    HWND control;
    RECT rect; // in the page's client area, unscrolled and without the bar
  };
  void recordPlaces();
  int contentHeight() const;
  void layout();
  void scrollTo(int top);
  void onVScroll(UINT code, int thumb);
  // The part of a control the user works on: a drop-down's field without its list.
  static int workingHeight(HWND control, const RECT &rect);

  std::vector<Placed> m_places;
  int m_nContentHeight = 0;
  int m_nScrollTop = 0;
  bool m_bLayingOut = false;
};
