#include "NEB_CProbeThread.h"

NEB_CProbeThread::NEB_CProbeThread()
    : m_bGateTaken(true), m_pausersWaiting(0), m_bLaunched(false), m_bEnded(false) {
  m_threadEnded.initialize(false, false, nullptr);
}

NEB_CProbeThread::~NEB_CProbeThread() = default;

void NEB_CProbeThread::launch() { m_bLaunched = start() == 0; }

void NEB_CProbeThread::takeGate(bool controller) {
  std::unique_lock<std::mutex> guard(m_gateLock);
  if (controller) {
    ++m_pausersWaiting;
    m_gateFree.wait(guard, [this] { return !m_bGateTaken; });
    --m_pausersWaiting;
  } else {
    // The probe thread lets a waiting pause go first: its next slice may end at once (its
    // wake-up is still set) and it would otherwise take the gate again and again.
    m_gateFree.wait(guard, [this] { return !m_bGateTaken && m_pausersWaiting == 0; });
  }
  m_bGateTaken = true;
}

void NEB_CProbeThread::releaseGate() {
  {
    std::lock_guard<std::mutex> guard(m_gateLock);
    m_bGateTaken = false;
  }
  m_gateFree.notify_all();
}

void NEB_CProbeThread::pause() { takeGate(true); }

void NEB_CProbeThread::resume() { releaseGate(); }

void NEB_CProbeThread::onTimeSlice() {
  takeGate(false);
  if (!aborted())
    onProbeTimeSlice();
  releaseGate();
}

void NEB_CProbeThread::onAbortedTimeSlice() {
  onProbeEnded();
  m_threadEnded.set();
}

void NEB_CProbeThread::endThread(bool gateHeldByController) {
  if (m_bEnded)
    return;
  m_bEnded = true;
  abortThread();
  wake();
  if (gateHeldByController)
    resume();
  if (!m_bLaunched)
    return;
  m_threadEnded.wait(INFINITE);
  // The thread has done its last work; let it return, so that its end is joined.
  waitForExit(INFINITE);
}
