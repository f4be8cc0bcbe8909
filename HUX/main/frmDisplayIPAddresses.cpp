// frmDisplayIPAddresses: the facade's address list into a sorted list box.
#include "frmDisplayIPAddresses.h"

#include "CGSI.h"
#include "GSI_Text.h"

#include <objbase.h>

BEGIN_MESSAGE_MAP(frmDisplayIPAddresses, CDialog)
END_MESSAGE_MAP()

frmDisplayIPAddresses::frmDisplayIPAddresses(CWnd *parent) : CDialog(IDD, parent) {}

INT_PTR frmDisplayIPAddresses::DoModal() { return CDialog::DoModal(); }

BOOL frmDisplayIPAddresses::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }

void frmDisplayIPAddresses::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 2284, m_cAddresses);
}

// A facade that cannot list the addresses leaves the list empty; the dialog still opens.
BOOL frmDisplayIPAddresses::OnInitDialog() {
  CDialog::OnInitDialog();
  CGSI *gsi = CGSI::getInstance();
  NEB_VREN_IVREN *vren = gsi != nullptr ? gsi->getVRENService() : nullptr;
  if (vren == nullptr)
    return TRUE;
  int count = 0;
  NEB_VREN_IPAddressInfo *entries = nullptr;
  const HRESULT hr = vren->getIPAddressList(&count, &entries);
  if (SUCCEEDED(hr) && count > 0 && entries != nullptr)
    for (int i = 0; i < count; ++i)
      m_cAddresses.AddString(GSI_narrow(entries[i].wszIPAddress));
  if (entries != nullptr)
    CoTaskMemFree(entries);
  return TRUE;
}
