// The card-control pager: follows the wireless card's switch into or out of an instant
// network; the status lines of the switch are shown once it has ended.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPager_Text.h"
#include "CfrmMain.h"
#include "GUI_Utils.h"
#include "PagersSecurity_Text.h"

namespace {
// Shows how a card switch is going and, when it is over, the status lines gathered through
// addStatusLine. The state decides both the buttons and what a click means: Cancel while
// switching, then Close with an optional Help. A window timer, handled in DefWindowProc, moves the
// bar in the meantime; completed() or the destruction of the window stops it.
const int kCardControlKind = 11;
const UINT kProgressInterval = 1200;
} // namespace

void CfrmPagerCardControl::addStatusLine(const CString &text) {
  traced("addStatusLine", text);
  m_statusLines.Add(text);
}

void CfrmPagerCardControl::setHelpTopic(const CString &topic) {
  traced("setHelpTopic", topic);
  m_strHelpTopic = topic;
  // Help is offered only for a topic that is not empty, so a topic set after the end needs the
  // buttons built again.
  updateButtons();
}

void CfrmPagerCardControl::disableCancel() {
  traced("disableCancel");
  enableButton(ID_CANCEL, FALSE);
}

void CfrmPagerCardControl::startProgressTimer() {
  traced("startProgressTimer");
  // Also resets m_uProgressTimer to 0 when there is no window to set a new timer on.
  stopProgressTimer();
  if (m_hWnd != nullptr)
    m_uProgressTimer = SetTimer(TIMER_PROGRESS, kProgressInterval, nullptr);
}

void CfrmPagerCardControl::stopProgressTimer() {
  if (m_uProgressTimer != 0 && m_hWnd != nullptr)
    KillTimer(TIMER_PROGRESS);
  // Cleared even without a window, so that completed() and a later WM_DESTROY can both call this
  // and the second call does nothing.
  m_uProgressTimer = 0;
}

// Every state change shows its buttons.
void CfrmPagerCardControl::setSwitching() {
  m_nState = STATE_SWITCHING;
  updateButtons();
}

void CfrmPagerCardControl::setEnded() {
  m_nState = STATE_ENDED;
  updateButtons();
}

void CfrmPagerCardControl::updateButtons() {
  CfrmPagerButtonList buttons(*this, m_pScheme);
  if (m_nState == STATE_SWITCHING) {
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_CANCEL, TEXT("cancel.ico"), ID_CANCEL);
  } else if (m_nState == STATE_ENDED || m_nState == STATE_FINISHED) {
    m_bTransactionActive = 0;
    buttons.add(IDS_PAGER_CLOSE, TEXT("close.ico"), ID_CLOSE);
    if (!m_strHelpTopic.IsEmpty())
      buttons.add(IDS_PAGER_HELP, TEXT("help.ico"), ID_HELP);
  } else {
    // Returning before create() is what leaves the present buttons alone.
    return; // the buttons stay as they are
  }
  buttons.create();
}

BOOL CfrmPagerCardControl::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  stopCountdown();
  const UINT id = LOWORD(wParam);
  if (m_nState == STATE_SWITCHING) {
    // This branch does not change the state itself, so a second click on Cancel would run it
    // again; the disabled button prevents that.
    enableButton(ID_CANCEL, FALSE);
    if (CfrmMain *main = CfrmMain::getInstance())
      main->onConnectNeighbours();
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  }
  if (m_nState != STATE_ENDED && m_nState != STATE_FINISHED)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  if (id == ID_HELP) {
    showHelpTopic(m_strHelpTopic);
  } else if (id == ID_CLOSE) {
    // Set before the notification, because no member may be touched once the pager is deleted.
    m_bTransactionActive = 0;
    if (m_pEngine != nullptr)
      m_pEngine->notifyPagerManager(kCardControlKind, m_uKey); // deletes this pager
  }
  return TRUE;
}

void CfrmPagerCardControl::completed() {
  stopProgressTimer();
  CfrmPagerProgress::completed();
  CString lines;
  // The line break goes before every line but the first: "a" and "b" give "a\nb", and no lines
  // give an empty text.
  for (INT_PTR i = 0; i < m_statusLines.GetSize(); ++i)
    lines += (i == 0 ? CString() : CString(TEXT("\n"))) + m_statusLines[i];
  setDetailText(lines, -1, FALSE);
}

LRESULT CfrmPagerCardControl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == TIMER_PROGRESS) {
    // The bar creeps on while the switch runs, and stops full.
    const int position = getItemProgressPos(-1);
    // One step each 1200 ms takes the bar from 0 to 100 in 120 seconds; a negative position is
    // left alone.
    if (position >= 0 && position < 100)
      setItemProgressPos(-1, position + 1);
  }
  if (message == WM_DESTROY)
    stopProgressTimer();
  return CfrmPagerProgress::DefWindowProc(message, wParam, lParam);
}
