// Reports and traces of the network layer, through the process-wide error handler. Without
// a handler (a program that never set one up) reports and traces go nowhere.
#pragma once

#include "LUM_CError.h"
#include "LUM_CString.h"

enum {
  NIA_TRACE_TABLE_BROADCAST = 0x04,
  NIA_TRACE_OPERATIONS = 0x10,
  NIA_TRACE_INFO = 0x20,
  NIA_TRACE_SSL_TIMING = 0x400
};

inline bool niaTracing(unsigned int mask) {
  return LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & mask) != 0;
}

inline void niaTrace(unsigned int mask, int direction, const TCHAR *file, int line, const TCHAR *className,
                     const TCHAR *methodName, const TCHAR *text) {
  if (niaTracing(mask))
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, direction, file, line, className, methodName, text);
}

// Never fatal: what this layer reports may come from a peer. Returns code.
inline int niaReport(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName, int code,
                     int linkedCode, const TCHAR *text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(file, line, className, methodName, code, linkedCode, text, 0);
  return code;
}

// Entry and exit traces of one operation.
class niaOperationTrace {
public:
  niaOperationTrace(unsigned int mask, const TCHAR *file, const TCHAR *className, const TCHAR *methodName, int line)
      : m_mask(mask), m_file(file), m_className(className), m_methodName(methodName), m_line(line) {
    niaTrace(m_mask, LUM_ETraceDirection_ENTRY, m_file, m_line, m_className, m_methodName, _T(""));
  }
  ~niaOperationTrace() {
    niaTrace(m_mask, LUM_ETraceDirection_EXIT, m_file, m_line, m_className, m_methodName, m_exitText);
  }
  niaOperationTrace(const niaOperationTrace &) = delete;
  niaOperationTrace &operator=(const niaOperationTrace &) = delete;
  // Text of the exit trace (a failure's explanation); must outlive the trace object.
  void setExitText(const TCHAR *text) { m_exitText = text; }

private:
  unsigned int m_mask;
  const TCHAR *m_file;
  const TCHAR *m_className;
  const TCHAR *m_methodName;
  int m_line;
  const TCHAR *m_exitText = _T("");
};
