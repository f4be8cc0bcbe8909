// Threads behind waitable handles.
#include "win32_thread.h"
#include "win32_error.h"
#include "win32_internal.h"
#include "win32_system.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace {

class ThreadObject : public win32::Waitable {
public:
  // m_ended is never cleared, so the handle stays signalled for later waits.
  bool signalled(DWORD) const override { return m_ended; }
  // Guarded by the layer's wait lock.
  bool m_ended = false;
  DWORD m_exitCode = STILL_ACTIVE;
  DWORD m_id = 0;
  // Start-up hand-shake and suspension, guarded by m_lock.
  std::mutex m_lock;
  // Serves two conditions, the start and the end of suspension, so waiters check their own
  // predicate.
  std::condition_variable m_cv;
  bool m_started = false;
  DWORD m_suspendCount = 0;
};

// Records how the thread ended, however it ends (return or ExitThread).
struct ExitRecord {
  // Stays empty on threads that CreateThread did not start, where the destructor then does
  // nothing.
  std::shared_ptr<ThreadObject> object;
  DWORD code = 0;
  ~ExitRecord() {
    if (!object) return;
    auto obj = object;
    DWORD c = code;
    win32::changeWaitableState([&] {
      obj->m_ended = true;
      obj->m_exitCode = c;
    });
  }
};
// Being thread_local, it is destroyed both when threadMain returns and after pthread_exit.
thread_local ExitRecord t_exit;

// Belongs to the new thread once pthread_create succeeds; otherwise CreateThread deletes it.
struct StartInfo {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void *threadMain(void *arg) {
  std::unique_ptr<StartInfo> start(static_cast<StartInfo *>(arg));
  auto object = start->object;
  t_exit.object = object;
  {
    std::unique_lock<std::mutex> lock(object->m_lock);
    object->m_id = GetCurrentThreadId();
    object->m_started = true;
    object->m_cv.notify_all();
    // A suspended thread has already reported its start, so CreateThread can return while the
    // routine waits here. The wait releases m_lock for ResumeThread.
    object->m_cv.wait(lock, [&] { return object->m_suspendCount == 0; });
  }
  // When the routine calls ExitThread, this assignment is never reached and ExitThread's code
  // stands.
  t_exit.code = start->routine(start->parameter);
  return nullptr;
}

// Null for a handle to some other kind of object.
std::shared_ptr<ThreadObject> threadOf(HANDLE handle) {
  return std::dynamic_pointer_cast<ThreadObject>(win32::objectOf(handle));
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->m_suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the thread; its end is seen through the handle.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // A size below the minimum would be refused by pthreads, so it is raised; 0 keeps the default.
  if (stackSize > 0) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stackSize, SIZE_T(PTHREAD_STACK_MIN)));
  auto *start = new StartInfo{object, routine, parameter};
  pthread_t thread;
  int err = pthread_create(&thread, &attr, threadMain, start);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete start;
    win32::setLastErrorFromErrno(err);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(object->m_lock);
    // m_id is written by the new thread, so it may be read only after this wait.
    object->m_cv.wait(lock, [&] { return object->m_started; });
  }
  if (threadId) *threadId = object->m_id;
  SetLastError(ERROR_SUCCESS);
  return win32::createHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = threadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> lock(object->m_lock);
  DWORD previous = object->m_suspendCount;
  // Returns the count before the call: 1 for a thread created suspended, 0 for one already
  // running.
  if (previous > 0 && --object->m_suspendCount == 0) object->m_cv.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = threadOf(thread);
  if (!object || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The end state is guarded by the wait lock, not by m_lock.
  std::lock_guard<std::mutex> lock(win32::detail::waitLock());
  *exitCode = object->m_ended ? object->m_exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = threadOf(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(object->m_lock);
  return object->m_id;
}

void ExitThread(DWORD exitCode) {
  t_exit.code = exitCode;
  // Runs the thread_local destructors, through which t_exit publishes the code.
  pthread_exit(nullptr);
}
