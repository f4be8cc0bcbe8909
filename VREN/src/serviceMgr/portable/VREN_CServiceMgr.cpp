/*
 * Connects local services with their peers and tells them of messages, errors, user status,
 * registrations and file transfers. A service registers into a table slot; outgoing messages get
 * two service ids appended, and incoming ones are routed by those ids to the file transfer engine,
 * the bounce handler, the IPsec manager where compiled in, or a registered service. Callbacks work
 * from copied table entries and run without the table lock, either on the calling thread or
 * through the service's thread adapter. A ticket for the registration and a count of calls in
 * flight let unregisterService return only when other threads have left the service. init must run
 * before file transfers can be used.
 */
#include "VREN_CServiceMgr.h"

#include <algorithm>
#include <atomic>

#include "CFileTransferMgr.h"
#include "LUM_VREN_CServiceThreadAdapter.h"
#include "VREN_Report.h"
#ifdef VREN_IPSEC_MANAGER
#include "VREN_CIpsecManager.h"
#endif

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/VREN_CServiceMgr"), _T("VREN_CServiceMgr"));

// Guards the indexing of the slot arrays, which do no check of their own. With 20 slots, ids 0 to
// 19 pass, while -1 and 20 are rejected, as is a peer's id byte of 255.
bool inTable(int serviceId) { return serviceId >= 0 && serviceId < LUM_VREN_SERVICE_SLOTS; }

// Registrations are numbered across the process, so a queued call never matches a later
// registration, not even one of a new service manager.
std::atomic<unsigned long long> g_nextTicket{1};

// The services whose callbacks run on this thread now, innermost last.
thread_local std::vector<const LUM_VREN_CService *> t_callsOnThread;
} // namespace

VREN_CServiceMgr *VREN_CServiceMgr::m_pcInstance = nullptr;

// Creates the manager on first use. The destructor clears the pointer, so a call after destruction
// builds a new manager that needs its own init.
VREN_CServiceMgr *VREN_CServiceMgr::getInstance() {
  if (m_pcInstance == nullptr)
    m_pcInstance = new VREN_CServiceMgr();
  return m_pcInstance;
}

// Zero tickets mark free slots: real tickets start at 1, so an entry taken from a registration can
// never match an empty slot. The transfer manager stays null until init, and until then sendFiles
// and sendFileControl report LUM_VREN_NO_FT_MGR.
VREN_CServiceMgr::VREN_CServiceMgr()
    : m_bInitDone(false), serviceLookupTable{}, m_iRegisteredCount(0), m_pFTMgr(nullptr), m_uTickets{},
      m_pAdapters{} {}

VREN_CServiceMgr::~VREN_CServiceMgr() {
  kReport.trace(LUM_VREN_TRACE_SVC_MGR_DESTRUCTION, LUM_ETraceDirection_ENTRY, _T("~VREN_CServiceMgr"), _T(""));
  delete m_pFTMgr;
  // Queued calls that run later on a service's thread find the null pointer in runQueuedCall and
  // are dropped.
  if (m_pcInstance == this)
    m_pcInstance = nullptr;
  kReport.trace(LUM_VREN_TRACE_SVC_MGR_DESTRUCTION, LUM_ETraceDirection_EXIT, _T("~VREN_CServiceMgr"), _T(""));
}

int VREN_CServiceMgr::init(const LUM_CUid &localUid) {
  // A repeated init keeps the existing transfer manager and its transfers; only the local id and
  // the session layer are set up again.
  if (m_pFTMgr == nullptr)
    m_pFTMgr = new CFileTransferMgr(this);
  m_cLocalUid = localUid;
  CSessionMgr::init(localUid);
  m_bInitDone = true;
  return 0;
}

int VREN_CServiceMgr::shutdown() {
  // Transfers end before the session layer is shut down, so no transfer thread is still running
  // when CSessionMgr::shutdown begins.
  if (m_pFTMgr != nullptr)
    m_pFTMgr->shutdown();
  kReport.info(LUM_VREN_TRACE_REGISTRATION, _T("shutdown"), _T("service manager shut down"));
  return CSessionMgr::shutdown();
}

