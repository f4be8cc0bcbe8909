// Methods of NEB_PWS_IService whose parts of the service are not built yet. Each answers
// E_NOTIMPL; building one moves it from here into the file of its area.
#include "NEB_PWS_CService.h"

STDMETHODIMP NEB_PWS_CService::switchIntoInstantNetwork(LPCWSTR, int, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::switchOutOfInstantNetwork(int) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getRoutingSvcStateAndStartupType(char *, ULONG *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::enableRoutingSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::disableRoutingSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setInterfaceDefaultGateway(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::clearInterfaceDefaultGateway(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setInterfaceDNS(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getInterfaceDNS(LPCWSTR, LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::addRoutingNatInfo(LPCWSTR, char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::deleteRoutingNatInfo(LPCWSTR, char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setRoutingNatInfo(LPCWSTR, char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::startRoutingSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::stopRoutingSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::installNAT() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::uninstallNAT() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getLastError(LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::isNetshAvailable(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::startDNSClientSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::stopDNSClientSvc() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::doIHaveAnyVPNConnections(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::disableAllVPNConnections() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setIcsPref(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getIcsPref(LPCWSTR, LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::isFirewallEnabled(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::processCardEvent(NEB_PWS_ECardEvent) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::checkNeedToConfigureXPFirewall(LPCWSTR, char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::configureXPFirewall(LPCWSTR, char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::isFwIcsServiceRunning(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::stopFwIcsService() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::startFwIcsService() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setInterfaceDomain(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getInterfaceDomain(LPCWSTR, LPWSTR *) { return E_NOTIMPL; }
