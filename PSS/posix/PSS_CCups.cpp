#include "PSS_CCups.h"

std::vector<PSS_TCupsPrinter> PSS_CCups::printers() { return {}; }

std::string PSS_CCups::defaultPrinter() { return {}; }

bool PSS_CCups::setUserDefault(const std::string &) { return false; }

int PSS_CCups::printFile(const std::string &, const std::string &, const std::string &) { return 0; }

PSS_ECupsJobState PSS_CCups::jobState(const std::string &, int) { return PSS_ECupsJobState::Unknown; }

bool PSS_CCups::cancelJob(const std::string &, int) { return false; }
