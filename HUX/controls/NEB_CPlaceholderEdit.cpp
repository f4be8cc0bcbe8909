// NEB_CPlaceholderEdit: input over the placeholder first tells the parent and empties the box.
#include "NEB_CPlaceholderEdit.h"

#include <windows.h>

// Whether the input may go on: a locked placeholder only beeps.
bool NEB_CPlaceholderEdit::takeInput() {
  if (m_bLocked) {
    ::MessageBeep(UINT(-1));
    return false;
  }
  ::SendMessage(::GetParent(m_hWnd), NEB_WM_PLACEHOLDER_GONE, 0, LPARAM(m_hWnd));
  ::SetWindowText(m_hWnd, TEXT(""));
  return true;
}

LRESULT NEB_CPlaceholderEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_bPlaceholder) return CEdit::DefWindowProc(message, wParam, lParam);
  switch (message) {
  case WM_KEYDOWN:
    if (wParam == VK_END || wParam == VK_HOME) return 0;
    if (wParam == VK_DELETE && !takeInput()) return 0;
    break;
  case WM_CHAR:
  case WM_PASTE:
    if (!takeInput()) return 0;
    break;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    ::SetFocus(m_hWnd);
    ::SendMessage(m_hWnd, EM_SETSEL, 0, -1);
    ::SendMessage(m_hWnd, EM_SCROLLCARET, 0, 0);
    return 0;
  case WM_GETDLGCODE: return CEdit::DefWindowProc(message, wParam, lParam) & ~LRESULT(DLGC_WANTARROWS);
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}
