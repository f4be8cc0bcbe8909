// The service object's routing, NAT, DNS, connection-sharing preference and firewall
// methods. Callers' texts are checked before anything runs; the work is the routing
// manager's (results mapped by mappedResult) or the firewall configuration's.
#include "NEB_PWS_CService.h"

#include "LUM_CString.h"
#include "NEB_CSharedAccessService.h"
#include "NEB_PWS_CArgumentChecks.h"
#include "NEB_PWS_CFirewallConfig.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

const TCHAR *const kIcsSection = _T("ICS");

// Makes the string a client receives through an LPWSTR output. The block is the receiver's to free
// with CoTaskMemFree; null means the allocation failed, which callers turn into E_OUTOFMEMORY.
LPWSTR taskCopy(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  size_t length = 0;
  // The null test is part of the loop condition, so a null text ends with length 0 and is copied
  // as an empty string.
  while (source && source[length])
    ++length;
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (copy) {
    if (length)
      std::memcpy(copy, source, length * sizeof(WCHAR));
    copy[length] = 0;
  }
  return copy;
}

NEB_PWS_TNatInterface natInterface(LPCWSTR name, char privateInterface) {
  NEB_PWS_TNatInterface record;
  record.m_interfaceName = LUM_CString(name);
  // A private interface gets mode 0 and any other mode 1. Adding, deleting and setting build their
  // record here, so the same flag gives the same mode in all three.
  record.m_mode = privateInterface ? 0 : 1;
  return record;
}

bool isInterface(LPCWSTR name) { return NEB_PWS_CArgumentChecks::isInterfaceName(name); }

} // namespace

STDMETHODIMP NEB_PWS_CService::getRoutingSvcStateAndStartupType(char *pRunning, ULONG *pStartupType) {
  if (!pRunning || !pStartupType)
    return E_POINTER;
  // Locals take the answer, and the client's two values are written together only when the code is
  // 0; after a failure they keep what they held.
  bool running = false;
  unsigned long startType = 0;
  int code = routing().getRoutingSvcStateAndStartupType(running, startType);
  if (code == 0) {
    *pRunning = running ? 1 : 0;
    *pStartupType = static_cast<ULONG>(startType);
  }
  return mappedResult(code);
}

// This and the seven methods after it take no arguments, so there is nothing to check: the routing
// manager's code goes straight through mappedResult.
STDMETHODIMP NEB_PWS_CService::enableRoutingSvc() { return mappedResult(routing().enableRoutingSvc()); }
STDMETHODIMP NEB_PWS_CService::disableRoutingSvc() { return mappedResult(routing().disableRoutingSvc()); }
STDMETHODIMP NEB_PWS_CService::startRoutingSvc() { return mappedResult(routing().startRoutingSvc()); }
STDMETHODIMP NEB_PWS_CService::stopRoutingSvc() { return mappedResult(routing().stopRoutingSvc()); }
STDMETHODIMP NEB_PWS_CService::installNAT() { return mappedResult(routing().installNAT()); }
STDMETHODIMP NEB_PWS_CService::uninstallNAT() { return mappedResult(routing().uninstallNAT()); }
STDMETHODIMP NEB_PWS_CService::startDNSClientSvc() { return mappedResult(routing().startDNSClientSvc()); }
STDMETHODIMP NEB_PWS_CService::stopDNSClientSvc() { return mappedResult(routing().stopDNSClientSvc()); }

STDMETHODIMP NEB_PWS_CService::setInterfaceDefaultGateway(LPCWSTR pInterfaceName, LPCWSTR pIpAddress) {
  // Both texts are checked before the routing manager sees either, so a good interface name with a
  // bad address changes nothing.
  if (!isInterface(pInterfaceName) || !NEB_PWS_CArgumentChecks::isAddress(pIpAddress))
    return NEB_PWS_E_BAD_ARGUMENT;
  return mappedResult(routing().setInterfaceDefaultGateway(LUM_CString(pInterfaceName), LUM_CString(pIpAddress)));
}

