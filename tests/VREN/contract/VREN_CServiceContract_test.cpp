// The service contract under concurrency: unregistering waits for callbacks in flight on
// other threads, works from inside the service's own callback, and never lets a callback
// reach a service after unregisterService returned; the thread adapter runs every callback
// on its thread. The fake middleware of the service tests is held to the same contract. Peers are played by threads that hand messages to the service manager as
// socket threads do. Also built with ThreadSanitizer (tests/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "DeviceHome.h"
#include "FakeMiddleware.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CServiceThreadAdapter.h"
#include "LUM_VREN_CVREN.h"
#include "VREN_CServiceMgr.h"
#include "VREN_IMiddleware.h"

namespace {

using namespace std::chrono_literals;

// Generous: only a fault waits this long.
constexpr auto kWaitLimit = 20s;

// A gate that callbacks can wait at until the test opens it.
class Gate {
public:
  void open() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kWaitLimit, [&] { return m_open; });
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
};

// Counts its callbacks; a callback that comes after the service was unregistered (the
// test sets m_bGone when unregisterService has returned) is counted apart.
class CountingService : public LUM_VREN_CService {
public:
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override { count(); }
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override { count(); }
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override { count(); }
  void onReceiveMsg(LUM_VREN_HUid, LUM_VREN_EServiceIds, LUM_CMessage &message, bool) override {
    count();
    onMessage(message.popInt());
  }
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {
    count();
  }
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus status, float, int &answer) override {
    count();
    statuses.push_back(status);
    answer = 0;
  }
  virtual void onMessage(int) {}

  std::atomic<int> calls{0};
  std::atomic<int> callsAfterGone{0};
  std::atomic<bool> gone{false};
  std::vector<int> statuses; // adapter tests only: one thread

private:
  void count() {
    ++calls;
    if (gone)
      ++callsAfterGone;
  }
};

const int kAnchorId = LUM_VREN_EServiceIds_COM_API;

// The middleware of this test process; a service under id 18 keeps it up for the process.
LUM_VREN_CVREN *middleware() {
  static testsupport::DeviceHome *home = nullptr;
  if (home == nullptr) {
    home = new testsupport::DeviceHome();
    LUM_CApp::getInstance()->initialize();
    static CountingService anchor;
    LUM_VREN_CVREN::getInstance()->registerService(&anchor, (LUM_VREN_EServiceIds)kAnchorId);
  }
  return LUM_VREN_CVREN::getInstance();
}

// What a peer's socket thread hands the service manager: the payload in the envelope.
void deliverFromPeer(LUM_VREN_HUid huid, int destination, int payload) {
  LUM_CMessage message;
  message.pushInt(payload);
  message.pushByte(LUM_VREN_EServiceIds_TEST_2);
  message.pushByte(static_cast<unsigned char>(destination));
  VREN_CServiceMgr::getInstance()->onReceiveMessage(huid, message, true);
}

// The contract both middlewares keep, the real one and the fake that service tests use, run
// through one driver per middleware: the services see either through VREN_IMiddleware.
struct RealMiddleware {
  RealMiddleware() { middleware(); }
  VREN_IMiddleware *middlewareSeam() { return VREN_IMiddleware::get(); }
  // Runs on the calling thread, as a socket thread does.
  void deliver(LUM_VREN_HUid huid, int destination, int payload) { deliverFromPeer(huid, destination, payload); }
  void userStatus(LUM_VREN_HUid huid) {
    VREN_CServiceMgr::getInstance()->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_ARRIVED, huid);
  }
  // This process's middleware never connects: no peer is in its connection table.
  void connectAndLeave(LUM_VREN_HUid) {}
  bool isRegistered(int id) { return VREN_CServiceMgr::getInstance()->isServiceRegistered(id); }
};

