// CNetworksOptions: the rooms switch, the public status's radio buttons and their enabling.
#include "CNetworksOptions.h"

#include "CEOptionsTimeout.h"
#include "CEResource.h"

CNetworksOptions::CNetworksOptions() : CCEScrollingPage(IDD_CE_ROOMS_OPTIONS, IDS_CE_ROOMS_PAGE) {}

void CNetworksOptions::DoDataExchange(CDataExchange *dx) {
  DDX_Radio(dx, IDC_CE_PUBLIC_REAL_STATUS, m_nStatusChoice);
  DDX_Check(dx, IDC_CE_ENABLE_ROOMS, m_bRoomsEnabled);
}

void CNetworksOptions::enableStatusChoice() {
  const BOOL on = ::IsDlgButtonChecked(m_hWnd, IDC_CE_ENABLE_ROOMS) == BST_CHECKED ? TRUE : FALSE;
  for (UINT id : {IDC_CE_PUBLIC_REAL_STATUS, IDC_CE_PUBLIC_DND, IDC_CE_PUBLIC_OFFLINE, IDC_CE_PUBLIC_STATUS_LABEL})
    if (CWnd *control = GetDlgItem(int(id))) control->EnableWindow(on);
}

// The check box keeps what the user set: the controls are read before they are written again.
BOOL CNetworksOptions::OnSetActive() {
  if (!m_bFirstSetActive) UpdateData(TRUE);
  m_nStatusChoice = m_nPublicStatus >= 0 && m_nPublicStatus <= 2 ? m_nPublicStatus : 0;
  UpdateData(FALSE);
  m_bFirstSetActive = FALSE;
  enableStatusChoice();
  ceoptions::raisePanelFor(*this);
  return TRUE;
}

BOOL CNetworksOptions::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  m_nPublicStatus = m_nStatusChoice == 0 || m_nStatusChoice == 1 ? m_nStatusChoice : LUM_MMS_EPublicStatus_OFFLINE;
  ceoptions::raisePanel(false);
  return TRUE;
}

BOOL CNetworksOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_CE_ENABLE_ROOMS && HIWORD(wParam) == BN_CLICKED) enableStatusChoice();
  return CCEScrollingPage::OnCommand(wParam, lParam);
}
