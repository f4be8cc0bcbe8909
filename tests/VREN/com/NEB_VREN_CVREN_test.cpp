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
#include "LUM_CPreferences.h"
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

// Tests the facade's COM interface from the outside, through class id, interface pointers and an
// event sink. The suite registers the library once into a temporary home; each test then creates
// the object, connects a Sink to its connection point and drives it, while a fresh FakeMiddleware
// supplies the answers and records what arrived. DesktopFacade builds on that fixture for the
// saved networks and can drop and recreate the object to check what was really stored. The
// handheld and desktop builds answer differently, so many tests are compiled for just one of them.
CComModule _Module;

namespace {

std::string narrow(const WCHAR *text) { return com::narrow(text); }

// Counts every event, whichever method it comes through, and answers S_OK. The counters are atomic
// because the apartment is multithreaded and an event need not arrive on the test's own thread.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_VREN_IVRENEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_VREN_IVRENEvents)
  END_COM_MAP()
  STDMETHODIMP onCardCtrlStatus(NEB_VREN_ECardCtrlStatus) override { return count(); }
  STDMETHODIMP onCardEvent(NEB_VREN_ECardEvent) override { return count(); }
  STDMETHODIMP onInternetAvailability(char available) override {
    lastAvailability = available;
    return count();
  }
  HRESULT count() {
    ++events;
    return S_OK;
  }
  std::atomic<int> events{0};
  // The -1 means that no availability event has come yet, as the event itself carries 0 or 1.
  std::atomic<int> lastAvailability{-1};
};

// Trace lines of the card-event bit as a client of the process's handler sees them.
class CardTraces : public LUM_CErrorClient {
public:
  // The client is registered for exactly its own lifetime, so the global handler is never left
  // with a pointer to a destroyed object.
  CardTraces() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x10000); }
  ~CardTraces() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override {
    // The lock lets a trace arrive on one thread while the test collects lines on another.
    std::lock_guard<std::mutex> guard(m_lock);
    lines.push_back({std::string(static_cast<const char *>(text.mb_str())), mask});
  }
  std::vector<std::pair<std::string, unsigned int>> taken() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::pair<std::string, unsigned int>> copy;
    // Swapping empties the list under the same lock, so each call returns just the lines that came
    // since the one before.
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
    // No privileged service: never the machine's own bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/marvane-test-bus", 1);
    // The home has to exist before regsvr32 runs and must last until the suite ends, since each
    // SetUp finds the class through that registration.
    s_home = new testsupport::DeviceHome();
    comtest::ProgramResult registered = comtest::run({REGSVR32_PATH, "/s", FACADE_LIBRARY});
    ASSERT_EQ(0, registered.exitCode) << registered.output;
  }
  static void TearDownTestSuite() {
    delete s_home;
    s_home = nullptr;
  }
  // The order matters: COM is initialised before any object is created, and the trace mask is
  // cleared so that a bit left set by an earlier test cannot change this one. The sink is advised
  // last, once the connection point is known.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NEB_VREN_CVREN, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_VREN_IVREN,
                                     reinterpret_cast<void **>(&m_facade)));
    CComQIPtr<IConnectionPointContainer> container(m_facade.p);
    ASSERT_TRUE(container);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__NEB_VREN_IVRENEvents, &m_point));
    // ATL's CreateInstance hands back an object with a reference count of zero. The AddRef that
    // follows makes the fixture an owner; without it the first matching Release from the
    // connection point would destroy the sink while the test still reads its counters.
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    ASSERT_EQ(S_OK, m_point->Advise(static_cast<_NEB_VREN_IVRENEvents *>(m_sink), &m_cookie));
  }
  void TearDown() override {
#ifdef MARVANE_HANDHELD
    EXPECT_EQ(0, m_sink->events.load()) << "this build fires no event";
#endif
    if (m_point)
      m_point->Unadvise(m_cookie);
    // The smart pointers would otherwise release in the fixture's destructor, which runs after
    // TearDown and therefore after CoUninitialize. They are released here while COM is still up.
    m_point.Release();
    m_facade.Release();
    m_sink->Release();
    CoUninitialize();
  }

  static testsupport::DeviceHome *s_home;
  // Declared before the interface pointers, so it is constructed before them and destroyed after
  // them. Each test gets a new one, with its starting values restored.
  testsupport::FakeMiddleware m_fake;
  CComPtr<NEB_VREN_IVREN> m_facade;
  CComPtr<IConnectionPoint> m_point;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
};
testsupport::DeviceHome *Facade::s_home = nullptr;

