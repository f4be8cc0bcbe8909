#include "LUM_CSocketWorkers.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "LUM_CSyncSocket.h"
#include "LUM_CThread.h"
#include "VREN_Report.h"
#include "VREN_InternalResults.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/posix/LUM_CSocketWorkers"), _T("LUM_CSocketWorkers"));

// A worker runs a connection's handlers and what they cause in services, on the stack a
// Windows thread gets unless its creator asks for more. The sanitizers' instrumentation takes
// several times the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const size_t kWorkerStack = 8 * 1024 * 1024;
#else
const size_t kWorkerStack = 1024 * 1024;
#endif
// Names in the process's thread list (at most 15 characters); a thread started by one of them
// carries the name from its first moment.
const char kWorkerName[] = "socket worker";
const char kKeeperName[] = "socket keeper";
// The keeper only counts and waits.
const size_t kKeeperStack = 64 * 1024 + (kWorkerStack > 1024 * 1024 ? 1024 * 1024 : 0);

const int kWakeBits = 2;
// The workers' own events (key 0).
const uint64_t kTimerData = 0;
const uint64_t kReadyData = 1;

// Edge-triggered: a socket's events wake one worker each time something new comes, and a
// socket with nothing new costs none.
const uint32_t kEventsOf[] = {EPOLLIN | EPOLLPRI | EPOLLRDHUP | EPOLLET, EPOLLIN | EPOLLET, EPOLLIN | EPOLLET};
} // namespace

LUM_CSocketWorkers &LUM_CSocketWorkers::instance() {
  // Never destroyed: workers may still wait for work while the process ends.
  static LUM_CSocketWorkers *workers = new LUM_CSocketWorkers();
  return *workers;
}

LUM_CSocketWorkers::LUM_CSocketWorkers()
    : m_iPollFd(epoll_create1(EPOLL_CLOEXEC)), m_iTimerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      m_iReadyFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_iKeeperTimerFd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
  if (m_iPollFd < 0 || m_iTimerFd < 0 || m_iReadyFd < 0 || m_iKeeperTimerFd < 0)
    throw std::system_error(errno, std::generic_category(), "socket workers");
  watch(m_iTimerFd, kTimerData);
  watch(m_iReadyFd, kReadyData);
}

int LUM_CSocketWorkers::workerCount() {
  std::lock_guard<std::mutex> guard(m_cLock);
  return m_iWorkers;
}

void LUM_CSocketWorkers::start(LUM_CSyncSocket *socket) {
  uint64_t key;
  bool spawn;
  bool connect = socket->m_bConnectPending;
  // A connect under way waits for the socket to be writable; one made or failed at once
  // takes its turn as soon as a worker is free.
  bool turnNow = connect && !socket->m_bConnecting;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    key = m_uNextKey++;
    TServed &served =
        m_cServed.emplace(key, TServed{socket, socket->m_socket, connect, false, 0, TTime::min()}).first->second;
    // Shutdown wakes the socket from now on; one shut down before takes its turn at once too.
    socket->m_uServedKey = key;
    turnNow = turnNow || socket->m_bShutDown;
    if (turnNow) {
      served.m_bInTurn = true;
      m_cReady.push_back(key);
    } else {
      // Its connect's time-out, or its first tick.
      armTick(key, served, socket->nextTick());
    }
    // A socket that connects is written to once the connection is made: that is its event.
    if (served.m_iSocketFd >= 0)
      watch(served.m_iSocketFd, key << kWakeBits, EPOLL_CTL_ADD, connect ? static_cast<uint32_t>(EPOLLOUT) : 0u);
    spawn = needsWorker();
  }
  if (turnNow)
    signalReady();
  if (!spawn || spawnWorker() || workerCount() > 0)
    return;
  int error = errno;
  forget(key);
  throw std::system_error(error, std::generic_category(), "socket thread");
}

int LUM_CSocketWorkers::startDetached(size_t stack, void *(*run)(void *)) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, run, this);
  pthread_attr_destroy(&attributes);
  return error;
}

