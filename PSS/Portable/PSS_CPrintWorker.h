// The printing side's worker thread: it hands received files to the print server, follows
// each print job until it ends, removes the file then, and cancels jobs on request. Nothing
// here runs under the service's lock: the service queues work (taking only the worker's own
// lock) and the worker reports back through its listener without holding that lock, so the
// service's lock may be taken in the listener.
#pragma once

#include "PSS_IPrintServer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PSS_CPrintWorker {
public:
  class Listener {
  public:
    virtual ~Listener() = default;
    // The file of a job was queued on the print server (or could not be).
    virtual void onPrintQueued(unsigned int job, int index, bool queued) = 0;
    // The print server's job ended: completed, or aborted, cancelled or stopped.
    virtual void onPrintEnded(unsigned int job, int index, bool completed) = 0;
    // Called about five times a second while the service has timers running or a job is
    // followed, for the service's own timers; true while a timer of the service runs.
    virtual bool onTick() = 0;
  };

  // How often the print server is asked about the jobs it holds.
  static const int POLL_MILLISECONDS = 200;
  // Polls a job may stay unknown to the server (unreachable, or gone) before it counts as
  // failed.
  static const int UNKNOWN_POLLS = 50;

  PSS_CPrintWorker() = default;
  ~PSS_CPrintWorker();
  PSS_CPrintWorker(const PSS_CPrintWorker &) = delete;
  PSS_CPrintWorker &operator=(const PSS_CPrintWorker &) = delete;

  bool start(PSS_IPrintServer *server, Listener *listener);
  // Joins the thread; files still held are removed, jobs already on the server go on.
  void stop();

  // Prints the file (the worker owns it from now on) on the printer; "" is the server's
  // default.
  void print(unsigned int job, int index, const std::string &printer, const std::string &path,
             const std::string &title);
  // Cancels what the worker holds of the job: a file not yet queued, the server's job.
  void cancel(unsigned int job);
  // The service started a timer: ticks resume until onTick says none runs. Without timers or
  // jobs to follow the worker sleeps until work comes.
  void startTicks();

private:
  struct Task {
    bool cancel = false;
    unsigned int job = 0;
    int index = 0;
    std::string printer, path, title;
  };
  struct Watched {
    unsigned int job = 0;
    int index = 0;
    std::string printer, path;
    int serverJob = 0;
    int unknownPolls = 0;
  };

  void run();
  void runTask(const Task &task);
  void poll();

  PSS_IPrintServer *m_pServer = nullptr;
  Listener *m_pListener = nullptr;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<Task> m_tasks;
  bool m_bStop = true; // also before start and after stop
  bool m_bTicksAsked = false;
  std::thread m_thread;
  // Touched by the worker thread only (and by stop() after the join).
  std::vector<Watched> m_watched;
};