struct FakeMiddlewareDriver {
  FakeMiddlewareDriver() {
    middleware(); // the real one stays up, unused, beside the fake installed over it
    for (int peer = 0; peer < 10; ++peer) {
      testsupport::FakeMiddleware::Peer each;
      each.uid = LUM_CUid(0x100u + unsigned(peer), 2, 3, 4);
      fake.addPeer(each);
    }
  }
  VREN_IMiddleware *middlewareSeam() { return VREN_IMiddleware::get(); }
  // Waits while the callback runs on the peer's own thread.
  void deliver(LUM_VREN_HUid huid, int destination, int payload) {
    LUM_CMessage message;
    message.pushInt(payload);
    fake.deliver(huid, LUM_VREN_EServiceIds(destination), message);
  }
  void userStatus(LUM_VREN_HUid huid) { fake.arrive(huid); }
  void connectAndLeave(LUM_VREN_HUid huid) {
    fake.arrive(huid);
    fake.leave(huid);
  }
  bool isRegistered(int id) { return fake.serviceAt(LUM_VREN_EServiceIds(id)) != nullptr; }
  testsupport::FakeMiddleware fake;
};

template <typename Driver> class MiddlewareContract : public ::testing::Test {
protected:
  VREN_IMiddleware *seam() { return m_driver.middlewareSeam(); }
  Driver m_driver;
};

using Middlewares = ::testing::Types<RealMiddleware, FakeMiddlewareDriver>;
class MiddlewareNames {
public:
  template <typename T> static std::string GetName(int) {
    return std::is_same<T, RealMiddleware>::value ? "Real" : "Fake";
  }
};
TYPED_TEST_SUITE(MiddlewareContract, Middlewares, MiddlewareNames);

class ServiceContract : public ::testing::Test {
protected:
  void SetUp() override {
    m_vren = middleware();
    ASSERT_NE(m_vren, nullptr);
    m_mgr = VREN_CServiceMgr::getInstance();
  }

  LUM_VREN_CVREN *m_vren = nullptr;
  VREN_CServiceMgr *m_mgr = nullptr;
};

// ---- unregistering while callbacks run -----------------------------------------------------

class BlockingService : public CountingService {
public:
  void onMessage(int) override {
    entered.open();
    released.wait();
    left = true;
  }
  Gate entered, released;
  std::atomic<bool> left{false};
};

