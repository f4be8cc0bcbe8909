// A second client of the privileged network service, for runs in another process or under
// another user: reaches the service on the bus named by DBUS_SYSTEM_BUS_ADDRESS, either
// through CoCreateInstance ("cocreate": the class must be registered in this device's hive) or
// through the proxy factory alone ("proxy"), makes one call and prints
// "open=0x........ call=0x........".
//   pws_test_client cocreate|proxy create <address> <key> | delete <address> | deleteall
#include "NEB_PWS_CServiceProxy.h"

#include "com_local.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  NEB_PWS_registerServiceProxy();
  NEB_PWS_IService *service = nullptr;
  HRESULT opened = E_FAIL;
  if (strcmp(argv[1], "cocreate") == 0)
    opened = CoCreateInstance(CLSID_NEB_PWS_CService, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_NEB_PWS_IService, reinterpret_cast<void **>(&service));
  else
    opened = NEB_PWS_createServiceProxy(CLSID_NEB_PWS_CService, IID_NEB_PWS_IService,
                                        reinterpret_cast<void **>(&service));
  HRESULT called = E_FAIL;
  if (SUCCEEDED(opened)) {
    std::string command = argv[2];
    std::u16string first = argc > 3 ? com::widen(argv[3]) : std::u16string();
    std::u16string second = argc > 4 ? com::widen(argv[4]) : std::u16string();
    if (command == "create")
      called = service->createIpsecAssociation(first.c_str(), second.c_str());
    else if (command == "delete")
      called = service->deleteIpsecAssociation(first.c_str());
    else if (command == "deleteall")
      called = service->deleteAllIpsecAssociations();
    service->Release();
  }
  printf("open=0x%08X call=0x%08X\n", unsigned(opened), unsigned(called));
  com::local::closeClientConnection();
  CoUninitialize();
  return 0;
}
