// Command tables that join the device host: each table answers the commands it knows
// (returning true) and cleans up when the host ends. A table registers itself from a static
// object of its source file, so hosts built without it go on as before.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace devicehost {

struct CommandTable {
  std::function<bool(const std::string &command, std::istringstream &arguments)> run;
  std::function<void()> finish;
};

std::vector<CommandTable> &commandTables();
// One answer or event line on standard output.
void say(const std::string &line);

} // namespace devicehost
