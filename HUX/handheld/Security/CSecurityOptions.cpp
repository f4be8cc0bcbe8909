// CSecurityOptions: the controls' states, the time-out check and the mode's restart notice.
#include "CSecurityOptions.h"
#include "CEHelpers.h"

#include "CCESecurityManagerWnd.h"
#include "CCEUIContext.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "NEB_CMessageBox.h"
#include "sipapi.h"

CSecurityOptions::CSecurityOptions() : CPropertyPage(IDD_CE_SECURITY_OPTIONS, IDS_CE_SECURITY_PAGE) {}

CSecurityOptions::~CSecurityOptions() = default;

void CSecurityOptions::enable(UINT id, BOOL on) {
  if (CWnd *control = GetDlgItem(id)) {
    control->ShowWindow(SW_SHOW);
    control->EnableWindow(on);
  }
}

BOOL CSecurityOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const BOOL modeFree = m_bLocked ? FALSE : TRUE;
  for (UINT id : {IDC_CE_SECURITY_MODE_GROUP, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_SECURITY_DETAILS})
    enable(id, modeFree);
  enable(IDC_CE_GENERATE_CERTIFICATE, CCEUIContext::instance().m_bSecurityInstalled ? TRUE : FALSE);
  enable(IDC_CE_VIEW_MY_CERTIFICATE, m_pSecurityManager != nullptr && m_pSecurityManager->isAvailable() &&
                                             m_pSecurityManager->hasValidCertificate()
                                         ? TRUE
                                         : FALSE);
  ceoptions::limitTimeout(*this, IDC_CE_SECURITY_TIMEOUT);
  return TRUE;
}

BOOL CSecurityOptions::OnSetActive() {
  ceoptions::showTimeout(*this, IDC_CE_SECURITY_TIMEOUT, m_nTimeoutSeconds);
  m_nModeChoice = m_bHighSecurity == 1 ? 0 : 1;
  ::CheckRadioButton(m_hWnd, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_HIGH_SECURITY + m_nModeChoice);
  // the page's only text is the time-out: the panel, which the page cannot scroll above, comes up
  // while that edit has the focus, not over the whole page
  if (timeoutHasFocus()) SipShowIM(SIPF_ON);
  return CPropertyPage::OnSetActive();
}

bool CSecurityOptions::timeoutAccepted() {
  return ceoptions::acceptTimeout(*this, IDC_CE_SECURITY_TIMEOUT, IDS_CE_SECURITY_TIMEOUT_CAPTION, m_nTimeoutSeconds);
}

BOOL CSecurityOptions::OnKillActive() {
  m_bHighSecurity = m_nModeChoice == 1 ? 0 : 1;
  if (!timeoutAccepted()) return FALSE;
  SipShowIM(SIPF_OFF);
  return CPropertyPage::OnKillActive();
}

// A mode takes effect at the next start: each change says so once.
void CSecurityOptions::onModeClicked(int choice) {
  if (choice == m_nModeChoice) return;
  m_nModeChoice = choice;
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getFullAppName(name);
  CString notice;
  notice.Format(LoadedString(IDS_CE_RESTART_NOTICE), static_cast<const TCHAR *>(name));
  ShowMessageBox(this, notice, LoadedString(IDS_CE_ENABLE_SECURITY_CAPTION), MB_ICONASTERISK);
}

bool CSecurityOptions::timeoutHasFocus() const {
  const CWnd *edit = GetDlgItem(IDC_CE_SECURITY_TIMEOUT);
  return edit != nullptr && ::GetFocus() == edit->m_hWnd;
}

void CSecurityOptions::showDetails() {
  SipShowIM(SIPF_OFF);
  ShowMessageBox(this, LoadedString(IDS_CE_SECURITY_MODE_DETAILS), LoadedString(IDS_CE_SECURITY_MODE_CAPTION), 0);
  if (timeoutHasFocus()) SipShowIM(SIPF_ON);
}

BOOL CSecurityOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_CE_SECURITY_TIMEOUT && (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS)) {
    SipShowIM(HIWORD(wParam) == EN_SETFOCUS ? SIPF_ON : SIPF_OFF);
    return TRUE;
  }
  if (HIWORD(wParam) != BN_CLICKED) return CPropertyPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  case IDC_CE_HIGH_SECURITY: onModeClicked(0); return TRUE;
  case IDC_CE_DYNAMIC_SECURITY: onModeClicked(1); return TRUE;
  case IDC_CE_SECURITY_DETAILS: showDetails(); return TRUE;
  case IDC_CE_VIEW_MY_CERTIFICATE:
    if (m_pSecurityManager) m_pSecurityManager->showMyCertificate(this);
    return TRUE;
  case IDC_CE_GENERATE_CERTIFICATE:
    if (m_pSecurityManager) m_pSecurityManager->generateNewCertificate(GetSheet());
    return TRUE;
  default: return CPropertyPage::OnCommand(wParam, lParam);
  }
}
