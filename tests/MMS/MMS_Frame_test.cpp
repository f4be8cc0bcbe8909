// The membership service library as clients get it: registered by regsvr32 into the device's
// hive, created through COM, one object per process, registered with the real middleware in
// its construction and unregistered in its release.
#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "QuietService.h"

#include "LUM_CApp.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CVREN.h"

#include "atlcom.h"
#include "com_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Checks the service library from outside, through regsvr32, the registry and CoCreateInstance.
// The global environment prepares a device home, registers the library and keeps a second service
// registered with the middleware, whose callbacks count the membership service coming and going.
// All tests share that one device and its registry, so they compare counts with values read at
// their own start, and the test that unregisters the library has to register it again. ATL expects
// a program that uses its object templates to define this global under this name.
CComModule _Module;

namespace {

// Counts how often the membership service registers and unregisters with the middleware.
class Keeper : public testsupport::QuietService {
public:
  // Both counters are lvalues of one type, so the conditional picks the one to increment.
  // Callbacks about other services are ignored, which keeps the keeper's own registration out of
  // the counts.
  void onServiceRegistration(LUM_VREN_EServiceIds serviceId, bool registered, int, int) override {
    if (serviceId == LUM_VREN_EServiceIds_MMS)
      ++(registered ? registrations : unregistrations);
  }
  std::atomic<int> registrations{0}, unregistrations{0};
};

// One device for the whole program: the middleware lives once per process, and a keeper
// service holds it while the membership service comes and goes.
class Device : public ::testing::Environment {
public:
  // The order matters: the home comes first so that the application settings and the registry
  // entries are made with it in place, and the library is registered before a test asks COM for
  // its class. A failed ASSERT here makes gtest skip the tests, but TearDown() still runs.
  void SetUp() override {
    home = std::make_unique<testsupport::DeviceHome>();
    LUM_CApp::getInstance()->initialize();
    comtest::ProgramResult registered = comtest::run({REGSVR32_PATH, "/s", MMS_LIBRARY});
    ASSERT_EQ(0, registered.exitCode) << registered.output;
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
    ASSERT_NE(nullptr, vren);
    // The keeper stays registered until TearDown(), so it sees each registration and release of
    // the membership service in between.
    ASSERT_EQ(0, vren->registerService(&keeper, LUM_VREN_EServiceIds_TEST_1));
  }
  void TearDown() override {
    // The pointer can be null when SetUp() stopped early, so it is tested before use.
    if (LUM_VREN_CVREN::m_pcInstance != nullptr)
      LUM_VREN_CVREN::m_pcInstance->unregisterService(&keeper);
    CoUninitialize();
    // The home was made first and goes last, after the middleware and COM are done with it.
    home.reset();
  }

  std::unique_ptr<testsupport::DeviceHome> home;
  Keeper keeper;
};

// gtest takes ownership of the environment, so nothing here may delete it. Registering it in a
// static initializer puts it in place before main() runs the tests; the typed pointer gives them
// access to the keeper.
Device *g_device = static_cast<Device *>(::testing::AddGlobalTestEnvironment(new Device));

// The result code is checked with EXPECT, so a failed creation still returns, with a null pointer;
// callers that go on to use the service assert on it first. The returned CComPtr owns the
// reference, and the object lives as long as one such pointer does.
CComPtr<LUM_MMS_IService> create(HRESULT expected = S_OK) {
  CComPtr<LUM_MMS_IService> service;
  EXPECT_EQ(expected, CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                                       reinterpret_cast<void **>(&service)));
  return service;
}

// A proper COM object whose map offers IClassFactory but not the service's event interface, which
// makes it a sink that Advise has to turn down. The factory methods are there only to make the
// class complete.
class NoEvents : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
  BEGIN_COM_MAP(NoEvents)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST(Frame, EveryCreatorGetsTheOneObjectAndItsConstructionRunsOnce) {
  // Earlier tests have already created and released services, so only the difference from this
  // value says anything.
  int before = g_device->keeper.registrations;
  CComPtr<LUM_MMS_IService> first = create();
  CComPtr<LUM_MMS_IService> second = create();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(before + 1, g_device->keeper.registrations.load()) << "registered once, by one FinalConstruct";
}

