#include "CPeerSettler.h"

#include <algorithm>

#include "CConnectionTableMgr.h"
#include "nia_CEndpoint.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/sessionMgr/portable/CPeerSettler"), _T("CPeerSettler"));

// Both ends of a pair lead to the same host; the ports may differ with the way each was
// learnt.
bool sameHost(const nia_CUCA &a, const nia_CUCA &b) {
  const nia_TIPAddress *first = a.getIPAddress();
  const nia_TIPAddress *second = b.getIPAddress();
  if (first == nullptr || second == nullptr)
    return first == second;
  return LUM_CString(first->m_szIPAddr).stricmp(LUM_CString(second->m_szIPAddr)) == 0;
}

// What a waiting message costs besides its bytes: its object and its allocations.
const size_t kWaitingOverhead = 128;
} // namespace

CPeerSettler::CPeerSettler(ISink *sink, bool ownTimer)
    : m_pSink(sink), m_fnClock([] { return TClock::now(); }), m_cSettle(std::chrono::milliseconds(SETTLE_MS)) {
  if (ownTimer)
    m_cTimer = std::thread([this] { timerMain(); });
}

CPeerSettler::~CPeerSettler() {
  stop();
  if (m_cTimer.joinable())
    m_cTimer.join();
}

void CPeerSettler::setTable(CConnectionTableMgr *table) {
  std::lock_guard<std::mutex> guard(m_cLock);
  m_pTable = table;
  if (table != nullptr)
    return;
  // The table went with networking: its peers are forgotten without a word.
  m_cSlots.clear();
  m_cByEndpoint.clear();
  m_cOpened.clear();
}

void CPeerSettler::setLocalUid(const LUM_CUid &uid) {
  std::lock_guard<std::mutex> guard(m_cLock);
  m_cLocalUid = uid;
}

void CPeerSettler::setClock(std::function<TClock::time_point()> clock) {
  std::lock_guard<std::mutex> guard(m_cLock);
  m_fnClock = std::move(clock);
}

void CPeerSettler::setSettleTime(std::chrono::milliseconds settle) {
  std::lock_guard<std::mutex> guard(m_cLock);
  m_cSettle = settle;
}

void CPeerSettler::stop() {
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    m_bStopped = true;
  }
  m_cTimerWake.notify_all();
}

void CPeerSettler::onOpened(nia_CEndpoint *endpoint) {
  std::lock_guard<std::mutex> guard(m_cLock);
  if (std::find(m_cOpened.begin(), m_cOpened.end(), endpoint) == m_cOpened.end())
    m_cOpened.push_back(endpoint);
}

void CPeerSettler::onRefused(nia_CEndpoint *endpoint) {
  std::vector<TSlotRef> ready;
  bool wakeTimer = false;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    m_cOpened.erase(std::remove(m_cOpened.begin(), m_cOpened.end(), endpoint), m_cOpened.end());
    // Whoever waited for it as a rival need not wait any longer.
    for (const TSlotRef &slot : m_cSlots) {
      if (slot->m_ePhase != ePhaseAwaitRival && slot->m_ePhase != ePhaseOrphaned)
        continue;
      settle(*slot);
      if (claimDrain(*slot))
        ready.push_back(slot);
    }
    wakeTimer = takeTimerWake();
  }
  if (wakeTimer)
    m_cTimerWake.notify_all();
  drainAll(ready);
}

CPeerSettler::TSlotRef CPeerSettler::findSlot(const LUM_CUid &uid) {
  for (const TSlotRef &slot : m_cSlots)
    if (slot->m_cUid == uid)
      return slot;
  return nullptr;
}

CPeerSettler::TSlotRef CPeerSettler::slotOf(nia_CEndpoint *endpoint) {
  auto found = m_cByEndpoint.find(endpoint);
  return found == m_cByEndpoint.end() ? nullptr : found->second;
}

