/*
 * Shows an on/off switch and three radio buttons for the public status, which is usable while the
 * switch is on. The status is read from and written to the service, while the switch is read from
 * the preferences and handed to the engine. The switch is handled directly through its button
 * control and the radio choice through m_nChoice, so UpdateData moves the choice but not the
 * switch. Clicks only mark the page and adjust the enabling; OnApply does the storing.
 */
#include "ppNetworksOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "ppOptionsCommon.h"

BEGIN_MESSAGE_MAP(CppNetworksOptions, CPropertyPage)
ON_BN_CLICKED(ID_ENABLE, &CppNetworksOptions::OnEnableClicked)
ON_BN_CLICKED(ID_REAL, &CppNetworksOptions::OnChoiceClicked)
ON_BN_CLICKED(ID_DND, &CppNetworksOptions::OnChoiceClicked)
ON_BN_CLICKED(ID_OFFLINE, &CppNetworksOptions::OnChoiceClicked)
END_MESSAGE_MAP()

CppNetworksOptions::CppNetworksOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pGSI(gsi), m_pScheme(scheme) {}
CppNetworksOptions::~CppNetworksOptions() = default;

// Inverse of the mapping in OnApply; a status unknown here shows as the first radio button.
int CppNetworksOptions::choiceOfStatus(int status) {
  switch (status) {
  case LUM_MMS_EPublicStatus_DND: return 1;
  case LUM_MMS_EPublicStatus_OFFLINE: return 2;
  default: return 0;
  }
}

void CppNetworksOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_ENABLE, m_cEnable);
  DDX_Control(dx, ID_LABEL, m_cLabel);
  DDX_Control(dx, ID_REAL, m_cReal);
  DDX_Control(dx, ID_DND, m_cDnd);
  DDX_Control(dx, ID_OFFLINE, m_cOffline);
  // The index counts from ID_REAL through its radio group: 0 for ID_REAL, 1 for ID_DND, 2 for
  // ID_OFFLINE, and -1 when none is selected.
  DDX_Radio(dx, ID_REAL, m_nChoice);
}

BOOL CppNetworksOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  // Without a service the page shows the offline choice, index 2.
  m_nChoice = choiceOfStatus(m_pGSI != nullptr ? int(m_pGSI->getPublicStatus()) : LUM_MMS_EPublicStatus_OFFLINE);
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Missing preferences show the switch as off. It has to be set before enableChoices, which reads
  // the button itself.
  m_cEnable.SetCheck(preferences != nullptr && preferences->getMMS_EnableNetworks() ? BST_CHECKED : BST_UNCHECKED);
  enableChoices();
  UpdateData(FALSE);
  SetModified(FALSE);
  return TRUE;
}

BOOL CppNetworksOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppNetworksOptions::enableChoices() {
  const BOOL on = m_cEnable.GetCheck() == BST_CHECKED;
  // The casts give the braced list one element type, which the loop needs.
  for (CWnd *control : {static_cast<CWnd *>(&m_cLabel), static_cast<CWnd *>(&m_cReal),
                        static_cast<CWnd *>(&m_cDnd), static_cast<CWnd *>(&m_cOffline)})
    control->EnableWindow(on);
}

void CppNetworksOptions::OnEnableClicked() {
  enableChoices();
  SetModified(TRUE);
}

void CppNetworksOptions::OnChoiceClicked() { SetModified(TRUE); }

// The public status is written also while rooms are off; the engine hears of the switch only
// when it changed.
BOOL CppNetworksOptions::OnApply() {
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    // The cast relies on the status values 0 and 1 matching the first two radio buttons. Index 2,
    // and also -1 for no selection, becomes offline.
    const LUM_MMS_EPublicStatus status =
        m_nChoice == 0 || m_nChoice == 1 ? LUM_MMS_EPublicStatus(m_nChoice) : LUM_MMS_EPublicStatus_OFFLINE;
    m_pGSI->setPublicStatus(status);
  }
  const bool on = m_cEnable.GetCheck() == BST_CHECKED;
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Compares with the stored preference, so pressing Apply twice does not switch the engine twice
  // once the preference has followed.
  if (m_pEngine != nullptr && preferences != nullptr && preferences->getMMS_EnableNetworks() != on)
    m_pEngine->setNetworksEnabled(on);
  return CPropertyPage::OnApply();
}