bool LUM_CSocketWorkers::needsWorker() {
  if (m_iIdleWorkers > 0)
    return false;
  if (m_iWorkers >= WORKERS_STARTED_AT_ONCE) {
    if (!m_bKeeperStarted)
      m_bKeeperStarted = startKeeper();
    if (m_bKeeperStarted) {
      armKeeper();
      return false;
    }
  }
  ++m_iIdleWorkers;
  ++m_iWorkers;
  return true;
}

bool LUM_CSocketWorkers::startKeeper() {
  // Without a keeper, a worker starts whenever none is left waiting, as before.
  return startDetached(kKeeperStack, [](void *workers) -> void * {
           static_cast<LUM_CSocketWorkers *>(workers)->keeperMain();
           return nullptr;
         }) == 0;
}

void LUM_CSocketWorkers::armKeeper() {
  if (m_bKeeperArmed)
    return;
  m_bKeeperArmed = true;
  m_ulTurnsEndedWhenArmed = m_ulTurnsEnded;
  struct itimerspec when = {};
  when.it_value.tv_sec = STUCK_WORKERS_MS / 1000;
  when.it_value.tv_nsec = (STUCK_WORKERS_MS % 1000) * 1000000L;
  timerfd_settime(m_iKeeperTimerFd, 0, &when, nullptr);
}

void LUM_CSocketWorkers::disarmKeeper() {
  m_bKeeperArmed = false;
  struct itimerspec never = {};
  timerfd_settime(m_iKeeperTimerFd, 0, &never, nullptr);
}

void LUM_CSocketWorkers::keeperMain() {
  pthread_setname_np(pthread_self(), kKeeperName);
  for (;;) {
    // Turns that end meanwhile are counted, not told: under a burst of short turns a wake-up
    // for each would cost more than the turns.
    uint64_t expirations = 0;
    if (read(m_iKeeperTimerFd, &expirations, sizeof(expirations)) < 0) {
      if (errno == EINTR)
        continue;
      kReport.info(NIA_TRACE_INFO, _T("keeperMain"),
                   LUM_CString(_T("the keeper's timer failed: ")) + LUM_CString(std::strerror(errno)));
      return;
    }
    std::unique_lock<std::mutex> guard(m_cLock);
    if (!m_bKeeperArmed)
      continue;
    m_bKeeperArmed = false;
    bool stuck = m_iIdleWorkers == 0 && m_ulTurnsEnded == m_ulTurnsEndedWhenArmed;
    if (!stuck) {
      // Busy again since the last turn ended: judged once more after another while.
      if (m_iIdleWorkers == 0)
        armKeeper();
      continue;
    }
    // Every worker is held in its turn: one more serves the others.
    ++m_iIdleWorkers;
    ++m_iWorkers;
    guard.unlock();
    spawnWorker();
  }
}

bool LUM_CSocketWorkers::spawnWorker() {
  int error = startDetached(kWorkerStack, [](void *workers) -> void * {
    static_cast<LUM_CSocketWorkers *>(workers)->workerMain();
    return nullptr;
  });
  if (error == 0)
    return true;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    --m_iIdleWorkers;
    --m_iWorkers;
  }
  kReport.report(_T("spawnWorker"), VREN_NIA_ERROR, 0,
                 LUM_CString(_T("no socket thread could be made: ")) + LUM_CString(std::strerror(error)));
  errno = error;
  return false;
}

void LUM_CSocketWorkers::workerMain() {
  pthread_setname_np(pthread_self(), kWorkerName);
  for (;;) {
    struct epoll_event event = {};
    int ready = epoll_wait(m_iPollFd, &event, 1, IDLE_WORKER_END_MS);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      std::lock_guard<std::mutex> guard(m_cLock);
      if (m_iIdleWorkers > KEPT_IDLE_WORKERS) {
        --m_iIdleWorkers;
        --m_iWorkers;
        return;
      }
      continue;
    }
    uint64_t key = 0;
    LUM_CSyncSocket *socket = nullptr;
    if (event.data.u64 == kTimerData)
      expireTicks();
    bool taken = event.data.u64 == kTimerData || event.data.u64 == kReadyData ? takeReady(key, socket)
                                                                              : takeTurn(event.data.u64, event.events, key, socket);
    if (taken)
      serve(key, socket);
  }
}

