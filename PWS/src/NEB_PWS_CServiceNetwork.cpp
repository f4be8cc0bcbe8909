// VPN connections and adapter domains.
#include "NEB_PWS_CService.h"

#include "NEB_CWmiUtils.h"
#include "NEB_CrasWrapper.h"

#include <cstring>
#include <memory>
#include <new>

STDMETHODIMP NEB_PWS_CService::doIHaveAnyVPNConnections(char *pCurrentVpn) {
  char flag = 0;
  // The leading :: picks the free function; without it the name would find this method.
  int code = ::doIHaveAnyVPNConnections(flag);
  // The flag is only meaningful when the connections could be listed.
  if (code == 0 && pCurrentVpn)
    *pCurrentVpn = flag;
  return mappedResult(code);
}

STDMETHODIMP NEB_PWS_CService::disableAllVPNConnections() { return mappedResult(::disableAllVPNConnections()); }

STDMETHODIMP NEB_PWS_CService::setInterfaceDomain(LPCWSTR pInterface, LPCWSTR pDomain) {
  std::unique_ptr<NEB_CWmiUtils> wmi(new (std::nothrow) NEB_CWmiUtils());
  if (!wmi)
    return E_OUTOFMEMORY;
  // SetDomain runs only after a successful Initialize, while Uninitialize below is reached either
  // way.
  bool done = wmi->Initialize() && wmi->SetDomain(pInterface, pDomain);
  wmi->Uninitialize();
  return done ? S_OK : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::getInterfaceDomain(LPCWSTR pInterface, LPWSTR *pDomain) {
  std::unique_ptr<NEB_CWmiUtils> wmi(new (std::nothrow) NEB_CWmiUtils());
  if (!wmi)
    return E_OUTOFMEMORY;
  LUM_CString domain;
  bool done = wmi->Initialize() && wmi->GetDomain(pInterface, domain);
  wmi->Uninitialize();
  if (!done || !pDomain)
    return NEB_PWS_E_FAILED;
  LUM_CCharBuffer<WCHAR> wide = domain.wc_str();
  const WCHAR *source = wide;
  // A null text counts as length 0, so the client gets an empty string and not a null pointer.
  size_t length = source ? std::char_traits<char16_t>::length(source) : 0;
  // One unit more than the text for the terminator: "lan" takes 4 units, 8 bytes. The block comes
  // from the COM task allocator, so whoever receives it frees it with CoTaskMemFree.
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (!copy)
    return NEB_PWS_E_FAILED;
  if (length)
    memcpy(copy, source, length * sizeof(WCHAR));
  copy[length] = 0;
  *pDomain = copy;
  return S_OK;
}
