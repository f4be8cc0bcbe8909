// A local-server test interface shaped like the privileged service's tunnel methods, with an
// event interface, and its wire form (shared by the test server, the proxy and the tests).
#pragma once

#include "objbase.h"

struct _ITestTunnelEvents : IUnknown {
  // An association with `address` was made (present 1) or removed (present 0).
  STDMETHOD(onAssociation)(LPCWSTR address, int present) = 0;

protected:
  ~_ITestTunnelEvents() = default;
};
COM_DECLARE_IID(_ITestTunnelEvents, 0x9C41D5A1, 0x03B2, 0x4E77, 0x8A, 0x5D, 0x61, 0x0F, 0x22, 0x9B, 0x3C, 0x12);

struct ITestTunnel : IUnknown {
  STDMETHOD(initializeTunnels)(long restart, int delay) = 0;
  STDMETHOD(shutdownTunnels)() = 0;
  STDMETHOD(createAssociation)(LPCWSTR address, LPCWSTR key) = 0;
  STDMETHOD(deleteAssociation)(LPCWSTR address) = 0;
  STDMETHOD(deleteAllAssociations)() = 0;
  // [out] key allocated with CoTaskMemAlloc, freed by the caller.
  STDMETHOD(getAssociationKey)(LPCWSTR address, LPWSTR *key) = 0;

protected:
  ~ITestTunnel() = default;
};
COM_DECLARE_IID(ITestTunnel, 0x9C41D5A0, 0x03B2, 0x4E77, 0x8A, 0x5D, 0x61, 0x0F, 0x22, 0x9B, 0x3C, 0x11);

inline constexpr CLSID CLSID_TestTunnel = {0x9C41D5AF, 0x03B2, 0x4E77, {0x8A, 0x5D, 0x61, 0x0F, 0x22, 0x9B, 0x3C, 0x10}};

// The server's own failure codes.
enum ETestTunnelCode { TESTTUNNEL_NO_ASSOCIATION = 560, TESTTUNNEL_BAD_ADDRESS = 564, TESTTUNNEL_NO_KEY = 565 };

// The group the test server admits besides root and its own user.
#define TEST_TUNNEL_GROUP_ENV "COM_TEST_ALLOWED_GROUP"
