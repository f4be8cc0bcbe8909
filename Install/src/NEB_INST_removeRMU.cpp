// Removing the privileged network service's peer account when the product goes.
#include "NEB_INST.h"

#include "win32_account.h"

int removeRMU() {
  DWORD result = win32::account::remove("ApprovedMarvaneUsers");
  return result == ERROR_SUCCESS || result == NERR_UserNotFound ? 1 : 0;
}
