// The Add Remote User dialog.
#include "CCEAddRemoteDeviceDlg.h"

#include "CEHelpers.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

namespace {
// Wider than kMaxAddressCharacters, so that an address of 20 to 25 characters can be typed and is
// refused with a message instead of being cut unnoticed.
constexpr int kEditCharacters = 25;

CString addressText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
} // namespace

CCEAddRemoteDeviceDlg::CCEAddRemoteDeviceDlg(CWnd *parent) { useResourceTemplate(IDD_CE_ADD_REMOTE_DEVICE, parent); }

BOOL CCEAddRemoteDeviceDlg::OnInitDialog() {
  setShowSip(TRUE);
  NEB_CHandheldDialog::OnInitDialog();
  SendDlgItemMessage(IDC_CE_REMOTE_ADDRESS, EM_LIMITTEXT, kEditCharacters, 0);
  SetDlgItemText(IDC_CE_REMOTE_ADDRESS, m_strAddress);
  return TRUE;
}

// The order decides which message shows: a 22-character address with a blank in it is refused for
// the blank, not for its length.
UINT CCEAddRemoteDeviceDlg::refusal() const {
  if (m_strAddress.IsEmpty()) return IDS_CE_ENTER_ADDRESS;
  for (int i = 0; i < m_strAddress.GetLength(); ++i)
    if (m_strAddress[i] <= TEXT(' ') || m_strAddress[i] == 0x7F) return IDS_CE_ADDRESS_BLANKS;
  if (m_strAddress.GetLength() > kMaxAddressCharacters) return IDS_CE_ADDRESS_TOO_LONG;
  return 0;
}

void CCEAddRemoteDeviceDlg::OnOK() {
  CString typed;
  GetDlgItemText(IDC_CE_REMOTE_ADDRESS, typed);
  // The member is overwritten before the check, so after a refusal and a cancel it holds the
  // refused text; it counts only when DoModal answered IDOK.
  m_strAddress = FirstCharacters(typed, kEditCharacters);
  if (const UINT refused = refusal()) {
    ShowMessageBox(this, addressText(refused), addressText(IDS_CE_ADDRESS_CAPTION), MB_OK | MB_ICONERROR);
    // Returning without EndDialog keeps the dialog open with the typed text still in the edit.
    return;
  }
  EndDialog(IDOK);
}
