// The local user's presence: set by the user, turned idle by the idle timer and back online
// by the user monitor's activity message.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CfrmMain.h"
#include "NEB_UserMonitor.h"

#include <string>

namespace {
constexpr unsigned int kStatusTrace = 0x8000;
}

// The modes are separate switches in the service, so the old one is turned off before the new one
// goes on: from AWAY to DND means setUserAwayOff, then setUserDNDOn. Null and values outside 0 to
// 4 are ignored; the unsigned cast turns negative ones into large numbers.
void CAppEngine::setMyStatus(const LUM_MMS_EUserStatus *status) {
  if (m_pGSI == nullptr || status == nullptr || unsigned(*status) > 4)
    return;
  LUM_MMS_EUserStatus next = *status, now = m_eMyStatus;
  switch (next) {
  case LUM_MMS_EUserStatus_IDLE:
    // Idleness never replaces a status that the user chose to keep others away.
    if (now == LUM_MMS_EUserStatus_DND || now == LUM_MMS_EUserStatus_AWAY)
      return;
    m_pGSI->setUserIdleOn();
    break;
  case LUM_MMS_EUserStatus_DND:
    if (now == LUM_MMS_EUserStatus_IDLE)
      m_pGSI->setUserIdleOff();
    else if (now == LUM_MMS_EUserStatus_AWAY)
      m_pGSI->setUserAwayOff();
    m_pGSI->setUserDNDOn();
    break;
  case LUM_MMS_EUserStatus_OFFLINE:
    // OFFLINE is not taken as a choice here, and the present status stays.
    return;
  case LUM_MMS_EUserStatus_ONLINE:
    if (now == LUM_MMS_EUserStatus_AWAY)
      m_pGSI->setUserAwayOff();
    else if (now == LUM_MMS_EUserStatus_DND)
      m_pGSI->setUserDNDOff();
    else if (now == LUM_MMS_EUserStatus_IDLE)
      m_pGSI->setUserIdleOff();
    break;
  case LUM_MMS_EUserStatus_AWAY:
    if (now == LUM_MMS_EUserStatus_IDLE)
      m_pGSI->setUserIdleOff();
    else if (now == LUM_MMS_EUserStatus_DND)
      m_pGSI->setUserDNDOff();
    m_pGSI->setUserAwayOn();
    break;
  }
  m_eMyStatus = next;
  if (m_pMainWnd != nullptr) {
    m_pMainWnd->showMyStatus(next);
    ::RedrawWindow(m_pMainWnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

// Stopping the old timer first makes the full timeout count from now. A failed SetTimer leaves 0,
// which StopIdleTimer reads as no timer.
void CAppEngine::StartIdleTimer() {
  StopIdleTimer();
  m_uIdleTimerId = SetTimer(IDLE_TIMER, m_uIdleTimeout, nullptr);
  if (m_uIdleTimerId == 0)
    engineTrace("StartIdleTimer", ("Failed to start idle timer. Timeout is " + std::to_string(m_uIdleTimeout)).c_str(),
                kStatusTrace);
}

void CAppEngine::StopIdleTimer() {
  if (m_uIdleTimerId != 0 && !KillTimer(m_uIdleTimerId))
    engineTrace("StopIdleTimer", ("Failed to stop idle timer. Timeout is " + std::to_string(m_uIdleTimeout)).c_str(),
                kStatusTrace);
  m_uIdleTimerId = 0;
}

void CAppEngine::OnTimer(UINT_PTR id) {
  if (id == IDLE_TIMER) {
    engineTrace("OnTimer", "Timer message received.", kStatusTrace);
    // The timer goes on ticking after the change, so later ticks find IDLE and do nothing.
    if (m_eMyStatus == LUM_MMS_EUserStatus_ONLINE) {
      LUM_MMS_EUserStatus idle = LUM_MMS_EUserStatus_IDLE;
      setMyStatus(&idle);
      engineTrace("OnTimer", "Status is changed to IDLE.", kStatusTrace);
    }
  }
  CWnd::OnTimer(id);
}

// Each activity restarts the timer, so only an unbroken quiet spell leads to IDLE. DND and AWAY
// are left alone.
void CAppEngine::onActivity() {
  if (m_eMyStatus == LUM_MMS_EUserStatus_IDLE) {
    engineTrace("onActivity", "Status is changed to ONLINE", kStatusTrace);
    LUM_MMS_EUserStatus online = LUM_MMS_EUserStatus_ONLINE;
    setMyStatus(&online);
  }
  StartIdleTimer();
}

// Unregistering and stopping the timer both need the window handle, so they come before the base
// class call.
void CAppEngine::OnDestroy() {
  if (m_bUserMonitorRegistered) {
    engineTrace("OnDestroy", "unregistering with User Monitor");
    if (NEB_UMDLL_UnRegisterWindow(m_hWnd) == 0)
      engineReport("OnDestroy", "Failed to un-register with User Monitor");
    m_bUserMonitorRegistered = false;
  }
  engineTrace("OnDestroy", "stopping idle timer");
  StopIdleTimer();
  engineTrace("OnDestroy", "calling CWnd::OnDestroy()");
  CWnd::OnDestroy();
}