int VREN_CServiceMgr::broadcastIAmHere() {
  int result = nia_broadcastIAmHere();
  if (result != 0)
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("broadcastIAmHere"),
                 LUM_CString(_T("nia_broadcastIAmHere failed, error code = ")) + result);
  return result;
}

// Expects an id already checked with inTable and a caller that does not hold m_cTableLock, which
// is not recursive. The slot is copied under the lock and formatted after it is released; with
// lookup tracing off, the lock is not taken at all.
void VREN_CServiceMgr::traceSlot(int serviceId, int line, const TCHAR *methodName) {
  if (!VREN_CReporter::tracing(LUM_VREN_TRACE_LOOKUP))
    return;
  uintptr_t slot = 0;
  {
    std::lock_guard<std::mutex> guard(m_cTableLock);
    slot = (uintptr_t)serviceLookupTable[serviceId];
  }
  LUM_CString text;
  text.sprintf(_T("serviceLookupTable[%d] = 0x%llx"), serviceId, (unsigned long long)slot);
  kReport.info(LUM_VREN_TRACE_LOOKUP, methodName, text, line);
}

// Claims the slot in one locked step, so of two threads registering the same id exactly one
// succeeds. The local pointer doubles as the outcome: it becomes null on success and stays set
// when the slot was taken. setServiceManager runs under the table lock and must not call back into
// methods here that take it.
int VREN_CServiceMgr::registerService(LUM_VREN_CService *service) {
  int serviceId = service->getServiceId();
  if (serviceId == LUM_VREN_EServiceIds_NULL)
    return kReport.report(_T("registerService"), LUM_VREN_NULL_SERVICE_ID, 0, _T("NULL service id not allowed"),
                          LUM_ENotificationFlags_FATAL);
  // The table has 20 slots; an id beyond it is a caller's mistake, never a slot.
  if (!inTable(serviceId))
    return kReport.report(_T("registerService"), LUM_VREN_NULL_SERVICE_ID, 0, _T("service id out of range"),
                          LUM_ENotificationFlags_FATAL);
  {
    std::lock_guard<std::mutex> guard(m_cTableLock);
    if (serviceLookupTable[serviceId] == nullptr) {
      // Attached before the service is in the table, where callbacks can find it.
      service->setServiceManager(this);
      serviceLookupTable[serviceId] = service;
      m_uTickets[serviceId] = g_nextTicket++;
      // The adapter is read once, at registration, so it has to be attached to the service before
      // this call. One attached later is not used until the service registers again.
      m_pAdapters[serviceId] = service->m_pThreadAdapter;
      ++m_iRegisteredCount;
      service = nullptr;
    }
  }
  // A second service under a taken id is refused and told so; the process and the first
  // service go on.
  if (service != nullptr)
    return kReport.report(_T("registerService"), LUM_VREN_SERVICE_ALREADY_REGISTERED, 0,
                          _T("Service has already been registered"));
  traceSlot(serviceId, __LINE__, _T("registerService"));
  // Looked up afresh because the lock was released in between: if another thread has already
  // unregistered the service, the lookup gives null and notifyRegistration does nothing. The new
  // service is in the table by now and hears of its own registration too.
  notifyRegistration(lookup_pCService_from_id(serviceId), true);
  return 0;
}

