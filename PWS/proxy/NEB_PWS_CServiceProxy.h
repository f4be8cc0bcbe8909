// The client side of the privileged network service. A process that reaches NEB_PWS_CService
// through CoCreateInstance (class context local server) calls NEB_PWS_registerServiceProxy
// once first; the created object is then this library's proxy, whose methods are calls to
// the NEB_PWS program on the system bus (the bus starts it when it is not running).
#pragma once

#include "NEB_PWS_IService.h"

// Registers the proxy factory of NEB_PWS_IService with the COM layer. Calling it again is
// harmless.
void NEB_PWS_registerServiceProxy();

// The proxy factory itself: connects to the server of `clsid` and answers the proxy's `riid`
// (NEB_PWS_IService or IUnknown). Failures come as HRESULTs: E_ACCESSDENIED when the bus
// refuses this caller, CO_E_SERVER_EXEC_FAILURE when the server cannot be started.
HRESULT NEB_PWS_createServiceProxy(REFCLSID clsid, REFIID riid, void **ppv);
