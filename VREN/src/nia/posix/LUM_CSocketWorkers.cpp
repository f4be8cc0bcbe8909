#include "LUM_CSocketWorkers.h"

#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "LUM_CSyncSocket.h"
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

const int kWakeBits = 2;

// Edge-triggered: a socket's events wake one worker each time something new comes, and a
// socket with nothing new costs none.
const uint32_t kEventsOf[] = {EPOLLIN | EPOLLPRI | EPOLLET, EPOLLIN | EPOLLET, EPOLLIN | EPOLLET};
} // namespace

LUM_CSocketWorkers &LUM_CSocketWorkers::instance() {
  // Never destroyed: workers may still wait for work while the process ends.
  static LUM_CSocketWorkers *workers = new LUM_CSocketWorkers();
  return *workers;
}

LUM_CSocketWorkers::LUM_CSocketWorkers() : m_iPollFd(epoll_create1(EPOLL_CLOEXEC)) {
  if (m_iPollFd < 0)
    throw std::system_error(errno, std::generic_category(), "socket workers");
}

int LUM_CSocketWorkers::workerCount() {
  std::lock_guard<std::mutex> guard(m_cLock);
  return m_iWorkers;
}

void LUM_CSocketWorkers::start(LUM_CSyncSocket *socket) {
  int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd < 0)
    throw std::system_error(errno, std::generic_category(), "socket timer");
  uint64_t key;
  bool spawn;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    key = m_uNextKey++;
    TServed &served = m_cServed
                          .emplace(key, TServed{socket, timerFd, socket->m_socket, socket->m_iWakeFd, false, 0,
                                                std::chrono::steady_clock::time_point::min()})
                          .first->second;
    if (socket->m_bConnectPending) {
      // The first turn comes at once, to make the connection.
      struct itimerspec soon = {};
      soon.it_value.tv_nsec = 1;
      timerfd_settime(timerFd, 0, &soon, nullptr);
    } else {
      // A connection already made waits for its data like any other.
      armTimer(served, socket->nextTick());
    }
    for (EWake wake : {EWake_SOCKET, EWake_WAKE, EWake_TICK}) {
      int fd = wake == EWake_SOCKET ? served.m_iSocketFd : wake == EWake_WAKE ? served.m_iWakeFd : timerFd;
      if (fd >= 0)
        watch(fd, key, wake);
    }
    spawn = needsWorker();
  }
  if (!spawn || spawnWorker() || workerCount() > 0)
    return;
  int error = errno;
  forget(key);
  throw std::system_error(error, std::generic_category(), "socket thread");
}

bool LUM_CSocketWorkers::needsWorker() {
  if (m_iIdleWorkers > 0)
    return false;
  ++m_iIdleWorkers;
  ++m_iWorkers;
  return true;
}

bool LUM_CSocketWorkers::spawnWorker() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  pthread_t thread;
  auto run = [](void *workers) -> void * {
    static_cast<LUM_CSocketWorkers *>(workers)->workerMain();
    return nullptr;
  };
  int error = pthread_create(&thread, &attributes, run, this);
  pthread_attr_destroy(&attributes);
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
    if (takeTurn(event.data.u64, key, socket))
      serve(key, socket);
  }
}

bool LUM_CSocketWorkers::takeTurn(uint64_t data, uint64_t &key, LUM_CSyncSocket *&socket) {
  key = data >> kWakeBits;
  unsigned int wake = static_cast<unsigned int>(data & ((1u << kWakeBits) - 1));
  bool spawn;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    auto served = m_cServed.find(key);
    // Ended meanwhile (its descriptors left the poll set after this event was taken).
    if (served == m_cServed.end())
      return false;
    // An expired timer is armed again for the next tick as the turn ends.
    if (wake == EWake_TICK)
      served->second.m_cTickArmed = std::chrono::steady_clock::time_point::min();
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
  for (;;) {
    if (socket->serveTurn()) {
      forget(key);
      // May delete the socket.
      socket->endServing();
      break;
    }
    std::chrono::steady_clock::time_point nextTick = socket->nextTick();
    socket->leaveTurn();
    if (!endTurn(key, nextTick))
      break;
  }
  std::lock_guard<std::mutex> guard(m_cLock);
  ++m_iIdleWorkers;
}

bool LUM_CSocketWorkers::endTurn(uint64_t key, std::chrono::steady_clock::time_point nextTick) {
  std::lock_guard<std::mutex> guard(m_cLock);
  TServed &served = m_cServed.at(key);
  if (nextTick != served.m_cTickArmed)
    armTimer(served, nextTick);
  // Events are edge-triggered: one that came during the turn may tell of something the turn
  // no longer looked at, so it is looked at again.
  if (served.m_uFired != 0) {
    served.m_uFired = 0;
    return true;
  }
  served.m_bInTurn = false;
  return false;
}

void LUM_CSocketWorkers::armTimer(TServed &served, std::chrono::steady_clock::time_point due) {
  struct itimerspec when = {};
  if (due != std::chrono::steady_clock::time_point::max()) {
    // The steady clock is the monotonic one.
    long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    if (ns <= 0)
      ns = 1;
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(served.m_iTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
  served.m_cTickArmed = due;
}

void LUM_CSocketWorkers::forget(uint64_t key) {
  std::lock_guard<std::mutex> guard(m_cLock);
  auto served = m_cServed.find(key);
  if (served == m_cServed.end())
    return;
  // The socket's own descriptors are closed as it ends, after they left the poll set.
  for (int fd : {served->second.m_iSocketFd, served->second.m_iWakeFd, served->second.m_iTimerFd})
    if (fd >= 0)
      epoll_ctl(m_iPollFd, EPOLL_CTL_DEL, fd, nullptr);
  ::close(served->second.m_iTimerFd);
  m_cServed.erase(served);
}

void LUM_CSocketWorkers::watch(int fd, uint64_t key, EWake wake) {
  struct epoll_event event = {};
  event.events = kEventsOf[wake];
  event.data.u64 = (key << kWakeBits) | static_cast<uint64_t>(wake);
  if (epoll_ctl(m_iPollFd, EPOLL_CTL_ADD, fd, &event) != 0)
    kReport.info(NIA_TRACE_INFO, _T("watch"),
                 LUM_CString(_T("epoll_ctl() failed: ")) + LUM_CString(std::strerror(errno)));
}
