// The middleware facade library as clients get it: registered by regsvr32 into the device's
// hive and created through COM, over the fake middleware (which the library reaches through
// the middleware seam of the same process).
#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "FakeMiddleware.h"
#include "TempDir.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "NEB_VREN_IVREN.h"

#include "atlcom.h"
#include "com_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

CComModule _Module;

namespace {

std::string narrow(const WCHAR *text) { return com::narrow(text); }

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_VREN_IVRENEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_VREN_IVRENEvents)
  END_COM_MAP()
  STDMETHODIMP onCardCtrlStatus(NEB_VREN_ECardCtrlStatus) override { return count(); }
  STDMETHODIMP onCardEvent(NEB_VREN_ECardEvent) override { return count(); }
  STDMETHODIMP onInternetAvailability(char) override { return count(); }
  HRESULT count() {
    ++events;
    return S_OK;
  }
  std::atomic<int> events{0};
};

// Trace lines of the card-event bit as a client of the process's handler sees them.
class CardTraces : public LUM_CErrorClient {
public:
  CardTraces() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x10000); }
  ~CardTraces() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override {
    std::lock_guard<std::mutex> guard(m_lock);
    lines.push_back({std::string(static_cast<const char *>(text.mb_str())), mask});
  }
  std::vector<std::pair<std::string, unsigned int>> taken() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::pair<std::string, unsigned int>> copy;
    copy.swap(lines);
    return copy;
  }

private:
  std::mutex m_lock;
  std::vector<std::pair<std::string, unsigned int>> lines;
};

class Facade : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_home = new testsupport::DeviceHome();
    comtest::ProgramResult registered = comtest::run({REGSVR32_PATH, "/s", FACADE_LIBRARY});
    ASSERT_EQ(0, registered.exitCode) << registered.output;
  }
  static void TearDownTestSuite() {
    delete s_home;
    s_home = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NEB_VREN_CVREN, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_VREN_IVREN,
                                     reinterpret_cast<void **>(&m_facade)));
    CComQIPtr<IConnectionPointContainer> container(m_facade.p);
    ASSERT_TRUE(container);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__NEB_VREN_IVRENEvents, &m_point));
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    ASSERT_EQ(S_OK, m_point->Advise(static_cast<_NEB_VREN_IVRENEvents *>(m_sink), &m_cookie));
  }
  void TearDown() override {
    EXPECT_EQ(0, m_sink->events.load()) << "this build fires no event";
    if (m_point)
      m_point->Unadvise(m_cookie);
    m_point.Release();
    m_facade.Release();
    m_sink->Release();
    CoUninitialize();
  }

  static testsupport::DeviceHome *s_home;
  testsupport::FakeMiddleware m_fake;
  CComPtr<NEB_VREN_IVREN> m_facade;
  CComPtr<IConnectionPoint> m_point;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
};
testsupport::DeviceHome *Facade::s_home = nullptr;

TEST_F(Facade, OneObjectPerProcessWithoutAggregationOrMarshaler) {
  CComPtr<NEB_VREN_IVREN> second;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NEB_VREN_CVREN, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_VREN_IVREN,
                                   reinterpret_cast<void **>(&second)));
  EXPECT_EQ(m_facade.p, second.p);
  IUnknown *outer = m_facade.p;
  void *out = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_NEB_VREN_CVREN, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &out));
  EXPECT_EQ(E_NOINTERFACE, m_facade->QueryInterface(IID_IMarshal, &out));
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_NULL)) << "no service id is registered";
}

TEST_F(Facade, TheTtlGoesToTheMiddleware) {
  int ttl = 0;
  ASSERT_EQ(S_OK, m_facade->getTTL(&ttl));
  EXPECT_EQ(3, ttl);
  ASSERT_EQ(S_OK, m_facade->setTTL(5));
  ASSERT_EQ(S_OK, m_facade->getTTL(&ttl));
  EXPECT_EQ(5, ttl);
  EXPECT_EQ(5, m_fake.getTTL());
  EXPECT_EQ(E_POINTER, m_facade->getTTL(nullptr));
}

