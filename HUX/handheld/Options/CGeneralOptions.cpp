// CGeneralOptions: the four check boxes bound to the frame's flags, and its table row.
#include "CGeneralOptions.h"

#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CEOptionsRows.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"

CGeneralOptions::CGeneralOptions() : CPropertyPage(IDD_CE_GENERAL_OPTIONS, IDS_CE_GENERAL_PAGE) {}

BOOL CGeneralOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const HFONT bold = CCEUIContext::instance().m_hFontBold;
  for (UINT id : {IDC_CE_GENERAL_APPLICATION_LABEL, IDC_CE_GENERAL_REQUESTS_LABEL})
    SendDlgItemMessage(int(id), WM_SETFONT, WPARAM(bold), FALSE);
  return TRUE;
}

BOOL CGeneralOptions::OnSetActive() {
  ceoptions::raisePanel(true);
  return CPropertyPage::OnSetActive();
}

BOOL CGeneralOptions::OnKillActive() {
  if (!CPropertyPage::OnKillActive()) return FALSE;
  ceoptions::raisePanel(false);
  return TRUE;
}

void CGeneralOptions::DoDataExchange(CDataExchange *dx) {
  DDX_Check(dx, IDC_CE_LAUNCH_ON_RESET, m_bLaunchOnReset);
  DDX_Check(dx, IDC_CE_START_MINIMIZED, m_bStartMinimized);
  DDX_Check(dx, IDC_CE_ENABLE_SOUND, m_bSound);
  DDX_Check(dx, IDC_CE_PAGE_OUTSIDE_APP, m_bPageOutsideApp);
}

std::unique_ptr<CPropertyPage> makeGeneralOptions(CCEMainFrame &) {
  const CCEUIContext &context = CCEUIContext::instance();
  auto page = std::make_unique<CGeneralOptions>();
  page->m_bLaunchOnReset = context.m_bLaunchAtStartup ? 1 : 0;
  page->m_bStartMinimized = context.m_bStartMinimised ? 1 : 0;
  page->m_bSound = context.m_bSound ? 1 : 0;
  page->m_bPageOutsideApp = context.m_bPageOutsideApp ? 1 : 0;
  return page;
}

// The flags go into the frame's cache; the sheet's end saves them with the frame's preferences.
HRESULT writeGeneralOptions(CCEMainFrame &, CPropertyPage &page) {
  const auto &general = static_cast<const CGeneralOptions &>(page);
  CCEUIContext &context = CCEUIContext::instance();
  context.m_bLaunchAtStartup = general.m_bLaunchOnReset != 0;
  context.m_bStartMinimised = general.m_bStartMinimized != 0;
  context.m_bSound = general.m_bSound != 0;
  context.m_bPageOutsideApp = general.m_bPageOutsideApp != 0;
  return S_OK;
}
