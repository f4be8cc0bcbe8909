// NEB_CDlgConfirmation: the question sound, then the dialog; the named control keeps the focus.
#include "NEB_CDlgConfirmation.h"

#include <windows.h>

INT_PTR NEB_CDlgConfirmation::DoModal() {
  ::MessageBeep(MB_ICONQUESTION);
  return NEB_CDialog::DoModal();
}

BOOL NEB_CDlgConfirmation::OnInitDialog() {
  NEB_CDialog::OnInitDialog();
  if (m_bFocusWanted) SendMessage(WM_NEXTDLGCTL, WPARAM(::GetDlgItem(m_hWnd, m_nFocusControlId)), 1);
  return FALSE;
}
