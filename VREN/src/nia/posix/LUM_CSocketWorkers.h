// The threads that serve the process's sockets. A socket is served by one worker at a time,
// turn by turn: a turn runs its handlers for whatever is ready (its connect first), and
// between turns the socket waits, without a thread, for data, for its wake-up or for its next
// tick. A handler may block (a handshake waiting for the peer, a send to a slow reader):
// whenever no worker is left waiting, another one starts, so that every socket is always
// heard, as it was with a thread of its own; workers left idle for long end.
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

  static LUM_CSocketWorkers &instance();

  // Gives the socket its first turn as soon as a worker is free, and serves it until a turn
  // ends it. Throws std::system_error when no worker can be made and none exists.
  void start(LUM_CSyncSocket *socket);

  // Threads serving or waiting to serve now (tests).
  int workerCount();

  LUM_CSocketWorkers(const LUM_CSocketWorkers &) = delete;
  LUM_CSocketWorkers &operator=(const LUM_CSocketWorkers &) = delete;

private:
  typedef std::chrono::steady_clock::time_point TTime;
  // What woke a socket; the low bits of its event's data, the socket's key above them. Key 0
  // is the workers' own: the shared timer (EWake_SOCKET) and the ready queue (EWake_WAKE).
  enum EWake { EWake_SOCKET = 0, EWake_WAKE = 1, EWake_TICK = 2 };
  struct TServed {
    LUM_CSyncSocket *m_pSocket;
    // The socket's descriptor and wake-up as watched (-1: none).
    int m_iSocketFd;
    int m_iWakeFd;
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
  // A worker for the event's socket, unless another one is in its turn; false then.
  bool takeTurn(uint64_t data, uint64_t &key, LUM_CSyncSocket *&socket);
  // A worker for the first socket of the ready queue; false with none.
  bool takeReady(uint64_t &key, LUM_CSyncSocket *&socket);
  // The sockets whose ticks are due join the ready queue (or, in a turn, take another one).
  void expireTicks();
  void serve(uint64_t key, LUM_CSyncSocket *socket);
  // The socket waits for its next event; false when something came during the turn and it
  // takes another at once.
  bool endTurn(uint64_t key, TTime nextTick, bool watchWrites);
  void forget(uint64_t key);
  void watch(int fd, uint64_t data, int operation = EPOLL_CTL_ADD, uint32_t more = 0);
  // Under m_cLock: enters the socket's next tick, and sets the timer for the first one.
  void armTick(uint64_t key, TServed &served, TTime due);
  void armTimer();
  // Wakes a worker for the ready queue.
  void signalReady();
  // Under m_cLock: counts the new worker in; false when there are enough.
  bool needsWorker();
  bool spawnWorker();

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
};