CPeerSettler::TConnection *CPeerSettler::connectionOf(TSlot &slot, nia_CEndpoint *endpoint) {
  for (TConnection &connection : slot.m_cConnections)
    if (connection.m_pEndpoint == endpoint)
      return &connection;
  return nullptr;
}

bool CPeerSettler::isPreferred(nia_CEndpoint *endpoint, const LUM_CUid &peerUid) const {
  // Text forms are fixed-width lower-case hexadecimal, so they order like the numbers.
  int order = static_cast<const LUM_CString &>(m_cLocalUid).strcmp(static_cast<const LUM_CString &>(peerUid));
  return endpoint->isInitiatingSide() ? order < 0 : order > 0;
}

bool CPeerSettler::hasRoom(const TSlot &slot, const TConnection &connection, size_t cost) const {
  // Only the pair's other connection, behind the one that stays, may wait for a turn that
  // never comes; the others wait for the pair to settle.
  bool behindKept = slot.m_cConnections.size() >= 2 && &connection != &slot.m_cConnections.front() &&
                    !isPreferred(connection.m_pEndpoint, slot.m_cUid);
  if (behindKept)
    return connection.m_cWaiting.size() < MAX_WAITING;
  return connection.m_uWaitingBytes + cost <= MAX_WAITING_BYTES;
}

bool CPeerSettler::isStillBusy(TSlot &slot, nia_CEndpoint *loser) {
  TConnection *connection = connectionOf(slot, loser);
  if (connection == nullptr || now() >= connection->m_cLastMessage + m_cSettle)
    return false;
  setDeadline(slot, connection->m_cLastMessage + m_cSettle);
  return true;
}

bool CPeerSettler::refusedBy(TSlot &slot, nia_CEndpoint *endpoint) {
  if (slot.m_cConnections.size() >= 2)
    return true;
  for (TConnection &connection : slot.m_cConnections) {
    if (connection.m_pEndpoint == endpoint)
      continue;
    // Only a pair opened both ways at once is settled; any other second connection to a
    // peer goes, and the first stays.
    if (connection.m_pEndpoint->isInitiatingSide() == endpoint->isInitiatingSide())
      return true;
    if (!sameHost(connection.m_pEndpoint->getPeerConnectAddress(), endpoint->getPeerConnectAddress()))
      return true;
  }
  return false;
}

bool CPeerSettler::isRefused(nia_CEndpoint *endpoint, const LUM_CUid &uid) {
  std::lock_guard<std::mutex> guard(m_cLock);
  TSlotRef slot = findSlot(uid);
  return slot != nullptr && refusedBy(*slot, endpoint);
}

bool CPeerSettler::hasRival(const TSlot &slot, const nia_CUCA &address, bool initiating) const {
  for (nia_CEndpoint *other : m_cOpened) {
    if (other->isInitiatingSide() == initiating || !(other->getPeerConnectAddress() == address))
      continue;
    // One whose session already named another device is no rival.
    const LUM_CString &named = other->getPeerUidText();
    if (named.isEmpty() || named.stricmp(static_cast<const LUM_CString &>(slot.m_cUid)) == 0)
      return true;
  }
  return false;
}

