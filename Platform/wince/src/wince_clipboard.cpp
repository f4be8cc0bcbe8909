// The handheld's clipboard read, which hands the caller a copy of its own.
#include "wince.h"

#include "win32_ctl.h"
#include "win32_error.h"

#include <cstring>

HANDLE GetClipboardDataAlloc(UINT format) {
  HANDLE data = GetClipboardData(format);
  if (!data) return nullptr;
  const SIZE_T bytes = GlobalSize(data);
  // two zero bytes beyond the data, so a text copy always ends even where the data did not
  HLOCAL copy = LocalAlloc(LPTR, bytes + 2);
  if (!copy) return nullptr;
  std::memcpy(copy, data, bytes);
  return copy;
}
