// Methods of NEB_PWS_IService whose parts of the service are not built yet. Each answers
// E_NOTIMPL; building one moves it from here into the file of its area.
#include "NEB_PWS_CService.h"

STDMETHODIMP NEB_PWS_CService::switchIntoInstantNetwork(LPCWSTR, int, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::switchOutOfInstantNetwork(int) { return E_NOTIMPL; }
STDMETHODIMP NEB_PWS_CService::processCardEvent(NEB_PWS_ECardEvent) { return E_NOTIMPL; }
