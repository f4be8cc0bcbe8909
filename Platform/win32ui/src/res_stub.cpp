// Icons, cursors and templates from a module's resources.
#include "wm_internal.h"

#include "win32_error.h"

HICON loadIconResource(HINSTANCE, const void *, bool, bool) {
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

bool findResourceData(HINSTANCE, const void *, const void *, bool, const uint8_t **, size_t *) { return false; }