TEST(Frame, ReleasingEveryReferenceEndsTheObjectAndTheNextCreationMakesANewOne) {
  int registrations = g_device->keeper.registrations;
  int unregistrations = g_device->keeper.unregistrations;
  CComPtr<LUM_MMS_IService> service = create();
  // This was the only reference, so the object ends inside this call and the count can be checked
  // right after it. Release() also empties the pointer, which lets it take the next object.
  service.Release();
  EXPECT_EQ(unregistrations + 1, g_device->keeper.unregistrations.load()) << "FinalRelease unregistered it";
  service = create();
  ASSERT_TRUE(service);
  // Two creations since the start of the test, one before the release and one after it, add two
  // registrations.
  EXPECT_EQ(registrations + 2, g_device->keeper.registrations.load()) << "the new object registered again";
  LUM_MMS_TUserInfo info;
  EXPECT_EQ(S_OK, service->getUserInfo(&info));
}

TEST(Frame, AggregationIsRefused) {
  CComPtr<LUM_MMS_IService> holder = create();
  // Starts as a non-null value so that the null check below proves the failed call cleared it.
  void *out = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_LUM_MMS_CService, holder, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService, &out));
  EXPECT_EQ(nullptr, out);
}

TEST(Frame, ConnectionPointAndErrorInfoAnswerWithTheirCodes) {
  CComPtr<LUM_MMS_IService> service = create();
  CComQIPtr<IConnectionPointContainer> container(service.p);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__LUM_MMS_IServiceEvents, &point));
  CComPtr<IConnectionPoint> other;
  // The container knows the event interface alone; even the service's own interface is no
  // connection point.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_LUM_MMS_IService, &other));

  CComObject<NoEvents> *stranger = nullptr;
  ASSERT_EQ(S_OK, CComObject<NoEvents>::CreateInstance(&stranger));
  // CComObject::CreateInstance hands out an object with a reference count of zero. This pointer
  // takes the first reference, and its release at the end of the test destroys the object.
  CComPtr<IUnknown> keep(static_cast<IClassFactory *>(stranger));
  DWORD cookie = 5;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(keep, &cookie));
  // The refused Advise left no connection behind, so cookie 1 is unknown; 0 is not a valid cookie
  // in any case.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(1));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(0));

  CComQIPtr<ISupportErrorInfo> errorInfo(service.p);
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_LUM_MMS_IService));
  EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IID__LUM_MMS_IServiceEvents));
  void *marshal = reinterpret_cast<void *>(0x1);
  // The object brings no marshaler of its own, and the refused query has to null the pointer as
  // well.
  EXPECT_EQ(E_NOINTERFACE, service->QueryInterface(IID_IMarshal, &marshal));
  EXPECT_EQ(nullptr, marshal);
}

// Every key and value below a key of HKEY_CLASSES_ROOT, one line each, names in order.
void dumpKey(HKEY root, const std::u16string &path, const std::string &module, std::vector<std::string> &lines) {
  // Works depth first: the key's own line, its values, then each subkey in turn. Values pass
  // through a map and subkeys are sorted, so the result does not depend on the order in which the
  // registry enumerates them. A key that cannot be opened gives a single "<missing>" line, which
  // is what the check after unregistration relies on.
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    lines.push_back(com::narrow(path.c_str()) + " <missing>");
    return;
  }
  std::map<std::string, std::string> values;
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    // The call overwrites both lengths with the sizes it found, so they have to be set back to the
    // buffer sizes on each pass.
    DWORD nameLength = 256;
    BYTE data[2048];
    DWORD dataLength = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
      break;
    std::string text = com::narrow(reinterpret_cast<const WCHAR *>(data));
    // The library's path differs between build directories; the placeholder lets the expected
    // lines stay fixed.
    if (text == module)
      text = "%MODULE%";
    // The default value of a key has an empty name and shows up as "[]" in the output.
    values[com::narrow(name)] = text;
  }
  std::string keyText = com::narrow(path.c_str());
  lines.push_back(keyText);
  for (const auto &value : values)
    lines.push_back(keyText + " [" + value.first + "] = " + value.second);
  std::vector<std::u16string> children;
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.push_back(name);
  }
  // The subkey names are already collected, so the handle is closed before the recursion and only
  // one key is open at a time.
  RegCloseKey(key);
  std::sort(children.begin(), children.end());
  for (const std::u16string &child : children)
    dumpKey(root, path + u"\\" + child, module, lines);
}

