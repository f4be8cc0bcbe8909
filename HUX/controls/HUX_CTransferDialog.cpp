// What the transfer windows have in common.
#include "HUX_CTransferDialog.h"

#include "GUI_DialogParts.h"
#include "NEB_CListCtrl.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(HUX_CTransferDialog, CDialog)
ON_WM_CLOSE()
ON_WM_GETMINMAXINFO()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

std::vector<int> HUX_CTransferDialog::rowsInOrder(const NEB_CListCtrl &list) {
  // The order comes from getDisplayedItems, not from the row numbers, so a sorted list gives its
  // rows as the user sees them.
  CUIntArray shown;
  list.getDisplayedItems(shown);
  std::vector<int> rows;
  rows.reserve(size_t(shown.GetSize()));
  for (INT_PTR i = 0; i < shown.GetSize(); ++i)
    rows.push_back(int(shown[i]));
  return rows;
}

void HUX_CTransferDialog::listedPaths(const NEB_CListCtrl &list, CStringArray &paths) {
  paths.RemoveAll();
  for (int row : rowsInOrder(list))
    if (const auto *path = reinterpret_cast<const CString *>(list.getItemData(row)))
      paths.Add(*path);
}

void HUX_CTransferDialog::freeListedPaths(NEB_CListCtrl &list) {
  for (int row = list.getNextItem(-1, UINT(-1)); row != -1; row = list.getNextItem(row, UINT(-1))) {
    delete reinterpret_cast<CString *>(list.getItemData(row));
    // Clearing the data after the delete keeps a second call, or listedPaths, from using a freed
    // path; both accept null.
    list.setItemData(row, 0);
  }
}

// The object must come from new. PostNcDestroy reports through the local flag whether it has
// already deleted the object, so after a failed Create no member may be touched until the flag is
// tested.
BOOL HUX_CTransferDialog::createOnDesktop(UINT templateId) {
  bool destroyed = false;
  m_pDestroyed = &destroyed;
  if (CDialog::Create(templateId, CWnd::FromHandle(::GetDesktopWindow()))) {
    // The flag lives on this stack frame, so the pointer to it is dropped before returning.
    m_pDestroyed = nullptr;
    return TRUE;
  }
  if (!destroyed)
    delete this;
  return FALSE;
}

void HUX_CTransferDialog::OnOK() {}
void HUX_CTransferDialog::OnCancel() {}
// The default handling of WM_CLOSE ends in OnCancel, which does nothing here, so the window is
// destroyed directly. PostNcDestroy then deletes the object.
void HUX_CTransferDialog::OnClose() { DestroyWindow(); }

LRESULT HUX_CTransferDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING)
    holdSizeLimits(reinterpret_cast<WINDOWPOS *>(lParam));
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void HUX_CTransferDialog::PostNcDestroy() {
  if (m_pDestroyed != nullptr)
    *m_pDestroyed = true;
  CDialog::PostNcDestroy();
  delete this;
}

void HUX_CTransferDialog::OnGetMinMaxInfo(MINMAXINFO *info) {
  sizeLimits(info->ptMinTrackSize, info->ptMaxTrackSize);
}

// Every move and size change keeps the window within its limits, a stored size as much as a
// dragged frame.
void HUX_CTransferDialog::holdSizeLimits(WINDOWPOS *pos) const {
  if (pos == nullptr || (pos->flags & SWP_NOSIZE) || ::IsIconic(m_hWnd))
    return;
  POINT minimum{}, maximum{};
  sizeLimits(minimum, maximum);
  // With limits of 200 and 800, a width of 100 becomes 200 and 900 becomes 800. The minimum is
  // applied last and wins if the limits cross.
  pos->cx = std::max<int>(minimum.x, std::min<int>(pos->cx, maximum.x));
  pos->cy = std::max<int>(minimum.y, std::min<int>(pos->cy, maximum.y));
}

BOOL HUX_CTransferDialog::OnEraseBkgnd(CDC *dc) {
  excludeVisibleChildren(m_hWnd, dc->GetSafeHdc());
  return CDialog::OnEraseBkgnd(dc);
}

// A press on the background moves the window with the mouse until the button is released.
void HUX_CTransferDialog::OnLButtonDown(UINT flags, CPoint point) {
  m_bDragging = true;
  m_dragOrigin = point;
  ::SetCapture(m_hWnd);
  CDialog::OnLButtonDown(flags, point);
}

void HUX_CTransferDialog::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging && ::GetCapture() == m_hWnd) {
    CRect window;
    GetWindowRect(&window);
    // Both points are in client coordinates, so the origin stays valid as the window moves. With
    // the left edge at 100, an origin of 20 and the mouse at 25, the window goes to 105 and the
    // mouse is at 20 in it again.
    SetWindowPos(nullptr, window.left + point.x - m_dragOrigin.x, window.top + point.y - m_dragOrigin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CDialog::OnMouseMove(flags, point);
}

void HUX_CTransferDialog::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bDragging) {
    m_bDragging = false;
    if (::GetCapture() == m_hWnd)
      ::ReleaseCapture();
  }
  CDialog::OnLButtonUp(flags, point);
}