STDMETHODIMP NEB_PWS_CService::clearInterfaceDefaultGateway(LPCWSTR pInterfaceName) {
  if (!isInterface(pInterfaceName))
    return NEB_PWS_E_BAD_ARGUMENT;
  return mappedResult(routing().clearInterfaceDefaultGateway(LUM_CString(pInterfaceName)));
}

STDMETHODIMP NEB_PWS_CService::setInterfaceDNS(LPCWSTR pInterfaceName, LPCWSTR pIpAddressStr) {
  // Unlike the gateway, the servers may be given as a list, so the text is checked by
  // isAddressList and passed on whole.
  if (!isInterface(pInterfaceName) || !NEB_PWS_CArgumentChecks::isAddressList(pIpAddressStr))
    return NEB_PWS_E_BAD_ARGUMENT;
  return mappedResult(routing().setInterfaceDNS(LUM_CString(pInterfaceName), LUM_CString(pIpAddressStr)));
}

STDMETHODIMP NEB_PWS_CService::getInterfaceDNS(LPCWSTR pInterfaceName, LPWSTR *ppIpAddressStr) {
  if (!ppIpAddressStr)
    return E_POINTER;
  *ppIpAddressStr = nullptr;
  // The output is already null here, so a refused name or a failed query hands the client no stale
  // pointer.
  if (!isInterface(pInterfaceName))
    return NEB_PWS_E_BAD_ARGUMENT;
  LUM_CString servers;
  int code = routing().getInterfaceDNS(LUM_CString(pInterfaceName), servers);
  // The copy is made inside the condition, and only when the query gave 0. Code 0 with no memory
  // answers E_OUTOFMEMORY; another code skips the copy and is mapped below.
  if (code == 0 && !(*ppIpAddressStr = taskCopy(servers)))
    return E_OUTOFMEMORY;
  return mappedResult(code);
}

STDMETHODIMP NEB_PWS_CService::addRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) {
  if (!isInterface(pInterfaceName))
    return NEB_PWS_E_BAD_ARGUMENT;
  // The result depends on the record natInterface builds: with a nonzero privateInterface the
  // manager is given mode 0, with zero mode 1.
  return mappedResult(routing().addRoutingNatInfo(natInterface(pInterfaceName, privateInterface)));
}

STDMETHODIMP NEB_PWS_CService::deleteRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) {
  if (!isInterface(pInterfaceName))
    return NEB_PWS_E_BAD_ARGUMENT;
  return mappedResult(routing().deleteRoutingNatInfo(natInterface(pInterfaceName, privateInterface)));
}

STDMETHODIMP NEB_PWS_CService::setRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) {
  if (!isInterface(pInterfaceName))
    return NEB_PWS_E_BAD_ARGUMENT;
  return mappedResult(routing().setRoutingNatInfo(natInterface(pInterfaceName, privateInterface)));
}

