// CPrintOptions: the print request time-out's edit and check.
#include "CPrintOptions.h"

#include "CEOptionsTimeout.h"
#include "CEResource.h"

// Shows one time-out in an edit and takes it back when the page is left. The field is filled
// before activation, and OnKillActive keeps the page active when acceptTimeout() turns the text
// down.
CPrintOptions::CPrintOptions() : CCEScrollingPage(IDD_CE_PRINT_OPTIONS, IDS_CE_PRINT_PAGE) {}

BOOL CPrintOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  ceoptions::limitTimeout(*this, IDC_CE_PRINT_TIMEOUT);
  return TRUE;
}

BOOL CPrintOptions::OnSetActive() {
  ceoptions::showTimeout(*this, IDC_CE_PRINT_TIMEOUT, m_nTimeoutSeconds);
  ceoptions::raisePanelFor(*this);
  return CCEScrollingPage::OnSetActive();
}

BOOL CPrintOptions::OnKillActive() {
  // Tested first, so a refusal leaves the input panel alone.
  if (!ceoptions::acceptTimeout(*this, IDC_CE_PRINT_TIMEOUT, IDS_CE_PRINT_TIMEOUT_CAPTION, m_nTimeoutSeconds))
    return FALSE;
  ceoptions::raisePanel(false);
  return CCEScrollingPage::OnKillActive();
}