// A second creation while the first object is held must return the same pointer, not merely an
// equal object. DesktopFacade::reopen depends on this rule.
TEST_F(Facade, OneObjectPerProcessWithoutAggregationOrMarshaler) {
  CComPtr<NEB_VREN_IVREN> second;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NEB_VREN_CVREN, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_VREN_IVREN,
                                   reinterpret_cast<void **>(&second)));
  EXPECT_EQ(m_facade.p, second.p);
  // Aggregation is refused for a non-null outer object, so the facade itself can stand in as the
  // outer here.
  IUnknown *outer = m_facade.p;
  void *out = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_NEB_VREN_CVREN, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &out));
  EXPECT_EQ(E_NOINTERFACE, m_facade->QueryInterface(IID_IMarshal, &out));
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_NULL)) << "no service id is registered";
}

// Reads the fake's starting value of 3, then sets 5 and checks it both through the facade and in
// the fake. That rules out a facade which merely remembers the number itself.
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
    // Both outputs start with values no answer could have, so the empty case proves that the call
    // really writes a count of 0 and a null pointer.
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
    // The whole list is one block that the caller owns, so a single CoTaskMemFree releases every
    // entry.
    CoTaskMemFree(entries);
  }
}

TEST_F(Facade, TheAddressIsCutToNineteenCharacters) {
  // Twenty elements are nineteen characters and the terminator.
  WCHAR address[20];
  m_fake.setLocalAddress("192.168.100.200");
  ASSERT_EQ(S_OK, m_facade->getIPAddress(address));
  EXPECT_EQ("192.168.100.200", narrow(address));
  m_fake.setLocalAddress("fe80::1234:5678:9abc:def0");
  // The two extra elements are guards behind the twenty that the call may fill. The address has 25
  // characters, so the cut falls inside its fourth group and leaves "9ab" of "9abc".
  WCHAR guarded[22];
  guarded[20] = guarded[21] = 0x7777;
  ASSERT_EQ(S_OK, m_facade->getIPAddress(guarded));
  EXPECT_EQ("fe80::1234:5678:9ab", narrow(guarded));
  EXPECT_EQ(0x7777, guarded[20]) << "nothing is written past the 20 characters";
  EXPECT_EQ(E_POINTER, m_facade->getIPAddress(nullptr));
}

