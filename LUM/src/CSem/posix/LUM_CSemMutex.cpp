/*
 * Wraps a single system mutex handle: create it, with or without a name, and release ownership of
 * it. Each method returns 0 on success, and failures pass through reportMutexFailure(), which
 * reports the code and hands it back. The handle decides what is allowed: creating needs m_hHandle
 * to be NULL, releasing needs it set.
 */
#include "LUM_CSemMutex.h"

#include "LUM_CError.h"
#include "LUM_CString.h"

namespace {
const TCHAR *const kFile = _T("LUM/src/CSem/posix/LUM_CSemMutex");
const TCHAR *const kClass = _T("LUM_CSemMutex");

int reportMutexFailure(int line, const TCHAR *method, int code, const LUM_CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
  return code;
}
} // namespace

int LUM_CSemMutex::createMutex(bool initiallyOwned, const TCHAR *name) {
  // Creating over an existing handle would overwrite the only reference to it held here.
  if (m_hHandle != NULL)
    return reportMutexFailure(96, _T("createMutex"), 407, LUM_CString(_T("Mutex alread created")));
  m_hHandle = CreateMutex(NULL, initiallyOwned ? TRUE : FALSE, name);
  if (m_hHandle != NULL)
    return 0;
  // Read before the message is built, because later system calls can replace the thread's last
  // error.
  DWORD systemError = GetLastError();
  return reportMutexFailure(112, _T("createMutex"), 405,
                LUM_CString(_T("createMutex failed GetLastError Returned ")) + (unsigned int)systemError);
}

int LUM_CSemMutex::createNamelessNonInheritableMutex(bool initiallyOwned) { return createMutex(initiallyOwned, NULL); }

int LUM_CSemMutex::releaseMutex() {
  if (m_hHandle == NULL)
    return reportMutexFailure(64, _T("releaseMutex"), 406, LUM_CString(_T("Cannot release a closed handle")));
  if (ReleaseMutex(m_hHandle))
    return 0;
  DWORD systemError = GetLastError();
  return reportMutexFailure(76, _T("releaseMutex"), 405,
                LUM_CString(_T("ReleaseMutex failed GetLastError Returned ")) + (unsigned int)systemError);
}
