/*
 * Wraps a critical section, which its owning thread may enter again if it leaves as often.
 */
#include "NEB_CMutex.h"

NEB_CMutex::NEB_CMutex() { InitializeCriticalSection(&m_cCriticalSection); }

NEB_CMutex::~NEB_CMutex() { DeleteCriticalSection(&m_cCriticalSection); }

void NEB_CMutex::get() { EnterCriticalSection(&m_cCriticalSection); }

void NEB_CMutex::release() { LeaveCriticalSection(&m_cCriticalSection); }
