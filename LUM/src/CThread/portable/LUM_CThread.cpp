#include "LUM_CThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// What the running thread and its object share. The thread holds its own reference, so
// it may finish after the object has let go of it.
struct LUM_CThread::RunState {
  std::mutex lock;
  std::condition_variable endedSignal;
  bool ended = false;
};

LUM_CThread::LUM_CThread() : m_bAborted(false) {}

LUM_CThread::~LUM_CThread() { releaseThread(); }

void LUM_CThread::onStartedTimeSlice() {}

void LUM_CThread::releaseThread() {
  if (!m_thread.joinable())
    return;
  bool ended = false;
  if (m_pRun) {
    std::lock_guard<std::mutex> guard(m_pRun->lock);
    ended = m_pRun->ended;
  }
  if (ended && m_thread.get_id() != std::this_thread::get_id())
    m_thread.join();
  else
    m_thread.detach();
}

int LUM_CThread::start() {
  m_bAborted = false;
  releaseThread();
  auto run = std::make_shared<RunState>();
  try {
    m_thread = std::thread([this, run] {
      manageTimeSlice();
      std::lock_guard<std::mutex> guard(run->lock);
      run->ended = true;
      run->endedSignal.notify_all();
    });
  } catch (const std::system_error &) {
    m_pRun.reset();
    return 1;
  }
  m_pRun = run;
  return 0;
}

void LUM_CThread::manageTimeSlice() {
  onStartedTimeSlice();
  while (!aborted())
    onTimeSlice();
  onAbortedTimeSlice();
}

void LUM_CThread::abortThread() { m_bAborted = true; }

bool LUM_CThread::aborted() const { return m_bAborted; }

void LUM_CThread::kill() {
  if (!m_thread.joinable())
    return;
  m_bAborted = true;
  m_thread.detach();
  m_pRun.reset();
}

bool LUM_CThread::waitForExit(DWORD milliseconds) {
  std::shared_ptr<RunState> run = m_pRun;
  if (!run)
    return true;
  std::unique_lock<std::mutex> guard(run->lock);
  if (milliseconds == INFINITE)
    run->endedSignal.wait(guard, [&] { return run->ended; });
  else
    run->endedSignal.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return run->ended; });
  return run->ended;
}
