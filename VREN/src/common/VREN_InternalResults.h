// Result codes that stay inside the middleware: reported and traced by its modules, never
// handed to a service. The codes a service can see are in LUM_VREN_Results.h.
#pragma once

#include "LUM_VREN_Results.h"

enum {
  // A fault of the network layer: a handler that must be overridden, a call before the
  // layer was set up, an address of a kind it does not handle, a connector that failed.
  VREN_NIA_ERROR = 610,
  // A discovery or listening socket could not be bound.
  VREN_SOCKET_BIND_FAILED = 612,
  // The machine has no usable local address.
  VREN_NO_LOCAL_ADDRESS = 617,
  // The connection table already has an entry for the UID.
  VREN_UID_ALREADY_CONNECTED = 643,
  // The service manager could not make its file transfer manager.
  VREN_FT_MGR_NOT_CREATED = 750
};
