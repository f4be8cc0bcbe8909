// An in-process service built on the ATL stand-in, created through the registry: one object per
// process, construction and release, the class factory, module locks and connection points.
#include "TestService.h"

#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "atlcom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <future>
#include <thread>

// Exercises a COM service from the client's side, loading its library into this process through
// the same registry lookup a real client uses. The fixture registers the library with regsvr32 and
// initialises COM before each of its tests. Object lifetime is judged from two counters, an
// instance number and a release count, which are compared with a baseline read in the same test
// rather than with fixed values. Events travel from the service through its connection point to
// sinks defined here, which record what they receive. The regsvr32 tests at the end do without the
// fixture, because registration itself is what they examine.
CComModule _Module;

namespace {

// The client's end of the event interface: it stores each tick, then calls an optional hook, then
// returns a chosen answer to the service. Ticks can arrive on one thread while the test runs on
// another, so the list has its own lock.
class ATL_NO_VTABLE CTickSink : public CComObjectRootEx<CComMultiThreadModel>, public _ITestServiceEvents {
public:
  BEGIN_COM_MAP(CTickSink)
  COM_INTERFACE_ENTRY(_ITestServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onTick(int value) override {
    {
      // The inner scope drops the lock before the hook runs. std::mutex is not recursive, so a
      // hook that called ticks(), or waited for a thread doing so, would otherwise hang.
      std::lock_guard guard(m_lock);
      m_ticks.push_back(value);
    }
    if (m_onTick)
      m_onTick(value);
    return m_answer;
  }
  std::vector<int> ticks() {
    std::lock_guard guard(m_lock);
    return m_ticks;
  }

  // Read without the lock, so it has to be set before firing starts. Left empty, the sink only
  // records.
  std::function<void(int)> m_onTick;
  // Goes back to the service as the result of each tick. Like the hook it has no lock, so change
  // it only between firings.
  HRESULT m_answer = S_OK;

private:
  std::mutex m_lock;
  std::vector<int> m_ticks;
};

// ATL's CreateInstance hands out an object that nobody has a reference to yet. The CComPtr takes
// the first one, so the sink lives until both the test and the connection point have let go.
CComPtr<CComObject<CTickSink>> makeSink() {
  CComObject<CTickSink> *sink = nullptr;
  EXPECT_EQ(S_OK, CComObject<CTickSink>::CreateInstance(&sink));
  return CComPtr<CComObject<CTickSink>>(sink);
}

// m_home is constructed before SetUp and destroyed after TearDown, so it spans registration, all
// COM use and CoUninitialize.
class InprocService : public ::testing::Test {
protected:
  void SetUp() override {
    // Registration happens in a child process, so this process sees the class only through what
    // regsvr32 stored in the registry.
    comtest::ProgramResult registered = comtest::run({REGSVR32_PATH, "/s", COM_TEST_SERVER_PATH});
    ASSERT_EQ(0, registered.exitCode);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a switch left on by one test would make
    // creations fail in the next. Interfaces held in a test body's locals are already released
    // when this runs, which keeps those releases ahead of CoUninitialize.
    unsetenv(TEST_SERVICE_FAIL_ENV);
    CoUninitialize();
  }

