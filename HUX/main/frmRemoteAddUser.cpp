// frmRemoteAddUser: an empty address is refused and the dialog stays.
#include "frmRemoteAddUser.h"

BEGIN_MESSAGE_MAP(frmRemoteAddUser, CDialog)
END_MESSAGE_MAP()

frmRemoteAddUser::frmRemoteAddUser(CWnd *parent) : CDialog(IDD, parent) {}

INT_PTR frmRemoteAddUser::DoModal() { return CDialog::DoModal(); }

void frmRemoteAddUser::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 2159, m_strAddress);
  // Also limits typing to 25 characters when the dialog opens.
  DDV_MaxChars(dx, m_strAddress, 25);
}

void frmRemoteAddUser::OnOK() {
  // On failure the validation has already told the user, so the dialog simply stays open.
  if (!UpdateData(TRUE))
    return;
  if (m_strAddress.IsEmpty()) {
    ::MessageBox(m_hWnd, TEXT("Please enter an IP address."), TEXT("Error: IP Address"), MB_OK | MB_ICONERROR);
    // Leaving without calling the base OnOK is what keeps the dialog open.
    return;
  }
  CDialog::OnOK();
}
