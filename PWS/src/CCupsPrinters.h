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
#include <utility>
#include <vector>

class CCupsPrinters {
public:
  // The names a queue is given: the users it admits, or (deny) the users it refuses.
  struct UserList {
    bool deny = false;
    std::vector<std::string> names;
    bool operator==(const UserList &other) const { return deny == other.deny && names == other.names; }
  };

  // What the print server says of a queue: whether it is published to the network, and its
  // user lists as the server has them now.
  struct Queue {
    bool shared = false;
    win32::shares::QueueUsers users;
  };
  enum Answer { kNoAnswer, kNoQueue, kQueue };

  static bool reachable();
  // kNoQueue also for a device that has no print server of its own (not reachable()).
  static Answer ask(const std::string &name, Queue &queue);
  // Every queue of the server by name; false when it cannot be asked.
  static bool queues(std::vector<std::pair<std::string, Queue>> &all);
  // Published to the network with the peer account among the users it lets print: what sharing
  // makes of a queue that has an allowed list of its own.
  static bool sharedToAccount(const Queue &queue);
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

  // Takes the queue back from the network without lists that were kept of it: the allowed list
  // the print server has loses the share's accounts (emptied, it admits no one), a denied list
  // stays as the server has it.
  static bool unpublishLeavingOut(const std::string &name, const std::vector<std::string> &admitted);

  // The list of a shared queue: the share's accounts and the users the queue allowed of its
  // own. A queue that only refused some users keeps refusing them, less the share's accounts,
  // and refuses the peer account too when the share does not admit it. A queue without lists
  // stays open to everyone, the peer account included unless the share does not admit it.
  static UserList sharedUsers(const std::vector<std::string> &admitted, const win32::shares::QueueUsers &own);
  // The list that gives the queue its own lists back.
  static UserList ownUsers(const win32::shares::QueueUsers &own);

  // Whether the print server takes the name as a user's: 1 to 255 bytes of UTF-8 without
  // control characters.
  static bool acceptableUserName(const std::string &name);
  // The first name of the lists that the print server would not take; null when there is none.
  static const std::string *unacceptableName(const win32::shares::QueueUsers &users);
};
