// Each service released while peers flood it, through the process's real middleware: peer
// threads hand the service manager messages for the service (and arrivals and departures),
// as socket threads do, while the service is made and released again and again. Releasing
// unregisters the service, which waits for its callbacks in flight; those take the service's
// lock, so a service that unregisters while holding it never returns. Also built with
// ThreadSanitizer (tests/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "QuietService.h"
#include "VREN_CServiceMgr.h"

#include "CHS_Messages.h"
#include "DBG_Messages.h"
#include "FTS_Messages.h"
#include "IMS_Messages.h"
#include "LUM_CHS_CService.h"
#include "LUM_FTS_CService.h"
#include "LUM_IMS_CService.h"
#include "LUM_MMS_CService.h"
#include "NEB_DBG_CService.h"
#include "NEB_PDS_CService.h"
#include "NEB_PSS_CService.h"
#include "NEB_WBS_CService.h"
#include "NoCalendarAdapter.h"
#include "PDS_Messages.h"
#include "PSS_IPrintServer.h"
#include "PSS_Messages.h"
#include "WBS_Messages.h"

#include "com_runtime.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 50;
constexpr int kPeers = 3;
// Generous: only a release that never returns waits this long.
constexpr auto kReleaseLimit = 60s;

// The services below reach the membership service and the chat service of the test.
LUM_MMS_IService *s_membership = nullptr;
LUM_CHS_IService *s_chat = nullptr;

template <class Service> class WithMembership : public Service {
protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    *service = s_membership;
    s_membership->AddRef();
    return S_OK;
  }
};
// A print server without printers, in place of the system's.
class NoPrinters : public PSS_IPrintServer {
public:
  std::vector<PSS_TCupsPrinter> printers() override { return {}; }
  std::string defaultPrinter() override { return {}; }
  bool setUserDefault(const std::string &) override { return false; }
  int printFile(const std::string &, const std::string &, const std::string &) override { return 0; }
  PSS_ECupsJobState jobState(const std::string &, int) override { return PSS_ECupsJobState{}; }
  bool cancelJob(const std::string &, int) override { return false; }
};
class TestPss : public WithMembership<NEB_PSS_CService> {
protected:
  HRESULT createFileTransfer(LUM_FTS_IService **) override { return E_FAIL; }
  std::unique_ptr<PSS_IPrintServer> createPrintServer() override { return std::make_unique<NoPrinters>(); }
};

class TestPds : public WithMembership<NEB_PDS_CService> {
protected:
  HRESULT createPimAdapter(IPimAdapter **adapter) override {
    CComObject<pdstest::NoCalendarAdapter> *made = nullptr;
    HRESULT hr = CComObject<pdstest::NoCalendarAdapter>::CreateInstance(&made);
    if (FAILED(hr))
      return hr;
    made->AddRef();
    *adapter = made;
    return S_OK;
  }
};

class TestWbs : public NEB_WBS_CService {
protected:
  HRESULT createChat(LUM_CHS_IService **chat) override {
    *chat = s_chat;
    s_chat->AddRef();
    return S_OK;
  }
};

// The process's middleware, up for the whole run: a service of its own under id 18 keeps it
// from shutting down when the last service under test goes.
void startMiddleware() {
  static testsupport::DeviceHome *home = nullptr;
  if (home != nullptr)
    return;
  home = new testsupport::DeviceHome();
  LUM_CApp::getInstance()->initialize();
  static testsupport::QuietService anchor;
  ASSERT_EQ(0, LUM_VREN_CVREN::getInstance()->registerService(&anchor, LUM_VREN_EServiceIds_COM_API));
}

// What a peer's socket thread hands the service manager: the payload in the envelope.
void deliverFromPeer(LUM_VREN_HUid huid, LUM_VREN_EServiceIds service, const LUM_CMessage &payload) {
  LUM_CMessage message(payload);
  message.pushByte(static_cast<unsigned char>(service));
  message.pushByte(static_cast<unsigned char>(service));
  VREN_CServiceMgr::getInstance()->onReceiveMessage(huid, message, true);
}

// Peers that send the service its messages, and arrive and leave, until stopped.
class Flood {
public:
  Flood(LUM_VREN_EServiceIds service, const LUM_CMessage &message) {
    for (int peer = 0; peer < kPeers; ++peer) {
      m_peers.emplace_back([this, peer, service, message] {
        auto huid = static_cast<LUM_VREN_HUid>(40 + peer);
        for (unsigned int i = 0; !m_stop; ++i) {
          deliverFromPeer(huid, service, message);
          ++m_sent;
          if (i % 32 == 0)
            VREN_CServiceMgr::getInstance()->notifyServicesOfUserStatus(
                i % 64 == 0 ? LUM_VREN_EUserStatus_ARRIVED : LUM_VREN_EUserStatus_GONE, huid);
        }
      });
    }
  }
  ~Flood() {
    m_stop = true;
    for (std::thread &peer : m_peers)
      peer.join();
  }
  long sent() const { return m_sent; }

private:
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_sent{0};
  std::vector<std::thread> m_peers;
};