// Removes the service, then blocks until callbacks on other threads have left it, after which the
// caller may destroy it. A callback must therefore not wait for a thread that is unregistering the
// same service. An id outside the table or a slot held by a different service ends in
// LUM_VREN_SERVICE_NOT_REGISTERED.
int VREN_CServiceMgr::unregisterService(LUM_VREN_CService *service) {
  int serviceId = service->getServiceId();
  if (serviceId == LUM_VREN_EServiceIds_NULL)
    return kReport.report(_T("unregisterService"), LUM_VREN_NULL_SERVICE_ID, 0, _T("NULL service id not allowed"),
                          LUM_ENotificationFlags_FATAL);
  {
    std::unique_lock<std::mutex> lock(m_cTableLock);
    if (inTable(serviceId) && serviceLookupTable[serviceId] == service) {
      serviceLookupTable[serviceId] = nullptr;
      // Clearing the ticket before the wait makes enterCall refuse new calls, so the count can
      // only fall. Calls still queued in an adapter fail the same check when they run.
      m_uTickets[serviceId] = 0;
      m_pAdapters[serviceId] = nullptr;
      --m_iRegisteredCount;
      // Calls of this thread into the service are the caller's own: waiting for them
      // would never end.
      long own = std::count(t_callsOnThread.begin(), t_callsOnThread.end(), service);
      // Example: a service unregisters itself inside its onError while another thread is in its
      // onReceiveMsg. The count is 2 and own is 1, so this waits until the other thread leaves and
      // 1 <= 1 holds. A service without calls has no map entry and passes at once. The wait
      // releases the table lock, which leaveCall needs to lower the count.
      m_cCallsDone.wait(lock, [&] {
        auto found = m_cCallsInFlight.find(service);
        return found == m_cCallsInFlight.end() || found->second <= own;
      });
      // Marks success for the check below the lock; -1 cannot be confused with the id of a service
      // that was found, since those lie inside the table.
      serviceId = -1;
    }
  }
  if (serviceId != -1)
    return kReport.report(_T("unregisterService"), LUM_VREN_SERVICE_NOT_REGISTERED, 0, _T("Service not registered"),
                          LUM_ENotificationFlags_FATAL);
  notifyRegistration(service, false);
  return 0;
}

// Every registered service hears of the change; the one that left is not in the table
// any more and so does not hear of its own unregistration.
void VREN_CServiceMgr::notifyRegistration(LUM_VREN_CService *service, bool registered) {
  if (service == nullptr)
    return;
  // Id and versions are read here, and the lambda captures only these values. A call queued in an
  // adapter may run after the service that left has been destroyed, so it must not hold its
  // pointer.
  LUM_VREN_EServiceIds id = service->getServiceId();
  int major = service->getMajorVersion();
  int minor = service->getMinorVersion();
  for (const TServiceEntry &entry : snapshot())
    deliver(entry, [=](LUM_VREN_CService &target) { target.onServiceRegistration(id, registered, major, minor); });
}

// Has an effect only once init has created the transfer manager; an earlier call is dropped. The
// transfer manager counts in milliseconds, so 30 seconds are passed on as 30000.
void VREN_CServiceMgr::setFileTransferTimeout(unsigned int seconds) {
  if (m_pFTMgr != nullptr)
    m_pFTMgr->setSilenceTimeout(seconds * 1000u);
}

int VREN_CServiceMgr::getRegisteredCount() const {
  std::lock_guard<std::mutex> guard(m_cTableLock);
  return m_iRegisteredCount;
}

// Copies the occupied slots so that callers can run callbacks without the table lock; a callback
// that registers, unregisters or looks up a service would otherwise block on it. An entry may be
// outdated by the time it is used, which enterCall detects by its ticket.
std::vector<VREN_CServiceMgr::TServiceEntry> VREN_CServiceMgr::snapshot() {
  std::vector<TServiceEntry> entries;
  std::lock_guard<std::mutex> guard(m_cTableLock);
  for (int slot = 0; slot < LUM_VREN_SERVICE_SLOTS; ++slot) {
    if (serviceLookupTable[slot] != nullptr)
      entries.push_back({slot, serviceLookupTable[slot], m_uTickets[slot], m_pAdapters[slot]});
  }
  return entries;
}

// Copies pointer, ticket and adapter under one lock, so that they belong to the same registration.
// When it returns false, entry is left untouched.
bool VREN_CServiceMgr::findEntry(int serviceId, TServiceEntry &entry) {
  if (!inTable(serviceId))
    return false;
  std::lock_guard<std::mutex> guard(m_cTableLock);
  if (serviceLookupTable[serviceId] == nullptr)
    return false;
  entry = {serviceId, serviceLookupTable[serviceId], m_uTickets[serviceId], m_pAdapters[serviceId]};
  return true;
}

