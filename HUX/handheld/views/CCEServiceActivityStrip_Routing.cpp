// The service activity strip as the router of the frame's service messages: each reaches the panes
// that handle it, and the panes' requests reach the frame. The strip's own handling follows.
#include "CCEServiceActivityStrip.h"

#include "CCEChatWnd.h"
#include "CCETransferStatusWnd.h"
#include "CCEUserInfoWnd.h"
#include "CEMessages.h"

#include <initializer_list>

namespace {

// Sorts messages by number for route, which asks the pane router first, then the owner router, and
// takes only what neither claims as a change of a busy flag. Both routers answer true for a
// message on their lists even when the target has no window, so a claimed message goes no further.
// A number on no list is dropped without a sign.
bool isOneOf(UINT message, std::initializer_list<UINT> messages) {
  for (UINT one : messages)
    if (one == message) return true;
  return false;
}

// The pane has finished with the message when this returns, so whatever the parameters point to
// need only live for the call. The pane's result is not passed back.
void sendTo(CWnd &pane, UINT message, WPARAM wParam, LPARAM lParam) {
  if (pane.GetSafeHwnd()) pane.SendMessage(message, wParam, lParam);
}

// Returns before the pane has seen the message, so the parameters must still hold good when its
// queue is read.
void postTo(CWnd &pane, UINT message, WPARAM wParam, LPARAM lParam) {
  if (pane.GetSafeHwnd()) pane.PostMessage(message, wParam, lParam);
}

} // namespace

void CCEServiceActivityStrip::route(UINT message, WPARAM wParam, LPARAM lParam) {
  if (routeToPanes(message, wParam, lParam) || routeToOwner(message, wParam, lParam)) return;
  // The comparison is itself the argument: the active message passes 1, the inactive one 0.
  if (message == WM_ACTIVE_FTS || message == WM_INACTIVE_FTS) setTransferActive(message == WM_ACTIVE_FTS);
  else if (message == WM_ACTIVE_CHS || message == WM_INACTIVE_CHS) setChatActive(message == WM_ACTIVE_CHS);
}

bool CCEServiceActivityStrip::routeToPanes(UINT message, WPARAM wParam, LPARAM lParam) {
  if (isOneOf(message, {WM_FTS_STATUS, WM_FTS_QUERY, WM_FTS_SHAREDFILE_TRANS_START, WM_FTS_SHAREDFILE_ERROR,
                        WM_FTS_FILESAVEASUPDATE, WM_NEWPRINTJOB, WM_PSS_PRINTINGSTATUS, WM_NEWFILETRANSFER})) {
    sendTo(*m_pTransfer, message, wParam, lParam);
  } else if (isOneOf(message, {WM_CHS_INVITATION, WM_CHS_USERSTATUS, WM_CHS_MESSAGEARRIVED, WM_CHS_IMAGEARRIVED,
                               WM_CHS_STATUSMESSAGE, WM_CHS_SUBJECTUPDATE, WM_NEWCHATSESSION,
                               WM_NEWCHATINVALIDUSERS, WM_NEWCHATSUBJECT, WM_NEWCHATUSERLINE})) {
    sendTo(*m_pChat, message, wParam, lParam);
  } else if (isOneOf(message, {WM_DISPLAYNAMECHANGE, WM_USER_SELCHANGE, WM_APP_CANCELALLFLOATERS,
                               WM_COMPTR_NOTIFY, WM_APP_SHUTDOWN})) {
    sendTo(*m_pTransfer, message, wParam, lParam);
    sendTo(*m_pChat, message, wParam, lParam);
    sendTo(*m_pInfo, message, wParam, lParam);
  } else if (message == WM_USER_NEW) {
    postTo(*m_pInfo, message, wParam, lParam);
  } else if (message == WM_USER_INFOCHANGE) {
    postTo(*m_pChat, message, wParam, lParam);
    postTo(*m_pInfo, message, wParam, lParam);
  } else if (message == WM_GROUPNAMECHANGE) {
    sendTo(*m_pInfo, message, wParam, lParam);
  } else {
    return false;
  }
  return true;
}

bool CCEServiceActivityStrip::routeToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isOneOf(message, {WM_FTS_OVERWRITEQUERY, WM_SEC_AUTHENTICATEUSER, WM_GO_TO_HYPERLINK, WM_ALERT_MAXIMUMCOUNT}))
    return false;
  // Still claimed when there is no owner window: false would send route on to the busy flags.
  if (!m_pOwner || !m_pOwner->GetSafeHwnd()) return true;
  // Posted, so the strip does not wait for the owner here; the other three return only after the
  // owner has handled them.
  if (message == WM_ALERT_MAXIMUMCOUNT) m_pOwner->PostMessage(message, wParam, lParam);
  else m_pOwner->SendMessage(message, wParam, lParam);
  return true;
}
