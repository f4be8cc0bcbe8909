// Mails of files for peers that answered an offer with "by e-mail": one request at a time on
// the queue's own thread, handed to the system's mail program. The service hears of each
// request through its callback: 0 started, 1 finished, 2 failed.
//
// Lock order: the service's lock is taken before the queue's; the thread calls the callback
// holding no queue lock.
#pragma once

#include "FTS_MailProgram.h"
#include "LUM_CString.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// One mail to send.
struct FTS_EmailRequest {
  unsigned int id = 0;
  LUM_CString message;    // the transaction's text: not part of the mail
  LUM_CString secondText; // empty in this system
  LUM_CString recipient;
  std::vector<LUM_CString> files;
};

class LUM_FTS_CEmailQueue {
public:
  enum { STARTED = 0, FINISHED = 1, FAILED = 2 };
  typedef std::function<void(unsigned int id, int code)> Callback;

  LUM_FTS_CEmailQueue() = default;
  ~LUM_FTS_CEmailQueue() { stop(); }
  LUM_FTS_CEmailQueue(const LUM_FTS_CEmailQueue &) = delete;
  LUM_FTS_CEmailQueue &operator=(const LUM_FTS_CEmailQueue &) = delete;

  // Looks at the mail program and starts the thread; false when the thread cannot start.
  bool activateEmailQueue(const LUM_CString &mailProgram, const Callback &callback);
  // The request's id, 0 when the queue is not running.
  unsigned int queueSendEmailRequest(const LUM_CString &recipient, const LUM_CString &secondText,
                                     const LUM_CString &message, const std::vector<LUM_CString> &files);
  // False when not running or the request is being sent now.
  bool cancel(unsigned int id);
  // Lets the mail being sent finish; requests still waiting are dropped without callback.
  void stop();
  bool available() const { return m_bAvailable; }

private:
  void run();
  void send(const FTS_EmailRequest &request);

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_bRunning = false;
  bool m_bStop = false;
  bool m_bAvailable = false;
  unsigned int m_uCurrent = 0;
  unsigned int m_uNextId = 1;
  std::set<unsigned int> m_cancelled;
  // Waiting requests, oldest first.
  std::deque<FTS_EmailRequest> m_backlog;
  Callback m_callback;
  FTS_MailProgram m_program;
};
