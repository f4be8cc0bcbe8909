// What the membership service tests share: a device home with the device and owner names in
// its registry, the fake middleware, a stepped clock, one service object made through its
// class factory, a sink that keeps every event, and a writer of user information messages as
// a peer of any protocol version sends them.
#pragma once

#include "DeviceHome.h"
#include "FakeMiddleware.h"
#include "MmsPeerInfo.h"

#include "LUM_CApp.h"
#include "LUM_MMS_CService.h"
#include "MMS_IClock.h"

#include "com_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <thread>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace mmstest {

// A clock that only moves when the test says so.
class SteppedClock : public MMS_IClock {
public:
  // The start time is copied in, and from then on just advance() and set() change it.
  explicit SteppedClock(const LUM_CTime &start) : m_now(start) {}
  LUM_CTime now() override {
    // The lock is needed because service threads read the time while the test thread moves it.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_now;
  }
  // A short real wait: the thread looks at this clock again afterwards.
  int waitForMessage(LUM_CThreadMessageQueue &queue, LUM_CMessage *&message, DWORD milliseconds) override {
    // Counted before the wait starts, so a test that sees the count rise may still find the thread
    // inside qGetMsg.
    ++waits;
    // The wait is capped at 20 ms: a request for 60000 waits up to 20, a request for 5 waits up to
    // 5. The result of qGetMsg goes back unchanged, so a caller can see a timeout long before its
    // own period is over and has to compare now() again.
    return queue.qGetMsg(message, milliseconds < 20 ? milliseconds : 20);
  }
  // How often a thread has waited on this clock: once it has, it has read the time.
  std::atomic<int> waits{0};
  // Does not wake a waiting thread. The new time is noticed when the current capped wait ends, up
  // to about 20 ms later, so tests follow this with eventually() rather than an immediate check.
  void advance(const LUM_CTimeSpan &span) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_now = m_now + span;
  }
  // Sets an absolute time. Nothing checks the direction, so a test can also move the clock back.
  void set(const LUM_CTime &time) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_now = time;
  }

private:
  // Guards m_now; waits is atomic instead, so it can be read and counted without this lock.
  std::mutex m_lock;
  LUM_CTime m_now;
};

// Builds a time from local calendar fields, with months and days counted from 1 as SYSTEMTIME
// does. The values are cast to WORD without a range check.
inline LUM_CTime localTime(int year, int month, int day, int hour, int minute, int second) {
  // Zeroed first, because the milliseconds and the day of the week are not set below.
  SYSTEMTIME local = {};
  local.wYear = WORD(year);
  local.wMonth = WORD(month);
  local.wDay = WORD(day);
  local.wHour = WORD(hour);
  local.wMinute = WORD(minute);
  local.wSecond = WORD(second);
  LUM_CTime time;
  time.SetLocalTime(local);
  return time;
}