  // The reference made by CoCreateInstance is written straight into the smart pointer, which then
  // owns it without another AddRef. A failure is recorded but does not stop the test, so callers
  // that go on to use the pointer check it first.
  CComPtr<ITestService> create() {
    CComPtr<ITestService> service;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER, IID_ITestService,
                                     reinterpret_cast<void **>(&service)));
    return service;
  }
  static int numberOf(ITestService *service) {
    // Starting at -1 keeps a call that writes nothing from looking like a real count.
    int number = -1;
    EXPECT_EQ(S_OK, service->getInstanceNumber(&number));
    return number;
  }
  // The count can only be asked of a living object. To learn whether an earlier object was
  // released, a test therefore creates another one and asks that.
  static int releasesSeenBy(ITestService *service) {
    int count = -1;
    EXPECT_EQ(S_OK, service->getReleaseCount(&count));
    return count;
  }
  // The library's own answer, as the run time asks it before unloading.
  static HRESULT canUnloadNow() {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so asking does
    // not load it. E_UNEXPECTED keeps "not loaded" distinct from the S_OK and S_FALSE the library
    // itself answers. The dlclose below gives back the reference this dlopen took.
    void *handle = dlopen(COM_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
      return E_UNEXPECTED;
    auto entry = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = entry ? entry() : E_UNEXPECTED;
    dlclose(handle);
    return hr;
  }
  // Goes from the service to its container by QueryInterface and then looks up the event interface
  // there. The result is null if either step fails, which is why callers assert on it.
  CComPtr<IConnectionPoint> eventPoint(ITestService *service) {
    CComQIPtr<IConnectionPointContainer> container(service);
    CComPtr<IConnectionPoint> point;
    EXPECT_TRUE(container);
    if (container) {
      EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__ITestServiceEvents, &point));
    }
    return point;
  }

  testsupport::DeviceHome m_home;
};

// With instance number n and release count r at the start, the shared object keeps reporting n and
// r until its last client leaves; the third creation then reports n + 1 and r + 1.
TEST_F(InprocService, TwoClientsShareOneObjectAndTheNextCreationMakesAFreshOne) {
  CComPtr<ITestService> first = create();
  CComPtr<ITestService> second = create();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.p, second.p);
  int number = numberOf(first);
  int releases = releasesSeenBy(first);

  first.Release();
  EXPECT_EQ(number, numberOf(second)) << "the object lives while a client holds it";
  EXPECT_EQ(releases, releasesSeenBy(second));
  // This is the last client reference, so the object has to die here. If the class kept a counted
  // reference of its own, the third creation would return the old object and the number would not
  // change.
  second.Release();

  CComPtr<ITestService> third = create();
  ASSERT_TRUE(third);
  EXPECT_EQ(number + 1, numberOf(third)) << "FinalConstruct runs again for the new object";
  EXPECT_EQ(releases + 1, releasesSeenBy(third)) << "FinalRelease ran for the old one";
}

// The workers do not initialise COM themselves; they rely on the multithreaded apartment opened in
// SetUp.
TEST_F(InprocService, ThreadsCreatingAtOnceGetOneObject) {
  constexpr int kThreads = 8;
  // Each thread writes only its own slot and the slots are read after the joins, so the vector
  // needs no lock. Every non-null slot owns one reference that has to be released by hand.
  std::vector<ITestService *> got(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // All threads spin until the flag is set, so their creations start as close together as
      // possible and compete for the first object.
      while (!go)
        std::this_thread::yield();
      CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER, IID_ITestService,
                       reinterpret_cast<void **>(&got[size_t(i)]));
    });
  }
  go = true;
  for (std::thread &thread : threads)
    thread.join();
  ASSERT_NE(nullptr, got[0]);
  int number = numberOf(got[0]);
  for (ITestService *service : got) {
    EXPECT_EQ(got[0], service);
    if (service)
      service->Release();
  }
  // The loop gave back every thread's reference, so the shared object is gone and this creation
  // has to build a new one. A second object built during the race would have used up a number as
  // well.
  CComPtr<ITestService> after = create();
  EXPECT_EQ(number + 1, numberOf(after)) << "exactly one object was made by the threads";
}

TEST_F(InprocService, FactoryRefusesAggregationAndNullOutPointers) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestService, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void **>(&factory)));
  // Provides a real, non-null outer object for the aggregation attempts.
  CComPtr<ITestService> holder = create();
  // A non-null marker shows that the call itself cleared the pointer; it is never dereferenced.
  void *out = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(holder, IID_ITestService, &out));
  EXPECT_EQ(nullptr, out) << "the out pointer is cleared";
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_ITestService, nullptr));
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_TestService, holder, CLSCTX_INPROC_SERVER, IID_ITestService, &out));
}

