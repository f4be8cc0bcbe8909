// The server side of NEB_PWS_IService on the bus: unpacks each call, hands it to the service
// object and answers its HRESULT and reply values (the wire is NEB_PWS_IServiceWire.h). Calls
// arrive on the bus connection's thread; the object learns each call's caller from
// com::local::currentCallerUid(). The object's events go out as signals to every client.
#pragma once

#include "NEB_PWS_IService.h"

#include "atlbase.h"
#include "com_local.h"

class NEB_PWS_CServiceStub {
public:
  NEB_PWS_CServiceStub(com::local::LocalServerHost &host, NEB_PWS_IService *service);
  // Stops the signals: no event reaches the bus after this.
  ~NEB_PWS_CServiceStub();
  NEB_PWS_CServiceStub(const NEB_PWS_CServiceStub &) = delete;
  NEB_PWS_CServiceStub &operator=(const NEB_PWS_CServiceStub &) = delete;
  // Registers the methods and the signals and advises the object's events.
  void registerMethods();

private:
  class EventSignals;

  void registerNetworkMethods();
  void registerSharingMethods();
  void registerIpsecAndServiceMethods();
  void registerEvents();

  com::local::LocalServerHost &m_host;
  CComPtr<NEB_PWS_IService> m_service;
  CComPtr<IConnectionPoint> m_events;
  DWORD m_cookie = 0;
};
