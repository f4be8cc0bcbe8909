// Printer shares through the printing system (CUPS): a shared queue is published
// (printer-is-shared) and admits jobs from the accounts its access list names
// (requesting-user-name-allowed; "all" for everyone, and no account at all refuses every job);
// an unshared one is taken back from the network and admits everyone again. The machine's own print server is asked only by a service whose machine
// folder is the machine's own; a test device reaches only the server CUPS_SERVER names.
#pragma once

#include <string>
#include <vector>

class CCupsPrinters {
public:
  static bool reachable();
  // Whether the print server has a queue of that name; false also when it cannot be asked.
  static bool hasQueue(const std::string &name);
  static bool publish(const std::string &name, const std::vector<std::string> &users);
  static bool unpublish(const std::string &name);
};