TEST_F(InprocService, AnUnansweredInterfaceLeavesNoObjectBehind) {
  // The temporary from create() lives until the end of this statement, so its own release is not
  // in the count. That release and the one of the failed creation below make the difference of 2.
  int releases = releasesSeenBy(create());
  void *out = nullptr;
  // The class is found and no client holds an object, so a new one is built and only the final
  // interface query fails.
  EXPECT_EQ(E_NOINTERFACE,
            CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(releases + 2, releasesSeenBy(create())) << "the unqueried object was released, not kept in the cache";
  // The temporary of the previous statement is gone too, so nothing holds the module any more.
  EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(InprocService, FailingFinalConstructIsReturnedAndTheNextCreationTriesAgain) {
  // The temporary has to be gone before the failing creation. A living object would simply be
  // shared, and FinalConstruct would not run at all.
  int number = numberOf(create());
  // The service runs inside this process, so a variable set here reaches it.
  setenv(TEST_SERVICE_FAIL_ENV, "1", 1);
  void *out = reinterpret_cast<void *>(0x1);
  // 1202 is 0x4B2, which placed in the low bits of 0x80040000 gives 0x800404B2.
  EXPECT_EQ(HRESULT(0x800404B2), CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER, IID_ITestService, &out))
      << "the service's code 1202 combined with 0x80040000";
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(S_OK, canUnloadNow()) << "the failed object is gone";
  unsetenv(TEST_SERVICE_FAIL_ENV);

  CComPtr<ITestService> service = create();
  ASSERT_TRUE(service);
  // The failed attempt used number + 1, so the retry gets number + 2. It also shows that the
  // earlier error was not remembered.
  EXPECT_EQ(number + 2, numberOf(service));
}

// Three things are tried in turn as the only holder: an object, a class factory pointer and a
// LockServer lock. Each is dropped before the next is judged, so every S_FALSE has a single cause.
TEST_F(InprocService, ModuleUnloadsOnlyWhenNothingHoldsIt) {
  CComPtr<ITestService> service = create();
  EXPECT_EQ(S_FALSE, canUnloadNow()) << "an object lives";
  service.Release();
  EXPECT_EQ(S_OK, canUnloadNow());

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestService, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void **>(&factory)));
  EXPECT_EQ(S_FALSE, canUnloadNow()) << "a client holds the class factory";
  // The lock is taken before the factory is released, so the module is held without a gap and
  // afterwards by the lock alone.
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory.Release();
  EXPECT_EQ(S_FALSE, canUnloadNow()) << "a LockServer lock is not undone";

  // The lock belongs to the module, not to the factory pointer that set it, so a newly fetched
  // factory can undo it.
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestService, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void **>(&factory)));
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  // The held factory would by itself keep the answer at S_FALSE, so it goes before the question is
  // asked.
  factory.Release();
  EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(InprocService, ClassesThatCannotBeLoadedGiveTheirCodes) {
  const CLSID unknown = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  // Differs from the unknown class only in its last byte. This one gets a registry entry below
  // whose library path does not exist, which separates "not registered" from "registered but not
  // loadable".
  const CLSID missingLibrary = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xF0}};
  ASSERT_EQ(S_OK, com::runRegistryScript("key \"CLSID\\" + com::guidToString(missingLibrary) +
                                             "\\InprocServer32\" = \"/nonexistent/lib.so\"\n",
                                         "", true));
  // The last case asks for the registered test class as a local server. Its in-process
  // registration does not count for that context, so the class is reported as not registered.
  struct Case {
    const CLSID *clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {&unknown, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {&unknown, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {&missingLibrary, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {&CLSID_TestService, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case &c : cases) {
    void *out = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(c.expected, CoCreateInstance(*c.clsid, nullptr, c.context, IID_IUnknown, &out))
        << com::guidToString(*c.clsid) << " context " << c.context;
    EXPECT_EQ(nullptr, out);
  }
}

// COM compares objects by their IUnknown pointer. Interface pointers of one object may differ in
// address, but asking any of them for IUnknown has to give the same one.
TEST_F(InprocService, AnswersItsInterfacesWithOneIdentity) {
  CComPtr<ITestService> service = create();
  CComQIPtr<IConnectionPointContainer> container(service);
  ASSERT_TRUE(container);
  CComPtr<IUnknown> viaService;
  CComPtr<IUnknown> viaContainer;
  ASSERT_EQ(S_OK, service->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaService)));
  ASSERT_EQ(S_OK, container->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaContainer)));
  EXPECT_EQ(viaService.p, viaContainer.p);

  CComQIPtr<ISupportErrorInfo> errorInfo(service);
  ASSERT_TRUE(errorInfo);
  EXPECT_EQ(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_ITestService));
  // The object does implement this interface, yet says no: rich error information is promised for
  // ITestService alone.
  EXPECT_EQ(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(IID_IConnectionPointContainer));

  void *marshal = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(E_NOINTERFACE, service->QueryInterface(IID_IMarshal, &marshal)) << "no marshaler was aggregated";
  EXPECT_EQ(nullptr, marshal);
}

