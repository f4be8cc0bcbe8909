// What the adapter module's objects share: their trace line, the text conversions between BSTRs
// and the store's UTF-8, DATE values and store instants, and the module's private view of its
// own calendar entries.
#pragma once

#include "NEB_PIM_OUTLOOK.h"
#include "NEB_PIM_TAppointment.h"

#include "LUM_CError.h"
#include "LUM_CString.h"

#include <string>

// Trace bit of the adapter module.
const unsigned int NEB_PIM_TRACE_MASK = 0x1000;

inline void pimTrace(const TCHAR *className, const TCHAR *methodName, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & NEB_PIM_TRACE_MASK))
    LUM_CError::m_pcErrorHandlerGlb->trace(NEB_PIM_TRACE_MASK, LUM_ETraceDirection_INFO, _T(__FILE__), __LINE__,
                                           className, methodName, text);
}

// A new BSTR of the text up to its first null character; null stays null.
BSTR pimCopyBstr(BSTR text);
BSTR pimBstrFromUtf8(const std::string &text);
// The whole BSTR (by its length) as UTF-8; null gives "".
std::string pimUtf8FromBstr(BSTR text);
std::string pimUtf8FromString(const LUM_CString &text);

// UTC DATE values and store instants (100 ns units since 1601).
uint64_t pimInstantFromDate(DATE date);
DATE pimDateFromInstant(uint64_t instant);

// The module's own view of an entry it made, so that the database can bind, read and write it.
// Entries of other modules do not answer it.
struct ICalendarEntryAccess : IUnknown {
  virtual bool isBound() const = 0;
  // Binds the entry to the stored appointment and reads its fields into the entry.
  virtual void readFrom(const NEB_PIM_TAppointment &appointment) = 0;
  // The appointment to store for the entry's fields; recipients tells whether the attendees go
  // into the recipients (false: the all-day body holds them and stored recipients stay).
  virtual void writeTo(NEB_PIM_TAppointment &appointment, bool &recipients) const = 0;
  // After the appointment was stored: bound to it, with its object id.
  virtual void saved(const NEB_PIM_TAppointment &appointment) = 0;
  virtual void removed() = 0;
  virtual void setPimId(BSTR pimId) = 0;

protected:
  ~ICalendarEntryAccess() = default;
};
COM_DECLARE_IID(ICalendarEntryAccess, 0x6A1F4C2E, 0x3B7D, 0x4E91, 0x8C, 0x55, 0x1D, 0x2E, 0x9A, 0x40, 0x7B, 0x13);