TEST_F(Facade, ListeningAndRemotePeersComeFromTheMiddleware) {
  // The starting 7 and zeros differ from the expected 1 and 7550, so an output left unwritten
  // would fail the test.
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

#ifdef MARVANE_HANDHELD
// The operations this build answers with fixed results, each with what it leaves in its
// outputs.
TEST_F(Facade, FixedAnswers) {
  // The lambdas below capture these locals by reference, so one check after the loop shows whether
  // any of the calls touched value, flag or text. The 9 is a marker that none of them should
  // replace.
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
  // The answers are compared one by one, but the outputs just once at the end.
  // IsInstantNetworkUsingStaticIpMethod is the case to remember: it returns S_OK and still leaves
  // its flag at 9.
  for (Case &each : cases)
    EXPECT_EQ(each.result, each.call(*m_facade)) << each.what;
  EXPECT_EQ(9, value);
  EXPECT_EQ(9, flag) << "no output is written";
  EXPECT_EQ(nullptr, text);

  // Unlike the calls in the table, these two do write their outputs, turning each 9 into 0.
  int supported = 9, enabled = 9;
  EXPECT_EQ(S_OK, m_facade->IsInstantNetworkSupported(&supported));
  EXPECT_EQ(S_OK, m_facade->IsInstantNetworkSupportEnabled(&enabled));
  EXPECT_EQ(0, supported);
  EXPECT_EQ(0, enabled);
}
#endif

#ifdef MARVANE_HANDHELD
const HRESULT kCardEventAnswer = E_NOTIMPL;
#else
// The desktop build hands only the resume to the privileged service, and none runs here.
const HRESULT kCardEventAnswer = E_INVALIDARG;
#endif

TEST_F(Facade, CardEventsAreTracedUnderTheirBit) {
  // With the mask still at zero from SetUp, the call must give the same answer as it does later
  // with tracing on.
  EXPECT_EQ(kCardEventAnswer, m_facade->processCardEvent(NEB_VREN_ECardEvent_REMOVAL)) << "nobody traces 0x10000";
  testsupport::TempDir dir;
  std::string log = (std::filesystem::path(dir.str()) / "trace.log").string();
  // The log file and the CardTraces client are two separate receivers of the same trace. The
  // client's lines are checked inside the loop and the file's text after it is closed.
  ASSERT_EQ(0, LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(log.c_str()), _T("test"), 0, 0, 0, 0));
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0x10000);
  std::vector<std::pair<std::string, unsigned int>> lines;
  {
    // The inner block ends the client's registration before the mask is reset and the log closed.
    CardTraces traces;
    // Removal and resume produce a line each. Arrival and the undefined value 7 have a null line,
    // meaning that nothing may be traced although the call is still answered.
    struct Case {
      NEB_VREN_ECardEvent event;
      const char *line;
    } cases[] = {{NEB_VREN_ECardEvent_REMOVAL, "CARD REMOVED"},
                 {NEB_VREN_ECardEvent_POWER_RESUMED, "POWER RESUMED"},
                 {NEB_VREN_ECardEvent_ARRIVAL, nullptr},
                 {static_cast<NEB_VREN_ECardEvent>(7), nullptr}};
    for (const Case &each : cases) {
      // The resume's answer is not compared, because the desktop build passes that event on to the
      // privileged service and so need not give the common answer. Its trace line is still checked
      // below.
      if (each.event != NEB_VREN_ECardEvent_POWER_RESUMED)
        EXPECT_EQ(kCardEventAnswer, m_facade->processCardEvent(each.event));
      else
        m_facade->processCardEvent(each.event);
      // Taking the lines also empties the client, so a line from one event cannot be counted for
      // the next.
      lines = traces.taken();
      if (each.line == nullptr) {
        EXPECT_TRUE(lines.empty()) << int(each.event);
        continue;
      }
      ASSERT_EQ(1u, lines.size()) << each.line;
      // Matches from the blank before the text up to " (th=", leaving out the parts around it that
      // may vary from run to run.
      EXPECT_NE(std::string::npos, lines[0].first.find(std::string(" ") + each.line + " (th=")) << lines[0].first;
      EXPECT_EQ(0x10000u, lines[0].second);
    }
  }
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
  // Closed before it is read back, so that the whole trace is in the file by then.
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
  std::ifstream in(log);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, written.find("TRACE ! NEB_VREN_CVREN::processCardEvent(")) << written;
  EXPECT_NE(std::string::npos, written.find("in module NEB_VREN_CVREN:")) << written;
}

#ifndef MARVANE_HANDHELD
// ---- the desktop build's instant networks, without a privileged service ----

NEB_VREN_TNetworkInfo networkOf(const char16_t *name, const char16_t *ssid, NEB_VREN_EKeyLength length,
                                const char16_t *key, char editable = 1) {
  // Zero initialisation gives the fields not set below a known value, among them the key entry
  // method, which the stored file later shows as 0.
  NEB_VREN_TNetworkInfo info{};
  info.eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
  // The added one copies the terminator along with the text, here and in the two copies below.
  std::char_traits<char16_t>::copy(info.wcszFriendlyName, name, std::char_traits<char16_t>::length(name) + 1);
  std::char_traits<char16_t>::copy(info.wcszSSID, ssid, std::char_traits<char16_t>::length(ssid) + 1);
  std::char_traits<char16_t>::copy(info.wcszWEPKey, key, std::char_traits<char16_t>::length(key) + 1);
  info.eKeyLength = length;
  info.bEditable = editable;
  return info;
}

