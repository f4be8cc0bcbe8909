// CSecurityOptions: the controls' states, the time-out check and the mode's restart notice.
#include "CSecurityOptions.h"
#include "CEHelpers.h"

#include "CCESecurityManagerWnd.h"
#include "CCEUIContext.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "NEB_CMessageBox.h"
#include "CEShellCalls.h"

CSecurityOptions::CSecurityOptions() : CCEScrollingPage(IDD_CE_SECURITY_OPTIONS, IDS_CE_SECURITY_PAGE) {}

CSecurityOptions::~CSecurityOptions() = default;

// Also shows the control, so a disabled one stays visible in grey. An id the page does not have is
// skipped.
void CSecurityOptions::enable(UINT id, BOOL on) {
  if (CWnd *control = GetDlgItem(id)) {
    control->ShowWindow(SW_SHOW);
    control->EnableWindow(on);
  }
}

BOOL CSecurityOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  // A locked mode disables the whole group, the details button included.
  const BOOL modeFree = m_bLocked ? FALSE : TRUE;
  for (UINT id : {IDC_CE_SECURITY_MODE_GROUP, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_SECURITY_DETAILS})
    enable(id, modeFree);
  enable(IDC_CE_GENERATE_CERTIFICATE, CCEUIContext::instance().m_bSecurityInstalled ? TRUE : FALSE);
  // The order of the tests matters: the pointer is checked before the manager is asked anything.
  enable(IDC_CE_VIEW_MY_CERTIFICATE, m_pSecurityManager != nullptr && m_pSecurityManager->isAvailable() &&
                                             m_pSecurityManager->hasValidCertificate()
                                         ? TRUE
                                         : FALSE);
  ceoptions::limitTimeout(*this, IDC_CE_SECURITY_TIMEOUT);
  return TRUE;
}

BOOL CSecurityOptions::OnSetActive() {
  ceoptions::showTimeout(*this, IDC_CE_SECURITY_TIMEOUT, m_nTimeoutSeconds);
  // The choice runs opposite to the flag: m_bHighSecurity 1 gives choice 0, anything else gives 1.
  // The choice is then added to the first radio button's id, so the Dynamic id must directly
  // follow the High one.
  m_nModeChoice = m_bHighSecurity == 1 ? 0 : 1;
  ::CheckRadioButton(m_hWnd, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_HIGH_SECURITY + m_nModeChoice);
  // the panel comes up for the time-out; the page scrolls above it
  ceoptions::raisePanel(true);
  return CCEScrollingPage::OnSetActive();
}

bool CSecurityOptions::timeoutAccepted() {
  return ceoptions::acceptTimeout(*this, IDC_CE_SECURITY_TIMEOUT, IDS_CE_SECURITY_TIMEOUT_CAPTION, m_nTimeoutSeconds);
}

BOOL CSecurityOptions::OnKillActive() {
  // Turns the choice back into the flag: 1 gives 0, anything else gives 1.
  m_bHighSecurity = m_nModeChoice == 1 ? 0 : 1;
  // FALSE keeps this page active, so the user can correct the time-out; the input panel then stays
  // up as well.
  if (!timeoutAccepted()) return FALSE;
  // Undoes the raise of OnSetActive, and only once the time-out was accepted.
  ceoptions::raisePanel(false);
  return CCEScrollingPage::OnKillActive();
}

// A mode takes effect at the next start: each change says so once.
void CSecurityOptions::onModeClicked(int choice) {
  // Clicking the button that is already chosen also sends BN_CLICKED; without this test the notice
  // would come up again.
  if (choice == m_nModeChoice) return;
  m_nModeChoice = choice;
  LUM_CString name;
  // Without an application object the name stays empty and the notice is still shown.
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getFullAppName(name);
  CString notice;
  notice.Format(LoadedString(IDS_CE_RESTART_NOTICE), static_cast<const TCHAR *>(name));
  ShowMessageBox(this, notice, LoadedString(IDS_CE_ENABLE_SECURITY_CAPTION), MB_ICONASTERISK);
}

// The explanation is long: the box has the whole screen while it is up.
void CSecurityOptions::showDetails() {
  CWnd *frame = AfxGetMainWnd();
  const HWND owner = frame != nullptr ? frame->m_hWnd : nullptr;
  // The owner is null when there is no main window. The panel is forced down before the box and
  // asked up again after it, as OnSetActive had raised it for this page.
  ceshell::sipPreference(owner, SIP_FORCEDOWN);
  ShowMessageBox(this, LoadedString(IDS_CE_SECURITY_MODE_DETAILS), LoadedString(IDS_CE_SECURITY_MODE_CAPTION), 0);
  ceshell::sipPreference(owner, SIP_UP);
}

BOOL CSecurityOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Other notifications, such as those of the time-out field, go to the base class.
  if (HIWORD(wParam) != BN_CLICKED) return CCEScrollingPage::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  case IDC_CE_HIGH_SECURITY: onModeClicked(0); return TRUE;
  case IDC_CE_DYNAMIC_SECURITY: onModeClicked(1); return TRUE;
  case IDC_CE_SECURITY_DETAILS: showDetails(); return TRUE;
  case IDC_CE_VIEW_MY_CERTIFICATE:
    // The manager is optional, so a click without one is swallowed.
    if (m_pSecurityManager) m_pSecurityManager->showMyCertificate(this);
    return TRUE;
  case IDC_CE_GENERATE_CERTIFICATE:
    if (m_pSecurityManager) m_pSecurityManager->generateNewCertificate(GetSheet());
    return TRUE;
  default: return CCEScrollingPage::OnCommand(wParam, lParam);
  }
}
