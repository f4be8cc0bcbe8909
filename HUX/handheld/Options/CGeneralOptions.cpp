// CGeneralOptions: the four check boxes bound to the frame's flags.
#include "CGeneralOptions.h"

#include "CCEUIContext.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"

// Binds four int flags to check boxes, with DoDataExchange as the one place where fields and
// controls meet. No method here calls UpdateData, so the exchange is left to the calls the base
// class makes.
CGeneralOptions::CGeneralOptions() : CCEScrollingPage(IDD_CE_GENERAL_OPTIONS, IDS_CE_GENERAL_PAGE) {}

BOOL CGeneralOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  const HFONT bold = CCEUIContext::instance().m_hFontBold;
  for (UINT id : {IDC_CE_GENERAL_APPLICATION_LABEL, IDC_CE_GENERAL_REQUESTS_LABEL})
    SendDlgItemMessage(int(id), WM_SETFONT, WPARAM(bold), FALSE);
  return TRUE;
}

BOOL CGeneralOptions::OnSetActive() {
  ceoptions::raisePanelFor(*this);
  return CCEScrollingPage::OnSetActive();
}

BOOL CGeneralOptions::OnKillActive() {
  // The base class goes first: if it refuses, the page stays active and the input panel is not
  // lowered.
  if (!CCEScrollingPage::OnKillActive()) return FALSE;
  ceoptions::raisePanel(false);
  return TRUE;
}

void CGeneralOptions::DoDataExchange(CDataExchange *dx) {
  // The same four lines serve both directions; dx decides whether the fields are shown or read.
  DDX_Check(dx, IDC_CE_LAUNCH_ON_RESET, m_bLaunchOnReset);
  DDX_Check(dx, IDC_CE_START_MINIMIZED, m_bStartMinimized);
  DDX_Check(dx, IDC_CE_ENABLE_SOUND, m_bSound);
  DDX_Check(dx, IDC_CE_PAGE_OUTSIDE_APP, m_bPageOutsideApp);
}
