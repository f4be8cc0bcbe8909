// The printer sharing pager: a peer's print request (Accept, Decline), the printing's progress
// with Cancel, and the printer and file lines as its detail text.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerTransfer_Text.h"

namespace {
// Takes a print request from the question through printing to its end. A click is handled by
// m_nState: it answers the question, cancels the job or closes the pager, and the service is told
// before the rows and buttons change. Printer and file lines gather in m_strLines, which is shown
// again in full after each addition. The transaction is one row, addressed as -2.
const int kKindPSS = 6;
const int kVisibleLines = 5;
} // namespace

void CfrmPagerPSS::addFileLine(const CString &text, int indent) {
  // An indented line belongs under an earlier one, so it is dropped while the list is empty; a
  // request cancelled before any line came adds no cancelled line. Any nonzero indent gives the
  // same four spaces.
  if (indent == 1 && m_strLines.IsEmpty())
    return;
  CString line = indent != 0 ? TEXT("    ") + text : text;
  traced("addFileLine", line);
  m_strLines += line + TEXT("\n");
  setDetailText(m_strLines, kVisibleLines, TRUE);
}

void CfrmPagerPSS::updateButtons() {
  traced("updateButtons");
  // The buttons and m_bTransactionActive both follow from m_nState, so callers set the state
  // before they call this.
  CfrmPagerButtonList buttons(*this, m_pScheme);
  switch (m_nState) {
  case STATE_SENDING:
  case STATE_RUNNING:
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_CANCEL, TEXT("cancel.ico"), ID_CANCEL);
    break;
  case STATE_ASKED:
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_ACCEPT, TEXT("accept.ico"), ID_ACCEPT);
    buttons.add(IDS_PAGER_DECLINE, TEXT("deny.ico"), ID_DECLINE);
    break;
  default:
    m_bTransactionActive = 0;
    buttons.add(IDS_PAGER_CLOSE, TEXT("close.ico"), ID_CLOSE);
    break;
  }
  buttons.create();
}

BOOL CfrmPagerPSS::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  // Any click ends the countdown, even one that is then passed to the base.
  stopCountdown();
  if (m_pFacade == nullptr || m_pEngine == nullptr)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  const UINT id = LOWORD(wParam);
  const UINT key = m_uKey;
  switch (m_nState) {
  case STATE_SENDING:
    cancelRequest(STATE_ENDED);
    cancelActiveItems();
    updateButtons();
    return TRUE;
  case STATE_RUNNING:
    cancelRequest(STATE_FINISHED);
    endItem(-2, pagerString(IDS_PAGER_TRANSACTION_CANCELLED));
    updateButtons();
    return TRUE;
  case STATE_ASKED:
    if (id != ID_ACCEPT && id != ID_DECLINE)
      return CfrmPagerProgress::OnCommand(wParam, lParam);
    // The ids of Accept and Decline serve as the reply codes; timeOut sends 2 instead.
    m_pFacade->replyPrintRequest(key, NEB_PSS_EUserReply(id));
    if (id == ID_DECLINE) {
      m_bTransactionActive = 0;
      m_pEngine->notifyPagerManager(kKindPSS, key); // deletes this pager
      return TRUE;
    }
    addItem(m_strPeer, -2);
    // This makes the row active; without it completeItem and the position and status updates would
    // skip the row.
    markItemResponding(-2);
    m_nState = STATE_RUNNING;
    setMessageText(CString(), -1, TRUE);
    setCaption(pagerString(IDS_PAGER_PSS_STATUS));
    updateButtons();
    return TRUE;
  default:
    m_bTransactionActive = 0;
    m_pEngine->notifyPagerManager(kKindPSS, key); // deletes this pager
    return TRUE;
  }
}

void CfrmPagerPSS::cancelRequest(int nextState) {
  m_bTransactionActive = 0;
  m_pFacade->cancelPrintRequest(m_uKey);
  m_nState = nextState;
  setMessageText(pagerString(IDS_PAGER_PSS_CANCELLED), -1, TRUE);
  addFileLine(pagerString(IDS_PAGER_PSS_CANCELLED_LINE), 1);
}

void CfrmPagerPSS::timeOut() {
  traced("timeOut");
  if (m_nState != STATE_ASKED)
    return;
  if (m_pFacade != nullptr)
    m_pFacade->replyPrintRequest(m_uKey, NEB_PSS_EUserReply(2));
  showTimedOut(-2);
}

void CfrmPagerPSS::permissionRefused(int) {
  // The service's id is replaced by -2 to reach the single row. The message follows the base call,
  // which blanks it when the request was still a question.
  CfrmPagerProgress::permissionRefused(-2);
  setMessageText(pagerString(IDS_PAGER_PSS_NO_PERMISSION), -1, TRUE);
}
