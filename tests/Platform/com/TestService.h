// The in-process test server's class and interfaces (shared by the library and the tests).
#pragma once

#include "objbase.h"

// Events of the test service.
struct _ITestServiceEvents : IUnknown {
  STDMETHOD(onTick)(int value) = 0;

protected:
  ~_ITestServiceEvents() = default;
};
COM_DECLARE_IID(_ITestServiceEvents, 0x5B0C1E22, 0x7A31, 0x4C0E, 0x9F, 0x11, 0x2D, 0x64, 0x0A, 0x7E, 0x51, 0x03);

struct ITestService : IUnknown {
  // The number of the FinalConstruct that made this object (1 for the first in the library's life).
  STDMETHOD(getInstanceNumber)(int *number) = 0;
  // How many objects have gone through FinalRelease so far.
  STDMETHOD(getReleaseCount)(int *count) = 0;
  // Fires onTick(first), onTick(first + 1), ... count events; answers the last sink's HRESULT.
  STDMETHOD(fireTicks)(int first, int count) = 0;

protected:
  ~ITestService() = default;
};
COM_DECLARE_IID(ITestService, 0x5B0C1E21, 0x7A31, 0x4C0E, 0x9F, 0x11, 0x2D, 0x64, 0x0A, 0x7E, 0x51, 0x02);

inline constexpr CLSID CLSID_TestService = {0x5B0C1E20, 0x7A31, 0x4C0E, {0x9F, 0x11, 0x2D, 0x64, 0x0A, 0x7E, 0x51, 0x01}};
inline constexpr GUID LIBID_TestServiceLib = {0x5B0C1E2F, 0x7A31, 0x4C0E, {0x9F, 0x11, 0x2D, 0x64, 0x0A, 0x7E, 0x51, 0x0F}};

// With this variable set, FinalConstruct fails with comServiceFailure(1202).
#define TEST_SERVICE_FAIL_ENV "COM_TEST_FAIL_CONSTRUCT"