std::vector<int> walk(NEB_VREN_IVREN &facade, NEB_VREN_ENetworkStatus status) {
  std::vector<int> handles;
  // Starts at -1, which asks for the first network, then feeds each returned handle back in to get
  // the next. The handle is passed by value and overwritten through the pointer in the same call.
  // The walk stops at the first failing answer, so an empty list gives an empty vector.
  for (int handle = -1; SUCCEEDED(facade.getNextNetwork(status, handle, &handle));)
    handles.push_back(handle);
  return handles;
}

std::string profileFile() {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppDataDir(folder);
  return std::string(static_cast<const char *>(folder.mb_str())) + "/InstantNetworks.xml";
}

std::string contentsOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DesktopFacade : public Facade {
protected:
  void SetUp() override {
    // Removed before the base SetUp creates the object, since a new object reads the saved
    // networks. The home is shared by the suite, so a file from an earlier test would otherwise
    // show up here.
    std::filesystem::remove(profileFile());
    Facade::SetUp();
  }
  // The object again, as the next client process gets it: it reads the saved networks afresh.
  void reopen() {
    // Every reference has to go first, the connection point's included. While one is left,
    // creation would return the existing object with its networks still in memory, and nothing
    // would be read from disk.
    m_point->Unadvise(m_cookie);
    m_point.Release();
    m_facade.Release();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NEB_VREN_CVREN, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_VREN_IVREN,
                                     reinterpret_cast<void **>(&m_facade)));
    CComQIPtr<IConnectionPointContainer> container(m_facade.p);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__NEB_VREN_IVRENEvents, &m_point));
    // The same sink is connected again under a new cookie, so its event count carries on across
    // the reopening.
    ASSERT_EQ(S_OK, m_point->Advise(static_cast<_NEB_VREN_IVRENEvents *>(m_sink), &m_cookie));
  }
};

// The expected keys are fixed texts, so a change to the derivation that would split peers apart
// fails here. A 40-bit key is 10 hexadecimal digits and a 104-bit key 26, and for the same phrase
// the shorter one equals the start of the longer.
TEST_F(DesktopFacade, WepKeysFromPhrasesAreTheSameForEveryPeer) {
  struct Case {
    const char16_t *phrase;
    NEB_VREN_EKeyLength length;
    HRESULT result;
    const char *key;
  } cases[] = {
      {u"marvane", NEB_VREN_EKeyLength_40BIT, S_OK, "772183A323"},
      {u"marvane", NEB_VREN_EKeyLength_104BIT, S_OK, "772183A323141BACFFF0417799"},
      {u"Open sesame", NEB_VREN_EKeyLength_104BIT, S_OK, "8297D1CB78906620FEBADA34EE"},
      {u"marvane", NEB_VREN_EKeyLength_NOWEP, E_INVALIDARG, ""},
      {u"", NEB_VREN_EKeyLength_40BIT, E_INVALIDARG, ""},
  };
  for (const Case &each : cases) {
    // Zeroed for each case, so the refused ones must leave an empty text. No key length and an
    // empty phrase are both refused as invalid arguments.
    WCHAR key[65] = {};
    std::u16string phrase = each.phrase;
    EXPECT_EQ(each.result, m_facade->generateWepKeyFromPhrase(phrase.data(), each.length, key)) << each.key;
    EXPECT_EQ(each.key, narrow(key));
  }
}