TEST_F(InprocService, AdvisedSinksReceiveEventsInOrderUntilUnadvised) {
  CComPtr<ITestService> service = create();
  CComPtr<IConnectionPoint> point = eventPoint(service);
  ASSERT_TRUE(point);
  EXPECT_EQ(S_OK, service->fireTicks(0, 3)) << "firing with no sink calls nothing";

  auto first = makeSink();
  auto second = makeSink();
  DWORD firstCookie = 0;
  DWORD secondCookie = 0;
  ASSERT_EQ(S_OK, point->Advise(first, &firstCookie));
  ASSERT_EQ(S_OK, point->Advise(second, &secondCookie));
  // Unadvise identifies a sink by its cookie alone, so two live connections must not share one.
  EXPECT_NE(firstCookie, secondCookie);

  EXPECT_EQ(S_OK, service->fireTicks(1, 4));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), first->ticks());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), second->ticks());

  ASSERT_EQ(S_OK, point->Unadvise(firstCookie));
  // Only this sink is still connected, so its answer decides the result. The error does not cut
  // the firing short: 10 and 11 both arrive although the first call already returned E_FAIL.
  second->m_answer = E_FAIL;
  EXPECT_EQ(E_FAIL, service->fireTicks(10, 2)) << "the last sink's answer comes back";
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), first->ticks());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 10, 11}), second->ticks());

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  // Two entries are asked for and one exists, so Next fills one and answers S_FALSE. The caller
  // has to go by the fetched count.
  EXPECT_EQ(S_FALSE, connections->Next(2, data, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(secondCookie, data[0].dwCookie);
  EXPECT_EQ(static_cast<IUnknown *>(static_cast<_ITestServiceEvents *>(second.p)), data[0].pUnk);
  // Next hands out each sink with a reference for the caller; without this release the sink would
  // leak.
  data[0].pUnk->Release();

  ASSERT_EQ(S_OK, point->Unadvise(secondCookie));
  EXPECT_EQ(S_OK, service->fireTicks(20, 1));
  // Four ticks from the first firing and two from the second make six, so tick 20 did not arrive.
  EXPECT_EQ(6u, second->ticks().size());
}

TEST_F(InprocService, ConnectionEnumeratorsWalkASnapshotOfTheSinks) {
  CComPtr<ITestService> service = create();
  CComPtr<IConnectionPoint> point = eventPoint(service);
  ASSERT_TRUE(point);
  CComPtr<CComObject<CTickSink>> sinks[3] = {makeSink(), makeSink(), makeSink()};
  DWORD cookies[3] = {};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(S_OK, point->Advise(sinks[i], &cookies[i]));
  // Removing the middle sink leaves a gap between two live ones, which the enumerator has to step
  // over.
  ASSERT_EQ(S_OK, point->Unadvise(cookies[1]));

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  ASSERT_EQ(S_OK, point->Unadvise(cookies[0])) << "later changes do not reach the snapshot";

  // Fetches up to the wanted number of entries, appends their cookies and releases the reference
  // that came with each sink. Next's own result is returned, so callers can tell a full batch
  // (S_OK) from a short one (S_FALSE).
  auto take = [](IEnumConnections *enumerator, ULONG wanted, std::vector<DWORD> &cookiesOut) {
    std::vector<CONNECTDATA> data(wanted);
    ULONG fetched = 0;
    HRESULT hr = enumerator->Next(wanted, data.data(), &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      cookiesOut.push_back(data[i].dwCookie);
      data[i].pUnk->Release();
    }
    return hr;
  };
  std::vector<DWORD> seen;
  EXPECT_EQ(S_OK, take(connections, 1, seen));
  // Cloned after one entry was taken. The original then runs to its end, yet the clone still
  // delivers cookies[2], so the two positions are independent.
  CComPtr<IEnumConnections> clone;
  ASSERT_EQ(S_OK, connections->Clone(&clone));
  EXPECT_EQ(S_FALSE, take(connections, 5, seen));
  EXPECT_EQ((std::vector<DWORD>{cookies[0], cookies[2]}), seen);

  std::vector<DWORD> fromClone;
  EXPECT_EQ(S_OK, take(clone, 1, fromClone)) << "a clone goes on from the same place";
  EXPECT_EQ((std::vector<DWORD>{cookies[2]}), fromClone);

  EXPECT_EQ(S_OK, connections->Reset());
  // The snapshot has two entries, so skipping three falls short and leaves the position at the
  // end, where the next fetch finds nothing.
  EXPECT_EQ(S_FALSE, connections->Skip(3));
  std::vector<DWORD> none;
  EXPECT_EQ(S_FALSE, take(connections, 1, none));
  EXPECT_TRUE(none.empty());
  ASSERT_EQ(S_OK, point->Unadvise(cookies[2]));
}

TEST_F(InprocService, AdviseAndUnadviseRefuseWhatTheyCannotDo) {
  CComPtr<ITestService> service = create();
  CComPtr<IConnectionPoint> point = eventPoint(service);
  ASSERT_TRUE(point);

  // A non-zero start value makes it visible that a refused Advise clears the cookie.
  DWORD cookie = 77;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(service, &cookie)) << "the service is no event sink";
  EXPECT_EQ(0u, cookie);
  for (DWORD bad : {0u, 1u, 999u})
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(bad)) << bad;

  auto sink = makeSink();
  ASSERT_EQ(S_OK, point->Advise(sink, &cookie));
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie)) << "a cookie is undone once";

  CComQIPtr<IConnectionPointContainer> container(service);
  CComPtr<IConnectionPoint> other;
  // The object implements ITestService but does not send events through it, so there is no
  // connection point for it.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_ITestService, &other));
  EXPECT_EQ(nullptr, other.p);

  IID iid{};
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_TRUE(iid == IID__ITestServiceEvents);
}

