/*
 * Runs print and cancel tasks on a thread of its own, so that callers do not wait for the print
 * server. Callers queue tasks under m_lock and wake the thread; run takes the whole queue,
 * executes it unlocked, then polls the server about the jobs in m_watched and ticks the listener.
 * A file handed in is removed once its job ends, cannot be queued, is cancelled or the worker
 * stops. Until start has succeeded, print just removes the file it is given.
 */
#include "PSS_CPrintWorker.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {
void removeFile(const std::string &path) {
  if (!path.empty())
    ::unlink(path.c_str());
}
} // namespace

PSS_CPrintWorker::~PSS_CPrintWorker() { stop(); }

bool PSS_CPrintWorker::start(PSS_IPrintServer *server, Listener *listener) {
  if (server == nullptr || listener == nullptr || m_thread.joinable())
    return false;
  m_pServer = server;
  m_pListener = listener;
  // The new thread needs this lock for its first wait, so it does no work until start has stored
  // the thread object and returned.
  std::lock_guard<std::mutex> guard(m_lock);
  m_bStop = false;
  try {
    m_thread = std::thread([this] { run(); });
  } catch (...) {
    m_bStop = true;
    return false;
  }
  return true;
}

void PSS_CPrintWorker::stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStop = true;
  }
  m_wake.notify_all();
  // A round already in progress is finished first, since run tests m_bStop only around its wait. A
  // listener callback must not call stop, because the thread would then be joining itself.
  if (m_thread.joinable())
    m_thread.join();
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Task &task : m_tasks)
    removeFile(task.path);
  m_tasks.clear();
  for (const Watched &watched : m_watched)
    removeFile(watched.path);
  m_watched.clear();
}

void PSS_CPrintWorker::print(unsigned int job, int index, const std::string &printer, const std::string &path,
                             const std::string &title) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStop) {
      removeFile(path);
      return;
    }
    Task task;
    task.job = job;
    task.index = index;
    task.printer = printer;
    task.path = path;
    task.title = title;
    m_tasks.push_back(task);
  }
  m_wake.notify_all();
}

void PSS_CPrintWorker::cancel(unsigned int job) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    Task task;
    task.cancel = true;
    task.job = job;
    m_tasks.push_back(task);
  }
  m_wake.notify_all();
}

void PSS_CPrintWorker::startTicks() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bTicksAsked = true;
  }
  m_wake.notify_all();
}

void PSS_CPrintWorker::run() {
  bool ticking = true;
  for (;;) {
    std::deque<Task> tasks;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      // The timed wait ends by itself for the next poll or tick. The idle wait needs m_bTicksAsked
      // in its condition, or startTicks would wake the thread only for it to sleep again.
      if (ticking || !m_watched.empty())
        m_wake.wait_for(guard, std::chrono::milliseconds(POLL_MILLISECONDS),
                        [this] { return m_bStop || !m_tasks.empty(); });
      else
        m_wake.wait(guard, [this] { return m_bStop || !m_tasks.empty() || m_bTicksAsked; });
      if (m_bStop)
        return;
      tasks.swap(m_tasks);
      // a timer started while the service answered the last tick is seen by the next one
      m_bTicksAsked = false;
    }
    // In the order queued: a cancel always finds the job its print made.
    for (const Task &task : tasks)
      runTask(task);
    poll();
    ticking = m_pListener->onTick();
  }
}

void PSS_CPrintWorker::runTask(const Task &task) {
  if (task.cancel) {
    // One job may have several files watched, so the whole list is searched. The listener gets no
    // onPrintEnded for the entries removed here.
    for (auto it = m_watched.begin(); it != m_watched.end();) {
      if (it->job != task.job) {
        ++it;
        continue;
      }
      m_pServer->cancelJob(it->printer, it->serverJob);
      removeFile(it->path);
      it = m_watched.erase(it);
    }
    return;
  }
  std::string printer = task.printer.empty() ? m_pServer->defaultPrinter() : task.printer;
  int serverJob = printer.empty() ? 0 : m_pServer->printFile(printer, task.path, task.title);
  if (serverJob <= 0) {
    removeFile(task.path);
    m_pListener->onPrintQueued(task.job, task.index, false);
    return;
  }
  Watched watched;
  watched.job = task.job;
  watched.index = task.index;
  watched.printer = printer;
  watched.path = task.path;
  watched.serverJob = serverJob;
  m_watched.push_back(watched);
  m_pListener->onPrintQueued(task.job, task.index, true);
}

void PSS_CPrintWorker::poll() {
  std::vector<Watched> ended;
  std::vector<bool> completed;
  for (auto it = m_watched.begin(); it != m_watched.end();) {
    PSS_ECupsJobState state = m_pServer->jobState(it->printer, it->serverJob);
    bool done = state == PSS_ECupsJobState::Completed;
    bool failed = state == PSS_ECupsJobState::Failed;
    // The 50th unknown answer in a row counts as a failure, which is about ten seconds at 200 ms a
    // poll, or less when new tasks wake the loop early. Any other answer starts the count afresh.
    if (state == PSS_ECupsJobState::Unknown)
      failed = ++it->unknownPolls >= UNKNOWN_POLLS;
    else
      it->unknownPolls = 0;
    if (!done && !failed) {
      ++it;
      continue;
    }
    removeFile(it->path);
    ended.push_back(*it);
    completed.push_back(done);
    it = m_watched.erase(it);
  }
  for (size_t i = 0; i < ended.size(); ++i)
    m_pListener->onPrintEnded(ended[i].job, ended[i].index, completed[i]);
}
