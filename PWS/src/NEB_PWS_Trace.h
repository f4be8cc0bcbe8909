// Trace lines of the privileged service: 0x80 the service process, 0x400000 the peer account,
// access lists and shares. The text is built only when someone listens to the bit.
#pragma once

#include "LUM_CError.h"
#include "LUM_CString.h"

enum : unsigned int {
  NEB_PWS_TRACE_PROCESS = 0x80,
  NEB_PWS_TRACE_SHARING = 0x400000
};

inline bool NEB_PWS_tracing(unsigned int mask) { return (LUM_CError::getCumulativeTraceMask() & mask) != 0; }

#define NEB_PWS_TRACE(mask, className, method, text)                                                               \
  do {                                                                                                             \
    if (NEB_PWS_tracing(mask) && LUM_CError::m_pcErrorHandlerGlb)                                                  \
      LUM_CError::m_pcErrorHandlerGlb->trace(mask, LUM_ETraceDirection_INFO, _T(__FILE__), __LINE__, _T(className), \
                                             _T(method), LUM_CString(text).c_str());                              \
  } while (0)
