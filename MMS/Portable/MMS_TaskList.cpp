/*
 * Copies a list of names into task-allocated memory as all or nothing: one pointer array and one
 * taskString copy per name.
 */
#include "MMS_TaskList.h"

#include "MMS_Text.h"
#include "com_runtime.h"

namespace mms {

HRESULT taskStringArray(const std::vector<LUM_CString> &names, LPWSTR **array) {
  *array = nullptr;
  if (names.empty())
    return S_OK;
  auto *strings = static_cast<LPWSTR *>(CoTaskMemAlloc(sizeof(LPWSTR) * names.size()));
  if (strings == nullptr)
    return E_OUTOFMEMORY;
  for (size_t i = 0; i < names.size(); ++i) {
    strings[i] = taskString(names[i]);
    // If name 2 fails, copies 0 and 1 are freed, then the array; *array is still null from the
    // first line.
    if (strings[i] == nullptr) {
      for (size_t j = 0; j < i; ++j)
        CoTaskMemFree(strings[j]);
      CoTaskMemFree(strings);
      return E_OUTOFMEMORY;
    }
  }
  *array = strings;
  return S_OK;
}

} // namespace mms
