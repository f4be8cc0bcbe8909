// Synchronisation with Windows semantics: recursive critical sections, kernel objects
// (events, semaphores, mutexes) behind HANDLEs, and waits with millisecond time-outs.
#pragma once

#include "win32_types.h"

#include <pthread.h>

#include <functional>
#include <memory>

// An in-process lock, recursive for its owning thread.
typedef struct _CRITICAL_SECTION {
  pthread_mutex_t mutex;
  DWORD owningThread;
  LONG recursionCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STATUS_WAIT_0 WAIT_OBJECT_0

// Named objects are shared by name inside the process (a second create answers the same
// object with ERROR_ALREADY_EXISTS). Across processes of the same user (and MARVANE_HOME)
// only a name's existence is seen: a create whose name another process holds succeeds with
// ERROR_ALREADY_EXISTS but makes an object of its own; states are not shared.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCSTR name);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name);
// Fails with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
// Kernel mutexes are recursive; a mutex whose owner thread ended is abandoned: the next
// wait obtains it and answers WAIT_ABANDONED.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);
#ifdef UNICODE
#define CreateEvent CreateEventW
#define CreateSemaphore CreateSemaphoreW
#define CreateMutex CreateMutexW
#else
#define CreateEvent CreateEventA
#define CreateSemaphore CreateSemaphoreA
#define CreateMutex CreateMutexA
#endif

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED (+ index), WAIT_TIMEOUT, or WAIT_FAILED with
// ERROR_INVALID_HANDLE / ERROR_INVALID_PARAMETER.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds);
// Fails with ERROR_INVALID_HANDLE (6) for a handle that is not open.
BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
HANDLE GetCurrentProcess();

LONG InterlockedIncrement(LONG volatile *value);
LONG InterlockedDecrement(LONG volatile *value);
LONG InterlockedExchange(LONG volatile *target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile *target, LONG value);
LONG InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand);

namespace win32 {
// Waitable objects of other parts of the platform layer (threads, processes) join the
// handle table through this interface. Every call is made with the layer's wait lock
// held; signalled() must not block. acquire() is called once a wait is satisfied by
// this object (an auto-reset event resets, a semaphore counts down).
class Waitable {
public:
  virtual ~Waitable() = default;
  virtual bool signalled(DWORD threadId) const = 0;
  virtual void acquire(DWORD threadId) { (void)threadId; }
  // True when acquire() obtained an abandoned object.
  virtual bool abandoned() const { return false; }
};
// Puts an object into the handle table; the handle keeps a reference until CloseHandle.
HANDLE createHandle(std::shared_ptr<Waitable> object);
// The object behind an open handle, or null.
std::shared_ptr<Waitable> objectOf(HANDLE handle);
// Runs fn under the wait lock and then wakes every waiting thread to look again: the
// way for a Waitable to change its state.
void changeWaitableState(const std::function<void()> &fn);
// Number of open handles (for tests that check for leaks).
size_t openHandleCount();
} // namespace win32
