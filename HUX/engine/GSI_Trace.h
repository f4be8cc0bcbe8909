// Information traces of the engine; the text is built only when someone traces the bit.
#pragma once

#include "LUM_CError.h"

inline constexpr unsigned int GSI_TRACE_SERVICES = 0x80;
inline constexpr unsigned int GSI_TRACE_CALENDAR = 0x800;

inline void GSI_trace(unsigned int mask, const char *className, const char *method, const char *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(mask, LUM_ETraceDirection_INFO, __FILE__, __LINE__, className, method, text);
}
