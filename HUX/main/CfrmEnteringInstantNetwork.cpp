// CfrmEnteringInstantNetwork: the saved networks in the facade's order, the last one entered
// chosen again.
#include "CfrmEnteringInstantNetwork.h"

#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "GSI_Text.h"

namespace {
// Asks which permanent network to enter, keeping each network's handle as the item data of its
// combo box row, so that the shown name and the handle stay together. OnInitDialog fills the box
// before it selects, because filling clears the old content. OnOK stores the chosen name in the
// preferences, where selectLastNetwork looks for it the next time, and keeps the handle for the
// caller.
enum : UINT { ID_NETWORKS = 1024, ID_MESSAGE = 2281, IDS_ENTER_MESSAGE = 883 };
}

// Besides these buttons, CDialog itself routes IDOK and IDCANCEL, which Escape sends, to the same
// overrides.
BEGIN_MESSAGE_MAP(CfrmEnteringInstantNetwork, CDialog)
ON_BN_CLICKED(IDYES, &CfrmEnteringInstantNetwork::OnOK)
ON_BN_CLICKED(IDNO, &CfrmEnteringInstantNetwork::OnCancel)
END_MESSAGE_MAP()

CfrmEnteringInstantNetwork::CfrmEnteringInstantNetwork(CUIScheme *scheme, CWnd *parent)
    : CDialog(IDD, parent), m_pScheme(scheme) {}

void CfrmEnteringInstantNetwork::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_NETWORKS, m_cNetworks);
  DDX_Control(dx, ID_MESSAGE, m_cMessage);
}

BOOL CfrmEnteringInstantNetwork::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    HICON icon = m_pScheme->getIcon(TEXT("userquestion.ico"), 16);
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
  }
  CString message;
  message.LoadString(IDS_ENTER_MESSAGE);
  m_cMessage.SetWindowText(message);
  fillNetworks();
  selectLastNetwork();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

// A network whose record cannot be read is left out.
void CfrmEnteringInstantNetwork::fillNetworks() {
  m_cNetworks.ResetContent();
  CGSI *gsi = CGSI::getInstance();
  if (gsi == nullptr)
    return;
  int handle = -1, next = -1;
  while (SUCCEEDED(gsi->getNextNetwork(NEB_VREN_ENetworkStatus_PERMANENT, handle, &next))) {
    // The handle must advance before the record is read: the `continue` below would otherwise ask
    // for the same network forever.
    handle = next;
    NEB_VREN_TNetworkInfo info{};
    NEB_VREN_TParseResults results{};
    if (FAILED(gsi->getNetworkInfo(handle, &info, &results)))
      continue;
    // AddString returns the row the name landed on, which in a sorted box need not be the last; a
    // negative result means that no row was added.
    const int item = m_cNetworks.AddString(GSI_narrow(info.wcszFriendlyName));
    if (item >= 0)
      m_cNetworks.SetItemData(item, DWORD_PTR(handle));
  }
}

// The last network is found by its whole name, whatever the letter case: a prefix would pick
// "Home2" once "Home" is gone. Without it the first network is chosen.
void CfrmEnteringInstantNetwork::selectLastNetwork() {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  const CString last = preferences != nullptr ? preferences->getVREN_LastInstantNetwork() : CString();
  int found = -1;
  if (!last.IsEmpty())
    found = m_cNetworks.FindStringExact(-1, last);
  m_cNetworks.SetCurSel(found >= 0 ? found : 0);
}

void CfrmEnteringInstantNetwork::OnOK() {
  const int selected = m_cNetworks.GetCurSel();
  // In an empty list nothing is selected: the preference stays as it was and m_nNetwork stays -1.
  if (selected >= 0) {
    CString name;
    m_cNetworks.GetLBText(selected, name);
    CAppPreferences *preferences = CAppPreferences::getInstance();
    if (preferences != nullptr)
      preferences->setVREN_LastInstantNetwork(name);
    m_nNetwork = int(m_cNetworks.GetItemData(selected));
  }
  EndDialog(IDYES);
}

void CfrmEnteringInstantNetwork::OnCancel() { EndDialog(IDNO); }