bool CPeerSettler::onSessionComplete(nia_CEndpoint *endpoint, const LUM_CUid &uid) {
  std::vector<TSlotRef> ready;
  bool accepted = false;
  bool wakeTimer = false;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    m_cOpened.erase(std::remove(m_cOpened.begin(), m_cOpened.end(), endpoint), m_cOpened.end());
    if (m_pTable != nullptr && !m_bStopped) {
      TSlotRef slot = findSlot(uid);
      if (slot == nullptr) {
        slot = std::make_shared<TSlot>();
        slot->m_cUid = uid;
        m_cSlots.push_back(slot);
      }
      accepted = !refusedBy(*slot, endpoint);
      if (accepted) {
        endpoint->setConnectState(nia_EConnectState_CONNECTED);
        slot->m_cConnections.push_back(TConnection{endpoint, {}, 0, TClock::time_point()});
        m_cByEndpoint[endpoint] = slot;
        settle(*slot);
        if (claimDrain(*slot))
          ready.push_back(slot);
      }
      // A rival that was waited for has come: the slots waiting for it move on.
      for (const TSlotRef &other : m_cSlots) {
        if (other == slot || (other->m_ePhase != ePhaseAwaitRival && other->m_ePhase != ePhaseOrphaned))
          continue;
        settle(*other);
        if (claimDrain(*other))
          ready.push_back(other);
      }
      if (!accepted)
        dropIfIdle(slot);
    }
    if (!accepted) {
      kReport.info(NIA_TRACE_INFO, _T("onSessionComplete"),
                   _T("Destroying a connection since I already have a connection to that peer"));
      endpoint->close(false);
    }
    wakeTimer = takeTimerWake();
  }
  if (wakeTimer)
    m_cTimerWake.notify_all();
  drainAll(ready);
  return accepted;
}

bool CPeerSettler::onMessage(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  TSlotRef slot;
  LUM_VREN_HUid huid = LUM_VREN_HUID_NONE;
  bool overflowing = false;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    slot = slotOf(endpoint);
    if (slot == nullptr || m_bStopped)
      return false;
    TConnection *connection = connectionOf(*slot, endpoint);
    connection->m_cLastMessage = now();
    bool released = slot->m_bArrived && connection == &slot->m_cConnections.front();
    size_t cost = message.size() + kWaitingOverhead;
    if (!released && !hasRoom(*slot, *connection, cost)) {
      overflowing = true;
    } else if (!released || slot->m_bDraining || !slot->m_cOutbox.empty()) {
      // Its turn comes after what is before it.
      connection->m_cWaiting.push_back(std::make_unique<LUM_CMessage>(message));
      connection->m_uWaitingBytes += cost;
      if (released)
        release(*slot, *connection);
      if (!claimDrain(*slot))
        return true;
    } else {
      // Nothing waits: delivered at once, without a copy.
      slot->m_bDraining = true;
      huid = slot->m_uHUid;
    }
  }
  if (overflowing) {
    kReport.info(NIA_TRACE_INFO, _T("onMessage"), _T("Shutting down a connection with too many messages waiting"));
    endpoint->close(false);
    return true;
  }
  if (huid != LUM_VREN_HUID_NONE) {
    m_pSink->onPeerMessage(huid, message, endpoint->isPeerAuthenticated());
    std::lock_guard<std::mutex> guard(m_cLock);
    slot->m_bDraining = false;
    // A delivery that took long still counts as the connection being worked through.
    if (TConnection *connection = connectionOf(*slot, endpoint))
      connection->m_cLastMessage = now();
    if (!claimDrain(*slot))
      return true;
  }
  drain(slot);
  return true;
}

