// Instant networks: the methods that hand requests to the card-control thread, the thread's
// listener and the events it fires.
#include "NEB_PWS_CService.h"

#include "NEB_PWS_CIPRoutingNatMgr.h"

#include "LUM_CApp.h"
#include "com_local.h"

HRESULT NEB_PWS_CService::FinalConstruct() {
  LUM_CApp::getInstance()->initialize();
  m_pRoutingMgr = NEB_PWS_CIPRoutingNatMgr::getInstance();
  // A thread that does not start does not fail the object: the flag is kept, and
  // switchIntoInstantNetwork then answers NEB_PWS_E_CARD_THREAD_NOT_RUNNING.
  m_bCardCtrlThreadRunning = m_CardCtrlThread.start(this);
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::switchIntoInstantNetwork(LPCWSTR pszSsid, int nUseWEP, LPCWSTR pszWEPKey) {
  if (!m_bCardCtrlThreadRunning)
    return NEB_PWS_E_CARD_THREAD_NOT_RUNNING;
  if (!pszSsid)
    return E_POINTER;
  if (std::optional<std::string> caller = com::local::currentCallerConnection()) {
    // Stored before the request is handed over, so clientGone can already match this connection
    // while the switch is under way. Without a caller connection the earlier name stays.
    std::lock_guard guard(m_switchLock);
    m_switchClient = *caller;
  }
  m_CardCtrlThread.switchIntoInstantNetwork(pszSsid, nUseWEP != 0, pszWEPKey);
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::switchOutOfInstantNetwork(int nOnExit) {
  if (m_bCardCtrlThreadRunning)
    m_CardCtrlThread.switchOutOfInstantNetwork(nOnExit != 0);
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::processCardEvent(NEB_PWS_ECardEvent eEvent) {
  if (eEvent != NEB_PWS_ECardEvent_POWER_RESUMED)
    return NEB_PWS_E_BAD_ARGUMENT;
  m_CardCtrlThread.onCardEvent(nullptr, NEB_PWS_ECardEvent_POWER_RESUMED);
  return S_OK;
}

void NEB_PWS_CService::clientGone(const std::string &connection) {
  {
    // The lock covers only the comparison and the clearing, and is released before the thread is
    // called. Clearing makes a second notice for the same connection do nothing; the empty test
    // keeps an empty name from matching when no client is stored.
    std::lock_guard guard(m_switchLock);
    if (connection.empty() || connection != m_switchClient)
      return;
    m_switchClient.clear();
  }
  if (m_bCardCtrlThreadRunning)
    m_CardCtrlThread.switchOutIfEngaged();
}

int NEB_PWS_CService::eventStatusOf(unsigned int nCode) {
  // Codes 12 and 13 (WEP key problems) have no event of their own; the client learns of
  // them through RESTORING_SETTINGS and FAILED.
  if (nCode >= 1 && nCode <= 11)
    return int(nCode) - 1;
  // Leaving out 12 and 13 keeps the statuses free of gaps: 11 gives 10, 14 gives 11 and 35 gives
  // 32.
  if (nCode >= 14 && nCode <= 35)
    return int(nCode) - 3;
  return -1;
}

void NEB_PWS_CService::onCardControlStatus(unsigned int nCode) {
  int status = eventStatusOf(nCode);
  if (status < 0)
    return;
  FireEach<_NEB_PWS_IServiceEvents>([&](_NEB_PWS_IServiceEvents *sink) {
    return sink->onCardControlStatus(NEB_PWS_ECardControlStatus(status));
  });
}

void NEB_PWS_CService::onCardEvent(int nEvent) {
  if (nEvent != NEB_PWS_ECardEvent_REMOVAL)
    return;
  FireEach<_NEB_PWS_IServiceEvents>(
      [&](_NEB_PWS_IServiceEvents *sink) { return sink->onCardEvent(NEB_PWS_ECardEvent_REMOVAL); });
}

void NEB_PWS_CService::onLaunchApplication(const WCHAR *pwszApplication) {
  FireEach<_NEB_PWS_IServiceEvents>(
      [&](_NEB_PWS_IServiceEvents *sink) { return sink->onLaunchApplication(pwszApplication); });
}
