// The print server as the printing side uses it: queues, the default queue, printing a file
// and watching or cancelling the job. Every call opens the server the environment names
// (CUPS_SERVER, else the client configuration), so tests can point it at a private server.
// Safe to call from several threads at once: each thread keeps its own connection.
#pragma once

#include "PSS_ECupsJobState.h"
#include "PSS_TCupsPrinter.h"

#include <string>
#include <vector>

class PSS_CCups {
public:
  // The queues, the server's default flagged. Empty when the server cannot be reached.
  static std::vector<PSS_TCupsPrinter> printers();
  // The server's default queue, "" when there is none.
  static std::string defaultPrinter();
  // Makes the queue the user's own default (kept in the user's lpoptions file); the server's
  // default stays as it is. False when no such queue exists or the file cannot be written.
  static bool setUserDefault(const std::string &name);
  // Queues the file on the printer in the format the server detects, under the given title.
  // The job id (> 0), 0 on failure.
  static int printFile(const std::string &printer, const std::string &path, const std::string &title);
  static PSS_ECupsJobState jobState(const std::string &printer, int jobId);
  // True when the server accepted the cancel request.
  static bool cancelJob(const std::string &printer, int jobId);
};
