// A client of the test local server for runs under another user: connects to the class's
// server on the bus named by DBUS_SYSTEM_BUS_ADDRESS and creates one association. Prints
// "open=0x........ call=0x........".
#include "TestTunnelProxy.h"

#include <cstdio>

CComModule _Module;

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ITestTunnel *tunnel = nullptr;
  HRESULT opened = CTestTunnelProxy::create(CLSID_TestTunnel, IID_ITestTunnel, reinterpret_cast<void **>(&tunnel));
  HRESULT called = E_FAIL;
  if (SUCCEEDED(opened)) {
    called = tunnel->createAssociation(u"10.1.2.3", u"secret");
    tunnel->Release();
  }
  printf("open=0x%08X call=0x%08X\n", unsigned(opened), unsigned(called));
  com::local::closeClientConnection();
  CoUninitialize();
  return 0;
}