// Queues the call for a service with an adapter and otherwise runs it before returning. Queued
// calls outlive the caller's frame, so a call passed here for an adapter must capture its data by
// value.
void VREN_CServiceMgr::deliver(const TServiceEntry &entry, const TServiceCall &call) {
  if (entry.m_pAdapter != nullptr) {
    // Queuing counts as a call in flight: the adapter may go once unregistering returns.
    if (!enterCall(entry))
      return;
    // Entry and call are copied into the closure. The count taken above covers only the posting;
    // when the closure runs, invoke checks the ticket again, so a call for a service unregistered
    // in the meantime is discarded.
    entry.m_pAdapter->post([entry, call] { runQueuedCall(entry, call); });
    leaveCall(entry);
    return;
  }
  invoke(entry, call);
}

void VREN_CServiceMgr::runQueuedCall(const TServiceEntry &entry, const TServiceCall &call) {
  // The service manager may have gone with the middleware since the call was queued.
  if (m_pcInstance != nullptr)
    m_pcInstance->invoke(entry, call);
}

// Runs the callback on the current thread without holding the table lock. Recording the service in
// t_callsOnThread is what lets unregisterService, called from inside the callback, leave this call
// out of its wait; nested callbacks into the same service are recorded once per level.
void VREN_CServiceMgr::invoke(const TServiceEntry &entry, const TServiceCall &call) {
  if (!enterCall(entry))
    return;
  t_callsOnThread.push_back(entry.m_pService);
  call(*entry.m_pService);
  t_callsOnThread.pop_back();
  leaveCall(entry);
}

// The call counts as in flight only while the registration it was made for stands.
bool VREN_CServiceMgr::enterCall(const TServiceEntry &entry) {
  std::lock_guard<std::mutex> guard(m_cTableLock);
  // Compares tickets rather than pointers, because a new service could be created at the address
  // of an old one. For example, an entry with ticket 5 is refused both when the slot is empty (0)
  // and when it has been registered again (say 8).
  if (m_uTickets[entry.m_iSlot] != entry.m_uTicket)
    return false;
  ++m_cCallsInFlight[entry.m_pService];
  return true;
}

// Must follow a successful enterCall for the same entry, since the map element is used without a
// check.
void VREN_CServiceMgr::leaveCall(const TServiceEntry &entry) {
  std::lock_guard<std::mutex> guard(m_cTableLock);
  auto found = m_cCallsInFlight.find(entry.m_pService);
  if (--found->second == 0)
    m_cCallsInFlight.erase(found);
  // Wakes waiters after each departure and not only at zero: a thread unregistering from inside a
  // callback is satisfied once the count has fallen to its own calls.
  m_cCallsDone.notify_all();
}

bool VREN_CServiceMgr::isServiceRegistered(int serviceId) {
  if (!inTable(serviceId))
    return false;
  std::lock_guard<std::mutex> guard(m_cTableLock);
  return serviceLookupTable[serviceId] != nullptr;
}

// Gives null for an id outside the table or an empty slot. The returned pointer is not counted as
// a call in flight, so unregisterService does not wait for code still using it.
LUM_VREN_CService *VREN_CServiceMgr::lookup_pCService_from_id(int serviceId) {
  if (!inTable(serviceId))
    return nullptr;
  traceSlot(serviceId, __LINE__, _T("lookup_pCService_from_id"));
  std::lock_guard<std::mutex> guard(m_cTableLock);
  return serviceLookupTable[serviceId];
}