TEST(Frame, RegistrationWritesTheGoldenKeysAndUnregistrationRemovesThem) {
  char resolved[PATH_MAX];
  // The registered path is compared as text, so the library's path is resolved first; otherwise a
  // relative path or a symbolic link would keep it from turning into %MODULE%.
  ASSERT_NE(nullptr, realpath(MMS_LIBRARY, resolved));
  std::vector<std::string> lines;
  // dumpKey() appends, so the order of the keys here has to match the order of the expected lines.
  for (const char16_t *key : {u"LUM_MMS.LUM_MMS_CService.1", u"LUM_MMS.LUM_MMS_CService",
                              u"CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}",
                              u"TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}"})
    dumpKey(HKEY_CLASSES_ROOT, key, resolved, lines);
  EXPECT_EQ((std::vector<std::string>{
                "LUM_MMS.LUM_MMS_CService.1",
                "LUM_MMS.LUM_MMS_CService.1 [] = LUM_MMS_CService Class",
                "LUM_MMS.LUM_MMS_CService.1\\CLSID",
                "LUM_MMS.LUM_MMS_CService.1\\CLSID [] = {0704EE79-E2C2-43E8-A66D-756408114D11}",
                "LUM_MMS.LUM_MMS_CService",
                "LUM_MMS.LUM_MMS_CService [] = LUM_MMS_CService Class",
                "LUM_MMS.LUM_MMS_CService\\CLSID",
                "LUM_MMS.LUM_MMS_CService\\CLSID [] = {0704EE79-E2C2-43E8-A66D-756408114D11}",
                "LUM_MMS.LUM_MMS_CService\\CurVer",
                "LUM_MMS.LUM_MMS_CService\\CurVer [] = LUM_MMS.LUM_MMS_CService.1",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11} [] = LUM_MMS_CService Class",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\InprocServer32",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\InprocServer32 [] = %MODULE%",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\InprocServer32 [ThreadingModel] = Free",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\ProgID",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\ProgID [] = LUM_MMS.LUM_MMS_CService.1",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\TypeLib",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\TypeLib [] = {5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\VersionIndependentProgID",
                "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}\\VersionIndependentProgID [] = LUM_MMS.LUM_MMS_CService",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}\\1.0",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}\\1.0 [] = LUM_MMS 1.0 Type Library",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}\\1.0\\409",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}\\1.0\\409\\win32",
                "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}\\1.0\\409\\win32 [] = %MODULE%",
            }),
            lines);

  comtest::ProgramResult removed = comtest::run({REGSVR32_PATH, "/s", "/u", MMS_LIBRARY});
  ASSERT_EQ(0, removed.exitCode) << removed.output;
  // Without this the lines of the first dump would still stand in front of the new ones.
  lines.clear();
  for (const char16_t *key : {u"LUM_MMS.LUM_MMS_CService", u"CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11}",
                              u"TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1}"})
    dumpKey(HKEY_CLASSES_ROOT, key, resolved, lines);
  // A mismatch is reported with EXPECT, which does not leave the test, so the library still gets
  // registered again below.
  EXPECT_EQ((std::vector<std::string>{"LUM_MMS.LUM_MMS_CService <missing>",
                                      "CLSID\\{0704EE79-E2C2-43E8-A66D-756408114D11} <missing>",
                                      "TypeLib\\{5DA66DF1-B2DC-4EF4-B8D3-08694DD9D5C1} <missing>"}),
            lines);
  // The environment registers the library only once, so without this a test that runs later, or a
  // repeated run, could not create the service.
  ASSERT_EQ(0, comtest::run({REGSVR32_PATH, "/s", MMS_LIBRARY}).exitCode);
}

} // namespace
