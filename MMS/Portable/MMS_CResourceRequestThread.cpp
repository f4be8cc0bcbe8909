/*
 * Keeps share requests in a table under m_lock and queues only their ids; the thread erases the
 * entry when its id comes up.
 */
#include "MMS_CResourceRequestThread.h"

#include "LUM_CMessage.h"

MMS_CResourceRequestThread::MMS_CResourceRequestThread() = default;

MMS_CResourceRequestThread::~MMS_CResourceRequestThread() { stopAndWait(); }

void MMS_CResourceRequestThread::postRequest(const MMS_TShareRequest &request) {
  unsigned int id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    id = m_nextId++;
    // Stored before the id is queued; otherwise the thread could erase nothing and the entry would
    // stay behind.
    m_requests[id] = request;
  }
  // The lock is released by now: qAddMsg may wait for room, and onCommand needs m_lock to make it.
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

void MMS_CResourceRequestThread::onCommand(unsigned char command, LUM_CMessage &message) {
  if (command != REQUEST)
    return;
  unsigned int id = message.popUnsigned();
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.erase(id);
}

// Requests still in the table when the thread ends go with it.
void MMS_CResourceRequestThread::onStopped() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.clear();
}