// Fills one element per slot, so the array needs LUM_VREN_SERVICE_SLOTS elements; empty slots get
// false and version 0.0. The version getters run under the table lock and must not call back into
// methods that take it.
void VREN_CServiceMgr::getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) {
  std::lock_guard<std::mutex> guard(m_cTableLock);
  for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    LUM_VREN_CService *service = serviceLookupTable[id];
    profile[id].m_bRegistered = service != nullptr;
    profile[id].m_iMajorVersion = service ? service->getMajorVersion() : 0;
    profile[id].m_iMinorVersion = service ? service->getMinorVersion() : 0;
  }
}

int VREN_CServiceMgr::sendMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, LUM_VREN_EServiceIds source,
                              LUM_CMessage &message) {
  // The order matters: the destination goes on last because onReceiveMessage pops it first. The
  // two bytes are added to the caller's own message, which is changed even when sending fails.
  message.pushByte((unsigned char)source);
  message.pushByte((unsigned char)destination);
  int result = sendMessage(huid, message);
  if (result != 0)
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendMsg"), _T("CRouter::sendMessage failed"));
  return result;
}

int VREN_CServiceMgr::broadcastMsg(LUM_VREN_EServiceIds destination, LUM_VREN_EServiceIds source,
                                   LUM_CMessage &message) {
  message.pushByte((unsigned char)source);
  message.pushByte((unsigned char)destination);
  return broadcastMessage(message);
}

// Takes the ids off the message and picks the receiver. The built-in destinations are tested
// before the table, so they are reached without any registration. Apart from unreadable ids and
// bounces, the result is 0 whatever the receiver did with the message.
int VREN_CServiceMgr::onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated) {
  unsigned char destination = message.popByte();
  unsigned char source = message.popByte();
  // Checked before either id is used, so a message too short to hold both is reported and not
  // routed.
  if (message.error() != 0)
    return kReport.report(_T("onReceiveMessage"), message.error(), message.error(), _T("Failed to pop off of pcMsg"));
  if (destination == LUM_VREN_EServiceIds_VREN_FTS) {
    kReport.info(LUM_VREN_TRACE_FILE_TRANSFER, _T("onReceiveMessage"), _T("received file transfer message"));
    if (m_pFTMgr != nullptr)
      m_pFTMgr->onReceiveMessage(huid, message, peerAuthenticated);
    return 0;
  }
  if (destination == LUM_VREN_EServiceIds_VREN_SVC_MGR)
    return onBounceReceived(huid, message);
#ifdef VREN_IPSEC_MANAGER
  if (destination == LUM_VREN_EServiceIds_VREN_IPSEC) {
    if (VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance())
      manager->onReceiveMsg(huid, message, peerAuthenticated);
    return 0;
  }
#endif
  TServiceEntry entry;
  if (findEntry(destination, entry)) {
    traceSlot(destination, __LINE__, _T("onReceiveMessage"));
    if (VREN_CReporter::tracing(LUM_VREN_TRACE_INFO))
      kReport.info(LUM_VREN_TRACE_INFO, _T("onReceiveMessage"),
                   LUM_CString(_T("VREN: routing message to service ")) + LUM_VREN_getServiceTraceName(destination));
    LUM_VREN_EServiceIds from = (LUM_VREN_EServiceIds)source;
    if (entry.m_pAdapter != nullptr) {
      // The queued call runs after this method has returned, when the caller's message may be
      // gone, so it carries its own copy. The lambda is mutable because the service receives that
      // copy as a changeable message.
      LUM_CMessage copy(message);
      deliver(entry, [=](LUM_VREN_CService &service) mutable {
        service.onReceiveMsg(huid, from, copy, peerAuthenticated);
      });
      return 0;
    }
    invoke(entry, [&](LUM_VREN_CService &service) { service.onReceiveMsg(huid, from, message, peerAuthenticated); });
    return 0;
  }
  return bounce(huid, destination, source, message);
}

