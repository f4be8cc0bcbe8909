/*
 * Shows the security mode and a timeout from the service, and passes the two certificate buttons
 * on to the engine. A mode enforced by the preferences wins over the stored one twice: when the
 * page is filled and again when OnApply writes. m_nMode carries the mode between the controls and
 * the service, and OnSecurityModeChanged also compares it with the new selection to detect a real
 * change.
 */
#include "ppSecurityOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "GUIUtil.h"
#include "LUM_CApp.h"
#include "ppOptionsCommon.h"

BEGIN_MESSAGE_MAP(CppSecurityOptions, CPropertyPage)
ON_BN_CLICKED(ID_HIGH, &CppSecurityOptions::OnSecurityModeChanged)
ON_BN_CLICKED(ID_DYNAMIC, &CppSecurityOptions::OnSecurityModeChanged)
ON_BN_CLICKED(ID_VIEW, &CppSecurityOptions::OnViewCertificate)
ON_BN_CLICKED(ID_GENERATE, &CppSecurityOptions::OnGenerateCertificate)
END_MESSAGE_MAP()

CppSecurityOptions::CppSecurityOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pGSI(gsi), m_pPreferences(preferences), m_pScheme(scheme) {}
CppSecurityOptions::~CppSecurityOptions() = default;

void CppSecurityOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_HIGH_TEXT, m_cHighText);
  DDX_Control(dx, ID_DYNAMIC_TEXT, m_cDynamicText);
  DDX_Control(dx, ID_MODE_GROUP, m_cGroup);
  DDX_Control(dx, ID_HIGH, m_cHigh);
  DDX_Control(dx, ID_DYNAMIC, m_cDynamic);
  DDX_Control(dx, ID_TIMEOUT, m_cTimeout);
  DDX_Control(dx, ID_VIEW, m_cView);
  DDX_Control(dx, ID_GENERATE, m_cGenerate);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  DDX_Radio(dx, ID_HIGH, m_nMode);
}

// Without preferences nothing is enforced.
bool CppSecurityOptions::highSecurityEnforced() const {
  return m_pPreferences != nullptr && m_pPreferences->getEnforceHighSecurity() != 0;
}

// An enforced high security is shown selected with the other mode out of reach, so the user
// cannot undo the policy.
BOOL CppSecurityOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    char high = 0;
    int timeout = 0;
    m_pGSI->getSecurityOptions(&high, &timeout);
    // The service's flag is 1 for high security while the radio index is 0 for it, so the value is
    // turned around here and back in OnApply.
    m_nMode = high == 1 ? 0 : 1;
    m_strTimeout.Format(TEXT("%d"), timeout);
  }
  const bool enforced = highSecurityEnforced();
  // Has to follow the read from the service and precede UpdateData(FALSE), or the stored mode
  // would be shown instead.
  if (enforced)
    m_nMode = 0;
  UpdateData(FALSE);
  SetModified(FALSE);
  m_cHigh.EnableWindow(TRUE);
  m_cDynamic.EnableWindow(!enforced);
  m_cGenerate.EnableWindow(TRUE);
  // Taken once, so that the null test and the call below use the same pointer.
  CGSI *gsi = m_pGSI;
  m_cView.EnableWindow(m_pEngine != nullptr && m_pEngine->isSecurityInstalled() && gsi != nullptr &&
                       gsi->isValidCertificatePresent());
  return TRUE;
}

BOOL CppSecurityOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppSecurityOptions::OnSecurityModeChanged() {
  // Kept before UpdateData overwrites it. Going from index 1 to 0 shows the restart message; a
  // second click on the same button finds 0 equal to 0 and returns without one.
  const int before = m_nMode;
  UpdateData(TRUE);
  if (m_nMode == before)
    return;
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  // Only announces that a restart is needed; the new mode is stored by OnApply.
  MessageBox(fillInserts(options::loadText(IDS_RESTART), {CString(static_cast<const TCHAR *>(name))}),
             options::loadText(IDS_RESTART_CAPTION), MB_OK | MB_ICONINFORMATION);
  SetModified(TRUE);
}

void CppSecurityOptions::OnViewCertificate() {
  // The page passes itself along; without an engine the button does nothing.
  if (m_pEngine != nullptr)
    m_pEngine->showMyCertificate(this);
}

void CppSecurityOptions::OnGenerateCertificate() {
  if (m_pEngine != nullptr)
    m_pEngine->generateNewCertificate(this);
}

BOOL CppSecurityOptions::OnApply() {
  UpdateData(TRUE);
  int timeout = options::decimalValue(m_strTimeout);
  if (!options::checkTimeout(this, timeout, 5, 300, options::IDS_UNIT_SECONDS, ID_TIMEOUT))
    return FALSE;
  if (m_pGSI != nullptr) {
    // The condition groups as (mode is 0 or high is enforced), then 1 or 0. Asking for the policy
    // again keeps it in force whatever the radio buttons say; an index of -1, none selected,
    // otherwise gives 0.
    char high = m_nMode == 0 || highSecurityEnforced() ? 1 : 0;
    m_pGSI->setSecurityOptions(&high, &timeout);
  }
  return TRUE;
}
