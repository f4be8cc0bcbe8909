// One slot per peer: the connections to one peer UID whose sessions are complete, the one
// that carries what this device sends, and what the services have heard of the peer. Every
// change happens here, under one lock.
//
// Two devices that hear each other at once open a connection each. Both must come to keep
// the same one, also with a peer that keeps the first connection whose session it
// completed and shuts the other down at once. So this device never shuts down either
// connection of such a pair at once: a peer that decides at once shows its choice by
// closing the other one, and this device keeps what remains. When the peer has not chosen
// within the settle time, the pair is settled on the connection opened by the device with
// the smaller UID: the device that opened the other one closes it after sending what it
// has, and the other device follows when that connection ends.
//
// Services hear ARRIVED once one connection remains. Messages reach them from one
// connection at a time (the oldest of the peer's connections); what arrives on another
// waits until that one has ended, so that every message is delivered once and in the order
// the peer sent it. Events of one peer reach the services in order, one at a time, on
// whichever middleware thread brought the event that released them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LUM_CMessage.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "nia_CUCA.h"

class CConnectionTableMgr;
class nia_CEndpoint;

class CPeerSettler {
public:
  typedef std::chrono::steady_clock TClock;

  // What the services hear; called without the settler's lock, one event of a peer at a time.
  class ISink {
  public:
    virtual ~ISink() {}
    virtual void onPeerStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) = 0;
    virtual void onPeerMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool authenticated) = 0;
  };

  // How long a pair waits for the peer's choice, and a lone connection for a rival whose
  // session is on its way, before this device decides.
  static const int SETTLE_MS = 2000;
  // Messages that may wait on one connection whose turn has not come; a peer that sends more
  // on it gets that connection shut down, so that waiting never takes memory without bound.
  static const size_t MAX_WAITING = 1024;
  // A connection whose turn comes as its pair settles (the one that stays, or the first before
  // ARRIVED) waits on the other while the peer works through that one, which a busy peer in
  // the middle of a stream of small messages may take seconds to do: it may hold as many
  // bytes as MAX_WAITING messages of the largest frame, however many messages that is.
  static const size_t MAX_WAITING_BYTES = MAX_WAITING * 12000;

  // With ownTimer a thread of its own settles pairs whose time is up; without it the caller
  // calls expire (tests, with their own clock).
  CPeerSettler(ISink *sink, bool ownTimer);
  ~CPeerSettler();
  CPeerSettler(const CPeerSettler &) = delete;
  CPeerSettler &operator=(const CPeerSettler &) = delete;

  void setTable(CConnectionTableMgr *table);
  void setLocalUid(const LUM_CUid &uid);
  void setClock(std::function<TClock::time_point()> clock);
  void setSettleTime(std::chrono::milliseconds settle);

  // The connection's session message went out; its peer's is still to come.
  void onOpened(nia_CEndpoint *endpoint);
  // The connection was refused during its session (and is being shut down).
  void onRefused(nia_CEndpoint *endpoint);
  // Whether a connection whose session names this UID is shut down at once: a second
  // connection opened the same way as one the peer already has, a third one, or one from
  // another address than the peer's.
  bool isRefused(nia_CEndpoint *endpoint, const LUM_CUid &uid);
  // The session is complete. False when the connection is refused (and shut down).
  bool onSessionComplete(nia_CEndpoint *endpoint, const LUM_CUid &uid);
  // A service message from the peer; false when no peer is known for the connection.
  bool onMessage(nia_CEndpoint *endpoint, LUM_CMessage &message);
  // The connection has ended; onPurpose when this device ended the peer (no other
  // connection takes over then).
  void onEnded(nia_CEndpoint *endpoint, bool onPurpose);
  // Settles what waited for its time.
  void expire();
  // From now on nothing reaches the sink; the timer thread ends.
  void stop();
  // When the soonest wait ends, the time the timer sleeps until (max when nothing waits).
  TClock::time_point nextWake();

