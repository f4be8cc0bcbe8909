// The rows of the My Info, My vCard and Calendar pages: My Info is filled from the membership
// service's user data and the own vCard (an empty e-mail or phone on either side takes the
// other's) and written back first on OK; My vCard and Calendar write themselves.
#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CCEUserListWnd.h"
#include "CCalendarOptions.h"
#include "CEOptionsRows.h"
#include "CUserOptions.h"
#include "CVCardUserInfo.h"
#include "LUM_MMS_TVCardInfo.h"

namespace {

// The membership service's user data and own card, as far as it gives them.
void readOwnRecords(CCEMainFrame &frame, LUM_MMS_TUserInfo &user, LUM_MMS_TVCardInfo &card) {
  user = LUM_MMS_TUserInfo{};
  card = LUM_MMS_TVCardInfo{};
  if (frame.m_pMMS == nullptr) return;
  if (FAILED(frame.m_pMMS->getUserInfo(&user))) user = LUM_MMS_TUserInfo{};
  char present = 0;
  if (SUCCEEDED(frame.m_pMMS->isVCardPresent(&present)) && present != 0 && FAILED(frame.m_pMMS->getMyVCardInfo(&card)))
    card = LUM_MMS_TVCardInfo{};
}

CString filled(const WCHAR *own, const WCHAR *other) { return CString(own[0] != 0 ? own : other); }

} // namespace

std::unique_ptr<CPropertyPage> makeUserOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CUserOptions>();
  LUM_MMS_TUserInfo user;
  LUM_MMS_TVCardInfo card;
  readOwnRecords(frame, user, card);
  CCEUIContext &context = CCEUIContext::instance();
  page->m_strCustomName = CString(user.wszFriendlyName);
  page->m_strPhone = filled(user.wszPhoneNum, card.wszTelWork);
  page->m_strEMail = filled(user.wszEmailAddr, card.wszEMail);
  page->m_nDisplaySetting = context.m_nDisplayNameSetting;
  page->m_bDisplayEnforced = context.m_nDisplayNameRule == 2 ? 1 : 0;
  page->m_bSecurityInstalled = context.m_bSecurityInstalled ? 1 : 0;
  page->m_pMMS = frame.m_pMMS;
  return page;
}

// The frame saves the name preference with its others and tells the views after all writes.
HRESULT writeUserOptions(CCEMainFrame &frame, CPropertyPage &page) {
  auto &info = static_cast<CUserOptions &>(page);
  LPWSTR name = const_cast<LPWSTR>(static_cast<LPCWSTR>(info.m_strCustomName));
  LPWSTR email = const_cast<LPWSTR>(static_cast<LPCWSTR>(info.m_strEMail));
  LPWSTR phone = const_cast<LPWSTR>(static_cast<LPCWSTR>(info.m_strPhone));
  HRESULT results[] = {frame.m_pMMS->setUserFriendlyName(name), frame.m_pMMS->setUserEmailAddr(email),
                       frame.m_pMMS->setUserPhoneNum(phone)};
  if (info.m_nDisplaySetting >= 0) CCEUIContext::instance().m_nDisplayNameSetting = info.m_nDisplaySetting;
  if (frame.m_pUserList) frame.m_pUserList->updateLocalUserCaption();
  for (HRESULT result : results)
    if (FAILED(result)) return result;
  return S_OK;
}

std::unique_ptr<CPropertyPage> makeVCardUserInfo(CCEMainFrame &frame) {
  auto page = std::make_unique<CVCardUserInfo>();
  LUM_MMS_TUserInfo user;
  LUM_MMS_TVCardInfo card;
  readOwnRecords(frame, user, card);
  page->setCard(card);
  if (page->m_strTelephone.IsEmpty()) page->m_strTelephone = CString(user.wszPhoneNum);
  if (page->m_strEMail.IsEmpty()) page->m_strEMail = CString(user.wszEmailAddr);
  page->m_pMMS = frame.m_pMMS;
  return page;
}

std::unique_ptr<CPropertyPage> makeCalendarOptions(CCEMainFrame &frame) {
  auto page = std::make_unique<CCalendarOptions>();
  page->m_pCalendar = frame.m_pPDS;
  return page;
}
