// The system's print server behind the printing side's seam (desktop build only: the
// handheld has no printing side).
#include "PSS_CCups.h"
#include "PSS_IPrintServer.h"

namespace {
class SystemPrintServer : public PSS_IPrintServer {
public:
  std::vector<PSS_TCupsPrinter> printers() override { return PSS_CCups::printers(); }
  std::string defaultPrinter() override { return PSS_CCups::defaultPrinter(); }
  bool setUserDefault(const std::string &name) override { return PSS_CCups::setUserDefault(name); }
  int printFile(const std::string &printer, const std::string &path, const std::string &title) override {
    return PSS_CCups::printFile(printer, path, title);
  }
  PSS_ECupsJobState jobState(const std::string &printer, int jobId) override {
    return PSS_CCups::jobState(printer, jobId);
  }
  bool cancelJob(const std::string &printer, int jobId) override { return PSS_CCups::cancelJob(printer, jobId); }
};
} // namespace

std::unique_ptr<PSS_IPrintServer> PSS_IPrintServer::createSystemServer() {
  return std::make_unique<SystemPrintServer>();
}
