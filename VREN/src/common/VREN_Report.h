// Reports and traces of the middleware, through the process-wide error handler. Each source
// file makes one reporter that names the file and the class once; a call names only the
// method and what happened, and the line is the caller's own. Without a handler (a program
// that never set one up) reports and traces go nowhere, except that a fatal report still
// ends the process.
#pragma once

#include <source_location>

#include "LUM_CError.h"
#include "LUM_CString.h"

// Trace mask bits of the network layer (the middleware's own are in LUM_VREN_Defs.h).
enum {
  NIA_TRACE_TABLE_BROADCAST = 0x04,
  NIA_TRACE_OPERATIONS = 0x10,
  NIA_TRACE_INFO = 0x20,
  NIA_TRACE_SSL_TIMING = 0x400
};

// The line a report or trace comes from: the caller's, or one it passes on.
class VREN_CLine {
public:
  VREN_CLine(std::source_location where = std::source_location::current()) : m_iLine(int(where.line())) {}
  VREN_CLine(int line) : m_iLine(line) {}
  int value() const { return m_iLine; }

private:
  int m_iLine;
};

class VREN_CReporter {
public:
  constexpr VREN_CReporter(const TCHAR *file, const TCHAR *className) : m_pFile(file), m_pClassName(className) {}

  static bool tracing(unsigned int mask) {
    return LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & mask) != 0;
  }

  void trace(unsigned int mask, int direction, const TCHAR *method, const TCHAR *text, VREN_CLine line = {}) const {
    if (tracing(mask))
      LUM_CError::m_pcErrorHandlerGlb->trace(mask, direction, m_pFile, line.value(), m_pClassName, method, text);
  }
  // An information trace, the most common kind.
  void info(unsigned int mask, const TCHAR *method, const TCHAR *text, VREN_CLine line = {}) const {
    trace(mask, LUM_ETraceDirection_INFO, method, text, line);
  }

  // Returns code, so that a caller can report and return in one step. What the network
  // layer reports may come from a peer: it never passes the fatal flag.
  int report(const TCHAR *method, int code, int linkedCode, const TCHAR *text, int flags = 0,
             VREN_CLine line = {}) const {
    if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
      LUM_CError::m_pcErrorHandlerGlb->reportError(m_pFile, line.value(), m_pClassName, method, code, linkedCode, text,
                                                   flags);
    else if (flags & LUM_ENotificationFlags_FATAL)
      LUM_CError::reportAssertion(m_pFile, line.value(), m_pClassName, method, text);
    return code;
  }

  // A notice for the log, not an error: written as a report without notification flags, which
  // shows no box (the handler's information report would stop a client that merely runs
  // without an optional part, such as the security provider, in a box at every start).
  void notice(const TCHAR *method, const TCHAR *text, VREN_CLine line = {}) const {
    if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
      LUM_CError::m_pcErrorHandlerGlb->reportError(m_pFile, line.value(), m_pClassName, method, 0, 0, text, 0);
  }

  const TCHAR *file() const { return m_pFile; }
  const TCHAR *className() const { return m_pClassName; }

private:
  const TCHAR *m_pFile;
  const TCHAR *m_pClassName;
};

// Entry and exit traces of one operation, both with the line where it starts.
class VREN_COperationTrace {
public:
  VREN_COperationTrace(const VREN_CReporter &reporter, unsigned int mask, const TCHAR *method, VREN_CLine line = {})
      : m_rReporter(reporter), m_uMask(mask), m_pMethod(method), m_cLine(line) {
    m_rReporter.trace(m_uMask, LUM_ETraceDirection_ENTRY, m_pMethod, _T(""), m_cLine);
  }
  ~VREN_COperationTrace() { m_rReporter.trace(m_uMask, LUM_ETraceDirection_EXIT, m_pMethod, m_pExitText, m_cLine); }
  VREN_COperationTrace(const VREN_COperationTrace &) = delete;
  VREN_COperationTrace &operator=(const VREN_COperationTrace &) = delete;
  // Text of the exit trace (a failure's explanation); must outlive the trace object.
  void setExitText(const TCHAR *text) { m_pExitText = text; }

private:
  const VREN_CReporter &m_rReporter;
  unsigned int m_uMask;
  const TCHAR *m_pMethod;
  VREN_CLine m_cLine;
  const TCHAR *m_pExitText = _T("");
};