TYPED_TEST(MiddlewareContract, UnregisterWaitsForACallbackRunningOnAnotherThread) {
  auto service = std::make_unique<BlockingService>();
  ASSERT_EQ(this->seam()->registerService(service.get(), LUM_VREN_EServiceIds_TEST_1), 0);
  std::thread peer([&] { this->m_driver.deliver(5, LUM_VREN_EServiceIds_TEST_1, 1); });
  ASSERT_TRUE(service->entered.wait());

  std::atomic<bool> returned{false}, leftWhenReturned{false};
  std::thread unregistering([&] {
    EXPECT_EQ(this->seam()->unregisterService(service.get()), 0);
    leftWhenReturned = service->left.load();
    returned = true;
  });
  // The slot is free at once: a message now (from another peer) is not delivered to the
  // leaving service.
  for (auto until = std::chrono::steady_clock::now() + kWaitLimit;
       this->m_driver.isRegistered(LUM_VREN_EServiceIds_TEST_1) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(this->m_driver.isRegistered(LUM_VREN_EServiceIds_TEST_1));
  this->m_driver.deliver(6, LUM_VREN_EServiceIds_TEST_1, 2);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(returned) << "unregisterService returned while its service's callback still ran";

  service->released.open();
  unregistering.join();
  peer.join();
  EXPECT_TRUE(leftWhenReturned) << "the callback had returned before unregisterService did";
  EXPECT_EQ(service->calls, 2) << "its own registration, then the one message that was in flight";
  service.reset(); // safe now: nothing can call it any more
}

class SelfRemovingService : public CountingService {
public:
  explicit SelfRemovingService(VREN_IMiddleware *middleware) : m_middleware(middleware) {}
  void onMessage(int payload) override {
    if (payload != 0)
      return;
    result = m_middleware->unregisterService(this);
    gone = true;
  }
  std::atomic<int> result{-1};

private:
  VREN_IMiddleware *m_middleware;
};

TYPED_TEST(MiddlewareContract, UnregisterFromInsideItsOwnCallbackOnAPeersThreadReturnsAndEndsItsCallbacks) {
  SelfRemovingService service(this->seam());
  ASSERT_EQ(this->seam()->registerService(&service, LUM_VREN_EServiceIds_TEST_1), 0);
  auto send = [&](int payload) {
    std::thread peer([&] { this->m_driver.deliver(7, LUM_VREN_EServiceIds_TEST_1, payload); });
    peer.join();
  };
  send(0);
  EXPECT_EQ(service.result, 0);
  EXPECT_FALSE(this->m_driver.isRegistered(LUM_VREN_EServiceIds_TEST_1));
  send(1);
  EXPECT_EQ(service.callsAfterGone, 0);
}

// The real middleware also routes a local message on the sender's thread.
TEST_F(ServiceContract, UnregisterFromInsideItsOwnCallbackOnTheSendersThreadReturnsAndEndsItsCallbacks) {
  SelfRemovingService service(VREN_IMiddleware::get());
  CountingService sender;
  ASSERT_EQ(m_vren->registerService(&service, LUM_VREN_EServiceIds_TEST_1), 0);
  ASSERT_EQ(m_vren->registerService(&sender, LUM_VREN_EServiceIds_TEST_2), 0);
  auto send = [&](int payload) {
    LUM_CMessage message;
    message.pushInt(payload);
    sender.sendMsg(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_TEST_1, message);
  };
  send(0);
  EXPECT_EQ(service.result, 0);
  EXPECT_FALSE(m_mgr->isServiceRegistered(LUM_VREN_EServiceIds_TEST_1));
  send(1);
  EXPECT_EQ(service.callsAfterGone, 0);
  EXPECT_EQ(m_vren->unregisterService(&sender), 0);
}

// A callback may end another service's registration: the call the snapshot still holds for
// it is dropped, so a service never hears of anything after it has left.
class RemovingOtherService : public CountingService {
public:
  explicit RemovingOtherService(VREN_IMiddleware *middleware) : m_middleware(middleware) {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {
    if (other != nullptr) {
      result = m_middleware->unregisterService(other);
      other->gone = true;
    }
  }
  CountingService *other = nullptr;
  int result = -1;

private:
  VREN_IMiddleware *m_middleware;
};

TYPED_TEST(MiddlewareContract, AServiceUnregisteredByAnEarlierCallbackDoesNotHearTheRestOfTheRound) {
  RemovingOtherService first(this->seam());
  CountingService second;
  first.other = &second;
  ASSERT_EQ(this->seam()->registerService(&first, LUM_VREN_EServiceIds_TEST_1), 0);
  ASSERT_EQ(this->seam()->registerService(&second, LUM_VREN_EServiceIds_TEST_2), 0);
  int before = second.calls;
  this->m_driver.userStatus(3);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(second.calls, before) << "the status reached a service that had been unregistered";
  first.other = nullptr;
  EXPECT_EQ(this->seam()->unregisterService(&first), 0);
}

// ---- sending -----------------------------------------------------------------------------------

// A service that sends to a peer that has left, or never came, hears of it from the send.
TYPED_TEST(MiddlewareContract, AMessageToAPeerWithoutAConnectionIsRefused) {
  CountingService sender;
  ASSERT_EQ(this->seam()->registerService(&sender, LUM_VREN_EServiceIds_TEST_1), 0);
  LUM_CMessage message;
  message.pushInt(1);
  this->m_driver.connectAndLeave(4);
  EXPECT_EQ(LUM_VREN_INVALID_HUID, this->seam()->sendMsg(&sender, 4, LUM_VREN_EServiceIds_TEST_2, message))
      << "a peer that left";
  EXPECT_EQ(LUM_VREN_INVALID_HUID, this->seam()->sendMsg(&sender, 9, LUM_VREN_EServiceIds_TEST_2, message))
      << "a peer that never came";
  EXPECT_EQ(this->seam()->unregisterService(&sender), 0);
}

// ---- churn -----------------------------------------------------------------------------------

TYPED_TEST(MiddlewareContract, RegisterAndUnregisterInALoopWhilePeersSend) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> peers;
  for (int peer = 0; peer < 4; ++peer) {
    peers.emplace_back([this, peer, &stop] {
      for (int i = 0; !stop; ++i) {
        this->m_driver.deliver(static_cast<LUM_VREN_HUid>(peer), LUM_VREN_EServiceIds_TEST_1 + (i & 1), i);
        if (i % 16 == 0)
          this->m_driver.userStatus(static_cast<LUM_VREN_HUid>(peer));
      }
    });
  }
  int delivered = 0, afterGone = 0;
  for (int round = 0; round < 300; ++round) {
    auto one = std::make_unique<CountingService>();
    auto two = std::make_unique<CountingService>();
    ASSERT_EQ(this->seam()->registerService(one.get(), LUM_VREN_EServiceIds_TEST_1), 0);
    ASSERT_EQ(this->seam()->registerService(two.get(), LUM_VREN_EServiceIds_TEST_2), 0);
    std::this_thread::yield();
    ASSERT_EQ(this->seam()->unregisterService(one.get()), 0);
    one->gone = true;
    ASSERT_EQ(this->seam()->unregisterService(two.get()), 0);
    two->gone = true;
    delivered += one->calls + two->calls;
    afterGone += one->callsAfterGone + two->callsAfterGone;
    // Deleted at once: a late callback would be a use after free.
  }
  stop = true;
  for (std::thread &peer : peers)
    peer.join();
  EXPECT_EQ(afterGone, 0);
  EXPECT_GT(delivered, 0);
}

// ---- thread adapter --------------------------------------------------------------------------

// A thread with a message loop that gives every message to the adapter it is handed.
class AdapterThread {
public:
  AdapterThread() {
    m_thread = std::thread([this] {
      win32::ensureMessageQueue();
      m_id = GetCurrentThreadId();
      m_ready.open();
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kRun) {
          auto *work = reinterpret_cast<std::function<void()> *>(msg.lParam);
          (*work)();
          delete work;
          continue;
        }
        LUM_VREN_CServiceThreadAdapter *adapter = m_adapter;
        if (adapter != nullptr && adapter->dispatch(msg))
          ++m_dispatched;
      }
    });
    m_ready.wait();
  }
  ~AdapterThread() {
    run([] { PostQuitMessage(0); });
    m_thread.join();
  }
  DWORD id() const { return m_id; }
  void serve(LUM_VREN_CServiceThreadAdapter *adapter) { m_adapter = adapter; }
  // Runs work on the thread, between messages, and waits for it (a test that goes on
  // without it would pull things from under the thread).
  void run(std::function<void()> work) {
    auto done = std::make_shared<Gate>();
    auto *posted = new std::function<void()>([work, done] {
      work();
      done->open();
    });
    if (!PostThreadMessage(m_id, kRun, 0, reinterpret_cast<LPARAM>(posted)) || !done->wait())
      abort();
  }

