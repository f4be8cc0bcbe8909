// Reports and traces of the middleware, through the process-wide error handler.
#pragma once

#include "LUM_CError.h"
#include "LUM_CString.h"

inline bool vrenTracing(unsigned int mask) {
  return LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & mask) != 0;
}

inline void vrenTrace(unsigned int mask, int direction, const TCHAR *file, int line, const TCHAR *className,
                      const TCHAR *methodName, const TCHAR *text) {
  if (vrenTracing(mask))
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, direction, file, line, className, methodName, text);
}

// Returns code, so that a caller can report and return in one step.
inline int vrenReport(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName, int code,
                      int linkedCode, const TCHAR *text, int flags) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(file, line, className, methodName, code, linkedCode, text, flags);
  else if (flags & LUM_ENotificationFlags_FATAL)
    LUM_CError::reportAssertion(file, line, className, methodName, text);
  return code;
}

inline void vrenInfo(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName,
                     const TCHAR *text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportInfo(file, line, className, methodName, text);
}
