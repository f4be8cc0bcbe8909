/*
 * Creates and releases a counting semaphore kept in m_hHandle. The nameless variants only choose
 * arguments for createSemaphore, which must succeed before a release. Failures are reported to the
 * global error handler and returned as codes.
 */
#include "LUM_CSemCountSem.h"

#include "LUM_CError.h"
#include "LUM_CString.h"

namespace {
const TCHAR *const kFile = _T("LUM/src/CSem/posix/LUM_CSemCountSem");
const TCHAR *const kClass = _T("LUM_CSemCountSem");

int reportCountSemFailure(int line, const TCHAR *method, int code, const LUM_CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
  return code;
}
} // namespace

int LUM_CSemCountSem::createSemaphore(LONG initialCount, LONG maximumCount, const TCHAR *name) {
  // An object holds one semaphore at a time; creating over an open handle would lose it.
  if (m_hHandle != NULL)
    return reportCountSemFailure(98, _T("createSemaphore"), 404, LUM_CString(_T("Already created")));
  // The initial count must lie between 0 and the maximum. If the name already exists, that
  // semaphore is opened and both counts are ignored.
  m_hHandle = CreateSemaphore(NULL, initialCount, maximumCount, name);
  if (m_hHandle != NULL)
    return 0;
  DWORD systemError = GetLastError();
  return reportCountSemFailure(117, _T("createSemaphore"), 402,
                LUM_CString(_T("CreateSemaphore failed GetLastError Returned ")) + (unsigned int)systemError);
}

int LUM_CSemCountSem::createNamelessNoninheritableCountingSemaphore(LONG initialCount, LONG maximumCount) {
  return createSemaphore(initialCount, maximumCount, NULL);
}

int LUM_CSemCountSem::createNamelessNoninheritableBinarySemaphore(bool locked) {
  // Locked starts at 0, so the first wait blocks until a release; unlocked starts at 1 and lets
  // one wait through.
  return createSemaphore(locked ? 0 : 1, 1, NULL);
}

int LUM_CSemCountSem::releaseSemaphore(LONG count) {
  if (m_hHandle == NULL)
    return reportCountSemFailure(66, _T("releaseSemaphore"), 403, LUM_CString(_T("Cannot release closed Semaphore")));
  // A release that would pass the maximum fails and changes nothing: a binary semaphore already at
  // 1 gives 402.
  if (ReleaseSemaphore(m_hHandle, count, NULL))
    return 0;
  DWORD systemError = GetLastError();
  return reportCountSemFailure(78, _T("releaseSemaphore"), 402,
                LUM_CString(_T("ReleaseSemaphore failed GetLastError Returned ")) + (unsigned int)systemError);
}