TEST_F(Facade, AddressListsComeInTheMiddlewaresOrder) {
  struct Case {
    std::vector<std::string> addresses;
    std::vector<std::string> listed;
  } cases[] = {
      {{}, {}},
      {{"10.0.0.1", "192.168.7.20"}, {"10.0.0.1", "192.168.7.20"}},
      {{std::string(140, '7')}, {std::string(128, '7')}},
  };
  for (const Case &each : cases) {
    m_fake.setLocalAddresses(each.addresses);
    int count = -5;
    NEB_VREN_IPAddressInfo *entries = reinterpret_cast<NEB_VREN_IPAddressInfo *>(0x1);
    ASSERT_EQ(S_OK, m_facade->getIPAddressList(&count, &entries));
    ASSERT_EQ(int(each.listed.size()), count);
    if (each.listed.empty()) {
      EXPECT_EQ(nullptr, entries);
      continue;
    }
    ASSERT_NE(nullptr, entries);
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(each.listed[size_t(i)], narrow(entries[i].wszIPAddress));
    CoTaskMemFree(entries);
  }
}

TEST_F(Facade, TheAddressIsCutToNineteenCharacters) {
  WCHAR address[20];
  m_fake.setLocalAddress("192.168.100.200");
  ASSERT_EQ(S_OK, m_facade->getIPAddress(address));
  EXPECT_EQ("192.168.100.200", narrow(address));
  m_fake.setLocalAddress("fe80::1234:5678:9abc:def0");
  WCHAR guarded[22];
  guarded[20] = guarded[21] = 0x7777;
  ASSERT_EQ(S_OK, m_facade->getIPAddress(guarded));
  EXPECT_EQ("fe80::1234:5678:9ab", narrow(guarded));
  EXPECT_EQ(0x7777, guarded[20]) << "nothing is written past the 20 characters";
  EXPECT_EQ(E_POINTER, m_facade->getIPAddress(nullptr));
}

TEST_F(Facade, ListeningAndRemotePeersComeFromTheMiddleware) {
  char listening = 7;
  int requested = 0, highest = 0, resulting = 0;
  ASSERT_EQ(S_OK, m_facade->getTCPListenInfo(&listening, &requested, &highest, &resulting));
  EXPECT_EQ(1, listening);
  EXPECT_EQ(7550, requested);
  EXPECT_EQ(7550, highest);
  EXPECT_EQ(7550, resulting);
  ASSERT_EQ(S_OK, m_facade->addRemotePeersFromList());
  EXPECT_EQ(1, m_fake.count("remotelist"));
}