// The sender learns that its peer has no such service. A bounce itself never bounces, so
// two devices cannot pass a message back and forth.
int VREN_CServiceMgr::bounce(LUM_VREN_HUid huid, unsigned char destination, unsigned char source,
                             LUM_CMessage &message) {
  // Puts the ids back as the sender had them, below the pair that sendMsg adds. Example: service
  // 11 writes to a missing service 12. The ids popped here are 12 and 11, and 11 then 12 go back
  // on. The sender's manager pops its own id twice, then 12, then 11, and service 11 gets
  // LUM_VREN_PEER_SERVICE_MISSING.
  message.pushByte(source);
  message.pushByte(destination);
  sendMsg(huid, LUM_VREN_EServiceIds_VREN_SVC_MGR, LUM_VREN_EServiceIds_VREN_SVC_MGR, message);
  return 0;
}

int VREN_CServiceMgr::onBounceReceived(LUM_VREN_HUid huid, LUM_CMessage &message) {
  message.popByte(); // the destination that was missing
  unsigned char source = message.popByte();
  TServiceEntry entry;
  // The source may have unregistered since it sent the message, or the peer may name an id that is
  // not in the table; both end in the report below and nothing is sent back.
  if (findEntry(source, entry)) {
    deliver(entry, [huid](LUM_VREN_CService &service) {
      service.onError(huid, LUM_VREN_EServiceIds_VREN_SVC_MGR, LUM_VREN_PEER_SERVICE_MISSING);
    });
    return 0;
  }
  return kReport.report(_T("onReceiveMessage"), LUM_VREN_LOCAL_SERVICE_MISSING, 0,
                        LUM_CString(_T("pservice lookup failed for local service")) + int(source));
}

void VREN_CServiceMgr::notifyServicesOfError(int errorCode, int) {
  for (const TServiceEntry &entry : snapshot())
    deliver(entry, [errorCode](LUM_VREN_CService &service) {
      // The local huid and the null service id tell the service that this error comes from its own
      // device and not from a peer, unlike the one in onBounceReceived.
      service.onError(LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_NULL, errorCode);
    });
}

void VREN_CServiceMgr::notifyServicesOfUserStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) {
  for (const TServiceEntry &entry : snapshot())
    deliver(entry, [huid, status](LUM_VREN_CService &service) { service.onUserStatus(huid, status); });
  // The transfer manager is told after the services: those without an adapter have already handled
  // the new status, while for the others it is at least queued.
  if (m_pFTMgr != nullptr)
    m_pFTMgr->onUserStatusUpdate(status, huid);
#ifdef VREN_IPSEC_MANAGER
  if (VREN_CIpsecManager::isSupportedPlatform()) {
    if (VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance())
      manager->onUserStatus(huid, status);
  }
#endif
}

int VREN_CServiceMgr::notifyServicesOfIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId,
                                                  LUM_VREN_EIpsecStatus status) {
  for (const TServiceEntry &entry : snapshot())
    deliver(entry, [=](LUM_VREN_CService &service) { service.onIpsecStatus(huid, requestId, status); });
  return 0;
}

// Passes an incoming offer to the service it names. If that service is not registered, the offer
// is only traced and the caller gets no sign of it, as there is no result.
void VREN_CServiceMgr::onFileTransferRequest(int serviceId, unsigned int transferHandle, LUM_VREN_HUid huid,
                                             bool peerAuthenticated, const LUM_CString &offerText,
                                             LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int tag,
                                             LUM_CMessage &attachedMessage) {
  if (VREN_CReporter::tracing(LUM_VREN_TRACE_LOOKUP))
    kReport.info(LUM_VREN_TRACE_LOOKUP, _T("onFileTransferRequest"),
                 LUM_CString(_T("looking up service ")) + LUM_VREN_getServiceTraceName(serviceId));
  TServiceEntry entry;
  if (!findEntry(serviceId, entry)) {
    kReport.info(LUM_VREN_TRACE_LOOKUP, _T("onFileTransferRequest"), _T("did not find service"));
    return;
  }
  kReport.info(LUM_VREN_TRACE_LOOKUP, _T("onFileTransferRequest"), _T("found service"));
  if (entry.m_pAdapter != nullptr) {
    // Text, items and attachment are references to the caller's data, so a call for the adapter's
    // thread needs copies of its own. Without an adapter the service works directly on the
    // caller's objects.
    LUM_CString text(offerText);
    LUM_CArray<LUM_VREN_TFtFileInfo> itemsCopy(items);
    LUM_CMessage attached(attachedMessage);
    deliver(entry, [=](LUM_VREN_CService &service) mutable {
      service.onFileTransferRequest(transferHandle, huid, peerAuthenticated, text, itemsCopy, compress, tag, attached);
    });
    return;
  }
  invoke(entry, [&](LUM_VREN_CService &service) {
    service.onFileTransferRequest(transferHandle, huid, peerAuthenticated, offerText, items, compress, tag,
                                  attachedMessage);
  });
}

