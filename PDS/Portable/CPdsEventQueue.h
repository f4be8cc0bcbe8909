// The calendar service's event queue: one worker thread with its own thread message queue that
// does all PIM work in posting order, logging on to the PIM adapter when an event needs the
// calendar, and reporting a failed log-on to the client or the peer.
#pragma once

#include "CPdsEvent.h"
#include "CPdsEventQueueListener.h"

#include "NEB_CEvent.h"

#include <atomic>
#include <memory>
#include <mutex>

class CPdsEventQueue {
public:
  // Neither the listener nor the adapter is referenced; both must outlive the queue's thread.
  CPdsEventQueue(CPdsEventQueueListener *listener, IPimAdapter *adapter);
  ~CPdsEventQueue();
  CPdsEventQueue(const CPdsEventQueue &) = delete;
  CPdsEventQueue &operator=(const CPdsEventQueue &) = delete;

  // Starts the thread and returns once its message queue exists. 0, or the system's error code.
  int Start();
  // Posts the event to the thread, which then owns it. False when it could not be posted: the
  // event then stays with the caller.
  bool AddEvent(std::unique_ptr<CPdsEvent> &event);
  // Posts the shutdown after every event posted before it and waits until the thread has ended.
  void ShutdownBlockUntilComplete();
  // An empty PIM id becomes the local user's e-mail address, which the adapter is given too.
  void CleanupPimName(IPimAdapter *adapter, BSTR *pimName);

  DWORD threadId() const { return m_threadId; }

private:
  static DWORD RealThreadProc(LPVOID parameter);
  void run();
  void dropPending();
  void handle(CPdsEvent &event);
  bool logOnIfNeeded(EPimAdapterResult &lastResult);
  void reportFailedLogon(const CPdsEvent &event, EPimAdapterResult lastResult);
  void onShutdown();
  void onLogoff();
  void onCreateVCard(CPdsEvent &event);
  void trace(const TCHAR *method, const LUM_CString &text);

  CPdsEventQueueListener *m_listener;
  IPimAdapter *m_adapter;
  std::atomic<bool> m_running{true};
  DWORD m_threadId = 0;
  HANDLE m_thread = nullptr;
  NEB_CEvent m_started;
  NEB_CEvent m_stopped;
  bool m_shutDown = false;
  // Set by the thread as it leaves its loop: later posts are refused, so that nothing is left in
  // a queue that no one reads. Guards the posting against the thread's final drain.
  std::mutex m_postLock;
  bool m_closed = false;
};
