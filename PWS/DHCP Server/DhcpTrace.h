// Tracing and error reports of the DHCP server, all under one trace bit. Texts are built
// only when the bit is on.
#pragma once

#include "LUM_CError.h"
#include "LUM_CString.h"
#include "tchar.h"

#include <cstdint>

namespace dhcptrace {

const unsigned kMask = 0x20000;

inline bool on() { return LUM_CError::m_pcErrorHandlerGlb && (LUM_CError::getCumulativeTraceMask() & kMask); }

inline void trace(const TCHAR *file, int line, const TCHAR *className, const TCHAR *method, const LUM_CString &text) {
  if (on())
    LUM_CError::m_pcErrorHandlerGlb->trace(kMask, LUM_ETraceDirection_INFO, file, line, className, method, text);
}

inline void report(const TCHAR *file, int line, const TCHAR *className, const TCHAR *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(file, line, className, method, 0, 0, text, 0);
}

// "(xid = 0x1a2b)" and friends.
inline LUM_CString hex(uint32_t value) {
  TCHAR text[16];
  _sntprintf(text, 16, _T("0x%x"), value);
  return LUM_CString(text);
}

} // namespace dhcptrace
