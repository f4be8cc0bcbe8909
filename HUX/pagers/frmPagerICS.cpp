// The connection sharing pager.
#include "CfrmPagerICS.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerGroupware_Text.h"

#include <string>

namespace {
// Runs one sharing request from question or sending to its end, turning clicks, timeouts and
// service events into a reply or cancel for the service and a new m_nState. The base class changes
// the state and ends the rows; the overrides for its events call it and then set their own text
// over what it left. While connecting, a two-second timer moves the progress bar.
const int kSharingKind = 8; // the pager manager's kind of the connection sharing pagers
}

void CfrmPagerICS::startConnecting() {
  traced("startConnecting");
  startRetryTimer();
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING)
    enableButton(ID_CANCEL, FALSE);
}

void CfrmPagerICS::startRetryTimer() {
  traced("startRetryTimer");
  // Stopping first also zeroes m_nTicks, so a repeated call starts the bar over.
  stopRetryTimer();
  if (m_hWnd != nullptr)
    m_uRetryTimer = SetTimer(TIMER_RETRY, 2000, nullptr);
}

void CfrmPagerICS::stopRetryTimer() {
  if (m_uRetryTimer != 0 && m_hWnd != nullptr)
    KillTimer(m_uRetryTimer);
  m_uRetryTimer = 0;
  m_nTicks = 0;
}

void CfrmPagerICS::retryTick() {
  ++m_nTicks;
  // Here -1 is an ordinary row id, not the "all active rows" it means to setItemProgressPos. On
  // the bar's range of 0 to 100, 15 ticks (30 seconds) show as 15.
  USER_PROGRESS *row = findRow(-1);
  if (row != nullptr && row->active != 0)
    row->bar.SetPos(m_nTicks);
}

LRESULT CfrmPagerICS::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == TIMER_RETRY) {
    retryTick();
    return 0;
  }
  return CfrmPagerProgress::DefWindowProc(message, wParam, lParam);
}

void CfrmPagerICS::updateButtons() {
  traced("updateButtons");
  CfrmPagerButtonList buttons(*this, m_pScheme);
  addRequestButtons(buttons, ID_CANCEL);
  buttons.create();
  if (m_nState == STATE_RUNNING)
    enableButton(ID_CANCEL, FALSE);
}

bool CfrmPagerICS::handleCommand(UINT id) {
  switch (m_nState) {
  case STATE_SENDING:
    m_bTransactionActive = 0;
    m_pGSI->cancelICSRequest();
    m_nState = STATE_ENDED;
    setMessageText(pagerString(IDS_ICS_PAGER_CANCELLED), -1, TRUE);
    cancelActiveItems();
    updateButtons();
    return true;
  case STATE_ENDED:
  // Cancel is disabled in this state until peerCancelled enables it; the command then closes the
  // pager without a cancel to the service.
  case STATE_RUNNING:
  case STATE_TIMED_OUT:
  case STATE_FINISHED:
    m_bTransactionActive = 0;
    m_pEngine->notifyPagerManager(kSharingKind, m_uKey);
    return true;
  case STATE_ASKED: {
    if (id != ID_ACCEPT && id != ID_DECLINE)
      return false;
    // Declining is answer 2 to the service; 1 means something else to it.
    int peer = m_nPeer;
    m_pGSI->replyICSRequest(peer, id == ID_ACCEPT ? 0 : 2);
    m_bTransactionActive = 0;
    m_pEngine->notifyPagerManager(kSharingKind, m_uKey);
    return true;
  }
  default:
    return false;
  }
}

void CfrmPagerICS::timeOut() {
  traced("timeOut");
  if (m_pGSI != nullptr) {
    int peer = m_nPeer;
    m_pGSI->replyICSRequest(peer, 3);
  }
  showTimedOut(-2);
}

void CfrmPagerICS::peerCancelled(int id) {
  // The base turns STATE_ASKED into STATE_FINISHED and blanks the message, so the state is read
  // before that call and the text set after it.
  const bool asked = m_nState == STATE_ASKED;
  CfrmPagerProgress::peerCancelled(id);
  if (asked)
    setMessageText(pagerString(IDS_ICS_PAGER_PEER_CANCELLED), -1, TRUE);
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING)
    enableButton(ID_CANCEL, TRUE);
}

void CfrmPagerICS::completed() {
  // The base sets the bars to 100 but leaves their rows active: a later tick would pull the bar
  // back to m_nTicks.
  stopRetryTimer();
  CfrmPagerProgress::completed();
  CString summary = pagerString(IDS_ICS_PAGER_SUMMARY);
  CList<UINT, UINT> values;
  if (m_pGSI != nullptr)
    m_pGSI->getICSAddressList(values);
  for (POSITION at = values.GetHeadPosition(); at != nullptr;) {
    const UINT value = values.GetNext(at);
    summary += TEXT("\n") + (m_pEngine != nullptr ? m_pEngine->getICSStatusText(int(value)) : CString());
  }
  setDetailText(summary, -1, FALSE);
}

void CfrmPagerICS::permissionRefused(int id) {
  CfrmPagerProgress::permissionRefused(id);
  setMessageText(pagerString(IDS_ICS_PAGER_NO_PERMISSION), -1, TRUE);
}
