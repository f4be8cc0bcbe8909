// The threads that serve the process's sockets. A socket is served by one worker at a time,
// turn by turn: a turn runs its handlers for whatever is ready (its connect first), and
// between turns the socket waits, without a thread, for data, for its wake-up or for its next
// tick. A handler may block (a handshake waiting for the peer, a send to a slow reader):
// whenever every worker has been in a turn for a moment and none of them has finished one
// meanwhile, another one starts, so that every socket is always heard, as it was with a
// thread of its own; workers left idle for long end. Workers busy with short turns start
// none: a burst of connections waits its moment instead of costing a thread (and its fresh
// memory) for each socket that came while the others were served.
//
// A device in a network of a hundred peers keeps a hundred connections; a thread each cost
// a millisecond of processor to make and a stack to keep, where a few workers serve them all.
// Their ticks share one timer: a timer each cost system calls to make, set and watch for
// every connection.
#pragma once

#include <sys/epoll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

class LUM_CSyncSocket;

class LUM_CSocketWorkers {
public:
  // Workers beyond this many that wait this long for work end.
  static const int KEPT_IDLE_WORKERS = 2;
  static const int IDLE_WORKER_END_MS = 30000;
  // This many workers start as soon as they are wanted; beyond them a worker starts only when
  // all of them have been in their turns this long without one ending.
  static const int WORKERS_STARTED_AT_ONCE = 2;
  static const int STUCK_WORKERS_MS = 10;

  static LUM_CSocketWorkers &instance();

  // Gives the socket its first turn as soon as a worker is free, and serves it until a turn
  // ends it. Throws std::system_error when no worker can be made and none exists.
  void start(LUM_CSyncSocket *socket);
  // The socket of the key (LUM_CSyncSocket::m_uServedKey) takes a turn soon: at once when it
  // waits between turns, another one after its current turn otherwise. Nothing once it ended.
  void wake(uint64_t key);

  // Threads serving or waiting to serve now (tests).
  int workerCount();

  LUM_CSocketWorkers(const LUM_CSocketWorkers &) = delete;
  LUM_CSocketWorkers &operator=(const LUM_CSocketWorkers &) = delete;

private:
  typedef std::chrono::steady_clock::time_point TTime;
  // What woke a socket; the low bits of its event's data, the socket's key above them. Key 0
  // is the workers' own: the shared timer (EWake_SOCKET) and the ready queue (EWake_WAKE). A
  // socket's EWake_WAKE is its wake-up (LUM_CSyncSocket::Shutdown).
  enum EWake { EWake_SOCKET = 0, EWake_WAKE = 1, EWake_TICK = 2 };
  struct TServed {
    LUM_CSyncSocket *m_pSocket;
    // The socket's descriptor as watched (-1: none).
    int m_iSocketFd;
    // The socket is watched for room to write too (while it connects).
    bool m_bWritesWatched;
    // A worker is in the socket's turn, or it waits in the ready queue for one.
    bool m_bInTurn;
    // What came during the turn (EWake bits).
    unsigned int m_uFired;
    // When its next tick is due, as entered in the ticks (min(): none entered; max(): none).
    TTime m_cTickArmed;
  };

  LUM_CSocketWorkers();
  void workerMain();
  // A worker for the event's socket, unless another one is in its turn; false then. events:
  // what the poll set reported (urgent data is told to the socket).
  bool takeTurn(uint64_t data, uint32_t events, uint64_t &key, LUM_CSyncSocket *&socket);
  // A worker for the first socket of the ready queue; false with none.
  bool takeReady(uint64_t &key, LUM_CSyncSocket *&socket);
  // The sockets whose ticks are due join the ready queue (or, in a turn, take another one).
  void expireTicks();
  void serve(uint64_t key, LUM_CSyncSocket *socket);
  // The socket waits for its next event; true when something came during the turn and this
  // worker takes another at once (with handOver, the socket joins the ready queue instead,
  // for another worker, and the answer is false).
  bool endTurn(uint64_t key, TTime nextTick, bool watchWrites, bool handOver = false);
  void forget(uint64_t key);
  void watch(int fd, uint64_t data, int operation = EPOLL_CTL_ADD, uint32_t more = 0);
  // Under m_cLock: enters the socket's next tick, and sets the timer for the first one.
  void armTick(uint64_t key, TServed &served, TTime due);
  void armTimer();
  // Wakes a worker for the ready queue.
  void signalReady();
  // Under m_cLock: counts the new worker in when one is to start now; false when there are
  // enough, or when the keeper is to judge whether the busy ones are stuck.
  bool needsWorker();
  bool spawnWorker();
  bool startKeeper();
  // A detached thread running run(this) on a stack of that size; pthread_create's result.
  int startDetached(size_t stack, void *(*run)(void *));
  // The keeper's thread: starts a worker when all have been in their turns for
  // STUCK_WORKERS_MS and none ended one meanwhile (judged at the end of each such time).
  void keeperMain();
  // Under m_cLock: the keeper judges STUCK_WORKERS_MS from now, unless it is to already.
  void armKeeper();
  // Under m_cLock: the keeper sleeps on, a worker being idle again.
  void disarmKeeper();

  int m_iPollFd;
  int m_iTimerFd;
  int m_iReadyFd;
  // Guards everything below; never held while a handler runs.
  std::mutex m_cLock;
  std::unordered_map<uint64_t, TServed> m_cServed;
  std::set<std::pair<TTime, uint64_t>> m_cTicks;
  // When the timer is set to expire (max(): not set).
  TTime m_cTimerSetFor = TTime::max();
  std::deque<uint64_t> m_cReady;
  uint64_t m_uNextKey = 1;
  int m_iWorkers = 0;
  int m_iIdleWorkers = 0;
  // Turns ended so far: the keeper's sign that the workers are not stuck.
  unsigned long m_ulTurnsEnded = 0;
  bool m_bKeeperStarted = false;
  // The keeper's timer, set when the last idle worker takes a turn: the keeper sleeps until it
  // expires, so that the workers' short turns never wake it.
  int m_iKeeperTimerFd;
  // The timer is set; the turns that had ended when it was.
  bool m_bKeeperArmed = false;
  unsigned long m_ulTurnsEndedWhenArmed = 0;
};
