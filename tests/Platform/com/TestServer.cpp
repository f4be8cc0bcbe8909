// An in-process server with one service class built on the ATL stand-in: one object per
// process, a connection point for its events and a registry script of the standard shape.
#include "TestService.h"

#include "atlcom.h"

#include <cstdlib>

namespace {
// Counts the constructions and final releases of a service object in globals, so that tests can
// learn through its interface when the library made and dropped an instance. The object also
// passes ticks to the sinks advised on its connection point. The object map at the end ties the
// class ID to the class and is what the exported entry points work from.
std::atomic<int> g_constructions{0};
std::atomic<int> g_releases{0};
} // namespace

class ATL_NO_VTABLE CTestService : public CComObjectRootEx<CComMultiThreadModel>,
                                   public CComCoClass<CTestService, &CLSID_TestService>,
                                   public IConnectionPointContainerImpl<CTestService>,
                                   public IConnectionPointImpl<CTestService, &IID__ITestServiceEvents>,
                                   public ISupportErrorInfoImpl<&IID_ITestService>,
                                   public ITestService {
public:
  DECLARE_CLASSFACTORY_SERVICE(CTestService)
  static HRESULT UpdateRegistry(BOOL bRegister) {
    // Built at the first call and kept, so registering and unregistering use the same text.
    static const std::string script = com::inprocServerScript("COM_TEST", "CTestService", CLSID_TestService,
                                                              LIBID_TestServiceLib, "CTestService Class");
    return _Module.UpdateRegistryFromScript(script.c_str(), bRegister);
  }

  BEGIN_COM_MAP(CTestService)
  COM_INTERFACE_ENTRY(ITestService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_marshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CTestService)
  CONNECTION_POINT_ENTRY(IID__ITestServiceEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct() {
    // Counted before the failure check, so a failed construction uses up a number too: after one
    // failure the next object is number 2.
    m_number = ++g_constructions;
    if (getenv(TEST_SERVICE_FAIL_ENV))
      return comServiceFailure(1202);
    return S_OK;
  }
  void FinalRelease() { ++g_releases; }

  STDMETHODIMP getInstanceNumber(int *number) override {
    if (!number)
      return E_POINTER;
    *number = m_number;
    return S_OK;
  }
  STDMETHODIMP getReleaseCount(int *count) override {
    if (!count)
      return E_POINTER;
    *count = g_releases;
    return S_OK;
  }
  STDMETHODIMP fireTicks(int first, int count) override {
    HRESULT hr = S_OK;
    // Each round overwrites hr, so an earlier tick's failure does not show in the result. With
    // first 5 and count 3 the sinks hear 5, 6 and 7; a count of zero or less fires nothing and
    // gives S_OK.
    for (int i = 0; i < count; ++i)
      hr = FireEach<_ITestServiceEvents>([&](_ITestServiceEvents *sink) { return sink->onTick(first + i); });
    return hr;
  }

private:
  int m_number = 0;
  IUnknown *m_marshaler = nullptr;
};

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestService, CTestService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
