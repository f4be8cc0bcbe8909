// What the printing side asks of the print server: its queues, the default, printing a file
// and following or cancelling the job. The service reaches it through this seam so that tests
// can put a recording server in its place; the real one is the print server of the system.
#pragma once

#include "PSS_ECupsJobState.h"
#include "PSS_TCupsPrinter.h"

#include <memory>
#include <string>
#include <vector>

class PSS_IPrintServer {
public:
  virtual ~PSS_IPrintServer() = default;
  virtual std::vector<PSS_TCupsPrinter> printers() = 0;
  virtual std::string defaultPrinter() = 0;
  virtual bool setUserDefault(const std::string &name) = 0;
  // The server's job id (> 0), 0 when the file could not be queued.
  virtual int printFile(const std::string &printer, const std::string &path, const std::string &title) = 0;
  virtual PSS_ECupsJobState jobState(const std::string &printer, int jobId) = 0;
  virtual bool cancelJob(const std::string &printer, int jobId) = 0;

  // The system's print server.
  static std::unique_ptr<PSS_IPrintServer> createSystemServer();
};
