/*
 * Waits on and closes the system handle in m_hHandle, where null means closed. Failures go to the
 * global error handler and come back as codes: 401 for a closed handle, 400 for a failed system
 * call.
 */
#include "LUM_CSem.h"

#include "LUM_CError.h"
#include "LUM_CString.h"
#include "LUM_CSystem.h"

namespace {
const TCHAR *const kFile = _T("LUM/src/CSem/posix/LUM_CSem");
const TCHAR *const kClass = _T("LUM_CSem");

int reportSemFailure(int line, const TCHAR *method, int code, const LUM_CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
  return code;
}
} // namespace

LUM_CSem::LUM_CSem() = default;

LUM_CSem::~LUM_CSem() {
  // Tested first because closeHandle reports an already closed handle as an error.
  if (m_hHandle != NULL)
    closeHandle();
}

int LUM_CSem::closeHandle() {
  if (m_hHandle == NULL)
    return reportSemFailure(80, _T("closeHandle"), 401, LUM_CString(_T("Cannot close a closed handle")));
  HANDLE handle = m_hHandle;
  // Cleared before the close, so a failed close cannot be repeated on the same handle.
  m_hHandle = NULL;
  if (CloseHandle(handle))
    return 0;
  DWORD systemError = GetLastError();
  return reportSemFailure(93, _T("closeHandle"), 400,
                LUM_CString(_T("CloseHandle failed GetLastError Returned ")) + (unsigned int)systemError);
}

int LUM_CSem::waitForSingleObject(DWORD milliseconds) {
  if (m_hHandle == NULL)
    return reportSemFailure(126, _T("waitForSingleObject"), 401, LUM_CString(_T("Cannot wait on closed handle")));
  // Only WAIT_FAILED is an error; a wait that runs out of time also returns 0.
  if (WaitForSingleObject(m_hHandle, milliseconds) != WAIT_FAILED)
    return 0;
  // Read at once, before another call can change the thread's last error.
  DWORD systemError = GetLastError();
  LUM_CString message = LUM_CSystem::getLastErrorMessage();
  return reportSemFailure(136, _T("waitForSingleObject"), 400,
                LUM_CString(_T("WaitForSingleObject failed. Errorcode: ")) + (unsigned int)systemError +
                    _T(" Error message: ") + message);
}

int LUM_CSem::waitForSingleObjectInfiniteTime() { return waitForSingleObject(INFINITE); }