// The operations this build answers with fixed results, each with what it leaves in its
// outputs.
TEST_F(Facade, FixedAnswers) {
  NEB_VREN_TInstantNetworksState state = {};
  NEB_VREN_TNetworkInfo network = {};
  NEB_VREN_TParseResults parse = {};
  WCHAR key[65] = {};
  WCHAR name[] = u"net";
  int value = 9;
  char flag = 9;
  LPWSTR text = nullptr;
  struct Case {
    const char *what;
    std::function<HRESULT(NEB_VREN_IVREN &)> call;
    HRESULT result;
  } cases[] = {
      {"shutdown", [](NEB_VREN_IVREN &f) { return f.shutdown(); }, S_OK},
      {"preShutdownCleanup", [](NEB_VREN_IVREN &f) { return f.preShutdownCleanup(); }, S_OK},
      {"checkInternetAvailability", [](NEB_VREN_IVREN &f) { return f.checkInternetAvailability(); }, E_NOTIMPL},
      {"generateWepKeyFromPhrase",
       [&](NEB_VREN_IVREN &f) { return f.generateWepKeyFromPhrase(name, NEB_VREN_EKeyLength_104BIT, key); }, E_FAIL},
      {"getInstantNetworksState", [&](NEB_VREN_IVREN &f) { return f.getInstantNetworksState(&state); }, E_FAIL},
      {"loadNetworksFromFile", [&](NEB_VREN_IVREN &f) { return f.loadNetworksFromFile(name); }, E_FAIL},
      {"getNextNetwork",
       [&](NEB_VREN_IVREN &f) { return f.getNextNetwork(NEB_VREN_ENetworkStatus_PERMANENT, 0, &value); }, E_FAIL},
      {"getNetworkInfo", [&](NEB_VREN_IVREN &f) { return f.getNetworkInfo(1, &network, &parse); }, E_FAIL},
      {"setNetworkInfo", [&](NEB_VREN_IVREN &f) { return f.setNetworkInfo(&network, &value, &parse); }, E_FAIL},
      {"deleteNetwork", [](NEB_VREN_IVREN &f) { return f.deleteNetwork(1); }, E_FAIL},
      {"switchIntoInstantNetwork", [](NEB_VREN_IVREN &f) { return f.switchIntoInstantNetwork(1); }, E_NOTIMPL},
      {"switchOutOfInstantNetwork", [](NEB_VREN_IVREN &f) { return f.switchOutOfInstantNetwork(); }, E_NOTIMPL},
      {"IsInstantNetworkUsingStaticIpMethod",
       [&](NEB_VREN_IVREN &f) { return f.IsInstantNetworkUsingStaticIpMethod(&flag); }, S_OK},
      {"commitNetworksToStore", [](NEB_VREN_IVREN &f) { return f.commitNetworksToStore(); }, E_FAIL},
      {"getAutoEnterAHN", [&](NEB_VREN_IVREN &f) { return f.getAutoEnterAHN(&flag, &text); }, E_NOTIMPL},
      {"switchIntoNetworkByName", [&](NEB_VREN_IVREN &f) { return f.switchIntoNetworkByName(name); }, E_NOTIMPL},
      {"isXPFirewallEnabled", [&](NEB_VREN_IVREN &f) { return f.isXPFirewallEnabled(&flag); }, E_NOTIMPL},
      {"checkNeedToConfigureXPFirewall", [&](NEB_VREN_IVREN &f) { return f.checkNeedToConfigureXPFirewall(&flag); },
       E_NOTIMPL},
      {"configureXPFirewall", [&](NEB_VREN_IVREN &f) { return f.configureXPFirewall(&flag); }, E_NOTIMPL},
      {"isIpsecActive", [&](NEB_VREN_IVREN &f) { return f.isIpsecActive(&flag); }, E_NOTIMPL},
  };
  for (Case &each : cases)
    EXPECT_EQ(each.result, each.call(*m_facade)) << each.what;
  EXPECT_EQ(9, value);
  EXPECT_EQ(9, flag) << "no output is written";
  EXPECT_EQ(nullptr, text);

  int supported = 9, enabled = 9;
  EXPECT_EQ(S_OK, m_facade->IsInstantNetworkSupported(&supported));
  EXPECT_EQ(S_OK, m_facade->IsInstantNetworkSupportEnabled(&enabled));
  EXPECT_EQ(0, supported);
  EXPECT_EQ(0, enabled);
}

TEST_F(Facade, CardEventsAreTracedUnderTheirBit) {
  EXPECT_EQ(E_NOTIMPL, m_facade->processCardEvent(NEB_VREN_ECardEvent_REMOVAL)) << "nobody traces 0x10000";
  testsupport::TempDir dir;
  std::string log = (std::filesystem::path(dir.str()) / "trace.log").string();
  ASSERT_EQ(0, LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(log.c_str()), _T("test"), 0, 0, 0, 0));
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0x10000);
  std::vector<std::pair<std::string, unsigned int>> lines;
  {
    CardTraces traces;
    struct Case {
      NEB_VREN_ECardEvent event;
      const char *line;
    } cases[] = {{NEB_VREN_ECardEvent_REMOVAL, "CARD REMOVED"},
                 {NEB_VREN_ECardEvent_POWER_RESUMED, "POWER RESUMED"},
                 {NEB_VREN_ECardEvent_ARRIVAL, nullptr},
                 {static_cast<NEB_VREN_ECardEvent>(7), nullptr}};
    for (const Case &each : cases) {
      EXPECT_EQ(E_NOTIMPL, m_facade->processCardEvent(each.event));
      lines = traces.taken();
      if (each.line == nullptr) {
        EXPECT_TRUE(lines.empty()) << int(each.event);
        continue;
      }
      ASSERT_EQ(1u, lines.size()) << each.line;
      EXPECT_NE(std::string::npos, lines[0].first.find(std::string(" ") + each.line + " (th=")) << lines[0].first;
      EXPECT_EQ(0x10000u, lines[0].second);
    }
  }
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
  std::ifstream in(log);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, written.find("TRACE ! NEB_VREN_CVREN::processCardEvent(")) << written;
  EXPECT_NE(std::string::npos, written.find("in module NEB_VREN_CVREN:")) << written;
}

} // namespace
