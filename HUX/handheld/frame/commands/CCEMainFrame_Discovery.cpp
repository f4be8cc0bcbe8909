// The once-a-day question when discovery found nobody, and the frame's reaction to the
// membership service's errors.
#include "CCEMainFrame.h"

#include "CCESecurityManagerWnd.h"
#include "CEFrameCommandsInternal.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

#include <ctime>

using namespace cecommands;

namespace {

// Waits for somebody to be discovered and, if nobody is, offers help at most once a day. Active
// discovery starts a timer; visible users or the end of discovery stop it and close an open box.
// When it fires, the stored date is checked and a message is posted for the question, which
// showNoDiscoveryMessage asks. Membership errors are handled separately.
constexpr UINT_PTR kNoDiscoveryTimer = 1818;
constexpr UINT kNoDiscoveryDelayMs = 30000;
constexpr int kYes = 6;

CString today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  CString date;
  // Zero padding gives a fixed eight digits, so equal days give equal strings.
  date.Format(TEXT("%04d%02d%02d"), int(now.wYear), int(now.wMonth), int(now.wDay));
  return date;
}

} // namespace

void CCEMainFrame::onDiscoveryActive(WPARAM active) {
  // A repeated start begins the full 30 seconds anew.
  stopNoDiscoveryTimer();
  if (active == 1) {
    m_nNoDiscoveryTimer = SetTimer(kNoDiscoveryTimer, kNoDiscoveryDelayMs, nullptr);
  } else if (m_pNoDiscoveryBox != nullptr) {
    m_pNoDiscoveryBox->close();
  }
}

void CCEMainFrame::onVisibleUserActivity() {
  if (m_pNoDiscoveryBox != nullptr) m_pNoDiscoveryBox->close();
  stopNoDiscoveryTimer();
}

void CCEMainFrame::stopNoDiscoveryTimer() {
  if (m_nNoDiscoveryTimer != 0 && GetSafeHwnd() != nullptr) KillTimer(m_nNoDiscoveryTimer);
  m_nNoDiscoveryTimer = 0;
}

void CCEMainFrame::onFrameTimer(UINT_PTR id) {
  if (id != kNoDiscoveryTimer || m_nNoDiscoveryTimer == 0) {
    CFrameWnd::OnTimer(id);
    return;
  }
  // Windows timers repeat, so it is stopped to fire once.
  stopNoDiscoveryTimer();
  checkNoDiscoveryWarning();
}

void CCEMainFrame::checkNoDiscoveryWarning() {
  if (!CCEUIContext::instance().isHelpFileInstalled()) return;
  const CString date = today();
  if (generalText(TEXT("LastNoDiscoveryWarning"), TEXT("-")) == date) return;
  // Stored before the box test, so an open box also uses up the day's warning.
  setGeneralText(TEXT("LastNoDiscoveryWarning"), date);
  if (m_pNoDiscoveryBox != nullptr) return;
  ::ReleaseCapture();
  // Posted, so the timer handler returns before the modal box opens.
  PostMessage(WM_MMS_SHOWDISCOVERYMESSAGE, 0, 0);
}

void CCEMainFrame::showNoDiscoveryMessage() {
  if (m_pNoDiscoveryBox != nullptr) return;
  NEB_CMessageBox box(this, text(IDS_CE_NO_DISCOVERY), text(IDS_CE_NO_DISCOVERY_CAPTION), MB_YESNO | MB_ICONQUESTION);
  m_pNoDiscoveryBox = &box;
  const int answer = box.doModal();
  // The box is a local object; the pointer must not outlive it.
  m_pNoDiscoveryBox = nullptr;
  if (answer == kYes) showHelpTopic(TEXT("#DiscoveryTroubleshooting"));
}

void CCEMainFrame::onMembershipError(WPARAM code) {
  const CCEUIContext &context = CCEUIContext::instance();
  if (code == LUM_MMS_EErrorCode_LOCAL_CERTIFICATE_INVALID) {
    if (!context.m_bSecurityInstalled || m_bCertificateError || m_pSecurityManager == nullptr) return;
    // Blocks a second renewal if the same error arrives while this one still runs.
    m_bCertificateError = TRUE;
    m_pSecurityManager->renewExpiredCertificate(this);
    m_bCertificateError = FALSE;
  } else if (code == LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL && context.m_bRemoteConnect) {
    ShowMessageBox(this, text(IDS_CE_REMOTE_CONNECT_FAILED), text(IDS_CE_APP_TITLE), MB_OK);
  }
}
