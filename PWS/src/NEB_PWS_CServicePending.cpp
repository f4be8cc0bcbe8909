// Methods of NEB_PWS_IService whose parts of the service are not built yet. Each answers
// E_NOTIMPL; building one moves it from here into the file of its area.
#include "NEB_PWS_CService.h"

STDMETHODIMP NEB_PWS_CService::switchIntoInstantNetwork(LPCWSTR, int, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::switchOutOfInstantNetwork(int) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::doIHaveAnyVPNConnections(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::disableAllVPNConnections() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setPwsPrefs(char, unsigned int, unsigned int, char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getNetworkShareList(int *, NEB_PWS_NetShareInfo **) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::processCardEvent(NEB_PWS_ECardEvent) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::sharePrinter(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::shareFolder(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::removeSharedFolder(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::removeSharedPrinter(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::createRMU() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::removeRMU() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::updateRMUPassword() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getRMUCredentials(LPWSTR *, LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::addRMUToSharedFolderACL(LPCWSTR, LPCWSTR, NEB_PWS_EShareRights, char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::removeRMUFromSharedFolderACL(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::addRMUToSharedPrinterACL(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::removeRMUFromSharedPrinterACL(LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::modifySharedFolderACL(LPCWSTR, LPCWSTR, NEB_PWS_EShareRights) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::doesRMUExist(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::applySharedResourceConfig() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::restoreSharedResourceConfig() { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::setInterfaceDomain(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::getInterfaceDomain(LPCWSTR, LPWSTR *) { return E_NOTIMPL; }