void CPeerSettler::onEnded(nia_CEndpoint *endpoint, bool onPurpose) {
  std::vector<TSlotRef> ready;
  bool wakeTimer = false;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    m_cOpened.erase(std::remove(m_cOpened.begin(), m_cOpened.end(), endpoint), m_cOpened.end());
    TSlotRef slot = slotOf(endpoint);
    if (slot != nullptr) {
      m_cByEndpoint.erase(endpoint);
      auto &connections = slot->m_cConnections;
      auto found = std::find_if(connections.begin(), connections.end(),
                                [&](const TConnection &c) { return c.m_pEndpoint == endpoint; });
      // What it still held was sent before anything on the connections after it.
      if (slot->m_bArrived) {
        release(*slot, *found);
      } else {
        for (auto &message : found->m_cWaiting)
          slot->m_cEarly.push_back(TEarlyMessage{std::move(message), endpoint->isPeerAuthenticated()});
      }
      slot->m_cLastAddress = endpoint->getPeerConnectAddress();
      slot->m_bLastInitiating = endpoint->isInitiatingSide();
      connections.erase(found);
      if (slot->m_pSending == endpoint) {
        slot->m_pSending = nullptr;
        if (m_pTable != nullptr)
          m_pTable->removeEndPoint(endpoint);
      }
      if (onPurpose) {
        // This device ended the peer: that holds, no other connection takes over.
        // The one the table holds may be another: the pair moved to it after this one was
        // ended. Left in the table, it would outlive its connection and keep the peer out.
        for (TConnection &other : connections) {
          m_cByEndpoint.erase(other.m_pEndpoint);
          if (slot->m_pSending == other.m_pEndpoint) {
            slot->m_pSending = nullptr;
            if (m_pTable != nullptr)
              m_pTable->removeEndPoint(other.m_pEndpoint);
          }
          other.m_pEndpoint->close(false);
        }
        connections.clear();
        slot->m_ePhase = ePhaseOrphaned;
        setDeadline(*slot, now());
      }
      settle(*slot);
      if (claimDrain(*slot))
        ready.push_back(slot);
      dropIfIdle(slot);
    }
    for (const TSlotRef &other : m_cSlots) {
      if (other == slot || (other->m_ePhase != ePhaseAwaitRival && other->m_ePhase != ePhaseOrphaned))
        continue;
      settle(*other);
      if (claimDrain(*other))
        ready.push_back(other);
    }
    wakeTimer = takeTimerWake();
  }
  if (wakeTimer)
    m_cTimerWake.notify_all();
  drainAll(ready);
}

void CPeerSettler::expire() {
  std::vector<TSlotRef> ready;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    if (m_bStopped)
      return;
    std::vector<TSlotRef> slots = m_cSlots;
    for (const TSlotRef &slot : slots) {
      if (slot->m_ePhase == ePhaseNone || now() < slot->m_cDeadline)
        continue;
      settle(*slot);
      if (claimDrain(*slot))
        ready.push_back(slot);
      dropIfIdle(slot);
    }
  }
  drainAll(ready);
}

void CPeerSettler::setDeadline(TSlot &slot, TClock::time_point deadline) {
  slot.m_cDeadline = deadline;
  if (deadline < m_cTimerDue)
    m_bTimerSooner = true;
}

bool CPeerSettler::takeTimerWake() {
  bool sooner = m_bTimerSooner;
  m_bTimerSooner = false;
  return sooner;
}

void CPeerSettler::settle(TSlot &slot) {
  if (m_pTable == nullptr)
    return;
  switch (slot.m_cConnections.size()) {
  case 0:
    return settleEmpty(slot);
  case 1:
    return settleSingle(slot);
  default:
    return settlePair(slot);
  }
}

void CPeerSettler::settleEmpty(TSlot &slot) {
  if (!slot.m_bArrived) {
    slot.m_ePhase = ePhaseNone;
    slot.m_cEarly.clear();
    return;
  }
  // The peer may have ended this connection because it keeps another one to this device
  // whose session is still on its way: that one takes over when it comes.
  if (slot.m_ePhase != ePhaseOrphaned && hasRival(slot, slot.m_cLastAddress, slot.m_bLastInitiating)) {
    slot.m_ePhase = ePhaseOrphaned;
    setDeadline(slot, now() + m_cSettle);
    return;
  }
  if (slot.m_ePhase == ePhaseOrphaned && now() < slot.m_cDeadline &&
      hasRival(slot, slot.m_cLastAddress, slot.m_bLastInitiating))
    return;
  slot.m_ePhase = ePhaseNone;
  slot.m_bArrived = false;
  kReport.info(NIA_TRACE_INFO, _T("settle"), _T("VREN: notifying services user gone"));
  push(slot, eEventGone);
}