private:
  static constexpr UINT kRun = WM_APP + 1;
  std::thread m_thread;
  DWORD m_id = 0;
  Gate m_ready;
  std::atomic<LUM_VREN_CServiceThreadAdapter *> m_adapter{nullptr};
  std::atomic<int> m_dispatched{0};
};

// Records each callback's thread and the payloads in the order they arrived.
class ThreadRecordingService : public CountingService {
public:
  void onMessage(int payload) override {
    threads.push_back(GetCurrentThreadId());
    payloads.push_back(payload);
    if (payloads.size() == expected)
      all.open();
  }
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override {
    CountingService::onUserStatus(huid, status);
    threads.push_back(GetCurrentThreadId());
  }
  std::vector<DWORD> threads;
  std::vector<int> payloads;
  size_t expected = 0;
  Gate all;
};

TEST_F(ServiceContract, TheAdapterRunsEveryCallbackOnItsThreadInTheOrderMade) {
  AdapterThread thread;
  ThreadRecordingService service;
  LUM_VREN_CServiceThreadAdapter adapter(service, thread.id());
  thread.serve(&adapter);
  ASSERT_EQ(m_vren->registerService(&service, LUM_VREN_EServiceIds_TEST_1), 0);
  const int perPeer = 500;
  service.expected = 2 * perPeer;
  std::vector<std::thread> peers;
  for (int peer = 0; peer < 2; ++peer)
    peers.emplace_back([peer] {
      for (int i = 0; i < perPeer; ++i)
        deliverFromPeer(static_cast<LUM_VREN_HUid>(peer), LUM_VREN_EServiceIds_TEST_1, peer * perPeer + i);
    });
  for (std::thread &peer : peers)
    peer.join();
  ASSERT_TRUE(service.all.wait());

  thread.run([&] {
    for (DWORD id : service.threads)
      EXPECT_EQ(id, thread.id());
    // Each peer's messages in the order it sent them.
    int next[2] = {0, perPeer};
    for (int payload : service.payloads) {
      int peer = payload / perPeer;
      EXPECT_EQ(payload, next[peer]);
      next[peer] = payload + 1;
    }
    EXPECT_EQ(m_vren->unregisterService(&service), 0);
  });
  thread.serve(nullptr);
}

