/*
 * Holds a mutex from construction to destruction; the mutex must outlive the lock object.
 */
#include "NEB_CScopeLock.h"

NEB_CScopeLock::NEB_CScopeLock(NEB_CMutex &mutex) : m_pcMutex(&mutex) { m_pcMutex->get(); }

NEB_CScopeLock::~NEB_CScopeLock() { m_pcMutex->release(); }
