// One print queue as the print server lists it.
#pragma once

#include <string>

struct PSS_TCupsPrinter {
  std::string name;
  bool isDefault = false; // the server's default queue
};
