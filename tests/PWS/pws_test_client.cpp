// A further client of the privileged network service, for runs in another process, under
// another user or on another device: reaches the service on the bus named by
// DBUS_SYSTEM_BUS_ADDRESS, either through CoCreateInstance ("cocreate": the class must be
// registered in this device's hive) or through the proxy factory alone ("proxy"), makes the
// calls in order and prints "open=0x........" and " call=0x........" for each call.
//   pws_test_client cocreate|proxy {init | create <address> <key> | delete <address> | deleteall}...
#include "NEB_PWS_CServiceProxy.h"

#include "com_local.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc < 2)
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
  printf("open=0x%08X", unsigned(opened));
  for (int i = 2; SUCCEEDED(opened) && i < argc; ++i) {
    std::string command = argv[i];
    auto next = [&] { return i + 1 < argc ? com::widen(argv[++i]) : std::u16string(); };
    HRESULT called = E_INVALIDARG;
    if (command == "init") {
      called = service->initializeIpsec(0, 0);
    } else if (command == "create") {
      std::u16string address = next();
      std::u16string key = next();
      called = service->createIpsecAssociation(address.c_str(), key.c_str());
    } else if (command == "delete") {
      called = service->deleteIpsecAssociation(next().c_str());
    } else if (command == "deleteall") {
      called = service->deleteAllIpsecAssociations();
    }
    printf(" call=0x%08X", unsigned(called));
  }
  if (FAILED(opened))
    printf(" call=0x%08X", unsigned(E_FAIL));
  printf("\n");
  if (service)
    service->Release();
  com::local::closeClientConnection();
  CoUninitialize();
  return 0;
}
