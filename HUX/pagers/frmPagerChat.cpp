// The chat invitation pager: Accept or Decline within the countdown.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPager_Text.h"

// Puts a chat invitation to the user and passes the answer to the facade: accepted or denied from
// a click, timed out from timeOut(). The pager starts in WAITING; timeOut() and peerCancelled()
// leave that state and rebuild the buttons, so that a single Close replaces Accept and Decline.
CfrmPagerChat::CfrmPagerChat(CGSI *gsi) : CfrmPager(gsi) {
  m_bTransactionActive = 1;
  m_nState = WAITING;
}

void CfrmPagerChat::updateButtons() {
  CfrmPagerButtonList buttons(*this, m_pScheme);
  if (m_nState == WAITING) {
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_ACCEPT, TEXT("accept.ico"), ID_ACCEPT);
    buttons.add(IDS_PAGER_DECLINE, TEXT("deny.ico"), ID_DECLINE);
  } else {
    m_bTransactionActive = 0;
    // Close shares the id of Decline, but OnCommand sends a reply only in WAITING, so closing
    // answers nothing.
    buttons.add(IDS_PAGER_CLOSE, TEXT("close.ico"), ID_DECLINE);
  }
  buttons.create();
}

BOOL CfrmPagerChat::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPager::OnCommand(wParam, lParam);
  const UINT id = LOWORD(wParam);
  m_bTransactionActive = 0;
  // Engine and key are copied because the notification at the end needs them when the default
  // handling may already have deleted the pager.
  CAppEngine *engine = m_pEngine;
  const UINT key = m_uKey;
  const CString subject = m_strSubject;
  bool handled = true;
  if (m_nState == WAITING) {
    stopCountdown();
    UINT session = key;
    if (id == ID_ACCEPT || id == ID_DECLINE) {
      if (m_pFacade != nullptr)
        m_pFacade->respondToChatInvitation(
            session, id == ID_ACCEPT ? LUM_CHS_EChatResponses_ACCEPTED : LUM_CHS_EChatResponses_DENIED);
      if (id == ID_ACCEPT && engine != nullptr)
        engine->openChatWindow(key, subject);
    } else {
      handled = false;
    }
  }
  // The default handling runs first: closing deletes this pager.
  if (!handled)
    CfrmPager::OnCommand(wParam, lParam);
  if (engine != nullptr)
    engine->notifyPagerManager(1, key);
  return TRUE;
}

void CfrmPagerChat::timeOut() {
  if (m_pFacade != nullptr) {
    UINT session = m_uKey;
    m_pFacade->respondToChatInvitation(session, LUM_CHS_EChatResponses_TIMED_OUT);
  }
  setCaption(pagerString(IDS_PAGER_CHAT_TIMED_OUT));
  m_nState = TIMED_OUT;
  updateButtons();
}

void CfrmPagerChat::peerCancelled(int) {
  // timeOut() does not check the state, so if it ran after the cancellation it would still send a
  // reply.
  stopCountdown();
  m_nState = CANCELLED;
  setMessageText(pagerString(IDS_PAGER_CHAT_CANCELLED), -1, TRUE);
  updateButtons();
}