// True once the test holds, looked at every 10 ms up to the wait limit.
inline bool eventually(const std::function<bool()> &test, std::chrono::seconds limit = std::chrono::seconds(20)) {
  // The steady clock keeps the limit right even if the system time changes, and it is independent
  // of SteppedClock.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The test runs at least once, even with a limit of zero, and the deadline is looked at after a
  // failed try. A slow test function can therefore overrun the limit by its own running time.
  while (!test()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::string narrow(const WCHAR *text) { return com::narrow(text); }
inline std::u16string wide(const std::string &text) { return com::widen(text); }

// Gives two lower-case digits per byte, high half first: the bytes 0x0A 0xFF become "0aff", and no
// bytes give an empty string.
inline std::string hex(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}
// Reads through data() and size() and pops nothing, so the message can still be parsed afterwards.
inline std::string hex(const LUM_CMessage &message) {
  return hex(std::vector<unsigned char>(message.data(), message.data() + message.size()));
}
// Builds a message from raw bytes, for input that the normal push calls would not produce.
inline LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  // An empty vector may have a null data pointer, so nothing is pushed for it.
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Each recording handler copies its arguments under m_lock and returns S_OK, so callbacks may come
// on a thread other than the test's. Order is kept within one list but not between lists. The
// lists are public: a test that reads one directly has to hold m_lock or know that no more events
// are coming.
class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_MMS_IServiceEvents {
public:
  // Advise asks the sink for its event interface through QueryInterface, which answers from this
  // map.
  BEGIN_COM_MAP(EventSink)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  END_COM_MAP()

  struct Update {
    // Copied during the callback, so the entry does not depend on the caller's record afterwards.
    LUM_MMS_TUserInfo info;
    bool initial;
  };
  struct Detailed {
    int type;
    unsigned long code;
    std::vector<std::string> params;
  };

  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) override {
    std::lock_guard<std::mutex> guard(m_lock);
    updates.push_back(Update{*userInfo, bIsInitialUpdate != 0});
    return S_OK;
  }
  // The texts are converted during the call, so the caller's buffers may go once it returns.
  STDMETHODIMP onUserAttributeUpdate(unsigned int hUser, LPWSTR service, LPWSTR attribute, LPWSTR value) override {
    std::lock_guard<std::mutex> guard(m_lock);
    attributeUpdates.push_back(AttributeUpdate{hUser, narrow(service), narrow(attribute), narrow(value)});
    return S_OK;
  }
  STDMETHODIMP onError(LUM_MMS_EErrorCode code) override {
    std::lock_guard<std::mutex> guard(m_lock);
    errors.push_back(code);
    return S_OK;
  }
  STDMETHODIMP onAuthenticationRequest(unsigned int hUser, unsigned int hTransaction, int timeout) override {
    std::lock_guard<std::mutex> guard(m_lock);
    authRequests.push_back(AuthRequest{hUser, hTransaction, timeout});
    return S_OK;
  }
  STDMETHODIMP onAuthenticationStatus(unsigned int hUser, unsigned int hTransaction, char initiator,
                                      LUM_MMS_EAuthStatuses status) override {
    std::lock_guard<std::mutex> guard(m_lock);
    authStatuses.push_back(AuthStatus{hUser, hTransaction, initiator != 0, int(status)});
    return S_OK;
  }
  // Network invitations and their status are accepted but not recorded, so a test cannot check
  // them through this sink.
  STDMETHODIMP onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) override { return S_OK; }
  STDMETHODIMP onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) override {
    return S_OK;
  }
  STDMETHODIMP onNetworkChanged(LPWSTR network) override {
    std::lock_guard<std::mutex> guard(m_lock);
    networkChanges.push_back(narrow(network));
    return S_OK;
  }
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType type, unsigned long code, int count, LPWSTR *params) override {
    std::lock_guard<std::mutex> guard(m_lock);
    Detailed detailed{type, code, {}};
    // With a count of 0 the params pointer is not touched and the list stays empty.
    for (int i = 0; i < count; ++i)
      detailed.params.push_back(narrow(params[i]));
    detailedErrors.push_back(detailed);
    return S_OK;
  }

  // Returns a copy of the updates that are not about the local user, so the test can walk it
  // without the lock while new events arrive.
  std::vector<Update> remoteUpdates() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Update> remote;
    for (const Update &update : updates)
      if (update.info.nId != LUM_VREN_HUID_LOCAL)
        remote.push_back(update);
    return remote;
  }
  // Counts the updates about the local user, initial ones included.
  size_t localUpdates() {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    for (const Update &update : updates)
      n += update.info.nId == LUM_VREN_HUID_LOCAL ? 1 : 0;
    return n;
  }
  // Empties the update and error lists. The attribute, authentication and network lists keep their
  // entries across this call.
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    updates.clear();
    errors.clear();
    detailedErrors.clear();
  }

  std::mutex m_lock;
  std::vector<Update> updates;
  struct AttributeUpdate {
    unsigned int huid;
    std::string service, attribute, value;
  };
  struct AuthRequest {
    unsigned int huid, transaction;
    int timeout;
  };
  struct AuthStatus {
    unsigned int huid, transaction;
    bool initiator;
    int status;
  };
  std::vector<AttributeUpdate> attributeUpdates;
  std::vector<AuthRequest> authRequests;
  std::vector<AuthStatus> authStatuses;
  std::vector<std::string> networkChanges;
  std::vector<int> errors;
  std::vector<Detailed> detailedErrors;
};

