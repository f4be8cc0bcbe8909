// The authentication request pager: it shows the request and its outcomes, and hands every
// button and the time-out to the security manager, which decides and closes it.
#include "CfrmPagerKinds.h"

#include "CSecurityManager.h"
#include "CUIScheme.h"
#include "CfrmPager_Text.h"
#include "NEB_CTextFormat.h"
#include "PagersSecurity_Text.h"

namespace {
// A text with one insert filled in; the peer's name shows literally in the marked-up text.
CString withPeer(UINT id, const CString &peer) {
  CString text = pagerString(id);
  text.Replace(TEXT("%1!s!"), toMarkupText(peer, 0));
  return text;
}
} // namespace

CfrmPagerSecurity::CfrmPagerSecurity(UINT request, int waiting, int value, const CString &peerText,
                                     CSecurityManager *owner)
    : m_pManager(owner), m_uRequest(request), m_nValue(value), m_strPeerText(peerText),
      m_uCommandMessage(::RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND")) {
  // A pending request counts as waiting (the manager flashes it) without a countdown running.
  m_nState = waiting == 1 ? STATE_PENDING : STATE_ASKED;
  // Only the value 1 means waiting: 0 or 2, for example, gives STATE_ASKED and a countdown of 0.
  m_nCountdown = waiting == 1 ? 30 : 0;
}

void CfrmPagerSecurity::setPeer(const CString &name, int user) {
  m_peer.m_strName = name;
  m_peer.m_nUserId = user;
}

void CfrmPagerSecurity::setMessage(const CString &text) {
  traced("setMessage", text);
  m_strMessage = text;
  setMessageText(text, -1, TRUE);
}

void CfrmPagerSecurity::updateButtons() {
  CStringArray labels;
  CUIntArray icons, ids;
  // Fills the three arrays in step, so that entry i of each describes the same button. Without a
  // scheme a null icon is handed to addButtonIcon, and the button still gets its label and id.
  auto add = [&](const CString &label, LPCTSTR icon, UINT id) {
    labels.Add(label);
    icons.Add(UINT(addButtonIcon(m_pScheme != nullptr ? m_pScheme->getIcon(icon, 16) : nullptr)));
    ids.Add(id);
  };
  switch (m_nState) {
  case STATE_ASKED:
    add(pagerString(IDS_PAGER_ACCEPT), TEXT("accept.ico"), ID_ACCEPT);
    add(pagerString(IDS_PAGER_DECLINE), TEXT("deny.ico"), ID_DECLINE);
    add(pagerString(IDS_PAGER_HELP), TEXT("help.ico"), ID_HELP);
    break;
  case STATE_PENDING:
    add(pagerString(IDS_PAGER_CANCEL), TEXT("cancel.ico"), ID_CANCEL);
    break;
  case STATE_TIMED_OUT:
  case STATE_CANCELLED:
  case STATE_DENIED:
  case STATE_PENDING_EXPIRED:
    add(pagerString(IDS_PAGER_CLOSE), TEXT("close.ico"), ID_CLOSE);
    break;
  default:
    break;
  }
  // Runs for the default case too, then with three empty arrays.
  createButtons(labels, icons, ids);
}

// Queues the command for the manager and returns without waiting for it. The request id travels in
// lParam, so the manager can tell which request is meant. With no manager, or one without a
// window, the command is dropped.
void CfrmPagerSecurity::post(UINT command) {
  if (m_pManager != nullptr && m_pManager->GetSafeHwnd() != nullptr)
    ::PostMessageA(m_pManager->GetSafeHwnd(), m_uCommandMessage, WPARAM(command & 0xFFFF), LPARAM(m_uRequest));
}

BOOL CfrmPagerSecurity::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPager::OnCommand(wParam, lParam);
  // The click counts as handled whether or not it could be posted; the pager itself changes
  // nothing here.
  post(LOWORD(wParam));
  return TRUE;
}

void CfrmPagerSecurity::timeOut() {
  traced("timeOut");
  // The notice is only queued, so the pager goes on to its timed-out look without an answer from
  // the manager.
  post(ID_TIMED_OUT);
  setCaption(pagerString(IDS_PAGER_AUTH_TIMED_OUT));
  m_nState = STATE_TIMED_OUT;
  updateButtons();
}

void CfrmPagerSecurity::showOutcome(const CString &message, int state) {
  m_nCountdown = 0;
  setMessageText(message, -1, TRUE);
  // The state must be set before updateButtons, which picks the buttons from m_nState.
  m_nState = state;
  updateButtons();
}

void CfrmPagerSecurity::showCancelledByInitiator() {
  traced("showCancelledByInitiator");
  stopCountdown();
  showOutcome(pagerString(IDS_PAGER_AUTH_INITIATOR_CANCELLED), STATE_CANCELLED);
}

void CfrmPagerSecurity::showDenied() {
  traced("showDenied");
  showOutcome(withPeer(IDS_PAGER_AUTH_DENIED, m_strPeerText), STATE_DENIED);
}

void CfrmPagerSecurity::showTimedOut() {
  traced("showTimedOut");
  // Ends in STATE_PENDING_EXPIRED where timeOut uses STATE_TIMED_OUT; updateButtons gives both the
  // Close button alone.
  showOutcome(withPeer(IDS_PAGER_AUTH_REQUEST_TIMED_OUT, m_strPeerText), STATE_PENDING_EXPIRED);
}
