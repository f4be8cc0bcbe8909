// Lists of names handed to a client: one array of string pointers and one string per name,
// all from the COM task allocator (the caller frees them).
#pragma once

#include "LUM_CString.h"
#include "com_types.h"

#include <vector>

namespace mms {

// The array is written only for a non-empty list; E_OUTOFMEMORY (nothing left allocated)
// when any allocation fails.
HRESULT taskStringArray(const std::vector<LUM_CString> &names, LPWSTR **array);

} // namespace mms