void LUM_CSocketWorkers::expireTicks() {
  uint64_t expirations = 0;
  ssize_t unused = read(m_iTimerFd, &expirations, sizeof(expirations));
  (void)unused;
  std::lock_guard<std::mutex> guard(m_cLock);
  m_cTimerSetFor = TTime::max();
  TTime now = std::chrono::steady_clock::now();
  while (!m_cTicks.empty() && m_cTicks.begin()->first <= now) {
    uint64_t key = m_cTicks.begin()->second;
    m_cTicks.erase(m_cTicks.begin());
    TServed &served = m_cServed.at(key);
    // Entered again for the next tick as the turn ends.
    served.m_cTickArmed = TTime::min();
    if (served.m_bInTurn) {
      served.m_uFired |= 1u << EWake_TICK;
      continue;
    }
    served.m_bInTurn = true;
    m_cReady.push_back(key);
  }
  armTimer();
}

bool LUM_CSocketWorkers::takeReady(uint64_t &key, LUM_CSyncSocket *&socket) {
  bool more;
  bool spawn;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    if (m_cReady.empty())
      return false;
    key = m_cReady.front();
    m_cReady.pop_front();
    TServed &served = m_cServed.at(key);
    served.m_uFired = 0;
    socket = served.m_pSocket;
    more = !m_cReady.empty();
    --m_iIdleWorkers;
    spawn = needsWorker();
  }
  // One ready socket a worker: the next one wakes another.
  if (more)
    signalReady();
  if (spawn)
    spawnWorker();
  return true;
}

void LUM_CSocketWorkers::wake(uint64_t key) {
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    auto served = m_cServed.find(key);
    if (served == m_cServed.end())
      return;
    if (served->second.m_bInTurn) {
      served->second.m_uFired |= 1u << EWake_WAKE;
      return;
    }
    served->second.m_bInTurn = true;
    m_cReady.push_back(key);
  }
  signalReady();
}

void LUM_CSocketWorkers::signalReady() {
  uint64_t one = 1;
  ssize_t unused = write(m_iReadyFd, &one, sizeof(one));
  (void)unused;
}

