/*
 * Handles three messages ahead of the edit control's default processing, which runs in the end for
 * nearly every message.
 */
#include "_NEB_CLocalEdit.h"

#include "NEB_CListCtrl.h"

BEGIN_MESSAGE_MAP(_NEB_CLocalEdit, CEdit)
END_MESSAGE_MAP()

LRESULT _NEB_CLocalEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_GETDLGCODE: return CEdit::DefWindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS | DLGC_DEFPUSHBUTTON;
  case WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
      // The send is synchronous, so the handle is saved beforehand to detect an editor destroyed
      // or detached while the parent ran.
      HWND self = m_hWnd;
      ::SendMessage(::GetParent(self), WM_KEYDOWN, wParam, lParam);
      // the list may have closed the editor while handling the key
      if (!::IsWindow(self) || m_hWnd != self) return 0;
    }
    break;
  case WM_KILLFOCUS: ::PostMessage(::GetParent(m_hWnd), NEB_CListCtrl::killFocusMessage(), 0, 0); break;
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}