void CPeerSettler::settleSingle(TSlot &slot) {
  TConnection &connection = slot.m_cConnections.front();
  nia_CEndpoint *endpoint = connection.m_pEndpoint;
  if (!slot.m_bArrived) {
    if (hasRival(slot, endpoint->getPeerConnectAddress(), endpoint->isInitiatingSide())) {
      // The peer opened one too, and may keep that one: ARRIVED waits for the pair.
      if (slot.m_ePhase != ePhaseAwaitRival) {
        slot.m_ePhase = ePhaseAwaitRival;
        setDeadline(slot, now() + m_cSettle);
      }
      if (now() < slot.m_cDeadline)
        return;
    }
    if (!enter(slot, endpoint))
      return;
    slot.m_bArrived = true;
    if (VREN_CReporter::tracing(NIA_TRACE_INFO))
      kReport.info(NIA_TRACE_INFO, _T("settle"),
                   LUM_CString(_T("VREN: user arrived, HUID=")) + slot.m_uHUid + _T(", UID=") +
                       static_cast<const LUM_CString &>(slot.m_cUid) + _T(", notifying services"));
    push(slot, eEventArrived);
    for (TEarlyMessage &early : slot.m_cEarly)
      push(slot, eEventMessage, std::move(early.m_pMessage), early.m_bAuthenticated);
    slot.m_cEarly.clear();
  } else if (slot.m_pSending != endpoint) {
    // It takes over from a connection that ended: the services never heard the peer go.
    enter(slot, endpoint);
  }
  slot.m_ePhase = ePhaseNone;
  release(slot, connection);
}

void CPeerSettler::settlePair(TSlot &slot) {
  if (slot.m_bArrived)
    release(slot, slot.m_cConnections.front());
  if (slot.m_ePhase == ePhaseNone || slot.m_ePhase == ePhaseAwaitRival || slot.m_ePhase == ePhaseOrphaned) {
    slot.m_ePhase = ePhasePair;
    setDeadline(slot, now() + m_cSettle);
    return;
  }
  if (now() < slot.m_cDeadline || slot.m_ePhase == ePhaseEndLoser)
    return;
  nia_CEndpoint *loser = nullptr;
  nia_CEndpoint *winner = nullptr;
  for (TConnection &connection : slot.m_cConnections)
    (isPreferred(connection.m_pEndpoint, slot.m_cUid) ? winner : loser) = connection.m_pEndpoint;
  if (loser == nullptr || winner == nullptr)
    return;
  if (slot.m_ePhase == ePhasePair && loser->isInitiatingSide()) {
    // The peer has not chosen: the connection this device opened goes, after what was sent
    // over it; what the services send from now on takes the other.
    kReport.info(NIA_TRACE_INFO, _T("settle"),
                 _T("Destroying a connection since I already have a connection to that peer"));
    if (slot.m_bArrived && slot.m_pSending == loser)
      enter(slot, winner);
    loser->closeAfterSending();
    slot.m_ePhase = ePhaseClosingLoser;
    setDeadline(slot, now() + m_cSettle);
    return;
  }
  if (slot.m_ePhase == ePhasePair) {
    // The peer closes it; should it not, this device does after a while.
    slot.m_ePhase = ePhaseAwaitPeerClose;
    setDeadline(slot, now() + 2 * m_cSettle);
    return;
  }
  // Shut down, it would lose what the peer sent on it that is not read yet: while the peer
  // still works through it (a long stream may be on its way), its close is waited for.
  if (isStillBusy(slot, loser))
    return;
  if (slot.m_bArrived && slot.m_pSending == loser)
    enter(slot, winner);
  loser->close(false);
  slot.m_ePhase = ePhaseEndLoser;
}