// One service object over the fake middleware, made as a client makes it. Fake is the fake
// middleware or one derived from it.
template <class Fake> class ServiceTestOf : public ::testing::Test {
protected:
  // Does not make the service: a test calls create() itself, which leaves it room to install a
  // clock or write store files first.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // The application object is one per process, so it is shut down and started again to drop what
    // an earlier test left in it.
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    setRegistryText(HKEY_LOCAL_MACHINE, u"Ident", u"Name", u"ANNA-DEVICE");
    setRegistryText(HKEY_CURRENT_USER, u"ControlPanel\\Owner", u"Owner", u"Anna Owner");
  }
  void TearDown() override {
    // The service's interfaces have to be let go while COM is still initialized and before the
    // installed clock is taken away.
    release();
    MMS_IClock::install(nullptr);
    CoUninitialize();
  }

  // Opens the key, creating it if needed. A failed ASSERT leaves just this function, so the caller
  // goes on.
  static void setRegistryText(HKEY root, const WCHAR *subKey, const WCHAR *name, const WCHAR *value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminator: "ANNA-DEVICE" has 11 characters, so (11 +
    // 1) * 2 = 24.
    DWORD bytes = DWORD(sizeof(WCHAR) * (std::char_traits<char16_t>::length(value) + 1));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), bytes));
    RegCloseKey(key);
  }

  // Makes the service through its factory, then connects a new sink to its event connection point.
  // Call release() before a second create(), since the member pointers are filled through their
  // addresses and should be empty.
  HRESULT create() {
    CComPtr<IUnknown> factoryObject;
    HRESULT hr = CComClassFactoryService<LUM_MMS_CService>::CreateFactory(&factoryObject);
    if (FAILED(hr))
      return hr;
    CComQIPtr<IClassFactory> factory(factoryObject.p);
    hr = factory->CreateInstance(nullptr, IID_LUM_MMS_IService, reinterpret_cast<void **>(&m_service));
    if (FAILED(hr))
      return hr;
    CComQIPtr<IConnectionPointContainer> container(m_service.p);
    container->FindConnectionPoint(IID__LUM_MMS_IServiceEvents, &m_point);
    CComObject<EventSink> *sink = nullptr;
    // ATL creates the object with a reference count of zero. Storing it in m_sink takes the first
    // reference, which keeps it alive through Advise and lets the test read its events later.
    CComObject<EventSink>::CreateInstance(&sink);
    m_sink = sink;
    return m_point->Advise(static_cast<_LUM_MMS_IServiceEvents *>(sink), &m_cookie);
  }
  // May be called twice, as when a test releases the service itself and TearDown does so again.
  // m_sink is kept, so recorded events can still be read.
  void release() {
    // The cookie is zero when Advise was not reached or the sink is already disconnected.
    if (m_point && m_cookie != 0)
      m_point->Unadvise(m_cookie);
    m_point.Release();
    m_cookie = 0;
    m_service.Release();
  }
  // Gives access to the class behind the interface; valid only between a successful create() and
  // release().
  LUM_MMS_CService &object() { return *static_cast<LUM_MMS_CService *>(m_service.p); }

  LUM_VREN_HUid arrivedPeer(testsupport::FakeMiddleware::Peer peer = {}) {
    // A peer without an id gets a fresh one, 0xAA000001 for the first and 0xAA000002 for the next.
    // A given id is kept and uses up no number.
    if (peer.uid == LUM_CUid())
      peer.uid = LUM_CUid(0xAA000000u + ++m_peers, 2, 3, 4);
    LUM_VREN_HUid huid = m_fake.addPeer(peer);
    m_fake.arrive(huid);
    // An informed peer also gets the resource list, from the list worker's thread: waited
    // for here, so that tests counting messages see it before they start.
    if (!userInfoSentTo(huid).empty()) {
      // EXPECT rather than ASSERT, because this function returns a value; after a timeout the test
      // goes on with the handle.
      EXPECT_TRUE(eventually([&] { return !sentOfType(huid, {7}).empty(); }));
    }
    return huid;
  }
  // The membership messages sent to a peer of one type (INITIAL_INFO 0, UPDATE_INFO 1,
  // RESOURCES 7); the resource worker sends its list on its own thread.
  std::vector<testsupport::FakeMiddleware::Sent> sentOfType(LUM_VREN_HUid huid, std::vector<int> types) {
    std::vector<testsupport::FakeMiddleware::Sent> found;
    for (const auto &message : m_fake.sentTo(huid)) {
      // Popping consumes a message, so the type is read from a copy and the recorded bytes are
      // returned whole.
      LUM_CMessage copy;
      if (!message.bytes.empty())
        copy.push(message.bytes.data(), unsigned(message.bytes.size()));
      // Messages under 4 bytes hold no type and count as -1, which matches none of the real types.
      int type = copy.size() >= 4 ? copy.popInt() : -1;
      if (std::find(types.begin(), types.end(), type) != types.end())
        found.push_back(message);
    }
    return found;
  }
  std::vector<testsupport::FakeMiddleware::Sent> userInfoSentTo(LUM_VREN_HUid huid) { return sentOfType(huid, {0, 1}); }
  // True for S_OK alone; other success codes count as no record.
  bool storedRecord(LUM_VREN_HUid huid, LUM_MMS_TUserInfo &info) {
    return m_service->getRemoteUserInfo(huid, &info) == S_OK;
  }

  // Declared first, so the device home exists before the fake middleware and is destroyed after
  // the service pointers.
  testsupport::DeviceHome m_home;
  Fake m_fake;
  CComPtr<LUM_MMS_IService> m_service;
  CComPtr<IConnectionPoint> m_point;
  CComPtr<CComObject<EventSink>> m_sink;
  DWORD m_cookie = 0;
  unsigned int m_peers = 0;
};
class ServiceTest : public ServiceTestOf<testsupport::FakeMiddleware> {};

} // namespace mmstest
