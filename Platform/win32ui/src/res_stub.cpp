// Icons and cursors from a module's resources.
#include "wm_internal.h"

#include "win32_error.h"

HICON loadIconResource(HINSTANCE, const void *, bool, bool) {
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}