bool LUM_CSocketWorkers::takeTurn(uint64_t data, uint32_t events, uint64_t &key, LUM_CSyncSocket *&socket) {
  key = data >> kWakeBits;
  unsigned int wake = static_cast<unsigned int>(data & ((1u << kWakeBits) - 1));
  bool spawn;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    auto served = m_cServed.find(key);
    // Ended meanwhile (its descriptors left the poll set after this event was taken).
    if (served == m_cServed.end())
      return false;
    // A turn reads without asking first; urgent data only a poll of the socket tells apart,
    // and the end of the connection may wait behind the last bytes read.
    if (wake == EWake_SOCKET && (events & EPOLLPRI) != 0)
      served->second.m_pSocket->m_bUrgentSeen = true;
    if (wake == EWake_SOCKET && (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
      served->second.m_pSocket->m_bEndSeen = true;
    // The worker in the socket's turn takes another one before it lets go.
    if (served->second.m_bInTurn) {
      served->second.m_uFired |= 1u << wake;
      return false;
    }
    served->second.m_bInTurn = true;
    served->second.m_uFired = 0;
    socket = served->second.m_pSocket;
    --m_iIdleWorkers;
    // A handler may block; another worker always waits for the other sockets.
    spawn = needsWorker();
  }
  if (spawn)
    spawnWorker();
  return true;
}

void LUM_CSocketWorkers::serve(uint64_t key, LUM_CSyncSocket *socket) {
  {
    // What the handlers handed this worker to do once the socket is let go is done before
    // the worker counts as idle: the keeper sees it busy meanwhile.
    LUM_CThread::WorkAfterTurn work;
    for (;;) {
      if (socket->serveTurn()) {
        forget(key);
        // May delete the socket.
        socket->endServing();
        break;
      }
      TTime nextTick = socket->nextTick();
      bool connecting = socket->isConnecting();
      socket->leaveTurn();
      if (!endTurn(key, nextTick, connecting, LUM_CThread::hasDeferredWork()))
        break;
    }
  }
  std::lock_guard<std::mutex> guard(m_cLock);
  ++m_iIdleWorkers;
  ++m_ulTurnsEnded;
  // A worker waits for what comes next: nothing for the keeper to judge, and a system call
  // spares it the wake-up.
  if (m_bKeeperArmed)
    disarmKeeper();
}

bool LUM_CSocketWorkers::endTurn(uint64_t key, TTime nextTick, bool watchWrites, bool handOver) {
  std::unique_lock<std::mutex> guard(m_cLock);
  TServed &served = m_cServed.at(key);
  // Once connected, room to write is no event: a sender that waits for it is woken itself.
  if (served.m_bWritesWatched && !watchWrites && served.m_iSocketFd >= 0) {
    served.m_bWritesWatched = false;
    watch(served.m_iSocketFd, key << kWakeBits, EPOLL_CTL_MOD);
  }
  if (nextTick != served.m_cTickArmed)
    armTick(key, served, nextTick);
  // Events are edge-triggered: one that came during the turn may tell of something the turn
  // no longer looked at, so it is looked at again.
  if (served.m_uFired != 0 && handOver) {
    // Another worker takes that turn.
    m_cReady.push_back(key);
    guard.unlock();
    signalReady();
    return false;
  }
  if (served.m_uFired != 0) {
    served.m_uFired = 0;
    return true;
  }
  served.m_bInTurn = false;
  return false;
}

void LUM_CSocketWorkers::armTick(uint64_t key, TServed &served, TTime due) {
  if (served.m_cTickArmed != TTime::min() && served.m_cTickArmed != TTime::max())
    m_cTicks.erase(std::make_pair(served.m_cTickArmed, key));
  served.m_cTickArmed = due;
  if (due == TTime::min() || due == TTime::max())
    return;
  m_cTicks.emplace(due, key);
  armTimer();
}

void LUM_CSocketWorkers::armTimer() {
  // Set only when a tick comes before it would expire: one that expires early finds nothing
  // due and is set again.
  if (m_cTicks.empty() || m_cTicks.begin()->first >= m_cTimerSetFor)
    return;
  TTime due = m_cTicks.begin()->first;
  // The steady clock is the monotonic one.
  long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
  if (ns <= 0)
    ns = 1;
  struct itimerspec when = {};
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  timerfd_settime(m_iTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
  m_cTimerSetFor = due;
}

void LUM_CSocketWorkers::forget(uint64_t key) {
  std::lock_guard<std::mutex> guard(m_cLock);
  auto served = m_cServed.find(key);
  if (served == m_cServed.end())
    return;
  // The socket's descriptor is closed as it ends, after it left the poll set.
  if (served->second.m_iSocketFd >= 0)
    epoll_ctl(m_iPollFd, EPOLL_CTL_DEL, served->second.m_iSocketFd, nullptr);
  armTick(key, served->second, TTime::min());
  m_cReady.erase(std::remove(m_cReady.begin(), m_cReady.end(), key), m_cReady.end());
  m_cServed.erase(served);
}

void LUM_CSocketWorkers::watch(int fd, uint64_t data, int operation, uint32_t more) {
  struct epoll_event event = {};
  event.events = kEventsOf[data & ((1u << kWakeBits) - 1)] | more;
  event.data.u64 = data;
  if (epoll_ctl(m_iPollFd, operation, fd, &event) != 0)
    kReport.info(NIA_TRACE_INFO, _T("watch"),
                 LUM_CString(_T("epoll_ctl() failed: ")) + LUM_CString(std::strerror(errno)));
}
