// The client side of the desktop client's automation object, for tools. A tool calls
// NEB_APP_registerApplicationProxy once, then CoCreateInstance of CLSID_NEB_CApplication (class
// context local server); the object it gets is this library's proxy, whose methods are calls to
// the client on the session bus (the bus starts the client when it is not running).
#pragma once

#include "NEB_APP_Interfaces.h"

// Registers the proxy factory of NEB_IApplication with the COM layer. Calling it again is
// harmless.
void NEB_APP_registerApplicationProxy();

// The proxy factory itself: connects to the server of `clsid` and answers `riid`
// (NEB_IApplication, IConnectionPointContainer or IUnknown).
HRESULT NEB_APP_createApplicationProxy(REFCLSID clsid, REFIID riid, void **ppv);
