/*
 * Carries the object's release, the tracing preferences and the IPsec calls. Association calls
 * check their arguments, take m_lock, get the policy manager through startedManager and turn its
 * code into an HRESULT. m_bIpsecStarted is the state they share: initializeIpsec has to succeed
 * before an association is accepted, and shutdownIpsec ends that.
 */
#include "NEB_PWS_CService.h"

#include "CAclManipulator.h"
#include "CMarvaneUser.h"
#include "CServiceModule.h"

#include "LUM_CApp.h"
#include "LUM_CString.h"
#include "NEB_CIpsecManager.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"

#include <arpa/inet.h>

namespace {

HRESULT resultOf(int code) { return code == 0 ? S_OK : comServiceFailure(code); }

} // namespace

HRESULT NEB_PWS_CService::mappedResult(int code) {
  if (code == 0)
    return S_OK;
  // The four codes map in order onto consecutive HRESULTs: 500 gives 0x80040776, 502 gives
  // 0x80040778 and 503 gives 0x80040779.
  if (code >= 500 && code <= 503)
    return HRESULT(0x80040776 + (code - 500));
  return NEB_PWS_E_FAILED;
}

// The thread was started with this object as its listener, so it is stopped first; only then are
// the routing manager and the client state given up.
void NEB_PWS_CService::FinalRelease() {
  if (m_bCardCtrlThreadRunning)
    m_CardCtrlThread.stop();
  m_bCardCtrlThreadRunning = false;
  if (m_pRoutingMgr)
    NEB_PWS_CIPRoutingNatMgr::releaseInstance();
  m_pRoutingMgr = nullptr;
  releaseClientState();
}

void NEB_PWS_CService::releaseClientState() {
  CServiceModule::closeTraceLog();
  CAclManipulator::releaseInstance();
  CMarvaneUser::releaseInstance();
}

STDMETHODIMP NEB_PWS_CService::setPwsPrefs(char bEnableTracing, unsigned int nTraceMask, unsigned int,
                                           char bPreserveStaticIP) {
  // The channel is not used. Keeping a static address takes effect at the next switch in.
  m_CardCtrlThread.setPreserveStaticIp(bPreserveStaticIP != 0);
  // Zero opens nothing and leaves an open log alone; the log is closed by releaseClientState.
  if (bEnableTracing)
    CServiceModule::openTraceLog(nTraceMask);
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::IsInstantNetworkUsingStaticIpMethod(char *pbUsingStaticIpMethod) {
  if (!pbUsingStaticIpMethod)
    return E_POINTER;
  *pbUsingStaticIpMethod = 0;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::isIpsecActive(char *pIpsecActive) {
  if (!pIpsecActive)
    return E_POINTER;
  std::lock_guard guard(m_lock);
  // Asking must not make a manager where none runs.
  NEB_CIpsecManager *manager = m_bIpsecStarted ? NEB_CIpsecManager::getInstance() : nullptr;
  *pIpsecActive = manager && manager->isPolicyCreated() ? 1 : 0;
  return S_OK;
}

bool NEB_PWS_CService::parseAddress(LPCWSTR text, in_addr &address) {
  if (!text)
    return false;
  LUM_CString narrow(text);
  return inet_pton(AF_INET, narrow.c_str(), &address) == 1;
}

// Associations are made only between a successful initializeIpsec and shutdownIpsec: the
// policy manager would otherwise build policies with an empty name. Called under the lock.
HRESULT NEB_PWS_CService::startedManager(NEB_CIpsecManager *&manager) {
  if (!m_bIpsecStarted)
    return E_UNEXPECTED;
  manager = NEB_CIpsecManager::getInstance();
  return manager ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP NEB_PWS_CService::initializeIpsec(long bRestartService, int nDelaySeconds) {
  std::lock_guard guard(m_lock);
  NEB_CIpsecManager *manager = NEB_CIpsecManager::getInstance();
  if (!manager)
    return E_OUTOFMEMORY;
  LUM_CString appName;
  LUM_CApp::getInstance()->getAppName(appName);
  // Also puts back whatever IPsec state an earlier run left behind.
  int result = manager->initialize(appName, bRestartService != 0, nDelaySeconds);
  // A failed start also clears the flag of an earlier good one, so association calls then answer
  // E_UNEXPECTED until a later start succeeds.
  m_bIpsecStarted = result == 0;
  return resultOf(result);
}

STDMETHODIMP NEB_PWS_CService::shutdownIpsec() {
  std::lock_guard guard(m_lock);
  // Cleared before the manager is asked, so associations stay refused even when the shutdown
  // reports a failure.
  m_bIpsecStarted = false;
  NEB_CIpsecManager *manager = NEB_CIpsecManager::getInstance();
  if (!manager)
    return E_OUTOFMEMORY;
  // Restores the machine's earlier IPsec state and destroys the manager.
  return resultOf(manager->shutdown());
}

STDMETHODIMP NEB_PWS_CService::createIpsecAssociation(LPCWSTR pIpAddress, LPCWSTR pSharedKey) {
  LPCWSTR address = pIpAddress;
  LPCWSTR key = pSharedKey;
  in_addr peer{};
  // Checked before the lock, so a bad address is refused at once, even while another call holds
  // the manager or IPsec has not been started.
  if (!parseAddress(address, peer) || !key)
    return NEB_PWS_E_BAD_ARGUMENT;
  std::lock_guard guard(m_lock);
  NEB_CIpsecManager *manager = nullptr;
  HRESULT hr = startedManager(manager);
  if (FAILED(hr))
    return hr;
  return resultOf(manager->createIpsecAssociation(peer, LUM_CString(key)));
}

STDMETHODIMP NEB_PWS_CService::deleteIpsecAssociation(LPCWSTR pIpAddress) {
  LPCWSTR address = pIpAddress;
  in_addr peer{};
  if (!parseAddress(address, peer))
    return NEB_PWS_E_BAD_ARGUMENT;
  std::lock_guard guard(m_lock);
  NEB_CIpsecManager *manager = nullptr;
  HRESULT hr = startedManager(manager);
  if (FAILED(hr))
    return hr;
  return resultOf(manager->deleteAssociation(peer));
}

STDMETHODIMP NEB_PWS_CService::deleteAllIpsecAssociations() {
  std::lock_guard guard(m_lock);
  NEB_CIpsecManager *manager = nullptr;
  HRESULT hr = startedManager(manager);
  if (FAILED(hr))
    return hr;
  return resultOf(manager->deleteAllAssociations());
}
