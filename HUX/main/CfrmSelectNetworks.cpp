// "Share Internet Connection".
#include "CfrmSelectNetworks.h"

#include "frmDialogs_Text.h"

namespace {
// Lets the user pick one public and one private network by name. The constructor copies both name
// lists, so the caller's lists aren't needed afterwards; OnInitDialog fills the combo boxes from
// the copies, and OnOK stores the chosen names for reading after DoModal returns.
constexpr UINT kPrivateListId = 2268, kPublicListId = 2269;

void copyNames(const CList<CString, LPCTSTR> &from, CStringList &to) {
  for (POSITION at = from.GetHeadPosition(); at != nullptr;)
    to.AddTail(const_cast<CList<CString, LPCTSTR> &>(from).GetNext(at));
}

void fillSorted(CComboBox &list, CStringList &names) {
  for (POSITION at = names.GetHeadPosition(); at != nullptr;)
    list.AddString(names.GetNext(at));
  // Preselects the first entry; with no names the call fails and nothing is selected.
  list.SetCurSel(0);
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmSelectNetworks, CDialog)
END_MESSAGE_MAP()

CfrmSelectNetworks::CfrmSelectNetworks(CWnd *parent, const CList<CString, LPCTSTR> &publicNetworks,
                                       const CList<CString, LPCTSTR> &privateNetworks)
    : CDialog(IDD_SHARE_INTERNET, parent), m_nPublic(int(publicNetworks.GetCount())),
      m_nPrivate(int(privateNetworks.GetCount())) {
  copyNames(publicNetworks, m_publicNames);
  copyNames(privateNetworks, m_privateNames);
}

INT_PTR CfrmSelectNetworks::DoModal() { return CDialog::DoModal(); }

void CfrmSelectNetworks::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kPublicListId, m_publicList);
  DDX_Control(dx, kPrivateListId, m_privateList);
}

BOOL CfrmSelectNetworks::OnInitDialog() {
  CDialog::OnInitDialog();
  fillSorted(m_publicList, m_publicNames);
  fillSorted(m_privateList, m_privateNames);
  return TRUE;
}

void CfrmSelectNetworks::OnOK() {
  // The texts are read while the controls still exist. After a cancel both results keep their
  // earlier value.
  m_privateList.GetWindowText(m_strPrivateNetwork);
  m_publicList.GetWindowText(m_strPublicNetwork);
  CDialog::OnOK();
}
