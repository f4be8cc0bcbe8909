// Threads behind waitable handles: the handle is signalled when the thread ends and
// keeps its exit code.
#pragma once

#include "win32_types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

// Starts routine(parameter) on a new thread (stackSize 0: the default). threadId, when
// given, receives the new thread's id before the call returns. CREATE_SUSPENDED holds
// the thread before the routine until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
// Lets a thread made with CREATE_SUSPENDED run; returns the previous suspend count, or
// (DWORD)-1 with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its routine's result or ExitThread's code.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
// Ends the calling thread, unwinding its stack; the exit code goes to its handle.
[[noreturn]] void ExitThread(DWORD exitCode);