// Reports progress and brings back the service's answer through the last parameter. If the service
// is no longer registered, or leaves before the call begins, answer keeps the value the caller
// gave it.
void VREN_CServiceMgr::onFileTransferStatus(int serviceId, unsigned int transferHandle, LUM_VREN_HUid huid,
                                            bool receiving, int item, const LUM_CString &name,
                                            const LUM_CString &path, bool isFolder, LUM_VREN_EFtStatus status,
                                            float fraction, int &answer) {
  TServiceEntry entry;
  if (!findEntry(serviceId, entry))
    return;
  traceSlot(serviceId, __LINE__, _T("onFileTransferStatus"));
  if (entry.m_pAdapter != nullptr) {
    // The answer cannot wait for the adapter's thread: a received file waits for the
    // service's control code instead.
    answer = receiving && status == LUM_VREN_EFtStatus_FILE_FINISHED ? 1 : 0;
    LUM_CString nameCopy(name), pathCopy(path);
    deliver(entry, [=](LUM_VREN_CService &service) {
      // Receives what the service writes as its answer and is then dropped, because the transfer
      // has long been given the value set above. A service with an adapter has to decide through
      // sendFileControl.
      int ignored = 0;
      service.onFileTransferStatus(transferHandle, huid, receiving, item, nameCopy, pathCopy, isFolder, status,
                                   fraction, ignored);
    });
    return;
  }
  invoke(entry, [&](LUM_VREN_CService &service) {
    service.onFileTransferStatus(transferHandle, huid, receiving, item, name, path, isFolder, status, fraction,
                                 answer);
  });
}

int VREN_CServiceMgr::sendFiles(LUM_VREN_EServiceIds source, LUM_VREN_EServiceIds destination,
                                const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &cUsers,
                                LUM_CArray<LUM_CString> &cFilesAndFolders, bool compress, int tag,
                                LUM_CMessage &attachedMessage, unsigned int &transferHandle) {
  // Callers must name at least one peer and one path; both lists are checked here, before the
  // transfer manager is looked at.
  LUM_ASSERT_AT(cUsers.getNumberOfElements() > 0, kReport.file(), __LINE__, kReport.className(), _T("sendFiles"));
  LUM_ASSERT_AT(cFilesAndFolders.getNumberOfElements() > 0, kReport.file(), __LINE__, kReport.className(),
                _T("sendFiles"));
  if (m_pFTMgr == nullptr)
    return kReport.report(_T("sendFiles"), LUM_VREN_NO_FT_MGR, 0, _T("pcFTmgr is NULL"), LUM_ENotificationFlags_FATAL);
  return m_pFTMgr->sendFiles(source, destination, offerText, cUsers, cFilesAndFolders, compress, tag,
                             attachedMessage, transferHandle);
}

int VREN_CServiceMgr::sendFileControl(unsigned int transferHandle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code,
                                      int &result) {
  if (m_pFTMgr == nullptr)
    return kReport.report(_T("sendFileControl"), LUM_VREN_NO_FT_MGR, 0, _T("pcFTmgr is NULL"),
                          LUM_ENotificationFlags_FATAL);
  // The leading 0 fills a parameter that the transfer manager declares as unused. Its return value
  // is passed on unchanged, separate from what it stores in result.
  return m_pFTMgr->sendFileControl(0, transferHandle, huid, code, result);
}
