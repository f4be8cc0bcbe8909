// Printer shares through the printing system (CUPS): a shared queue is published
// (printer-is-shared) and admits jobs from the accounts its access list names
// (requesting-user-name-allowed; "all" for everyone, and no account at all refuses every job)
// beside what the queue's own user lists allowed before; an unshared one is taken back from the
// network and gets its own user lists back. The machine's own print server is asked only by a
// service whose machine folder is the machine's own; a test device reaches only the server
// CUPS_SERVER names.
#pragma once

#include "win32_share.h"

#include <string>
#include <vector>

class CCupsPrinters {
public:
  // The names a queue is given: the users it admits, or (deny) the users it refuses.
  struct UserList {
    bool deny = false;
    std::vector<std::string> names;
    bool operator==(const UserList &other) const { return deny == other.deny && names == other.names; }
  };

  static bool reachable();
  // Whether the print server has a queue of that name; false also when it cannot be asked.
  static bool hasQueue(const std::string &name);
  // The queue's user lists as the print server has them now; false when it cannot be asked.
  static bool readUsers(const std::string &name, win32::shares::QueueUsers &users);
  // `admitted`: the accounts the share's access list lets print; `own`: the queue's lists from
  // before it was shared.
  static bool publish(const std::string &name, const std::vector<std::string> &admitted,
                      const win32::shares::QueueUsers &own);
  // The queue's own lists back (everyone when none were kept).
  static bool unpublish(const std::string &name, const win32::shares::QueueUsers &own);

  // The list of a shared queue: the share's accounts and the users the queue allowed of its
  // own; without an allowed list of its own, the share's accounts less those it refused.
  static UserList sharedUsers(const std::vector<std::string> &admitted, const win32::shares::QueueUsers &own);
  // The list that gives the queue its own lists back.
  static UserList ownUsers(const win32::shares::QueueUsers &own);
};
