// A middleware for tests of services: installed in place of the real one (VREN_IMiddleware),
// it holds one service stack of this process (the services' stores are process-wide) and
// plays any number of peers, each with its UID, address, secure flag, in-band certificate and
// trust. Peers arrive, send messages and leave when the test says so; what the services send
// is kept as the bytes of each message, in order, and a message to a peer that is not connected
// is refused with the real middleware's code.
//
// It keeps the real middleware's contract: a peer's callbacks run on a thread of that peer's
// own (as on its socket thread), one at a time and in order; errors on a thread of the local
// side; registration news on the registering thread. deliver, arrive, leave and raiseError
// return once the callbacks ran (post does not wait). unregisterService waits for the
// service's callbacks in flight on other threads, works from inside one, and no callback
// reaches a service after it returned.
#pragma once

#include "LUM_VREN_CService.h"
#include "VREN_IMiddleware.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeMiddleware : public VREN_IMiddleware {
public:
  static constexpr LUM_VREN_HUid BROADCAST = 0xFFFFFFF0;

  struct Peer {
    LUM_CUid uid;
    std::string address = "10.0.0.2";
    bool secure = false;
    bool trusted = false;          // the local device trusts the certificate the peer presented
    std::string certificateUser;   // subject user name of that certificate; empty: none presented
    bool connected = false;
  };

  struct Sent {
    LUM_VREN_HUid huid;            // BROADCAST for broadcastMsg
    LUM_VREN_EServiceIds destination;
    std::vector<unsigned char> bytes;
    unsigned long sequence = 0;    // order among messages and offers
  };

  // A file offer a service made, and a control code it gave.
  struct Offer {
    std::string text;
    std::vector<LUM_VREN_HUid> users;
    std::vector<std::string> paths;
    LUM_VREN_EServiceIds destination;
    bool compress;
    int timeout;
    std::vector<unsigned char> header;
    unsigned int handle;
    unsigned long sequence;
  };
  struct Control {
    unsigned int handle;
    LUM_VREN_HUid huid;
    LUM_VREN_EFtControlCodes code;
  };

  FakeMiddleware() {
    m_localUid = LUM_CUid(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    VREN_IMiddleware::install(this);
  }
  ~FakeMiddleware() override {
    VREN_IMiddleware::install(nullptr);
    std::map<LUM_VREN_HUid, std::unique_ptr<Lane>> lanes;
    {
      std::lock_guard<std::mutex> guard(m_laneLock);
      lanes.swap(m_lanes);
    }
    lanes.clear(); // each lane runs what was posted, then its thread ends
  }
  FakeMiddleware(const FakeMiddleware &) = delete;
  FakeMiddleware &operator=(const FakeMiddleware &) = delete;

  // ---- the test's side ----

  // A new peer (not yet connected); its handle.
  LUM_VREN_HUid addPeer(const Peer &peer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_peers.push_back(peer);
    m_uids.push_back(peer.uid);
    LUM_VREN_HUid huid = LUM_VREN_HUid(m_uids.size() - 1);
    m_peerOf[huid] = m_peers.size() - 1;
    return huid;
  }
  Peer &peer(LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_peers[m_peerOf.at(huid)];
  }
  void arrive(LUM_VREN_HUid huid) {
    setConnected(huid, true);
    onLane(huid, [this, huid] { userStatus(huid, LUM_VREN_EUserStatus_ARRIVED); });
  }
  void leave(LUM_VREN_HUid huid) {
    setConnected(huid, false);
    onLane(huid, [this, huid] { userStatus(huid, LUM_VREN_EUserStatus_GONE); });
  }
  // A message from the peer's service `source` to the local service `destination`.
  void deliver(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message,
               bool authenticated = true) {
    onLane(huid, receiving(huid, destination, message, authenticated));
  }
  // The same without waiting for the callback: a peer that keeps sending.
  void post(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message,
            bool authenticated = true) {
    lane(huid).post(receiving(huid, destination, message, authenticated));
  }
  // Runs work on the peer's own thread and waits for it: for what must hold on the thread the
  // peer's callbacks run on (settings of one thread); what it delivers runs there at once.
  void onPeerThread(LUM_VREN_HUid huid, std::function<void()> work) { onLane(huid, std::move(work)); }
  void raiseError(int code) {
    onLane(LUM_VREN_HUID_LOCAL, [this, code] {
      for (LUM_VREN_CService *service : services())
        call(service, [code](LUM_VREN_CService &target) {
          target.onError(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_NULL, code);
        });
    });
  }

  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
  }
  std::vector<Sent> sentTo(LUM_VREN_HUid huid) {
    std::vector<Sent> found;
    for (const Sent &message : sent())
      if (message.huid == huid)
        found.push_back(message);
    return found;
  }
  void clearSent() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sent.clear();
  }
  int count(const std::string &what) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts[what];
  }
  std::vector<std::string> remotePeersAdded() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_addedPeers;
  }
  std::vector<LUM_CTime> cutOffs() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cutOffs;
  }
  bool isAuthenticated(LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_authenticated[huid];
  }
  void setLocalAddress(const std::string &address) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_localAddress = address;
  }
  // Every local address, in the middleware's order (by default the one local address).
  void setLocalAddresses(const std::vector<std::string> &addresses) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_localAddresses = addresses;
    m_ownAddressList = true;
  }
  void setSecurityLevel(LUM_VREN_ESecurityLevel level) { m_securityLevel = level; }
  void refuseRegistrations(bool refuse) { m_refuseRegistrations = refuse; }
  LUM_VREN_CService *serviceAt(LUM_VREN_EServiceIds id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_services.find(id);
    return found == m_services.end() ? nullptr : found->second.service;
  }

  // Waits (bounded) until the test holds; checked after each thing the services do.
  bool waitUntil(const std::function<bool()> &test, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      guard.unlock();
      bool done = test();
      guard.lock();
      if (done)
        return true;
      if (m_changed.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(50))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        return false;
    }
  }

  // ---- VREN_IMiddleware ----

  bool isAvailable() override { return true; }
  int registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId) override {
    if (serviceId == LUM_VREN_EServiceIds_NULL)
      return LUM_VREN_NULL_SERVICE_ID;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_refuseRegistrations || m_services.count(serviceId))
        return LUM_VREN_SERVICE_ALREADY_REGISTERED;
      for (const auto &entry : m_services)
        if (entry.second.service == service)
          return LUM_VREN_SERVICE_ALREADY_REGISTERED;
      m_services[serviceId] = Registered{service, service->getMajorVersion(), service->getMinorVersion()};
    }
    notifyRegistration(serviceId, true, service->getMajorVersion(), service->getMinorVersion());
    return 0;
  }
  int unregisterService(LUM_VREN_CService *service) override {
    LUM_VREN_EServiceIds id = LUM_VREN_EServiceIds_NULL;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      for (auto it = m_services.begin(); it != m_services.end(); ++it) {
        if (it->second.service == service) {
          id = it->first;
          m_services.erase(it);
          break;
        }
      }
      if (id == LUM_VREN_EServiceIds_NULL)
        return LUM_VREN_SERVICE_NOT_REGISTERED;
      // This thread's own calls into the service are its caller's: waiting for them would
      // never end.
      long own = std::count(callsOnThread().begin(), callsOnThread().end(), service);
      m_callsDone.wait(guard, [&] {
        auto found = m_inFlight.find(service);
        return found == m_inFlight.end() || found->second <= own;
      });
    }
    notifyRegistration(id, false, service->getMajorVersion(), service->getMinorVersion());
    return 0;
  }
  int sendMsg(LUM_VREN_CService *, LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination,
              const LUM_CMessage &message) override {
    int failure = m_sendFailure.load();
    if (failure != 0)
      return failure;
    // As the real router: a peer without a connection (not arrived yet, or gone) is refused.
    if (huid != LUM_VREN_HUID_LOCAL && !isConnected(huid))
      return LUM_VREN_INVALID_HUID;
    record(huid, destination, message);
    return 0;
  }
  int broadcastMsg(LUM_VREN_CService *, LUM_VREN_EServiceIds destination, const LUM_CMessage &message) override {
    record(BROADCAST, destination, message);
    return 0;
  }
  int broadcastIAmHere(LUM_VREN_CService *) override { return bump("iamhere"); }
  // As the real middleware: with networking off there is no connector, and the address is
  // dropped with 610 (the error the connector manager answers).
  int addRemotePeer(LUM_VREN_CService *, const LUM_CString &address) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_networking)
      return 610;
    m_addedPeers.push_back(std::string(static_cast<const char *>(address.mb_str())));
    m_changed.notify_all();
    return 0;
  }
  int sendFiles(LUM_VREN_CService *, const LUM_CString &text, LUM_CArray<LUM_VREN_HUid> &users,
                LUM_CArray<LUM_CString> &paths, LUM_VREN_EServiceIds destination, bool compress, int timeout,
                LUM_CMessage &attached, unsigned int &transferHandle) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_refuseOffers)
        return 757;
      transferHandle = m_nextTransferHandle;
      if (m_numberTransfers)
        ++m_nextTransferHandle;
      Offer offer{std::string(static_cast<const char *>(text.mb_str())), {}, {}, destination, compress, timeout,
                  std::vector<unsigned char>(attached.data(), attached.data() + attached.size()), transferHandle,
                  ++m_sequence};
      for (int i = 0; i < users.getNumberOfElements(); ++i)
        offer.users.push_back(users[i]);
      for (int i = 0; i < paths.getNumberOfElements(); ++i)
        offer.paths.push_back(std::string(static_cast<const char *>(paths[i].mb_str())));
      m_offers.push_back(offer);
    }
    return bump("sendfiles");
  }
  int sendFileControl(LUM_VREN_CService *, unsigned int handle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code,
                      int &result) override {
    result = 0;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_controls.push_back(Control{handle, huid, code});
    }
    return bump("filecontrol");
  }
  // Offers and controls so far; offers get handles first, first + 1, ... once numbered.
  std::vector<Offer> offers() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_offers;
  }
  std::vector<Control> controls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_controls;
  }
  void numberTransfers(unsigned int first) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_numberTransfers = true;
    m_nextTransferHandle = first;
  }
  // Every later sendMsg fails with this code (0: sends again), as a lost connection does. A
  // peer that is not connected is refused with LUM_VREN_INVALID_HUID regardless.
  void failSends(int code) { m_sendFailure = code; }
  void refuseOffers(bool refuse) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_refuseOffers = refuse;
  }
  // Runs on the caller's thread when networking comes on, before the first peer could connect:
  // for what must hold by then.
  std::function<void()> whenNetworkingActivated;
  void activateNetworking() override {
    if (whenNetworkingActivated)
      whenNetworkingActivated();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_networking = true;
    }
    bump("activate");
  }
  // As the real middleware: every connection goes, and the services hear each peer leave.
  void deactivateNetworking() override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_networking = false;
    }
    bump("deactivate");
    std::vector<LUM_VREN_HUid> connected;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (const auto &entry : m_peerOf)
        if (m_peers[entry.second].connected)
          connected.push_back(entry.first);
    }
    for (LUM_VREN_HUid huid : connected)
      leave(huid);
  }
  int addRemotePeersFromList() override { return bump("remotelist"); }
  int getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (uid == m_localUid) {
      huid = LUM_VREN_HUID_LOCAL;
      return 0;
    }
    for (size_t i = 0; i < m_uids.size(); ++i) {
      if (m_uids[i] == uid) {
        huid = LUM_VREN_HUid(i);
        return 0;
      }
    }
    m_uids.push_back(uid);
    huid = LUM_VREN_HUid(m_uids.size() - 1);
    return 0;
  }
  int getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (huid == LUM_VREN_HUID_LOCAL) {
      uid = m_localUid;
      return 0;
    }
    if (huid >= m_uids.size())
      return 642;
    uid = m_uids[huid];
    return 0;
  }
  void getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) override {
    std::lock_guard<std::mutex> guard(m_lock);
    for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id) {
      auto found = m_services.find(LUM_VREN_EServiceIds(id));
      profile[id] = LUM_VREN_TServiceInfo();
      if (found != m_services.end())
        profile[id] = LUM_VREN_TServiceInfo{true, found->second.major, found->second.minor};
    }
  }
  void getIPAddress(LUM_CString &address) override {
    std::lock_guard<std::mutex> guard(m_lock);
    address = LUM_CString(m_localAddress.c_str());
  }
  void getIPAddressesList(LUM_CArray<LUM_CString> &addresses) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_ownAddressList)
      addresses.add(LUM_CString(m_localAddress.c_str()));
    for (const std::string &address : m_ownAddressList ? m_localAddresses : std::vector<std::string>())
      addresses.add(LUM_CString(address.c_str()));
  }
  int getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) override {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_peerOf.find(huid);
    if (found == m_peerOf.end())
      return LUM_VREN_INVALID_HUID;
    address = LUM_CString(m_peers[found->second].address.c_str());
    return 0;
  }
  int getTTL() override { return m_ttl; }
  void setTTL(int ttl) override { m_ttl = ttl; }
  void getTCPListenInfo(bool &listening, int &requested, int &highest, int &resulting) override {
    listening = true;
    requested = highest = resulting = 7550;
  }
  void dumpConnectionTable(LUM_CString &text) override { text = _T("Connection table entries = 0"); }
  LUM_VREN_ESecurityLevel getSecurityLevel() override { return m_securityLevel; }
  bool isPeerSecure(LUM_VREN_HUid huid) override { return knownPeer(huid) && peer(huid).secure; }
  int setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_authenticated[huid] = authenticated;
    return 0;
  }
  bool isSecurityInstalled() override { return false; }
  // The mode is kept as the middleware keeps its setting for the next start.
  bool isHighSecurityEnabled() override { return m_highSecurity; }
  void setHighSecurityEnabled(bool on) override { m_highSecurity = on; }
  int isValidCertificatePresent(bool &present) override {
    present = false;
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }
  int generateLocalCertificate(const LUM_CString &, const LUM_CString &, const LUM_CString &, const LUM_CString &,
                               int) override {
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }
  int getLocalCertificateInfo(NEB_CCertificateInfo &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int exportLocalCertificate(const LUM_CString &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) override {
    if (!knownPeer(huid) || peer(huid).certificateUser.empty())
      return 661;
    info.m_cSubject.m_cUserName = LUM_CString(peer(huid).certificateUser.c_str());
    return 0;
  }
  int isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted) override {
    trusted = knownPeer(huid) && peer(huid).trusted;
    return 0;
  }
  int getPeerCertificate(LUM_VREN_HUid, NEB_CBuffer &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int compareCertificateSubjects(const NEB_CBuffer &, const NEB_CBuffer &, bool &) override {
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }
  int signCertificate(NEB_CBuffer &, const NEB_CBuffer &, bool, const LUM_CString &, const LUM_CString &,
                      int) override {
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }
  int importPeerCertificate(LUM_VREN_HUid, const NEB_CBuffer &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int importSignature(LUM_VREN_HUid, const NEB_CBuffer &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int removeCertificate(LUM_VREN_HUid) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int removeCertAndSignature(const LUM_CUid &) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int removeCertsAndSignatures(const LUM_CTime &cutOff) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutOffs.push_back(cutOff);
    m_changed.notify_all();
    return 0;
  }
  int setAuthenticationsTrusted(LUM_VREN_HUid, bool) override { return LUM_VREN_NO_SECURITY_PROVIDER; }
  int deriveDynamicFingerprint(const NEB_CBuffer &, const NEB_CBuffer &, NEB_CBuffer &) override {
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }

private:
  struct Registered {
    LUM_VREN_CService *service;
    int major;
    int minor;
  };

  // One thread that runs what is posted to it, in order: a peer's socket thread.
  class Lane {
  public:
    Lane() : m_thread([this] { run(); }) {}
    ~Lane() {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        m_changed.notify_all();
      }
      m_thread.join();
    }
    void post(std::function<void()> work) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_work.push_back(std::move(work));
      m_changed.notify_all();
    }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

  private:
    void run() {
      std::unique_lock<std::mutex> guard(m_lock);
      for (;;) {
        m_changed.wait(guard, [&] { return m_stopping || !m_work.empty(); });
        if (m_work.empty())
          return;
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        guard.unlock();
        work();
        guard.lock();
      }
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
  };

  Lane &lane(LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_laneLock);
    std::unique_ptr<Lane> &found = m_lanes[huid];
    if (!found)
      found = std::make_unique<Lane>();
    return *found;
  }
  // Runs work on the lane and waits for it; on the lane itself (a callback that makes the
  // peer act) at once.
  void onLane(LUM_VREN_HUid huid, std::function<void()> work) {
    Lane &target = lane(huid);
    if (target.isCurrent()) {
      work();
      return;
    }
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto finished = std::make_shared<bool>(false);
    target.post([work, done, finished] {
      work();
      std::lock_guard<std::mutex> guard(done->first);
      *finished = true;
      done->second.notify_all();
    });
    std::unique_lock<std::mutex> guard(done->first);
    done->second.wait(guard, [&] { return *finished; });
  }
  std::function<void()> receiving(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message,
                                  bool authenticated) {
    auto copy = std::make_shared<LUM_CMessage>(message);
    return [this, huid, destination, copy, authenticated] {
      call(serviceAt(destination), [&](LUM_VREN_CService &target) {
        target.onReceiveMsg(huid, destination, *copy, authenticated);
      });
    };
  }
  void userStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
    for (LUM_VREN_CService *service : services())
      call(service, [&](LUM_VREN_CService &target) { target.onUserStatus(huid, status); });
  }
  void notifyRegistration(LUM_VREN_EServiceIds id, bool registered, int major, int minor) {
    for (LUM_VREN_CService *service : services())
      call(service, [&](LUM_VREN_CService &target) { target.onServiceRegistration(id, registered, major, minor); });
  }
  // One callback into a service that is still registered, counted while it runs so that
  // unregistering can wait for it.
  template <typename Callback> void call(LUM_VREN_CService *service, Callback callback) {
    if (service == nullptr)
      return;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      bool registered = false;
      for (const auto &entry : m_services)
        registered = registered || entry.second.service == service;
      if (!registered)
        return;
      ++m_inFlight[service];
      callsOnThread().push_back(service);
    }
    callback(*service);
    std::lock_guard<std::mutex> guard(m_lock);
    callsOnThread().pop_back();
    if (--m_inFlight[service] == 0)
      m_inFlight.erase(service);
    m_callsDone.notify_all();
  }
  static std::vector<LUM_VREN_CService *> &callsOnThread() {
    static thread_local std::vector<LUM_VREN_CService *> calls;
    return calls;
  }

  std::vector<LUM_VREN_CService *> services() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<LUM_VREN_CService *> list;
    for (const auto &entry : m_services)
      list.push_back(entry.second.service);
    return list;
  }
  void setConnected(LUM_VREN_HUid huid, bool connected) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_peers[m_peerOf.at(huid)].connected = connected;
  }
  bool isConnected(LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_peerOf.find(huid);
    return found != m_peerOf.end() && m_peers[found->second].connected;
  }
  bool knownPeer(LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_peerOf.count(huid) != 0;
  }
  void record(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sent.push_back(Sent{huid, destination, std::vector<unsigned char>(message.data(), message.data() + message.size()),
                          ++m_sequence});
    m_changed.notify_all();
  }
  int bump(const std::string &what) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counts[what];
    m_changed.notify_all();
    return 0;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::condition_variable m_callsDone;
  std::map<LUM_VREN_CService *, long> m_inFlight;
  std::mutex m_laneLock;
  std::map<LUM_VREN_HUid, std::unique_ptr<Lane>> m_lanes;
  std::map<LUM_VREN_EServiceIds, Registered> m_services;
  std::deque<Peer> m_peers; // a deque: a peer handed out stays where it is
  std::map<LUM_VREN_HUid, size_t> m_peerOf;
  std::vector<LUM_CUid> m_uids; // every UID given a handle, for the life of the fake
  std::vector<Sent> m_sent;
  std::atomic<int> m_sendFailure{0};
  std::vector<Offer> m_offers;
  std::vector<Control> m_controls;
  unsigned int m_nextTransferHandle = 1;
  bool m_numberTransfers = false;
  bool m_refuseOffers = false;
  bool m_networking = false;
  unsigned long m_sequence = 0;
  std::map<std::string, int> m_counts;
  std::map<LUM_VREN_HUid, bool> m_authenticated;
  std::vector<std::string> m_addedPeers;
  std::vector<LUM_CTime> m_cutOffs;
  LUM_CUid m_localUid;
  std::string m_localAddress = "10.0.0.1";
  std::vector<std::string> m_localAddresses;
  bool m_ownAddressList = false;
  std::atomic<int> m_ttl{3};
  std::atomic<bool> m_highSecurity{false};
  LUM_VREN_ESecurityLevel m_securityLevel = LUM_VREN_ESecurityLevel_NONE;
  bool m_refuseRegistrations = false;
};

} // namespace testsupport
