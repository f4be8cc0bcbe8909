/*
 * Sends queued mails one after another on a worker thread. activateEmailQueue starts the thread,
 * queueSendEmailRequest appends a request and wakes it, and run takes the oldest one and passes it
 * to send, which works without the lock because a mail can take long. Cancelling only marks an id,
 * which run drops when its turn comes. stop ends the thread and resets the state, after which the
 * queue can be activated again and ids restart at 1.
 */
#include "LUM_FTS_CEmailQueue.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"

namespace {
const TCHAR *const kFile = _T("LUM_FTS_CEmailQueue.cpp");
const TCHAR *const kClass = _T("LUM_FTS_CEmailQueue");

void traceEmailQueue(unsigned int mask, int line, const TCHAR *method, const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, kFile, line, kClass, method, text);
}
} // namespace

// A call while the thread runs replaces the mail program but keeps the first callback.
bool LUM_FTS_CEmailQueue::activateEmailQueue(const LUM_CString &mailProgram, const Callback &callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_program = FTS_MailProgram(mailProgram);
  m_bAvailable = m_program.available();
  if (m_bRunning)
    return true;
  try {
    // The new thread blocks on m_lock until this method returns, so it finds the callback already
    // set.
    m_thread = std::thread([this] { run(); });
  } catch (const std::system_error &) {
    return false;
  }
  m_callback = callback;
  m_bRunning = true;
  traceEmailQueue(0x80, __LINE__, _T("activateEmailQueue"), _T("FTS:Email thread started"));
  return true;
}

unsigned int LUM_FTS_CEmailQueue::queueSendEmailRequest(const LUM_CString &recipient, const LUM_CString &secondText,
                                                        const LUM_CString &message,
                                                        const std::vector<LUM_CString> &files) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bRunning || m_bStop)
    return 0;
  FTS_EmailRequest request;
  request.id = m_uNextId++;
  request.recipient = recipient;
  request.secondText = secondText;
  request.message = message;
  request.files = files;
  m_backlog.push_back(request);
  m_wake.notify_all();
  return request.id;
}

// True means the id was noted, not that a waiting request with it was found.
bool LUM_FTS_CEmailQueue::cancel(unsigned int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bRunning || id == m_uCurrent)
    return false;
  m_cancelled.insert(id);
  return true;
}

// The lock is released before the join, since the thread needs it to finish. Calling this from the
// callback would make the thread join itself, and a caller holding a lock that the callback takes
// would deadlock.
void LUM_FTS_CEmailQueue::stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bRunning)
      return;
    m_bStop = true;
    m_wake.notify_all();
  }
  if (m_thread.joinable())
    m_thread.join();
  std::lock_guard<std::mutex> guard(m_lock);
  m_backlog.clear();
  m_cancelled.clear();
  m_uCurrent = 0;
  m_uNextId = 1;
  m_bRunning = m_bStop = m_bAvailable = false;
  m_callback = nullptr;
}

void LUM_FTS_CEmailQueue::run() {
  for (;;) {
    FTS_EmailRequest request;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_wake.wait(guard, [this] { return m_bStop || !m_backlog.empty(); });
      // Stop is tested before the backlog, so waiting requests are left unsent.
      if (m_bStop)
        break;
      request = m_backlog.front();
      m_backlog.pop_front();
      if (m_cancelled.erase(request.id) != 0)
        continue;
      // Set under the same lock as the removal from the backlog, so cancel sees a request either
      // waiting or current, never in between.
      m_uCurrent = request.id;
    }
    traceEmailQueue(0x20, __LINE__, _T("realThreadProc"), _T("FTS:Start processing an email msg..."));
    send(request);
    traceEmailQueue(0x20, __LINE__, _T("realThreadProc"), _T("FTS:End processing an email msg"));
    std::lock_guard<std::mutex> guard(m_lock);
    m_uCurrent = 0;
  }
}

// Each request that gets here reports STARTED and then either FINISHED or FAILED. Callback and
// program are copied under the lock and used after its release, so the callback may queue or
// cancel requests itself.
void LUM_FTS_CEmailQueue::send(const FTS_EmailRequest &request) {
  Callback callback;
  FTS_MailProgram program;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    callback = m_callback;
    program = m_program;
  }
  if (callback)
    callback(request.id, STARTED);
  LUM_CString appName;
  LUM_CApp::getInstance()->getFullAppName(appName);
  bool sent = m_bAvailable && program.send(request.recipient, LUM_CString(_T("Sent automatically by ")) + appName,
                                           request.files);
  if (callback)
    callback(request.id, sent ? FINISHED : FAILED);
}
