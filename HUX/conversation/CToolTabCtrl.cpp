/*
 * Derives the display area in one helper, so the rectangle offered for the tool's window and the
 * one left unerased match.
 */
#include "CToolTabCtrl.h"

BEGIN_MESSAGE_MAP(CToolTabCtrl, CTabCtrl)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CRect CToolTabCtrl::displayArea() const {
  CRect area;
  GetClientRect(&area);
  // FALSE converts the window rectangle into its display area; TRUE would do the reverse.
  SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(static_cast<RECT *>(&area)));
  area.bottom -= 2;
  return area;
}

CRect CToolTabCtrl::toolArea() const {
  CRect area = displayArea();
  ::MapWindowPoints(m_hWnd, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&area), 2);
  return area;
}

BOOL CToolTabCtrl::OnEraseBkgnd(CDC *dc) {
  const CRect area = displayArea();
  ::ExcludeClipRect(dc->GetSafeHdc(), area.left, area.top, area.right, area.bottom);
  return CTabCtrl::OnEraseBkgnd(dc);
}