TEST_F(DesktopFacade, NetworksAreKeptByHandleAndWalkedInTheirOrder) {
  NEB_VREN_TParseResults parse{};
  // A handle of -1 asks setNetworkInfo to add a network, and the new handle comes back in the same
  // variable. Passing an existing handle replaces that network.
  int home = -1, office = -1, open = -1;
  NEB_VREN_TNetworkInfo info = networkOf(u"Home", u"home-net", NEB_VREN_EKeyLength_40BIT, u"0123456789");
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &home, &parse));
  EXPECT_EQ(1, parse.bKeyCheckResult);
  // Thirteen plain characters are a valid 104-bit key, just as ten hexadecimal digits are a valid
  // 40-bit one above. The final 0 makes this network read-only, which the refusals below rely on.
  info = networkOf(u"Office", u"office", NEB_VREN_EKeyLength_104BIT, u"abcdefghijklm", 0);
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &office, &parse));
  // A repeated friendly name is accepted and merely reported as a conflict, with the handle of the
  // network that already has it. The key is dropped because the network uses no WEP.
  info = networkOf(u"Home", u"cafe", NEB_VREN_EKeyLength_NOWEP, u"ignored");
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &open, &parse));
  EXPECT_EQ(1, parse.nFriendlyNameConflicts) << "the other Home";
  EXPECT_EQ(home, parse.FriendlyNameConflictsList[0]);
  EXPECT_EQ((std::vector<int>{home, office, open}), walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT));
  EXPECT_TRUE(walk(*m_facade, NEB_VREN_ENetworkStatus_PENDING).empty());

  NEB_VREN_TNetworkInfo read{};
  ASSERT_EQ(S_OK, m_facade->getNetworkInfo(open, &read, &parse));
  EXPECT_EQ("", narrow(read.wcszWEPKey)) << "no key without WEP";
  EXPECT_NE(S_OK, m_facade->getNetworkInfo(9999, &read, &parse));

  // Refused, and nothing stored: bad keys for their lengths, a missing name or SSID, an
  // unknown handle, a read-only network.
  struct Refused {
    NEB_VREN_TNetworkInfo info;
    int handle;
    const char *why;
  } refused[] = {
      {networkOf(u"A", u"a", NEB_VREN_EKeyLength_40BIT, u"012345678g"), -1, "not hexadecimal"},
      {networkOf(u"A", u"a", NEB_VREN_EKeyLength_40BIT, u"abcdef"), -1, "six characters"},
      {networkOf(u"A", u"a", NEB_VREN_EKeyLength_104BIT, u"0123456789"), -1, "a 40-bit key"},
      {networkOf(u"", u"a", NEB_VREN_EKeyLength_NOWEP, u""), -1, "no name"},
      {networkOf(u"A", u"", NEB_VREN_EKeyLength_NOWEP, u""), -1, "no SSID"},
      {networkOf(u"A", u"a", NEB_VREN_EKeyLength_NOWEP, u""), 9999, "unknown handle"},
      {networkOf(u"Office2", u"o", NEB_VREN_EKeyLength_NOWEP, u""), office, "read-only"},
  };
  for (Refused &each : refused) {
    int handle = each.handle;
    EXPECT_TRUE(FAILED(m_facade->setNetworkInfo(&each.info, &handle, &parse))) << each.why;
    // A refused call must also leave the caller's handle as it was, so that a -1 is not mistaken
    // for a stored network.
    EXPECT_EQ(each.handle, handle) << each.why;
  }
  // Still the three networks from above, so none of the refusals stored anything on its way to
  // failing.
  EXPECT_EQ(3u, walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT).size());

  // Replaces the first network under its own handle, so its place in the walk does not change.
  // Five plain characters are the other accepted form of a 40-bit key.
  info = networkOf(u"Home", u"home-net", NEB_VREN_EKeyLength_40BIT, u"ABCDE");
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &home, &parse)) << "five ASCII characters";
  ASSERT_EQ(S_OK, m_facade->deleteNetwork(open));
  EXPECT_NE(S_OK, m_facade->deleteNetwork(open));
  EXPECT_EQ((std::vector<int>{home, office}), walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT));

  NEB_VREN_TInstantNetworksState state{};
  ASSERT_EQ(S_OK, m_facade->getInstantNetworksState(&state));
  EXPECT_EQ(-1, state.hCurrentAdhocNetwork);
  // The read-only network is counted among the permanent ones as well: two permanent networks, of
  // which one is read-only.
  EXPECT_EQ(2, state.nNumPermanentNetworks);
  EXPECT_EQ(1, state.nNumReadOnlyNetworks);
}

