/*
 * Converts text between BSTRs, LUM_CString and UTF-8, and times between DATE days and the store's
 * 100 ns instants.
 */
#include "NEB_PIM_Support.h"

#include <cmath>

namespace {
// 24 * 3600 seconds of 10000000 units each.
const double kIntervalsPerDay = 864000000000.0;
// 30 December 1899 00:00 in 100 ns units since 1601.
const uint64_t kOleOrigin = 109205ull * 864000000000ull;
} // namespace

BSTR pimCopyBstr(BSTR text) {
  if (!text)
    return nullptr;
  UINT length = 0;
  UINT limit = SysStringLen(text);
  while (length < limit && text[length])
    ++length;
  return SysAllocStringLen(text, length);
}

BSTR pimBstrFromUtf8(const std::string &text) {
  std::u16string wide = win32::toUtf16(text);
  return SysAllocStringLen(reinterpret_cast<const OLECHAR *>(wide.c_str()), UINT(wide.size()));
}

std::string pimUtf8FromBstr(BSTR text) {
  if (!text)
    return {};
  return win32::toUtf8(std::u16string(reinterpret_cast<const char16_t *>(text), SysStringLen(text)));
}

std::string pimUtf8FromString(const LUM_CString &text) {
#ifdef UNICODE
  return win32::toUtf8(text.c_str());
#else
  return std::string(text.c_str());
#endif
}

// 1.5, noon on 31 December 1899, gives 109206.5 * 864000000000. Dates before 1601 would turn
// negative and give 0.
uint64_t pimInstantFromDate(DATE date) {
  int64_t intervals = int64_t(std::llround(date * kIntervalsPerDay)) + int64_t(kOleOrigin);
  return intervals <= 0 ? 0 : uint64_t(intervals);
}

DATE pimDateFromInstant(uint64_t instant) {
  // Subtracted as signed numbers: an instant before 30 December 1899 has to give a negative date,
  // where unsigned values would wrap.
  return (double(int64_t(instant) - int64_t(kOleOrigin))) / kIntervalsPerDay;
}
