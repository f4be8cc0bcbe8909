// The dispatcher's rows of database replication, connection sharing and meeting invitations,
// and the clock question's two answers.
#include "CAppEngine.h"

#include "CPagerManager.h"
#include "CfrmMain.h"
#include "GSI_Records.h"

// True when the row is one of these; the handler then owns and frees the record.
bool CAppEngine::dispatchOutside(int row, WPARAM wParam, LPARAM lParam) {
  // Most rows carry a heap record in wParam; the clock, pager and ICS request, cancel and status
  // rows carry plain numbers or nothing, so there is nothing to free. False tells the caller that
  // the row is still undelivered.
  switch (row) {
  case EEngineMessage_NORS_REQUEST:
    onNORSRequest(reinterpret_cast<CNORSRequestRecord *>(wParam));
    return true;
  case EEngineMessage_NORS_UPDATE:
    onNORSUpdate(reinterpret_cast<CNORSUpdateRecord *>(wParam));
    return true;
  case EEngineMessage_NORS_CLOCK_SYNC:
    onClockSyncPrompt(wParam);
    return true;
  case EEngineMessage_CLOCKSYNC_CANCEL:
    endClockSync(false);
    return true;
  case EEngineMessage_CLOCKSYNC_PROCEED:
    endClockSync(true);
    return true;
  case EEngineMessage_ICS_REQUEST:
    onICSRequest(UINT(wParam), int(lParam));
    return true;
  case EEngineMessage_ICS_REQUEST_CANCEL:
    onICSRequestCancel(int(wParam));
    return true;
  // The pagers are updated before the main window. The window gets the address of a local copy,
  // which is valid only during the call.
  case EEngineMessage_ICS_STATUS: {
    int status = int(wParam);
    onICSStatus(status);
    if (m_pMainWnd != nullptr)
      m_pMainWnd->OnICSStatus(&status);
    return true;
  }
  case EEngineMessage_ICS_CLIENT_CONNECT:
    // The viewer's pointer is set before its window is created, so both are tested. The row goes
    // on under its registered message number with both parameters unchanged.
    if (m_pInternetSharingDlg != nullptr && ::IsWindow(m_pInternetSharingDlg->GetSafeHwnd()))
      m_pInternetSharingDlg->SendMessage(m_uMessages[row], wParam, lParam);
    return true;
  case EEngineMessage_ICS_HOST_DISCONNECT:
    // This call frees the record, so wParam must not be read after it; the main window is told
    // without it.
    onICSHostDisconnect(reinterpret_cast<CICSDisconnectRecord *>(wParam));
    if (m_pMainWnd != nullptr)
      m_pMainWnd->OnICSHostDisconnect();
    return true;
  case EEngineMessage_ICS_INVOKE_PAGER:
    if (m_pPagerManager != nullptr)
      m_pPagerManager->showInternetSharingStatus();
    return true;
  case EEngineMessage_NIS_INVITE:
    onNISInvite(reinterpret_cast<CNISEventRecord *>(wParam));
    return true;
  case EEngineMessage_NIS_STATUS:
    onNISStatus(reinterpret_cast<CNISEventRecord *>(wParam));
    return true;
  default:
    return false;
  }
}
