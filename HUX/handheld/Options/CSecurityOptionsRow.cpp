// The Security page's row: filled from the membership service and the frame's security
// settings, written back to the membership service.
#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CEOptionsRows.h"
#include "CSecurityOptions.h"

// Builds the Security page from the membership service and puts its two values back through the
// same service, so frame.m_pMMS must be set before either function runs. If a getter does not
// answer S_OK, the time-out keeps the page's default and high security shows as off.
std::unique_ptr<CPropertyPage> makeSecurityOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CSecurityOptions>();
  int seconds = 0;
  if (frame.m_pMMS->getAuthenticationTimeout(&seconds) == S_OK) page->m_nTimeoutSeconds = seconds;
  char high = 0;
  page->m_bHighSecurity = frame.m_pMMS->isHighSecurityEnabled(&high) == S_OK && high == 1 ? 1 : 0;
  page->m_bLocked = CCEUIContext::instance().m_bEnforceHighSecurity ? 1 : 0;
  // A borrowed pointer: the frame keeps ownership, so its manager must outlive the page.
  page->m_pSecurityManager = frame.m_pSecurityManager.get();
  return page;
}

HRESULT writeSecurityOptions(CCEMainFrame &frame, CPropertyPage &page) {
  const auto &security = static_cast<const CSecurityOptions &>(page);
  const HRESULT timeout = frame.m_pMMS->setAuthenticationTimeout(security.m_nTimeoutSeconds);
  const HRESULT mode = frame.m_pMMS->setHighSecurityEnabled(security.m_bHighSecurity ? 1 : 0);
  // Both setters have run by now; if both fail, the time-out's code is the one returned.
  return FAILED(timeout) ? timeout : mode;
}
