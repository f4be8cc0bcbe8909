// The frame's trace lines: start-up and shutdown under bit 0x80, the dispatcher's event
// traffic under bit 0x20. The text is built only while the bit is on.
#pragma once

#include "LUM_CError.h"
#include "afxwin.h"

namespace cetrace {

constexpr unsigned int kFrameBit = 0x80;
constexpr unsigned int kEventBit = 0x20;

inline bool on(unsigned int bit) {
  return (LUM_CError::getCumulativeTraceMask() & bit) != 0 && LUM_CError::m_pcErrorHandlerGlb != nullptr;
}

inline void line(unsigned int bit, const TCHAR *method, const CString &text) {
  if (on(bit))
    LUM_CError::m_pcErrorHandlerGlb->trace(bit, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__,
                                            TEXT("CCEMainFrame"), method, text);
}

inline void frame(const TCHAR *method, const CString &text) { line(kFrameBit, method, text); }

} // namespace cetrace
