// The Local IP Address dialog.
#include "CCELocalIPAddressDlg.h"

#include "CEResource.h"
#include "objbase.h"

CCELocalIPAddressDlg::CCELocalIPAddressDlg(CWnd *parent, NEB_VREN_IVREN *facade) : m_pFacade(facade) {
  useResourceTemplate(IDD_CE_LOCAL_IP_ADDRESS, parent);
}

BOOL CCELocalIPAddressDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  m_addresses.SubclassDlgItem(IDC_CE_ADDRESS_LIST, this);
  fillAddresses();
  return TRUE;
}

// Does nothing without a facade, and leaves the list empty when the call fails; only a successful
// call with no entries shows the no-address text.
void CCELocalIPAddressDlg::fillAddresses() {
  if (m_pFacade == nullptr) return;
  int count = 0;
  NEB_VREN_IPAddressInfo *entries = nullptr;
  if (FAILED(m_pFacade->getIPAddressList(&count, &entries))) return;
  if (count <= 0) {
    CString none;
    none.LoadString(IDS_CE_NO_IP_ADDRESS);
    m_addresses.AddString(none);
  }
  for (int i = 0; i < count && entries != nullptr; ++i) {
    // A zero at index 128 ends the text there at the latest, so AddString cannot run past it.
    entries[i].wszIPAddress[128] = 0;
    m_addresses.AddString(entries[i].wszIPAddress);
  }
  // One free releases the whole array, so it must come after the last AddString.
  if (entries != nullptr) CoTaskMemFree(entries);
}