TEST_F(DesktopFacade, CommittedNetworksAreTheOwnersAloneAndComeBack) {
  int home = -1, office = -1;
  NEB_VREN_TParseResults parse{};
  // The name holds an ampersand and both angle brackets, which must be escaped in the file and
  // come back unchanged after reopening.
  NEB_VREN_TNetworkInfo info = networkOf(u"Home & <Garden>", u"home-net", NEB_VREN_EKeyLength_40BIT, u"0123456789");
  info.eKeyEntryMethod = NEB_VREN_EKeyEntryMethod_PASSPHRASE;
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &home, &parse));
  info = networkOf(u"Office", u"office", NEB_VREN_EKeyLength_NOWEP, u"", 0);
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &office, &parse));
  EXPECT_FALSE(std::filesystem::exists(profileFile())) << "written only when committed";
  ASSERT_EQ(S_OK, m_facade->commitNetworksToStore());
  // The file is compared as a whole, so attribute order, quotes, tabs and line ends are all part
  // of what is checked. KeyLength and KeyEntry appear as the numeric enum values: 1 for the 40-bit
  // key and 1 for the passphrase entry.
  EXPECT_EQ("<?xml version='1.0'?>\r\n"
            "<InstantNetworks>\r\n"
            "\t<Network Name='Home &amp; &lt;Garden&gt;' SSID='home-net' KeyLength='1' Key='0123456789' KeyEntry='1' "
            "Editable='1'/>\r\n"
            "\t<Network Name='Office' SSID='office' KeyLength='0' Key='' KeyEntry='0' Editable='0'/>\r\n"
            "</InstantNetworks>\r\n",
            contentsOf(profileFile()));
  // The file holds keys in plain text, so only its owner may read or write it.
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(profileFile()).permissions());
  // The searched name ends in a dot, so it matches a file with something added to the name but not
  // the saved file itself.
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(profileFile()).parent_path()))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("InstantNetworks.xml."))
        << "no temporary file is left";

  reopen();
  // The handles are taken from a new walk, because those given out before the reopening belong to
  // the earlier object. The order of the file decides which network is which.
  std::vector<int> handles = walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT);
  ASSERT_EQ(2u, handles.size());
  NEB_VREN_TNetworkInfo read{};
  ASSERT_EQ(S_OK, m_facade->getNetworkInfo(handles[0], &read, &parse));
  EXPECT_EQ("Home & <Garden>", narrow(read.wcszFriendlyName));
  EXPECT_EQ("0123456789", narrow(read.wcszWEPKey));
  EXPECT_EQ(NEB_VREN_EKeyEntryMethod_PASSPHRASE, read.eKeyEntryMethod);
  ASSERT_EQ(S_OK, m_facade->getNetworkInfo(handles[1], &read, &parse));
  EXPECT_EQ(0, read.bEditable);
}

// A saved-networks file that is a link (into a synced folder, say) stays a link: the networks go
// to the file it points to, whether that exists yet or not.
TEST_F(DesktopFacade, ALinkedFileStaysALinkAndItsTargetTakesTheNetworks) {
  const std::filesystem::path link = profileFile(), synced = link.parent_path() / "synced";
  for (const bool targetExists : {true, false}) {
    std::filesystem::remove_all(synced);
    // The folder is made anew for both passes. In the second it stays empty, so the link leads to
    // a file that does not exist yet in a folder that does.
    std::filesystem::create_directories(synced);
    const std::filesystem::path target = synced / "networks.xml";
    if (targetExists)
      std::ofstream(target, std::ios::binary) << "<InstantNetworks/>";
    std::filesystem::remove(link);
    // The link is relative and is resolved against its own folder, where synced lies as well.
    std::filesystem::create_symlink("synced/networks.xml", link);
    // The object is recreated with the link in place, so both reading and committing go through
    // it.
    reopen();
    int home = -1;
    NEB_VREN_TParseResults parse{};
    NEB_VREN_TNetworkInfo info = networkOf(u"Home", u"home-net", NEB_VREN_EKeyLength_NOWEP, u"", 0);
    ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &home, &parse));
    ASSERT_EQ(S_OK, m_facade->commitNetworksToStore()) << targetExists;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << targetExists;
    EXPECT_NE(std::string::npos, contentsOf(target.string()).find("SSID='home-net'")) << targetExists;
    // The permissions are asked of the target itself. In the first pass the test created that file
    // with default permissions, so the commit has to narrow them as well as write the text.
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(target).permissions());
  }
  std::filesystem::remove(link);
  std::filesystem::remove_all(synced);
}

