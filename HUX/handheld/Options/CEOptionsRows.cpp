// The rows' functions of the General, File Transfer, Chat, Print, Security and Rooms pages: each
// page filled from the frame's services and preference cache, and its values written back.
#include "CEOptionsRows.h"

#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CChatOptions.h"
#include "CFileOptions.h"
#include "CGeneralOptions.h"
#include "CNetworksOptions.h"
#include "CPrintOptions.h"
#include "CSecurityOptions.h"

namespace {

// Moves option values between the frame's services, the shared CCEUIContext flags and the public
// fields of the pages. Each make function builds a page, fills it and hands its ownership to the
// caller; where a getter does not answer S_OK, a time-out, folder or status keeps the page's own
// default. Each write function gets the page back as a plain CPropertyPage and downcasts it
// without a check, so it must be given the page its matching make function built. The service
// pointers are used without a null test, so the page table's condition for the row has to hold
// first.
constexpr int kReceiveFolderUnits = 512;

} // namespace

std::unique_ptr<CPropertyPage> makeGeneralOptions(CCEMainFrame &) {
  const CCEUIContext &context = CCEUIContext::instance();
  auto page = std::make_unique<CGeneralOptions>();
  // The page keeps its flags as int because DDX_Check exchanges an int, with 0 for unchecked and 1
  // for checked.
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

std::unique_ptr<CPropertyPage> makeFileOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CFileOptions>();
  unsigned int seconds = 0;
  if (frame.m_pFTS->getQueryTimeout(&seconds) == S_OK) page->m_nTimeoutSeconds = int(seconds);
  // The size passed on is a count of 16-bit units, not of bytes.
  short folder[kReceiveFolderUnits] = {};
  if (frame.m_pFTS->getReceiveFolder(kReceiveFolderUnits, folder) == S_OK) {
    // A path that fills all 512 units is still ended inside the buffer, so at most 511 units of it
    // reach the page.
    folder[kReceiveFolderUnits - 1] = 0;
    page->m_strReceiveFolder = reinterpret_cast<LPCWSTR>(folder);
  }
  char enabled = 0, available = 0;
  // The option counts as on only for an exact 1, while any nonzero answer makes e-mail available;
  // a failed call reads as 0 in both cases.
  page->m_bEmailOption = frame.m_pFTS->getEmailOptionEnabled(&enabled) == S_OK && enabled == 1 ? 1 : 0;
  page->m_bEmailAvailable = frame.m_pFTS->isEmailAvailable(&available) == S_OK && available != 0 ? 1 : 0;
  page->m_bEmailLocked = CCEUIContext::instance().m_bEmailSupportOff ? 1 : 0;
  return page;
}

HRESULT writeFileOptions(CCEMainFrame &frame, CPropertyPage &page) {
  auto &file = static_cast<CFileOptions &>(page);
  HRESULT result = frame.m_pFTS->setQueryTimeout(unsigned(file.m_nTimeoutSeconds));
  const HRESULT folder = frame.m_pFTS->setReceiveFolder(const_cast<LPWSTR>(static_cast<LPCWSTR>(file.m_strReceiveFolder)));
  const HRESULT email = frame.m_pFTS->setEmailOptionEnabled(file.m_bEmailOption ? 1 : 0);
  // All three setters have run by now, so one refused value does not hold back the others. The
  // first failure in the order time-out, folder, e-mail is reported: with a good time-out, a
  // failed folder and a good e-mail call, the folder's code is returned.
  return FAILED(result) ? result : FAILED(folder) ? folder : email;
}

std::unique_ptr<CPropertyPage> makeChatOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CChatOptions>();
  unsigned int seconds = 0;
  if (frame.m_pCHS->getChatInviteTimeout(&seconds) == S_OK) page->m_nTimeoutSeconds = int(seconds);
  return page;
}

HRESULT writeChatOptions(CCEMainFrame &frame, CPropertyPage &page) {
  return frame.m_pCHS->setChatInviteTimeout(unsigned(static_cast<CChatOptions &>(page).m_nTimeoutSeconds));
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

std::unique_ptr<CPropertyPage> makeSecurityOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CSecurityOptions>();
  int seconds = 0;
  if (frame.m_pMMS->getAuthenticationTimeout(&seconds) == S_OK) page->m_nTimeoutSeconds = seconds;
  char high = 0;
  // A failed query shows the same as high security being off.
  page->m_bHighSecurity = frame.m_pMMS->isHighSecurityEnabled(&high) == S_OK && high == 1 ? 1 : 0;
  page->m_bLocked = CCEUIContext::instance().m_bEnforceHighSecurity ? 1 : 0;
  // The page only borrows the manager; the frame's smart pointer keeps ownership, so the frame's
  // object must outlive the page.
  page->m_pSecurityManager = frame.m_pSecurityManager.get();
  return page;
}

HRESULT writeSecurityOptions(CCEMainFrame &frame, CPropertyPage &page) {
  const auto &security = static_cast<const CSecurityOptions &>(page);
  const HRESULT timeout = frame.m_pMMS->setAuthenticationTimeout(security.m_nTimeoutSeconds);
  const HRESULT mode = frame.m_pMMS->setHighSecurityEnabled(security.m_bHighSecurity ? 1 : 0);
  // Both values are sent even when the first is refused; the time-out's failure takes precedence
  // over the mode's result.
  return FAILED(timeout) ? timeout : mode;
}

std::unique_ptr<CPropertyPage> makeNetworksOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CNetworksOptions>();
  LUM_MMS_EPublicStatus status = LUM_MMS_EPublicStatus_OFFLINE;
  if (frame.m_pMMS->getPublicStatus(&status) == S_OK) page->m_nPublicStatus = int(status);
  page->m_bRoomsEnabled = CCEUIContext::instance().m_bRoomsEnabled ? 1 : 0;
  return page;
}

// The public status always; the rooms switch only when it changed (the frame then rebuilds its
// menu, leaves for the public room when rooms went off, and retitles itself).
HRESULT writeNetworksOptions(CCEMainFrame &frame, CPropertyPage &page) {
  const auto &rooms = static_cast<const CNetworksOptions &>(page);
  frame.m_pMMS->setPublicStatus(LUM_MMS_EPublicStatus(rooms.m_nPublicStatus));
  // The page's int is reduced to true or false first, so that the comparison is about on and off
  // and not about the raw number.
  if ((rooms.m_bRoomsEnabled != 0) != CCEUIContext::instance().m_bRoomsEnabled)
    frame.setRoomsEnabled(rooms.m_bRoomsEnabled ? TRUE : FALSE);
  return S_OK;
}