private:
  enum EPhase { ePhaseNone, ePhaseAwaitRival, ePhasePair, ePhaseClosingLoser, ePhaseAwaitPeerClose, ePhaseEndLoser,
                ePhaseOrphaned };
  enum EEvent { eEventArrived, eEventGone, eEventMessage };

  struct TEvent {
    EEvent m_eKind;
    LUM_VREN_HUid m_uHUid;
    std::unique_ptr<LUM_CMessage> m_pMessage;
    bool m_bAuthenticated;
  };
  struct TConnection {
    nia_CEndpoint *m_pEndpoint;
    std::vector<std::unique_ptr<LUM_CMessage>> m_cWaiting;
    // What the waiting messages cost, their bytes and their bookkeeping.
    size_t m_uWaitingBytes = 0;
    TClock::time_point m_cLastMessage;
  };
  struct TEarlyMessage {
    std::unique_ptr<LUM_CMessage> m_pMessage;
    bool m_bAuthenticated;
  };
  struct TSlot {
    LUM_CUid m_cUid;
    LUM_VREN_HUid m_uHUid = LUM_VREN_HUID_NONE;
    // In the order their sessions completed; the first is the one whose messages the
    // services get.
    std::vector<TConnection> m_cConnections;
    // The connection entered in the connection table, or none.
    nia_CEndpoint *m_pSending = nullptr;
    bool m_bArrived = false;
    EPhase m_ePhase = ePhaseNone;
    TClock::time_point m_cDeadline;
    // Of the last connection that ended: where it led and which way it was opened, for a
    // rival that may take over.
    nia_CUCA m_cLastAddress;
    bool m_bLastInitiating = false;
    // What came before ARRIVED on connections that ended meanwhile; it follows ARRIVED.
    std::vector<TEarlyMessage> m_cEarly;
    std::deque<TEvent> m_cOutbox;
    bool m_bDraining = false;
  };
  typedef std::shared_ptr<TSlot> TSlotRef;

  // All under m_cLock.
  TSlotRef findSlot(const LUM_CUid &uid);
  TSlotRef slotOf(nia_CEndpoint *endpoint);
  TConnection *connectionOf(TSlot &slot, nia_CEndpoint *endpoint);
  bool refusedBy(TSlot &slot, nia_CEndpoint *endpoint);
  bool isPreferred(nia_CEndpoint *endpoint, const LUM_CUid &peerUid) const;
  // Whether one more message may wait on the connection.
  bool hasRoom(const TSlot &slot, const TConnection &connection, size_t cost) const;
  // Whether the loser of a pair brought a message within the settle time: the peer is still
  // working through it and closes it once done.
  bool isStillBusy(TSlot &slot, nia_CEndpoint *loser);
  // A connection to the same peer address, opened the other way, whose session is on its way.
  bool hasRival(const TSlot &slot, const nia_CUCA &address, bool initiating) const;
  // Sets when the slot's wait ends, and notes whether the timer must wake sooner for it.
  void setDeadline(TSlot &slot, TClock::time_point deadline);
  // Whether a deadline sooner than the timer's own was set since the last call.
  bool takeTimerWake();
  void settle(TSlot &slot);
  void settleEmpty(TSlot &slot);
  void settleSingle(TSlot &slot);
  void settlePair(TSlot &slot);
  bool enter(TSlot &slot, nia_CEndpoint *endpoint);
  void release(TSlot &slot, TConnection &connection);
  void push(TSlot &slot, EEvent kind, std::unique_ptr<LUM_CMessage> message = nullptr, bool authenticated = false);
  void dropIfIdle(const TSlotRef &slot);
  // Marks the slot as drained by the caller when it has events and no one drains it.
  bool claimDrain(TSlot &slot);

  // Without the lock: delivers the slot's events in order until none are left.
  void drain(const TSlotRef &slot);
  void drainAll(std::vector<TSlotRef> &slots);
  // Under m_cLock.
  TClock::time_point soonestWait() const;
  void timerMain();

  TClock::time_point now() const { return m_fnClock(); }

  ISink *m_pSink;
  std::mutex m_cLock;
  CConnectionTableMgr *m_pTable = nullptr;
  LUM_CUid m_cLocalUid;
  std::function<TClock::time_point()> m_fnClock;
  TClock::duration m_cSettle;
  std::vector<TSlotRef> m_cSlots;
  std::unordered_map<nia_CEndpoint *, TSlotRef> m_cByEndpoint;
  // Connections whose session is still on its way.
  std::vector<nia_CEndpoint *> m_cOpened;
  bool m_bStopped = false;
  // When the timer thread wakes next (max: only when told); min while it is not waiting.
  // Most sessions complete with no wait at all: the timer is told only of a sooner one.
  TClock::time_point m_cTimerDue = TClock::time_point::min();
  bool m_bTimerSooner = false;
  std::condition_variable m_cTimerWake;
  std::thread m_cTimer;
};
