#include "MMS_CResourceRequestThread.h"

#include "LUM_CMessage.h"

#include <memory>

MMS_CResourceRequestThread::MMS_CResourceRequestThread() : LUM_CThreadMessageQueue(QUEUE_CAPACITY) {
  m_cStopped.initialize(false, false, nullptr);
}

MMS_CResourceRequestThread::~MMS_CResourceRequestThread() {
  stopThread();
  waitForExit(INFINITE);
}

int MMS_CResourceRequestThread::startThread() {
  if (m_bRunning.exchange(true))
    return 0;
  waitForExit(INFINITE); // a previous run must have ended
  m_cStopped.reset();
  int result = start();
  if (result != 0)
    m_bRunning = false;
  return result;
}

void MMS_CResourceRequestThread::stopThread() {
  if (!m_bRunning.load())
    return;
  auto *message = new LUM_CMessage();
  message->pushByte(STOP);
  qAddMsg(message);
  m_cStopped.waitAndProcessMsgs(INFINITE);
  m_bRunning = false;
}

void MMS_CResourceRequestThread::postRequest(const MMS_TShareRequest &request) {
  unsigned int id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    id = m_nextId++;
    m_requests[id] = request;
  }
  auto *message = new LUM_CMessage();
  message->pushUnsigned(id);
  message->pushByte(REQUEST);
  qAddMsg(message);
}

void MMS_CResourceRequestThread::postShuttingDown() {
  auto *message = new LUM_CMessage();
  message->pushByte(SHUTTING_DOWN);
  qAddMsg(message);
}

size_t MMS_CResourceRequestThread::pendingRequests() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests.size();
}

void MMS_CResourceRequestThread::onTimeSlice() {
  for (;;) {
    LUM_CMessage *raw = nullptr;
    if (qGetMsg(raw, INFINITE) != 0 || raw == nullptr)
      continue;
    std::unique_ptr<LUM_CMessage> message(raw);
    unsigned char command = message->popByte();
    if (command == STOP) {
      abortThread();
      return;
    }
    if (command == REQUEST) {
      unsigned int id = message->popUnsigned();
      std::lock_guard<std::mutex> guard(m_lock);
      m_requests.erase(id);
    }
  }
}

// Requests still in the table when the thread ends go with it.
void MMS_CResourceRequestThread::onAbortedTimeSlice() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
  }
  m_cStopped.set();
}
