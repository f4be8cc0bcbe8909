// Shared state of the layer's waits: one lock guards every kernel object and every
// thread queue. A waiting thread sleeps on its own condition variable and is woken only
// by a change to what it waits for.
#pragma once

#include "win32_sync.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace win32::detail {

std::mutex &waitLock();
// Wake the threads waiting on an object, the thread with the given id, or every waiting
// thread. Call with the lock held.
void notifyObject(const Waitable *object);
void notifyThread(DWORD threadId);
void notifyWaiters();
// Waits on the handles (all or any) and, for the message waits, on ready(): checked
// under the lock after the handles; true answers WAIT_OBJECT_0 + count. Takes the lock.
// nextWake() (under the lock) names a monotonicMs() time at which ready() may turn true
// without anybody signalling (a timer), UINT64_MAX for none.
DWORD waitFor(DWORD count, const HANDLE *handles, bool waitAll, DWORD milliseconds,
              const std::function<bool()> &ready, const std::function<uint64_t()> &nextWake = nullptr);
// Milliseconds since an arbitrary start, for deadlines.
uint64_t monotonicMs();

} // namespace win32::detail
