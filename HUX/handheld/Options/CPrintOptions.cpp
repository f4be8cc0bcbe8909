// CPrintOptions: the time-out edit, filled from and written to the printer sharing service.
#include "CPrintOptions.h"

#include "CCEMainFrame.h"
#include "CEOptionsRows.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"

CPrintOptions::CPrintOptions() : CPropertyPage(IDD_CE_PRINT_OPTIONS, IDS_CE_PRINT_PAGE) {}

BOOL CPrintOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ceoptions::limitTimeout(*this, IDC_CE_PRINT_TIMEOUT);
  return TRUE;
}

BOOL CPrintOptions::OnSetActive() {
  ceoptions::showTimeout(*this, IDC_CE_PRINT_TIMEOUT, m_nTimeoutSeconds);
  ceoptions::raisePanel(true);
  return CPropertyPage::OnSetActive();
}

BOOL CPrintOptions::OnKillActive() {
  if (!ceoptions::acceptTimeout(*this, IDC_CE_PRINT_TIMEOUT, IDS_CE_PRINT_TIMEOUT_CAPTION, m_nTimeoutSeconds))
    return FALSE;
  ceoptions::raisePanel(false);
  return CPropertyPage::OnKillActive();
}

std::unique_ptr<CPropertyPage> makePrintOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CPrintOptions>();
  int seconds = 0;
  if (frame.m_pPSS->getTimeoutValue(&seconds) == S_OK) page->m_nTimeoutSeconds = seconds;
  return page;
}

HRESULT writePrintOptions(CCEMainFrame &frame, CPropertyPage &page) {
  return frame.m_pPSS->setTimeoutValue(static_cast<CPrintOptions &>(page).m_nTimeoutSeconds);
}