TEST_F(InprocService, ASinkMayUseTheConnectionPointFromAnotherThreadDuringAnEvent) {
  CComPtr<ITestService> service = create();
  CComPtr<IConnectionPoint> point = eventPoint(service);
  ASSERT_TRUE(point);
  auto leaving = makeSink();
  auto staying = makeSink();
  DWORD leavingCookie = 0;
  DWORD stayingCookie = 0;
  ASSERT_EQ(S_OK, point->Advise(leaving, &leavingCookie));
  ASSERT_EQ(S_OK, point->Advise(staying, &stayingCookie));
  // The sink waits for another thread that needs the object lock: this only finishes when the
  // firing thread does not hold it while calling the sink.
  leaving->m_onTick = [&](int) {
    // The call comes from a second thread on purpose: a recursive lock would let the firing thread
    // through a second time and hide the problem. The join keeps the sink inside its event until
    // the sink has been removed.
    std::thread other([&] { point->Unadvise(leavingCookie); });
    other.join();
  };

  // Firing runs on its own thread so that this one can notice a deadlock after ten seconds instead
  // of hanging with it.
  auto firing = std::async(std::launch::async, [&] { return service->fireTicks(1, 3); });
  if (firing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "firing waits for a lock the sink's helper needs";
    // The future's destructor would wait for the stuck thread, so the process ends at once without
    // running destructors.
    std::_Exit(1);
  }
  EXPECT_EQ(S_OK, firing.get());
  // The sink leaves during tick 1 and misses 2 and 3, while the other sink gets all three.
  EXPECT_EQ((std::vector<int>{1}), leaving->ticks()) << "an unadvised sink gets no further events";
  EXPECT_EQ((std::vector<int>{1, 2, 3}), staying->ticks());
}