STDMETHODIMP NEB_PWS_CService::getLastError(LPWSTR *pLastErrorStr) {
  if (!pLastErrorStr)
    return E_POINTER;
  LUM_CString text = routing().getLastError();
  // No recorded text is answered as a failure and leaves the output untouched, so a client must
  // look at the result before it reads the pointer.
  if (text.strlen() == 0)
    return NEB_PWS_E_FAILED;
  LPWSTR copy = taskCopy(text);
  if (!copy)
    return E_OUTOFMEMORY;
  *pLastErrorStr = copy;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::isNetshAvailable(char *pAvailable) {
  if (!pAvailable)
    return E_POINTER;
  *pAvailable = routing().isNetshAvailable() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::setIcsPref(LPCWSTR pPrefName, LPCWSTR pPrefValue) {
  // Name and value are both checked before the preference is written, so a refused value leaves
  // the stored one as it was.
  if (!NEB_PWS_CArgumentChecks::isPreferenceName(pPrefName) || !NEB_PWS_CArgumentChecks::isPreferenceValue(pPrefValue))
    return NEB_PWS_E_BAD_ARGUMENT;
  int code = setMachinePref(kIcsSection, LUM_CString(pPrefName), LUM_CString(pPrefValue));
  // The code comes from the preference store and not from the routing manager, so it goes to
  // comServiceFailure and not through mappedResult's 500 to 503 table.
  return code == 0 ? S_OK : comServiceFailure(code);
}

STDMETHODIMP NEB_PWS_CService::getIcsPref(LPCWSTR pPrefName, LPWSTR *ppPrefValue) {
  if (!pPrefName || !ppPrefValue)
    return E_POINTER;
  // Starts empty, and the text it holds after the lookup is what gets copied; the only failure
  // reported from here on is a copy that could not be allocated.
  LUM_CString value;
  getMachinePref(kIcsSection, LUM_CString(pPrefName), value);
  *ppPrefValue = taskCopy(value);
  return *ppPrefValue ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP NEB_PWS_CService::isFirewallEnabled(char *pEnabled) {
  if (!pEnabled)
    return E_POINTER;
  // The starting value does not reach the client by itself: it is passed on only when the manager
  // answers 0.
  bool enabled = true;
  int code = routing().isFirewallEnabled(enabled);
  if (code == 0)
    *pEnabled = enabled ? 1 : 0;
  return mappedResult(code);
}

STDMETHODIMP NEB_PWS_CService::checkNeedToConfigureXPFirewall(LPCWSTR pAppLocation, char *pConfigure) {
  if (!pConfigure)
    return E_POINTER;
  // A null location becomes an empty text, so the firewall configuration gets a real pointer and
  // decides on the result itself.
  LUM_CString path(pAppLocation ? pAppLocation : u"");
  return NEB_PWS_CFirewallConfig::checkNeedToConfigureXPFirewall(path.c_str(), *pConfigure);
}

STDMETHODIMP NEB_PWS_CService::configureXPFirewall(LPCWSTR pAppLocation, char *pRebootRequired) {
  if (!pRebootRequired)
    return E_POINTER;
  // Same conversion as in checkNeedToConfigureXPFirewall; the HRESULT is the firewall
  // configuration's own and is not mapped.
  LUM_CString path(pAppLocation ? pAppLocation : u"");
  return NEB_PWS_CFirewallConfig::configureXPFirewall(path.c_str(), *pRebootRequired);
}

STDMETHODIMP NEB_PWS_CService::isFwIcsServiceRunning(char *pRunning) {
  if (!pRunning)
    return E_POINTER;
  std::unique_ptr<NEB_CSharedAccessService> service(new (std::nothrow) NEB_CSharedAccessService);
  if (!service)
    return E_OUTOFMEMORY;
  SERVICE_STATUS status{};
  // The state has to be known first; the line below then counts every state but SERVICE_STOPPED as
  // running, so a service that is still starting, stopping or paused gives 1.
  if (!service->QueryServiceStatus(status))
    return NEB_PWS_E_FAILED;
  *pRunning = status.dwCurrentState != SERVICE_STOPPED ? 1 : 0;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::stopFwIcsService() {
  // The nothrow form gives null when memory runs out, so the client gets E_OUTOFMEMORY and no
  // exception leaves the method. The unique_ptr destroys the object on each return.
  std::unique_ptr<NEB_CSharedAccessService> service(new (std::nothrow) NEB_CSharedAccessService);
  if (!service)
    return E_OUTOFMEMORY;
  return service->StopService() ? S_OK : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::startFwIcsService() {
  std::unique_ptr<NEB_CSharedAccessService> service(new (std::nothrow) NEB_CSharedAccessService);
  if (!service)
    return E_OUTOFMEMORY;
  // 0 and nullptr mean the service is started without arguments of its own.
  return service->StartService(0, nullptr) ? S_OK : NEB_PWS_E_FAILED;
}
