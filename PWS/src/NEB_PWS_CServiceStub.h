// The server side of NEB_PWS_IService on the bus: unpacks each call, hands it to the service
// object and answers its HRESULT and reply values (the wire is NEB_PWS_IServiceWire.h). Calls
// arrive on the bus connection's thread; the object learns each call's caller from
// com::local::currentCallerUid().
#pragma once

#include "NEB_PWS_IService.h"

#include "atlbase.h"
#include "com_local.h"

class NEB_PWS_CServiceStub {
public:
  NEB_PWS_CServiceStub(com::local::LocalServerHost &host, NEB_PWS_IService *service);
  void registerMethods();

private:
  void registerNetworkMethods();
  void registerSharingMethods();
  void registerIpsecAndServiceMethods();

  com::local::LocalServerHost &m_host;
  CComPtr<NEB_PWS_IService> m_service;
};