TEST(Regsvr32, RegisteredLibraryIsFoundByProgIdAndUnregisteredAgain) {
  testsupport::DeviceHome home;
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  comtest::ProgramResult registered = comtest::run({REGSVR32_PATH, COM_TEST_SERVER_PATH});
  ASSERT_EQ(0, registered.exitCode) << registered.output;
  EXPECT_NE(std::string::npos, registered.output.find("DllRegisterServer")) << registered.output;

  for (const char16_t *progId : {u"COM_TEST.CTestService", u"COM_TEST.CTestService.1"}) {
    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid)) << com::narrow(progId);
    EXPECT_TRUE(clsid == CLSID_TestService) << com::narrow(progId);
  }
  LPOLESTR progId = nullptr;
  // The reverse lookup gives the versioned name. The string is allocated for the caller, who frees
  // it with CoTaskMemFree.
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestService, &progId));
  EXPECT_EQ(std::u16string(u"COM_TEST.CTestService.1"), std::u16string(progId));
  CoTaskMemFree(progId);

  CLSID clsid{};
  // CLSIDFromString takes a ProgID as well as the braced form.
  ASSERT_EQ(S_OK, CLSIDFromString(u"COM_TEST.CTestService", &clsid));
  CComPtr<ITestService> service;
  EXPECT_EQ(S_OK, service.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
  // Released before the class is unregistered and COM is closed; it also leaves the pointer empty
  // for the creation attempt further down.
  service.Release();

  comtest::ProgramResult removed = comtest::run({REGSVR32_PATH, "/u", "/s", COM_TEST_SERVER_PATH});
  ASSERT_EQ(0, removed.exitCode);
  EXPECT_EQ("", removed.output) << "/s prints nothing";
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"COM_TEST.CTestService", &clsid));
  // The class was created in this process moments ago, so this shows that creation goes by the
  // current registry and not by what was loaded earlier.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, service.CoCreateInstance(CLSID_TestService, nullptr, CLSCTX_INPROC_SERVER));
  CoUninitialize();
}

// The build registers servers into one hive from parallel build steps: two registrations at once
// both succeed and leave the class registered, round after round, also into a hive not yet made.
TEST(Regsvr32, TwoRegistrationsIntoOneHiveAtOnceBothSucceed) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    // A new home in every round means both processes also compete to create the hive.
    testsupport::DeviceHome home;
    std::string program = REGSVR32_PATH, silent = "/s", library = COM_TEST_SERVER_PATH;
    char *argv[] = {program.data(), silent.data(), library.data(), nullptr};
    pid_t children[2] = {-1, -1};
    // Both children are started before either is waited for. comtest::run would wait for the first
    // one to finish, and the registrations would never overlap.
    for (pid_t &child : children)
      ASSERT_EQ(0, posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ));
    for (pid_t child : children)
      EXPECT_EQ(0, comtest::exitCodeOf(child));
    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(u"COM_TEST.CTestService", &clsid));
    EXPECT_TRUE(clsid == CLSID_TestService);
    // Stops at the first bad round, so the trace names one round instead of repeating the failure
    // up to 50 times.
    if (HasFailure())
      break;
  }
}

TEST(Regsvr32, ReportsWhyItCouldNotRegister) {
  testsupport::DeviceHome home;
  // A missing library argument and an unknown switch share exit code 1, while a library path that
  // does not exist gives 3, so a build step can tell wrong usage from a bad file.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{REGSVR32_PATH}, 1},
      {{REGSVR32_PATH, "/x", COM_TEST_SERVER_PATH}, 1},
      {{REGSVR32_PATH, "/s", (home.path() / "missing.so").string()}, 3},
      {{REGSVR32_PATH, "/s", PLATFORM_COM_PATH}, 4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.exitCode, comtest::run(c.args).exitCode) << c.args.back();
}

} // namespace
