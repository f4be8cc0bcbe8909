/*
 * Takes a peer's four address bytes and display name from the dialog's fields. OK reads and
 * range-checks the fields, refuses an address no single peer can have, and only then builds the
 * dotted text and closes. After a refusal the dialog stays open with its entries.
 */
#include "CAddIpDlg.h"

#include "resource.h"

namespace {

const int kByteFields[4] = {IDC_IP_BYTE1, IDC_IP_BYTE2, IDC_IP_BYTE3, IDC_IP_BYTE4};

// 0.0.0.0 would be probed as if it were a peer; from 224.0.0.0 up lie groups and the
// broadcast address, which no single peer answers for.
bool namesAPeer(const BYTE bytes[4]) {
  bool zero = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
  return !zero && bytes[0] < 224;
}

} // namespace

CAddIpDlg::CAddIpDlg(CWnd *parent)
    : CDialog(IDD, parent), m_accepted(false), m_displayName(_T("manually added")), m_bytes{0, 0, 0, 0} {}

void CAddIpDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  for (int i = 0; i < 4; ++i) {
    int value = m_bytes[i];
    DDX_Text(dx, kByteFields[i], value);
    // Checked before the cast: 256 would otherwise be stored as 0.
    DDV_MinMaxInt(dx, value, 0, 255);
    m_bytes[i] = static_cast<BYTE>(value);
  }
  DDX_Text(dx, IDC_DISPLAY_NAME, m_displayName);
  DDV_MaxChars(dx, m_displayName, kMaxNameLength);
}

void CAddIpDlg::OnOK() {
  // Set even if a check below fails; the dialog then stays open, and OnCancel clears it again.
  m_accepted = true;
  if (!UpdateData(TRUE))
    return;
  if (!namesAPeer(m_bytes)) {
    AfxMessageBox(_T("Ip Address: enter the address of a peer; 0.0.0.0 and addresses from 224.0.0.0 up "
                     "(groups and broadcast) are none."),
                  MB_OK | MB_ICONSTOP);
    GotoDlgCtrl(GetDlgItem(IDC_IP_BYTE1));
    return;
  }
  m_address.Format(_T("%d.%d.%d.%d"), m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3]);
  CDialog::OnOK();
}

void CAddIpDlg::OnCancel() {
  m_accepted = false;
  CDialog::OnCancel();
}
