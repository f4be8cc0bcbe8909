// "Select Private Network".
#include "CfrmSelectPrivateNetwork.h"

#include "frmDialogs_Text.h"

namespace {
// Offers a list of network names in one combo box and keeps the chosen one. The names are copied
// at construction, put into the box when the dialog starts, and the box's text is stored when the
// user confirms.
constexpr UINT kPrivateListId = 2268;
} // namespace

BEGIN_MESSAGE_MAP(CfrmSelectPrivateNetwork, CDialog)
END_MESSAGE_MAP()

CfrmSelectPrivateNetwork::CfrmSelectPrivateNetwork(CWnd *parent, const CList<CString, LPCTSTR> &privateNetworks)
    : CDialog(IDD_SELECT_PRIVATE_NETWORK, parent), m_nPrivate(int(privateNetworks.GetCount())) {
  for (POSITION at = privateNetworks.GetHeadPosition(); at != nullptr;)
    m_names.AddTail(const_cast<CList<CString, LPCTSTR> &>(privateNetworks).GetNext(at));
}

INT_PTR CfrmSelectPrivateNetwork::DoModal() { return CDialog::DoModal(); }

void CfrmSelectPrivateNetwork::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kPrivateListId, m_list);
}

BOOL CfrmSelectPrivateNetwork::OnInitDialog() {
  CDialog::OnInitDialog();
  for (POSITION at = m_names.GetHeadPosition(); at != nullptr;)
    m_list.AddString(m_names.GetNext(at));
  // With an empty list this selects nothing, and OnOK then stores the box's text as it is.
  m_list.SetCurSel(0);
  return TRUE;
}

void CfrmSelectPrivateNetwork::OnOK() {
  m_list.GetWindowText(m_strNetwork);
  CDialog::OnOK();
}
