// Hands every callback of one service to a thread of the client's choosing, for clients
// that handle them on their own window thread. The middleware queues each call with the
// adapter and posts one message to the thread's queue; the thread's message loop gives
// each message to dispatch, which runs the queued calls there, in the order the
// middleware made them.
//
// Attach the adapter before registering the service, and destroy it only after the
// service is unregistered, on its own thread or once that thread no longer dispatches. A
// call queued before the service was unregistered is dropped. The queue has no bound: a
// thread that stops taking its messages holds every callback since in memory.
// What changes for the service:
// - the arguments are copies, valid during the call;
// - onFileTransferStatus cannot answer in time: a received file that is finished (status
//   10) waits, as if the service had answered 1, until the service sends its control code;
// - a message to the local device arrives later, not before sendMsg returns.
#pragma once

// The transport, the connection table, the router and the session manager are given what
// they need; they never reach up to the service thread adapter.
#ifdef VREN_BELOW_SERVICES
#error "a module below the service manager includes LUM_VREN_CServiceThreadAdapter.h"
#endif

#include <deque>
#include <functional>
#include <mutex>

#include <windows.h>

class LUM_VREN_CService;

class LUM_VREN_CServiceThreadAdapter {
public:
  static const UINT DEFAULT_MESSAGE = WM_APP + 0x0B10;

  // The thread must have its message queue (win32::ensureMessageQueue) before the first
  // callback; message is the number of the messages posted to it.
  LUM_VREN_CServiceThreadAdapter(LUM_VREN_CService &service, DWORD threadId, UINT message = DEFAULT_MESSAGE);
  ~LUM_VREN_CServiceThreadAdapter();
  LUM_VREN_CServiceThreadAdapter(const LUM_VREN_CServiceThreadAdapter &) = delete;
  LUM_VREN_CServiceThreadAdapter &operator=(const LUM_VREN_CServiceThreadAdapter &) = delete;

  // On the adapter's thread, for each message taken from its queue: true when it was this
  // adapter's message, and the calls queued so far have run.
  bool dispatch(const MSG &msg);
  DWORD getThreadId() const { return m_dwThreadId; }

  // The middleware's threads queue a call here.
  void post(std::function<void()> call);

private:
  void runQueued();

  LUM_VREN_CService &m_rService;
  DWORD m_dwThreadId;
  UINT m_uMessage;
  // Guards m_cCalls and m_bPosted.
  std::mutex m_cLock;
  std::deque<std::function<void()>> m_cCalls;
  // A message is on its way to the thread: later calls ride along with it.
  bool m_bPosted;
  bool m_bPostFailureReported;
};