bool CPeerSettler::enter(TSlot &slot, nia_CEndpoint *endpoint) {
  m_pTable->lock();
  if (slot.m_pSending != nullptr)
    m_pTable->removeEndPoint(slot.m_pSending);
  int result = m_pTable->addEndPoint(endpoint, slot.m_cUid);
  m_pTable->unlock();
  if (result != 0) {
    slot.m_pSending = nullptr;
    endpoint->close(false);
    return false;
  }
  slot.m_pSending = endpoint;
  slot.m_uHUid = endpoint->getPeerHandle();
  return true;
}

void CPeerSettler::release(TSlot &slot, TConnection &connection) {
  for (auto &message : connection.m_cWaiting)
    push(slot, eEventMessage, std::move(message), connection.m_pEndpoint->isPeerAuthenticated());
  connection.m_cWaiting.clear();
  connection.m_uWaitingBytes = 0;
}

void CPeerSettler::push(TSlot &slot, EEvent kind, std::unique_ptr<LUM_CMessage> message, bool authenticated) {
  slot.m_cOutbox.push_back(TEvent{kind, slot.m_uHUid, std::move(message), authenticated});
}

bool CPeerSettler::claimDrain(TSlot &slot) {
  if (slot.m_bDraining || slot.m_cOutbox.empty())
    return false;
  slot.m_bDraining = true;
  return true;
}

void CPeerSettler::dropIfIdle(const TSlotRef &slot) {
  // A slot whose events are still on their way stays, so that a new connection of the
  // same peer is told after them.
  if (!slot->m_cConnections.empty() || slot->m_bArrived || slot->m_bDraining || !slot->m_cOutbox.empty() ||
      slot->m_ePhase != ePhaseNone)
    return;
  m_cSlots.erase(std::remove(m_cSlots.begin(), m_cSlots.end(), slot), m_cSlots.end());
}

void CPeerSettler::drainAll(std::vector<TSlotRef> &slots) {
  for (const TSlotRef &slot : slots)
    drain(slot);
}

void CPeerSettler::drain(const TSlotRef &slot) {
  for (;;) {
    TEvent event;
    {
      std::lock_guard<std::mutex> guard(m_cLock);
      if (slot->m_cOutbox.empty() || m_bStopped) {
        slot->m_bDraining = false;
        slot->m_cOutbox.clear();
        dropIfIdle(slot);
        return;
      }
      event = std::move(slot->m_cOutbox.front());
      slot->m_cOutbox.pop_front();
    }
    switch (event.m_eKind) {
    case eEventArrived:
      m_pSink->onPeerStatus(LUM_VREN_EUserStatus_ARRIVED, event.m_uHUid);
      break;
    case eEventGone:
      m_pSink->onPeerStatus(LUM_VREN_EUserStatus_GONE, event.m_uHUid);
      break;
    case eEventMessage:
      m_pSink->onPeerMessage(event.m_uHUid, *event.m_pMessage, event.m_bAuthenticated);
      break;
    }
  }
}

CPeerSettler::TClock::time_point CPeerSettler::nextWake() {
  std::lock_guard<std::mutex> guard(m_cLock);
  return soonestWait();
}

CPeerSettler::TClock::time_point CPeerSettler::soonestWait() const {
  TClock::time_point next = TClock::time_point::max();
  for (const TSlotRef &slot : m_cSlots)
    if (slot->m_ePhase != ePhaseNone && slot->m_ePhase != ePhaseEndLoser)
      next = std::min(next, slot->m_cDeadline);
  return next;
}

void CPeerSettler::timerMain() {
  std::unique_lock<std::mutex> guard(m_cLock);
  while (!m_bStopped) {
    TClock::time_point next = soonestWait();
    m_cTimerDue = next;
    if (next == TClock::time_point::max()) {
      m_cTimerWake.wait(guard);
      continue;
    }
    if (now() < next) {
      m_cTimerWake.wait_until(guard, next);
      continue;
    }
    // Awake: whatever is set meanwhile is seen at the next look.
    m_cTimerDue = TClock::time_point::min();
    guard.unlock();
    expire();
    guard.lock();
  }
}