TEST_F(DesktopFacade, AnUnreadableFileIsSetAsideNotOverwritten) {
  // Well-formed XML whose network has a name but none of the other attributes. The content makes
  // it unreadable here, not its permissions.
  std::ofstream(profileFile(), std::ios::binary) << "<InstantNetworks><Network Name='x'/></InstantNetworks>";
  reopen();
  EXPECT_TRUE(walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT).empty());
  // The original text must survive under the new name, so a later commit cannot destroy networks
  // that this object failed to load.
  EXPECT_EQ("<InstantNetworks><Network Name='x'/></InstantNetworks>", contentsOf(profileFile() + ".unreadable"));
  // SetUp removes only the saved file itself, so this copy has to be cleaned up by the test.
  std::filesystem::remove(profileFile() + ".unreadable");
}

TEST_F(DesktopFacade, SettingsFilesAddPendingNetworks) {
  testsupport::TempDir dir;
  // Writes a file and returns its path as wide text for the COM call. The stream is a temporary
  // that ends with its statement, so the file is closed before anyone loads it.
  auto file = [&](const std::string &name, const std::string &text) {
    std::string path = (std::filesystem::path(dir.str()) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return com::widen(path);
  };
  // The networks n0 to n10 are valid one by one, so their number is the only reason left to refuse
  // the file. It has an error code of its own, apart from the one for a faulty document.
  std::string eleven = "<InstantNetworks>";
  for (int i = 0; i < 11; ++i)
    eleven += "<Network Name='n" + std::to_string(i) + "' SSID='s' KeyLength='0' Key='' KeyEntry='0' Editable='1'/>";
  eleven += "</InstantNetworks>";
  struct Case {
    const char *what;
    std::u16string path;
    HRESULT result;
  } cases[] = {
      {"missing", com::widen(dir.str() + "/none.xml"), E_ACCESSDENIED},
      {"not XML", file("text.xml", "just text"), HRESULT(0x80040BC8)},
      {"another document", file("other.xml", "<Config/>"), HRESULT(0x80040BC8)},
      {"a name too long", file("long.xml", "<InstantNetworks><Network Name='" + std::string(25, 'n') +
                                               "' SSID='s' KeyLength='0' Key='' KeyEntry='0' Editable='1'/>"
                                               "</InstantNetworks>"),
       HRESULT(0x80040BC8)},
      {"eleven networks", file("eleven.xml", eleven), HRESULT(0x80040BC9)},
  };
  for (Case &each : cases)
    EXPECT_EQ(each.result, m_facade->loadNetworksFromFile(each.path.data())) << each.what;
  // Checked after all the cases, so a file that fails partway through must not leave behind the
  // networks read before the failure.
  EXPECT_TRUE(walk(*m_facade, NEB_VREN_ENetworkStatus_PENDING).empty()) << "a refused file adds nothing";

  // The first network has a six-character key, which setNetworkInfo refuses. Loading keeps it as
  // pending, and getNetworkInfo then reports the failed key check as 0.
  std::u16string good =
      file("good.xml", "<InstantNetworks><Network Name='Lab' SSID='lab' KeyLength='1' Key='abcdef' KeyEntry='0' "
                       "Editable='0'/><Network Name='Club' SSID='club' KeyLength='0' Key='' KeyEntry='0' "
                       "Editable='1'/></InstantNetworks>");
  ASSERT_EQ(S_OK, m_facade->loadNetworksFromFile(good.data()));
  std::vector<int> pending = walk(*m_facade, NEB_VREN_ENetworkStatus_PENDING);
  ASSERT_EQ(2u, pending.size());
  EXPECT_TRUE(walk(*m_facade, NEB_VREN_ENetworkStatus_PERMANENT).empty());
  NEB_VREN_TNetworkInfo read{};
  NEB_VREN_TParseResults parse{};
  ASSERT_EQ(S_OK, m_facade->getNetworkInfo(pending[0], &read, &parse));
  EXPECT_EQ("Lab", narrow(read.wcszFriendlyName));
  EXPECT_EQ(NEB_VREN_ENetworkStatus_PENDING, read.eStatus);
  EXPECT_EQ(0, parse.bKeyCheckResult) << "kept, for the caller to name the network with the bad key";
  // The commit succeeds with nothing permanent to write, and the pending networks stay out of the
  // file.
  ASSERT_EQ(S_OK, m_facade->commitNetworksToStore());
  EXPECT_EQ(std::string::npos, contentsOf(profileFile()).find("Lab")) << "pending networks are not saved";
}

TEST_F(DesktopFacade, WithoutThePrivilegedServiceNothingSwitches) {
  int home = -1;
  NEB_VREN_TParseResults parse{};
  NEB_VREN_TNetworkInfo info = networkOf(u"Home", u"home-net", NEB_VREN_EKeyLength_NOWEP, u"");
  ASSERT_EQ(S_OK, m_facade->setNetworkInfo(&info, &home, &parse));
  // The one answer expected from each call that needs the privileged service, which the bus
  // address set for the suite keeps out of reach.
  const HRESULT missing = HRESULT(0x80040BC4);
  std::u16string name = u"Home", unknown = u"Nowhere";
  EXPECT_EQ(missing, m_facade->switchIntoInstantNetwork(home));
  EXPECT_EQ(missing, m_facade->switchIntoNetworkByName(name.data()));
  // The arguments are checked before the service is asked for: an unknown name or handle gives
  // E_INVALIDARG, not the answer for a missing service.
  EXPECT_EQ(E_INVALIDARG, m_facade->switchIntoNetworkByName(unknown.data()));
  EXPECT_EQ(E_INVALIDARG, m_facade->switchIntoInstantNetwork(home + 100));
  EXPECT_EQ(missing, m_facade->switchOutOfInstantNetwork());
  // The flag starts at 9 and must read 0 after a failed call, so here the output is written even
  // on failure. The handheld build leaves the same flags alone.
  char flag = 9;
  EXPECT_EQ(missing, m_facade->isIpsecActive(&flag));
  EXPECT_EQ(0, flag);
  flag = 9;
  EXPECT_EQ(missing, m_facade->IsInstantNetworkUsingStaticIpMethod(&flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(S_OK, m_facade->preShutdownCleanup());
  int supported = 9;
  EXPECT_EQ(S_OK, m_facade->IsInstantNetworkSupported(&supported));
  EXPECT_EQ(0, supported);
  NEB_VREN_TInstantNetworksState state{};
  ASSERT_EQ(S_OK, m_facade->getInstantNetworksState(&state));
  EXPECT_EQ(-1, state.hCurrentAdhocNetwork);
  EXPECT_EQ(0, m_sink->events.load());
}

TEST_F(DesktopFacade, AutoEnterComesFromTwoPreferences) {
  // The preferences are opened under the running application's own name and instance, which is
  // where the facade has to look for them too.
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  LUM_CPreferences preferences(application, _T("VREN"), _T(""));
  // Entering automatically needs both a "1" and a name. With "1" and an empty name the flag comes
  // back as 0.
  struct Case {
    const char *enter;
    const char *name;
    char flag;
  } cases[] = {{"1", "Home", 1}, {"0", "Home", 0}, {"1", "", 0}};
  for (const Case &each : cases) {
    preferences.setPreference(_T("AutoEnterInstantNetwork"), LUM_CString(each.enter));
    preferences.setPreference(_T("AutoEnterInstantNetworkName"), LUM_CString(each.name));
    char flag = 9;
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, m_facade->getAutoEnterAHN(&flag, &name));
    EXPECT_EQ(each.flag, flag) << each.enter << each.name;
    // The name is returned even when the flag is 0, and an empty name is an allocated empty text,
    // not a null pointer. The caller frees it each time.
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(each.name, narrow(name));
    CoTaskMemFree(name);
  }
  // Stored preferences would outlast this test in the suite's shared home, so both are deleted
  // again.
  preferences.deletePreference(_T("AutoEnterInstantNetwork"));
  preferences.deletePreference(_T("AutoEnterInstantNetworkName"));
}

TEST_F(DesktopFacade, TheInternetCheckAnswersAsTheEvent) {
  // The returned code counts as a failure although the check worked. The result itself comes
  // through onInternetAvailability, which must have fired exactly once by the time the call
  // returns.
  EXPECT_EQ(HRESULT(0x80040BC5), m_facade->checkInternetAvailability());
  EXPECT_EQ(1, m_sink->events.load());
  // Whether the machine running the test is online is unknown, so either answer is accepted, but
  // not the initial -1.
  EXPECT_TRUE(m_sink->lastAvailability == 0 || m_sink->lastAvailability == 1);
}
#endif

} // namespace
