/*
 * Reports keys and focus loss to the parent tree before the edit control processes them, unless
 * the tree has closed the editor meanwhile.
 */
#include "_NEB_MC_CLocalEdit.h"

#include "NEB_CMultiCtrl.h"

BEGIN_MESSAGE_MAP(_NEB_MC_CLocalEdit, CEdit)
END_MESSAGE_MAP()

LRESULT _NEB_MC_CLocalEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_GETDLGCODE: return CEdit::DefWindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS | DLGC_DEFPUSHBUTTON;
  case WM_KEYDOWN: {
    HWND self = m_hWnd, tree = ::GetParent(m_hWnd);
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) ::SendMessage(tree, WM_KEYDOWN, wParam, lParam);
    else ::SendMessage(tree, NEB_CMultiCtrl::keystrokesMessage(), 0, 0);
    if (!::IsWindow(self) || m_hWnd != self) return 0; // the tree closed the editor
    break;
  }
  // Posted, not sent, so the tree acts on it after the current focus change has run its course.
  case WM_KILLFOCUS: ::PostMessage(::GetParent(m_hWnd), NEB_CMultiCtrl::killFocusMessage(), 0, 0); break;
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}
