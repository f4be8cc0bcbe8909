// The handheld build's instant-network, wireless-card, firewall and IPsec operations: the
// handheld has no instant networks, so each answers a fixed result and writes no output.
#include "NEB_VREN_CVREN.h"

NEB_VREN_CVREN::NEB_VREN_CVREN() = default;
NEB_VREN_CVREN::~NEB_VREN_CVREN() = default;

// The constructor opens nothing in this build, so there is nothing to close.
void NEB_VREN_CVREN::FinalRelease() {}

// Succeeds, because there is no instant network to leave at shutdown.
STDMETHODIMP NEB_VREN_CVREN::preShutdownCleanup() { return S_OK; }
STDMETHODIMP NEB_VREN_CVREN::checkInternetAvailability() { return E_NOTIMPL; }
// Refusals come in two codes, E_FAIL for key making and the saved networks and E_NOTIMPL for the
// switching and firewall calls, so a caller should test FAILED() rather than one value.
STDMETHODIMP NEB_VREN_CVREN::generateWepKeyFromPhrase(LPWSTR, NEB_VREN_EKeyLength, WCHAR *) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::getInstantNetworksState(NEB_VREN_TInstantNetworksState *) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::loadNetworksFromFile(LPWSTR) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::getNextNetwork(NEB_VREN_ENetworkStatus, int, int *) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::getNetworkInfo(int, NEB_VREN_TNetworkInfo *, NEB_VREN_TParseResults *) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::setNetworkInfo(NEB_VREN_TNetworkInfo *, int *, NEB_VREN_TParseResults *) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::deleteNetwork(int) { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::commitNetworksToStore() { return E_FAIL; }
STDMETHODIMP NEB_VREN_CVREN::switchOutOfInstantNetwork() { return E_NOTIMPL; }
// Reports success but leaves the output untouched, so a caller reads back whatever it put there.
STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkUsingStaticIpMethod(char *) { return S_OK; }
STDMETHODIMP NEB_VREN_CVREN::getAutoEnterAHN(char *, LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_VREN_CVREN::switchIntoNetworkByName(LPWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_VREN_CVREN::isXPFirewallEnabled(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_VREN_CVREN::checkNeedToConfigureXPFirewall(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_VREN_CVREN::configureXPFirewall(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_VREN_CVREN::isIpsecActive(char *) { return E_NOTIMPL; }

STDMETHODIMP NEB_VREN_CVREN::switchIntoInstantNetwork(int) {
  ObjectLock lock(this);
  return E_NOTIMPL;
}

STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkSupported(int *pnSupported) {
  // The two support questions do write an output: 0 together with S_OK, so the client learns from
  // the value, not from an error, that the feature is absent. A null pointer is refused before the
  // lock is taken.
  if (pnSupported == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pnSupported = 0;
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkSupportEnabled(int *pnEnabled) {
  if (pnEnabled == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pnEnabled = 0;
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::processCardEvent(NEB_VREN_ECardEvent eCardEvent) {
  // The event is traced although nothing acts on it; a power resume, which the desktop build
  // passes to its service, is refused here like the rest.
  traceCardEvent(eCardEvent);
  return E_NOTIMPL;
}