// The adapter and its service may go as soon as unregistering returns, while peers keep
// sending: nothing queues to an adapter that is gone.
TEST_F(ServiceContract, AnAdaptedServiceComesAndGoesWhilePeersSend) {
  AdapterThread thread;
  std::atomic<bool> stop{false};
  std::vector<std::thread> peers;
  for (int peer = 0; peer < 3; ++peer)
    peers.emplace_back([peer, &stop] {
      // At about the pace of a network, so that the thread keeps up.
      for (int i = 0; !stop; ++i) {
        deliverFromPeer(static_cast<LUM_VREN_HUid>(peer), LUM_VREN_EServiceIds_TEST_1, i);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  int afterGone = 0;
  for (int round = 0; round < 100; ++round) {
    auto service = std::make_unique<CountingService>();
    auto adapter = std::make_unique<LUM_VREN_CServiceThreadAdapter>(*service, thread.id());
    thread.serve(adapter.get());
    ASSERT_EQ(m_vren->registerService(service.get(), LUM_VREN_EServiceIds_TEST_1), 0);
    std::this_thread::yield();
    // Half the rounds unregister on the adapter's own thread, half on another.
    if (round % 2 == 0) {
      thread.run([&] { EXPECT_EQ(m_vren->unregisterService(service.get()), 0); });
    } else {
      EXPECT_EQ(m_vren->unregisterService(service.get()), 0);
    }
    service->gone = true;
    thread.run([&] { thread.serve(nullptr); });
    afterGone += service->callsAfterGone;
    adapter.reset();
  }
  stop = true;
  for (std::thread &peer : peers)
    peer.join();
  EXPECT_EQ(afterGone, 0);
}

TEST_F(ServiceContract, AFinishedFileWaitsForTheServicesControlCodeWhenItsCallbacksAreQueued) {
  AdapterThread thread;
  ThreadRecordingService service;
  LUM_VREN_CServiceThreadAdapter adapter(service, thread.id());
  thread.serve(&adapter);
  ASSERT_EQ(m_vren->registerService(&service, LUM_VREN_EServiceIds_TEST_1), 0);
  struct Row {
    bool receiving;
    LUM_VREN_EFtStatus status;
    int answer;
  };
  const Row rows[] = {{true, LUM_VREN_EFtStatus_FILE_FINISHED, 1},
                      {false, LUM_VREN_EFtStatus_FILE_FINISHED, 0},
                      {true, LUM_VREN_EFtStatus_PROGRESS, 0}};
  for (const Row &row : rows) {
    int answer = -1;
    m_mgr->onFileTransferStatus(LUM_VREN_EServiceIds_TEST_1, 9, 4, row.receiving, 0, _T("a.txt"), _T("/tmp/a"), false,
                                row.status, 1.0f, answer);
    EXPECT_EQ(answer, row.answer) << row.receiving << " " << row.status;
  }
  thread.run([] {}); // the statuses have been handed over
  // A call queued before the unregistration is dropped: on the adapter's thread it can only
  // run after the unregistration that follows.
  thread.run([&] {
    m_mgr->notifyServicesOfUserStatus(LUM_VREN_EUserStatus_GONE, 4);
    EXPECT_EQ(m_vren->unregisterService(&service), 0);
    service.gone = true;
  });
  thread.run([] {}); // whatever was queued has had its turn
  thread.run([&] {
    EXPECT_EQ(service.statuses.size(), 3u);
    EXPECT_EQ(service.callsAfterGone, 0);
  });
  thread.serve(nullptr);
}

} // namespace