// The last reference goes on a thread of its own: a release that hangs fails the test
// instead of stopping it (and then ends the process, whose threads it holds).
void releaseWithin(IUnknown *object, const char *what) {
  std::packaged_task<void()> task([object] { object->Release(); });
  std::future<void> done = task.get_future();
  std::thread releasing(std::move(task));
  if (done.wait_for(kReleaseLimit) != std::future_status::ready) {
    ADD_FAILURE() << what << ": the release did not return";
    std::fprintf(stderr, "%s: the release hangs\n", what);
    std::_Exit(1);
  }
  releasing.join();
}

struct Case {
  const char *name;
  LUM_VREN_EServiceIds id;
  std::function<LUM_CMessage()> message;
  std::function<HRESULT(IUnknown **)> create;
  std::function<void(IUnknown *)> beforeRelease; // may be empty
};

template <class Object> HRESULT make(IUnknown **made) {
  CComObject<Object> *object = nullptr;
  HRESULT hr = CComObject<Object>::CreateInstance(&object);
  if (FAILED(hr))
    return hr;
  object->AddRef();
  *made = object->GetUnknown();
  return S_OK;
}

HRESULT makeMembership(IUnknown **made) {
  CComPtr<IUnknown> factoryObject;
  HRESULT hr = CComClassFactoryService<LUM_MMS_CService>::CreateFactory(&factoryObject);
  if (FAILED(hr))
    return hr;
  CComQIPtr<IClassFactory> factory(factoryObject.p);
  return factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(made));
}

LUM_CMessage typeOnly(int type) {
  LUM_CMessage message;
  message.pushInt(type);
  return message;
}

const Case kCases[] = {
    {"Membership", LUM_VREN_EServiceIds_MMS, [] { return typeOnly(99); }, makeMembership, {}},
    {"Chat", LUM_VREN_EServiceIds_CHS, [] { return CHS_writeBare(CHS_EMsgType_PROBE, CHS_NO_SESSION); },
     make<WithMembership<LUM_CHS_CService>>, {}},
    {"StickyNotes", LUM_VREN_EServiceIds_IMS, [] { return IMS_writeTextMessage(_T("flood")); },
     make<WithMembership<LUM_IMS_CService>>, {}},
    {"FileTransfer", LUM_VREN_EServiceIds_FTS, [] { return FTS_writeListRequest(false, _T("")); },
     make<WithMembership<LUM_FTS_CService>>, {}},
    {"Debug", LUM_VREN_EServiceIds_DBG, [] { return DBG_writeRequest(DBG_EMsgType_ONLINE_USERS_REQUEST); },
     make<WithMembership<NEB_DBG_CService>>, {}},
    {"PrinterSharing", LUM_VREN_EServiceIds_PSS, [] { return PSS_writeId(PSS_EMsgType_PRINT_FAIL, 1); },
     make<TestPss>, {}},
    {"Calendar", LUM_VREN_EServiceIds_PDS,
     [] { return PDS_writeQueryRequest(LUM_CTime::GetCurrentTime(), LUM_CTime::GetCurrentTime()); }, make<TestPds>, {}},
    {"Whiteboard", LUM_VREN_EServiceIds_WBS, [] { return WBS_writeSyncRequest(_T("S1")); }, make<TestWbs>,
     [](IUnknown *object) {
       CComQIPtr<NEB_WBS_IService> board(object);
       board->shutdown();
     }},
};

class ServiceRelease : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    startMiddleware();
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  // The membership service (and for the whiteboard the chat service) stays up meanwhile.
  void SetUp() override {
    if (GetParam().id == LUM_VREN_EServiceIds_MMS)
      return;
    ASSERT_EQ(S_OK, makeMembership(&m_membership));
    ASSERT_EQ(S_OK, m_membership->QueryInterface(IID_LUM_MMS_IService, reinterpret_cast<void **>(&s_membership)));
    if (GetParam().id == LUM_VREN_EServiceIds_WBS) {
      ASSERT_EQ(S_OK, make<WithMembership<LUM_CHS_CService>>(&m_chat));
      ASSERT_EQ(S_OK, m_chat->QueryInterface(IID_LUM_CHS_IService, reinterpret_cast<void **>(&s_chat)));
    }
  }
  void TearDown() override {
    if (s_chat != nullptr)
      s_chat->Release();
    s_chat = nullptr;
    if (m_chat != nullptr)
      releaseWithin(m_chat, "chat");
    if (s_membership != nullptr)
      s_membership->Release();
    s_membership = nullptr;
    if (m_membership != nullptr)
      releaseWithin(m_membership, "membership");
  }

  IUnknown *m_membership = nullptr;
  IUnknown *m_chat = nullptr;
};

TEST_P(ServiceRelease, ReleasedWhilePeersFloodItAgainAndAgain) {
  const Case &service = GetParam();
  VREN_CServiceMgr *manager = VREN_CServiceMgr::getInstance();
  Flood flood(service.id, service.message());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    IUnknown *object = nullptr;
    ASSERT_EQ(S_OK, service.create(&object));
    ASSERT_TRUE(manager->isServiceRegistered(service.id));
    // Some of the flood reaches this round's service before it goes.
    long before = flood.sent();
    for (auto until = std::chrono::steady_clock::now() + 20s;
         flood.sent() < before + 2 * kPeers && std::chrono::steady_clock::now() < until;)
      std::this_thread::yield();
    if (service.beforeRelease)
      service.beforeRelease(object);
    releaseWithin(object, service.name);
    EXPECT_FALSE(manager->isServiceRegistered(service.id));
  }
  EXPECT_GT(flood.sent(), 0);
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceRelease, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
