// The buttons and click handling the request pagers share.
#include "CfrmPagerRequest.h"

#include "CAppEngine.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerGroupware_Text.h"
#include "CfrmPager_Text.h"

namespace {
// The ids every request pager gives these buttons.
constexpr UINT kAccept = 0, kDecline = 1, kClose = 1;
} // namespace

// The m_bTransactionActive flag changes together with the buttons: 1 while sending, running or
// asked, 0 once the request is over. A state outside these cases adds no button and leaves the
// flag as it was.
void CfrmPagerRequest::addRequestButtons(CfrmPagerButtonList &buttons, UINT cancelId) {
  switch (m_nState) {
  case STATE_SENDING:
  case STATE_RUNNING:
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_CANCEL, TEXT("cancel.ico"), cancelId);
    break;
  case STATE_ENDED:
  case STATE_TIMED_OUT:
  case STATE_FINISHED:
    m_bTransactionActive = 0;
    // kClose and kDecline are both 1, so the id alone does not tell them apart; m_nState does, as
    // no state shows both.
    buttons.add(IDS_PAGER_CLOSE, TEXT("close.ico"), kClose);
    break;
  case STATE_ASKED:
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_ACCEPT, TEXT("accept.ico"), kAccept);
    buttons.add(IDS_PAGER_DECLINE, TEXT("deny.ico"), kDecline);
    break;
  default:
    break;
  }
}

BOOL CfrmPagerRequest::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  // Every button click stops the countdown, even one that then goes on to the base class.
  stopCountdown();
  if (m_pFacade == nullptr || m_pEngine == nullptr || !::IsWindow(m_pEngine->GetSafeHwnd()) ||
      !handleCommand(LOWORD(wParam)))
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  return TRUE;
}
